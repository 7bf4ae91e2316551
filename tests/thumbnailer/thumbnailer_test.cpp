// The thumbnailer: the size it fits a sheet to, how it shrinks one, and the program on the samples,
// on every bad input, and on files that are no library, where it writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bad_libraries.h"
#include "png_reader.h"
#include "test_support.h"
#include "thumbnail.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunResult;

// Checks the thumbnailer at two levels: fit_to and resample are called directly, and the built
// program is run as a child process whose exit code, messages and files are then examined. Runs go
// through run_thumbnailer, apart from the test for unreadable files, which has to give up
// privileges first. Results are written below a ScratchDir, and many tests compare a folder before
// and after a run to show that it was left alone. The exit codes expected are 0 for a thumbnail
// written or help printed, 1 for a library or output that cannot be used and 2 for a wrong command
// line.
RunResult run_thumbnailer(const std::vector<std::string>& args)
{
    RunOptions options;
    options.args = args;
    // Some inputs below never come to an end, such as a FIFO without a writer or a link to
    // /dev/zero, so a run needs a limit for the test to finish.
    options.timeout_seconds = 20;
    return test_support::run_program(THUMBNAILER, options);
}

// Every file below folder with its bytes.
std::map<std::string, test_support::Bytes> contents_of(const fs::path& folder)
{
    // Keyed by path, so two maps compare equal whatever order the file system lists its entries
    // in.
    std::map<std::string, test_support::Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // fs::relative resolves symbolic links, so a link is entered under the path of its target
        // and not under its own name.
        const fs::path relative = fs::relative(entry.path(), folder);
        // Only regular files are opened: reading a FIFO would block, and a link to /dev/zero would
        // never end. Folders and such entries stand in the map with no bytes, so their coming or
        // going is still noticed.
        files[relative.string()] =
            entry.is_regular_file() ? test_support::read_file(entry.path()) : test_support::Bytes{};
    }
    return files;
}

// ---- Fitting and shrinking -----------------------------------------------------------------------

TEST(ThumbnailFit, TheLongerSideTakesTheSizeAndTheOtherKeepsTheProportion)
{
    struct Case {
        int width, height, size, fitted_width, fitted_height;
    };
    // The shorter side is not simply cut off: 106.7 has to give 107, not 106. For 1000 x 1 the sum
    // is 1 * 128 / 1000 = 0.128, which must still come out as 1, since a picture without rows
    // could not be drawn.
    const Case cases[] = {
        {360, 300, 128, 128, 107},  // 300 * 128 / 360 = 106.7
        {300, 360, 128, 107, 128},
        {100, 100, 256, 256, 256},  // enlarged
        {1000, 1, 128, 128, 1},     // never less than a pixel
        {88, 52, 88, 88, 52},       // already the size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " to " + std::to_string(c.size));
        const FittedSize fitted = fit_to(c.width, c.height, c.size);
        EXPECT_EQ(fitted.width, c.fitted_width);
        EXPECT_EQ(fitted.height, c.fitted_height);
    }
}

TEST(ThumbnailResample, EachPixelIsTheMeanOfThoseItCoversOrThePixelUnderIt)
{
    // 4 x 2: a black and a white column pair in the top row, grey levels in the bottom one.
    const ThumbnailPicture picture{4, 2, {0, 0, 255, 255, 10, 30, 100, 200}};

    // Half the size each way, so one new pixel covers a block of 2 x 2 old ones, taken from both
    // rows.
    const ThumbnailPicture halved = resample(picture, 2, 1);
    // Adding 2, half the divisor, before dividing by 4 rounds to the nearest level: 42 / 4 gives
    // 10, and 812 / 4 gives 203 for a true mean of 202.5.
    EXPECT_EQ(halved.levels, (std::vector<std::uint8_t>{(0 + 0 + 10 + 30 + 2) / 4, (255 + 255 + 100 + 200 + 2) / 4}));

    const ThumbnailPicture same = resample(picture, 4, 2);
    EXPECT_EQ(same.levels, picture.levels);

    const ThumbnailPicture doubled = resample(picture, 8, 4);
    // The loop below indexes up to 31, so a wrong size has to end the test here.
    ASSERT_EQ(doubled.levels.size(), 32u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Enlarging repeats pixels without blending, so one old pixel fills a 2 x 2 block. For
            // x = 5, y = 3 the new index is 29 and the old one 1 * 4 + 2 = 6, level 100.
            EXPECT_EQ(doubled.levels[static_cast<std::size_t>(y * 8 + x)], picture.levels[static_cast<std::size_t>(y / 2 * 4 + x / 2)])
                << x << "," << y;
        }
    }
}

// ---- The program on the samples --------------------------------------------------------------------

struct SampleCase {
    const char* file;
    int size;
};

class ThumbnailOfSample : public testing::TestWithParam<SampleCase> {};

TEST_P(ThumbnailOfSample, IsAPngOfTheSizeAskedWithTheClipsOnIt)
{
    test_support::ScratchDir scratch;
    const fs::path output = scratch / "thumbnail.png";
    const RunResult run = run_thumbnailer(
        {"-s", std::to_string(GetParam().size), fs::path(ARTSPLIT_SAMPLES) / GetParam().file, output.string()});
    // Without a successful run there is no picture to decode, so the test stops here and shows
    // what the program said.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::optional<png_reader::Picture> picture = png_reader::decode(test_support::read_file(output));
    ASSERT_TRUE(picture);
    EXPECT_EQ(std::max(picture->width, picture->height), GetParam().size);
    EXPECT_LT(std::min(picture->width, picture->height), GetParam().size);  // a sheet of 3 x 3 cells is wider than tall

    // White paper with dark clips and labels on it: dark pixels in every third of the sheet's width.
    int dark[3] = {0, 0, 0};
    int light = 0;
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            // Three bytes a pixel, hence the factor 3 outside the pixel index; only the first of
            // the three is looked at.
            const std::uint8_t level = picture->rgb[static_cast<std::size_t>(y * picture->width + x) * 3];
            // Integer division sorts the columns into thirds 0 to 2: at width 128, x = 42 gives
            // 126 / 128 = 0, x = 43 gives 129 / 128 = 1 and x = 127 gives 2. The comparison adds 1
            // or 0; levels from 128 to 200 count as neither dark nor light.
            dark[x * 3 / picture->width] += level < 128;
            light += level > 200;
        }
    }
    for (int third = 0; third < 3; ++third) {
        EXPECT_GT(dark[third], 0) << "no clip in third " << third;
    }
    // Keeps a picture that is dark all over from passing, which the counts of dark pixels alone
    // would allow.
    EXPECT_GT(light, picture->width * picture->height / 2);
    EXPECT_EQ(fs::directory_iterator(scratch.path())->path(), output);  // nothing else written
}

INSTANTIATE_TEST_SUITE_P(Samples, ThumbnailOfSample,
                         testing::Values(SampleCase{"ANIMALS.DAT", 128}, SampleCase{"ANIMALS.NAM", 256},
                                         SampleCase{"PARTY.POG", 256}, SampleCase{"PARTY.PNM", 64},
                                         SampleCase{"BORDERS.SHP", 512}, SampleCase{"BORDERS.SDR", 128}),
                         [](const testing::TestParamInfo<SampleCase>& param_info) {
                             std::string name = param_info.param.file;
                             // GoogleTest takes only letters, digits and underscores in the names
                             // of parameterized tests, so the dot has to go: ANIMALS.DAT at 128
                             // becomes ANIMALS_DAT_128.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name + "_" + std::to_string(param_info.param.size);
                         });

// ---- The program on bad inputs -----------------------------------------------------------------------

// Runs the thumbnailer on input, found in folder, into an output folder of its own, and checks that
// the library's folder is left as it was.
RunResult thumbnail_in(const fs::path& folder, const std::string& input, const fs::path& out_folder)
{
    // Taken before the run, so that a file added, removed or changed beside the library shows up
    // as a difference. The output goes to another folder and must not lie below this one.
    const auto before = contents_of(folder);
    RunResult run = run_thumbnailer({"-s", "128", (folder / input).string(), (out_folder / "thumbnail.png").string()});
    EXPECT_EQ(contents_of(folder), before) << "the library's folder was written in";
    return run;
}

TEST(ThumbnailOfBadLibrary, IsWrittenOnlyWhereTheLibraryReadsWhole)
{
    for (const bad_inputs::BadLibrary& bad : bad_inputs::bad_libraries) {
        SCOPED_TRACE(bad.base);
        test_support::ScratchDir scratch;
        fs::create_directories(scratch / "in");
        fs::create_directories(scratch / "out");
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(ARTSPLIT_TEST_DATA "/bad")) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 tests for a prefix. The dot is part of it, so a base name that
            // begins another one does not pull in the other library's files.
            if (name.rfind(std::string(bad.base) + ".", 0) == 0) {
                fs::copy_file(entry.path(), scratch / "in" / name);
                files.push_back(name);
            }
        }
        // A library is a pair of files, and the loop below gives the program one and then the
        // other. A wrong count means the test data does not match the table, and the checks would
        // then prove little.
        ASSERT_EQ(files.size(), 2u);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            // Emptied before the second file of the pair too, or a thumbnail left by the first run
            // would be taken for one of the second.
            fs::remove_all(scratch / "out");
            fs::create_directories(scratch / "out");
            const RunResult run = thumbnail_in(scratch / "in", file, scratch / "out");
            // Two kinds of library give no thumbnail: one that is damaged, even if some clips
            // before the damage could be read, and one that reads whole but has no clips.
            if (bad.outcome == ClipRead::damaged || bad.names.empty()) {
                EXPECT_EQ(run.exit_code, 1) << run.err;
                EXPECT_TRUE(fs::is_empty(scratch / "out"));
                // Damage takes precedence: a damaged library with no names is expected to tell its
                // damage, and only an undamaged one without names is told to hold no clip.
                EXPECT_NE(run.err.find(bad.names.empty() && bad.outcome != ClipRead::damaged ? "holds no clip" : bad.damage),
                          std::string::npos)
                    << run.err;
            } else {
                // An odd library that reads whole, as ARTSPLIT shows it and artexport exports it.
                EXPECT_EQ(run.exit_code, 0) << run.err;
                EXPECT_TRUE(png_reader::decode(test_support::read_file(scratch / "out" / "thumbnail.png")));
            }
        }
    }
}

TEST(ThumbnailOfNoLibrary, WritesNothingAndFails)
{
    test_support::ScratchDir scratch;
    const fs::path in = scratch / "in";
    fs::create_directories(in);
    for (const char* picture : {"picture_0.PIC", "picture_3.PIC", "picture_header_larger.PIC"}) {
        fs::copy_file(fs::path(ARTSPLIT_TEST_DATA) / "bad" / picture, in / picture);
    }
    // A folder under the name of a data file, with a proper name file beside it, so the pair can
    // be asked for from either side.
    fs::create_directories(in / "FOLDER.DAT");
    test_support::write_file(in / "FOLDER.NAM", std::string(16, 'A'));
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so the program
    // must find out what it is without waiting on it.
    ASSERT_EQ(mkfifo((in / "PIPE.SHP").c_str(), 0600), 0);
    test_support::write_file(in / "PIPE.SDR", std::string(16, 'A'));
    // /dev/zero gives bytes without end, so reading the file to its end would never finish.
    fs::create_symlink("/dev/zero", in / "ZERO.SHP");
    test_support::write_file(in / "ZERO.SDR", std::string(16, 'A'));
    // The same endless file under a lower-case name and with no name file beside it.
    fs::create_symlink("/dev/zero", in / "zeros.dat");
    test_support::write_file(in / "EMPTY.DAT", std::string());
    test_support::write_file(in / "EMPTY.NAM", std::string());
    test_support::write_file(in / "NOTES.TXT", std::string("a text file\n"));

    const char* inputs[] = {"picture_0.PIC", "picture_3.PIC", "picture_header_larger.PIC", "FOLDER.DAT", "FOLDER.NAM",
                            "PIPE.SHP", "PIPE.SDR", "ZERO.SHP", "ZERO.SDR", "zeros.dat", "EMPTY.DAT", "NOTES.TXT",
                            "MISSING.DAT"};
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        const fs::path out = scratch / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const RunResult run = thumbnail_in(in, input, out);
        EXPECT_EQ(run.exit_code, 1) << run.err;  // also not killed by its limit of processor time
        // A prefix test again: the message has to begin with the program's name, whatever reason
        // follows.
        EXPECT_EQ(run.err.rfind("artsplit-thumbnailer: ", 0), 0u) << run.err;
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// ---- Where the thumbnail goes, and what is told ----------------------------------------------------

TEST(ThumbnailOutput, OneOfTheLibrarysOwnFilesIsRefusedByAnyNameAndLeftAsItIs)
{
    enum class Reach { itself, hard_link, symbolic_link };
    struct Case {
        const char* name;
        const char* file;  // of the library
        Reach reach;
        const char* role;
    };
    const Case cases[] = {
        {"the name file itself", "ANIMALS.NAM", Reach::itself, "name file"},
        {"the data file itself", "ANIMALS.DAT", Reach::itself, "data file"},
        {"a hard link to the name file", "ANIMALS.NAM", Reach::hard_link, "name file"},
        {"a hard link to the data file", "ANIMALS.DAT", Reach::hard_link, "data file"},
        {"a symbolic link to the name file", "ANIMALS.NAM", Reach::symbolic_link, "name file"},
        {"a symbolic link to the data file", "ANIMALS.DAT", Reach::symbolic_link, "data file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir scratch;
        fs::create_directories(scratch / "in");
        fs::create_directories(scratch / "out");
        for (const char* file : {"ANIMALS.DAT", "ANIMALS.NAM"}) {
            fs::copy_file(fs::path(ARTSPLIT_SAMPLES) / file, scratch / "in" / file);
        }
        // The plain case: the output path is the library file itself. The two branches below
        // replace it by another path that leads to the same file.
        fs::path output = scratch / "in" / c.file;
        if (c.reach == Reach::hard_link) {
            output = scratch / "out" / "thumbnail.png";
            // A hard link is an equal name for the same file, so nothing in its path shows that it
            // belongs to the library.
            fs::create_hard_link(scratch / "in" / c.file, output);
        } else if (c.reach == Reach::symbolic_link) {
            output = scratch / "out" / "thumbnail.png";
            // A relative target is resolved from the folder the link lies in, so it starts with a
            // step up from out.
            fs::create_symlink(fs::path("..") / "in" / c.file, output);
        }
        const auto before = contents_of(scratch.path());
        // The data file is the one asked for in all six cases, so those for the name file show
        // that the other half of the pair is protected as well.
        const RunResult run = run_thumbnailer({"-s", "64", (scratch / "in" / "ANIMALS.DAT").string(), output.string()});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        // The message names the output as it was given, even where that is a link, and the role of
        // the library file it leads to.
        EXPECT_EQ(run.err, "artsplit-thumbnailer: " + output.string() + ": this is the library's own " + c.role +
                               "; it is left as it is\n");
        EXPECT_EQ(contents_of(scratch.path()), before);
        for (const char* file : {"ANIMALS.DAT", "ANIMALS.NAM"}) {
            EXPECT_EQ(test_support::read_file(scratch / "in" / file), test_support::read_file(fs::path(ARTSPLIT_SAMPLES) / file))
                << file;
        }
        // The map above enters a link under its target, so a link that had been removed would
        // leave it unchanged; this check finds that.
        EXPECT_EQ(fs::is_symlink(output), c.reach == Reach::symbolic_link);
    }
}

TEST(ThumbnailerMessages, EachBeginsWithTheProgramsNameAndShowsNamesWithTheirControlBytesEscaped)
{
    struct Case {
        const char* name;
        std::string input;   // in the folder in
        std::string output;  // in the folder out
        std::string shown;   // the name told, in the folder in or out
        std::string reason;
    };
    // A control byte is to be shown as a backslash, an x and two upper-case hex digits, so the
    // single byte 0x1B becomes four characters, while the printable ones after it stay. Printed
    // raw, a sequence such as ESC [2J would be obeyed by a terminal and clear the screen.
    const Case cases[] = {
        {"a library that is not there", "\x1b]0;owned\x07.DAT", "t.png", "in/\\x1B]0;owned\\x07.DAT",
         "No such file or directory"},
        {"a data file that is a FIFO", "\x1b[5mPIPE.SHP", "t.png", "in/\\x1B[5mPIPE.SHP", "not a regular file"},
        {"a library that holds no clip", "\x1b[2JEMPTY.DAT", "t.png", "in/\\x1B[2JEMPTY.DAT", "the library holds no clip"},
        {"a file with no data file beside it", "\x1b[1mNOTES.TXT", "t.png", "in/\\x1B[1mNOTES.TXT",
         "no data file (POG, DAT or SHP) beside it: No such file or directory"},
        {"a library cut short in its second clip", "CUT.DAT", "t.png", "in/CUT.DAT",
         "damaged after clip 1: the data file ends inside a clip"},
        {"a symbolic link in the output's place", "ANIMALS.DAT", "\x1b[2J\x07.png", "out/\\x1B[2J\\x07.png",
         "a symbolic link is in the way; it is left as it is"},
        {"an output in no folder", "ANIMALS.DAT", "none/\x1b[2J.png", "out/none/\\x1B[2J.png", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::ScratchDir scratch;
        const fs::path in = scratch / "in";
        const fs::path out = scratch / "out";
        // All the files are made anew for each case, also those it does not use, so a case needs
        // to pick only its two paths.
        fs::create_directories(in);
        fs::create_directories(out);
        for (const char* file : {"ANIMALS.DAT", "ANIMALS.NAM"}) {
            fs::copy_file(fs::path(ARTSPLIT_SAMPLES) / file, in / file);
        }
        ASSERT_EQ(mkfifo((in / "\x1b[5mPIPE.SHP").c_str(), 0600), 0);
        test_support::write_file(in / "\x1b[5mPIPE.SDR", std::string(16, 'A'));
        test_support::write_file(in / "\x1b[2JEMPTY.DAT", std::string());
        test_support::write_file(in / "\x1b[2JEMPTY.NAM", std::string());
        test_support::write_file(in / "\x1b[1mNOTES.TXT", std::string("a text file\n"));
        const test_support::Bytes animals = test_support::read_file(in / "ANIMALS.DAT");
        // The first 1000 bytes end inside the second clip. The name file is copied whole, so the
        // shortage lies in the data file alone.
        test_support::write_file(in / "CUT.DAT", test_support::Bytes(animals.begin(), animals.begin() + 1000));
        fs::copy_file(in / "ANIMALS.NAM", in / "CUT.NAM");
        // The target does not exist, so the refusal has to come from the link itself and not from
        // a file behind it.
        fs::create_symlink("elsewhere.png", out / "\x1b[2J\x07.png");
        const RunResult run = run_thumbnailer({"-s", "64", (in / c.input).string(), (out / c.output).string()});
        EXPECT_EQ(run.exit_code, 1) << run.err;
        // The whole of the error output is compared, so a second line or a raw control byte would
        // fail as well.
        EXPECT_EQ(run.err, "artsplit-thumbnailer: " + (scratch / c.shown).string() + ": " + c.reason + "\n");
    }
}

TEST(ThumbnailerMessages, AFileOfTheLibraryThatMayNotBeReadIsNamedWithTheSystemsReason)
{
    std::string why_not;
    // File permissions do not hold back root, so the program must be run as an ordinary user;
    // where that cannot be done, the test is skipped with the reason.
    if (!test_support::can_run_unprivileged(why_not)) {
        GTEST_SKIP() << why_not;
    }
    for (const test_support::UnreadableLibraryCase& c : test_support::unreadable_library_cases("ANIMALS")) {
        SCOPED_TRACE(c.unreadable + " unreadable, thumbnail of " + c.argument);
        test_support::ScratchDir scratch;
        for (const char* file : {"ANIMALS.DAT", "ANIMALS.NAM"}) {
            fs::copy_file(fs::path(ARTSPLIT_SAMPLES) / file, scratch / file);
        }
        fs::permissions(scratch / c.unreadable, fs::perms::none);
        // The other user must be able to enter the folder and write in it, so that the unreadable
        // file is the only thing that can stop the run.
        fs::permissions(scratch.path(), fs::perms::all);
        RunOptions options;
        options.args = {"-s", "64", (scratch / c.argument).string(), (scratch / "t.png").string()};
        const RunResult run = test_support::run_program_unprivileged(THUMBNAILER, options);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        // The file named is the one that may not be read, which need not be the one given on the
        // command line.
        EXPECT_EQ(run.err, "artsplit-thumbnailer: " + (scratch / c.unreadable).string() + ": Permission denied\n");
        EXPECT_FALSE(fs::exists(scratch / "t.png"));
    }
}

TEST(ThumbnailerCommandLine, AWrongOneWritesNothingAndEndsWith2)
{
    test_support::ScratchDir scratch;
    const std::string library = fs::path(ARTSPLIT_SAMPLES) / "ANIMALS.DAT";
    const std::string output = (scratch / "thumbnail.png").string();
    // The sizes 0 and 4097 are out of range, 12a starts with digits but is no number as a whole,
    // and the last line has -s with no value after it. The library is a good one, so only the
    // command line can be the cause of failure.
    const std::vector<std::vector<std::string>> command_lines = {
        {},
        {library, output},
        {"-s", "128", library},
        {"-s", "0", library, output},
        {"-s", "4097", library, output},
        {"-s", "12a", library, output},
        {"-s", "", library, output},
        {"-s", "128", library, output, "extra"},
        {library, output, "-s"},
    };
    for (const auto& args : command_lines) {
        std::string shown;
        for (const std::string& arg : args) {
            // The quotes make an empty argument visible in the trace of a failed test.
            shown += " '" + arg + "'";
        }
        SCOPED_TRACE(shown);
        const RunResult run = run_thumbnailer(args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find("Usage: artsplit-thumbnailer"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

TEST(ThumbnailerCommandLine, HelpAndVersionGoToStandardOutputWithExitZeroAndWriteNothing)
{
    test_support::ScratchDir scratch;
    const std::string library = fs::path(ARTSPLIT_SAMPLES) / "ANIMALS.DAT";
    const std::string output = (scratch / "thumbnail.png").string();
    const std::string version = std::string("artsplit-thumbnailer ") + THUMBNAILER_VERSION_TEXT + "\n";
    struct Case {
        std::vector<std::string> args;
        bool help;  // else the version
    };
    // The last case is a complete and valid request followed by --version: the version is printed
    // and the thumbnail is not made.
    const Case cases[] = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"--version"}, false},
        {{"-V"}, false},
        {{"-s", "128", library, output, "--version"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult run = run_thumbnailer(c.args);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        if (c.help) {
            // Help has to begin with the usage line; the rest is only searched for the long
            // options, so its wording can change freely.
            EXPECT_EQ(run.out.rfind("Usage: artsplit-thumbnailer -s SIZE LIBRARY OUTPUT\n", 0), 0u) << run.out;
            for (const char* option : {"--size", "--help", "--version"}) {
                EXPECT_NE(run.out.find(option), std::string::npos) << option;
            }
        } else {
            EXPECT_EQ(run.out, version);
        }
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

// The .thumbnailer file runs the installed program on every library type the desktop entry takes.
TEST(ThumbnailerEntry, RunsTheProgramOnEveryLibraryType)
{
    const test_support::Bytes bytes = test_support::read_file(THUMBNAILER_ENTRY);
    const std::string entry(bytes.begin(), bytes.end());
    EXPECT_EQ(entry.rfind("[Thumbnailer Entry]\n", 0), 0u);
    // The newlines at both ends make this match a whole line. Without the first one, Exec= would
    // also be found inside TryExec=. The desktop puts the size, the input path and the output path
    // in place of %s, %i and %o, in the order the program takes them.
    EXPECT_NE(entry.find("\nExec=artsplit-thumbnailer -s %s %i %o\n"), std::string::npos);
    EXPECT_NE(entry.find("\nTryExec=artsplit-thumbnailer\n"), std::string::npos);
    for (const char* kind : {"dat", "nam", "pog", "pnm", "shp", "sdr"}) {
        // The semicolon ends an entry of the list, so a longer type that merely begins the same
        // does not count.
        EXPECT_NE(entry.find(std::string("application/x-artsplit-") + kind + ";"), std::string::npos) << kind;
    }
}

}  // namespace
