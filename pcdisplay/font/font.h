// The ROM font: the 8 x 8 shapes of character codes 0 to 127 that text on the graphics screen is drawn with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr int font_codes = 128;               // codes 0 to 127
inline constexpr std::size_t font_glyph_bytes = 8;   // one byte a dot row, top row first
inline constexpr int font_glyph_width = 8;           // bit 7 is the leftmost dot

// Eight bytes a code, code after code: rom_font[code * 8 + row].
extern const std::uint8_t rom_font[font_codes * font_glyph_bytes];

// The dot row of a character's shape (row 0 is the top), or 0 for codes above 127.
std::uint8_t font_row(unsigned char code, int row);

// The one way text is drawn in the font: for dot row glyph_row (0 to 7) of text, calls ink(dot) for
// every dot of ink, dot counted from the text's left edge, eight to a character with no gap beyond
// the font's own. A code is taken with its high bit cleared, as on the PC's graphics screen.
template <typename Ink>
void for_each_text_dot(std::string_view text, int glyph_row, Ink&& ink)
{
    for (std::size_t j = 0; j < text.size(); ++j) {
        const auto code = static_cast<unsigned char>(static_cast<unsigned char>(text[j]) & (font_codes - 1));
        const std::uint8_t shape = rom_font[code * font_glyph_bytes + static_cast<std::size_t>(glyph_row)];
        for (int k = 0; k < font_glyph_width; ++k) {
            if ((shape & (0x80 >> k)) != 0) {
                ink(static_cast<int>(j) * font_glyph_width + k);
            }
        }
    }
}
