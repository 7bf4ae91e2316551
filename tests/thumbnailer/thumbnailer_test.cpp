// The thumbnailer: the size it fits a sheet to, how it shrinks one, and the program on the samples,
// on every bad input, and on files that are no library, where it writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bad_libraries.h"
#include "png_reader.h"
#include "test_support.h"
#include "thumbnail.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunResult;

RunResult run_thumbnailer(const std::vector<std::string>& args)
{
    RunOptions options;
    options.args = args;
    options.timeout_seconds = 20;
    return test_support::run_program(THUMBNAILER, options);
}

// Every file below folder with its bytes.
std::map<std::string, test_support::Bytes> contents_of(const fs::path& folder)
{
    std::map<std::string, test_support::Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path relative = fs::relative(entry.path(), folder);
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
    const GreyPicture picture{4, 2, {0, 0, 255, 255, 10, 30, 100, 200}};

    const GreyPicture halved = resample(picture, 2, 1);
    EXPECT_EQ(halved.levels, (std::vector<std::uint8_t>{(0 + 0 + 10 + 30 + 2) / 4, (255 + 255 + 100 + 200 + 2) / 4}));

    const GreyPicture same = resample(picture, 4, 2);
    EXPECT_EQ(same.levels, picture.levels);

    const GreyPicture doubled = resample(picture, 8, 4);
    ASSERT_EQ(doubled.levels.size(), 32u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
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
            const std::uint8_t level = picture->rgb[static_cast<std::size_t>(y * picture->width + x) * 3];
            dark[x * 3 / picture->width] += level < 128;
            light += level > 200;
        }
    }
    for (int third = 0; third < 3; ++third) {
        EXPECT_GT(dark[third], 0) << "no clip in third " << third;
    }
    EXPECT_GT(light, picture->width * picture->height / 2);
    EXPECT_EQ(fs::directory_iterator(scratch.path())->path(), output);  // nothing else written
}

INSTANTIATE_TEST_SUITE_P(Samples, ThumbnailOfSample,
                         testing::Values(SampleCase{"ANIMALS.DAT", 128}, SampleCase{"ANIMALS.NAM", 256},
                                         SampleCase{"PARTY.POG", 256}, SampleCase{"PARTY.PNM", 64},
                                         SampleCase{"BORDERS.SHP", 512}, SampleCase{"BORDERS.SDR", 128}),
                         [](const testing::TestParamInfo<SampleCase>& param_info) {
                             std::string name = param_info.param.file;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name + "_" + std::to_string(param_info.param.size);
                         });

// ---- The program on bad inputs -----------------------------------------------------------------------

// Runs the thumbnailer on input, found in folder, into an output folder of its own, and checks that
// the library's folder is left as it was.
RunResult thumbnail_in(const fs::path& folder, const std::string& input, const fs::path& out_folder)
{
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
            if (name.rfind(std::string(bad.base) + ".", 0) == 0) {
                fs::copy_file(entry.path(), scratch / "in" / name);
                files.push_back(name);
            }
        }
        ASSERT_EQ(files.size(), 2u);
        for (const std::string& file : files) {
            SCOPED_TRACE(file);
            fs::remove_all(scratch / "out");
            fs::create_directories(scratch / "out");
            const RunResult run = thumbnail_in(scratch / "in", file, scratch / "out");
            if (bad.outcome == ClipRead::damaged || bad.names.empty()) {
                EXPECT_EQ(run.exit_code, 1) << run.err;
                EXPECT_TRUE(fs::is_empty(scratch / "out"));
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
    fs::create_directories(in / "FOLDER.DAT");
    test_support::write_file(in / "FOLDER.NAM", std::string(16, 'A'));
    ASSERT_EQ(mkfifo((in / "PIPE.SHP").c_str(), 0600), 0);
    test_support::write_file(in / "PIPE.SDR", std::string(16, 'A'));
    fs::create_symlink("/dev/zero", in / "ZERO.SHP");
    test_support::write_file(in / "ZERO.SDR", std::string(16, 'A'));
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
        EXPECT_NE(run.err, "");
        EXPECT_TRUE(fs::is_empty(out));
    }
}

TEST(ThumbnailerCommandLine, AWrongOneWritesNothingAndEndsWith2)
{
    test_support::ScratchDir scratch;
    const std::string library = fs::path(ARTSPLIT_SAMPLES) / "ANIMALS.DAT";
    const std::string output = (scratch / "thumbnail.png").string();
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
    EXPECT_NE(entry.find("\nExec=artsplit-thumbnailer -s %s %i %o\n"), std::string::npos);
    EXPECT_NE(entry.find("\nTryExec=artsplit-thumbnailer\n"), std::string::npos);
    for (const char* kind : {"dat", "nam", "pog", "pnm", "shp", "sdr"}) {
        EXPECT_NE(entry.find(std::string("application/x-artsplit-") + kind + ";"), std::string::npos) << kind;
    }
}

}  // namespace
