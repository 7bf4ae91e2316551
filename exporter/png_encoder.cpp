// PNG files made in memory through libpng.
#include "png_encoder.h"

#include <csetjmp>
#include <png.h>

namespace {

constexpr std::size_t small_picture_bytes = 64 * 1024;

struct PngTarget {
    PngBytes bytes;
    bool out_of_memory = false;
};

void append_to_target(png_structp png, png_bytep data, png_size_t length)
{
    auto* target = static_cast<PngTarget*>(png_get_io_ptr(png));
    try {
        target->bytes.insert(target->bytes.end(), data, data + length);
    } catch (...) {
        target->out_of_memory = true;
    }
    if (target->out_of_memory) {
        png_error(png, "out of memory");
    }
}

void flush_target(png_structp) {}

// The picture's layout in the file and where its packed rows come from.
struct PngLayout {
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;
    int colour_type;
    const std::vector<png_color>* palette;  // paletted pictures only
    std::function<void(int y, std::uint8_t* packed_row)> fill_row;
    std::size_t row_bytes;
};

// Runs libpng over the rows. libpng reports failure by a long jump back here; nothing with a
// destructor is created between the setjmp and the end of the jumps' reach.
bool run_libpng(const PngLayout& layout, PngTarget& target, std::uint8_t* row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &target, append_to_target, flush_target);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bit_depth, layout.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.palette != nullptr) {
        png_set_PLTE(png, info, layout.palette->data(), static_cast<int>(layout.palette->size()));
    }
    // Pictures of few colours pack best unfiltered. A clip is a few hundred bytes: a small hash
    // table of the compressor does as well as the large one and is much quicker to set up.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    if (layout.row_bytes * layout.height <= small_picture_bytes) {
        png_set_compression_mem_level(png, 2);
    }
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < layout.height; ++y) {
        layout.fill_row(static_cast<int>(y), row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::optional<PngBytes> encode(const PngLayout& layout)
{
    if (layout.width == 0 || layout.height == 0) {
        return std::nullopt;
    }
    PngTarget target;
    std::vector<std::uint8_t> row(layout.row_bytes);
    if (!run_libpng(layout, target, row.data())) {
        return std::nullopt;
    }
    return std::move(target.bytes);
}

}  // namespace

std::optional<PngBytes> encode_clip_png(const ClipPicture& picture, int scale)
{
    if (picture.width <= 0 || picture.height <= 0 || scale < 1) {
        return std::nullopt;
    }
    const int width = picture.width * scale;
    PngLayout layout{};
    layout.width = static_cast<png_uint_32>(width);
    layout.height = static_cast<png_uint_32>(picture.height * scale);
    layout.bit_depth = 1;
    layout.colour_type = PNG_COLOR_TYPE_GRAY;  // bit 0 black, bit 1 white
    layout.palette = nullptr;
    layout.row_bytes = static_cast<std::size_t>((width + 7) / 8);
    layout.fill_row = [&picture, scale, width, &layout](int y, std::uint8_t* packed) {
        const int source_y = y / scale;
        if (scale == 1) {
            // White is a set bit: the row is the picture's row of ink bits turned over.
            const std::uint8_t* ink = picture.ink.data() + static_cast<std::ptrdiff_t>(source_y) * picture.row_bytes();
            for (std::size_t i = 0; i < layout.row_bytes; ++i) {
                packed[i] = static_cast<std::uint8_t>(~ink[i]);
            }
            return;
        }
        for (std::size_t i = 0; i < layout.row_bytes; ++i) {
            packed[i] = 0xFF;
        }
        for (int x = 0; x < width; ++x) {
            if (picture.is_ink(x / scale, source_y)) {
                packed[x / 8] = static_cast<std::uint8_t>(packed[x / 8] & ~(0x80 >> (x % 8)));
            }
        }
    };
    return encode(layout);
}

std::optional<PngBytes> encode_palette_png(int width, int height, const std::vector<PaletteColour>& palette,
                                           const PaletteRowSource& source)
{
    if (width <= 0 || height <= 0 || palette.empty() || palette.size() > 256) {
        return std::nullopt;
    }
    std::vector<png_color> colours;
    for (const PaletteColour& c : palette) {
        colours.push_back(png_color{c.r, c.g, c.b});
    }
    int depth = 1;
    while ((std::size_t{1} << depth) < palette.size()) {
        depth *= 2;
    }
    const int per_byte = 8 / depth;
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width));
    PngLayout layout{};
    layout.width = static_cast<png_uint_32>(width);
    layout.height = static_cast<png_uint_32>(height);
    layout.bit_depth = depth;
    layout.colour_type = PNG_COLOR_TYPE_PALETTE;
    layout.palette = &colours;
    layout.row_bytes = static_cast<std::size_t>((width + per_byte - 1) / per_byte);
    layout.fill_row = [&](int y, std::uint8_t* packed) {
        source(y, indexes.data());
        for (std::size_t i = 0; i < layout.row_bytes; ++i) {
            packed[i] = 0;
        }
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - depth * (x % per_byte + 1);
            packed[x / per_byte] = static_cast<std::uint8_t>(packed[x / per_byte] | (indexes[static_cast<std::size_t>(x)] << shift));
        }
    };
    return encode(layout);
}
