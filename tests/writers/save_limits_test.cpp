// ARTSPLIT's saves under a limit on the size of files, on a full disk, and with what is no file in
// their place: a save that cannot be made is told, leaves nothing behind, and the program goes on to
// the next.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_library.h"
#include "test_support.h"
#include "writer_test_clips.h"

namespace {

namespace fs = std::filesystem;
using test_support::entries;
using test_support::Bytes;
using test_support::read_file;

struct Library {
    const char* what;
    writer_tests::TestClip clip;
    std::string clip_name;
    std::string data_file, name_file;
    bool shp;
    std::string base;                     // the saves' base name
    std::vector<std::string> too_large;   // the saves, in order, that pass 1000 bytes
};

void write_library(const fs::path& folder, const Library& library)
{
    const test_library::Clip bits = test_library::clip_of(library.clip.width / 8, library.clip.rows, library.clip.ink);
    // An SHP record here ends in a zero byte, as in the hotkeys' own tests.
    test_support::write_file(folder / library.data_file,
                             library.shp ? test_library::shp_file({bits}, 0) : test_library::dat_file({bits}));
    test_support::write_file(folder / library.name_file, test_library::name_file({library.clip_name}));
}

const writer_tests::TestClip small_clip{"small", 64, 30, [](int x, int y) { return x == y || (y == 29 && x < 20); }};

// B and C each write NAME.PIC: 7 + 4 + 1144 and 4 + 1144 bytes for the standard clip, 491 and 484
// for a clip of 16 bytes by 30 rows; a text screen file is always 4008 bytes; both PCX files stay
// under 1000.
const Library libraries[] = {
    {"the standard clip", writer_tests::lopsided_clip(), "HAPPY.BIRTHDAY", "ART.DAT", "ART.NAM", false, "HAPPY",
     {"HAPPY.PIC", "HAPPY.PIC", "HAPPY.BSV"}},
    {"a clip of 64 x 30", small_clip, "SMALL ONE", "ART.SHP", "ART.SDR", true, "SMALL", {"SMALL.BSV"}},
};

TEST(SaveLimits, EachSavePastAFileSizeLimitIsToldAndLeavesNothingAndTheOthersAreMade)
{
    for (const Library& library : libraries) {
        SCOPED_TRACE(library.what);
        // The same saves without a limit, to compare the files made under it with.
        test_support::ScratchDir free_dir;
        write_library(free_dir.path(), library);
        const auto free_run =
            test_support::run_program(test_support::artsplit_program(),
                                      test_support::headless_options(free_dir.path(), {library.data_file}, "P B C T ESC"));
        ASSERT_EQ(free_run.exit_code, 0) << free_run.err;

        test_support::ScratchDir dir;
        write_library(dir.path(), library);
        const Bytes old_screen(50, 'o');
        test_support::write_file(dir / (library.base + ".BSV"), old_screen);
        test_support::RunResult run;
        {
            const test_support::FileSizeLimit limit(1000, SIG_DFL);
            run = test_support::run_program(test_support::artsplit_program(),
                                            test_support::headless_options(dir.path(), {library.data_file}, "P B C T ESC"));
        }
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "\a\a\a\a");
        std::string told;
        for (const std::string& name : library.too_large) {
            told += name + ": File too large\n";
        }
        EXPECT_EQ(run.err, told);

        // The old text screen file kept, what fits made as without the limit, and no hidden file left.
        std::set<std::string> made{library.data_file, library.name_file, library.base + ".PCX",
                                   library.base + ".BSV"};
        if (library.too_large.size() == 1) {
            made.insert(library.base + ".PIC");
        }
        EXPECT_EQ(entries(dir.path()), made);
        EXPECT_EQ(read_file(dir / (library.base + ".BSV")), old_screen);
        for (const std::string& name : made) {
            if (name != library.base + ".BSV" && name != library.data_file && name != library.name_file) {
                SCOPED_TRACE(name);
                EXPECT_LE(read_file(dir / name).size(), 1000u);
                EXPECT_EQ(read_file(dir / name), read_file(free_dir / name));
            }
        }
    }
}

TEST(SaveLimits, ALinkOrAFifoInASavesPlaceIsToldAndLeftAsItIsAndTheOtherSavesGoOn)
{
    const Library& library = libraries[0];
    test_support::ScratchDir scratch;
    const fs::path dir = scratch / "clips";
    fs::create_directory(dir);
    write_library(dir, library);
    test_support::write_file(scratch / "precious.txt", std::string("keep me"));
    fs::create_symlink("../precious.txt", dir / "HAPPY.PCX");
    fs::create_symlink("../planted.bsv", dir / "HAPPY.BSV");  // points nowhere yet
    ASSERT_EQ(mkfifo((dir / "HAPPY.PIC").c_str(), 0666), 0);  // nobody reads it

    const auto run = test_support::run_program(test_support::artsplit_program(),
                                               test_support::headless_options(dir, {library.data_file}, "P B C T ESC"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "\a\a\a\a");
    EXPECT_EQ(run.err,
              "HAPPY.PCX: a symbolic link is in the way; it is left as it is\n"
              "HAPPY.PIC: not a regular file; it is left as it is\n"
              "HAPPY.PIC: not a regular file; it is left as it is\n"
              "HAPPY.BSV: a symbolic link is in the way; it is left as it is\n");
    EXPECT_EQ(read_file(scratch / "precious.txt"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(fs::read_symlink(dir / "HAPPY.PCX"), fs::path("../precious.txt"));
    EXPECT_EQ(fs::read_symlink(dir / "HAPPY.BSV"), fs::path("../planted.bsv"));
    EXPECT_EQ(fs::symlink_status(dir / "HAPPY.PIC").type(), fs::file_type::fifo);
    EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"clips", "precious.txt"}));
    EXPECT_EQ(entries(dir), (std::set<std::string>{"ART.DAT", "ART.NAM", "HAPPY.BSV", "HAPPY.PCX", "HAPPY.PIC"}));
}

TEST(SaveLimits, ASaveOnAFullDiskIsToldWithTheBellAndLeavesNothing)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may mount a file system";
    }
    const Library& library = libraries[0];
    test_support::ScratchDir scratch;
    const fs::path dir = scratch / "clips";
    fs::create_directory(dir);
    const test_support::MountedFileSystem disk(dir, "tmpfs", "size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    }
    write_library(dir, library);
    {
        // Every free block taken, so that the library can be read and nothing written.
        std::ofstream filler(dir / "FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    const std::set<std::string> before = entries(dir);
    const auto run = test_support::run_program(test_support::artsplit_program(),
                                               test_support::headless_options(dir, {library.data_file}, "P ESC"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "\a");
    EXPECT_EQ(run.err, "HAPPY.PCX: No space left on device\n");
    EXPECT_EQ(entries(dir), before);
}

}  // namespace
