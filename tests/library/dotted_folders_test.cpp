// A library in a folder whose path holds dots, opened by ARTSPLIT and artexport by its absolute and
// its relative path: the dots in the folders' names do not cut the base name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using namespace test_library;

// The library CLIP in x.y/clips.old/, and a decoy named DECOY where a base name cut at the folder's
// dot would lead (x.DAT beside x.y, and x.y/clips.DAT).
class DottedFolders : public ::testing::Test {
protected:
    ScratchDir scratch;
    fs::path library_folder = scratch / "x.y" / "clips.old";

    void SetUp() override
    {
        fs::create_directories(library_folder);
        write_file(library_folder / "ART.DAT", dat_file({lopsided_clip(4)}));
        write_file(library_folder / "ART.NAM", name_file({"CLIP"}));
        for (const fs::path& decoy : {scratch / "x", scratch / "x.y" / "clips"}) {
            write_file(decoy.string() + ".DAT", dat_file({lopsided_clip(9)}));
            write_file(decoy.string() + ".NAM", name_file({"DECOY"}));
        }
        fs::create_directory(scratch / "out");
    }

    struct Opening {
        std::string what;
        fs::path cwd;
        std::string argument;
    };

    std::vector<Opening> openings() const
    {
        return {
            {"absolute", scratch / "out", (library_folder / "ART.DAT").string()},
            {"absolute, by the name file in small letters", scratch / "out", (library_folder / "art.nam").string()},
            {"relative", scratch.path(), "x.y/clips.old/ART.DAT"},
            {"relative with ./", scratch.path(), "./x.y/clips.old/ART.NAM"},
            {"relative from inside x.y", scratch / "x.y", "clips.old/ART.DAT"},
            {"relative through ..", scratch / "out", "../x.y/clips.old/ART.DAT"},
        };
    }
};

TEST_F(DottedFolders, ArtsplitShowsTheLibraryInTheFolderNamed)
{
    for (const Opening& opening : openings()) {
        SCOPED_TRACE(opening.what + ": " + opening.argument);
        RunOptions options = headless_options(opening.cwd, {opening.argument}, "P ESC");
        options.timeout_seconds = 30;
        const RunResult r = run_program(artsplit_program(), options);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "\x07");
        // The save names the clip on show.
        EXPECT_TRUE(fs::is_regular_file(opening.cwd / "CLIP.PCX"));
        EXPECT_FALSE(fs::exists(opening.cwd / "DECOY.PCX"));
        fs::remove(opening.cwd / "CLIP.PCX");
    }
}

TEST_F(DottedFolders, ArtexportListsTheLibraryInTheFolderNamed)
{
    for (const Opening& opening : openings()) {
        SCOPED_TRACE(opening.what + ": " + opening.argument);
        RunOptions options;
        options.args = {"--list", opening.argument};
        options.cwd = opening.cwd;
        options.timeout_seconds = 30;
        const RunResult r = run_program(fs::path(ARTSPLIT_BUILD_DIR) / "artexport", options);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("  CLIP  "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("DECOY"), std::string::npos) << r.out;
    }
}

}  // namespace
