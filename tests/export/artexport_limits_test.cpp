// artexport against the limits of the system and of PNG files: a limit on the size of files, a sheet
// too large for a PNG file, a sheet of a large library under a limit on memory, and allocations that
// fail wherever they are made.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "export_test_library.h"
#include "pdf_sheet.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using export_test::contains;
using export_test::describe;
using export_test::TestClip;
using test_support::Bytes;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

// Runs artexport under the shell's ulimit settings ("ulimit -f 2"), with SIGXFSZ at its default as
// a user's shell leaves it, so that what the program does about the signal itself is what shows.
RunResult run_limited(const std::string& limits, const std::vector<std::string>& args, const fs::path& cwd)
{
    std::signal(SIGXFSZ, SIG_DFL);  // the programs started from here inherit it
    RunOptions options;
    options.args = {"-c", limits + " && exec \"$0\" \"$@\"", export_test::artexport_program().string()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = cwd;
    return test_support::run_program("/bin/sh", options);
}

// A clip of random bits, which packs badly: its PNG file is larger than its 12 x 127 bytes.
TestClip noise_clip(const std::string& name)
{
    TestClip clip{name, 12, 127, 96, Bytes(12 * 127)};
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : clip.bits) {
        state = state * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return clip;
}

// The IHDR's width and height, and whether the file ends with its IEND chunk.
struct PngFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool ends = false;
};

PngFrame png_frame(const Bytes& png)
{
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
               png[at + 3];
    };
    PngFrame frame;
    if (png.size() < 45 || std::string(png.begin() + 12, png.begin() + 16) != "IHDR") {
        return frame;
    }
    frame.width = u32(16);
    frame.height = u32(20);
    frame.ends = std::string(png.end() - 8, png.end() - 4) == "IEND";
    return frame;
}

// ---- A limit on the size of files ----------------------------------------------------------------

// Past the limit a write fails: that file is told of and left out whole, an older file of its name
// keeps its bytes, the other files are written, and nothing partial or private is left anywhere.
TEST(ArtexportFileSizeLimit, AFilePastTheLimitIsToldAndTheRestAreWritten)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;  // of standard error, each whole
        std::vector<std::string> files;  // under the scratch folder afterwards
    };
    const std::vector<std::string> library{"LIM.SDR", "LIM.SHP"};
    auto with_library = [&](std::vector<std::string> files) {
        files.insert(files.end(), library.begin(), library.end());
        std::sort(files.begin(), files.end());
        return files;
    };
    const Case cases[] = {
        {{"-o", "out", "LIM.SHP"},
         {"artexport: out/NOISE.png: File too large", "exported 2 clips as png to out/ (1 failed)"},
         with_library({"out/", "out/NOISE.png", "out/TINY.png", "out/WEE.png"})},
        {{"--sheet", "sheet.png", "LIM.SHP"}, {"artexport: sheet.png: File too large"}, with_library({"out/", "out/NOISE.png"})},
        {{"-f", "png,pcx", "-o", "out", "--sheet", "out/sheet.png", "LIM.SHP"},
         {"artexport: out/NOISE.png: File too large", "artexport: out/NOISE.pcx: File too large",
          "artexport: out/sheet.png: File too large", "exported 2 clips as png, pcx to out/ (1 failed)"},
         with_library({"out/", "out/NOISE.png", "out/TINY.pcx", "out/TINY.png", "out/WEE.pcx", "out/WEE.png"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        ScratchDir scratch;
        export_test::write_shp_library(scratch.path(), "LIM",
                                       {export_test::lopsided_clip("TINY", 1, 1, 1), noise_clip("NOISE"),
                                        export_test::lopsided_clip("WEE", 2, 1, 2)});
        fs::create_directory(scratch / "out");
        test_support::write_file(scratch / "out" / "NOISE.png", std::string("an older file"));

        // 1,024 bytes: the small clips' files fit, the noisy clip's files and the sheet do not.
        const RunResult result = run_limited("ulimit -f 2", c.args, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(contains("\n" + result.err, "\n" + line + "\n")) << line << "\n" << describe(result);
        }
        EXPECT_EQ(export_test::files_under(scratch.path()), c.files);
        const Bytes older = test_support::read_file(scratch / "out" / "NOISE.png");
        EXPECT_EQ(std::string(older.begin(), older.end()), "an older file");
    }
}

// ---- A sheet too large for a PNG file ----------------------------------------------------------

// The sheet's size is known from a first reading of the library: one too large for PNG readers is
// refused in our own words before anything is written, and one just large enough is drawn.
TEST(ArtexportSheetSize, ASheetTooLargeIsRefusedBeforeAnythingIsWritten)
{
    ScratchDir scratch;
    // 100,000 standard clips, one clip again and again, in six columns at twice their size: 16,667
    // rows of cells 142 pixels apart, 2.4 million pixels high.
    const TestClip clip = export_test::lopsided_clip("CAT", 1);
    const std::vector<TestClip> one{clip};
    const Bytes data = export_test::dat_file(one);
    const Bytes name = export_test::name_file(one);
    Bytes all_data;
    Bytes all_names;
    for (int n = 0; n < 100000; ++n) {
        all_data.insert(all_data.end(), data.begin(), data.end());
        all_names.insert(all_names.end(), name.begin(), name.end());
    }
    test_support::write_file(scratch / "BIG.DAT", all_data);
    test_support::write_file(scratch / "BIG.NAM", all_names);

    const std::vector<std::string> cases[] = {
        {"--sheet", "big.png", "BIG.DAT"},
        {"-f", "pcx", "-o", "out", "--sheet", "big.png", "BIG.DAT"},
        {"--sheet", "big.png", "--columns", "100", "--sheet-scale", "64", "BIG.DAT"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[args.size() - 2]);
        RunOptions options;
        options.args = args;
        options.cwd = scratch.path();
        const RunResult result = test_support::run_program(export_test::artexport_program(), options);
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, "artexport: big.png: the sheet would be more than 1000000 pixels high, more than most "
                              "programs read of a PNG file; nothing is written (give more --columns or a smaller "
                              "--sheet-scale)\n");
        EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"BIG.DAT", "BIG.NAM"}));
    }
}

TEST(ArtexportSheetSize, ASheetOfAMillionPixelsHighIsDrawnAndOneMoreRowIsNot)
{
    // Clips 4 x 50 in one column: cells of 8 + 50 + 6 + 8 + 8 = 80 pixels, 88 apart, under the title's
    // 48 and above the margin's 16: 11,363 clips make a sheet of exactly 1,000,000 pixels high.
    for (const int clips : {11363, 11364}) {
        SCOPED_TRACE(std::to_string(clips) + " clips");
        ScratchDir scratch;
        const std::vector<TestClip> one{export_test::lopsided_clip("X", 1, 1, 50)};
        Bytes data;
        Bytes names;
        for (int n = 0; n < clips; ++n) {
            const Bytes record = export_test::shp_file(one);
            const Bytes name = export_test::name_file(one);
            data.insert(data.end(), record.begin(), record.end());
            names.insert(names.end(), name.begin(), name.end());
        }
        // The head says 4 pixels wide: the picture area is 4 x 50, narrower than any label.
        for (std::size_t at = 0; at < data.size(); at += 4 + 50 + 1) {
            data[at + 2] = 4;
        }
        test_support::write_file(scratch / "TALL.SHP", data);
        test_support::write_file(scratch / "TALL.SDR", names);

        RunOptions options;
        options.args = {"--sheet", "tall.png", "--columns", "1", "--sheet-scale", "1", "TALL.SHP"};
        options.cwd = scratch.path();
        const RunResult result = test_support::run_program(export_test::artexport_program(), options);
        if (clips == 11363) {
            ASSERT_EQ(result.exit_code, 0) << describe(result);
            EXPECT_EQ(result.err, "drew 11363 clips on the sheet tall.png\n");
            const PngFrame frame = png_frame(test_support::read_file(scratch / "tall.png"));
            EXPECT_EQ(frame.height, 1000000u);
            EXPECT_TRUE(frame.ends);
        } else {
            EXPECT_EQ(result.exit_code, 1) << describe(result);
            EXPECT_TRUE(contains(result.err, "artexport: tall.png: the sheet would be more than 1000000 pixels high"))
                << result.err;
            EXPECT_FALSE(fs::exists(scratch / "tall.png"));
        }
    }
}

// ---- Memory --------------------------------------------------------------------------------------

// A library of the one clip CAT, ONE.DAT, and MANY.DAT of that clip clips times over.
[[maybe_unused]] void write_one_and_many(const fs::path& folder, int clips)
{
    const std::vector<TestClip> one{export_test::lopsided_clip("CAT", 1)};
    export_test::write_dat_library(folder, "ONE", one);
    const Bytes data = export_test::dat_file(one);
    const Bytes name = export_test::name_file(one);
    Bytes all_data;
    Bytes all_names;
    for (int n = 0; n < clips; ++n) {
        all_data.insert(all_data.end(), data.begin(), data.end());
        all_names.insert(all_names.end(), name.begin(), name.end());
    }
    test_support::write_file(folder / "MANY.DAT", all_data);
    test_support::write_file(folder / "MANY.NAM", all_names);
}

// The least address space, to a megabyte, in which the sheet of ONE.DAT is drawn by
// draw_under(kilobytes, library); 0 when 4 GB are not enough.
[[maybe_unused]] long least_megabytes(const std::function<RunResult(long, const std::string&)>& draw_under)
{
    long low = 0;        // megabytes known too few
    long high = 4096;    // megabytes known enough
    if (draw_under(high * 1024, "ONE.DAT").exit_code != 0) {
        return 0;
    }
    while (high - low > 1) {
        const long middle = (low + high) / 2;
        (draw_under(middle * 1024, "ONE.DAT").exit_code == 0 ? high : low) = middle;
    }
    return high;
}

// The sheet is drawn a row of cells at a time: a large library needs hardly more memory than a
// small one. The limit is what a sheet of one clip needs, found by trying, and 12 MB more; the
// 40,000 clips of the large library hold 23 MB of pictures.
TEST(ArtexportMemory, ASheetOfALargeLibraryIsDrawnInLittleMoreMemoryThanOfASmallOne)
{
#ifdef ARTSPLIT_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit on it leaves";
#else
    ScratchDir scratch;
    write_one_and_many(scratch.path(), 40000);
    const std::vector<std::string> sheet_options{"--columns", "100", "--sheet-scale", "1"};
    auto draw_under = [&](long kilobytes, const std::string& library) {
        std::vector<std::string> args{"--sheet", "sheet.png"};
        args.insert(args.end(), sheet_options.begin(), sheet_options.end());
        args.push_back(library);
        return run_limited("ulimit -v " + std::to_string(kilobytes), args, scratch.path());
    };

    const long high = least_megabytes(draw_under);
    ASSERT_GT(high, 0);
    const RunResult result = draw_under((high + 12) * 1024, "MANY.DAT");
    ASSERT_EQ(result.exit_code, 0) << "within " << high + 12 << " MB\n" << describe(result);
    EXPECT_EQ(result.err, "drew 40000 clips on the sheet sheet.png\n");
    // 100 cells of 104 pixels and 99 gaps of 8 between margins of 16; 400 rows of cells 82 high, 8
    // apart, under the title's 48 and above the margin.
    const PngFrame frame = png_frame(test_support::read_file(scratch / "sheet.png"));
    EXPECT_EQ(frame.width, 16u + 100 * 104 + 99 * 8 + 16);
    EXPECT_EQ(frame.height, 48u + 400 * 82 + 399 * 8 + 16);
    EXPECT_TRUE(frame.ends);
#endif
}

// The PDF sheet goes to its file a page at a time: a large library needs hardly more memory than a
// small one, though its file (26 MB for these 30,000 clips) is larger than the 12 MB more that the
// drawing is given than the sheet of one clip needs.
TEST(ArtexportMemory, APdfSheetOfALargeLibraryIsWrittenAsItIsDrawnNotHeldInMemory)
{
#ifdef ARTSPLIT_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit on it leaves";
#else
    if (!pdf_sheets_built()) {
        GTEST_SKIP() << "this build draws no PDF sheet";
    }
    constexpr int clips = 30000;
    ScratchDir scratch;
    write_one_and_many(scratch.path(), clips);
    auto draw_under = [&](long kilobytes, const std::string& library) {
        return run_limited("ulimit -v " + std::to_string(kilobytes), {"--sheet", "sheet.pdf", library}, scratch.path());
    };

    const long high = least_megabytes(draw_under);
    ASSERT_GT(high, 0);
    const RunResult result = draw_under((high + 12) * 1024, "MANY.DAT");
    ASSERT_EQ(result.exit_code, 0) << "within " << high + 12 << " MB\n" << describe(result);
    EXPECT_EQ(result.err, "drew " + std::to_string(clips) + " clips on the sheet sheet.pdf\n");
    // The file whole: larger than the memory spared, every page of the count in it, and its end.
    const Bytes file = test_support::read_file(scratch / "sheet.pdf");
    EXPECT_GT(file.size(), std::size_t{12} << 20);
    const std::string pdf(file.begin(), file.end());
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("<< /Type /Page %"); at != std::string::npos; at = pdf.find("<< /Type /Page %", at + 1)) {
        ++pages;
    }
    EXPECT_GT(pages, 1u);
    EXPECT_TRUE(contains(pdf, "/Count " + std::to_string(pages) + "\n")) << pages << " pages";
    // Nothing left beside it.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"MANY.DAT", "MANY.NAM", "ONE.DAT", "ONE.NAM", "sheet.pdf"}));
#endif
}

// One sheet of many libraries is drawn as the sheet of one is, a row of pixels or a page at a time:
// what it keeps of each library is the size and heading of its part, not its clips. 300 libraries
// of 100 clips each are drawn within 12 MB more than the sheet of one clip.
TEST(ArtexportMemory, ASheetOfManyLibrariesIsDrawnInLittleMoreMemoryThanOfOne)
{
#ifdef ARTSPLIT_SANITIZE
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit on it leaves";
#else
    constexpr int libraries = 300;
    constexpr int clips = 100;
    ScratchDir scratch;
    write_one_and_many(scratch.path(), clips);
    fs::create_directory(scratch / "many");
    for (int n = 1; n <= libraries; ++n) {
        const std::string base = "many/LIB" + std::to_string(1000 + n);
        fs::copy_file(scratch / "MANY.DAT", scratch / (base + ".DAT"));
        fs::copy_file(scratch / "MANY.NAM", scratch / (base + ".NAM"));
    }
    struct Case {
        std::string sheet;
        std::vector<std::string> options;
    };
    std::vector<Case> cases{{"sheet.png", {"--columns", "100", "--sheet-scale", "1"}}};
    if (pdf_sheets_built()) {
        cases.push_back({"sheet.pdf", {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        auto draw_under = [&](long kilobytes, const std::string& library) {
            std::vector<std::string> args{"--sheet", c.sheet};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back(library);
            return run_limited("ulimit -v " + std::to_string(kilobytes), args, scratch.path());
        };
        const long high = least_megabytes(draw_under);
        ASSERT_GT(high, 0);
        const RunResult result = draw_under((high + 12) * 1024, "many");
        ASSERT_EQ(result.exit_code, 0) << "within " << high + 12 << " MB\n" << describe(result);
        EXPECT_EQ(result.err, "drew " + std::to_string(libraries * clips) + " clips of " + std::to_string(libraries) +
                                  " libraries on the sheet " + c.sheet + "\n");
        const Bytes file = test_support::read_file(scratch / c.sheet);
        if (c.sheet == "sheet.png") {
            // Each library's part a row of 100 cells under its heading.
            const PngFrame frame = png_frame(file);
            EXPECT_EQ(frame.width, 16u + 100 * 104 + 99 * 8 + 16);
            EXPECT_EQ(frame.height, libraries * (48u + 82 + 16));
            EXPECT_TRUE(frame.ends);
        } else {
            const std::string pdf(file.begin(), file.end());
            EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
            EXPECT_TRUE(contains(pdf, "/Count " + std::to_string(libraries * 4) + "\n"));  // 4 pages a library
        }
    }
#endif
}

// Wherever an allocation fails, artexport says so and ends with 1, never by a signal, and leaves no
// private folder or partial file behind. Each run has every allocation fail from one point on, for
// every point from the first allocation to the last.
TEST(ArtexportMemory, EveryFailedAllocationIsToldAndEndsWithExitCodeOne)
{
#ifdef ARTSPLIT_SANITIZE
    GTEST_SKIP() << "the sanitizers' runtime must come first among a program's libraries, before the one "
                    "that makes allocations fail";
#else
    const std::vector<std::string> runs[] = {
        {"-f", "all", "-o", "out", "--sheet", "sheet.png", "ART.DAT"},
        {"--sheet", "sheet.png", "ART.DAT"},
        {"--list", "ART.DAT"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args[0]);
        ScratchDir scratch;
        export_test::write_dat_library(scratch.path(), "ART",
                                       {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)});
        auto run_failing_after = [&](long allowed) {
            fs::remove_all(scratch / "out");
            fs::remove(scratch / "sheet.png");
            RunOptions options;
            options.args = args;
            options.cwd = scratch.path();
            options.env["LD_PRELOAD"] = FAILING_NEW_LIBRARY;
            options.env["FAILING_NEW_COUNT"] = (scratch / "count").string();
            if (allowed >= 0) {
                options.env["FAILING_NEW_AFTER"] = std::to_string(allowed);
            }
            options.timeout_seconds = 30;
            return test_support::run_program(export_test::artexport_program(), options);
        };

        const RunResult whole = run_failing_after(-1);
        ASSERT_EQ(whole.exit_code, 0) << describe(whole);
        const Bytes count = test_support::read_file(scratch / "count");
        const long allocations = std::stol(std::string(count.begin(), count.end()));
        ASSERT_GT(allocations, 0);

        int told = 0;
        for (long allowed = 0; allowed < allocations; ++allowed) {
            SCOPED_TRACE("allocations after the first " + std::to_string(allowed) + " fail");
            const RunResult r = run_failing_after(allowed);
            if (r.exit_code == 0) {
                // The threads took their turns otherwise, and the run asked for fewer allocations.
                EXPECT_EQ(r.err, whole.err);
                EXPECT_EQ(r.out, whole.out);
            } else {
                ASSERT_EQ(r.exit_code, 1) << describe(r);
                EXPECT_TRUE(r.err.size() >= 25 && r.err.compare(0, 11, "artexport: ") == 0 &&
                            contains(r.err, "out of memory"))
                    << describe(r);
                ++told;
            }
            for (const std::string& file : export_test::files_under(scratch.path())) {
                EXPECT_EQ(file.find("/."), std::string::npos) << file;
                EXPECT_NE(file[0], '.') << file;
            }
        }
        EXPECT_GT(told, 0);
    }
#endif
}

}  // namespace
