// Clip libraries that the tests write into their scratch folders.
#include "test_library.h"

#include <cstddef>

namespace test_library {

namespace {

// Builds clips, and the name and data files made from them, as byte vectors in memory. clip_of
// packs a pixel rule into a bitmap, and the file builders join such bitmaps with the heads and end
// bytes of their format through append. Clip::ink and clip_of both find a pixel through bit_at, so
// what one sets the other reads back.
constexpr std::size_t name_bytes = 16;

// The index of the byte that holds the pixel, not of the bit: with 11 bytes a row, pixel (10, 2)
// lies in byte 2 * 11 + 1 = 23, under mask 0x80 >> 2 = 0x20.
std::size_t bit_at(int row_bytes, int x, int y)
{
    return static_cast<std::size_t>(y * row_bytes + x / 8);
}

}  // namespace

bool Clip::ink(int x, int y) const
{
    return (bits[bit_at(row_bytes, x, y)] & (0x80 >> (x % 8))) != 0;
}

Clip clip_of(int row_bytes, int rows, const std::function<bool(int x, int y)>& ink)
{
    Clip clip{row_bytes, rows, Bytes(static_cast<std::size_t>(row_bytes * rows), 0)};
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < row_bytes * 8; ++x) {
            if (ink(x, y)) {
                clip.bits[bit_at(row_bytes, x, y)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return clip;
}

Clip lopsided_clip(int seed, int row_bytes, int rows)
{
    const int width = row_bytes * 8;
    // With seed 1 and 11 bytes a row, row 1 has ink at x 0 to 2 and 86 to 87. The remainder starts
    // the wedge again at one pixel when y + seed reaches the width.
    return clip_of(row_bytes, rows, [seed, width](int x, int y) {
        return y == 0 || x <= (y + seed) % width || (y == 1 && x >= width - 1 - seed);
    });
}

std::uint8_t clip_byte(int seed, int r, int b)
{
    // Seed 1, row 2, byte 3 give 71 + 26 + 15 + 6 = 118.
    return static_cast<std::uint8_t>((seed * 71 + r * 13 + b * 5 + (r * b) % 7) & 0xFF);
}

Bytes standard_clip(int seed)
{
    Bytes clip;
    for (int r = 0; r < 52; ++r) {
        for (int b = 0; b < 11; ++b) {
            clip.push_back(clip_byte(seed, r, b));
        }
    }
    return clip;
}

Bytes shp_record(int row_bytes, int rows, int width, int seed, std::uint8_t tail)
{
    // The numbers are cut to a byte and not compared with each other, so a test can write a head
    // that its data does not match.
    Bytes record{static_cast<std::uint8_t>(row_bytes), static_cast<std::uint8_t>(rows),
                 static_cast<std::uint8_t>(width), 0};
    for (int r = 0; r < rows; ++r) {
        for (int b = 0; b < row_bytes; ++b) {
            record.push_back(clip_byte(seed, r, b));
        }
    }
    record.push_back(tail);
    return record;
}

Bytes name_record(const std::string& text, char pad)
{
    // Filled with pad first, so "CAT" keeps 13 pad bytes after its letters.
    Bytes record(name_bytes, static_cast<std::uint8_t>(pad));
    for (std::size_t i = 0; i < text.size() && i < name_bytes; ++i) {
        record[i] = static_cast<std::uint8_t>(text[i]);
    }
    return record;
}

Bytes name_file(const std::vector<std::string>& names)
{
    Bytes out;
    for (const auto& name : names) {
        append(out, name_record(name));
    }
    return out;
}

Bytes dat_file(const std::vector<Clip>& clips)
{
    Bytes out;
    for (const auto& clip : clips) {
        append(out, clip.bits);
    }
    return out;
}

// The count goes low byte first: 300 clips give 0x2C, 0x01.
Bytes pog_file(const std::vector<Clip>& clips)
{
    // Eight bytes our reader passes over, then the number of clips, where other readers take it.
    Bytes out{'P', 'O', 'G', ' ', 'H', 'E', 'A', 'D', static_cast<std::uint8_t>(clips.size() & 0xFF),
              static_cast<std::uint8_t>(clips.size() >> 8)};
    append(out, dat_file(clips));
    return out;
}

Bytes shp_file(const std::vector<Clip>& clips, std::uint8_t tail)
{
    Bytes out;
    for (const auto& clip : clips) {
        out.push_back(static_cast<std::uint8_t>(clip.row_bytes));
        out.push_back(static_cast<std::uint8_t>(clip.rows));
        out.push_back(static_cast<std::uint8_t>(clip.width != 0 ? clip.width : clip.row_bytes * 8));
        out.push_back(0);
        append(out, clip.bits);
        out.push_back(tail);
    }
    return out;
}

void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace test_library
