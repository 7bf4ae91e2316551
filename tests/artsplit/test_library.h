// Small clip libraries written into a test's scratch folder: lopsided clips and their names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace artsplit_test {

using test_support::Bytes;

// One clip as its bitmap: rows of row_bytes bytes, bit 7 of a byte its leftmost pixel, set for ink.
struct Clip {
    int row_bytes = 11;
    int rows = 52;
    Bytes bits;

    bool ink(int x, int y) const
    {
        const std::uint8_t byte = bits[static_cast<std::size_t>(y * row_bytes + x / 8)];
        return (byte & (0x80 >> (x % 8))) != 0;
    }
};

// A clip that no mirror, flip or bank swap leaves the same: a full top row, a wedge from the left
// edge that widens by one pixel a row (starting `seed` pixels wide), and `seed` + 1 pixels at the
// right end of row 1.
inline Clip lopsided_clip(int seed, int row_bytes = 11, int rows = 52)
{
    Clip clip{row_bytes, rows, Bytes(static_cast<std::size_t>(row_bytes * rows), 0)};
    const int width = row_bytes * 8;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool ink = y == 0 || x <= (y + seed) % width || (y == 1 && x >= width - 1 - seed);
            if (ink) {
                clip.bits[static_cast<std::size_t>(y * row_bytes + x / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return clip;
}

// A 16-byte name record: the name padded with blanks.
inline Bytes name_record(const std::string& name, char pad = ' ')
{
    Bytes record(16, static_cast<std::uint8_t>(pad));
    for (std::size_t i = 0; i < name.size() && i < record.size(); ++i) {
        record[i] = static_cast<std::uint8_t>(name[i]);
    }
    return record;
}

inline Bytes name_file(const std::vector<std::string>& names)
{
    Bytes out;
    for (const auto& name : names) {
        const Bytes record = name_record(name);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// A DAT data file: the bitmaps one after another.
inline Bytes dat_file(const std::vector<Clip>& clips)
{
    Bytes out;
    for (const auto& clip : clips) {
        out.insert(out.end(), clip.bits.begin(), clip.bits.end());
    }
    return out;
}

// A POG data file: a 10-byte head, then the bitmaps.
inline Bytes pog_file(const std::vector<Clip>& clips)
{
    Bytes out{'P', 'O', 'G', ' ', 'H', 'E', 'A', 'D', 0x01, 0x02};
    const Bytes body = dat_file(clips);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An SHP data file: each record a 4-byte head (row bytes, rows, width, unused), the bitmap and one
// closing byte.
inline Bytes shp_file(const std::vector<Clip>& clips)
{
    Bytes out;
    for (const auto& clip : clips) {
        out.push_back(static_cast<std::uint8_t>(clip.row_bytes));
        out.push_back(static_cast<std::uint8_t>(clip.rows));
        out.push_back(static_cast<std::uint8_t>(clip.row_bytes * 8));
        out.push_back(0);
        out.insert(out.end(), clip.bits.begin(), clip.bits.end());
        out.push_back(0x1A);
    }
    return out;
}

}  // namespace artsplit_test
