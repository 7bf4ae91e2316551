// put_picture and switch_video_mode on their own, against frame buffers worked out by hand.
#include "picture_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "displays.h"
#include "pc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture: the header's width and height words, little-endian, then the row bytes as given.
Bytes make_picture(std::uint16_t width, std::uint16_t height, const Bytes& rows)
{
    Bytes picture;
    picture.reserve(4 + rows.size());
    // Width comes first, then height, each low byte first: 641 is 0x0281 and becomes 0x81, 0x02.
    for (std::uint16_t word : {width, height}) {
        picture.push_back(static_cast<std::uint8_t>(word & 0xFF));
        picture.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    for (std::uint8_t byte : rows) {
        picture.push_back(byte);
    }
    return picture;
}

// The fixture calls pc_start once for the suite and sets graphics mode before each test.
// frame_buffer is shared by the tests and keeps what the last one drew, so a test fills it before
// it draws and then compares.
class PutPicture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The environment is set before pc_start so that settings in the shell that runs the tests
        // are out of the way: the last argument of setenv replaces a value already there, and the
        // two other variables are removed.
        setenv("PCDISPLAY", "headless", 1);
        unsetenv("PCDISPLAY_SNAPSHOT");
        unsetenv("PCDISPLAY_ADAPTER");
        pc_start("viewer_unit_tests", standard_displays());
    }
    // Two of the tests end in text mode, where put_picture draws nothing, so the mode is set anew
    // for each test. A failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_EQ(switch_video_mode(mode_cga_320x200), 0); }

    static void fill_screen(std::uint8_t value) { frame_buffer.fill(value); }

    // The frame buffer holds fill everywhere but at the offsets listed.
    static void expect_screen(std::uint8_t fill, const std::map<std::size_t, std::uint8_t>& changed)
    {
        // The walk covers the whole buffer, so a stray write shows wherever it lands. ASSERT_EQ
        // stops at the first wrong byte but returns only from this function; a caller's loop goes
        // on with its next case.
        for (std::size_t offset = 0; offset < frame_buffer_size; ++offset) {
            auto it = changed.find(offset);
            const std::uint8_t expected = it == changed.end() ? fill : it->second;
            ASSERT_EQ(frame_buffer[offset], expected) << "at offset " << offset;
        }
    }

    static bool screen_is(std::uint8_t value)
    {
        return std::all_of(frame_buffer.begin(), frame_buffer.end(), [value](std::uint8_t b) { return b == value; });
    }
};

// x counts pixels of two bits while width counts bits, and changed holds whole screen bytes as
// they are after the call. In the copy case 0xF0 goes in from bit 2 of 0x55: the first byte is 01
// then 111100, 0x7C, and the second 00 then 010101, 0x15.
struct PutCase {
    const char* what;
    std::uint8_t fill;
    std::int16_t x, y;
    std::uint16_t width, height;
    Bytes rows;
    int action;
    std::map<std::size_t, std::uint8_t> changed;
};

// Odd rasters live from offset 0x2000; raster y starts at 0x2000 * (y % 2) + 80 * (y / 2).
const PutCase put_cases[] = {
    {"or on a cleared screen, on byte boundaries, even and odd raster", 0x00, 4, 0, 8, 2, {0xA5, 0x3C}, put_or,
     {{1, 0xA5}, {0x2001, 0x3C}}},
    {"copy starting at pixel 1 keeps the outer bits of both screen bytes", 0x55, 1, 1, 8, 1, {0xF0}, put_copy,
     {{0x2000, 0x7C}, {0x2001, 0x15}}},
    {"odd width of 5 bits ignores the row's bits beyond the width", 0x00, 2, 1, 5, 1, {0xB7}, put_or,
     {{0x2000, 0x0B}}},
    {"and over two rows of two bytes, the second byte partly used", 0xFF, 0, 1, 12, 2, {0x5A, 0x30, 0xC3, 0xA0},
     put_and, {{0x2000, 0x5A}, {0x2001, 0x3F}, {80, 0xC3}, {81, 0xAF}}},
    {"not of the picture writes ones and zeros, across a byte boundary", 0xFF, 3, 1, 4, 1, {0xA0}, put_not,
     {{0x2000, 0xFD}, {0x2001, 0x7F}}},
    {"xor on rasters 2 and 3", 0xCC, 0, 2, 8, 2, {0xF0, 0x0F}, put_xor, {{80, 0x3C}, {0x2050, 0xC3}}},
    {"or of 9 bits from pixel 5 spans three screen bytes", 0x81, 5, 1, 9, 1, {0xFF, 0x80}, put_or,
     {{0x2001, 0xBF}, {0x2002, 0xE1}}},
    {"copy into the bottom right corner", 0x00, 316, 199, 8, 1, {0x96}, put_copy, {{16191, 0x96}}},
};

TEST_F(PutPicture, EachActionCombinesBitForBitAndLeavesEveryOtherBit)
{
    for (const PutCase& c : put_cases) {
        SCOPED_TRACE(c.what);
        // The screen is filled again for each case because the actions combine with what is there.
        // The not case turns 1010 into 0101 at pixel 3: its first 01 ends the byte 0xFF as 0xFD,
        // its second 01 begins the next as 0x7F.
        fill_screen(c.fill);
        const Bytes picture = make_picture(c.width, c.height, c.rows);
        put_picture(c.x, c.y, picture.data(), picture.size(), c.action);
        expect_screen(c.fill, c.changed);
    }
}

TEST_F(PutPicture, UnsizedFormReadsTheRowsTheHeaderGives)
{
    fill_screen(0x00);
    const Bytes picture = make_picture(8, 2, {0xA5, 0x3C});
    put_picture(4, 0, picture.data(), put_or);
    expect_screen(0x00, {{1, 0xA5}, {0x2001, 0x3C}});
}

struct BoundsCase {
    const char* what;
    std::int16_t x, y;
    std::uint16_t width, height;
    int action;
    bool drawn;
};

// The results fit a right edge of x + width / 2 - 1 within 1 to 319 and a bottom edge of y +
// height - 1 within 1 to 199. So 3 bits at x 0 end at 0 + 1 - 1 = 0 and are refused, while 641
// bits end at 0 + 320 - 1 = 319 and are drawn.
const BoundsCase bounds_cases[] = {
    {"4 bits by 2 rows at the origin: right and bottom edges at 1", 0, 0, 4, 2, put_or, true},
    {"3 bits at x 0 reach only pixel 0 as right edge", 0, 0, 3, 2, put_or, false},
    {"1 bit at x 1 has its right edge at 0", 1, 1, 1, 1, put_or, false},
    {"1 bit at x 2, one raster at y 1", 2, 1, 1, 1, put_or, true},
    {"one raster at y 0 has its bottom edge at 0", 0, 0, 4, 1, put_or, false},
    {"x of -1", -1, 5, 8, 1, put_or, false},
    {"y of -1", 5, -1, 8, 4, put_or, false},
    {"one pixel at x 319", 319, 10, 2, 1, put_or, true},
    {"x of 320", 320, 10, 2, 1, put_or, false},
    {"right edge at pixel 319", 318, 10, 4, 1, put_or, true},
    {"right edge at pixel 320", 318, 10, 6, 1, put_or, false},
    {"bottom edge at raster 199", 10, 199, 8, 1, put_or, true},
    {"bottom edge at raster 200", 10, 199, 8, 2, put_or, false},
    {"y of 200", 10, 200, 8, 1, put_or, false},
    {"640 bits by 200 rows fill the screen", 0, 0, 640, 200, put_or, true},
    {"201 rows", 0, 0, 640, 201, put_or, false},
    {"641 bits end in the high bit of pixel 320", 0, 0, 641, 2, put_or, true},
    {"642 bits", 0, 0, 642, 2, put_or, false},
    {"width 0", 10, 10, 0, 4, put_or, false},
    {"width word 0xFFFF is -1", 10, 10, 0xFFFF, 4, put_or, false},
    {"width word 0x8000 is -32768", 10, 10, 0x8000, 4, put_or, false},
    {"height 0", 10, 10, 8, 0, put_or, false},
    {"height word 0xFFFF is -1", 10, 10, 8, 0xFFFF, put_or, false},
    {"height 32767 from y 150 ends far below the screen", 10, 150, 8, 32767, put_or, false},
    {"action 4", 10, 10, 8, 4, put_xor, true},
    {"action 5", 10, 10, 8, 4, 5, false},
    {"action -1", 10, 10, 8, 4, -1, false},
};

TEST_F(PutPicture, DrawsAllOrNothingAtTheEdgesOfEachBound)
{
    for (const BoundsCase& c : bounds_cases) {
        SCOPED_TRACE(c.what);
        fill_screen(0x00);
        // Ink in every bit, and as many rows as the header asks for, so that a picture drawn when
        // it should not be always shows.
        const auto w = static_cast<std::int16_t>(c.width);
        const auto h = static_cast<std::int16_t>(c.height);
        const std::size_t row_bytes = w > 0 ? static_cast<std::size_t>((w + 7) / 8) : 0;
        const std::size_t rows = h > 0 ? static_cast<std::size_t>(h) : 0;
        // A width or height of zero or less gives no rows to store; the floor of 4096 still puts
        // ink behind the header, so that a blank screen comes from the bounds and not from a lack
        // of data.
        const Bytes picture = make_picture(c.width, c.height, Bytes(std::max<std::size_t>(row_bytes * rows, 4096), 0xFF));
        put_picture(c.x, c.y, picture.data(), picture.size(), c.action);
        EXPECT_EQ(!screen_is(0x00), c.drawn);
    }
}

TEST_F(PutPicture, DrawsNothingOnTheTextScreen)
{
    switch_video_mode(mode_text_80x25);
    fill_screen(0x00);
    const Bytes picture = make_picture(8, 2, {0xFF, 0xFF});
    put_picture(4, 4, picture.data(), picture.size(), put_copy);
    EXPECT_TRUE(screen_is(0x00));
}

TEST_F(PutPicture, DropsTheBitBeyondPixel319InsteadOfCarryingIt)
{
    struct EdgeCase {
        std::int16_t x;
        std::uint16_t width;
        std::uint8_t first_byte;  // pixel 0 of a picture at x 1 keeps its bits
    };
    // Both pictures end one bit too far: 0 + 641 and 2 + 639 are both 641, and a screen row holds
    // 320 x 2 = 640 bits. A bit carried on would turn up in byte 80 of a bank, the start of the
    // next raster there.
    for (const EdgeCase& c : {EdgeCase{0, 641, 0xFF}, EdgeCase{1, 639, 0x3F}}) {
        SCOPED_TRACE(c.width);
        fill_screen(0x00);
        const Bytes picture = make_picture(c.width, 2, Bytes(2 * 81, 0xFF));
        put_picture(c.x, 0, picture.data(), picture.size(), put_or);
        std::map<std::size_t, std::uint8_t> changed;
        for (std::size_t bank : {std::size_t{0}, std::size_t{0x2000}}) {
            changed[bank] = c.first_byte;
            for (std::size_t i = 1; i < 80; ++i) {
                changed[bank + i] = 0xFF;
            }
        }
        expect_screen(0x00, changed);
    }
}

TEST_F(PutPicture, ReadsNoByteBeyondTheGivenSizeAndDrawsThemAsZero)
{
    // Three rows in memory, two within the size: the third raster is copied from zeros.
    fill_screen(0xFF);
    const Bytes rows = make_picture(8, 3, {0xA5, 0x3C, 0x77});
    // Size 6 is the 4 header bytes and two rows. The 0x77 behind them would show at offset 80 if
    // it were read.
    put_picture(0, 0, rows.data(), 6, put_copy);
    expect_screen(0xFF, {{0, 0xA5}, {0x2000, 0x3C}, {80, 0x00}});

    // The header cut after its third byte: the height's high byte counts as zero, so one raster.
    fill_screen(0xFF);
    // The words lie in memory as 08 00 01 FF, so a size of 3 leaves a height of 1. Read whole,
    // 0xFF01 is -255 and nothing would be drawn; the 0x00 at 0x2000 tells both that one raster was
    // drawn and that the row byte 0xFF was not read.
    const Bytes cut = make_picture(8, 0xFF01, {0xFF});
    put_picture(0, 1, cut.data(), 3, put_copy);
    expect_screen(0xFF, {{0x2000, 0x00}});
}

TEST_F(PutPicture, SwitchToGraphicsClearsTheScreenAndSetsTheFourColours)
{
    switch_video_mode(mode_text_80x25);
    // The switch starts from text mode with a filled buffer, so the blank screen found afterwards
    // is the work of the switch itself.
    fill_screen(0xAA);
    ASSERT_EQ(switch_video_mode(mode_cga_320x200), 0);
    EXPECT_EQ(current_video_mode(), mode_cga_320x200);
    EXPECT_TRUE(screen_is(0x00));
    // 6-bit levels 21 and 63 are 8-bit 85 and 255.
    const Palette expected{Rgb{0, 0, 0}, Rgb{85, 255, 255}, Rgb{255, 85, 255}, Rgb{255, 255, 255}};
    EXPECT_EQ(current_palette(), expected);

    EXPECT_EQ(switch_video_mode(mode_text_80x25), 0);
    EXPECT_EQ(current_video_mode(), mode_text_80x25);
    // A refused mode returns -1 and leaves the current mode as it was.
    EXPECT_EQ(switch_video_mode(4), -1);
    EXPECT_EQ(current_video_mode(), mode_text_80x25);
}

}  // namespace
