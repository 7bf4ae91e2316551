// The ROM font: the 8 x 8 shapes of character codes 0 to 127 that text on the graphics screen is drawn with.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int font_codes = 128;               // codes 0 to 127
inline constexpr std::size_t font_glyph_bytes = 8;   // one byte a dot row, top row first
inline constexpr int font_glyph_width = 8;           // bit 7 is the leftmost dot

// Eight bytes a code, code after code: rom_font[code * 8 + row].
extern const std::uint8_t rom_font[font_codes * font_glyph_bytes];

// The dot row of a character's shape (row 0 is the top), or 0 for codes above 127.
std::uint8_t font_row(unsigned char code, int row);
