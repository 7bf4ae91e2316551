// The SVG encoder on bytes in memory: the drawing read back by a real reader (rsvg-convert) at the
// clip's own size and enlarged, its ink merged into rectangles, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../pcdisplay/png_reader.h"
#include "svg_encoder.h"
#include "test_support.h"
#include "writer_test_clips.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using writer_tests::TestClip;

const fs::path rsvg_convert = "/usr/bin/rsvg-convert";

struct SvgOf {
    Bytes image;
    ByteSink sink;
    ClipError error = ClipError::none;

    explicit SvgOf(const TestClip& clip) : image(writer_tests::image_of(clip))
    {
        error = encode_svg(ClipImage{image.data(), clip.rows, clip.row_bytes()}, sink);
    }
    std::string text() const { return std::string(sink.bytes().begin(), sink.bytes().end()); }
};

// The clips the drawing is checked on: lopsided, wide with long runs, all ink, and no ink at all.
std::vector<TestClip> drawn_clips()
{
    return {
        writer_tests::lopsided_clip(),
        writer_tests::wide_clip(),
        {"FULL", 16, 6, [](int, int) { return true; }},
        {"BLANK", 8, 3, [](int, int) { return false; }},
        // Steps: runs that begin together but end apart, and end together but begin apart.
        {"STEPS", 12, 6, [](int x, int y) { return y < 3 ? x < 4 + 2 * y : x >= y; }},
    };
}

// rsvg-convert's picture of the file, zoomed; the test is skipped where rsvg-convert is missing.
std::optional<png_reader::Picture> render(const Bytes& svg, int zoom, const fs::path& scratch)
{
    const fs::path in = scratch / "clip.svg";
    const fs::path out = scratch / "clip.png";
    test_support::write_file(in, std::string(svg.begin(), svg.end()));
    test_support::RunOptions options;
    options.args = {"--zoom", std::to_string(zoom), "--format", "png", "--output", out.string(), in.string()};
    const test_support::RunResult result = test_support::run_program(rsvg_convert, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return png_reader::decode(test_support::read_file(out));
}

TEST(SvgEncoder, ARealReaderDrawsTheClipsInkPixelForPixelAtAnySize)
{
    if (!fs::exists(rsvg_convert)) {
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }
    test_support::ScratchDir scratch;
    for (const TestClip& clip : drawn_clips()) {
        const SvgOf svg(clip);
        ASSERT_EQ(svg.error, ClipError::none) << clip.name;
        for (const int zoom : {1, 5}) {
            SCOPED_TRACE(clip.name + " zoomed " + std::to_string(zoom));
            const std::optional<png_reader::Picture> picture = render(svg.sink.bytes(), zoom, scratch.path());
            ASSERT_TRUE(picture.has_value());
            ASSERT_EQ(picture->width, clip.width * zoom);
            ASSERT_EQ(picture->height, clip.rows * zoom);
            int wrong = 0;
            int grey = 0;  // neither black nor white: an edge drawn soft
            for (int y = 0; y < picture->height; ++y) {
                for (int x = 0; x < picture->width; ++x) {
                    const std::uint8_t value =
                        picture->rgb[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->width) + x)];
                    grey += value != 0 && value != 255 ? 1 : 0;
                    wrong += (value < 128) != clip.ink_at(x / zoom, y / zoom) ? 1 : 0;
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(grey, 0);
        }
    }
}

TEST(SvgEncoder, MergesRunsDownTheRowsIntoRectangles)
{
    const struct {
        TestClip clip;
        std::string path;  // the d attribute of the ink
    } cases[] = {
        {{"FULL", 16, 6, [](int, int) { return true; }}, "M0 0h16v6h-16z"},
        {{"BLANK", 8, 3, [](int, int) { return false; }}, ""},
        // Two columns of ink, and a bar under them that is one rectangle of its own.
        {{"PILLARS", 12, 4, [](int x, int y) { return y == 3 || x == 1 || (x >= 8 && x < 10); }},
         "M1 0h1v3h-1zM8 0h2v3h-2zM0 3h12v1h-12z"},
        // A run that grows is a new rectangle; the one above it ends where it was.
        {{"WEDGE", 8, 3, [](int x, int y) { return x <= y; }}, "M0 0h1v1h-1zM0 1h2v1h-2zM0 2h3v1h-3z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip.name);
        const SvgOf svg(c.clip);
        ASSERT_EQ(svg.error, ClipError::none);
        const std::string text = svg.text();
        const std::string w = std::to_string(c.clip.width);
        const std::string h = std::to_string(c.clip.rows);
        EXPECT_NE(text.find("width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\""),
                  std::string::npos) << text;
        EXPECT_NE(text.find("<path fill=\"#000\" d=\"" + c.path + "\"/>"), std::string::npos) << text;
    }
}

TEST(SvgEncoder, AClipWithoutPixelsIsRefusedAndPutsNothing)
{
    const Bytes image(64, 0x00);
    for (const auto& [rows, row_bytes] : {std::pair{0, 4}, std::pair{8, 0}}) {
        SCOPED_TRACE(std::to_string(rows) + " rows of " + std::to_string(row_bytes) + " bytes");
        ByteSink sink;
        EXPECT_EQ(encode_svg(ClipImage{image.data(), rows, row_bytes}, sink), ClipError::no_pixels);
        EXPECT_TRUE(sink.bytes().empty());
    }
}

TEST(SvgEncoder, AFullSinkIsAFailure)
{
    const TestClip& clip = writer_tests::lopsided_clip();
    const Bytes image = writer_tests::image_of(clip);
    ByteSink sink(100);
    EXPECT_NE(encode_svg(ClipImage{image.data(), clip.rows, clip.row_bytes()}, sink), ClipError::none);
}

}  // namespace
