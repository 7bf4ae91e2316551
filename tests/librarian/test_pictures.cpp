// Pictures written for the artlib tests.
#include "test_pictures.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace librarian_test {

namespace {

// Called by libpng for each piece of output. The pointer it gets back is the Bytes object handed
// to png_set_write_fn, and the pieces are appended in the order they come.
void put_bytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Memory needs no flushing, but a function has to be given: in place of a null one libpng uses its
// default, which takes the output pointer for a C FILE.
void put_nothing(png_structp) {}

// Packs samples of depth bits into a row, the leftmost in the high bits.
void pack(std::vector<png_byte>& row, unsigned value, int depth, std::size_t index)
{
    // PNG stores samples of 16 bits with the high byte first.
    if (depth == 16) {
        row[2 * index] = static_cast<png_byte>(value >> 8);
        row[2 * index + 1] = static_cast<png_byte>(value);
    } else if (depth == 8) {
        row[index] = static_cast<png_byte>(value);
    } else {
        const std::size_t bit = index * static_cast<std::size_t>(depth);
        // The bits are added with OR, so the row must start as zeros, and a value wider than depth
        // would run into its neighbour. With depth 2, index 1 and value 3, bit is 2 and the shift
        // 4, which sets 0x30 in byte 0.
        row[bit / 8] |= static_cast<png_byte>(value << (8 - depth - bit % 8));
    }
}

// Brings a level of 0 to 255 to the range of depth bits, rounded to the nearest. For depth 4, 128
// gives (128 * 15 + 127) / 255 = 8 and 255 gives 15; depth 8 leaves the level unchanged.
unsigned scaled(std::uint8_t level, int depth)
{
    const unsigned most = (1u << depth) - 1;
    return (level * most + 127) / 255;
}

}  // namespace

// For a palette picture source is asked twice for each pixel, first to collect the colours and
// then to write their indices, so it must answer the same both times. The picture may have no more
// colours than depth bits can number.
Bytes png_file(int width, int height, int colour_type, int depth, const PixelSource& source)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error inside libpng jumps back to this point, where the writer is freed and the error
    // becomes an exception. It has to be set up before the calls below that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed to write a test picture");
    }
    png_set_write_fn(png, &out, put_bytes, put_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<Rgba> palette;
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Rgba c = source(x, y);
                // Alpha counts as part of the colour: the same red, green and blue with another
                // alpha needs an entry of its own, as transparency is stored by entry.
                if (std::none_of(palette.begin(), palette.end(), [&](const Rgba& p) {
                        return p.r == c.r && p.g == c.g && p.b == c.b && p.a == c.a;
                    })) {
                    palette.push_back(c);
                }
            }
        }
        std::vector<png_color> colours;
        std::vector<png_byte> alphas;
        for (const Rgba& c : palette) {
            colours.push_back({c.r, c.g, c.b});
            alphas.push_back(c.a);
        }
        // PLTE has no room for alpha, so the alphas go into tRNS under the same indices. Both must
        // be set before png_write_info, which writes them out.
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    const int channels = colour_type == PNG_COLOR_TYPE_RGB         ? 3
                         : colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                    : 1;
    for (int y = 0; y < height; ++y) {
        // The bits are rounded up to whole bytes, with one spare byte after them: 5 grey pixels of
        // depth 2 are 10 bits, so 2 bytes and the spare. A fresh row of zeros for each line is
        // what pack relies on.
        std::vector<png_byte> row((static_cast<std::size_t>(width) * channels * depth + 7) / 8 + 1, 0);
        for (int x = 0; x < width; ++x) {
            const Rgba c = source(x, y);
            // Counts samples, not bytes; pack turns it into a place in the row according to depth.
            const auto at = static_cast<std::size_t>(x) * channels;
            // The weights add up to 1000, so white stays 255 and a pixel that is already grey
            // keeps its level.
            const auto grey = static_cast<std::uint8_t>((299 * c.r + 587 * c.g + 114 * c.b) / 1000);
            switch (colour_type) {
            case PNG_COLOR_TYPE_PALETTE: {
                const auto index = std::find_if(palette.begin(), palette.end(), [&](const Rgba& p) {
                    return p.r == c.r && p.g == c.g && p.b == c.b && p.a == c.a;
                });
                pack(row, static_cast<unsigned>(index - palette.begin()), depth, at);
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
                pack(row, scaled(grey, depth), depth, at);
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                pack(row, scaled(grey, depth), depth, at);
                pack(row, scaled(c.a, depth), depth, at + 1);
                break;
            default:
                pack(row, scaled(c.r, depth), depth, at);
                pack(row, scaled(c.g, depth), depth, at + 1);
                pack(row, scaled(c.b, depth), depth, at + 2);
                if (channels == 4) {
                    pack(row, scaled(c.a, depth), depth, at + 3);
                }
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A real picture of one pixel whose header is then changed to claim another size. The pixel data
// stay those of one pixel, so a huge size can be claimed by a small file.
Bytes png_saying_size(std::uint32_t width, std::uint32_t height)
{
    Bytes out = png_file(1, 1, PNG_COLOR_TYPE_GRAY, 8, [](int, int) { return Rgba{0, 0, 0, 255}; });
    constexpr std::size_t type_at = 12;  // the IHDR chunk's type, after the signature and its length
    // Width and height take 4 bytes each, and five fields of one byte follow.
    constexpr std::size_t data_size = 13;
    auto put_u32 = [&out](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
        }
    };
    put_u32(type_at + 4, width);
    put_u32(type_at + 8, height);
    // The checksum covers the type and the data, 17 bytes from offset 12, but not the length
    // before them. It is computed after both sizes are in place and goes to offset 29, so that the
    // header still passes a reader's check.
    put_u32(type_at + 4 + data_size,
            static_cast<std::uint32_t>(crc32(0, out.data() + type_at, static_cast<uInt>(4 + data_size))));
    return out;
}

// The digit picks the form: 1 to 3 are written as text and 4 to 6 as raw bytes, each in the order
// bitmap, grey, colour.
Bytes netpbm_file(char type, int width, int height, int most, const PixelSource& source)
{
    const bool bitmap = type == '1' || type == '4';
    const bool raw = type >= '4';
    const bool colour = type == '3' || type == '6';
    std::string head = std::string("P") + type + "\n# a test picture\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n";
    // A bitmap has no line for the highest value, so most is not used for types 1 and 4.
    if (!bitmap) {
        head += std::to_string(most) + "\n";
    }
    Bytes out(head.begin(), head.end());
    // Writes one sample: as a decimal number with a blank after it in the text forms, in two bytes
    // with the high one first when most is above 255, otherwise in one. A raw 1000 becomes 0x03
    // 0xE8.
    auto sample = [&](unsigned value) {
        if (!raw) {
            const std::string text = std::to_string(value) + " ";
            out.insert(out.end(), text.begin(), text.end());
        } else if (most > 255) {
            out.push_back(static_cast<std::uint8_t>(value >> 8));
            out.push_back(static_cast<std::uint8_t>(value));
        } else {
            out.push_back(static_cast<std::uint8_t>(value));
        }
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < width; ++x) {
            const Rgba c = source(x, y);
            if (bitmap) {
                // In a bitmap a set bit means black, so the darker half of the grey range gives 1.
                const bool black = (299 * c.r + 587 * c.g + 114 * c.b) / 1000 < 128;
                if (!raw) {
                    out.push_back(black ? '1' : '0');  // plain PBM needs no blanks between pixels
                } else {
                    bits = static_cast<std::uint8_t>(bits | (black ? 0x80 >> (x % 8) : 0));
                    // A byte is written when full or at the end of the row, so each row starts on
                    // a new byte. A width of 10 gives one byte after x = 7 and another after x =
                    // 9, with its low six bits zero.
                    if (x % 8 == 7 || x == width - 1) {
                        out.push_back(bits);
                        bits = 0;
                    }
                }
                continue;
            }
            // Rounds to the nearest step of 0 to most: with most 1000, a level of 128 becomes
            // 128127 / 255 = 502.
            auto level = [&](std::uint8_t v) { return static_cast<unsigned>((v * most + 127) / 255); };
            if (colour) {
                sample(level(c.r));
                sample(level(c.g));
                sample(level(c.b));
            } else {
                sample(level(static_cast<std::uint8_t>((299 * c.r + 587 * c.g + 114 * c.b) / 1000)));
            }
        }
        // Only the text forms may have this line end; in a raw file it would be read as a sample.
        if (!raw) {
            out.push_back('\n');
        }
    }
    return out;
}

// Shows packed one-bit rows as text, so that a failed comparison can be read as a picture. bits
// must hold rows times the row size in bytes.
std::string drawn(const Bytes& bits, int width, int rows)
{
    std::string out;
    const int row_bytes = (width + 7) / 8;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the high bit. With a width of 10 a row takes 2 bytes, and x =
            // 9 is bit 0x40 of the second.
            out += (bits[static_cast<std::size_t>(y * row_bytes + x / 8)] & (0x80 >> (x % 8))) != 0 ? '#' : '.';
        }
        out += '\n';
    }
    return out;
}

}  // namespace librarian_test
