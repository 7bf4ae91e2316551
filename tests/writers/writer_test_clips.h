// Test clips for the writers: lopsided pictures laid into an image buffer of the tests' own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "clip.h"
#include "test_support.h"

namespace writer_tests {

// A clip as a picture: its size in clip pixels and where its ink is.
struct TestClip {
    std::string name;
    int width;  // clip pixels, a multiple of 4
    int rows;
    std::function<bool(int x, int y)> ink;

    std::int16_t row_bytes() const { return static_cast<std::int16_t>(width / 4); }
    std::int16_t rows16() const { return static_cast<std::int16_t>(rows); }
    bool ink_at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < rows && ink(x, y); }
};

// 88 x 52, no symmetry: a block at the top left, a diagonal, a bar, a half bottom row, a stroke to the
// right edge on an odd row and two lone pixels, one on an even and one on an odd row.
const TestClip& lopsided_clip();

// 280 x 5 (70 bytes a row): rows that end in runs of 63 and 64 equal bytes, of background and of ink.
const TestClip& wide_clip();

// The clip as the clip image holds it: row after row, 2 bits a pixel, the leftmost pixel in bits 7-6,
// ink 0 and background 3.
test_support::Bytes image_of(const TestClip& clip);

// The bytes that fill the image buffer behind a clip: no clip pixel has this value.
inline constexpr std::uint8_t beyond_clip_byte = 0x5A;

// The name of golden file NAME in the writers' golden folder.
std::filesystem::path golden(const std::string& name);

// Gives the writers an image buffer of the test's own, filled with beyond_clip_byte (the fixture's
// own file, image_buffer_fixture.cpp, is ARTSPLIT's side: the encoders' tests go without it).
class ImageBufferTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lays the clip's image_of into the image buffer from position 0.
    void lay(const TestClip& clip);

    // Sets every image byte from position 0 to the given bytes.
    void lay_bytes(const test_support::Bytes& bytes);

    std::array<std::uint8_t, image_buffer_size> test_image{};
    test_support::ScratchDir scratch;
};

// What a child process left: its exit code and what it wrote on standard error.
struct ChildResult {
    int exit_code = -1;
    std::string err;
};

// Runs body in a child process, its standard error caught, and waits for it; the body's result is the
// exit code. The child leaves with _exit, so nothing of the test's state reaches the parent.
ChildResult run_in_child(const std::function<int()>& body);

}  // namespace writer_tests
