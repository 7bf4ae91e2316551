// artlib's command line: the command, its operands and the options, each option bound to the
// command and the images it is for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "clip_making.h"

// A number of the command line: nine digits at most.
inline constexpr std::size_t most_artlib_number_digits = 9;

// An option as it stands on the command line, before the word (the command, then the operands) of
// index word.
struct GivenOption {
    std::string name;
    std::string value;  // as given, for --name
    int number = 0;     // for --threshold and --at
    std::size_t word = 0;
};

// How the clip of an image of create or add is made.
struct ImageOptions {
    std::optional<std::string> name;  // from --name
    ClipMaking making;
};

struct ArtlibOptions {
    std::string command;
    std::vector<std::string> operands;
    std::vector<GivenOption> given;
    // What the options say, once bound to the command and its images.
    std::vector<ImageOptions> pictures;
    std::optional<int> at;
};

enum class ArtlibLine { run, help, version };

// Reads the arguments after the program's name into options; throws UsageError for a wrong one.
ArtlibLine parse_artlib_line(const std::vector<std::string>& arguments, ArtlibOptions& options);

// The command and its operands checked, and the options bound to what they are for: the command
// takes them, or the line is wrong (UsageError).
void check_command_line(ArtlibOptions& options);
