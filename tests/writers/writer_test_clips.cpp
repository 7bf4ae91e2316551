// Test clips for the writers and the encoders: lopsided pictures as image bytes, and the golden files.
#include "writer_test_clips.h"

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace writer_tests {

namespace {

bool lopsided_ink(int x, int y)
{
    const bool block = x < 30 && y < 6;
    const bool diagonal = x == y + 20;
    const bool bar = x >= 60 && x <= 63 && y >= 20 && y <= 40;
    const bool bottom = y == 51 && x < 44;
    const bool stroke = y == 33 && x >= 70;
    const bool lone = (x == 5 && y == 45) || (x == 86 && y == 10);
    return block || diagonal || bar || bottom || stroke || lone;
}

// An image byte holds 4 pixels, so x < 28 spans 7 bytes and x < 24 spans 6, which leaves 63 or 64
// equal bytes of the row's 70. Changing the width in wide_clip moves those run lengths too.
bool wide_ink(int x, int y)
{
    switch (y) {
    case 0: return x < 28 && x % 3 == 0;        // 7 mixed bytes, then 63 of background
    case 1: return x < 24 && x % 5 == 1;        // 6 mixed bytes, then 64 of background
    case 2: return x < 24 ? x % 2 == 0 : true;  // 6 mixed bytes, then 64 of ink
    case 3: return true;                        // 70 bytes of ink
    default: return x % 8 < 4;                  // ink and background bytes by turns
    }
}

}  // namespace

const TestClip& lopsided_clip()
{
    // Built on the first call, so a table at namespace scope in another file can use the clip
    // while it is itself being initialised.
    static const TestClip clip{"lopsided", 88, 52, lopsided_ink};
    return clip;
}

const TestClip& wide_clip()
{
    static const TestClip clip{"wide", 280, 5, wide_ink};
    return clip;
}

std::filesystem::path golden(const std::string& name)
{
    return std::filesystem::path(ARTSPLIT_TEST_DATA) / "writers" / "golden" / name;
}

test_support::Bytes image_of(const TestClip& clip)
{
    test_support::Bytes image;
    for (int y = 0; y < clip.rows; ++y) {
        for (int b = 0; b < clip.row_bytes(); ++b) {
            int byte = 0;
            for (int p = 0; p < 4; ++p) {
                // Four shifts bring the first pixel up to bits 7-6: ink followed by three
                // background pixels gives 00 11 11 11, or 0x3F.
                byte = (byte << 2) | (clip.ink(4 * b + p, y) ? 0 : 3);
            }
            image.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    return image;
}

ChildResult run_in_child(const std::function<int()>& body)
{
    std::FILE* err_file = std::tmpfile();
    if (err_file == nullptr) {
        throw std::runtime_error("no temporary file for the child's standard error");
    }
    // Text still buffered here would be copied into the child and written a second time, into the
    // caught output.
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(fileno(err_file), 2);
        const int code = body();
        // _exit does not flush stdio, so this must come first.
        std::fflush(stderr);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult result;
    // A child killed by a signal gives the negated signal number, -6 for SIGABRT on Linux, which
    // no ordinary exit code (0 to 255) can equal.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    // Parent and child share one file offset, which the child's writes have moved to the end.
    std::rewind(err_file);
    char chunk[512];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, err_file)) > 0) {
        result.err.append(chunk, n);
    }
    std::fclose(err_file);
    return result;
}

}  // namespace writer_tests
