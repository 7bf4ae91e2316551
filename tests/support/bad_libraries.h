// Every damaged or odd library of tests/data/bad (its README tells how each is made) and how
// reading it ends: the one table that the reader's tests and artexport's tests both go through.
// artexport follows the reading: it writes the clips read, then ends with exit code 1 and
// "DAMAGE after clip N; the rest is not read" where reading ended in damage, or "the library holds
// no clip" where it ended without one.
#pragma once

#include <string>
#include <vector>

#include "clip_reader.h"

namespace bad_inputs {

struct BadLibrary {
    const char* base;                // the library's files in tests/data/bad, without extension
    std::vector<std::string> names;  // the names of the whole clips read before the stop
    ClipRead outcome;                // the end, or damage
    const char* step;                // the read that stopped: "name", "head", "row" or "tail"
    const char* damage;              // what the reader says of the damage
    std::vector<std::string> exported{};  // artexport's file stems, where not the clips' names
};

inline const BadLibrary bad_libraries[] = {
    {"name_cut", {"CAT"}, ClipRead::damaged, "name", "the name file ends inside a name record"},
    {"clip_cut", {"CAT"}, ClipRead::damaged, "row", "the data file ends inside a clip"},
    {"leftover", {"CAT", "DOG"}, ClipRead::end, "name", ""},
    {"pog_short_head", {}, ClipRead::end, "row", ""},
    {"pog_cut", {"STAR"}, ClipRead::damaged, "row", "the data file ends inside a clip"},
    {"empty_names", {}, ClipRead::end, "name", ""},
    {"empty_data", {}, ClipRead::end, "row", ""},
    {"shp_head_cut", {"ONE"}, ClipRead::damaged, "head", "the data file ends inside a clip record head"},
    {"shp_row_cut", {"ONE"}, ClipRead::damaged, "row", "the data file ends inside a clip"},
    {"shp_tail_missing", {}, ClipRead::end, "tail", ""},
    {"shp_zeros_then_data", {"ONE"}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes 0 (1 to 12 fit)"},
    {"shp_row_bytes_0", {}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes 0 (1 to 12 fit)"},
    {"shp_row_bytes_13", {}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes 13 (1 to 12 fit)"},
    {"shp_row_bytes_negative", {}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes -11 (1 to 12 fit)"},
    {"shp_row_bytes_128", {}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes -128 (1 to 12 fit)"},
    {"shp_rows_negative", {}, ClipRead::damaged, "head", "a clip record head that cannot be a clip: rows -128"},
    {"shp_width_negative", {}, ClipRead::damaged, "head", "a clip record head that cannot be a clip: width -80"},
    {"shp_bad_after_good", {"ONE"}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes 13 (1 to 12 fit)"},
    {"shp_width_wider", {"WIDER"}, ClipRead::end, "name", ""},
    {"shp_width_narrower", {"NARROWER"}, ClipRead::end, "name", ""},
    {"names_nul", {""}, ClipRead::end, "name", "", {"clip-001"}},
    {"names_ff", {std::string(16, '\xFF')}, ClipRead::end, "name", "", {"clip-001"}},
    {"whole", {"WHOLE"}, ClipRead::end, "name", ""},
    // Files named in lower case.
    {"cutclip", {"C1", "C2"}, ClipRead::damaged, "row", "the data file ends inside a clip"},
    {"cutname", {"C1", "C2"}, ClipRead::damaged, "name", "the name file ends inside a name record"},
    {"badhead", {"C1"}, ClipRead::damaged, "head",
     "a clip record head that cannot be a clip: data row bytes 13 (1 to 12 fit)"},
    {"cuthead", {"C1"}, ClipRead::damaged, "head", "the data file ends inside a clip record head"},
    {"padded", {"C1", "C2"}, ClipRead::end, "head", ""},  // zeros to a multiple of 128 are no damage
    {"morenames", {"C1", "C2"}, ClipRead::end, "row", ""},
    {"nonames", {}, ClipRead::end, "name", ""},
    // The names run out before the data file: more records, or bytes after the padding.
    {"morerecords", {"C1", "C2"}, ClipRead::end, "name", ""},
    {"afterpad", {"C1", "C2"}, ClipRead::end, "name", ""},
};

}  // namespace bad_inputs
