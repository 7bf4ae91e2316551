// The printable sheet: a PDF file read back by real readers (poppler's pdftoppm draws its pages,
// pdfinfo and pdftotext tell its paper, pages and text), with every clip's pixels found on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export_options.h"
#include "export_test_library.h"
#include "pdf_sheet.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using export_test::contains;
using export_test::describe;
using export_test::run_artexport;
using export_test::TestClip;
using test_support::Bytes;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

// The three tools are looked for by the same fixed paths that run_tool builds, so a test past this
// check can draw, query and read text without asking again.
bool have_poppler()
{
    return fs::exists("/usr/bin/pdftoppm") && fs::exists("/usr/bin/pdfinfo") && fs::exists("/usr/bin/pdftotext");
}

// Puts /usr/bin/ before the name instead of searching PATH, so the tool that runs is the one
// have_poppler looked for.
RunResult run_tool(const std::string& tool, const std::vector<std::string>& args)
{
    RunOptions options;
    options.args = args;
    return test_support::run_program("/usr/bin/" + tool, options);
}

// One page as pdftoppm draws it in grey: width, height and a byte a pixel.
struct Page {
    int width = 0;
    int height = 0;
    Bytes grey;
    // A point off the page counts as white, so clips_on can look above the top row or run past the
    // right edge without a test of its own. The bounds come before the index because a negative y
    // cast to size_t would be huge. Grey 127 is black, 128 is white.
    bool black(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height &&
               grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x] < 128;
    }
};

Page draw_page(const fs::path& pdf, int page, int resolution, const fs::path& scratch)
{
    const fs::path prefix = scratch / ("page" + std::to_string(page));
    // The same number for -f and -l draws one page, and -singlefile keeps pdftoppm from adding a
    // page number to the prefix, so the name is known beforehand: page 2 gives page2.pgm.
    const RunResult drawn = run_tool("pdftoppm", {"-gray", "-r", std::to_string(resolution), "-f", std::to_string(page),
                                                  "-l", std::to_string(page), "-singlefile", pdf.string(), prefix.string()});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.err;
    const Bytes file = test_support::read_file(prefix.string() + ".pgm");
    // "P5\nW H\n255\n" then the pixels.
    std::istringstream head(std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file.size(), 64))));
    std::string magic;
    int most = 0;
    Page out;
    head >> magic >> out.width >> out.height >> most;
    EXPECT_EQ(magic, "P5");
    // After the last >> the stream stands on the newline that ends the header, and the pixels
    // begin one byte further. For a header of 1191 1684 and 255, tellg gives 16 and the pixels
    // start at 17.
    const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
    out.grey.assign(file.begin() + static_cast<std::ptrdiff_t>(start), file.end());
    // This also proves the header was cut at the right byte, as a start one off would leave one
    // byte too many or too few. Page::black relies on the two sizes agreeing.
    EXPECT_EQ(out.grey.size(), static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    return out;
}

// The clips found on the page, each clip pixel drawn as zoom x zoom_tall device pixels (zoom x zoom
// where zoom_tall is 0): a clip's full top row is a run of exactly its width of black, with no black
// above it; the clip is there when the middle of every one of its pixels is what the clip holds. The
// indexes of the clips found.
std::multiset<std::size_t> clips_on(const Page& page, const std::vector<TestClip>& clips, int zoom, int zoom_tall = 0)
{
    const int tall = zoom_tall > 0 ? zoom_tall : zoom;
    std::multiset<std::size_t> found;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width;) {
            if (!page.black(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (page.black(x, y)) {
                ++x;
            }
            if (page.black(start, y - 1)) {
                continue;
            }
            for (std::size_t i = 0; i < clips.size(); ++i) {
                const TestClip& clip = clips[i];
                if (x - start != clip.width * zoom) {
                    continue;
                }
                bool same = true;
                for (int cy = 0; cy < clip.rows && same; ++cy) {
                    for (int cx = 0; cx < clip.width && same; ++cx) {
                        same = page.black(start + cx * zoom + zoom / 2, y + cy * tall + tall / 2) == clip.ink(cx, cy);
                    }
                }
                if (same) {
                    found.insert(i);
                }
            }
        }
    }
    return found;
}

// Gives the value of the first "key:" in pdfinfo's output without the spaces that line it up, so
// "Pages:   2" gives "2". A missing key gives an empty string, which then fails the caller's
// comparison.
std::string info_line(const std::string& info, const std::string& key)
{
    const std::size_t at = info.find(key + ":");
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t end = info.find('\n', at);
    // The 1 is the colon. With "Pages" found at 40 and the newline at 63, the value starts at 46
    // and is 17 characters long, leading spaces included.
    std::string value = info.substr(at + key.size() + 1, end - at - key.size() - 1);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// The tests that read the sheet's pages back: they need the module and poppler's tools.
class ArtexportPdfPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pdf_sheets_built()) {
            GTEST_SKIP() << "this build draws no PDF sheet";
        }
        if (!have_poppler()) {
            GTEST_SKIP() << "poppler-utils is not installed";
        }
    }
};

// Sixty clips, each of its own, of three sizes, from seed on.
std::vector<TestClip> sixty_clips(int seed)
{
    std::vector<TestClip> clips;
    for (int i = 0; i < 60; ++i) {
        const int row_bytes = i % 3 == 0 ? 11 : i % 3 == 1 ? 4 : 2;
        const int rows = i % 3 == 0 ? 52 : i % 3 == 1 ? 30 : 12;
        clips.push_back(export_test::lopsided_clip("C" + std::to_string(100 + i), seed + i, row_bytes, rows));
    }
    return clips;
}

// artexport's sheet zoo.pdf of the library in folder, drawn with those options.
RunResult draw_pdf_sheet(const fs::path& folder, const std::vector<std::string>& options, const std::string& library)
{
    std::vector<std::string> args{"--sheet", "zoo.pdf"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(library);
    return run_artexport(args, folder);
}

TEST_F(ArtexportPdfPages, PagesOfPaperHoldEveryClipsPixelsAndItsNumberAndName)
{
    struct Case {
        std::vector<std::string> paper_and_dpi;
        int resolution;  // pdftoppm's, a whole multiple of the dpi
        int zoom;
        std::string size;  // pdfinfo's page size
        std::string pages;
    };
    const Case cases[] = {
        {{}, 144, 2, "595.276 x 841.89 pts (A4)", "2"},  // a4 at 72 dpi
        {{"--paper", "letter", "--dpi", "144"}, 288, 2, "612 x 792 pts (letter)", "1"},
        {{"--paper=a4", "--dpi=36"}, 108, 3, "595.276 x 841.89 pts (A4)", "6"},
    };
    ScratchDir scratch;
    std::vector<TestClip> clips = sixty_clips(1);
    clips[7].name = "caf\x82 & <b>";  // a name of the PC's own characters
    export_test::write_shp_library(scratch.path(), "ZOO", clips);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.size + " at resolution " + std::to_string(c.resolution));
        fs::remove(scratch / "zoo.pdf");
        const RunResult result = draw_pdf_sheet(scratch.path(), c.paper_and_dpi, "ZOO.SHP");
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        EXPECT_EQ(result.err, "drew 60 clips on the sheet zoo.pdf\n");
        EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.SDR", "ZOO.SHP", "zoo.pdf"}));

        const RunResult info = run_tool("pdfinfo", {(scratch / "zoo.pdf").string()});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        EXPECT_EQ(info_line(info.out, "Page size"), c.size);
        ASSERT_EQ(info_line(info.out, "Pages"), c.pages);

        const ScratchDir pages;
        std::multiset<std::size_t> found;
        for (int page = 1; page <= std::stoi(c.pages); ++page) {
            const std::multiset<std::size_t> on_page = clips_on(draw_page(scratch / "zoo.pdf", page, c.resolution, pages.path()),
                                                                clips, c.zoom);
            EXPECT_FALSE(on_page.empty()) << "page " << page;
            found.insert(on_page.begin(), on_page.end());
        }
        std::multiset<std::size_t> every;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            every.insert(i);
        }
        EXPECT_EQ(found, every);  // each clip once, whole

        const RunResult text = run_tool("pdftotext", {"-enc", "UTF-8", (scratch / "zoo.pdf").string(), "-"});
        ASSERT_EQ(text.exit_code, 0) << text.err;
        EXPECT_TRUE(contains(text.out, "ZOO.SHP")) << text.out;
        EXPECT_TRUE(contains(text.out, "60 clips")) << text.out;
        EXPECT_TRUE(contains(text.out, "page " + c.pages + " of " + c.pages)) << text.out;
        EXPECT_TRUE(contains(text.out, "1 C100")) << text.out;
        EXPECT_TRUE(contains(text.out, "60 C159")) << text.out;
        EXPECT_TRUE(contains(text.out, "8 caf\u00e9 & <b>")) << text.out;
    }
}

// With --proportions a clip pixel prints as tall as they make it: printed, 2 x 3 dots of a printer of
// --dpi dots an inch (at 72, 88 x 52 pixels print 176 x 156 points, 2.44 x 2.17 inches); screen, 1.2
// times as tall as wide.
TEST_F(ArtexportPdfPages, ClipsPrintInTheProportionsAsked)
{
    struct Case {
        std::vector<std::string> options;
        int resolution;  // pdftoppm's
        int wide;        // device pixels a clip pixel at that resolution
        int tall;
    };
    const Case cases[] = {
        {{"--proportions", "square"}, 144, 2, 2},
        {{"--proportions", "printed"}, 72, 2, 3},                 // 176 x 156 points for 88 x 52
        {{"--proportions", "printed", "--dpi", "144"}, 144, 2, 3},  // half that size, twice the dots
        {{"--proportions", "screen", "--dpi", "60"}, 300, 5, 6},  // 1.2 x 1.44 points a pixel
    };
    ScratchDir scratch;
    const std::vector<TestClip> clips = export_test::ant_and_bee();
    export_test::write_shp_library(scratch.path(), "ZOO", clips);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1] + " at resolution " + std::to_string(c.resolution));
        fs::remove(scratch / "zoo.pdf");
        const RunResult result = draw_pdf_sheet(scratch.path(), c.options, "ZOO.SHP");
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const ScratchDir pages;
        const Page page = draw_page(scratch / "zoo.pdf", 1, c.resolution, pages.path());
        EXPECT_EQ(clips_on(page, clips, c.wide, c.tall), (std::multiset<std::size_t>{0, 1}));
        if (c.wide != c.tall) {
            EXPECT_TRUE(clips_on(page, clips, c.wide).empty());  // not drawn square
        }
    }
}

// The text of one page as pdftotext reads it in the order it was drawn.
std::string page_text(const fs::path& pdf, int page)
{
    const RunResult text = run_tool("pdftotext", {"-raw", "-enc", "UTF-8", "-f", std::to_string(page), "-l",
                                                  std::to_string(page), pdf.string(), "-"});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    return text.out;
}

// Several libraries make one PDF file: each library on pages of its own, every page headed with
// where the library was found, its kind and clips, and the page's number of all the file's pages; a
// damaged library's clips before the damage, the damage told under its heading on its pages.
TEST_F(ArtexportPdfPages, SeveralLibrariesAreOneFileEachOnPagesOfItsOwnNumberedThrough)
{
    ScratchDir scratch;
    const std::vector<TestClip> zoo = sixty_clips(1);
    const std::vector<TestClip> birds{export_test::lopsided_clip("OWL", 70)};
    const std::vector<TestClip> dmg{export_test::lopsided_clip("ANT", 80), export_test::lopsided_clip("BEE", 81),
                                    export_test::lopsided_clip("COW", 82)};
    fs::create_directories(scratch / "disk");
    export_test::write_shp_library(scratch / "disk", "ZOO", zoo);
    export_test::write_dat_library(scratch.path(), "BIRDS", birds);
    export_test::write_dat_library(scratch / "disk", "DMG", dmg);
    fs::resize_file(scratch / "disk/DMG.DAT", 2 * 11 * 52 + 300);  // the third clip cut short

    const RunResult result = run_artexport({"--sheet", "all.pdf", "disk", "BIRDS.NAM"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    const std::string damage = "the data file ends inside a clip after clip 2; the rest is not read";
    EXPECT_EQ(result.err, "artexport: disk/DMG.DAT: " + damage + "\ndrew 63 clips of 3 libraries on the sheet all.pdf\n");
    EXPECT_EQ(export_test::files_under(scratch.path()),
              (std::vector<std::string>{"BIRDS.DAT", "BIRDS.NAM", "all.pdf", "disk/", "disk/DMG.DAT", "disk/DMG.NAM",
                                        "disk/ZOO.SDR", "disk/ZOO.SHP"}));

    const fs::path pdf = scratch / "all.pdf";
    const RunResult info = run_tool("pdfinfo", {pdf.string()});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    ASSERT_EQ(info_line(info.out, "Pages"), "4");
    // The folder's libraries in the order of their names, then the one named.
    const std::string firsts[] = {
        "disk/DMG.DAT DAT library 2 clips page 1 of 4\n" + damage + "\n1 ANT 2 BEE\n",
        "disk/ZOO.SHP SHP library 60 clips page 2 of 4\n1 C100",
        "disk/ZOO.SHP SHP library 60 clips page 3 of 4\n",
        "BIRDS.DAT DAT library 1 clip page 4 of 4\n1 OWL\n",
    };
    // Each library's clips on its own pages, each once, whole; of the damaged one the two before
    // the damage.
    const std::vector<TestClip> dmg_drawn{dmg[0], dmg[1]};
    const std::vector<TestClip>* of_page[] = {&dmg_drawn, &zoo, &zoo, &birds};
    std::map<const std::vector<TestClip>*, std::multiset<std::size_t>> found;
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::string text = page_text(pdf, page);
        EXPECT_EQ(text.rfind(firsts[page - 1], 0), 0u) << text;
        const ScratchDir pages;
        const std::multiset<std::size_t> on_page =
            clips_on(draw_page(pdf, page, 144, pages.path()), *of_page[page - 1], 2);
        EXPECT_FALSE(on_page.empty());
        found[of_page[page - 1]].insert(on_page.begin(), on_page.end());
    }
    for (const std::vector<TestClip>* library : {&dmg_drawn, &zoo, &birds}) {
        std::multiset<std::size_t> every;
        for (std::size_t i = 0; i < library->size(); ++i) {
            every.insert(i);
        }
        EXPECT_EQ(found[library], every) << library->front().name;
    }
}

// The grid of cells lies in the middle of the page's width: its margins left and right, as a reader
// draws the page, are the same, on either paper and as many columns as the dpi makes.
TEST_F(ArtexportPdfPages, TheGridLiesInTheMiddleOfThePage)
{
    struct Case {
        std::vector<std::string> paper_and_dpi;
        int clips;
    };
    const Case cases[] = {
        {{}, 60},
        {{"--paper", "letter"}, 60},
        {{"--dpi", "144"}, 60},
        {{"--paper", "letter", "--dpi", "50"}, 60},
        {{"--paper", "letter"}, 2},  // fewer clips than the paper has room for in a row
    };
    ScratchDir scratch;
    const std::vector<TestClip> clips = sixty_clips(1);
    for (const Case& c : cases) {
        std::string trace;
        for (const std::string& arg : c.paper_and_dpi) {
            trace += arg + " ";
        }
        SCOPED_TRACE(trace + std::to_string(c.clips) + " clips");
        export_test::write_shp_library(scratch.path(), "ZOO", {clips.begin(), clips.begin() + c.clips});
        const RunResult result = draw_pdf_sheet(scratch.path(), c.paper_and_dpi, "ZOO.SHP");
        ASSERT_EQ(result.exit_code, 0) << describe(result);

        // Drawn at 144 pixels an inch, two a point: the leftmost and rightmost of any ink or grey.
        const ScratchDir pages;
        const Page page = draw_page(scratch / "zoo.pdf", 1, 144, pages.path());
        int left = page.width;
        int right = -1;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                if (page.grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width) + x] < 250) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, left);
        const int right_margin = page.width - 1 - right;
        EXPECT_GE(left, 72);  // half an inch at the least
        EXPECT_LE(std::abs(left - right_margin), 2) << "left " << left << ", right " << right_margin;
    }
}

TEST(ArtexportPdfSheet, AClipTooLargeForThePaperIsRefusedBeforeAnythingIsWritten)
{
    if (!pdf_sheets_built()) {
        GTEST_SKIP() << "this build draws no PDF sheet";
    }
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
    // 88 pixels at 10 an inch: 8.8 inches, wider than a4 within its margins.
    const RunResult result = run_artexport({"-o", "out", "--sheet", "zoo.pdf", "--dpi", "10", "ZOO.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artexport: zoo.pdf: the largest clip does not go on a4 paper at 10 dpi; nothing is "
                          "written (give a larger --dpi)\n");
    // Neither zoo.pdf nor a clip's file in out may be there, so the refusal has to come before the
    // clips are exported.
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM"}));
    // At 13 dpi it goes, a page of its own.
    EXPECT_EQ(run_artexport({"--sheet", "zoo.pdf", "--dpi", "13", "ZOO.DAT"}, scratch.path()).exit_code, 0);
    EXPECT_TRUE(fs::is_regular_file(scratch / "zoo.pdf"));
}

// Runs just where the tests above skip, so each kind of build has its own behaviour checked.
TEST(ArtexportPdfSheet, ABuildWithoutCairoSaysSoAndWritesNothing)
{
    if (pdf_sheets_built()) {
        GTEST_SKIP() << "this build draws PDF sheets";
    }
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
    const RunResult result = run_artexport({"-o", "out", "--sheet", "zoo.pdf", "ZOO.DAT"}, scratch.path());
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    EXPECT_EQ(result.err, "artexport: zoo.pdf: this build of artexport draws no PDF sheet (it was built without "
                          "cairo); nothing is written\n");
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM"}));
}

// cairo comes in with the module alone, loaded when a PDF sheet is asked for: a copy of artexport
// without its module beside it still runs, and says why it draws no PDF sheet.
TEST(ArtexportPdfSheet, TheModuleAloneLinksCairoAndAProgramWithoutItSaysWhy)
{
    const RunResult ldd = run_tool("ldd", {export_test::artexport_program().string()});
    ASSERT_EQ(ldd.exit_code, 0) << ldd.err;
    // Stands before the skip because the program itself must be free of cairo in either kind of
    // build.
    EXPECT_FALSE(contains(ldd.out, "libcairo")) << ldd.out;
    if (!pdf_sheets_built()) {
        GTEST_SKIP() << "this build draws no PDF sheet";
    }
    // The module lies in the program's own folder, which is why the lone copy made below does not
    // find it.
    const fs::path module = export_test::artexport_program().parent_path() / pdf_module_file;
    const RunResult module_ldd = run_tool("ldd", {module.string()});
    EXPECT_TRUE(contains(module_ldd.out, "libcairo.so")) << module_ldd.out;

    ScratchDir scratch;
    fs::copy_file(export_test::artexport_program(), scratch / "artexport");
    fs::permissions(scratch / "artexport", fs::perms::owner_all);
    export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
    RunOptions options;
    options.args = {"-o", "out", "--sheet", "zoo.pdf", "ZOO.DAT"};
    options.cwd = scratch.path();
    const RunResult result = test_support::run_program(scratch / "artexport", options);
    EXPECT_EQ(result.exit_code, 1) << describe(result);
    // rfind from position 0 asks whether the message starts with this text. What follows is the
    // dynamic loader's wording, so it is left open, and the end of the message is checked apart.
    EXPECT_EQ(result.err.rfind("artexport: zoo.pdf: no PDF module: " + (scratch / pdf_module_file).string() +
                                   ": cannot open shared object file",
                               0),
              0u)
        << result.err;
    EXPECT_TRUE(result.err.ends_with("; nothing is written\n")) << result.err;
    // One newline means that the loader's words and artexport's own stay together on one line.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM", "artexport"}));
}

// A module beside artexport that another user owns or others may write is not loaded (its code would
// run as whoever draws a sheet): artexport says why and writes nothing.
TEST(ArtexportPdfSheet, AModuleThatOthersMayChangeIsRefusedAndNotRun)
{
    if (!pdf_sheets_built()) {
        GTEST_SKIP() << "this build draws no PDF sheet";
    }
    enum class Change { folder_open, file_open, file_given_away };
    struct Case {
        const char* name;
        Change change;
        const char* reason;
    };
    const Case cases[] = {
        {"artexport's folder of mode 0777", Change::folder_open, "others may write its folder"},
        {"a module of mode 0666", Change::file_open, "others may write it"},
        {"a module that another user owns", Change::file_given_away, "another user owns it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change == Change::file_given_away && geteuid() != 0) {
            std::cout << "skipped (only root gives a file away): " << c.name << "\n";
            continue;
        }
        ScratchDir scratch;
        const fs::path bin = scratch / "bin";
        fs::create_directories(bin);
        fs::copy_file(export_test::artexport_program(), bin / "artexport");
        fs::copy_file(PLANTED_MODULE, bin / pdf_module_file);
        switch (c.change) {
        case Change::folder_open:
            fs::permissions(bin, fs::perms::all);
            break;
        case Change::file_open:
            fs::permissions(bin / pdf_module_file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                                      fs::perms::others_exec));
            break;
        case Change::file_given_away:
            ASSERT_EQ(chown((bin / pdf_module_file).c_str(), test_support::nobody, test_support::nobody), 0);
            break;
        }
        export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("CAT", 1)});
        RunOptions options;
        options.args = {"-o", "out", "--sheet", "zoo.pdf", "ZOO.DAT"};
        options.cwd = scratch.path();
        options.env = {{"ARTSPLIT_TEST_PLANTED_MARKER", (scratch / "ran").string()}};
        const RunResult result = test_support::run_program(bin / "artexport", options);
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.err, "artexport: zoo.pdf: the PDF module cannot be loaded: " + (bin / pdf_module_file).string() +
                                  ": " + c.reason + "; nothing is written\n");
        EXPECT_FALSE(fs::exists(scratch / "ran")) << "the planted module ran";
        EXPECT_EQ(export_test::files_under(scratch.path()),
                  (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM", "bin/", "bin/artexport", std::string("bin/") + pdf_module_file}));
    }
}

}  // namespace
