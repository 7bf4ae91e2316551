// A clip saved as a C picture file by ARTSPLIT shows in PICSHOW pixel for pixel as ARTSPLIT showed it.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDir;

constexpr int clip_width = 88;
constexpr int clip_rows = 52;
constexpr int clip_row_bytes = 11;

// One 88 x 52 clip, one bit a pixel, ink set: a lopsided shape with ink on even and odd rows, a
// solid block at the top left, a diagonal, and a short bar at the bottom right.
test_library::Clip owl_clip()
{
    return test_library::clip_of(clip_row_bytes, clip_rows, [](int x, int y) {
        const bool block = x < 13 && y < 9;
        const bool diagonal = x == (y * 3 + 5) % clip_width;
        const bool bar = x >= 70 && x < 87 && (y == 47 || y == 48);
        return block || diagonal || bar;
    });
}

TEST(RoundTrip, ClipSavedWithCShowsInPicshowWithArtsplitsPixels)
{
    ScratchDir folder;
    const test_library::Clip owl = owl_clip();
    test_support::write_file(folder / "ZOO.DAT", test_library::dat_file({owl}));
    test_support::write_file(folder / "ZOO.NAM", test_library::name_file({"OWL"}));

    const auto saved = test_support::run_program(
        test_support::artsplit_program(),
        test_support::headless_options(folder.path(), {"ZOO.DAT"}, "C ESC", folder / "artsplit"));
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    ASSERT_TRUE(fs::exists(folder / "OWL.PIC")) << saved.out << saved.err;

    const auto shown = test_support::run_program(
        test_support::picshow_program(),
        test_support::headless_options(folder.path(), {"OWL.PIC"}, "A", folder / "picshow"));
    ASSERT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.out, "the width is 22  bytes\nthe height is 52 rasters\n");

    // ARTSPLIT's snapshot at the read of C shows the clip at rasters 40-91, pixels 116-203; PICSHOW
    // centres the same 88 x 52 pixels at (116, 74) on an otherwise blank screen.
    const Bytes artsplit_frame = test_support::read_file(folder / "artsplit" / "0001.fb");
    const Bytes picshow_frame = test_support::read_file(folder / "picshow" / "0001.fb");
    int ink_pixels = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool in_clip = x >= 116 && x < 116 + clip_width && y >= 74 && y < 74 + clip_rows;
            const int expected = in_clip ? test_support::frame_pixel(artsplit_frame, x, y - 74 + 40) : 0;
            ASSERT_EQ(test_support::frame_pixel(picshow_frame, x, y), expected) << "pixel (" << x << ", " << y << ")";
            if (in_clip && expected == 0) {
                ++ink_pixels;
            }
        }
    }
    // The clip's ink shows as pixel value 0 in both; its count tells that the clip itself came across.
    int set_bits = 0;
    for (std::uint8_t byte : owl.bits) {
        set_bits += __builtin_popcount(byte);
    }
    EXPECT_EQ(ink_pixels, set_bits);
}

}  // namespace
