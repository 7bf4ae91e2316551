// Pictures of the screen: the colours of each pixel value, the screen's orientation, and the PNG.
#include "snapshot.h"

#include "png_reader.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

const Palette lopsided_colours{{{1, 2, 3}, {200, 10, 20}, {30, 220, 40}, {50, 60, 230}}};

// The frame buffer of a screen with three marked pixels, set through the layout's own definition.
std::vector<std::uint8_t> marked_frame()
{
    std::vector<std::uint8_t> frame(16384, 0);
    frame[0] = 0x40;                        // (0, 0): value 1 in bits 7-6
    frame[0x2000 + 80 * 99 + 79] = 0x03;    // (319, 199): value 3 in bits 1-0
    frame[0x2000 + 2] = 0x20;               // (9, 1): value 2 in bits 5-4
    return frame;
}

void expect_marked_screen(const std::vector<std::uint8_t>& rgb, const Palette& colours)
{
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int value = (x == 0 && y == 0) ? 1 : (x == 319 && y == 199) ? 3 : (x == 9 && y == 1) ? 2 : 0;
            std::size_t at = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
            Rgb shown{rgb[at], rgb[at + 1], rgb[at + 2]};
            ASSERT_EQ(shown, colours[static_cast<std::size_t>(value)]) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(Snapshot, EachPixelShowsInTheColourOfItsValueAtItsPlace)
{
    expect_marked_screen(frame_to_rgb(marked_frame().data(), lopsided_colours), lopsided_colours);
}

TEST(Snapshot, ThePngIsA320By200TruecolourPictureOfTheScreen)
{
    std::optional<png_reader::Picture> picture =
        png_reader::decode(encode_frame_png(marked_frame().data(), lopsided_colours));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 200);
    EXPECT_EQ(picture->bit_depth, 8);
    EXPECT_EQ(picture->colour_type, 2);
    expect_marked_screen(picture->rgb, lopsided_colours);
}

TEST(Snapshot, TheRawFileHoldsTheFrameBufferByteForByte)
{
    test_support::ScratchDir scratch;
    std::vector<std::uint8_t> frame = marked_frame();
    frame[8191] = 0x99;  // a byte that is not shown is kept all the same
    ASSERT_TRUE(write_frame_raw(scratch / "screen.fb", frame.data()));
    EXPECT_EQ(test_support::read_file(scratch / "screen.fb"), frame);
}

TEST(Snapshot, AFileThatCannotBeWrittenIsReported)
{
    test_support::ScratchDir scratch;
    std::vector<std::uint8_t> frame(16384, 0);
    EXPECT_FALSE(write_frame_raw(scratch / "missing" / "screen.fb", frame.data()));
    EXPECT_FALSE(write_frame_png(scratch / "missing" / "screen.png", frame.data(), mode_5_palette));
}

TEST(Snapshot, TheSeriesCreatesItsFolderAndRefusesAFileInTheWay)
{
    test_support::ScratchDir scratch;
    SnapshotSeries series;
    std::string why_not;
    ASSERT_TRUE(series.open(scratch / "a" / "b", why_not)) << why_not;
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a" / "b"));

    test_support::write_file(scratch / "plain", std::string("not a folder"));
    SnapshotSeries blocked;
    EXPECT_FALSE(blocked.open(scratch / "plain", why_not));
    EXPECT_FALSE(why_not.empty());
    EXPECT_FALSE(blocked.open(scratch / "plain" / "below", why_not));
}

}  // namespace
