// What a step of library code came to: its value, or what failed. Library code tells nothing itself;
// it hands the failure up, and the program tells it once, in its own words, at its main or its loop
// (failure_reason and failure_line in shown_name.h give the common words).
#pragma once

#include <string>
#include <utility>
#include <variant>

// The clip library's reasons (clip_error.h). Declared here without its messages, so that every
// folder may carry one, the clip library itself too.
enum class ClipError;

// What failed: the file it concerns, as it was named, and why, as a code of the system or of the clip
// library, and what words go with it.
struct Failure {
    std::string file;           // as named (not shown yet); "" when no file is concerned
    int error = 0;              // an errno (or error_not_regular_file, dos_files.h); 0 for none
    ClipError clip = ClipError{};  // the clip library's reason; ClipError::none for none
    // Words where no code says it all: a refusal ("a symbolic link is in the way; ..."), a loader's
    // reason, or the message of clip (clip_failure fills it in). After an errno's message they follow
    // it, joined by ": ".
    std::string detail;
};

// An errno's failure about file.
inline Failure error_failure(std::string file, int error_code)
{
    Failure failure;
    failure.file = std::move(file);
    failure.error = error_code;
    return failure;
}

// A failure about file that only words tell.
inline Failure detail_failure(std::string file, std::string detail)
{
    Failure failure;
    failure.file = std::move(file);
    failure.detail = std::move(detail);
    return failure;
}

// A value of T, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Outcome {
public:
    Outcome(T made) : state_(std::in_place_index<0>, std::move(made)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

// A step that makes no value: done, or the failure.
template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Failure failure) : failed_(true), failure_(std::move(failure)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const Failure& failure() const { return failure_; }

private:
    bool failed_ = false;
    Failure failure_;
};

// Done: Outcome<void> with no failure.
inline Outcome<void> done() { return {}; }
