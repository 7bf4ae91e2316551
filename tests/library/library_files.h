// Small clip libraries made in the tests: name records, DAT and POG clips, SHP records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clip_library.h"
#include "test_support.h"

namespace library_files {

using test_support::Bytes;

// A 16-byte name record: the text, then pad bytes (blanks or NULs) up to 16.
inline Bytes name_record(const std::string& text, char pad = ' ')
{
    Bytes record(name_record_size, static_cast<std::uint8_t>(pad));
    for (std::size_t i = 0; i < text.size() && i < name_record_size; ++i) {
        record[i] = static_cast<std::uint8_t>(text[i]);
    }
    return record;
}

// The bitmap byte of a lopsided test clip at row r, byte b: different in every row and column, so
// that a row read from the wrong place shows.
inline std::uint8_t clip_byte(int seed, int r, int b)
{
    return static_cast<std::uint8_t>((seed * 71 + r * 13 + b * 5 + (r * b) % 7) & 0xFF);
}

// One 88 x 52 clip of a POG or DAT library: 52 rows of 11 bytes.
inline Bytes standard_clip(int seed)
{
    Bytes clip;
    for (int r = 0; r < 52; ++r) {
        for (int b = 0; b < 11; ++b) {
            clip.push_back(clip_byte(seed, r, b));
        }
    }
    return clip;
}

// One SHP record: the 4-byte head, rows x data row bytes, and the byte that ends it.
inline Bytes shp_record(int row_bytes, int rows, int width, int seed, std::uint8_t tail = 0x1A)
{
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

inline void append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The six names of a library whose base name is base.
inline LibraryNames names_for(const std::string& base)
{
    LibraryNames names{};
    form_library_names((base + ".DAT").c_str(), names);
    return names;
}

// One clip as the reader gave it.
struct ClipSeen {
    std::string name;
    ClipGeometry geometry;
    Bytes rows;  // every row's data_row_bytes bytes, one after another
};

// Where the reading of a library stopped, and why.
struct LibraryRead {
    std::vector<ClipSeen> clips;  // the whole clips read before the stop
    ClipRead outcome = ClipRead::ok;
    std::string step;             // "name", "head", "row" or "tail"
    std::string damage;           // library_damage() when damaged
};

// Reads an open library as the browse loop does, clip after clip, until a read does not give ok.
// Stops after max_clips whole clips at the latest.
inline LibraryRead read_library(std::size_t max_clips = 1000)
{
    LibraryRead read;
    auto stop = [&read](ClipRead outcome, const char* step) {
        read.outcome = outcome;
        read.step = step;
        read.damage = outcome == ClipRead::damaged ? library_damage() : "";
        return read;
    };
    while (read.clips.size() < max_clips) {
        ClipSeen clip;
        char name[clip_name_size];
        if (ClipRead r = read_clip_name(name); r != ClipRead::ok) {
            return stop(r, "name");
        }
        clip.name = name;
        if (ClipRead r = read_clip_head(); r != ClipRead::ok) {
            return stop(r, "head");
        }
        clip.geometry = clip_geometry;
        for (int row = 0; row < clip_geometry.rows; ++row) {
            if (ClipRead r = read_clip_row(); r != ClipRead::ok) {
                return stop(r, "row");
            }
            clip.rows.insert(clip.rows.end(), data_row_buffer, data_row_buffer + clip_geometry.data_row_bytes);
        }
        if (ClipRead r = read_clip_tail(); r != ClipRead::ok) {
            return stop(r, "tail");
        }
        read.clips.push_back(clip);
    }
    return read;
}

}  // namespace library_files
