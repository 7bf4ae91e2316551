// The clips in the proportions they were seen in: PNG and SVG files, the PNG sheet and the gallery,
// square (the files as ever), as the PC's screen showed them and as the 8-bit programs printed them;
// the images of the PC's memory keep its shape.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_test_library.h"
#include "png_reader.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using export_test::contains;
using export_test::describe;
using export_test::run_artexport;
using export_test::TestClip;
using test_support::Bytes;
using test_support::RunResult;
using test_support::ScratchDir;

std::string text_of(const fs::path& file)
{
    const Bytes bytes = test_support::read_file(file);
    return std::string(bytes.begin(), bytes.end());
}

// The picture read back by libpng, a character a pixel: K black, W white, G grey, ? other.
struct Pixels {
    int width = 0;
    int height = 0;
    std::string at;  // row after row
    char pixel(int x, int y) const { return at[static_cast<std::size_t>(y * width + x)]; }
};

Pixels read_png(const fs::path& file)
{
    const std::optional<png_reader::Picture> picture = png_reader::decode(test_support::read_file(file));
    EXPECT_TRUE(picture.has_value()) << file;
    Pixels out;
    if (!picture) {
        return out;
    }
    out.width = picture->width;
    out.height = picture->height;
    for (std::size_t i = 0; i + 2 < picture->rgb.size(); i += 3) {
        const int r = picture->rgb[i];
        out.at += r == 0 ? 'K' : r == 255 ? 'W' : r == 150 ? 'G' : '?';
    }
    return out;
}

// The clip's pixels as blocks of wide x tall, from (left, top) of the picture: where any differs, a
// message naming the first.
std::string clip_drawn(const Pixels& picture, const TestClip& clip, int left, int top, int wide, int tall)
{
    for (int y = 0; y < clip.rows * tall; ++y) {
        for (int x = 0; x < clip.width * wide; ++x) {
            const char want = clip.ink(x / wide, y / tall) ? 'K' : 'W';
            if (picture.pixel(left + x, top + y) != want) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") of the clip is " +
                       picture.pixel(left + x, top + y) + ", not " + want;
            }
        }
    }
    return "";
}

struct ProportionCase {
    std::vector<std::string> options;
    int wide;  // device pixels a clip pixel, each way
    int tall;
    std::string svg_size;  // the SVG's width and height
};

const ProportionCase proportion_cases[] = {
    {{}, 1, 1, "width=\"88\" height=\"52\" viewBox"},
    {{"--proportions", "square", "-s", "3"}, 3, 3, "width=\"88\" height=\"52\" viewBox"},
    {{"--proportions", "screen"}, 5, 6, "width=\"88\" height=\"62.4\" preserveAspectRatio=\"none\" viewBox"},
    {{"--proportions=screen", "-s", "2"}, 10, 12, "width=\"88\" height=\"62.4\" preserveAspectRatio=\"none\" viewBox"},
    {{"--proportions", "printed"}, 2, 3, "width=\"176\" height=\"156\" preserveAspectRatio=\"none\" viewBox"},
    {{"--proportions", "printed", "-s", "4"}, 8, 12, "width=\"176\" height=\"156\" preserveAspectRatio=\"none\" viewBox"},
};

TEST(ArtexportProportions, PngAndSvgFilesShowEachClipPixelInTheProportionsAsked)
{
    ScratchDir scratch;
    const std::vector<TestClip> clips = export_test::ant_and_bee();
    export_test::write_shp_library(scratch.path(), "ZOO", clips);
    const RunResult plain = run_artexport({"-f", "png,svg,pcx", "-o", "plain", "ZOO.SHP"}, scratch.path());
    ASSERT_EQ(plain.exit_code, 0) << describe(plain);

    for (const ProportionCase& c : proportion_cases) {
        std::string shown;
        for (const std::string& option : c.options) {
            shown += option + " ";
        }
        SCOPED_TRACE(shown);
        fs::remove_all(scratch / "out");
        std::vector<std::string> args{"-f", "png,svg,pcx", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("ZOO.SHP");
        const RunResult result = run_artexport(args, scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);

        for (const TestClip& clip : clips) {
            SCOPED_TRACE(clip.name);
            const Pixels png = read_png(scratch / "out" / (clip.name + ".png"));
            EXPECT_EQ(png.width, clip.width * c.wide);
            EXPECT_EQ(png.height, clip.rows * c.tall);
            EXPECT_EQ(clip_drawn(png, clip, 0, 0, c.wide, c.tall), "");
            // The PCX file is an image of the PC's memory: the same whatever the proportions.
            EXPECT_EQ(test_support::read_file(scratch / "out" / (clip.name + ".pcx")),
                      test_support::read_file(scratch / "plain" / (clip.name + ".pcx")));
        }
        // The SVG drawing is stretched, its rectangles still in the clip's pixels: the same path.
        const std::string svg = text_of(scratch / "out/ANT.svg");
        const std::string square_svg = text_of(scratch / "plain/ANT.svg");
        EXPECT_TRUE(contains(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" " + c.svg_size + "=\"0 0 88 52\"")) << svg;
        EXPECT_EQ(svg.substr(svg.find("<rect")), square_svg.substr(square_svg.find("<rect")));
        if (c.wide == 1 && c.tall == 1) {
            EXPECT_EQ(svg, square_svg);  // square is the files as they always were
            EXPECT_EQ(test_support::read_file(scratch / "out/ANT.png"), test_support::read_file(scratch / "plain/ANT.png"));
        }
    }
}

TEST(ArtexportProportions, ThePngSheetDrawsEachClipPixelAsABlockOfTheProportions)
{
    ScratchDir scratch;
    const TestClip clip = export_test::lopsided_clip("ANT", 3);
    export_test::write_dat_library(scratch.path(), "ZOO", {clip});
    struct Case {
        std::string proportions;
        int sheet_scale;
        int wide;
        int tall;
    };
    const Case cases[] = {{"square", 2, 2, 2}, {"screen", 1, 5, 6}, {"printed", 2, 4, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proportions);
        const RunResult result = run_artexport({"--sheet", "zoo.png", "--sheet-scale", std::to_string(c.sheet_scale),
                                                "--proportions", c.proportions, "ZOO.DAT"},
                                               scratch.path());
        ASSERT_EQ(result.exit_code, 0) << describe(result);
        const Pixels sheet = read_png(scratch / "zoo.png");
        // One cell: the clip inset 8 in its frame, the label 6 under it; margins of 16, the title
        // and its gap 32 over the grid. The sheet is as wide as the cell or the title.
        const int picture_width = 88 * c.wide;
        const int picture_height = 52 * c.tall;
        ASSERT_GE(sheet.width, 16 + picture_width + 16 + 16);
        EXPECT_EQ(sheet.pixel(16 + picture_width + 16 - 1, 48), 'G');  // the cell's frame, top right
        EXPECT_EQ(sheet.pixel(16 + picture_width + 16, 48 + 1), 'W');
        ASSERT_EQ(sheet.height, 48 + 8 + picture_height + 6 + 8 + 8 + 16);
        EXPECT_EQ(sheet.pixel(16, 48), 'G');
        EXPECT_EQ(clip_drawn(sheet, clip, 16 + 8, 48 + 8, c.wide, c.tall), "");
    }
}

TEST(ArtexportProportions, TheGalleryShowsThePicturesAtTheirSizeInTheProportions)
{
    ScratchDir scratch;
    const std::vector<TestClip> clips = export_test::ant_and_bee();
    export_test::write_shp_library(scratch.path(), "ZOO", clips);
    const RunResult result =
        run_artexport({"--gallery", "web", "-s", "2", "--proportions", "printed", "ZOO.SHP"}, scratch.path());
    ASSERT_EQ(result.exit_code, 0) << describe(result);
    const std::string page = text_of(scratch / "web/index.html");
    for (const TestClip& clip : clips) {
        SCOPED_TRACE(clip.name);
        const Pixels png = read_png(scratch / "web" / (clip.name + ".png"));
        EXPECT_EQ(png.width, 32 * clip.row_bytes);  // 8 pixels a byte, 2 x 2 dots each of 2 x 3
        EXPECT_EQ(png.height, 6 * clip.rows);
        EXPECT_TRUE(contains(page, "src=\"" + clip.name + ".png\" width=\"" + std::to_string(png.width) +
                                       "\" height=\"" + std::to_string(png.height) + "\""))
            << page;
    }
}

TEST(ArtexportProportions, AreRefusedWhereNothingIsDrawnInThem)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", {export_test::lopsided_clip("ANT", 1)});
    struct Case {
        std::vector<std::string> args;
        std::string message;  // empty: taken
    };
    const Case cases[] = {
        {{"-f", "pcx", "--proportions", "screen"}, "--proportions is for PNG and SVG files"},
        {{"-f", "pcx,pic,basic,bsv", "--proportions", "printed"}, "--proportions is for PNG and SVG files"},
        {{"--list", "--proportions", "screen"}, "--list writes nothing: it does not go with --proportions"},
        {{"--proportions", "tall"}, "option '--proportions' takes square, screen or printed, not 'tall'"},
        {{"-f", "pcx,svg", "--proportions", "screen", "-o", "out"}, ""},
        {{"-f", "bsv", "--sheet", "zoo.png", "--proportions", "printed", "-o", "out"}, ""},
        {{"-f", "all", "--proportions", "square", "-o", "out"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("ZOO.DAT");
        SCOPED_TRACE(args[0] + " " + args[1]);
        fs::remove_all(scratch / "out");
        fs::remove(scratch / "zoo.png");
        const RunResult result = run_artexport(args, scratch.path());
        if (c.message.empty()) {
            EXPECT_EQ(result.exit_code, 0) << describe(result);
            EXPECT_TRUE(fs::exists(scratch / "out"));
            continue;
        }
        EXPECT_EQ(result.exit_code, 2) << describe(result);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM"}));
    }
}

}  // namespace
