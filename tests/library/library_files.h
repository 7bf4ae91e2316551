// Clip libraries read in the tests as the browse loop reads them: clip after clip, each with its name,
// geometry and rows, up to the read that stops.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "clip_library.h"
#include "test_support.h"

namespace library_files {

using test_support::Bytes;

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
