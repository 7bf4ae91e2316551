// artexport run as a whole, as a user runs it: on libraries written by the tests, on damaged ones
// and on the bundled samples; its files are read back by ARTSPLIT's own output, ImageMagick and Pillow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bad_libraries.h"
#include "export_test_library.h"
#include "pdf_sheet.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using export_test::run_artexport;
using export_test::contains;
using export_test::describe;
using export_test::TestClip;
using test_support::Bytes;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;


// The clip's pixels as the PNG must hold them, row after row, "1" for ink: the width is what the
// image holds of the clip (its width in pixels, down to a multiple of 4), each pixel scale x scale.
std::string expected_pixels(const TestClip& clip, int scale)
{
    // Integer division comes first, so a width that is not a multiple of 4 is rounded down: 23
    // gives 5 * 4 = 20, while 20 and 88 stay as they are. The same rounding stands in the PNG and
    // SVG tests below, where the sizes of the pictures are checked.
    const int width = clip.width / 4 * 4;
    std::string out;
    for (int y = 0; y < clip.rows * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            const int cx = x / scale;
            // Dividing by scale maps a block of image pixels back onto one pixel of the clip: at
            // scale 3, x of 3, 4 and 5 all ask for column 1. The test on row_bytes stands first so
            // that ink() is not asked for a column beyond the bytes stored for a row; such a
            // column counts as paper.
            out += cx < 8 * clip.row_bytes && clip.ink(cx, y / scale) ? '1' : '0';
        }
    }
    // The string has no breaks between rows, so it is compared with a reader's pixels only
    // together with the width and height: 2 x 8 and 4 x 4 pixels would both be 16 characters. A
    // clip of no rows gives an empty string.
    return out;
}

// Pillow's reading of PNG files: for each, its mode, width, height and pixels ("1" for dark).
struct PillowPicture {
    // Pillow's own name for the pixel format, "1" for one bit a pixel. read_with_imagemagick
    // leaves it empty, because a PBM file says nothing of the format that it was converted from.
    std::string mode;
    int width = 0;
    int height = 0;
    // Row after row without separators, in the form that expected_pixels returns, so that the two
    // strings can be compared directly.
    std::string pixels;
};

// Reads all the files in one run of Python and returns the pictures in the order of the files, so
// that picture i belongs to file i. The script is left in the scratch folder, where a later
// listing of that folder would show it.
std::vector<PillowPicture> read_with_pillow(const std::vector<fs::path>& files, const fs::path& scratch)
{
    const fs::path script = scratch / "read_png.py";
    // Converting to greyscale first lets one threshold, 128, serve whatever format the file has. A
    // picture of no pixels is printed as "-", because the reader below expects four words for each
    // file and an empty fourth word would make it take the next file's mode instead.
    test_support::write_file(script, std::string(
        "import sys\n"
        "from PIL import Image\n"
        "for p in sys.argv[1:]:\n"
        "    im = Image.open(p)\n"
        "    im.load()\n"
        "    g = im.convert('L')\n"
        "    w, h = g.size\n"
        "    px = g.load()\n"
        "    print(im.mode, w, h, ''.join('1' if px[x, y] < 128 else '0' for y in range(h) for x in range(w)) or '-')\n"));
    RunOptions options;
    options.args = {script.string()};
    for (const fs::path& file : files) {
        options.args.push_back(file.string());
    }
    const RunResult result = test_support::run_program("/usr/bin/python3", options);
    // EXPECT and not ASSERT, since an ASSERT returns without a value and so cannot stand in a
    // function that returns one. A failed run is therefore recorded here and the function goes on;
    // the caller has to check the number of pictures before it indexes them.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<PillowPicture> pictures;
    std::istringstream lines(result.out);
    PillowPicture picture;
    // Extraction splits at white space, line breaks included, and the loop ends at the first
    // record that lacks a field. One picture object serves for all the records, which works
    // because each successful round sets all four of its fields.
    while (lines >> picture.mode >> picture.width >> picture.height >> picture.pixels) {
        pictures.push_back(picture);
    }
    EXPECT_EQ(pictures.size(), files.size()) << result.out << result.err;
    return pictures;
}

// ImageMagick's reading of a PNG file, as a plain PBM: width, height and pixels ("1" for black).
PillowPicture read_with_imagemagick(const fs::path& file)
{
    RunOptions options;
    // "-compress none" asks for the plain form of PBM, with the pixels as the digits 0 and 1 in
    // text. "pbm:-" sends it to standard output, so no second file has to be cleared away.
    options.args = {file.string(), "-compress", "none", "pbm:-"};
    const RunResult result = test_support::run_program("/usr/bin/convert", options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::istringstream in(result.out);
    PillowPicture picture;
    std::string magic;
    in >> magic >> picture.width >> picture.height;
    // P1 marks the plain form. The raw form, P4, packs eight pixels into a byte, and the loop
    // below would then pick out only those bytes that happen to be the characters 0 or 1.
    EXPECT_EQ(magic, "P1");
    char c = 0;
    // The digits may be parted by spaces and broken into lines at places that have nothing to do
    // with the rows, so everything but 0 and 1 is passed over. In PBM 1 is black, which agrees
    // with the "1" for ink in expected_pixels.
    while (in.get(c)) {
        if (c == '0' || c == '1') {
            picture.pixels += c;
        }
    }
    return picture;
}

// The PNG's own header: width and height (big-endian), bit depth and colour type, at fixed places
// after the 8-byte signature and the IHDR chunk's length and type.
struct PngHeader {
    // The order of the fields matters: png_header fills them by position from the header's bytes,
    // and two fields changed round here would still compile.
    unsigned width, height, bit_depth, colour_type;
};

PngHeader png_header(const Bytes& png)
{
    // Each byte is widened to unsigned before it is shifted, because a byte of 128 or more shifted
    // by 24 places as an int would not fit. The bytes 0, 0, 1, 8 give 256 + 8 = 264, the width of
    // an 88-pixel clip at scale 3.
    auto u32 = [&](std::size_t at) {
        return (unsigned{png[at]} << 24) | (unsigned{png[at + 1]} << 16) | (unsigned{png[at + 2]} << 8) | png[at + 3];
    };
    // The last byte read below is at offset 25, so 26 bytes are the least that a header can be
    // read from.
    EXPECT_GE(png.size(), 26u);
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    // The signature takes bytes 0 to 7, the chunk's length 8 to 11 and its type 12 to 15. The
    // width therefore begins at 16 and the height at 20, with the bit depth and the colour type in
    // the single bytes 24 and 25.
    return {u32(16), u32(20), png[24], png[25]};
}

// ---- The command line --------------------------------------------------------------------------

TEST(ArtexportCommandLine, HelpAndVersionGoToStandardOutputWithExitZero)
{
    ScratchDir scratch;
    const RunResult help = run_artexport({"--help"}, scratch.path());
    EXPECT_EQ(help.exit_code, 0);
    // rfind with a start of 0 can match only at the very beginning, so this asks whether the text
    // starts with the usage line, without searching through the rest of it. The tests on standard
    // error below use the same form.
    EXPECT_EQ(help.out.rfind("Usage: artexport [OPTION]... LIBRARY...\n", 0), 0u) << help.out;
    for (const char* option : {"--format", "--out", "--scale", "--sheet", "--list", "--columns", "--version"}) {
        EXPECT_TRUE(contains(help.out, option)) << option;
    }
    EXPECT_EQ(help.err, "");
    // Which options belong to which sheet: each under the heading of its own.
    const std::size_t png_only = help.out.find("\n  For a PNG sheet only:\n");
    // The heading is matched without its end, since more words follow "only" here, unlike in the
    // PNG heading, which is matched to its colon.
    const std::size_t pdf_only = help.out.find("\n  For a PDF sheet only");
    // The block for PDF sheets ends at the first empty line after its heading. If the heading is
    // not there, pdf_only is npos, and a search that starts at npos finds nothing either, so the
    // assertion below covers a missing heading too.
    const std::size_t end_of_sheets = help.out.find("\n\n", pdf_only);
    ASSERT_NE(end_of_sheets, std::string::npos) << help.out;
    // Options for both kinds of sheet must come before the two headings. The line break and six
    // spaces in the search text tie the match to the option's own line, so a mention of --sheet in
    // another option's description does not count.
    EXPECT_LT(help.out.find("\n      --sheet FILE"), png_only);
    EXPECT_LT(help.out.find("\n      --gallery DIR"), png_only);
    // The comparisons catch missing text as well as wrong order. An option that is not found gives
    // npos, which is not below pdf_only, and a missing PNG heading makes png_only npos, which no
    // position exceeds.
    for (const char* option : {"\n      --sheet-scale N", "\n      --columns N"}) {
        EXPECT_GT(help.out.find(option), png_only) << option;
        EXPECT_LT(help.out.find(option), pdf_only) << option;
    }
    for (const char* option : {"\n      --paper SIZE", "\n      --dpi N"}) {
        EXPECT_GT(help.out.find(option), pdf_only) << option;
        EXPECT_LT(help.out.find(option), end_of_sheets) << option;
    }
    EXPECT_TRUE(contains(help.out, "one FILE, where named, for all the libraries given")) << help.out;

    const RunResult version = run_artexport({"--version"}, scratch.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "artexport 1.0.0\n");
    EXPECT_EQ(version.err, "");
}

// Covers mistakes in single options (an unknown format, scales of 0 and 65, just outside the range
// 1 to 64), options that do not go together, and no argument at all. Exit code 2 is kept for
// these; a library or a file that fails gives 1.
TEST(ArtexportCommandLine, AWrongCommandLineEndsWithTwoAndTouchesNothing)
{
    // Where "--out made" is given, it stands before the offending part. A folder created while the
    // options are still being read would therefore show up in the listing at the end.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--format", "gif", "ART.DAT"},
        {"--scale", "0", "ART.DAT"},
        {"--scale", "65", "ART.DAT"},
        {"--list", "--format", "pcx", "ART.DAT"},
        {"--out", "made", "--bogus", "ART.DAT"},
        {"--format", "pcx", "--out", "made", "--scale", "2", "ART.DAT"},
        {"--sync=yes", "ART.DAT"},
    };
    for (const auto& args : cases) {
        // The first case has no arguments, and args[0] may not be asked of an empty vector.
        SCOPED_TRACE(args.empty() ? std::string("(none)") : args[0] + " ...");
        ScratchDir scratch;
        export_test::write_dat_library(scratch.path(), "ART", {export_test::lopsided_clip("CAT", 1)});
        const RunResult result = run_artexport(args, scratch.path());
        EXPECT_EQ(result.exit_code, 2) << describe(result);
        EXPECT_EQ(result.err.rfind("artexport: ", 0), 0u) << result.err;
        EXPECT_TRUE(contains(result.err, "Try 'artexport --help'")) << result.err;
        EXPECT_EQ(result.out, "");
        // The whole scratch folder is listed and not just the output looked for, so a stray file
        // under any name fails the test as well.
        EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ART.DAT", "ART.NAM"}));
    }
}

// Each case starts from its own set of files, and the message must name the path that is really
// missing. With ART.DAT present and its name file not, that is ART.NAM, although the argument was
// ART.DAT.
TEST(ArtexportCommandLine, AMissingLibraryEndsWithOneAndNamesTheFile)
{
    struct Case {
        std::vector<std::string> library_files;
        std::string argument;
        std::string message;
    };
    // A name with a slash at its end in the first column stands for a folder to be created; the
    // loop tells the two apart by that last character.
    const Case cases[] = {
        {{}, "ART.DAT", "artexport: ART.DAT: No such file or directory\n"},
        // The argument is there but no data file of its base name is.
        {{"ART.TXT"}, "ART.TXT", "artexport: ART.TXT: No such file or directory\n"},
        {{"ART.DAT"}, "ART.DAT", "artexport: ART.NAM: No such file or directory\n"},
        // A folder is a folder of libraries, here of none.
        {{"ART.DAT/"}, "ART.DAT", "artexport: ART.DAT: no clip library in this folder\n"},
        // One character over the longest path the system takes.
        {{}, test_support::path_of_length("ART.DAT", PATH_MAX),
         "artexport: " + test_support::path_of_length("ART.DAT", PATH_MAX) + ": File name too long\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ScratchDir scratch;
        for (const std::string& file : c.library_files) {
            if (file.back() == '/') {
                fs::create_directory(scratch / file);
            } else {
                // The same bytes of a one-clip data file go into each file, ART.TXT included. What
                // fails is thus which files are there and what they are called, and not what they
                // hold.
                test_support::write_file(scratch / file, export_test::dat_file({export_test::lopsided_clip("A", 1)}));
            }
        }
        const RunResult result = run_artexport({"--out", "out", c.argument}, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, c.message);
        // A library that cannot be opened must be found out before the output folder is made, or
        // each mistyped name would leave an empty folder behind.
        EXPECT_FALSE(fs::exists(scratch / "out"));
    }
}

// The program is run as an unprivileged user because root may read a file whatever its permission
// bits say, and the run would then succeed. Where the test cannot change to such a user it is
// skipped with the reason.
TEST(ArtexportCommandLine, AFileOfTheLibraryThatMayNotBeReadIsNamedWithTheSystemsReason)
{
    std::string why_not;
    if (!test_support::can_run_unprivileged(why_not)) {
        GTEST_SKIP() << why_not;
    }
    for (const test_support::UnreadableLibraryCase& c : test_support::unreadable_library_cases("ZOO")) {
        SCOPED_TRACE(c.unreadable + " unreadable, artexport " + c.argument);
        ScratchDir scratch;
        export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
        fs::permissions(scratch / c.unreadable, fs::perms::none);
        // The scratch folder itself is opened to everyone, so that the other user can enter it.
        // Otherwise the refusal could come from the folder and not from the one file whose
        // permissions were taken away.
        fs::permissions(scratch.path(), fs::perms::all);
        RunOptions options;
        options.cwd = scratch.path();
        options.args = {"--list", c.argument};
        const RunResult result = test_support::run_program_unprivileged(export_test::artexport_program(), options);
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, "artexport: " + c.unreadable + ": Permission denied\n");
        EXPECT_EQ(result.out, "");
    }
}

// ---- Paths of any length --------------------------------------------------------------------------

TEST(ArtexportPaths, TheLibraryTheFolderAndTheSheetTakePathsAsLongAsTheSystemTakes)
{
    using test_support::path_of_length;
    // PATH_MAX counts the null byte that ends a path, so the longest usable path is one shorter:
    // 4,095 characters where PATH_MAX is 4,096.
    constexpr std::size_t longest_path = PATH_MAX - 1;  // the longest path the system takes
    const fs::path samples = ARTSPLIT_SAMPLES;
    // -q keeps the summaries off standard error, so the runs below can demand that it is entirely
    // empty. The list is shared by the reference run and the long-path runs, because their files
    // are compared byte for byte.
    const std::vector<std::string> formats = {"-q", "-f", "png,pcx,pic,basic,bsv"};

    // What the sample library gives by its own short path.
    ScratchDir reference;
    std::vector<std::string> args = formats;
    args.insert(args.end(), {"-o", "out", "--sheet", "sheet.png", (samples / "ANIMALS.DAT").string()});
    const RunResult made = run_artexport(args, reference.path());
    ASSERT_EQ(made.exit_code, 0) << describe(made);
    const std::vector<std::string> reference_files = export_test::files_under(reference / "out");
    // Five formats make five files for each clip, so fewer than ten would mean fewer than two
    // clips. Without this floor, a reference that came out empty would let the comparisons below
    // pass on nothing.
    ASSERT_GE(reference_files.size(), 10u);

    ScratchDir scratch;
    // The helper's result is used directly as a prefix, here and for deep: 189 characters and the
    // 11 of ANIMALS.DAT make 200. The folders are created below the scratch folder, and the
    // program gets the path relative to it.
    const std::string folder = test_support::nested_folders(scratch.path(), 189);  // + ANIMALS.DAT: 200
    fs::copy_file(samples / "ANIMALS.DAT", scratch / (folder + "ANIMALS.DAT"));
    fs::copy_file(samples / "ANIMALS.NAM", scratch / (folder + "ANIMALS.NAM"));
    const std::string deep = test_support::nested_folders(scratch.path(), 3000);  // where a folder is made

    // The paths in library, out and sheet are what the program is given, while out_is and sheet_is
    // are short spellings of the same places. The test needs the short ones because it puts the
    // scratch folder in front, and a path already at the limit would then be too long for its own
    // calls.
    struct LongCase {
        const char* what;
        std::string library;
        std::string out;    // as given; where it is, below scratch
        std::string out_is;
        std::string sheet;  // the same
        std::string sheet_is;
    };
    const LongCase cases[] = {
        {"a library 200 characters deep", folder + "ANIMALS.DAT", "out", "out", "sheet.png", "sheet.png"},
        {"every path as long as the system takes", path_of_length(folder + "ANIMALS.DAT", longest_path),
         path_of_length("out", longest_path), "out", path_of_length("sheet.png", longest_path), "sheet.png"},
        {"a folder and a sheet made deep in folders", path_of_length(folder + "animals.nam", longest_path),
         path_of_length(deep + "out", longest_path), deep + "out", path_of_length(deep + "s.png", longest_path),
         deep + "s.png"},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string* path : {&c.library, &c.out, &c.sheet}) {
            // Checks the table itself: a case one character too long would fail for the reason
            // that the next test is about and say nothing here.
            ASSERT_LE(path->size(), longest_path);
        }
        // The first two cases write to the same out and sheet.png. Without this removal the second
        // would find the first one's files there and pass even if it had written none.
        fs::remove_all(scratch / c.out_is);
        fs::remove(scratch / c.sheet_is);
        args = formats;
        args.insert(args.end(), {"-o", c.out, "--sheet", c.sheet, c.library});
        const RunResult result = run_artexport(args, scratch.path());
        EXPECT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.err, "");
        // An assertion, because the loop below opens each of these files by the reference's names;
        // there is no use in comparing bytes when the lists differ.
        ASSERT_EQ(export_test::files_under(scratch / c.out_is), reference_files);
        for (const std::string& file : reference_files) {
            EXPECT_EQ(test_support::read_file(scratch / c.out_is / file), test_support::read_file(reference / "out" / file))
                << file;
        }
        ASSERT_TRUE(fs::is_regular_file(scratch / c.sheet_is));
        EXPECT_EQ(test_support::read_file(scratch / c.sheet_is), test_support::read_file(reference / "sheet.png"));
    }
}

// The other side of the limit: one character more, and the run ends with 1 and the system's own
// reason, before the library is exported. The refused path has to be shown in full.
TEST(ArtexportPaths, APathLongerThanTheSystemTakesIsRefusedBeforeAnythingIsWritten)
{
    using test_support::path_of_length;
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART", {export_test::lopsided_clip("CAT", 1)});
    const std::string over = path_of_length("x", PATH_MAX);  // one character over the limit
    const std::string library = path_of_length("ART.DAT", PATH_MAX);
    struct OverCase {
        const char* what;
        std::vector<std::string> args;
        std::string named;  // the path refused
    };
    // The folder and the sheet would each fit apart from their last part; the whole path does not.
    const OverCase cases[] = {
        {"the library", {"-o", "out", library}, library},
        {"the folder", {"-o", over, "ART.DAT"}, over},
        {"the sheet", {"-o", "out", "--sheet", over, "ART.DAT"}, over},
        {"the sheet alone", {"--sheet", over, "ART.DAT"}, over},
    };
    // The cases share one scratch folder, which works only as long as none of them writes. The
    // listing is checked after each case, so a file left behind is reported under the case that
    // made it.
    for (const OverCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = run_artexport(c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, "artexport: " + c.named + ": File name too long\n");
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ART.DAT", "ART.NAM"}));
    }
}

// ---- Several libraries in one run -------------------------------------------------------------

TEST(ArtexportSeveral, EachLibraryGoesIntoAFolderOfItsOwnNamedAfterIt)
{
    // The standard error is compared whole, so a case fixes not only the folders but also the
    // order in which the libraries are handled and the number of summary lines. A library written
    // twice would add a line.
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::vector<std::string> files;  // under out/ afterwards
        std::string err;
    };
    const Case cases[] = {
        {"two libraries", {"-o", "out", "a/ZOO.DAT", "b/BIRDS.SHP"},
         {"BIRDS/", "BIRDS/OWL.png", "ZOO/", "ZOO/CAT.png", "ZOO/DOG.png"},
         "exported 2 clips as png to out/ZOO/ (0 failed)\nexported 1 clip as png to out/BIRDS/ (0 failed)\n"},
        // A folder: each library in it once, in the order of their names, its name file not counted.
        {"a folder", {"-o", "out", "a"},
         {"ART-DAT/", "ART-DAT/HEN.png", "ART-SHP/", "ART-SHP/FOX.png", "ZOO/", "ZOO/CAT.png", "ZOO/DOG.png"},
         "exported 1 clip as png to out/ART-DAT/ (0 failed)\nexported 1 clip as png to out/ART-SHP/ (0 failed)\n"
         "exported 2 clips as png to out/ZOO/ (0 failed)\n"},
        // One library named by both of its files and by the folder it is in: written once.
        {"the same library again", {"-o", "out", "a/ZOO.DAT", "a/zoo.nam", "b"},
         {"BIRDS/", "BIRDS/OWL.png", "ZOO/", "ZOO/CAT.png", "ZOO/DOG.png"},
         "exported 2 clips as png to out/ZOO/ (0 failed)\nexported 1 clip as png to out/BIRDS/ (0 failed)\n"},
        // One base name in two folders: the data file's extension, then a number, keep them apart.
        {"one name in two folders", {"-o", "out", "a/ZOO.DAT", "c/zoo.dat"},
         {"ZOO-DAT/", "ZOO-DAT/CAT.png", "ZOO-DAT/DOG.png", "zoo-DAT-2/", "zoo-DAT-2/EMU.png"},
         "exported 2 clips as png to out/ZOO-DAT/ (0 failed)\nexported 1 clip as png to out/zoo-DAT-2/ (0 failed)\n"},
        // A base name of no letter or digit is named after its place in the run.
        {"a name of no letter", {"-o", "out", "c/%%%.DAT", "a/ZOO.DAT"},
         {"ZOO/", "ZOO/CAT.png", "ZOO/DOG.png", "library-001/", "library-001/YAK.png"},
         "exported 1 clip as png to out/library-001/ (0 failed)\nexported 2 clips as png to out/ZOO/ (0 failed)\n"},
        // One sheet of them all, where it is named, not in the libraries' folders.
        {"numbered, with one sheet", {"-o", "out", "-n", "--sheet", "c/cat.png", "a/ZOO.DAT", "b"},
         {"BIRDS/", "BIRDS/001-OWL.png", "ZOO/", "ZOO/001-CAT.png", "ZOO/002-DOG.png"},
         "exported 2 clips as png to out/ZOO/ (0 failed)\nexported 1 clip as png to out/BIRDS/ (0 failed)\n"
         "drew 3 clips of 2 libraries on the sheet c/cat.png\n"},
    };
    // All the cases start from the same three folders: a holds ZOO and the two kinds of ART, b
    // holds BIRDS, and c holds zoo and the library whose base name is only percent signs. Adding a
    // library to a or b changes what the cases that name a whole folder expect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        fs::create_directories(scratch / "a");
        fs::create_directories(scratch / "b");
        fs::create_directories(scratch / "c");
        export_test::write_dat_library(scratch / "a", "ZOO",
                                       {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
        export_test::write_dat_library(scratch / "a", "ART", {export_test::lopsided_clip("HEN", 3)});
        export_test::write_shp_library(scratch / "a", "ART", {export_test::lopsided_clip("FOX", 4, 4, 20)});
        export_test::write_shp_library(scratch / "b", "BIRDS", {export_test::lopsided_clip("OWL", 5, 3, 12)});
        export_test::write_dat_library(scratch / "c", "zoo", {export_test::lopsided_clip("EMU", 6)});
        export_test::write_dat_library(scratch / "c", "%%%", {export_test::lopsided_clip("YAK", 7)});
        const RunResult result = run_artexport(c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(export_test::files_under(scratch / "out"), c.files);
        // Only the case of this exact description asks for a sheet, so the text here and the one
        // in the table must be changed together. In the other cases the check shows that no sheet
        // appears unasked.
        EXPECT_EQ(fs::exists(scratch / "c/cat.png"), c.what == "numbered, with one sheet");
    }
    // Each folder holds its own library's clips.
    ScratchDir scratch;
    fs::create_directories(scratch / "a");
    export_test::write_dat_library(scratch / "a", "ART", {export_test::lopsided_clip("SAME", 3)});
    // Both clips are called SAME and are 11 bytes by 52 rows; only their pictures differ. If the
    // two folders had each other's contents, neither names nor sizes would show it, so the files
    // are compared with an export of ART.DAT alone.
    export_test::write_shp_library(scratch / "a", "ART", {export_test::lopsided_clip("SAME", 4, 11, 52)});
    ASSERT_EQ(run_artexport({"-o", "out", "a"}, scratch.path()).exit_code, 0);
    ASSERT_EQ(run_artexport({"-o", "dat", "a/ART.DAT"}, scratch.path()).exit_code, 0);
    EXPECT_EQ(test_support::read_file(scratch / "out/ART-DAT/SAME.png"), test_support::read_file(scratch / "dat/SAME.png"));
    EXPECT_NE(test_support::read_file(scratch / "out/ART-SHP/SAME.png"), test_support::read_file(scratch / "dat/SAME.png"));
}

// Two of the four libraries fail, one because it does not exist and one because its folder cannot
// be used. FARM comes last in the command, after both failures, so its file shows that the run
// went on.
TEST(ArtexportSeveral, ALibraryThatFailsEndsWithOneAndTheOthersAreWritten)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
    export_test::write_dat_library(scratch.path(), "PETS", {export_test::lopsided_clip("DOG", 2)});
    export_test::write_dat_library(scratch.path(), "FARM", {export_test::lopsided_clip("COW", 3)});
    fs::create_directories(scratch / "out");
    fs::create_directories(scratch / "elsewhere");
    // The target of a relative link is looked up from the folder that holds the link, so from out
    // it leads to the elsewhere folder beside it. A program that followed the link would write
    // DOG.png there.
    fs::create_directory_symlink("../elsewhere", scratch / "out" / "PETS");  // planted in the way

    const RunResult result = run_artexport({"-q", "-o", "out", "ZOO.DAT", "MISSING.DAT", "PETS.DAT", "FARM.DAT"},
                                           scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artexport: MISSING.DAT: No such file or directory\n"
                          "artexport: out/PETS: a symbolic link is in the way; it is left as it is\n");
    // PETS is listed without a slash, as a link and not as a folder, so it was neither replaced
    // nor entered. The check on elsewhere after this shows the same from the other end.
    EXPECT_EQ(export_test::files_under(scratch / "out"),
              (std::vector<std::string>{"FARM/", "FARM/COW.png", "PETS", "ZOO/", "ZOO/CAT.png"}));
    EXPECT_TRUE(fs::is_empty(scratch / "elsewhere"));
}

TEST(ArtexportSeveral, ListsEachLibraryUnderItsName)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
    export_test::write_shp_library(scratch.path(), "BIRDS", {export_test::lopsided_clip("OWL", 5, 3, 12)});
    // BIRDS is named by its name file, and the heading repeats the argument as it was given,
    // BIRDS.SDR, not the name of its data file. A width of 3 bytes is listed as 24 pixels, and an
    // empty line parts the two tables.
    const RunResult result = run_artexport({"--list", "ZOO.DAT", "BIRDS.SDR"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.out, "ZOO.DAT:\n  No.  Name              Size\n    1  CAT               88 x 52\n"
                          "\nBIRDS.SDR:\n  No.  Name              Size\n    1  OWL               24 x 12\n");
    EXPECT_EQ(export_test::files_under(scratch.path()),
              (std::vector<std::string>{"BIRDS.SDR", "BIRDS.SHP", "ZOO.DAT", "ZOO.NAM"}));
}

// ---- The gallery ------------------------------------------------------------------------------

// Python's HTML parser's reading of a gallery page: for each clip, its number, its name as text
// (UTF-8) and where its picture's link and image point ("-" for none), one line a clip, separated
// by tabs; then a line "links" and every href of the page.
std::string read_gallery(const fs::path& page, const fs::path& scratch)
{
    const fs::path script = scratch / "read_gallery.py";
    // The parser turns character references back into text, so the names come out as a browser
    // would show them. A span's class is used as the key that its text is added under, so a span
    // of another class ends the script with an error, which the exit code then shows. What a clip
    // lacks stays at "-".
    test_support::write_file(script, std::string(
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    def __init__(s):\n"
        "        super().__init__(); s.clips = []; s.links = []; s.span = None\n"
        "    def handle_starttag(s, tag, a):\n"
        "        a = dict(a)\n"
        "        if tag == 'li': s.clips.append({'number': '', 'name': '', 'href': '-', 'src': '-', 'alt': '-'})\n"
        "        if tag == 'a': s.clips[-1]['href'] = a['href']; s.links.append(a['href'])\n"
        "        if tag == 'img': s.clips[-1]['src'] = a['src']; s.clips[-1]['alt'] = a['alt']\n"
        "        if tag == 'span': s.span = a['class']\n"
        "    def handle_endtag(s, tag):\n"
        "        if tag == 'span': s.span = None\n"
        "    def handle_data(s, d):\n"
        "        if s.span: s.clips[-1][s.span] += d\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
        "for c in p.clips: print(c['number'], c['name'], c['href'], c['src'], c['alt'], sep='\\t')\n"
        "print('links', *p.links)\n"));
    RunOptions options;
    options.args = {script.string(), page.string()};
    const RunResult result = test_support::run_program("/usr/bin/python3", options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

TEST(ArtexportGallery, APageOfEveryClipsPictureNumberAndNameWhoseLinksAreTheFilesWritten)
{
    ScratchDir scratch;
    // Names that HTML must escape, bytes of the PC's own characters, one name twice, and a clip of
    // no pixels, which has no PNG file and so no picture on the page.
    const std::vector<TestClip> clips{
        export_test::lopsided_clip("<b>CAT</b>", 1, 11, 52), export_test::lopsided_clip("R&D \"Q\" 'x'", 2, 4, 20),
        export_test::lopsided_clip("caf\x82 \x01", 3, 3, 10), export_test::lopsided_clip("EMPTY", 4, 4, 0),
        export_test::lopsided_clip("<b>cat</b>", 5, 2, 8)};
    export_test::write_shp_library(scratch.path(), "ZOO", clips);
    // With -n each file name begins with the clip's number, and with -s 2 the pictures are twice
    // the clip's size. The page must follow both, in its links and in the width and height it
    // gives.
    const RunResult result = run_artexport({"--gallery", "web", "-n", "-s", "2", "ZOO.SHP"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);  // the clip of no pixels
    EXPECT_TRUE(contains(result.err, "exported 4 clips as png to web/ (1 failed); made the gallery web/index.html\n"))
        << result.err;

    // The expected text shows that page and file names treat a name differently. The page has it
    // whole, with bytes 0x82 and 0x01 as the PC's characters for them, whereas the file name has a
    // plain e for the first, underscores for the space and the second, and a hyphen for the slash.
    const std::string read = read_gallery(scratch / "web/index.html", scratch.path());
    EXPECT_EQ(read,
              "1\t<b>CAT</b>\t001-_b_CAT_-b_.png\t001-_b_CAT_-b_.png\t<b>CAT</b>\n"
              "2\tR&D \"Q\" 'x'\t002-R_D__Q___x_.png\t002-R_D__Q___x_.png\tR&D \"Q\" 'x'\n"
              "3\tcaf\u00e9 \u263a\t003-cafe__.png\t003-cafe__.png\tcaf\u00e9 \u263a\n"
              "4\tEMPTY\t-\t-\t-\n"
              "5\t<b>cat</b>\t005-_b_cat_-b_.png\t005-_b_cat_-b_.png\t<b>cat</b>\n"
              "links 001-_b_CAT_-b_.png 002-R_D__Q___x_.png 003-cafe__.png 005-_b_cat_-b_.png\n");
    // Every link is a file written, the picture of its own clip at the size the page gives it.
    const std::string page = [&] {
        const Bytes bytes = test_support::read_file(scratch / "web/index.html");
        return std::string(bytes.begin(), bytes.end());
    }();
    // The loop must run by reference: the clip's number is worked out from the distance between
    // its address and the start of the vector. With a copy that subtraction would have no meaning.
    for (const TestClip& clip : clips) {
        if (clip.rows == 0) {
            continue;
        }
        SCOPED_TRACE(clip.name);
        const std::size_t li = page.find("<li id=\"clip-" + std::to_string(&clip - clips.data() + 1) + "\">");
        ASSERT_NE(li, std::string::npos);
        // The 5 steps over the text src=" itself, so that src is the first character of the file
        // name, which runs up to the next quotation mark. The search starts at this clip's list
        // item, so that an earlier clip's picture is not taken.
        const std::size_t src = page.find("src=\"", li) + 5;
        const std::string leaf = page.substr(src, page.find('"', src) - src);
        const PillowPicture picture = read_with_imagemagick(scratch / "web" / leaf);
        EXPECT_EQ(picture.pixels, expected_pixels(clip, 2));
        // The size on the page is compared with that of the picture as ImageMagick reads it, for
        // the first clip 88 x 2 = 176 by 52 x 2 = 104. Cutting 400 characters from the start of
        // the list item keeps the search near this clip.
        EXPECT_TRUE(contains(page.substr(li, 400), "width=\"" + std::to_string(picture.width) + "\" height=\"" +
                                                       std::to_string(picture.height) + "\""));
    }
    EXPECT_FALSE(contains(page, "<b>"));  // the names never as markup
}

// Several libraries: each library's folder has its own page, and the gallery's page holds them all,
// each library under its heading (where it was found, its kind and its clips), a damaged one's clips
// before the damage with the damage told under its heading.
TEST(ArtexportGallery, SeveralLibrariesAreOnOnePageEachUnderItsHeading)
{
    ScratchDir scratch;
    fs::create_directories(scratch / "libs");
    export_test::write_dat_library(scratch / "libs", "ZOO", {export_test::lopsided_clip("CAT", 1)});
    export_test::write_shp_library(scratch / "libs", "R&D", {export_test::lopsided_clip("OWL", 5, 3, 12)});
    export_test::write_dat_library(scratch / "libs", "DMG", {export_test::lopsided_clip("ANT", 2), export_test::lopsided_clip("BEE", 3)});
    // A standard clip takes 11 x 52 = 572 bytes, so 672 bytes hold the first clip whole and 100
    // bytes of the second. ANT must be exported and shown, and BEE must appear nowhere.
    fs::resize_file(scratch / "libs/DMG.DAT", 11 * 52 + 100);  // the second clip cut short
    const RunResult result = run_artexport({"--gallery", "web", "libs"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artexport: libs/DMG.DAT: the data file ends inside a clip after clip 1; the rest is not read\n"
                          "exported 1 clip as png to web/DMG/ (0 failed); made the gallery web/DMG/index.html\n"
                          "exported 1 clip as png to web/R_D/ (0 failed); made the gallery web/R_D/index.html\n"
                          "exported 1 clip as png to web/ZOO/ (0 failed); made the gallery web/ZOO/index.html\n"
                          "made the gallery web/index.html of 3 libraries\n");
    EXPECT_EQ(export_test::files_under(scratch / "web"),
              (std::vector<std::string>{"DMG/", "DMG/ANT.png", "DMG/index.html", "R_D/", "R_D/OWL.png", "R_D/index.html",
                                        "ZOO/", "ZOO/CAT.png", "ZOO/index.html", "index.html"}));
    // The numbers begin again at 1 in each library, and the links on the common page lead through
    // the library's folder, as in DMG/ANT.png. Its own page, checked at the end, has the bare file
    // name.
    EXPECT_EQ(read_gallery(scratch / "web/index.html", scratch.path()),
              "1\tANT\tDMG/ANT.png\tDMG/ANT.png\tANT\n"
              "1\tOWL\tR_D/OWL.png\tR_D/OWL.png\tOWL\n"
              "1\tCAT\tZOO/CAT.png\tZOO/CAT.png\tCAT\n"
              "links DMG/ANT.png R_D/OWL.png ZOO/CAT.png\n");
    const Bytes bytes = test_support::read_file(scratch / "web/index.html");
    const std::string page(bytes.begin(), bytes.end());
    // The search text runs over several lines, so nothing may stand between the heading, the
    // damage and the list. The ids carry the library's number as well, since clip 1 occurs once in
    // each library and an id may occur only once in a page.
    const std::size_t dmg = page.find("<h2 id=\"library-1\">libs/DMG.DAT  DAT library  1 clip</h2>\n"
                                      "<p class=\"damage\">the data file ends inside a clip after clip 1; the rest is "
                                      "not read</p>\n<ol>\n<li id=\"library-1-clip-1\">");
    const std::size_t rd = page.find("<h2 id=\"library-2\">libs/R&amp;D.SHP  SHP library  1 clip</h2>\n<ol>\n");
    const std::size_t zoo = page.find("<h2 id=\"library-3\">libs/ZOO.DAT  DAT library  1 clip</h2>\n<ol>\n");
    EXPECT_NE(dmg, std::string::npos) << page;
    // Together with the two checks against npos, these comparisons also prove that the middle
    // heading was found: npos is not less than any position, so a missing rd would fail the second
    // one.
    EXPECT_LT(dmg, rd);
    EXPECT_LT(rd, zoo);
    EXPECT_NE(zoo, std::string::npos) << page;
    // Each library's own page is as a library alone has it.
    EXPECT_TRUE(contains(read_gallery(scratch / "web/ZOO/index.html", scratch.path()), "1\tCAT\tCAT.png\tCAT.png\tCAT\n"));
}

// ---- --list -----------------------------------------------------------------------------------

TEST(ArtexportList, PrintsNumberNameAndSizeOfEveryClipAndWritesNothing)
{
    ScratchDir scratch;
    // One clip for each thing the table has to deal with: an ordinary name, an empty one, one that
    // fills the name column's 16 characters, and one with bytes that may not reach the terminal as
    // they are.
    std::vector<TestClip> clips{
        export_test::lopsided_clip("BIG CAT", 1, 11, 52),
        export_test::lopsided_clip("", 2, 2, 16),
        export_test::lopsided_clip("ABCDEFGHIJKLMNOP", 3, 12, 60),
        export_test::lopsided_clip(std::string("TAB\tBELL\x07\xE9", 10), 4, 6, 30),
    };
    export_test::write_shp_library(scratch.path(), "MIXED", clips);

    // The library is named in lower case and by its name file, although the files on disk are in
    // capitals; the listing has to find the pair all the same.
    const RunResult result = run_artexport({"--list", "mixed.sdr"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    // Names are padded to 16 characters and two spaces follow. The last name takes 19 characters
    // once its three odd bytes are written as \x09, \x07 and \xE9; it is not cut but pushes its
    // size to the right.
    EXPECT_EQ(result.out,
              "  No.  Name              Size\n"
              "    1  BIG CAT           88 x 52\n"
              "    2                    16 x 16\n"
              "    3  ABCDEFGHIJKLMNOP  96 x 60\n"
              "    4  TAB\\x09BELL\\x07\\xE9  48 x 30\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"MIXED.SDR", "MIXED.SHP"}));
}

// Help, version and table alike: what does not reach standard output is a failure, told on
// standard error.
TEST(ArtexportCommandLine, WhatCannotBeWrittenToStandardOutputIsAFailure)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART", {export_test::lopsided_clip("CAT", 1)});
    const std::vector<std::string> cases[] = {{"--help"}, {"--version"}, {"--list", "ART.DAT"}};
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0]);
        RunOptions options;
        // /dev/full can be opened like a file, but writing to it fails as on a full disk. The
        // shell puts the program's path in $0 and the remaining arguments in $@, so they reach the
        // program unchanged, and exec makes the exit code the program's own. Only standard output
        // is redirected; the message still arrives on standard error.
        options.args = {"-c", "exec \"$0\" \"$@\" > /dev/full", export_test::artexport_program().string()};
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.cwd = scratch.path();
        const RunResult result = test_support::run_program("/bin/sh", options);
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, "artexport: standard output: No space left on device\n");
    }
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ART.DAT", "ART.NAM"}));
}

// A path or name from the command line reaches the terminal with its control bytes as \xNN: ESC,
// BEL and the 8-bit CSI could otherwise set the terminal's title, switch its screen or worse.
TEST(ArtexportCommandLine, NamesFromOutsideAreShownWithTheirControlBytesEscaped)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the line of standard error that tells of it
    };
    // The literal in the third case is split after \x9b because a hexadecimal escape takes in all
    // the hex digits that follow, and the 2 of "2J" would become part of it. The cases reach a
    // library, a folder, a sheet, a clip's file, an option and an option's value.
    const Case cases[] = {
        {{"\x1b]0;owned\x07.DAT"}, "artexport: \\x1B]0;owned\\x07.DAT: No such file or directory\n"},
        {{"-o", "out\x1b[?1049h", "ART.DAT"}, "exported 2 clips as png to out\\x1B[?1049h/ (0 failed)\n"},
        {{"--sheet", "s\x9b" "2J.png", "ART.DAT"}, "drew 2 clips on the sheet s\\x9B2J.png\n"},
        {{"-o", "in\x1b[2Jway", "ART.DAT"}, "artexport: in\\x1B[2Jway/DOG.png: Is a directory\n"},
        {{"--out\x1b[?1049h", "ART.DAT"}, "artexport: unknown option '--out\\x1B[?1049h'\n"},
        {{"--scale", "9\x07", "ART.DAT"}, "takes a whole number from 1 to 64, not '9\\x07'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScratchDir scratch;
        export_test::write_dat_library(scratch.path(), "ART",
                                       {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
        // This folder is made for all the cases but used only by the fourth, where it stands in
        // the way of the file for DOG. That brings out a message about a path with the control
        // byte in its middle.
        fs::create_directories(scratch / "in\x1b[2Jway" / "DOG.png");
        // No exit code is checked, because the cases end differently: some succeed and others
        // fail. What they have in common is the escaped line and the absence of the raw bytes.
        const RunResult result = run_artexport(c.args, scratch.path());
        EXPECT_TRUE(contains(result.err, c.line)) << describe(result);
        for (char control : {'\x1b', '\x07', '\x9b'}) {
            EXPECT_FALSE(contains(result.err, std::string(1, control))) << describe(result);
        }
    }
}

// ---- File names -------------------------------------------------------------------------------

TEST(ArtexportNames, EveryClipGetsAFileOfItsOwnInsideTheFolder)
{
    ScratchDir scratch;
    // The list mixes names that would leave the folder, names that would hide the file, names that
    // differ only in case, and names with nothing usable in them. The order matters, since the
    // expected file names contain places in the library, as clip-005 does for the empty name.
    const std::vector<std::string> names{
        "CAT", "cat", "BIG DOG", "CAT/DOG", "", "..", "../../x", "A:B\\C", "\x01\x02", "ABCDEFGHIJKLMNOP", "CAT",
        " LEAD", ".hidden",
    };
    std::vector<TestClip> clips;
    for (std::size_t i = 0; i < names.size(); ++i) {
        clips.push_back(export_test::lopsided_clip(names[i], static_cast<int>(i)));
    }
    export_test::write_dat_library(scratch.path(), "ART", clips);

    const RunResult result = run_artexport({"--out", "deep/er/out", "ART.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.err, "exported 13 clips as png to deep/er/out/ (0 failed)\n");
    // Case is ignored when names are kept apart, so CAT, cat and CAT become CAT, cat-2 and CAT-3.
    // The names "", ".." and the one of two control bytes are replaced by their places 5, 6 and 9.
    // The list is in byte order, with capitals before the underscore and small letters after it.
    const std::vector<std::string> expected{
        "ART.DAT", "ART.NAM", "deep/", "deep/er/", "deep/er/out/",
        "deep/er/out/A-B-C.png", "deep/er/out/ABCDEFGHIJKLMNOP.png", "deep/er/out/BIG_DOG.png",
        "deep/er/out/CAT-3.png", "deep/er/out/CAT-DOG.png", "deep/er/out/CAT.png", "deep/er/out/_.-..-x.png",
        "deep/er/out/_LEAD.png", "deep/er/out/_hidden.png", "deep/er/out/cat-2.png", "deep/er/out/clip-005.png",
        "deep/er/out/clip-006.png", "deep/er/out/clip-009.png",
    };
    EXPECT_EQ(export_test::files_under(scratch.path()), expected);
}

TEST(ArtexportNames, NumberedNamesListInTheLibrarysOrder)
{
    ScratchDir scratch;
    // In name order these would list CAT first; numbered, they list as the library holds them.
    const std::vector<std::string> names{"ZEBRA", "BIG DOG", "", "CAT", "cat", "../up"};
    std::vector<TestClip> clips;
    for (std::size_t i = 0; i < names.size(); ++i) {
        clips.push_back(export_test::lopsided_clip(names[i], static_cast<int>(i)));
    }
    export_test::write_dat_library(scratch.path(), "ART", clips);

    // -n gives each file a prefix that no other clip has, so cat needs no -2 here, and the empty
    // name becomes 003-clip without its place being repeated.
    const RunResult result = run_artexport({"--numbered", "-f", "png,pcx", "-o", "out", "ART.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(scratch / "out")) {
        // Each clip has a .pcx file beside its .png file; looking at one of the two formats is
        // enough to compare the order.
        if (entry.path().extension() == ".png") {
            listed.push_back(entry.path().filename().string());
        }
    }
    std::sort(listed.begin(), listed.end());  // as ls lists them
    EXPECT_EQ(listed, (std::vector<std::string>{"001-ZEBRA.png", "002-BIG_DOG.png", "003-clip.png", "004-CAT.png",
                                                "005-cat.png", "006-_.-up.png"}));
    EXPECT_TRUE(fs::is_regular_file(scratch / "out/006-_.-up.pcx"));
    // The numbered file holds the clip of its number.
    ASSERT_EQ(run_artexport({"-o", "plain", "ART.DAT"}, scratch.path()).exit_code, 0);
    // Without numbers the second cat of the library is called cat-2.png, so plain/CAT.png is the
    // picture of clip 4. The comparison with cat-2.png after it shows that the two pictures really
    // differ and that the first one proves something.
    EXPECT_EQ(test_support::read_file(scratch / "out/004-CAT.png"), test_support::read_file(scratch / "plain/CAT.png"));
    EXPECT_NE(test_support::read_file(scratch / "out/004-CAT.png"), test_support::read_file(scratch / "plain/cat-2.png"));

    // Without --numbered nothing changes; --numbered alone asks for PNG files, as --out does.
    ScratchDir alone;
    export_test::write_dat_library(alone.path(), "ART", {export_test::lopsided_clip("CAT", 1)});
    const RunResult only = run_artexport({"-n", "ART.DAT"}, alone.path());
    EXPECT_EQ(only.exit_code, 0) << describe(only);
    // With no --out the file goes into the folder that the program was started in.
    EXPECT_TRUE(fs::is_regular_file(alone / "001-CAT.png"));
}

TEST(ArtexportNames, PictureFilesOfBothFormsKeepApart)
{
    ScratchDir scratch;
    // The names are chosen to meet: the BASIC form of OWL is OWL.basic.pic, which is also what the
    // C form of a clip called OWL.basic would be called. The second clip gives way, and its -2 is
    // in both of its files, so that they still belong together by name.
    export_test::write_dat_library(scratch.path(), "ART",
                                   {export_test::lopsided_clip("OWL", 1), export_test::lopsided_clip("OWL.basic", 2)});
    const RunResult result = run_artexport({"-f", "pic,basic", "-o", "out", "ART.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(export_test::files_under(scratch / "out"),
              (std::vector<std::string>{"OWL.basic-2.basic.pic", "OWL.basic-2.pic", "OWL.basic.pic", "OWL.pic"}));
    // The C form holds the 4-byte image header and 52 rows of 22 bytes; the BASIC form 7 more in
    // front and 1 behind.
    EXPECT_EQ(fs::file_size(scratch / "out" / "OWL.pic"), 1148u);
    // Four bytes of header and 52 x 22 bytes of rows make 1,148; 7 in front and 1 behind bring
    // that to 1,156.
    EXPECT_EQ(fs::file_size(scratch / "out" / "OWL.basic.pic"), 1156u);
    EXPECT_EQ(test_support::read_file(scratch / "out" / "OWL.basic.pic")[0], 0xFD);
}

TEST(ArtexportNames, ALinkPlantedInTheFolderIsNeverFollowed)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART",
                                   {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2),
                                    export_test::lopsided_clip("OWL", 3)});
    fs::create_directory(scratch / "out");
    test_support::write_file(scratch / "precious.txt", std::string("keep me"));
    // Two kinds of link are planted, one to a file that exists and one to nothing. A check that
    // follows links sees no file at the second, and creating a file through it would make
    // planted.png outside the folder.
    fs::create_symlink("../precious.txt", scratch / "out" / "CAT.png");
    fs::create_symlink("../planted.png", scratch / "out" / "DOG.png");  // points nowhere yet

    const RunResult result = run_artexport({"-o", "out", "ART.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "artexport: out/CAT.png: a symbolic link is in the way")) << result.err;
    EXPECT_TRUE(contains(result.err, "artexport: out/DOG.png: a symbolic link is in the way")) << result.err;
    EXPECT_TRUE(contains(result.err, "exported 1 clip as png to out/ (2 failed)\n")) << result.err;

    EXPECT_EQ(test_support::read_file(scratch / "precious.txt"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_FALSE(fs::exists(scratch / "planted.png"));
    EXPECT_TRUE(fs::is_symlink(scratch / "out" / "CAT.png"));
    EXPECT_TRUE(fs::is_symlink(scratch / "out" / "DOG.png"));
    // symlink_status looks at the entry itself. A plain is_regular_file would follow a link and be
    // satisfied with the file at its other end.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch / "out" / "OWL.png")));
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"CAT.png", "DOG.png", "OWL.png"}));
}

TEST(ArtexportNames, AFolderInTheWayFailsThatClipAlone)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART",
                                   {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
    // Only one of the four files that the run writes is blocked. A clip counts as exported when
    // all its formats were written, so DOG is the failed one, although DOG.png is there and is
    // kept.
    fs::create_directories(scratch / "out" / "DOG.pcx");
    const RunResult result = run_artexport({"-f", "png,pcx", "-o", "out", "ART.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "out/DOG.pcx: Is a directory\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "exported 1 clip as png, pcx to out/ (1 failed)\n")) << result.err;
    EXPECT_EQ(export_test::files_under(scratch / "out"),
              (std::vector<std::string>{"CAT.pcx", "CAT.png", "DOG.pcx/", "DOG.png"}));
}

TEST(ArtexportNames, AFileFromAnEarlierRunIsReplacedAndKeepsItsPermissions)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART", {export_test::lopsided_clip("CAT", 1)});
    fs::create_directory(scratch / "out");
    // The old file is longer than the new one of 1,148 bytes, so writing over it without cutting
    // it off would leave some of the x's at the end and show in the size.
    test_support::write_file(scratch / "out" / "CAT.pic", std::string(5000, 'x'));
    // Set explicitly, since 0640 is not what a new file gets under the usual umask of 022, which
    // would be 0644. A replacement that did not take over the old file's permissions would be
    // noticed.
    fs::permissions(scratch / "out" / "CAT.pic", fs::perms(0640));

    const RunResult result = run_artexport({"-f", "pic", "-o", "out", "ART.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(fs::file_size(scratch / "out" / "CAT.pic"), 1148u);
    EXPECT_EQ(fs::status(scratch / "out" / "CAT.pic").permissions() & fs::perms::all, fs::perms(0640));
}

// What forces files onto the disk: none of it by default, as cp writes files; with --sync, the
// folder's file system once at the end (syncfs) and the folder, then the sheet and its folder (fsync).
// The calls are counted by strace; the files are the same either way.
TEST(ArtexportNames, NothingIsForcedOntoTheDiskUnlessSyncIsAsked)
{
    if (!fs::exists("/usr/bin/strace")) {
        GTEST_SKIP() << "no strace to count the calls";
    }
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART",
                                   {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
    // The plain run comes first: its files become the reference that the synced run is compared
    // with further down.
    const struct {
        const char* what;
        std::vector<std::string> sync_option;
        std::string calls;  // the sync calls made, in order, without their arguments
    } cases[] = {
        {"by default", {}, ""},
        {"with --sync", {"--sync"}, "syncfs fsync fsync fsync "},  // the folder; the sheet and its folder
    };
    std::map<std::string, Bytes> first_files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each run gets a folder and a sheet of its own, so neither finds files already in place,
        // which could change the calls it makes.
        const std::string out = std::string("out-") + (c.sync_option.empty() ? "plain" : "synced");
        RunOptions options;
        // -f follows the program's threads and child processes, so a call made outside the main
        // thread is counted too, and -qq silences strace's own remarks. The trace goes to
        // calls.txt, which keeps it out of the program's standard error.
        options.args = {"-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs,sync,sync_file_range", "-o", "calls.txt",
                        export_test::artexport_program().string(), "-f", "all", "-o", out, "--sheet", out + ".png"};
        options.args.insert(options.args.end(), c.sync_option.begin(), c.sync_option.end());
        options.args.push_back("ART.DAT");
        options.cwd = scratch.path();
        options.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // the leak checker cannot run under strace
        const RunResult result = test_support::run_program("/usr/bin/strace", options);
        // Where tracing is forbidden, as in some containers, strace fails and says so with the
        // word ptrace. Only then is the test skipped; another failure falls through to the
        // assertion.
        if (result.exit_code != 0 && contains(result.err, "ptrace")) {
            GTEST_SKIP() << "strace may not trace here: " << result.err;
        }
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const Bytes trace = test_support::read_file(scratch / "calls.txt");
        std::istringstream lines(std::string(trace.begin(), trace.end()));
        std::string calls;
        for (std::string line; std::getline(lines, line);) {
            // With -f a line may begin with the number of the process. Digits and spaces are
            // skipped and the name is cut off at the bracket: "4711 fsync(5) = 0" adds "fsync " to
            // the list.
            const std::size_t name = line.find_first_not_of("0123456789 ");
            calls += line.substr(name, line.find('(') - name) + " ";
        }
        EXPECT_EQ(calls, c.calls);

        std::map<std::string, Bytes> files;
        for (const std::string& leaf : export_test::files_under(scratch / out)) {
            files[leaf] = test_support::read_file(scratch / out / leaf);
        }
        files["sheet"] = test_support::read_file(scratch / (out + ".png"));
        // Two clips in five formats make ten files, and the sheet is the eleventh.
        EXPECT_EQ(files.size(), 11u);
        if (first_files.empty()) {
            first_files = files;
        } else {
            EXPECT_EQ(files, first_files);
        }
    }
}

// A save that fails part way, under a limit on the size of files: nothing partial is left, an old
// file keeps its bytes, and the clip counts as failed.
TEST(ArtexportNames, AFailedWriteLeavesNoPartialFileAndKeepsTheOldOne)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ART",
                                   {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
    fs::create_directory(scratch / "out");
    test_support::write_file(scratch / "out" / "CAT.pic", std::string("old picture"));

    // 2 blocks of 512 bytes: a PNG of the clip fits, a C picture file of 1,148 bytes does not.
    RunOptions options;
    // An ignored signal stays ignored across exec, so with XFSZ trapped to nothing a write past
    // the limit returns an error and does not end the program. The test thus looks at how a failed
    // write is handled, apart from what the program does about the signal.
    options.args = {"-c", "trap '' XFSZ; ulimit -f 2 && exec \"$0\" \"$@\"", export_test::artexport_program().string(),
                    "-f", "png,pic", "-o", "out", "ART.DAT"};
    options.cwd = scratch.path();
    const RunResult result = test_support::run_program("/bin/sh", options);
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "CAT.pic: File too large\n")) << result.err;
    EXPECT_TRUE(contains(result.err, "DOG.pic: File too large\n")) << result.err;
    // No clip counts as exported, although both PNG files were written and stay: one failed format
    // is enough to make the clip a failed one.
    EXPECT_TRUE(contains(result.err, "exported 0 clips as png, pic to out/ (2 failed)\n")) << result.err;
    EXPECT_EQ(test_support::read_file(scratch / "out" / "CAT.pic"), Bytes({'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    // DOG.pic is missing altogether, and no temporary name is in the list. CAT.pic is there only
    // because it was there before.
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"CAT.pic", "CAT.png", "DOG.png"}));
}

// ---- The library's own files ------------------------------------------------------------------

// No output may be a file of the library, whatever name reaches it: the sheet and the folder are
// refused before anything is written, a file in the folder that is one of them is left alone.
TEST(ArtexportOwnFiles, NoOutputIsOneOfTheLibrarysOwnFiles)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
        std::vector<std::string> written;  // besides the library and what the case made
    };
    // The library is reached by its own name, by a hard link and by symbolic links. A hard link
    // looks like any other file and has no name in common with the library, so comparing paths
    // would not reveal it.
    const Case cases[] = {
        {"the sheet named as the name file", {"--sheet", "M.NAM", "M.DAT"},
         "artexport: M.NAM: this is the library's own name file; the sheet is not drawn over it\n", {}},
        {"the sheet named as the data file", {"-o", "out", "--sheet", "M.DAT", "m.nam"},
         "artexport: M.DAT: this is the library's own data file; the sheet is not drawn over it\n", {}},
        {"the sheet a hard link of the name file", {"--sheet", "HARD.png", "M.DAT"},
         "artexport: HARD.png: this is the library's own name file; the sheet is not drawn over it\n", {}},
        {"the sheet a symbolic link to the data file", {"--sheet", "SOFT.png", "M.DAT"},
         "artexport: SOFT.png: this is the library's own data file; the sheet is not drawn over it\n", {}},
        {"the folder named as the data file", {"-o", "M.DAT", "M.DAT"},
         "artexport: M.DAT: this is the library's own data file, not a folder; nothing is written\n", {}},
        {"the folder a symbolic link to the name file", {"-o", "SOFT.nam", "M.DAT"},
         "artexport: SOFT.nam: this is the library's own name file, not a folder; nothing is written\n", {}},
        {"a clip's file a hard link of the name file", {"-f", "png,pcx", "-o", "out", "M.DAT"},
         "artexport: out/CAT.png: this is the library's own name file; it is left as it is\n"
         "exported 1 clip as png, pcx to out/ (1 failed)\n",
         {"out/.keep", "out/CAT.pcx", "out/DOG.pcx", "out/DOG.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        export_test::write_dat_library(scratch.path(), "M",
                                       {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
        // Both files are read before the run, so that afterwards their bytes can be compared and
        // not just their being there.
        const Bytes data = test_support::read_file(scratch / "M.DAT");
        const Bytes names = test_support::read_file(scratch / "M.NAM");
        fs::create_hard_link(scratch / "M.NAM", scratch / "HARD.png");
        fs::create_symlink("M.DAT", scratch / "SOFT.png");
        fs::create_symlink("M.NAM", scratch / "SOFT.nam");
        fs::create_directory(scratch / "out");
        test_support::write_file(scratch / "out" / ".keep", std::string());
        // This second hard link has the name that the PNG file of CAT would get. It does no harm
        // in the cases that are refused outright; in the last one CAT.png has to be passed over
        // while the other three files are written.
        fs::create_hard_link(scratch / "M.NAM", scratch / "out" / "CAT.png");
        std::vector<std::string> expected{"HARD.png", "M.DAT", "M.NAM", "SOFT.nam", "SOFT.png", "out/", "out/.keep",
                                          "out/CAT.png"};
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        std::sort(expected.begin(), expected.end());
        // The last case lists out/.keep, which is among the files already expected, so the doubled
        // entry has to go. unique removes only neighbours that are equal, which is why the sort
        // comes first.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

        const RunResult result = run_artexport(c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(test_support::read_file(scratch / "M.DAT"), data);
        EXPECT_EQ(test_support::read_file(scratch / "M.NAM"), names);
        // Equal bytes alone would not show that one of the names had been replaced by a new file.
        // That would break the link, and the count would fall from 3 to 2.
        EXPECT_EQ(fs::hard_link_count(scratch / "M.NAM"), 3u);  // itself, HARD.png and out/CAT.png
        EXPECT_EQ(export_test::files_under(scratch.path()), expected);
    }
}

// ---- Contents: what ARTSPLIT's hotkeys write --------------------------------------------------

// Runs ARTSPLIT on the library in folder with the keys given, headless.
RunResult run_artsplit(const fs::path& folder, const std::string& library, const std::string& keys)
{
    RunOptions options;
    options.args = {library};
    options.cwd = folder;
    // The keys are handed over in an environment variable, as words parted by spaces. The keys a
    // caller gives end with ESC, so that the program finishes by itself.
    options.env = {{"PCDISPLAY_KEYS", keys}};
    return test_support::run_program(test_support::artsplit_program(), options);
}

// Exports the same clips in both ways, by keys pressed in ARTSPLIT and by one artexport run, and
// compares the files byte for byte. The library is written three times, since each ARTSPLIT run
// leaves its files beside the library that it was started on.
void expect_same_as_artsplit(const std::vector<TestClip>& clips, bool shp)
{
    ScratchDir scratch;
    const std::string library = shp ? "LIB.SHP" : "LIB.DAT";
    fs::create_directories(scratch / "pcx_pic_bsv");
    fs::create_directories(scratch / "basic");
    for (const char* folder : {".", "pcx_pic_bsv", "basic"}) {
        if (shp) {
            export_test::write_shp_library(scratch / folder, "LIB", clips);
        } else {
            export_test::write_dat_library(scratch / folder, "LIB", clips);
        }
    }
    // P, C and T on each clip, then the next; B on each in a second run (B and C share the .PIC name).
    std::string keys;
    std::string basic_keys;
    // One round of keys for each clip: the letters write the current clip's files, and SPACE moves
    // on. The number of rounds must match the number of clips, or some of the files compared below
    // would not exist.
    for (std::size_t i = 0; i < clips.size(); ++i) {
        keys += "P C T SPACE ";
        basic_keys += "B SPACE ";
    }
    ASSERT_EQ(run_artsplit(scratch / "pcx_pic_bsv", library, keys + "ESC").exit_code, 0);
    ASSERT_EQ(run_artsplit(scratch / "basic", library, basic_keys + "ESC").exit_code, 0);

    // A clip of no rows has no PNG file, so PNG is left out here.
    const RunResult result = run_artexport({"-f", "pcx,pic,basic,bsv", "-o", "out", library}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);

    // The paths are built from the clip's name as it is, so the callers must use names that both
    // programs take over unchanged and that differ from one another. ARTSPLIT's extensions are in
    // capitals, and artexport's are in small letters.
    for (const TestClip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const fs::path out = scratch / "out";
        EXPECT_EQ(test_support::read_file(out / (clip.name + ".pcx")),
                  test_support::read_file(scratch / "pcx_pic_bsv" / (clip.name + ".PCX")));
        EXPECT_EQ(test_support::read_file(out / (clip.name + ".pic")),
                  test_support::read_file(scratch / "pcx_pic_bsv" / (clip.name + ".PIC")));
        EXPECT_EQ(test_support::read_file(out / (clip.name + ".bsv")),
                  test_support::read_file(scratch / "pcx_pic_bsv" / (clip.name + ".BSV")));
        // The BASIC form is compared with the second ARTSPLIT run, where the file is called plain
        // .PIC because B was the only key that wrote one.
        EXPECT_EQ(test_support::read_file(out / (clip.name + ".basic.pic")),
                  test_support::read_file(scratch / "basic" / (clip.name + ".PIC")));
    }
}

TEST(ArtexportContents, PcxPictureAndTextScreenFilesAreWhatArtsplitWritesForAStandardLibrary)
{
    expect_same_as_artsplit({export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 7),
                             export_test::lopsided_clip("OWL", 40)},
                            false);
}

TEST(ArtexportContents, PcxPictureAndTextScreenFilesAreWhatArtsplitWritesForClipsOfManySizes)
{
    // NONE has no rows, so its files hold no pixels at all. This checks that both programs still
    // write the same bytes around nothing.
    expect_same_as_artsplit({export_test::lopsided_clip("BIG", 1, 11, 52), export_test::lopsided_clip("TINY", 2, 2, 16),
                             export_test::lopsided_clip("WIDE", 3, 12, 60), export_test::lopsided_clip("MID", 4, 6, 30),
                             export_test::lopsided_clip("NONE", 5, 4, 0)},
                            true);
}

// ---- Contents: PNG files ----------------------------------------------------------------------

TEST(ArtexportPng, RealReadersSeeTheClipsPixelsAtOneBitAPixel)
{
    ScratchDir scratch;
    TestClip narrow = export_test::lopsided_clip("NARROW", 6, 3, 20);
    narrow.width = 20;  // 24 bits a row, of which the clip shows 20
    const std::vector<TestClip> clips{export_test::lopsided_clip("BIG", 1, 11, 52),
                                      export_test::lopsided_clip("TINY", 2, 2, 16),
                                      export_test::lopsided_clip("WIDE", 3, 12, 60), narrow};
    export_test::write_shp_library(scratch.path(), "LIB", clips);

    // Scale 3 brings rows that do not end on a whole byte: NARROW is 20 x 3 = 60 pixels wide,
    // seven and a half bytes. Scale 1 gives a row of 20 pixels, which does not fill its last byte
    // either.
    for (int scale : {1, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::string out = "out" + std::to_string(scale);
        const RunResult result = run_artexport({"--scale", std::to_string(scale), "-o", out, "LIB.SHP"}, scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);

        std::vector<fs::path> files;
        for (const TestClip& clip : clips) {
            files.push_back(scratch / out / (clip.name + ".png"));
        }
        const std::vector<PillowPicture> pillow = read_with_pillow(files, scratch.path());
        // Stops here if a picture is missing, because the loop below uses one index for clips,
        // files and pictures.
        ASSERT_EQ(pillow.size(), clips.size());
        for (std::size_t i = 0; i < clips.size(); ++i) {
            SCOPED_TRACE(clips[i].name);
            const unsigned width = static_cast<unsigned>(clips[i].width / 4 * 4 * scale);
            const unsigned height = static_cast<unsigned>(clips[i].rows * scale);
            const PngHeader header = png_header(test_support::read_file(files[i]));
            EXPECT_EQ(header.width, width);
            EXPECT_EQ(header.height, height);
            // The depth and colour type are read from the file's own bytes. A reader's pixels
            // alone would not show them, since a picture of eight bits a pixel would look the
            // same.
            EXPECT_EQ(header.bit_depth, 1u);
            EXPECT_EQ(header.colour_type, 0u);  // greyscale: 0 black, 1 white

            const std::string expected = expected_pixels(clips[i], scale);
            EXPECT_EQ(pillow[i].mode, "1");
            EXPECT_EQ(pillow[i].width, static_cast<int>(width));
            EXPECT_EQ(pillow[i].height, static_cast<int>(height));
            EXPECT_EQ(pillow[i].pixels, expected);

            // A second reader with other code decodes the same file, so an error that one of them
            // happens to overlook does not pass.
            const PillowPicture magick = read_with_imagemagick(files[i]);
            EXPECT_EQ(magick.width, static_cast<int>(width));
            EXPECT_EQ(magick.height, static_cast<int>(height));
            EXPECT_EQ(magick.pixels, expected);
        }
    }
}

// ---- Contents: SVG files ----------------------------------------------------------------------

TEST(ArtexportSvg, ARealReaderDrawsEachClipsPixelsFromItsSvgFile)
{
    const fs::path rsvg_convert = "/usr/bin/rsvg-convert";
    if (!fs::exists(rsvg_convert)) {
        // The other tests count on their tools being there; this converter is optional, and
        // without it the test is skipped and not failed.
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }
    ScratchDir scratch;
    TestClip narrow = export_test::lopsided_clip("NARROW", 6, 3, 20);
    narrow.width = 20;
    const std::vector<TestClip> clips{export_test::lopsided_clip("BIG", 1, 11, 52),
                                      export_test::lopsided_clip("TINY", 2, 2, 16), narrow};
    export_test::write_shp_library(scratch.path(), "LIB", clips);
    const RunResult result = run_artexport({"-f", "svg,png", "-o", "out", "LIB.SHP"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.err, "exported 3 clips as svg, png to out/ (0 failed)\n");

    for (const TestClip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const fs::path drawn = scratch / (clip.name + "-drawn.png");
        RunOptions options;
        // A whole-number zoom keeps the edges of the clip's pixels on those of the drawing, so
        // each becomes a block of 2 x 2 and can be compared with expected_pixels at scale 2. The
        // result goes outside the out folder, beside the library.
        options.args = {"--zoom", "2", "--output", drawn.string(), (scratch / "out" / (clip.name + ".svg")).string()};
        const RunResult rsvg = test_support::run_program(rsvg_convert, options);
        ASSERT_EQ(rsvg.exit_code, 0) << rsvg.err;
        const PillowPicture picture = read_with_imagemagick(drawn);
        EXPECT_EQ(picture.width, clip.width / 4 * 4 * 2);
        EXPECT_EQ(picture.height, clip.rows * 2);
        EXPECT_EQ(picture.pixels, expected_pixels(clip, 2));
    }
    // "all" stays the formats of pixels.
    const RunResult all = run_artexport({"-f", "all", "-o", "all", "LIB.SHP"}, scratch.path());
    ASSERT_EQ(all.exit_code, 0) << describe(all);
    // "all" means the five formats made of pixels. If SVG were added to it, the counts of files in
    // the samples test and in the sync test would no longer hold.
    EXPECT_FALSE(fs::exists(scratch / "all/BIG.svg"));
}

TEST(ArtexportPng, AClipWithoutPixelsIsToldAndCountsAsFailed)
{
    ScratchDir scratch;
    // FULL shows that the clip after the empty one is still exported. EMPTY counts as failed,
    // although its PCX file is written, since a PNG file cannot be 0 pixels high.
    export_test::write_shp_library(scratch.path(), "LIB",
                                   {export_test::lopsided_clip("EMPTY", 1, 4, 0), export_test::lopsided_clip("FULL", 2, 4, 8)});
    const RunResult result = run_artexport({"-f", "png,pcx", "-o", "out", "LIB.SHP"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "artexport: out/EMPTY.png: the clip has no pixels")) << result.err;
    EXPECT_TRUE(contains(result.err, "exported 1 clip as png, pcx to out/ (1 failed)")) << result.err;
    // The PCX file of a clip of no rows is its 128-byte header alone.
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"EMPTY.pcx", "FULL.pcx", "FULL.png"}));
    EXPECT_EQ(fs::file_size(scratch / "out" / "EMPTY.pcx"), 128u);
}

// ---- The sheet --------------------------------------------------------------------------------

// Every message on standard error (not a terminal here) is a line that begins with "artexport:", and
// no empty line follows one: a failed sheet included, with nothing else done to sum up.
TEST(ArtexportMessages, EveryMessageIsOneLineThatBeginsWithTheProgramsName)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;  // all of standard error
    };
    // The third case succeeds with its clips and fails with its sheet: the message comes first and
    // the summary after it, and the exit code is still 1. In the cases with a sheet alone no
    // summary follows the message.
    const Case cases[] = {
        {{"--sheet", "nowhere/sheet.png", "ART.DAT"}, "artexport: nowhere/sheet.png: No such file or directory\n"},
        {{"--sheet", "link.png", "ART.DAT"},
         "artexport: link.png: a symbolic link is in the way; it is left as it is\n"},
        {{"-o", "out", "--sheet", "nowhere/sheet.png", "ART.DAT"},
         "artexport: nowhere/sheet.png: No such file or directory\nexported 1 clip as png to out/ (0 failed)\n"},
        {{"--sheet", "s.png", "NONE.DAT"}, "artexport: NONE.DAT: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        ScratchDir scratch;
        export_test::write_dat_library(scratch.path(), "ART", {export_test::lopsided_clip("CAT", 1)});
        // The link points to a file that does not exist. The check at the end, that it still does
        // not, shows that the sheet was not written through the link.
        fs::create_symlink("elsewhere.png", scratch / "link.png");
        const RunResult result = run_artexport(c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(scratch / "elsewhere.png"));
    }
}

struct SheetPixels {
    int width = 0;
    int height = 0;
    std::vector<std::string> rows;  // a character a pixel: W white, K black, G grey, ? other
};

// Turns a sheet into one letter for each pixel, which lets the tests below take out parts of it
// with substr. The script stays in the scratch folder, so a test that lists that folder has to do
// so before it calls this.
SheetPixels read_sheet(const fs::path& file, const fs::path& scratch)
{
    const fs::path script = scratch / "read_sheet.py";
    // Converting to RGB resolves the palette, so the colours are compared by value and not by
    // their place in it. A colour other than the three becomes "?", which equals none of the
    // letters that the tests expect.
    test_support::write_file(script, std::string(
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "w, h = im.size\n"
        "px = im.load()\n"
        "names = {(255, 255, 255): 'W', (0, 0, 0): 'K', (150, 150, 150): 'G'}\n"
        "print(w, h)\n"
        "for y in range(h):\n"
        "    print(''.join(names.get(px[x, y], '?') for x in range(w)))\n"));
    RunOptions options;
    options.args = {script.string(), file.string()};
    const RunResult result = test_support::run_program("/usr/bin/python3", options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    SheetPixels sheet;
    std::istringstream in(result.out);
    in >> sheet.width >> sheet.height;
    std::string row;
    // The letters of a row contain no space, so each extraction takes exactly one row of pixels.
    while (in >> row) {
        sheet.rows.push_back(row);
    }
    return sheet;
}

TEST(ArtexportSheet, LaysTheClipsOutInAGridWithTheirNamesUnderThem)
{
    ScratchDir scratch;
    const std::vector<TestClip> clips{export_test::lopsided_clip("ANT", 1), export_test::lopsided_clip("BEE", 9),
                                      export_test::lopsided_clip("COW", 30)};
    export_test::write_dat_library(scratch.path(), "ZOO", clips);
    const RunResult result = run_artexport({"--sheet", "zoo.png", "--columns", "2", "ZOO.DAT"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    EXPECT_EQ(result.err, "drew 3 clips on the sheet zoo.png\n");
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM", "zoo.png"}));

    // Two columns of cells 192 x 134 (the clip at scale 2, 176 x 104, inset 8 on every side, the
    // label 6 under it) with gaps of 8, margins of 16, the grid under a 16-pixel title and its gap.
    const SheetPixels sheet = read_sheet(scratch / "zoo.png", scratch.path());
    // 16 + 192 + 8 + 192 + 16 = 424 wide and 48 + 134 + 8 + 134 + 16 = 340 high. Three clips in
    // two columns need two rows. These are assertions because the pixels below are reached by
    // fixed offsets.
    ASSERT_EQ(sheet.width, 16 + 192 + 8 + 192 + 16);
    ASSERT_EQ(sheet.height, 48 + 134 + 8 + 134 + 16);
    ASSERT_EQ(sheet.rows.size(), static_cast<std::size_t>(sheet.height));

    // The places are filled along the rows: the second column begins at 16 + 192 + 8 = 216 and the
    // second row at 48 + 134 + 8 = 190, where the third clip stands in the first column again.
    const int lefts[] = {16, 216, 16};
    const int tops[] = {48, 48, 190};
    for (std::size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(clips[i].name);
        const int left = lefts[i];
        const int top = tops[i];
        // The grey frame, all four sides.
        EXPECT_EQ(sheet.rows[static_cast<std::size_t>(top)].substr(static_cast<std::size_t>(left), 192), std::string(192, 'G'));
        // The last row of a cell 134 high is 133 below its first, and in the same way the right
        // side of the frame is at 191 in a cell 192 wide.
        EXPECT_EQ(sheet.rows[static_cast<std::size_t>(top + 133)].substr(static_cast<std::size_t>(left), 192), std::string(192, 'G'));
        for (int y = top; y < top + 134; ++y) {
            EXPECT_EQ(sheet.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(left)], 'G');
            EXPECT_EQ(sheet.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(left + 191)], 'G');
        }
        // The clip, each pixel 2 x 2, from 8 inside the frame.
        std::string drawn;
        std::string expected;
        for (int y = 0; y < 104; ++y) {
            drawn += sheet.rows[static_cast<std::size_t>(top + 8 + y)].substr(static_cast<std::size_t>(left + 8), 176);
            for (int x = 0; x < 176; ++x) {
                // Halving both coordinates leads from the sheet back to the clip, so the pixels 0
                // and 1 in each direction ask for the same point.
                expected += clips[i].ink(x / 2, y / 2) ? 'K' : 'W';
            }
        }
        EXPECT_EQ(drawn, expected);
        // Between the clip and the label, paper; the label's eight rows hold the grey number and the
        // black name, centred: "1 ANT" is 40 pixels wide, from 8 + (176 - 40) / 2 = 76 inside the cell.
        EXPECT_EQ(sheet.rows[static_cast<std::size_t>(top + 8 + 104 + 3)].substr(static_cast<std::size_t>(left + 1), 190),
                  std::string(190, 'W'));
        std::string label;
        // The label begins 8 + 104 + 6 = 118 rows below the top of the cell and is 8 rows high.
        // The search takes the 190 pixels inside the frame, since the frame's own grey would
        // otherwise pass for the number.
        for (int y = top + 118; y < top + 126; ++y) {
            label += sheet.rows[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(left + 1), 190);
        }
        EXPECT_NE(label.find('G'), std::string::npos);
        EXPECT_NE(label.find('K'), std::string::npos);
        for (int y = top + 118; y < top + 126; ++y) {
            const std::string& row = sheet.rows[static_cast<std::size_t>(y)];
            // The text covers columns 76 to 115. Before it lie 75 columns inside the frame, from 1
            // to 75, and after it 75 more, from 116 to 190. The same figures serve all three clips
            // only because each label is one digit, a space and three letters.
            EXPECT_EQ(row.substr(static_cast<std::size_t>(left + 1), 75), std::string(75, 'W'));
            EXPECT_EQ(row.substr(static_cast<std::size_t>(left + 76 + 40), 75), std::string(75, 'W'));
            // Each character is 8 pixels wide: the number and the space take the first 16 pixels
            // and may hold no black, and the three letters take the next 24 and may hold no grey.
            EXPECT_EQ(row.substr(static_cast<std::size_t>(left + 76), 16).find('K'), std::string::npos);  // "1 " grey
            EXPECT_EQ(row.substr(static_cast<std::size_t>(left + 76 + 16), 24).find('G'), std::string::npos);
        }
    }
    // The fourth place of the grid is empty paper.
    for (int y = 190; y < 190 + 134; ++y) {
        EXPECT_EQ(sheet.rows[static_cast<std::size_t>(y)].substr(216, 192), std::string(192, 'W'));
    }
    // The title is black text in the top margin band, rows 16 to 31.
    std::string title;
    for (int y = 16; y < 32; ++y) {
        title += sheet.rows[static_cast<std::size_t>(y)];
    }
    EXPECT_NE(title.find('K'), std::string::npos);
    // The rows are taken across the full width, so this also shows that no cell's frame reaches up
    // into the title.
    EXPECT_EQ(title.find('G'), std::string::npos);
}

TEST(ArtexportSheet, CentresASmallClipInTheCellOfTheLargest)
{
    ScratchDir scratch;
    const std::vector<TestClip> clips{export_test::lopsided_clip("BIG", 1, 11, 52),
                                      export_test::lopsided_clip("TINY", 2, 2, 16)};
    export_test::write_shp_library(scratch.path(), "MIX", clips);
    // No --columns is given, and the two clips stand side by side in one row. Nothing is drawn
    // here at twice its size but the title.
    const RunResult result = run_artexport({"--sheet", "mix.png", "--sheet-scale", "1", "MIX.SHP"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);

    // At scale 1 the picture area is 88 x 52, wider than the label "2 TINY" (48): cells are 104 x 82.
    // The title "MIX.SHP  2 clips", 16 characters of 16 pixels, is wider than the two cells and
    // sets the width. The 16 x 16 clip lies (88 - 16) / 2 = 36 and (52 - 16) / 2 = 18 into the area.
    const SheetPixels sheet = read_sheet(scratch / "mix.png", scratch.path());
    // The title takes 16 x 16 = 256 pixels, while the two cells with their gap take only 104 + 8 +
    // 104 = 216, so the width is 256 and the two margins, 288.
    ASSERT_EQ(sheet.width, 16 + 16 * 16 + 16);
    ASSERT_EQ(sheet.height, 48 + 82 + 16);
    // The second cell starts one cell and one gap after the first, at 16 + 104 + 8 = 128, and its
    // picture area is 8 further in. That is where the smaller clip is.
    const int left = 16 + 112 + 8;
    const int top = 48 + 8;
    for (int y = 0; y < 52; ++y) {
        for (int x = 0; x < 88; ++x) {
            const bool inside = x >= 36 && x < 52 && y >= 18 && y < 34;
            const char expected = inside && clips[1].ink(x - 36, y - 18) ? 'K' : 'W';
            // An assertion, so that a picture in the wrong place gives one message with the first
            // wrong pixel and not one for each of up to 88 x 52 = 4,576.
            ASSERT_EQ(sheet.rows[static_cast<std::size_t>(top + y)][static_cast<std::size_t>(left + x)], expected)
                << "at " << x << ", " << y;
        }
    }
}

TEST(ArtexportSheet, GoesWithFilesAndKeepsItsNameFromTheClips)
{
    ScratchDir scratch;
    // A clip called SHEET would get the file SHEET.png, which differs from the sheet's name only
    // in case. The sheet keeps the name it was given, and the clip's file becomes SHEET-2.png.
    export_test::write_dat_library(scratch.path(), "ART",
                                   {export_test::lopsided_clip("SHEET", 1), export_test::lopsided_clip("CAT", 2)});
    const RunResult result = run_artexport({"-f", "png", "-o", "out", "--sheet", "out/sheet.png", "ART.DAT"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    // Files and sheet of one library are summed up on a single line, joined by a semicolon; with
    // several libraries the sheet has a line of its own.
    EXPECT_EQ(result.err, "exported 2 clips as png to out/ (0 failed); drew 2 clips on the sheet out/sheet.png\n");
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"CAT.png", "SHEET-2.png", "sheet.png"}));
    // Colour type 3 means a palette, which the sheet needs for its grey beside black and white.
    // The clips' own files are of type 0.
    EXPECT_EQ(png_header(test_support::read_file(scratch / "out" / "sheet.png")).colour_type, 3u);  // paletted
}

// The sheets of libraries of every kind, of many sizes of clips, names of any bytes and last rows
// not full, are the very bytes they have always been.
TEST(ArtexportSheet, IsTheSameFileByteForByte)
{
    struct Case {
        std::string library;
        std::vector<std::string> options;
        fs::path golden;
    };
    const std::string sheets = std::string(ARTSPLIT_TEST_DATA) + "/export/sheets/";
    // Each case gives its own columns and scale, and the stored file belongs to just that pair;
    // changing an option here means that the file beside it must be made anew.
    const Case cases[] = {
        {std::string(ARTSPLIT_SAMPLES) + "/ANIMALS.DAT", {"--columns", "5"},
         fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "animals-sheet.png"},
        {std::string(ARTSPLIT_SAMPLES) + "/PARTY.POG", {"--columns", "4", "--sheet-scale", "3"}, sheets + "party-4-3.png"},
        {std::string(ARTSPLIT_SAMPLES) + "/BORDERS.SHP", {"--columns", "7", "--sheet-scale", "1"},
         sheets + "borders-7-1.png"},
        {sheets + "MIXED.SHP", {"--columns", "5", "--sheet-scale", "2"}, sheets + "mixed-5-2.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden.filename().string());
        ScratchDir scratch;
        std::vector<std::string> args{"-q", "--sheet", "sheet.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.library);
        const RunResult result = run_artexport(args, scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const Bytes drawn = test_support::read_file(scratch / "sheet.png");
        const Bytes golden = test_support::read_file(c.golden);
        // The comparison is of the files and not of their pixels, so a change in how the PNG data
        // is packed fails here even when the picture is the same. The sizes are compared first, as
        // a hint at how far apart the two are.
        EXPECT_EQ(drawn.size(), golden.size());
        EXPECT_TRUE(drawn == golden) << "the sheet differs from " << c.golden;
    }
}

// ---- One sheet of several libraries -----------------------------------------------------------

// The rows from..to of a sheet, each its first width pixels, and whether the rest of each is paper.
std::vector<std::string> rows_of(const SheetPixels& sheet, int from, int to, int width, bool& rest_paper)
{
    std::vector<std::string> rows;
    // The row at "to" is not included, and the second condition ends the loop at the bottom of a
    // sheet that is shorter than expected, so the caller sees a list of rows that is too short.
    for (int y = from; y < to && y < sheet.height; ++y) {
        const std::string& row = sheet.rows[static_cast<std::size_t>(y)];
        rows.push_back(row.substr(0, static_cast<std::size_t>(width)));
        // The flag can only go from true to false, so one variable can gather the answer over
        // several calls. When width is the full width of the sheet nothing remains to be looked
        // at, and the flag stays as it was.
        rest_paper = rest_paper && row.find_first_not_of('W', static_cast<std::size_t>(width)) == std::string::npos;
    }
    return rows;
}

// Several libraries, or a folder, make one sheet at the path given: each library's grid under its
// heading (where it was found, its kind and its clips), one under the other, each grid as that
// library's sheet alone has it; a damaged library's clips before the damage, the damage told under
// its heading. Nothing else is written for a sheet alone.
TEST(ArtexportCatalogue, OnePngSheetHoldsEveryLibrarysGridUnderItsHeading)
{
    ScratchDir scratch;
    fs::create_directories(scratch / "a");
    fs::create_directories(scratch / "b");
    const std::vector<TestClip> zoo{export_test::lopsided_clip("ANT", 1), export_test::lopsided_clip("BEE", 9),
                                    export_test::lopsided_clip("COW", 30)};
    const std::vector<TestClip> birds{export_test::lopsided_clip("OWL", 5, 3, 12), export_test::lopsided_clip("EMU", 6, 2, 20)};
    export_test::write_dat_library(scratch / "a", "ZOO", zoo);
    export_test::write_shp_library(scratch / "b", "BIRDS", birds);
    // DMG.DAT: ZOO's clips, the third cut short; SHORT.DAT the two before it, undamaged.
    export_test::write_dat_library(scratch / "a", "DMG", zoo);
    // Two clips of 572 bytes and 300 bytes of the third are left, 1,444 in all. SHORT.DAT has the
    // same two clips without any damage, so its sheet shows what the grid of DMG.DAT should look
    // like.
    fs::resize_file(scratch / "a/DMG.DAT", 2 * 11 * 52 + 300);
    export_test::write_dat_library(scratch.path(), "SHORT", {zoo[0], zoo[1]});
    for (const auto& [sheet, library] : {std::pair{"zoo.png", "a/ZOO.DAT"}, {"birds.png", "b/BIRDS.SDR"}, {"short.png", "SHORT.DAT"}}) {
        // The single sheets are drawn with the same two columns as the common one, because their
        // grids are compared pixel for pixel.
        ASSERT_EQ(run_artexport({"-q", "--sheet", sheet, "--columns", "2", library}, scratch.path()).exit_code, 0);
    }
    // Taken after the single sheets are drawn and before the common one, so that disk.png is the
    // only difference allowed. The second listing comes before read_sheet is called, which would
    // add its script to the folder.
    const std::vector<std::string> before = export_test::files_under(scratch.path());

    const RunResult result = run_artexport({"--sheet", "disk.png", "--columns", "2", "a/ZOO.DAT", "b", "a/DMG.DAT"},
                                           scratch.path());
    const std::string damage = "the data file ends inside a clip after clip 2; the rest is not read";
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artexport: a/DMG.DAT: " + damage + "\ndrew 7 clips of 3 libraries on the sheet disk.png\n");
    std::vector<std::string> after = before;
    after.push_back("disk.png");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(export_test::files_under(scratch.path()), after);

    const SheetPixels disk = read_sheet(scratch / "disk.png", scratch.path());
    const SheetPixels alone[] = {read_sheet(scratch / "zoo.png", scratch.path()),
                                 read_sheet(scratch / "birds.png", scratch.path()),
                                 read_sheet(scratch / "short.png", scratch.path())};
    // The damage told, in the font at its own size, is wider than the widest heading, "b/BIRDS.SHP
    // SHP library  2 clips", at twice its size, and sets the width; the damaged library's part is a
    // line of the font and its gap higher, for the damage told.
    const std::string headings[] = {"a/ZOO.DAT  DAT library  3 clips", "b/BIRDS.SHP  SHP library  2 clips",
                                    "a/DMG.DAT  DAT library  2 clips"};
    // The extra height of each part: a line of 8 pixels and a gap of 8 for the damaged library,
    // nothing for the other two.
    const int notes[] = {0, 0, 16};
    // The damage text has 67 characters of 8 pixels, 536 in all, and the longest heading has 33 of
    // 16 pixels, 528. If a changed text or name turned this round, the width expected below would
    // no longer be right.
    ASSERT_GT(8 * damage.size(), 16 * headings[1].size());
    ASSERT_EQ(disk.width, 16 + 8 * static_cast<int>(damage.size()) + 16);
    // The parts are 340, 48 + 70 + 16 = 134 and 48 + 134 + 16 = 198 pixels high, and the note adds
    // 16, which makes 688. No gap is added between two parts, as each brings its own margins.
    ASSERT_EQ(disk.height, alone[0].height + alone[1].height + alone[2].height + 16);
    int top = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        SCOPED_TRACE(headings[part]);
        const SheetPixels& own = alone[part];
        bool rest_paper = true;
        // The heading: black text 16 high, as wide as it is, and the note, if any, under it.
        const std::vector<std::string> heading = rows_of(disk, top + 16, top + 32, disk.width, rest_paper);
        const std::string heading_text = std::accumulate(heading.begin(), heading.end(), std::string());
        EXPECT_EQ(heading_text.find_first_not_of("WK"), std::string::npos);
        EXPECT_NE(heading_text.find('K'), std::string::npos);
        for (const std::string& row : heading) {
            // The heading starts at the left margin of 16 and has 16 pixels for each character, so
            // no black may lie at or beyond that end. This ties the drawn text to the length of
            // the expected one without reading its letters.
            EXPECT_LT(row.find_last_of('K'), static_cast<std::size_t>(16 + 16 * headings[part].size()));
        }
        const std::vector<std::string> note = rows_of(disk, top + 40, top + 48, disk.width, rest_paper);
        // Rows 40 to 47 are the note's line. In a part without a note they are the last of the
        // space above the grid and must hold no black, so the check has to come out differently
        // for the third part.
        EXPECT_EQ(std::accumulate(note.begin(), note.end(), std::string()).find('K') != std::string::npos, notes[part] > 0);
        // The grid, pixel for pixel that of the library's sheet alone, paper beside it.
        EXPECT_EQ(rows_of(disk, top + 48 + notes[part], top + own.height + notes[part], own.width, rest_paper),
                  rows_of(own, 48, own.height, own.width, rest_paper));
        EXPECT_TRUE(rest_paper);
        // The next part begins where this one ends, its note included; an error in the height of
        // one part would therefore shift all the comparisons after it.
        top += own.height + notes[part];
    }
}

// The sheet of several libraries is planned from all of them before anything is written: one too
// large for a PNG file is refused, though each library's part alone would fit.
TEST(ArtexportCatalogue, ASheetTooLargeForAllTheLibrariesIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir scratch;
    // 6,000 standard clips each, in one column at their own size: 90 pixels a clip, 540,000 pixels
    // a library.
    const std::vector<TestClip> one{export_test::lopsided_clip("CAT", 1)};
    const Bytes data = export_test::dat_file(one);
    const Bytes name = export_test::name_file(one);
    Bytes all_data;
    Bytes all_names;
    // A cell is 52 + 30 = 82 pixels high and 8 from the next. One library makes 48 + 6,000 x 90 -
    // 8 + 16 = 540,056 pixels and two make 1,080,112, so one lies well below the limit of
    // 1,000,000 and both together lie above it.
    for (int n = 0; n < 6000; ++n) {
        all_data.insert(all_data.end(), data.begin(), data.end());
        all_names.insert(all_names.end(), name.begin(), name.end());
    }
    for (const char* base : {"ONE", "TWO"}) {
        test_support::write_file(scratch / (std::string(base) + ".DAT"), all_data);
        test_support::write_file(scratch / (std::string(base) + ".NAM"), all_names);
    }
    const RunResult alone = run_artexport({"--sheet", "one.png", "--columns", "1", "--sheet-scale", "1", "ONE.DAT"},
                                          scratch.path());
    ASSERT_EQ(alone.exit_code, 0) << describe(alone);
    // The sheet of the single library was only to show that it fits. It is removed so that the
    // last listing can demand that nothing but the libraries is there.
    fs::remove(scratch / "one.png");

    // PCX files are asked for as well, although they have no limit of this kind. They must not be
    // written either, which shows that the sheet is planned before the first clip is exported.
    const RunResult result = run_artexport(
        {"-f", "pcx", "-o", "out", "--sheet", "big.png", "--columns", "1", "--sheet-scale", "1", "ONE.DAT", "TWO.DAT"},
        scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artexport: big.png: the sheet would be more than 1000000 pixels high, more than most "
                          "programs read of a PNG file; nothing is written (give more --columns or a smaller "
                          "--sheet-scale)\n");
    EXPECT_EQ(export_test::files_under(scratch.path()),
              (std::vector<std::string>{"ONE.DAT", "ONE.NAM", "TWO.DAT", "TWO.NAM"}));
}

// A sheet of several libraries that cannot be drawn, for whichever of them, is refused before
// anything of any library is written.
TEST(ArtexportCatalogue, ASheetRefusedForOneLibraryWritesNothingOfAny)
{
    struct Case {
        std::string what;
        std::vector<std::string> sheet;
        std::string err;
    };
    // In both cases the trouble lies with the second library, so a program that checked and wrote
    // one library after the other would already have written the first one's files.
    std::vector<Case> cases{
        {"the sheet is a file of the second library", {"--sheet", "b/BIRDS.SDR"},
         "artexport: b/BIRDS.SDR: this is the library's own name file; the sheet is not drawn over it\n"}};
    if (pdf_sheets_built()) {
        // OWL is 12 bytes, 96 pixels, wide, which at 12 dpi is 8 inches. A4 paper is about 8.27
        // inches wide, too little once margins are taken off. ANT with its 24 pixels takes 2
        // inches and would fit.
        cases.push_back({"the second library's clips are too large for the paper", {"--sheet", "all.pdf", "--dpi", "12"},
                         "artexport: all.pdf: the largest clip of b/BIRDS.SHP does not go on a4 paper at 12 dpi; "
                         "nothing is written (give a larger --dpi)\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        fs::create_directories(scratch / "a");
        fs::create_directories(scratch / "b");
        export_test::write_shp_library(scratch / "a", "ZOO", {export_test::lopsided_clip("ANT", 1, 3, 12)});
        export_test::write_shp_library(scratch / "b", "BIRDS", {export_test::lopsided_clip("OWL", 5, 12, 20)});
        const std::vector<std::string> before = export_test::files_under(scratch.path());
        std::vector<std::string> args{"-f", "pcx", "-o", "out"};
        args.insert(args.end(), c.sheet.begin(), c.sheet.end());
        args.insert(args.end(), {"a", "b"});
        const RunResult result = run_artexport(args, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(export_test::files_under(scratch.path()), before);
    }
}

// ---- Damaged libraries ------------------------------------------------------------------------

// The data file of a library of tests/data/bad, in whatever case its extension is.
std::string bad_data_file(const std::string& base)
{
    for (const auto& entry : fs::directory_iterator(std::string(ARTSPLIT_TEST_DATA) + "/bad")) {
        std::string extension = entry.path().extension().string();
        // The parameter is an unsigned char because tolower is defined only for values of that
        // range and for EOF; a plain char may be negative.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        // The base name must match exactly, and only the extension is compared in small letters.
        // The list of extensions keeps out the name file, which has the same base name as the data
        // file.
        if (entry.path().stem() == base && (extension == ".dat" || extension == ".pog" || extension == ".shp")) {
            return entry.path().string();
        }
    }
    // An empty string stands for "not found". The caller asserts that it has a name before it runs
    // the program.
    return {};
}

TEST(ArtexportDamage, ExportsTheClipsBeforeTheDamageAndSaysWhatWasWrong)
{
    for (const bad_inputs::BadLibrary& c : bad_inputs::bad_libraries) {
        SCOPED_TRACE(c.base);
        const std::string library = bad_data_file(c.base);
        ASSERT_FALSE(library.empty());
        const bool damaged = c.outcome == ClipRead::damaged;
        // A library without clips is a failure even if nothing in it is damaged; a damaged one is
        // a failure however many clips were read before the damage.
        const int exit_code = damaged || c.names.empty() ? 1 : 0;
        // The damage is asked for first: a library damaged in its first clip has no names either,
        // and its message is then "after clip 0" and not that it holds no clip.
        const std::string message =
            damaged ? "artexport: " + library + ": " + c.damage + " after clip " + std::to_string(c.names.size()) +
                          "; the rest is not read\n"
            : c.names.empty() ? "artexport: " + library + ": the library holds no clip\n"
                              : "";

        ScratchDir scratch;
        const RunResult result = run_artexport({"-q", "-f", "pcx", "-o", "out", library}, scratch.path());
        EXPECT_EQ(result.exit_code, exit_code) << describe(result);
        EXPECT_EQ(result.err, message);
        std::vector<std::string> expected;
        // The table gives the file names separately where they differ from the clips' names; if
        // that list is empty, the names serve as they are.
        for (const std::string& stem : c.exported.empty() ? c.names : c.exported) {
            expected.push_back(stem + ".pcx");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(export_test::files_under(scratch / "out"), expected);

        const RunResult listed = run_artexport({"--list", library}, scratch.path());
        EXPECT_EQ(listed.exit_code, exit_code);
        // The table has one line of headings and one for each clip read, so a library that gave
        // three clips before the damage has four line ends. --list must also end with the same
        // exit code as the export.
        EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), static_cast<long>(c.names.size()) + 1)
            << listed.out;
    }
}

// ---- Progress and summary ---------------------------------------------------------------------

// Runs artexport with a terminal for its standard output and error; returns what the terminal got.
std::string run_on_a_terminal(const std::vector<std::string>& args, const fs::path& cwd, int& exit_code)
{
    int terminal = -1;
    // forkpty starts a child whose standard input, output and error are all a new terminal, and
    // gives the parent the other end of it. A pipe would not do, because the program would then
    // see that it is not on a terminal and draw no bar.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (chdir(cwd.c_str()) != 0) {
            // _exit ends the child at once, without the clean-up of the test program that it is a
            // copy of; otherwise output still held in a buffer could appear twice. The code 127 is
            // also used below when the program cannot be started.
            _exit(127);
        }
        std::vector<std::string> all{export_test::artexport_program().string()};
        all.insert(all.end(), args.begin(), args.end());
        // execv takes pointers to characters that may be changed, with a null pointer as the last.
        // They point into the strings of all, which must not be altered after this loop.
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string seen;
    char chunk[4096];
    // Everything is read before the child is waited for. A terminal holds only a limited amount of
    // unread output, so a child that had filled it would wait for a reader while the parent waited
    // for the child.
    for (;;) {
        const ssize_t n = read(terminal, chunk, sizeof chunk);
        if (n > 0) {
            seen.append(chunk, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the program has ended and closed the terminal
        }
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by a signal has no exit code; -1 stands for that and differs from all the
    // codes a program can return.
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

TEST(ArtexportProgress, ABarOnATerminalAndNoneOtherwise)
{
    ScratchDir scratch;
    std::vector<TestClip> clips;
    for (int n = 1; n <= 5; ++n) {
        clips.push_back(export_test::lopsided_clip("C" + std::to_string(n), n));
    }
    export_test::write_dat_library(scratch.path(), "ART", clips);

    int exit_code = -1;
    const std::string seen = run_on_a_terminal({"-o", "tty", "ART.DAT"}, scratch.path(), exit_code);
    EXPECT_EQ(exit_code, 0) << seen;
    // The bar is drawn in place: the count of the five clips, the last full, then taken off the line.
    EXPECT_TRUE(contains(seen, "\r\033[K[")) << seen;
    // The bar must reach the full count while it is still on the line, and the carriage return
    // right after it shows that it was then gone over and not left standing.
    EXPECT_TRUE(contains(seen, "] 100%  5/5 clips\r")) << seen;
    EXPECT_TRUE(contains(seen, "1/5 clips")) << seen;
    // The summary takes the bar's place: back to the start of the line, clear it, then the text.
    // The line ends with \r\n because the terminal puts a carriage return before the line break
    // that the program writes.
    EXPECT_TRUE(contains(seen, "\r\033[Kexported 5 clips as png to tty/ (0 failed)\r\n")) << seen;

    const RunResult piped = run_artexport({"-o", "piped", "ART.DAT"}, scratch.path());
    EXPECT_EQ(piped.err, "exported 5 clips as png to piped/ (0 failed)\n");

    const std::string quiet = run_on_a_terminal({"-q", "-o", "quiet", "ART.DAT"}, scratch.path(), exit_code);
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(quiet, "");
    // An empty terminal would also be seen if nothing had been done, so the five files are counted
    // to show that -q silences the run and does not skip the work.
    EXPECT_EQ(export_test::files_under(scratch / "quiet").size(), 5u);
}

// ---- The samples ------------------------------------------------------------------------------

TEST(ArtexportSamples, EverySampleLibraryExportsInEveryFormat)
{
    std::vector<fs::path> libraries;
    if (fs::is_directory(ARTSPLIT_SAMPLES)) {
        for (const auto& entry : fs::directory_iterator(ARTSPLIT_SAMPLES)) {
            const std::string extension = entry.path().extension().string();
            // Only data files are collected; their name files lie in the same folder, and each
            // library would otherwise be taken twice.
            if (extension == ".DAT" || extension == ".POG" || extension == ".SHP") {
                libraries.push_back(entry.path());
            }
        }
    }
    if (libraries.empty()) {
        GTEST_SKIP() << "no sample libraries in " ARTSPLIT_SAMPLES;
    }
    for (const fs::path& library : libraries) {
        SCOPED_TRACE(library.string());
        ScratchDir scratch;
        const RunResult listed = run_artexport({"--list", library.string()}, scratch.path());
        ASSERT_EQ(listed.exit_code, 0) << describe(listed);
        // The number of clips is taken from the program's own list, less its line of headings, so
        // that samples can be added without touching the test. The floor of 12 after it catches a
        // listing that stops early.
        const auto clips = std::count(listed.out.begin(), listed.out.end(), '\n') - 1;
        EXPECT_GE(clips, 12);

        const RunResult result = run_artexport({"-f", "all", "-o", "out", "--sheet", "sheet.png", library.string()},
                                               scratch.path());
        EXPECT_EQ(result.exit_code, 0) << describe(result);
        // "all" stands for five formats, so there are five files for each clip. A count that fits
        // also shows that no two clips were given the same file name, since one file would then
        // have replaced the other.
        EXPECT_EQ(export_test::files_under(scratch / "out").size(), static_cast<std::size_t>(5 * clips));
        EXPECT_TRUE(contains(result.err, "exported " + std::to_string(clips) + " clips as png, pcx, pic, basic, bsv to out/ (0 failed)"))
            << result.err;
    }
}

}  // namespace
