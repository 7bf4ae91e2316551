// The text screen file writer: the clip on show as half-block characters on an 80 x 25 text screen.
#pragma once

#include <cstdint>

#include "byte_sink.h"

inline constexpr std::uint8_t char_full_block = 0xDB;
inline constexpr std::uint8_t char_upper_half_block = 0xDF;
inline constexpr std::uint8_t char_lower_half_block = 0xDC;
inline constexpr std::uint8_t char_space = 0x20;
inline constexpr std::uint8_t text_attribute = 0x1F;  // bright white on blue

// Writes one text cell for two pixels (values 0 to 3; 0 is ink), the upper above the lower: the
// character that shows them, then the attribute. Returns 0.
std::int16_t put_text_cell(std::int16_t upper, std::int16_t lower, ByteSink& stream);
