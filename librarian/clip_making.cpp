// Making a clip of a picture.
#include "clip_making.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns a grey picture into the one-bit rows of a library clip, and makes a given name fit for its
// record. make_clip settles the clip's size from the library's kind and the size rule, has sized
// lay the picture on background of that size, then walks the result row by row, setting a bit for
// each ink pixel. The clip is written only once the refusals are past. make_clip_name works on its
// own and shares no state with it.
constexpr int standard_width = 8 * standard_clip_geometry.data_row_bytes;
constexpr int standard_rows = standard_clip_geometry.rows;
constexpr int most_shp_width = 8 * static_cast<int>(data_row_buffer_size);

std::string size_text(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// The picture brought to width x rows as the rule says, background where it does not reach.
GreyPicture sized(const GreyPicture& picture, int width, int rows, SizeRule rule, std::uint8_t background)
{
    GreyPicture out;
    out.width = width;
    out.height = rows;
    out.grey.assign(static_cast<std::size_t>(width) * rows, background);
    if (rule == SizeRule::fit) {
        // Scaled to fit, keeping its shape, centred: each pixel takes the nearest of the picture.
        const double scale = std::min(static_cast<double>(width) / picture.width,
                                      static_cast<double>(rows) / picture.height);
        // The lower bound keeps a long, thin picture from vanishing: 1000 x 2 into 88 x 52 has the
        // scale 0.088, so its height of 0.176 would round to 0 and step_y would divide by it.
        const int w = std::clamp(static_cast<int>(picture.width * scale + 0.5), 1, width);
        const int h = std::clamp(static_cast<int>(picture.height * scale + 0.5), 1, rows);
        const int left = (width - w) / 2;
        const int top = (rows - h) / 2;
        // Each pixel the average of the part of the picture it covers, so that grey stays grey and a
        // line thinner than a pixel shows as much as it covers.
        const double step_x = static_cast<double>(picture.width) / w;
        const double step_y = static_cast<double>(picture.height) / h;
        for (int y = 0; y < h; ++y) {
            const double y0 = y * step_y;
            const double y1 = y0 + step_y;
            for (int x = 0; x < w; ++x) {
                const double x0 = x * step_x;
                const double x1 = x0 + step_x;
                double sum = 0;
                double area = 0;
                // Each row counts by the share of it covered: with a step of 2.5, the second pixel
                // spans 2.5 to 5 and takes half of row 2 and all of rows 3 and 4. The height test
                // guards the last pixel, whose y1 may be rounded past the edge.
                for (int sy = static_cast<int>(y0); sy < picture.height && sy < y1; ++sy) {
                    const double cover_y = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                    for (int sx = static_cast<int>(x0); sx < picture.width && sx < x1; ++sx) {
                        const double cover = cover_y * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                        sum += cover * picture.at(sx, sy);
                        area += cover;
                    }
                }
                const double level = area > 0 ? sum / area : background;
                out.grey[static_cast<std::size_t>(top + y) * width + left + x] =
                    static_cast<std::uint8_t>(std::clamp(level + 0.5, 0.0, 255.0));
            }
        }
        return out;
    }
    // The middle (crop), or the picture at the top left (exact): whatever overlaps.
    const int dx = rule == SizeRule::crop ? (picture.width - width) / 2 : 0;
    // A crop offset is negative where the picture is the smaller: 40 pixels across in 88 give dx =
    // -24, so the picture lands in columns 24 to 63 with background on both sides.
    const int dy = rule == SizeRule::crop ? (picture.height - rows) / 2 : 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x + dx;
            const int sy = y + dy;
            if (sx >= 0 && sy >= 0 && sx < picture.width && sy < picture.height) {
                out.grey[static_cast<std::size_t>(y) * width + x] = picture.at(sx, sy);
            }
        }
    }
    return out;
}

}  // namespace

bool make_clip(const GreyPicture& picture, LibraryKind kind, const ClipMaking& how, const std::string& name,
               LibraryClip& clip, std::string& why)
{
    int width = standard_width;
    int rows = standard_rows;
    SizeRule rule = how.size;
    if (kind == LibraryKind::SHP) {
        if (rule == SizeRule::exact && (picture.width > most_shp_width || picture.height > most_shp_rows)) {
            why = "the picture is " + size_text(picture.width, picture.height) + "; an SHP clip is at most " +
                  size_text(most_shp_width, most_shp_rows) + " (--fit or --crop make it 88 x 52)";
            return false;
        }
        if (rule == SizeRule::exact) {
            // Whole bytes across: 45 pixels become 48, the last three columns staying background.
            width = (picture.width + 7) / 8 * 8;
            rows = picture.height;
        }
    } else if (rule == SizeRule::exact && (picture.width != width || picture.height != rows)) {
        why = "the picture is " + size_text(picture.width, picture.height) + "; a clip is " + size_text(width, rows) +
              " (--fit or --crop make it so)";
        return false;
    }
    // The fill must come out as no ink: at the default threshold of 128, 255 is light, and under
    // invert 0 is dark, which then leaves its bit clear.
    const std::uint8_t background = how.invert ? 0 : 255;
    GreyPicture grey = sized(picture, width, rows, rule, background);

    clip = LibraryClip{};
    clip.name = name;
    clip.width = width;
    clip.rows = rows;
    clip.bits.assign(static_cast<std::size_t>(width / 8) * rows, 0);
    // The error that Floyd-Steinberg carries on, for this row and the next.
    std::vector<int> error_here(static_cast<std::size_t>(width) + 2, 0);
    // Index x + 1 belongs to pixel x; the spare entry at each end takes what the first and last
    // pixels pass beyond the row, so no edge test is needed.
    std::vector<int> error_next(static_cast<std::size_t>(width) + 2, 0);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            int level = grey.at(x, y);
            if (how.dither) {
                level += error_here[static_cast<std::size_t>(x) + 1] / 16;
            }
            const bool dark = level < how.threshold;
            if (how.dither) {
                // Errors are kept in sixteenths, so the shares lose nothing until used: a level of
                // 100 taken as dark gives 1600, of which 700 go right and 300, 500 and 100 to the
                // row below; the right neighbour gains 700 / 16 = 43.
                const int err = (level - (dark ? 0 : 255)) * 16;
                error_here[static_cast<std::size_t>(x) + 2] += err * 7 / 16;
                error_next[static_cast<std::size_t>(x)] += err * 3 / 16;
                error_next[static_cast<std::size_t>(x) + 1] += err * 5 / 16;
                error_next[static_cast<std::size_t>(x) + 2] += err / 16;
            }
            if (dark != how.invert) {
                clip.bits[static_cast<std::size_t>(y) * (width / 8) + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        // What was gathered for the row below becomes current; the spent row must be cleared, or
        // its errors would count again two rows down.
        error_here.swap(error_next);
        std::fill(error_next.begin(), error_next.end(), 0);
    }
    return true;
}

bool make_clip_name(const std::string& given, std::string& name, bool& cut, std::string& why)
{
    for (const char c : given) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", byte);
            why = std::string("a name cannot hold the byte ") + code;
            return false;
        }
    }
    if (given.size() > most_given_name) {
        why = "a name of " + std::to_string(given.size()) + " characters is no clip's name (a name holds 15; up to " +
              std::to_string(most_given_name) + " are cut to 15)";
        return false;
    }
    cut = given.size() > max_clip_name;
    name = given.substr(0, max_clip_name);
    // Blanks go after the cut because the cut can bare one: 14 letters, a blank and more letters
    // are cut to 15, then trimmed to 14. Blanks alone end up empty and are refused below.
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    if (name.empty()) {
        why = "a clip needs a name that is not empty";
        return false;
    }
    return true;
}
