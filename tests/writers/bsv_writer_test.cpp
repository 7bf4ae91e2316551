// The text screen file writer: the cells for the pixel pairs, the pixels never shown, and clips of other sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsv_writer.h"
#include "clip_library.h"
#include "writer_test_clips.h"
#include "writers.h"

namespace {

using test_support::Bytes;
using test_support::read_file;
using writer_tests::TestClip;

constexpr std::uint8_t space = 0x20, full = 0xDB, upper_half = 0xDF, lower_half = 0xDC;
const Bytes bsave_head{0xFD, 0x00, 0xB8, 0x00, 0x00, 0xA0, 0x0F};

// The 80 x 25 characters of a text screen, all spaces to begin with.
struct Screen {
    std::vector<std::uint8_t> characters = std::vector<std::uint8_t>(2000, space);
    std::uint8_t& at(int r, int c) { return characters[static_cast<std::size_t>(80 * r + c)]; }

    // The file: the BSAVE head, every cell with the attribute bright white on blue, the end byte.
    Bytes file() const
    {
        Bytes bytes = bsave_head;
        for (const std::uint8_t ch : characters) {
            bytes.push_back(ch);
            bytes.push_back(0x1F);
        }
        bytes.push_back(0x1A);
        return bytes;
    }
};

// The screen of a standard 88 x 52 clip: text row r shows clip rows 2r + 1 and 2r + 2, text column c
// clip pixel column c + 4.
Screen standard_screen(const TestClip& clip)
{
    Screen screen;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            const bool upper = clip.ink_at(c + 4, 2 * r + 1);
            const bool lower = clip.ink_at(c + 4, 2 * r + 2);
            screen.at(r, c) = upper ? (lower ? full : upper_half) : (lower ? lower_half : space);
        }
    }
    return screen;
}

class BsvWriter : public writer_tests::ImageBufferTest {
protected:
    void SetUp() override
    {
        ImageBufferTest::SetUp();
        saved_geometry = clip_geometry;
        clip_geometry = standard_clip_geometry;
    }
    void TearDown() override
    {
        clip_geometry = saved_geometry;
        ImageBufferTest::TearDown();
    }

    Bytes write()
    {
        const std::string file = (scratch / "CLIP.BSV").string();
        EXPECT_EQ(write_bsv_file(file.c_str()), 0);
        return read_file(file);
    }

    // Lays a clip of another size and makes it the clip on show.
    void show(const TestClip& clip)
    {
        lay(clip);
        clip_geometry.rows = clip.rows16();
        clip_geometry.image_row_bytes = clip.row_bytes();
        clip_geometry.data_row_bytes = static_cast<std::int16_t>(clip.row_bytes() / 2);
    }

    ClipGeometry saved_geometry{};
};

TEST(TextCell, TheCharacterShowsWhichOfTheTwoPixelsAreInk)
{
    const struct {
        std::int16_t upper, lower;
        std::uint8_t character;
    } cases[] = {
        {0, 0, full},       {0, 3, upper_half}, {3, 0, lower_half}, {3, 3, space},
        {0, 1, upper_half}, {2, 0, lower_half}, {1, 2, space},      {2, 1, space},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pixels " + std::to_string(c.upper) + " over " + std::to_string(c.lower));
        ByteSink sink;
        EXPECT_EQ(put_text_cell(c.upper, c.lower, sink), 0);
        EXPECT_EQ(sink.bytes(), (Bytes{c.character, 0x1F}));
    }
}

TEST_F(BsvWriter, OneColourClipsGiveTheSameCellEverywhere)
{
    const struct {
        const char* what;
        std::uint8_t image_byte, character;
    } cases[] = {{"all background", 0xFF, space}, {"all ink", 0x00, full}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lay_bytes(Bytes(1144, c.image_byte));
        Screen expected;
        std::fill(expected.characters.begin(), expected.characters.end(), c.character);
        const Bytes bytes = write();
        ASSERT_EQ(bytes.size(), 4008u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7), bsave_head);
        EXPECT_EQ(bytes.back(), 0x1A);
        EXPECT_EQ(bytes, expected.file());
    }
}

TEST_F(BsvWriter, TheOuterRowsAndColumnsOfTheStandardClipAreNeverShown)
{
    const TestClip rim{"rim", 88, 52, [](int x, int y) { return y == 0 || y == 51 || x < 4 || x >= 84; }};
    lay(rim);
    EXPECT_EQ(write(), Screen().file());
}

TEST_F(BsvWriter, EachCellShowsTheTwoPixelsAboveEachOther)
{
    const struct {
        int x, y;   // the one ink pixel of the clip
        int r, c;   // the cell that shows it
        std::uint8_t character;
    } cases[] = {
        {4, 1, 0, 0, upper_half},  {4, 2, 0, 0, lower_half},   {7, 3, 1, 3, upper_half},
        {83, 50, 24, 79, lower_half}, {83, 49, 24, 79, upper_half}, {44, 26, 12, 40, lower_half},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ink at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        const TestClip dot{"dot", 88, 52, [&](int x, int y) { return x == c.x && y == c.y; }};
        lay(dot);
        Screen expected;
        expected.at(c.r, c.c) = c.character;
        EXPECT_EQ(write(), expected.file());
    }
}

TEST_F(BsvWriter, LopsidedClipMatchesItsGoldenFile)
{
    lay(writer_tests::lopsided_clip());
    const Bytes bytes = write();
    EXPECT_EQ(bytes, standard_screen(writer_tests::lopsided_clip()).file());
    EXPECT_EQ(test_support::compare_with_golden(bytes, writer_tests::golden("lopsided.bsv")), std::nullopt);
}

TEST_F(BsvWriter, ASmallerClipIsCentredOnABlankScreen)
{
    // 40 x 20: columns 20 to 59; clip row 0 is the lower pixel of text row 7, row 19 the upper of row 17.
    show(TestClip{"small", 40, 20, [](int, int) { return true; }});
    Screen expected;
    for (int c = 20; c < 60; ++c) {
        expected.at(7, c) = lower_half;
        for (int r = 8; r <= 16; ++r) {
            expected.at(r, c) = full;
        }
        expected.at(17, c) = upper_half;
    }
    EXPECT_EQ(write(), expected.file());
}

TEST_F(BsvWriter, AnOddNumberOfRowsPutsTheClipHalfAPixelDown)
{
    // 76 x 49: columns 2 to 77; clip row 0 is the lower pixel of text row 0, rows 47 and 48 fill row 24.
    show(TestClip{"odd", 76, 49, [](int, int) { return true; }});
    Screen expected;
    for (int c = 2; c < 78; ++c) {
        expected.at(0, c) = lower_half;
        for (int r = 1; r <= 24; ++r) {
            expected.at(r, c) = full;
        }
    }
    EXPECT_EQ(write(), expected.file());
}

TEST_F(BsvWriter, ALargerClipShowsItsMiddle)
{
    // 124 x 60: the screen shows clip columns 22 to 101 and rows 5 to 54.
    show(TestClip{"large", 124, 60, [](int x, int y) {
        return (x == 22 && y == 5) || (x == 101 && y == 54) || (x == 21 && y == 5) || (x == 102 && y == 54) ||
               (x == 22 && y == 4) || (x == 101 && y == 55);
    }});
    Screen expected;
    expected.at(0, 0) = upper_half;
    expected.at(24, 79) = lower_half;
    EXPECT_EQ(write(), expected.file());
}

TEST_F(BsvWriter, AClipOfSizesNoClipCanHaveIsRefused)
{
    const struct {
        std::int16_t rows, row_bytes;
    } cases[] = {{-1, 22}, {52, -22}, {200, 82}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.row_bytes));
        clip_geometry.rows = c.rows;
        clip_geometry.image_row_bytes = c.row_bytes;
        const std::string file = (scratch / "BAD.BSV").string();
        const auto result = writer_tests::run_in_child([&] { return write_bsv_file(file.c_str()) == -1 ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, file + ": Invalid argument\n");
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

}  // namespace
