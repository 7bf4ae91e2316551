// The written files read back by readers that nobody here wrote: ImageMagick, netpbm, Pillow and PC-BASIC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "clip_library.h"
#include "writer_test_clips.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::RunOptions;
using test_support::run_program;
using writer_tests::TestClip;

RunOptions with_args(std::vector<std::string> args)
{
    RunOptions options;
    options.args = std::move(args);
    return options;
}

// A picture as a reader gave it: its size, and one value for each pixel, row after row.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<int> pixels;
    std::string failure;  // what went wrong, empty when the reader gave a picture
};

Decoded failed(const std::string& why)
{
    Decoded d;
    d.failure = why;
    return d;
}

// ---- The PCX readers: each gives the file's pixels as bits, 0 or 1 ------------------------------

// ImageMagick, as a plain PBM. It shows a clear bit of a one-bit PCX as white, which PBM writes as 0,
// so the bitmap's digits are the file's own bits.
Decoded read_with_imagemagick(const fs::path& file)
{
    const auto run = run_program("/usr/bin/convert", with_args({file.string(), "-compress", "none", "pbm:-"}));
    if (run.exit_code != 0) {
        return failed("convert ended with " + std::to_string(run.exit_code) + ": " + run.err);
    }
    std::istringstream in(run.out);
    std::string magic;
    Decoded d;
    in >> magic >> d.width >> d.height;
    if (magic != "P1") {
        return failed("convert gave no plain PBM: " + run.out.substr(0, 40));
    }
    char digit = 0;
    while (in >> digit) {
        d.pixels.push_back(digit - '0');
    }
    return d;
}

// netpbm's pcxtoppm, as a binary PPM: a clear bit black, a set bit white.
Decoded read_with_pcxtoppm(const fs::path& file)
{
    const auto run = run_program("/usr/bin/pcxtoppm", with_args({file.string()}));
    if (run.exit_code != 0) {
        return failed("pcxtoppm ended with " + std::to_string(run.exit_code) + ": " + run.err);
    }
    std::istringstream in(run.out);
    std::string magic;
    int maximum = 0;
    Decoded d;
    in >> magic >> d.width >> d.height >> maximum;
    in.get();  // the one white space before the samples
    if (magic != "P6" || maximum != 255) {
        return failed("pcxtoppm gave no PPM: " + run.out.substr(0, 20));
    }
    char rgb[3];
    while (in.read(rgb, 3)) {
        const auto r = static_cast<unsigned char>(rgb[0]);
        const bool grey = rgb[0] == rgb[1] && rgb[1] == rgb[2];
        d.pixels.push_back(grey && r == 255 ? 1 : grey && r == 0 ? 0 : -1);
    }
    return d;
}

// Pillow, which opens a one-bit PCX as a bilevel image: a clear bit 0, a set bit 255.
Decoded read_with_pillow(const fs::path& file)
{
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "print(im.format, im.mode, im.size[0], im.size[1])\n"
        "print(''.join('1' if p == 255 else '0' if p == 0 else '?' for p in im.getdata()))\n";
    const auto run = run_program("/usr/bin/python3", with_args({"-c", script, file.string()}));
    if (run.exit_code != 0) {
        return failed("Pillow ended with " + std::to_string(run.exit_code) + ": " + run.err);
    }
    std::istringstream in(run.out);
    std::string format, mode, bits;
    Decoded d;
    in >> format >> mode >> d.width >> d.height >> bits;
    if (format != "PCX" || mode != "1") {
        return failed("Pillow read " + format + " in mode " + mode);
    }
    for (const char bit : bits) {
        d.pixels.push_back(bit == '?' ? -1 : bit - '0');
    }
    return d;
}

struct PcxReader {
    const char* name;
    Decoded (*read)(const fs::path&);
};

void PrintTo(const PcxReader& reader, std::ostream* out) { *out << reader.name; }

// Three clips: the lopsided one, one with rows long enough for runs of 63 and more, and one with an
// odd number of bytes in a row.
std::vector<TestClip> pcx_clips()
{
    return {writer_tests::lopsided_clip(), writer_tests::wide_clip(),
            TestClip{"odd", 36, 7, [](int x, int y) { return (x + 2 * y) % 7 == 0 || x == 35; }}};
}

class PcxReaders : public writer_tests::ImageBufferTest, public ::testing::WithParamInterface<PcxReader> {};

TEST_P(PcxReaders, ReadEveryClipAsItsPixelsEachTwiceAsWide)
{
    for (const TestClip& clip : pcx_clips()) {
        SCOPED_TRACE(clip.name);
        lay(clip);
        const fs::path file = scratch / (clip.name + ".PCX");
        ASSERT_EQ(write_pcx_file(file.c_str(), clip.rows16(), clip.row_bytes()), 0);

        const Decoded picture = GetParam().read(file);
        ASSERT_EQ(picture.failure, "");
        ASSERT_EQ(picture.width, 2 * clip.width);
        ASSERT_EQ(picture.height, clip.rows);
        ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width * picture.height));
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const int expected = clip.ink_at(x / 2, y) ? 0 : 1;  // ink 0, background 1
                const int got = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
                if (got != expected && wrong++ < 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << got << ", not " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Installed, PcxReaders,
                         ::testing::Values(PcxReader{"ImageMagick", read_with_imagemagick},
                                           PcxReader{"netpbm", read_with_pcxtoppm},
                                           PcxReader{"Pillow", read_with_pillow}),
                         [](const ::testing::TestParamInfo<PcxReader>& reader) { return std::string(reader.param.name); });

// ---- PC-BASIC -----------------------------------------------------------------------------------

class PcBasic : public writer_tests::ImageBufferTest {
protected:
    // Runs the BASIC program, which writes what it reads back to OUT.TXT (when it writes anything
    // there) and saves the screen's memory with BSAVE as SCREEN.BIN, and gives the text of OUT.TXT.
    std::string run_basic(const std::string& program)
    {
        const fs::path drive = scratch.path();
        fs::remove(drive / "OUT.TXT");
        fs::remove(drive / "SCREEN.BIN");
        test_support::write_file(drive / "PROG.BAS", program);
        RunOptions options;
        options.args = {"PROG.BAS", "--interface=none", "--quit=True", "--mount=C:" + drive.string(),
                        "--current-device=C"};
        options.env = {{"XDG_CONFIG_HOME", (drive / "config").string()}, {"XDG_DATA_HOME", (drive / "data").string()}};
        options.cwd = drive;
        options.timeout_seconds = 240;
        const auto run = run_program("/usr/bin/pcbasic", options);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        if (!fs::exists(drive / "OUT.TXT")) {
            return "";
        }
        const Bytes out = test_support::read_file(drive / "OUT.TXT");
        std::string text(out.begin(), out.end());
        std::erase(text, '\x1A');  // BASIC ends its text files with the end-of-file byte
        std::erase(text, '\r');
        return text;
    }

    // The screen's memory that the program saved with BSAVE: length bytes from offset 0 of the
    // screen segment, without the file's 7-byte head (which must say so). Empty after a failure.
    Bytes saved_screen(std::size_t length)
    {
        const fs::path file = scratch / "SCREEN.BIN";
        if (!fs::exists(file)) {
            ADD_FAILURE() << "the BASIC program saved no SCREEN.BIN";
            return {};
        }
        const Bytes saved = test_support::read_file(file);
        const Bytes head{0xFD, 0x00, 0xB8, 0x00, 0x00, static_cast<std::uint8_t>(length & 0xFF),
                         static_cast<std::uint8_t>(length >> 8)};
        if (saved.size() < head.size() + length || !std::equal(head.begin(), head.end(), saved.begin())) {
            ADD_FAILURE() << "SCREEN.BIN is no BSAVE image of " << length << " bytes from B800:0000";
            return {};
        }
        return Bytes(saved.begin() + 7, saved.begin() + 7 + static_cast<std::ptrdiff_t>(length));
    }
};

// The colour (0 to 3) of the pixel at x, y of the SCREEN 1 memory: even rows in the first 8 KiB,
// odd rows in the second, 80 bytes a row, four pixels a byte from the high bits down.
int screen1_pixel(const Bytes& memory, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>((y % 2) * 0x2000 + (y / 2) * 80 + x / 4);
    return (memory[at] >> (6 - 2 * (x % 4))) & 3;
}

// Loads the picture on SCREEN 1, copies it into an integer array as BASIC's GET would have made it,
// draws it with PUT on the cleared screen, writes its size and saves the screen with BSAVE.
std::string picture_program(const std::string& file)
{
    return "10 SCREEN 1\n"
           "20 DEF SEG = &HB800\n"
           "30 BLOAD \"" + file + "\"\n"
           "40 W = PEEK(0) + 256 * PEEK(1): H = PEEK(2) + 256 * PEEK(3)\n"
           "50 L = 4 + H * ((W + 7) \\ 8)\n"
           "60 DIM A%(L \\ 2 + 1)\n"
           "70 FOR I = 0 TO L - 1 STEP 2\n"
           "80 V = PEEK(I) + 256 * PEEK(I + 1): IF V > 32767 THEN V = V - 65536\n"
           "90 A%(I \\ 2) = V\n"
           "100 NEXT I\n"
           "110 CLS\n"
           "120 PUT (0, 0), A%, PSET\n"
           "130 OPEN \"OUT.TXT\" FOR OUTPUT AS #1\n"
           "140 PRINT #1, W; H\n"
           "150 CLOSE #1\n"
           "160 BSAVE \"SCREEN.BIN\", 0, &H4000\n"
           "170 SYSTEM\n";
}

TEST_F(PcBasic, PutDrawsTheBasicPictureFileAsTheClip)
{
    const TestClip small{"small", 20, 7, [](int x, int y) { return x == 2 * y || (y == 6 && x > 10); }};
    for (const TestClip& clip : {writer_tests::lopsided_clip(), small}) {
        SCOPED_TRACE(clip.name);
        lay(clip);
        ASSERT_EQ(write_pic_file((scratch / "CLIP.PIC").c_str(), clip.rows16(), clip.row_bytes(), 'B'), 0);

        std::istringstream out(run_basic(picture_program("CLIP.PIC")));
        int width_bits = 0, height = 0;
        out >> width_bits >> height;
        EXPECT_EQ(width_bits, clip.width * 2);
        ASSERT_EQ(height, clip.rows);
        const Bytes screen = saved_screen(0x4000);
        ASSERT_EQ(screen.size(), 0x4000u);
        for (int y = 0; y < clip.rows; ++y) {
            std::string row;
            std::string expected;
            for (int x = 0; x < clip.width; ++x) {
                row += static_cast<char>('0' + screen1_pixel(screen, x, y));
                expected += clip.ink_at(x, y) ? '0' : '3';
            }
            EXPECT_EQ(row, expected) << "row " << y;
        }
    }
}

TEST_F(PcBasic, BloadPutsTheTextScreenFileIntoTheTextScreenCellForCell)
{
    const TestClip& clip = writer_tests::lopsided_clip();
    lay(clip);
    clip_geometry = standard_clip_geometry;
    ASSERT_EQ(write_bsv_file((scratch / "CLIP.BSV").c_str()), 0);

    run_basic(
        "10 SCREEN 0: WIDTH 80\n"
        "20 DEF SEG = &HB800\n"
        "30 BLOAD \"CLIP.BSV\"\n"
        "40 BSAVE \"SCREEN.BIN\", 0, 4000\n"
        "50 SYSTEM\n");
    const Bytes screen = saved_screen(4000);
    ASSERT_EQ(screen.size(), 4000u);
    for (int r = 0; r < 25; ++r) {
        Bytes row(screen.begin() + r * 160, screen.begin() + (r + 1) * 160);
        Bytes expected;
        for (int c = 0; c < 80; ++c) {
            // text row r shows clip rows 2r + 1 over 2r + 2, text column c clip column c + 4
            const bool upper = clip.ink_at(c + 4, 2 * r + 1);
            const bool lower = clip.ink_at(c + 4, 2 * r + 2);
            expected.push_back(upper ? (lower ? 0xDB : 0xDF) : (lower ? 0xDC : 0x20));
            expected.push_back(0x1F);
        }
        EXPECT_EQ(row, expected) << "text row " << r;
    }
}

}  // namespace
