// ARTSPLIT run as a user runs it: one clip saved in all four forms in one visit, the clip staying on show.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_library.h"
#include "test_support.h"
#include "writer_test_clips.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using writer_tests::TestClip;

// A one-clip library of its own: the data file and its name file.
struct LibraryCase {
    const char* what;
    TestClip clip;
    std::string clip_name;
    std::string data_file, name_file;
    bool shp;
    std::string base;         // the output base name the clip name gives
    int screen_x;             // where the clip's first pixel stands on the screen
    int text_left, text_top;  // the clip pixel that text cell (0, 0) shows, as upper pixel
};

void write_library(const fs::path& folder, const LibraryCase& library)
{
    const test_library::Clip bits = test_library::clip_of(library.clip.width / 8, library.clip.rows, library.clip.ink);
    // An SHP record here ends in a zero byte.
    test_support::write_file(folder / library.data_file,
                             library.shp ? test_library::shp_file({bits}, 0) : test_library::dat_file({bits}));
    test_support::write_file(folder / library.name_file, test_library::name_file({library.clip_name}));
}

// Undoes the run encoding of each PCX row; a run that reaches past its row fails the test.
Bytes decode_pcx_rows(const Bytes& file, std::size_t rows, std::size_t row_bytes)
{
    Bytes image;
    std::size_t at = 128;
    for (std::size_t r = 0; r < rows; ++r) {
        std::size_t filled = 0;
        while (filled < row_bytes && at < file.size()) {
            std::size_t count = 1;
            if (file[at] >= 0xC0) {
                count = file[at++] - 0xC0u;
            }
            if (at >= file.size()) {
                break;
            }
            image.insert(image.end(), count, file[at++]);
            filled += count;
        }
        EXPECT_EQ(filled, row_bytes) << "PCX row " << r;
    }
    EXPECT_EQ(at, file.size()) << "bytes after the last PCX row";
    return image;
}

const TestClip small_clip{"small", 64, 30, [](int x, int y) { return x == y || x == 63 || (y == 29 && x < 20); }};

const LibraryCase libraries[] = {
    {"a DAT library of the standard clip", writer_tests::lopsided_clip(), "HAPPY.BIRTHDAY", "ART.DAT", "ART.NAM",
     false, "HAPPY", 116, 4, 1},
    {"an SHP library of a 64 x 30 clip", small_clip, "SMALL ONE", "ART.SHP", "ART.SDR", true, "SMALL", 128, -8, -10},
};

TEST(SaveHotkeys, OneClipIsSavedInAllFourFormsInOneVisitAndStaysOnShow)
{
    for (const LibraryCase& library : libraries) {
        SCOPED_TRACE(library.what);
        test_support::ScratchDir dir;
        write_library(dir.path(), library);

        const auto run = test_support::run_program(
            test_support::artsplit_program(),
            test_support::headless_options(dir.path(), {library.data_file}, "P B C T ESC", dir / "snap"));
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "\a\a\a\a");

        std::set<std::string> made;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            made.insert(entry.path().filename().string());
        }
        EXPECT_EQ(made, (std::set<std::string>{library.data_file, library.name_file, "snap", library.base + ".PCX",
                                               library.base + ".PIC", library.base + ".BSV"}));

        // A snapshot at each of the five keys, all the same, showing the clip from raster 40 down.
        const auto frames = test_support::snapshots(dir / "snap");
        ASSERT_EQ(frames.size(), 5u);
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i], frames[0]) << "snapshot " << i + 1;
        }
        const TestClip& clip = library.clip;
        int wrong = 0;
        for (int y = 0; y < clip.rows; ++y) {
            for (int x = 0; x < clip.width; ++x) {
                wrong += test_support::frame_pixel(frames[0], library.screen_x + x, 40 + y) != (clip.ink(x, y) ? 0 : 3);
            }
        }
        EXPECT_EQ(wrong, 0) << "clip pixels wrong on the screen";

        const Bytes image = writer_tests::image_of(clip);
        const auto row_bytes = static_cast<std::size_t>(clip.width / 4);
        const auto rows = static_cast<std::size_t>(clip.rows);

        // C after B: the C form, the image's width in bits and its rows, then the image.
        Bytes c_form{static_cast<std::uint8_t>(row_bytes * 8), static_cast<std::uint8_t>(row_bytes * 8 >> 8),
                     static_cast<std::uint8_t>(rows), 0};
        c_form.insert(c_form.end(), image.begin(), image.end());
        EXPECT_EQ(read_file(dir / (library.base + ".PIC")), c_form);

        const Bytes pcx = read_file(dir / (library.base + ".PCX"));
        ASSERT_GE(pcx.size(), 128u);
        EXPECT_EQ(pcx[12] | pcx[13] << 8, static_cast<int>(row_bytes * 8));  // width in PCX pixels
        EXPECT_EQ(pcx[14] | pcx[15] << 8, static_cast<int>(rows));
        EXPECT_EQ(pcx[66] | pcx[67] << 8, static_cast<int>(row_bytes));     // bytes per line
        EXPECT_EQ(decode_pcx_rows(pcx, rows, row_bytes), image);

        const Bytes bsv = read_file(dir / (library.base + ".BSV"));
        ASSERT_EQ(bsv.size(), 4008u);
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                const int x = library.text_left + c, y = library.text_top + 2 * r;
                const bool upper = clip.ink_at(x, y), lower = clip.ink_at(x, y + 1);
                const int expected = upper ? (lower ? 0xDB : 0xDF) : (lower ? 0xDC : 0x20);
                const std::size_t cell = 7 + 2 * static_cast<std::size_t>(80 * r + c);
                if (bsv[cell] != expected || bsv[cell + 1] != 0x1F) {
                    ADD_FAILURE() << "text cell (" << r << ", " << c << ")";
                    r = 25;
                    break;
                }
            }
        }
    }
}

TEST(SaveHotkeys, AFailedSaveIsReportedTheBellStillSoundsAndTheNextSaveGoesOn)
{
    const LibraryCase& library = libraries[0];
    test_support::ScratchDir dir;
    write_library(dir.path(), library);
    fs::create_directory(dir / "HAPPY.PCX");

    const auto run = test_support::run_program(test_support::artsplit_program(),
                                               test_support::headless_options(dir.path(), {library.data_file}, "P T ESC"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "\a\a");
    EXPECT_EQ(run.err, "HAPPY.PCX: Is a directory\n");
    EXPECT_TRUE(fs::is_empty(dir / "HAPPY.PCX"));
    EXPECT_EQ(read_file(dir / "HAPPY.BSV").size(), 4008u);
}

}  // namespace
