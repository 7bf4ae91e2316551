// The SVG encoder: runs of ink along the rows, merged down the rows into rectangles.
#include "svg_encoder.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clip_picture.h"

namespace {

struct Rectangle {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

void put_text(ByteSink& out, const std::string& text)
{
    out.put_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The runs of ink of row y, left to right: each its first pixel and the pixel after it.
void runs_of_row(const ClipPicture& picture, int y, std::vector<Rectangle>& runs)
{
    runs.clear();
    for_each_ink_run(picture, y, [&](int x, int length) { runs.push_back({x, y, length, 1}); });
}

// A clip pixel's shown size in tenths of a clip pixel, each way: whole for every proportion.
int tenths_wide(Proportions proportions)
{
    return static_cast<int>(std::lround(pixel_shape(proportions).wide * 10));
}

int tenths_tall(Proportions proportions)
{
    return static_cast<int>(std::lround(pixel_shape(proportions).tall * 10));
}

// A number of tenths as SVG writes it: "62.4", "156".
std::string tenths(int count)
{
    return std::to_string(count / 10) + (count % 10 != 0 ? "." + std::to_string(count % 10) : "");
}

}  // namespace

ClipError encode_svg(const ClipImage& clip, ByteSink& out)
{
    return encode_svg(clip, Proportions::square, out);
}

ClipError encode_svg(const ClipImage& clip, Proportions proportions, ByteSink& out)
{
    const ClipPicture picture = picture_from_clip(clip);
    if (picture.width <= 0 || picture.height <= 0) {
        return ClipError::no_pixels;
    }
    const std::string width = std::to_string(picture.width);
    const std::string height = std::to_string(picture.height);
    // The drawing stays in clip pixels; its size on the page is stretched to the proportions.
    std::string shown = "width=\"" + width + "\" height=\"" + height + "\"";
    if (proportions != Proportions::square) {
        shown = "width=\"" + tenths(picture.width * tenths_wide(proportions)) + "\" height=\"" +
                tenths(picture.height * tenths_tall(proportions)) + "\" preserveAspectRatio=\"none\"";
    }
    put_text(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" " + shown +
                      " viewBox=\"0 0 " + width + " " + height + "\" shape-rendering=\"crispEdges\">\n"
                  "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#fff\"/>\n"
                  "<path fill=\"#000\" d=\"");

    // The rectangles still growing (those whose run the last row had), in the order of their left
    // edges; one ends when the next row has no run of just its left edge and width.
    std::vector<Rectangle> open;
    std::vector<Rectangle> row;
    std::vector<Rectangle> still_open;
    std::string path;
    auto put_rectangle = [&](const Rectangle& r) {
        path += "M" + std::to_string(r.left) + " " + std::to_string(r.top) + "h" + std::to_string(r.width) + "v" +
                std::to_string(r.height) + "h-" + std::to_string(r.width) + "z";
        if (path.size() >= 4096) {
            put_text(out, path);
            path.clear();
        }
    };
    for (int y = 0; y <= picture.height; ++y) {
        if (y < picture.height) {
            runs_of_row(picture, y, row);
        } else {
            row.clear();  // below the last row: every rectangle ends
        }
        still_open.clear();
        std::size_t o = 0;
        for (const Rectangle& run : row) {
            while (o < open.size() && open[o].left < run.left) {
                put_rectangle(open[o++]);
            }
            if (o < open.size() && open[o].left == run.left && open[o].width == run.width) {
                Rectangle taller = open[o++];
                ++taller.height;
                still_open.push_back(taller);
            } else {
                still_open.push_back(run);
            }
        }
        while (o < open.size()) {
            put_rectangle(open[o++]);
        }
        open.swap(still_open);
    }
    put_text(out, path);
    put_text(out, "\"/>\n</svg>\n");
    return out.failed() ? ClipError::out_of_memory : ClipError::none;
}
