// The screen memories: where each pixel lives in the interleaved frame buffer, and what selecting a
// mode leaves in them.
#include "pc.h"

#include <gtest/gtest.h>

namespace {

// The byte's offset and the right shift that brings the pixel's two bits down to 0-3. For (5, 3):
// the odd raster gives 8192, being the second in its bank adds 80, 5 / 4 adds 1, and 5 % 4 = 1
// gives shift 6 - 2 = 4.
struct PixelCase {
    int x, y;
    std::size_t offset;
    int shift;
};

// Even rasters from offset 0, odd ones from 0x2000, 80 bytes a raster, the leftmost pixel in bits 7-6.
constexpr PixelCase pixel_cases[] = {
    {0, 0, 0, 6},
    {1, 0, 0, 4},
    {2, 0, 0, 2},
    {3, 0, 0, 0},
    {4, 0, 1, 6},
    {319, 0, 79, 0},
    {0, 1, 8192, 6},
    {319, 1, 8192 + 79, 0},
    {0, 2, 80, 6},
    {5, 3, 8192 + 80 + 1, 4},
    {0, 198, 7920, 6},
    {319, 198, 7999, 0},
    {0, 199, 8192 + 7920, 6},
    {319, 199, 16191, 0},
};

TEST(FrameBuffer, PixelsLiveInTheirBankRasterAndBits)
{
    for (const PixelCase& c : pixel_cases) {
        SCOPED_TRACE("pixel (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        PixelLocation where = locate_pixel(c.x, c.y);
        EXPECT_EQ(where.offset, c.offset);
        EXPECT_EQ(where.shift, c.shift);
        // Taking away the pixel's x / 4 bytes leaves the start of its raster: 8192 + 79 - 79 =
        // 8192 for (319, 1).
        EXPECT_EQ(raster_offset(c.y), c.offset - static_cast<std::size_t>(c.x / 4));
    }
}

TEST(FrameBuffer, EveryShownPixelHasItsOwnBitsAndTheGapsAfterEachBankStayUnused)
{
    // One counter for each two-bit place, four to a byte; shifts 0, 2, 4 and 6 become places 0 to
    // 3.
    std::vector<int> owners(frame_buffer_size * 4, 0);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            PixelLocation where = locate_pixel(x, y);
            // Must stop the test, as the offset is used as an index in the next step.
            ASSERT_LT(where.offset, frame_buffer_size);
            ++owners[where.offset * 4 + static_cast<std::size_t>(where.shift / 2)];
        }
    }
    for (std::size_t byte = 0; byte < frame_buffer_size; ++byte) {
        bool shown = byte % 8192 < 8000;  // 100 rasters of 80 bytes, then 192 bytes not shown
        for (std::size_t pair = 0; pair < 4; ++pair) {
            ASSERT_EQ(owners[byte * 4 + pair], shown ? 1 : 0) << "byte " << byte;
        }
    }
}

TEST(VideoMode, GraphicsModeClearsEveryPixelAndRestoresItsColours)
{
    // Neither the fill nor the palette matches what the mode sets, so anything left over shows.
    frame_buffer.fill(0x5A);
    set_palette({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}});
    bios_set_mode(mode_cga_320x200);
    EXPECT_EQ(current_video_mode(), 5);
    for (std::size_t i = 0; i < frame_buffer_size; ++i) {
        ASSERT_EQ(frame_buffer[i], 0) << "byte " << i;
    }
    const Palette expected{{{0, 0, 0}, {85, 255, 255}, {255, 85, 85}, {255, 255, 255}}};
    EXPECT_EQ(current_palette(), expected);
    EXPECT_EQ(mode_5_palette, expected);
}

TEST(VideoMode, TextModeBlanksEveryCellInLightGreyOnBlack)
{
    text_screen.fill(0xC4);
    bios_set_mode(mode_text_80x25);
    EXPECT_EQ(current_video_mode(), 3);
    // A cell is a character byte and then its attribute: 80 x 25 cells take 4000 bytes, each pair
    // a space and 0x07.
    for (std::size_t cell = 0; cell < 4000; cell += 2) {
        ASSERT_EQ(text_screen[cell], 0x20) << "cell " << cell / 2;
        ASSERT_EQ(text_screen[cell + 1], 0x07) << "cell " << cell / 2;
    }
}

TEST(VideoMode, AModeThatIsNeitherFiveNorThreeChangesNothing)
{
    bios_set_mode(mode_cga_320x200);
    // The marks are set after mode 5 is selected, since selecting it clears the frame buffer.
    frame_buffer[123] = 0x1B;
    text_screen[0] = 'A';
    bios_set_mode(4);
    EXPECT_EQ(current_video_mode(), 5);
    EXPECT_EQ(frame_buffer[123], 0x1B);
    EXPECT_EQ(text_screen[0], 'A');
}

}  // namespace
