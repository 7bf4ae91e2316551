// The image readers: every PNG colour type and depth, every netpbm type, transparency, and the
// pictures that cannot be read.
#include <gtest/gtest.h>

#include <png.h>

#include "image_reader.h"
#include "test_pictures.h"

namespace {

using librarian_test::Bytes;
using librarian_test::Rgba;

constexpr int width = 13;  // not a whole byte across, so that packed rows end part way
constexpr int height = 7;

// The pattern repeats every 7 pixels each way, with three dark in any seven along a row: in row 0,
// columns 0, 3 and 5 give 0, 2 and 1. A step of one column or row moves the sum by 3 or 5, so a
// picture read one pixel off does not match.
bool dark_at(int x, int y)
{
    return (x * 3 + y * 5) % 7 < 3 || (x == 0 && y == 0);
}

// Dark and light in colours whose grey falls on either side of the middle, whatever the channel.
Rgba colour_at(int x, int y)
{
    // Every channel of the dark colour is at most 90 and every channel of the light one at least
    // 150, so any weighted mean of the three stays on its side of 128.
    return dark_at(x, y) ? Rgba{90, 20, 40, 255} : Rgba{200, 255, 150, 255};
}

struct PictureCase {
    // Not owned: the characters must outlive the case, which gtest keeps until the tests have run.
    const char* name;
    Bytes bytes;
};

// gtest finds this by its name and the argument's namespace, and prints a case by its name instead
// of dumping its bytes.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

// Gives 24 cases: 15 PNG files, one for each listed depth of each colour type, and 9 netpbm files.
// All are drawn from colour_at, so one test body can check them all.
std::vector<PictureCase> picture_cases()
{
    std::vector<PictureCase> cases;
    const struct {
        const char* name;
        int type;
        // Only the depths PNG allows for the type: a palette stops at 8 bits, and colour or alpha
        // needs 8 or 16.
        std::vector<int> depths;
    } png_types[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
        {"colour", PNG_COLOR_TYPE_RGB, {8, 16}},
        {"colour and alpha", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
        {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
    };
    // Static, because the cases returned point into these strings after the function has ended.
    static std::vector<std::string> names;
    // Room for all the names up front: if the vector grew, its strings would move, and a short
    // string keeps its characters inside itself, so pointers taken earlier would dangle. Keep this
    // above the number of PNG cases.
    names.reserve(64);
    for (const auto& t : png_types) {
        for (const int depth : t.depths) {
            names.push_back(std::string("PNG ") + t.name + " " + std::to_string(depth) + " bits");
            cases.push_back({names.back().c_str(), librarian_test::png_file(width, height, t.type, depth, colour_at)});
        }
    }
    const struct {
        const char* name;
        char type;
        // The largest sample value. Above 255 a raw sample takes two bytes; with 15 the reader has
        // to scale, since unscaled samples would all fall below 128 and look dark.
        int most;
    } netpbm_types[] = {
        {"plain PBM", '1', 1},         {"raw PBM", '4', 1},          {"plain PGM", '2', 255},
        {"raw PGM", '5', 255},         {"raw PGM of 16 bits", '5', 65535}, {"plain PGM of 16 levels", '2', 15},
        {"plain PPM", '3', 255},       {"raw PPM", '6', 255},        {"raw PPM of 16 bits", '6', 65535},
    };
    for (const auto& t : netpbm_types) {
        cases.push_back({t.name, librarian_test::netpbm_file(t.type, width, height, t.most, colour_at)});
    }
    return cases;
}

class EveryPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(EveryPicture, IsReadDarkWhereItIsDark)
{
    GreyPicture picture;
    std::string why;
    // The pixels here are all opaque, so the background chosen by the false argument does not
    // show. This and the size checks are asserted because the loop below reads every pixel by
    // position.
    ASSERT_TRUE(read_picture(GetParam().bytes, false, picture, why)) << why;
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(picture.at(x, y) < 128, dark_at(x, y)) << "pixel " << x << ", " << y << " grey "
                                                             << int(picture.at(x, y));
        }
    }
}

// Each case runs as a test of its own, so one unreadable kind does not hide the others.
INSTANTIATE_TEST_SUITE_P(ImageReader, EveryPicture, ::testing::ValuesIn(picture_cases()));

TEST(ImageReader, TransparentPixelsAreBackgroundWhateverTheirColour)
{
    // Black everywhere; opaque only where dark_at says so, half transparent in the bottom row.
    auto source = [](int x, int y) {
        // The bottom row is decided first, so its alpha is 100 whatever dark_at says.
        const std::uint8_t alpha = y == height - 1 ? 100 : dark_at(x, y) ? 255 : 0;
        return Rgba{0, 0, 0, alpha};
    };
    // Alpha reaches the reader in two forms: as a channel of each pixel in the first two types,
    // and as a value for each palette entry in the third.
    for (const int type : {PNG_COLOR_TYPE_RGB_ALPHA, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_PALETTE}) {
        SCOPED_TRACE("colour type " + std::to_string(type));
        const Bytes bytes = librarian_test::png_file(width, height, type, 8, source);
        for (const bool black_background : {false, true}) {
            GreyPicture picture;
            std::string why;
            ASSERT_TRUE(read_picture(bytes, black_background, picture, why)) << why;
            for (int y = 0; y < height - 1; ++y) {
                for (int x = 0; x < width; ++x) {
                    // The colour is black throughout, so over a black background opaque and
                    // transparent pixels both come out 0; only the white background tells them
                    // apart.
                    const int expected = dark_at(x, y) ? 0 : (black_background ? 0 : 255);
                    EXPECT_EQ(picture.at(x, y), expected) << x << ", " << y;
                }
            }
            // 100 of 255 black over white: a light grey, still background at the middle threshold.
            EXPECT_EQ(picture.at(3, height - 1), black_background ? 0 : 155);
        }
    }
}

TEST(ImageReader, RefusesWhatIsNoPictureItCanRead)
{
    Bytes cut_png = librarian_test::png_file(40, 40, PNG_COLOR_TYPE_RGB, 8, colour_at);
    cut_png.resize(cut_png.size() / 2);
    Bytes bad_crc = librarian_test::png_file(40, 40, PNG_COLOR_TYPE_RGB, 8, colour_at);
    // The signature and IHDR chunk fill bytes 0 to 32 and the next chunk's length bytes 33 to 36,
    // so byte 40 is the last letter of that chunk's type, which its CRC covers.
    bad_crc[40] ^= 0x55;
    const Bytes wide = librarian_test::png_file(100000, 1, PNG_COLOR_TYPE_GRAY, 1, colour_at);
    const std::string empty_pgm = "P5\n0 0\n255\n";
    // No samples follow, so the size has to be refused from the head alone, before a row is found
    // missing.
    const std::string huge_pbm = "P4\n20000 20000\n";
    // A row of 4 pixels needs 12 bytes and only 3 are there. These strings are built from C
    // literals, so a zero byte among the samples would end them early.
    const std::string cut_ppm = "P6\n4 4\n255\n\x01\x02\x03";
    // Row 1 is whole; row 2 has one digit of its three.
    const std::string cut_plain = "P1\n3 2\n1 0 1\n0";
    const std::string bad_head = "P2\n3 x\n255\n";
    const std::string deep = "P5\n1 1\n70000\n\x01";
    const std::string above_plain = "P2\n3 2\n100\n0 0 0\n0 101 0\n";
    // Columns count pixels, not samples: 0xC9 (201) is the fifth byte, the green of pixel 2.
    const std::string above_raw = "P6\n2 1\n200\n\x01\x02\x03\x04\xC9\x06";
    // A largest value above 255 means two bytes a sample, high byte first: 0x03E9 is 1001.
    const std::string above_raw_16 = "P5\n1 1\n1000\n\x03\xE9";
    const std::string plain_pbm_two = "P1\n2 1\n0 2\n";
    const std::string plain_word = "P2\n2 1\n255\n0 x\n";
    const struct {
        const char* name;
        Bytes bytes;
        // Only a part of the message, looked for anywhere in it, so a row can pin the full wording
        // or a single word.
        const char* why;
    } cases[] = {
        {"a PNG cut in half", cut_png, "PNG"},
        {"a PNG whose head is damaged", bad_crc, "PNG"},
        {"a PNG of 100,000 x 1", wide, "100000 x 1 pixels: more than 16384 pixels a side"},
        {"a PGM of 0 x 0", Bytes(empty_pgm.begin(), empty_pgm.end()), "0 x 0 pixels: a picture needs one pixel"},
        {"a PBM of 400 million pixels", Bytes(huge_pbm.begin(), huge_pbm.end()), "20000 x 20000 pixels: more than"},
        {"a raw PPM cut short", Bytes(cut_ppm.begin(), cut_ppm.end()), "cut short at row 1 of 4"},
        {"a plain PBM cut short", Bytes(cut_plain.begin(), cut_plain.end()), "cut short at row 2 of 2"},
        {"a PGM with a word for its height", Bytes(bad_head.begin(), bad_head.end()), "head is cut short or damaged"},
        {"a PGM of 70000 levels", Bytes(deep.begin(), deep.end()), "largest value is 70000"},
        {"a plain PGM sample above the largest value", Bytes(above_plain.begin(), above_plain.end()),
         "a netpbm file whose sample at row 2, column 2 is 101, above its largest value 100"},
        {"a raw PPM sample above the largest value", Bytes(above_raw.begin(), above_raw.end()),
         "a netpbm file whose sample at row 1, column 2 is 201, above its largest value 200"},
        {"a raw 16-bit PGM sample above the largest value", Bytes(above_raw_16.begin(), above_raw_16.end()),
         "a netpbm file whose sample at row 1, column 1 is 1001, above its largest value 1000"},
        {"a plain PBM digit 2", Bytes(plain_pbm_two.begin(), plain_pbm_two.end()),
         "a netpbm file whose sample at row 1, column 2 is not 0 or 1"},
        {"a plain PGM word among the samples", Bytes(plain_word.begin(), plain_word.end()),
         "a netpbm file whose sample at row 1, column 2 is not a number"},
        {"a PNG of width 0", librarian_test::png_saying_size(0, 1),
         "0 x 1 pixels: a picture needs one pixel at least each way"},
        {"a PNG of height 0", librarian_test::png_saying_size(5, 0),
         "5 x 0 pixels: a picture needs one pixel at least each way"},
        {"a PNG of width 2^31", librarian_test::png_saying_size(0x80000000u, 1),
         "2147483648 x 1 pixels: more than 16384 pixels a side or 16777216 in all"},
        {"a PNG of 2^32 - 1 rows", librarian_test::png_saying_size(1, 0xFFFFFFFFu),
         "1 x 4294967295 pixels: more than 16384 pixels a side"},
        {"a PNG wider than libpng takes", librarian_test::png_saying_size(2000000, 1),
         "2000000 x 1 pixels: more than 16384 pixels a side"},
        {"an empty file", Bytes{}, "an empty file"},
        {"a text file", Bytes{'h', 'e', 'l', 'l', 'o'}, "neither a PNG nor a PBM, PGM or PPM file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GreyPicture picture;
        std::string why;
        EXPECT_FALSE(read_picture(c.bytes, false, picture, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // A refusal must leave no pixels behind, even when some rows were read before the fault
        // was met.
        EXPECT_TRUE(picture.grey.empty());
    }
}

}  // namespace
