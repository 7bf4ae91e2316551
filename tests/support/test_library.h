// Clip libraries that the tests write into their scratch folders: clips as bitmaps, name records,
// and the data files of DAT, POG and SHP libraries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace test_library {

using test_support::Bytes;

// One clip as its bitmap: rows of row_bytes bytes, bit 7 of a byte its leftmost pixel, set for ink.
struct Clip {
    int row_bytes = 11;
    int rows = 52;
    Bytes bits;
    int width = 0;  // the SHP head's width in pixels; 0 for 8 x row_bytes

    bool ink(int x, int y) const;
};

// A clip of row_bytes x rows whose pixel (x, y) is ink where ink(x, y) says so.
Clip clip_of(int row_bytes, int rows, const std::function<bool(int x, int y)>& ink);

// A clip that no mirror, flip or bank swap leaves the same: a full top row, a wedge from the left
// edge that widens by one pixel a row (starting `seed` pixels wide), and `seed` + 1 pixels at the
// right end of row 1.
Clip lopsided_clip(int seed, int row_bytes = 11, int rows = 52);

// The bitmap byte of a patterned test clip at row r, byte b: different in every row and column, so
// that a row read from the wrong place shows.
std::uint8_t clip_byte(int seed, int r, int b);

// One 88 x 52 clip of a POG or DAT library as its bytes: 52 rows of 11 bytes of clip_byte.
Bytes standard_clip(int seed);

// One SHP record of the patterned clip: the 4-byte head, rows x row_bytes bytes of clip_byte, and
// the byte that ends it.
Bytes shp_record(int row_bytes, int rows, int width, int seed, std::uint8_t tail = 0x1A);

// A 16-byte name record: the text (cut at 16), then pad bytes (blanks or NULs) up to 16.
Bytes name_record(const std::string& text, char pad = ' ');

// A name file: one blank-padded record for each name.
Bytes name_file(const std::vector<std::string>& names);

// A DAT data file: the bitmaps one after another.
Bytes dat_file(const std::vector<Clip>& clips);

// A POG data file: a 10-byte head that ends with the number of clips, then the bitmaps.
Bytes pog_file(const std::vector<Clip>& clips);

// An SHP data file: each record a 4-byte head (row bytes, rows, width, unused), the bitmap and the
// byte tail.
Bytes shp_file(const std::vector<Clip>& clips, std::uint8_t tail = 0x1A);

void append(Bytes& to, const Bytes& more);

}  // namespace test_library
