// Writing a clip library: the clips as a data file and a name file of any of the three kinds, into
// byte sinks, as the libraries of old disks hold them, so that other readers open them too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"

// A clip as a library stores it.
struct LibraryClip {
    std::string name;  // at most name_record_size characters; a name we give, max_clip_name
    int width = 88;    // pixels, whole bytes across
    int rows = 52;
    // rows x width / 8 bytes, the top row first, the leftmost pixel in bit 7, a set bit ink.
    std::vector<std::uint8_t> bits;
    char name_pad = '\0';          // what fills the name record after the name: a NUL or a blank
    std::uint8_t record_end = 0;   // SHP: the byte that ends the record (readers pass over it)

    // What a library that was read held where the clip's picture and name leave a choice, kept so
    // that a library mended in one clip keeps every byte of the others: the name record as it was
    // (written as it stands while it still gives this name), and an SHP head's width and last byte.
    std::string name_record;       // empty, or name_record_size bytes
    int head_width = -1;           // SHP: 0 to 127, or -1 for the width of the rows
    std::uint8_t head_end = 0;     // SHP: the head's last byte
};

// The names we give clips hold 15 characters, as those of old disks do; a library that holds a
// name of 16, the whole record, is still written with it.
inline constexpr std::size_t max_clip_name = name_record_size - 1;
inline constexpr int most_shp_rows = 127;  // a head's rows are a signed byte
inline constexpr std::size_t most_pog_clips = 0xFFFF;

// The library's two files. DAT and POG clips are 88 x 52; a POG data file begins with a head of
// 10 bytes: "PG", the clip's width and rows, two zero bytes, and at offset 8 the number of clips,
// where other readers take it from. An SHP record is a head of data row bytes, rows, width and a
// zero (11, 52, 88, 0 for a clip of the standard size), the rows, and the record's end byte; the
// data file is padded with zeros to a multiple of 128 bytes, as on a disk. The first clip that
// cannot be stored so is told (nothing is put then): ClipError::clip_not_standard,
// record_too_large, name_too_long, too_many_clips.
ClipError encode_library(LibraryKind kind, const std::vector<LibraryClip>& clips, ByteSink& data, ByteSink& names);
