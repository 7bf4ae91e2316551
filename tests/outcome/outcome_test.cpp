// The outcome of library code and the words of a failure: a value or a failure, each told as the
// programs have always told it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clip_error.h"
#include "dos_files.h"
#include "outcome.h"
#include "shown_name.h"

namespace {

Outcome<int> half(int n)
{
    if (n % 2 != 0) {
        return error_failure("ODD.DAT", EINVAL);
    }
    return n / 2;
}

TEST(Outcome, HoldsItsValueOrItsFailure)
{
    const Outcome<int> even = half(8);
    ASSERT_TRUE(even.ok());
    EXPECT_EQ(*even, 4);

    const Outcome<int> odd = half(7);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.failure().file, "ODD.DAT");
    EXPECT_EQ(odd.failure().error, EINVAL);
    EXPECT_EQ(odd.failure().clip, ClipError::none);

    const Outcome<void> fine = done();
    EXPECT_TRUE(fine.ok());
    const Outcome<void> failed = detail_failure("", "no folder to look in");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure().detail, "no folder to look in");
}

// Each kind of failure in its words, with its file and without one.
TEST(Failure, IsToldAsTheProgramsTellIt)
{
    struct Case {
        Failure failure;
        const char* reason;
        const char* line;
    };
    const Case cases[] = {
        {error_failure("HAPPY.PCX", ENOSPC), "No space left on device", "HAPPY.PCX: No space left on device"},
        {error_failure("LIB.DAT", error_not_regular_file), "not a regular file", "LIB.DAT: not a regular file"},
        {detail_failure("HAPPY.PCX", "a symbolic link is in the way; it is left as it is"),
         "a symbolic link is in the way; it is left as it is",
         "HAPPY.PCX: a symbolic link is in the way; it is left as it is"},
        {clip_failure("A.DAT", ClipError::record_cut_short), "the data file ends inside a clip",
         "A.DAT: the data file ends inside a clip"},
        {[] {
             Failure f = error_failure("m.so", ENOENT);
             f.detail = "looked for beside the program";
             return f;
         }(),
         "No such file or directory: looked for beside the program",
         "m.so: No such file or directory: looked for beside the program"},
        // The name is shown as every outside name is shown; a failure of no file is its reason.
        {error_failure("BAD\x1b.DAT", EACCES), "Permission denied", "BAD\\x1B.DAT: Permission denied"},
        {error_failure("", EACCES), "Permission denied", "Permission denied"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure_reason(c.failure), c.reason) << c.line;
        EXPECT_EQ(failure_line(c.failure), c.line);
    }
    EXPECT_EQ(clip_failure("A.DAT", ClipError::head_rows).clip, ClipError::head_rows);
}

// The words are strerror's, byte for byte, for every code the system has and for codes it has not.
TEST(ErrorText, GivesStrerrorsWords)
{
    for (int code = -3; code < 200; ++code) {
        const std::string expected = std::strerror(code);
        EXPECT_EQ(error_text(code), expected) << code;
    }
    EXPECT_STREQ(error_text(error_not_regular_file), "not a regular file");
}

// Many threads at once (the writing threads tell their failures so): each gets its own words, and a
// code the system does not know keeps its text in the thread that asked while others ask for theirs.
TEST(ErrorText, IsSafeFromManyThreadsAtOnce)
{
    constexpr int thread_count = 8;
    std::vector<std::string> wrong(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([t, &wrong] {
            const int unknown = 1000 + t;
            const std::string unknown_words = "Unknown error " + std::to_string(unknown);
            for (int round = 0; round < 2000 && wrong[t].empty(); ++round) {
                const char* words = error_text(unknown);
                if (std::strcmp(error_text(ENOSPC), "No space left on device") != 0 ||
                    std::strcmp(error_text(EFBIG), "File too large") != 0 || words != unknown_words) {
                    wrong[t] = words;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(wrong[t], "") << "thread " << t;
    }
}

}  // namespace
