// The clip image: clearing, expanding bitmap rows two bits a pixel, and placing rows on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "clip_image.h"
#include "clip_library.h"
#include "library_files.h"
#include "test_library.h"
#include "pc.h"
#include "test_support.h"

namespace {

using test_library::append;
using test_library::Bytes;
using test_library::name_record;
using test_library::shp_record;
using test_support::frame_pixel;
using test_support::ScratchDir;
using test_support::write_file;

constexpr std::uint8_t untouched = 0x5A;  // what buffers hold before a test writes them

class ClipImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obtain_image_buffer());
        std::fill_n(image_buffer, image_buffer_size, untouched);
        frame_buffer.fill(untouched);
        clip_geometry = standard_clip_geometry;
    }
    void TearDown() override
    {
        release_image_buffer();
        clip_geometry = standard_clip_geometry;
    }

    static void set_row(std::initializer_list<std::uint8_t> bytes)
    {
        std::copy(bytes.begin(), bytes.end(), data_row_buffer);
    }

    static Bytes frame() { return Bytes(frame_buffer.begin(), frame_buffer.end()); }
};

TEST_F(ClipImage, ObtainedBufferIsReleasedAndObtainedAgain)
{
    EXPECT_NE(image_buffer, nullptr);
    release_image_buffer();
    EXPECT_EQ(image_buffer, nullptr);
    ASSERT_TRUE(obtain_image_buffer());
    ASSERT_NE(image_buffer, nullptr);
    image_buffer[image_buffer_size - 1] = 1;  // the whole block is there
}

TEST_F(ClipImage, ClearingZeroesOnlyTheClipsRowsAndPutsTheWritePositionAtTheStart)
{
    image_write_position = 500;
    clear_image_for_clip();
    EXPECT_EQ(image_write_position, 0u);
    const std::size_t used = 52 * 22;  // 1,144 bytes of a standard clip
    EXPECT_TRUE(std::all_of(image_buffer, image_buffer + used, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(image_buffer + used, image_buffer + image_buffer_size,
                            [](std::uint8_t b) { return b == untouched; }));
}

struct ExpandCase {
    std::uint8_t bitmap;
    std::uint8_t first, second;  // the two image bytes: ink 0, background 3, leftmost pixel in bits 7-6
};

TEST_F(ClipImage, EachBitmapByteExpandsToTwoImageBytesInkZeroBackgroundThree)
{
    const ExpandCase cases[] = {
        {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0xFF}, {0x80, 0x3F, 0xFF}, {0xA5, 0x33, 0xCC},
        {0x01, 0xFF, 0xFC}, {0xF0, 0x00, 0xFF}, {0x0F, 0xFF, 0x00}, {0x40, 0xCF, 0xFF},
        {0x18, 0xFC, 0x3F}, {0xC3, 0x0F, 0xF0},
    };
    // All the cases in one 11-byte row (the rest of the row blank), and again in the next row.
    clear_image_for_clip();
    for (int row = 0; row < 2; ++row) {
        std::fill_n(data_row_buffer, data_row_buffer_size, std::uint8_t{0});
        for (std::size_t i = 0; i < std::size(cases) && i < 11; ++i) {
            data_row_buffer[i] = cases[i].bitmap;
        }
        expand_clip_row();
        EXPECT_EQ(image_write_position, static_cast<std::size_t>(22 * (row + 1)));
    }
    for (int row = 0; row < 2; ++row) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE("row " + std::to_string(row) + " bitmap byte " + std::to_string(cases[i].bitmap));
            EXPECT_EQ(image_buffer[22 * row + 2 * i], cases[i].first);
            EXPECT_EQ(image_buffer[22 * row + 2 * i + 1], cases[i].second);
        }
        EXPECT_EQ(image_buffer[22 * row + 20], 0xFF);  // the blank eleventh byte
        EXPECT_EQ(image_buffer[22 * row + 21], 0xFF);
    }
    EXPECT_EQ(image_buffer[44], 0);  // cleared, not yet written
}

TEST_F(ClipImage, BlankClipIsARectangleOfBackgroundOnTheScreen)
{
    clear_image_for_clip();
    std::fill_n(data_row_buffer, data_row_buffer_size, std::uint8_t{0});
    for (std::int16_t r = 0; r < 52; ++r) {
        expand_clip_row();
        show_image_row(r);
    }
    EXPECT_TRUE(std::all_of(image_buffer, image_buffer + 52 * 22, [](std::uint8_t b) { return b == 0xFF; }));
    const Bytes screen = frame();
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const bool inside = y >= 40 && y <= 91 && x >= 116 && x <= 203;
            const bool ok = inside ? frame_pixel(screen, x, y) == 3 : screen[locate_pixel(x, y).offset] == untouched;
            if (!ok) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << frame_pixel(screen, x, y);
                return;
            }
        }
    }
}

struct PlacementCase {
    std::int16_t row;
    std::size_t offset;  // of the row's first byte in the frame buffer
};

TEST_F(ClipImage, RowRGoesToRaster40PlusRAtByteColumn29)
{
    const PlacementCase cases[] = {
        {0, 0x640 + 29},
        {1, 0x2640 + 29},
        {2, 0x640 + 80 + 29},
        {51, 0x2640 + 80 * 25 + 29},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        frame_buffer.fill(0);
        // Image row r holds r + 1, then 2 .. 22 more, so the bytes say where they came from.
        for (std::size_t i = 0; i < 22; ++i) {
            image_buffer[c.row * 22 + i] = static_cast<std::uint8_t>(c.row + 1 + i);
        }
        show_image_row(c.row);
        for (std::size_t i = 0; i < frame_buffer_size; ++i) {
            const bool in_row = i >= c.offset && i < c.offset + 22;
            const std::uint8_t expected = in_row ? static_cast<std::uint8_t>(c.row + 1 + (i - c.offset)) : 0;
            if (frame_buffer[i] != expected) {
                ADD_FAILURE() << "frame byte " << i << " is " << int(frame_buffer[i]) << ", not " << int(expected);
                break;
            }
        }
    }
}

// Opens a one-file SHP library in dir and builds its next clip on the screen as the browse loop does.
void build_next_clip()
{
    char name[clip_name_size];
    ASSERT_EQ(read_clip_name(name), ClipRead::ok);
    ASSERT_EQ(read_clip_head(), ClipRead::ok);
    clear_image_for_clip();
    for (std::int16_t r = 0; r < clip_geometry.rows; ++r) {
        ASSERT_EQ(read_clip_row(), ClipRead::ok);
        expand_clip_row();
        show_image_row(r);
    }
    ASSERT_EQ(read_clip_tail(), ClipRead::ok);
}

// An SHP record whose every bitmap byte is the same.
Bytes solid_record(int row_bytes, int rows, int width, std::uint8_t bits)
{
    Bytes record{static_cast<std::uint8_t>(row_bytes), static_cast<std::uint8_t>(rows),
                 static_cast<std::uint8_t>(width), 0};
    record.resize(record.size() + static_cast<std::size_t>(row_bytes * rows), bits);
    record.push_back(0x1A);
    return record;
}

void write_shp_library(const ScratchDir& dir, const std::vector<Bytes>& records)
{
    Bytes data;
    Bytes names;
    for (const Bytes& record : records) {
        append(data, record);
        append(names, name_record("CLIP"));
    }
    write_file(dir / "ART.SHP", data);
    write_file(dir / "ART.SDR", names);
    ASSERT_EQ(open_clip_library(library_files::names_for((dir / "ART").string())), LibraryOpen::open);
}

TEST_F(ClipImage, SmallerShpClipAfterALargerOneLeavesTheRestOfTheLargerOnShow)
{
    ScratchDir dir;
    // A full-size clip all ink, then a 16 x 16 clip all background, centred at byte column 38.
    write_shp_library(dir, {solid_record(11, 52, 88, 0xFF), solid_record(2, 16, 16, 0x00)});
    build_next_clip();
    build_next_clip();
    close_clip_library();
    EXPECT_EQ(clip_geometry.screen_column, 38);

    const Bytes screen = frame();
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const bool small = y >= 40 && y < 56 && x >= 152 && x < 168;
            const bool large = y >= 40 && y < 92 && x >= 116 && x < 204;
            const int expected = small ? 3 : large ? 0 : -1;
            const int seen = frame_pixel(screen, x, y);
            const bool ok = expected >= 0 ? seen == expected : screen[locate_pixel(x, y).offset] == untouched;
            if (!ok) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << seen;
                return;
            }
        }
    }
}

TEST_F(ClipImage, ClipOfNoRowsClearsNothingAndShowsNothing)
{
    ScratchDir dir;
    write_shp_library(dir, {solid_record(3, 5, 24, 0x81), solid_record(4, 0, 32, 0x00)});
    build_next_clip();
    const Bytes image_before(image_buffer, image_buffer + image_buffer_size);
    const Bytes screen_before = frame();
    build_next_clip();
    close_clip_library();
    EXPECT_EQ(clip_geometry.rows, 0);
    EXPECT_EQ(Bytes(image_buffer, image_buffer + image_buffer_size), image_before);
    EXPECT_EQ(frame(), screen_before);
}

struct MismatchCase {
    const char* title;
    int row_bytes, rows, width;
    std::vector<std::uint8_t> row;       // one bitmap row, used for every row
    std::vector<std::uint8_t> image_row; // what each image row must hold
};

TEST_F(ClipImage, WidthOtherThanEightTimesTheRowBytesIsExpandedWithoutShear)
{
    const MismatchCase cases[] = {
        // Narrower than the rows: the pixels beyond the width are dropped.
        {"8 wide, 2 row bytes", 2, 3, 8, {0xF0, 0x0F}, {0x00, 0xFF}},
        {"20 wide, 3 row bytes", 3, 2, 20, {0x81, 0x42, 0xFF}, {0x3F, 0xFC, 0xCF, 0xF3, 0x00}},
        // Wider than the rows: background fills the row out, nothing from an older clip shows.
        {"16 wide, 1 row byte", 1, 4, 16, {0x81}, {0x3F, 0xFC, 0xFF, 0xFF}},
        {"no width", 2, 3, 0, {0xAA, 0x55}, {}},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchDir dir;
        std::fill_n(image_buffer, image_buffer_size, untouched);
        Bytes record{static_cast<std::uint8_t>(c.row_bytes), static_cast<std::uint8_t>(c.rows),
                     static_cast<std::uint8_t>(c.width), 0};
        for (int r = 0; r < c.rows; ++r) {
            append(record, c.row);
        }
        record.push_back(0);
        write_shp_library(dir, {record});
        build_next_clip();
        close_clip_library();

        const std::size_t row_length = c.image_row.size();
        ASSERT_EQ(clip_geometry.image_row_bytes, static_cast<std::int16_t>(row_length));
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(Bytes(image_buffer + r * row_length, image_buffer + (r + 1) * row_length), c.image_row)
                << "image row " << r;
            // The screen shows the same row at raster 40 + r.
            const std::size_t at = raster_offset(40 + r) + static_cast<std::size_t>(40 - c.row_bytes);
            EXPECT_EQ(Bytes(frame_buffer.begin() + static_cast<std::ptrdiff_t>(at),
                            frame_buffer.begin() + static_cast<std::ptrdiff_t>(at + row_length)),
                      c.image_row)
                << "screen row " << r;
        }
        EXPECT_EQ(image_buffer[c.rows * row_length], untouched) << "written past the clip";
    }
}

TEST_F(ClipImage, LargestHeadFitsTheImageBufferAndTheScreen)
{
    ScratchDir dir;
    // 12 row bytes, 127 rows, width 127: 31 image bytes a row, rasters 40 to 166, byte columns 28 to 58.
    write_shp_library(dir, {solid_record(12, 127, 127, 0xFF)});
    build_next_clip();
    close_clip_library();
    // Each image row: 24 bytes of ink from the 12 bitmap bytes, then 7 bytes of background.
    const std::uint8_t* last_row = image_buffer + 126 * 31;
    EXPECT_TRUE(std::all_of(last_row, last_row + 24, [](std::uint8_t b) { return b == 0x00; }));
    EXPECT_TRUE(std::all_of(last_row + 24, last_row + 31, [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(image_buffer[127 * 31], untouched);
    const Bytes screen = frame();
    EXPECT_EQ(frame_pixel(screen, 28 * 4, 166), 0);
    EXPECT_EQ(frame_pixel(screen, 52 * 4 - 1, 166), 0);
    EXPECT_EQ(frame_pixel(screen, 52 * 4, 166), 3);
    EXPECT_EQ(frame_pixel(screen, 59 * 4 - 1, 166), 3);
    EXPECT_EQ(screen[raster_offset(166) + 59], untouched);
    EXPECT_EQ(screen[raster_offset(167) + 28], untouched);
    EXPECT_EQ(screen[raster_offset(39) + 28], untouched);
}

TEST_F(ClipImage, GeometryBeyondTheScreenIsCutAtTheEdgesOfBothBuffers)
{
    // Geometry no record head can give, set by hand: rows off the bottom of the screen and past the
    // end of the image buffer, and a row that would run off the right edge of its raster.
    clip_geometry = {12, 400, 60, 70};
    clear_image_for_clip();
    std::fill_n(data_row_buffer, data_row_buffer_size, std::uint8_t{0xFF});
    for (std::int16_t r = 0; r < clip_geometry.rows; ++r) {
        expand_clip_row();
        show_image_row(r);
    }
    const Bytes screen = frame();
    // Raster 40 takes byte columns 70 to 79 and no more: raster 42 starts right after it.
    EXPECT_EQ(screen[raster_offset(40) + 79], 0x00);
    EXPECT_EQ(screen[raster_offset(42)], untouched);
    EXPECT_EQ(screen[raster_offset(199) + 70], 0x00);
    EXPECT_EQ(screen[raster_offset(199) + 69], untouched);
    show_image_row(-1);
    show_image_row(200);
    EXPECT_EQ(frame(), screen);
}

}  // namespace
