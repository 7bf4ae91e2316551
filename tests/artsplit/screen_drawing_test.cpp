// Tests of ARTSPLIT's drawing primitives and title screen on the frame buffer.
#include "screen_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "font.h"
#include "pc.h"
#include "test_support.h"

namespace {

using Point = std::pair<int, int>;
using test_support::Bytes;

// The copy is a snapshot that later drawing leaves alone, so a test can keep one frame and compare
// it with the next.
Bytes frame_copy() { return Bytes(frame_buffer.begin(), frame_buffer.end()); }

// Copies the whole buffer for a single pixel, which is fine for a handful of points; loops over
// many pixels take one frame_copy and read from that.
int pixel(int x, int y) { return test_support::frame_pixel(frame_copy(), x, y); }

// Every pixel whose value differs from `background`.
std::set<Point> pixels_not(int background)
{
    // One copy serves all 64000 reads. Only the shown 320 x 200 pixels are visited, so a stray
    // write into the bytes behind a bank's rasters does not appear in the result.
    const Bytes frame = frame_copy();
    std::set<Point> found;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (test_support::frame_pixel(frame, x, y) != background) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

// The frame buffer and drawing colour are globals that outlive a test, so the fixture resets both
// before each one. Several tests draw without clearing first and depend on this.
class ScreenDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_buffer.fill(0);
        // A colour other than 0 is needed here, since drawn pixels are found by their difference
        // from the cleared background.
        drawing_colour = 3;
    }
};

// ---- plot_pixel ----------------------------------------------------------------------------------

struct PlotCase {
    int x, y, colour;
    std::uint8_t before;    // every byte of the frame buffer
    std::size_t offset;     // the one byte that may change
    std::uint8_t after;
};

TEST_F(ScreenDrawing, PlotPixelChangesOnlyItsTwoBits)
{
    // A raster takes 80 bytes of four pixels each, even rasters from 0 and odd ones from 0x2000.
    // So (5, 3) lies in raster 1 of the odd bank, byte 5 / 4 = 1, second pixel from the left.
    // Colour 3 on 0x00 shows bits being set, colour 0 on 0xFF shows them being cleared.
    const PlotCase cases[] = {
        {0, 0, 3, 0x00, 0, 0xC0},                                // bits 7-6 of byte 0
        {0, 0, 0, 0xFF, 0, 0x3F},
        {319, 199, 3, 0x00, 0x2000 + 99 * 80 + 79, 0x03},       // the last shown byte, bits 1-0
        {319, 199, 0, 0xFF, 0x2000 + 99 * 80 + 79, 0xFC},
        {5, 3, 3, 0x00, 0x2000 + 80 + 1, 0x30},                  // bits 5-4
        {5, 3, 6, 0x1B, 0x2000 + 80 + 1, 0x2B},                  // 6 draws 2: 00 01 10 11 -> 00 10 10 11
        {2, 2, 7, 0x00, 80, 0x0C},                               // 7 draws 3
        {3, 0, 4, 0xFF, 0, 0xFC},                                // 4 draws 0
        {318, 198, 1, 0x00, 99 * 80 + 79, 0x04},                 // last even raster
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") colour " << c.colour);
        frame_buffer.fill(c.before);
        plot_pixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), static_cast<std::int16_t>(c.colour));
        // The whole buffer is compared, including bytes that are never shown, so a write to a
        // wrong bank or raster is caught as well as a wrong value.
        for (std::size_t i = 0; i < frame_buffer.size(); ++i) {
            const std::uint8_t expected = i == c.offset ? c.after : c.before;
            if (frame_buffer[i] != expected) {
                // The casts to int make the stream print numbers; a std::uint8_t would come out as
                // a character.
                ADD_FAILURE() << "byte " << i << " is " << int(frame_buffer[i]) << ", expected " << int(expected);
                // One report per case is enough: a wrong fill would otherwise give thousands of
                // them.
                break;
            }
        }
    }
}

TEST_F(ScreenDrawing, PlotPixelOffTheScreenWritesNothing)
{
    // Some of these would still land inside the buffer if only the offset were computed: (320, 0)
    // gives byte 80, the start of raster 2, and (319, 200) gives byte 100 * 80 + 79 = 8079, behind
    // the last even raster.
    const Point off_screen[] = {{-1, 0},   {320, 0},  {0, -1},     {0, 200},       {319, 200},
                                {-4, 5},   {323, 7},  {400, 100},  {32767, 32767}, {-32768, -32768}};
    for (const auto& [x, y] : off_screen) {
        SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ")");
        frame_buffer.fill(0);
        plot_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 3);
        // Looks at raw bytes rather than pixels_not, because a byte such as 8079 belongs to no
        // shown pixel.
        EXPECT_TRUE(std::all_of(frame_buffer.begin(), frame_buffer.end(), [](std::uint8_t b) { return b == 0; }));
    }
}

// ---- draw_line and draw_box --------------------------------------------------------------------

struct LineCase {
    int x1, y1, x2, y2;
    // Listed in walking order for the reader, but compared as a set, so neither the order of
    // plotting nor a pixel plotted twice is checked.
    std::vector<Point> plotted;
};

TEST_F(ScreenDrawing, DrawLineTakesTheMinorStepBeforeEachPixel)
{
    // Direction matters, which is why the shallow line appears both ways. From (0, 0) to (10, 3)
    // the row changes at the 4th, 7th and 10th pixel, and so it does on the way back; column 2
    // therefore gets row 0 going out but row 1 coming back.
    const LineCase cases[] = {
        {7, 9, 7, 9, {{7, 9}}},
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {3, 0, 0, 0, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        {5, 6, 5, 2, {{5, 6}, {5, 5}, {5, 4}, {5, 3}, {5, 2}}},
        {0, 0, 10, 3,
         {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
        {10, 3, 0, 0,
         {{10, 3}, {9, 3}, {8, 3}, {7, 2}, {6, 2}, {5, 2}, {4, 1}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        // Steep: the same walk with the axes exchanged.
        {0, 0, 3, 10,
         {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}, {3, 9}, {3, 10}}},
        // Equal differences: the first step already moves off the start point.
        {0, 0, 3, 3, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        // Along the bottom edge: a line that leaves the screen keeps what lies on it.
        {317, 199, 321, 199, {{317, 199}, {318, 199}, {319, 199}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")");
        frame_buffer.fill(0);
        drawing_colour = 2;
        draw_line(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), static_cast<std::int16_t>(c.x2),
                  static_cast<std::int16_t>(c.y2));
        const std::set<Point> expected(c.plotted.begin(), c.plotted.end());
        // Equality of the sets shows both that no pixel is missing and that no extra one was drawn
        // on the screen.
        EXPECT_EQ(pixels_not(0), expected);
        for (const auto& [x, y] : expected) {
            // pixels_not only tells that a pixel is not 0, so the colour itself needs this second
            // check.
            EXPECT_EQ(pixel(x, y), 2) << "(" << x << ", " << y << ")";
        }
    }
}

// The corners may come in either order on each axis and must give the same outline. Since the
// whole screen is compared, the inner pixels (3, 4) to (5, 4) must stay 0.
TEST_F(ScreenDrawing, DrawBoxOutlinesTheRectangleFromEitherCorner)
{
    // The two rows are 5 pixels wide and already include the corners, so the sides add only the
    // middle row: 12 pixels in all.
    std::set<Point> outline;
    for (int x = 2; x <= 6; ++x) {
        outline.insert({x, 3});
        outline.insert({x, 5});
    }
    outline.insert({2, 4});
    outline.insert({6, 4});

    const int corners[][4] = {{2, 3, 6, 5}, {6, 5, 2, 3}, {2, 5, 6, 3}};
    for (const auto& c : corners) {
        SCOPED_TRACE(::testing::Message() << "(" << c[0] << ", " << c[1] << ") to (" << c[2] << ", " << c[3] << ")");
        frame_buffer.fill(0);
        drawing_colour = 1;
        draw_box(static_cast<std::int16_t>(c[0]), static_cast<std::int16_t>(c[1]), static_cast<std::int16_t>(c[2]),
                 static_cast<std::int16_t>(c[3]));
        EXPECT_EQ(pixels_not(0), outline);
        EXPECT_EQ(pixel(4, 3), 1);
    }
}

// ---- draw_text and draw_text_centred -----------------------------------------------------------

// The pixels that the set dots of a text cover when its first column is `left` and its top `top`.
std::set<Point> text_dots(const std::vector<std::uint8_t>& codes, int left, int top, int scale)
{
    // The expected dots come from the font table itself, so the tests check placement, scale and
    // order of characters, not the shapes. At scale 0 the block loops never run and the set stays
    // empty.
    std::set<Point> dots;
    for (std::size_t j = 0; j < codes.size(); ++j) {
        for (int r = 0; r < 8; ++r) {
            // Each character has 8 bytes, one per row from the top, with bit 7 as the leftmost
            // dot. 'A' is code 65, so its rows are bytes 520 to 527.
            const std::uint8_t shape = rom_font[8 * (codes[j] & 0x7F) + r];
            for (int k = 0; k < 8; ++k) {
                if ((shape & (0x80 >> k)) == 0) continue;
                for (int a = 0; a < scale; ++a) {
                    for (int b = 0; b < scale; ++b) {
                        // Each dot becomes a block of scale x scale pixels. At scale 2, dot k = 3
                        // of the second character starts at left + 2 * (8 + 3) = left + 22.
                        dots.insert({left + scale * (8 * static_cast<int>(j) + k) + a, top + scale * r + b});
                    }
                }
            }
        }
    }
    return dots;
}

TEST_F(ScreenDrawing, DrawTextBeginsOneScaleRightOfX)
{
    // With a blank shape both sides of the comparison would be empty and the test would prove
    // nothing.
    ASSERT_FALSE(text_dots({'A'}, 0, 0, 1).empty()) << "the font's A has no dots";
    struct TextCase {
        const char* text;
        int x, y, scale;
        // This is x + scale: 10 + 1 = 11 at scale 1, but 10 + 2 = 12 at scale 2.
        int first_column;
    };
    const TextCase cases[] = {
        {"A", 10, 20, 1, 11},
        {"A", 10, 20, 2, 12},
        {"Ag", 100, 150, 1, 101},  // the second character follows at 8 columns, with no gap
        {"Zq", 0, 0, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "\"" << c.text << "\" at (" << c.x << ", " << c.y << ") scale " << c.scale);
        frame_buffer.fill(0);
        drawing_colour = 3;
        draw_text(c.text, static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), static_cast<std::int16_t>(c.scale));
        const std::vector<std::uint8_t> codes(c.text, c.text + std::strlen(c.text));
        const std::set<Point> expected = text_dots(codes, c.first_column, c.y, c.scale);
        EXPECT_EQ(pixels_not(0), expected);
        for (const auto& [x, y] : expected) {
            // These limits follow from the text length and scale alone. "Zq" at scale 3 must keep
            // to columns 3 to 50 and rows 0 to 23.
            ASSERT_GE(x, c.first_column);
            ASSERT_LT(x, c.first_column + 8 * c.scale * static_cast<int>(codes.size()));
            ASSERT_GE(y, c.y);
            ASSERT_LT(y, c.y + 8 * c.scale);
        }
    }
}

// Colour 2 over background 1 shows that both bits are replaced, because merging the bits 01 and 10
// would give 3. The pixels between the dots must keep the background.
TEST_F(ScreenDrawing, DrawTextLaysDotsOverTheScreenInTheDrawingColour)
{
    frame_buffer.fill(0x55);  // every pixel 1
    drawing_colour = 2;
    draw_text("W", 40, 60, 1);
    const std::set<Point> dots = text_dots({'W'}, 41, 60, 1);
    ASSERT_FALSE(dots.empty());
    EXPECT_EQ(pixels_not(1), dots);
    for (const auto& [x, y] : dots) {
        EXPECT_EQ(pixel(x, y), 2);
    }
}

TEST_F(ScreenDrawing, DrawTextTakesHighCodesAsTheirLowSevenBits)
{
    // 0xC1 & 0x7F is 0x41, 'A', and 0xE7 & 0x7F is 0x67, 'g', hence the comparison with "Ag".
    const char high[] = {static_cast<char>(0xC1), static_cast<char>(0xE7), '\0'};
    draw_text(high, 30, 30, 1);
    const Bytes high_drawn = frame_copy();
    frame_buffer.fill(0);
    draw_text("Ag", 30, 30, 1);
    EXPECT_EQ(high_drawn, frame_copy());
    // Rules out a match between two empty frames.
    EXPECT_FALSE(pixels_not(0).empty());
}

// The four calls draw on the same cleared frame, so one check at the end covers them together.
TEST_F(ScreenDrawing, DrawTextAtScaleZeroOrOfNoTextDrawsNothing)
{
    draw_text("HELLO", 10, 10, 0);
    draw_text("", 10, 10, 1);
    draw_text_centred("", 159, 120, 1);
    draw_text_centred("HELLO", 159, 120, 0);
    EXPECT_TRUE(pixels_not(0).empty());
}

TEST_F(ScreenDrawing, DrawTextCentredStartsFourScaleColumnsPerCharacterLeftOfX)
{
    struct CentredCase {
        const char* text;
        int x, y, scale;
        int left;   // x - 4 x scale x n
        int first;  // the first column that dots may use: left + scale
        int last;   // the last column of the last block
    };
    // The columns follow from the length n: 21 characters at scale 1 start at 159 - 84 = 75, dots
    // begin at 76, and the last column is 76 + 8 * 21 - 1 = 243.
    const CentredCase cases[] = {
        {"DAT/POG/SHP CONVERTER", 159, 163, 1, 75, 76, 243},
        {"AB", 159, 120, 2, 143, 145, 176},  // the last 2 x 2 block begins at 143 + 8 x 2 x 2
        {"HOTKEYS and OUTPUT FORMATS SUPPORTED", 159, 178, 1, 15, 16, 303},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        frame_buffer.fill(0);
        draw_text_centred(c.text, static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y),
                          static_cast<std::int16_t>(c.scale));
        const std::set<Point> centred = pixels_not(0);
        const std::vector<std::uint8_t> codes(c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(centred, text_dots(codes, c.first, c.y, c.scale));
        for (const auto& [x, y] : centred) {
            ASSERT_GE(x, c.first);
            ASSERT_LE(x, c.last);
            ASSERT_GE(y, c.y);
            ASSERT_LT(y, c.y + 8 * c.scale);
        }
    }
}

// ---- draw_title_screen ---------------------------------------------------------------------------

TEST_F(ScreenDrawing, TitleScreenFramesThePanelsAndLeavesColourZero)
{
    // 0x5A holds the pixels 1, 1, 2, 2, so leftovers of the old picture would show up where the
    // title screen should have painted.
    frame_buffer.fill(0x5A);
    // Set to something other than 0, so that the 0 expected afterwards must come from the call.
    drawing_colour = 2;
    EXPECT_EQ(draw_title_screen(), 1);
    EXPECT_EQ(drawing_colour, 0);

    struct Expected {
        int x, y, value;
    };
    // Value 1 marks the panel borders, 3 the background and 0 the inner frame from (100, 35) to
    // (219, 97). Points just beside a line, such as (99, 60) and (160, 36), show that it is one
    // pixel thick there.
    const Expected pixels[] = {
        {0, 0, 1},     {319, 0, 1},   {1, 1, 3},
        {0, 19, 1},    {0, 20, 1},    {319, 19, 1},  {319, 20, 1},  {5, 21, 3},
        {0, 159, 1},   {319, 160, 1}, {0, 199, 1},   {319, 199, 1}, {1, 198, 3},
        {100, 35, 0},  {219, 35, 0},  {100, 97, 0},  {219, 97, 0},  {160, 35, 0}, {100, 60, 0},
        {99, 60, 3},   {220, 60, 3},  {160, 36, 3},  {160, 98, 3},  {116, 40, 3}, {203, 91, 3},
    };
    const Bytes frame = frame_copy();
    for (const auto& p : pixels) {
        EXPECT_EQ(test_support::frame_pixel(frame, p.x, p.y), p.value) << "(" << p.x << ", " << p.y << ")";
    }

    // The bytes behind each bank's 100 rasters are filled too.
    for (std::size_t i : {std::size_t{8000}, std::size_t{8191}, std::size_t{0x2000 + 8000}, std::size_t{16383}}) {
        EXPECT_EQ(frame[i], 0xFF) << "byte " << i;
    }
}

TEST_F(ScreenDrawing, TitleScreenTextsLieInTheirRowsAndColours)
{
    // At 40 characters the cells run from 159 - 160 + 1 = 0 to 159 + 160 = 319, exactly the screen
    // width. A longer line would make the loops below read off the screen, so the test stops here.
    ASSERT_LE(std::strlen(title_line), 40u);
    ASSERT_NE(std::strstr(title_line, "ARTSPLIT"), nullptr);
    draw_title_screen();
    const Bytes frame = frame_copy();

    struct TextPlace {
        const char* text;
        int y, colour;
    };
    const TextPlace texts[] = {
        {title_line, 6, 2},
        {"DAT/POG/SHP CONVERTER", 163, 2},
        {"HOTKEYS and OUTPUT FORMATS SUPPORTED", 178, 0},
        {"B=BASIC C=C P=PCX T=TEXT ESC=EXIT", 190, 0},
        {"press any COLD KEY for the next picture", 149, 0},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        const int n = static_cast<int>(std::strlen(t.text));
        const std::vector<std::uint8_t> codes(t.text, t.text + n);
        // The text is centred on 159 and its dots begin one column further right, as at scale 1 in
        // the centring test.
        const std::set<Point> dots = text_dots(codes, 159 - 4 * n + 1, t.y, 1);
        ASSERT_FALSE(dots.empty());
        for (const auto& [x, y] : dots) {
            ASSERT_EQ(test_support::frame_pixel(frame, x, y), t.colour) << "(" << x << ", " << y << ")";
        }
        // Inside the text's cells, what is not a dot stays background.
        for (int y = t.y; y < t.y + 8; ++y) {
            for (int x = 159 - 4 * n + 1; x <= 159 + 4 * n; ++x) {
                if (dots.count({x, y}) == 0) {
                    ASSERT_EQ(test_support::frame_pixel(frame, x, y), 3) << "(" << x << ", " << y << ")";
                }
            }
        }
    }
}

}  // namespace
