// The text screen file encoder: a clip as half-block characters on an 80 x 25 text screen, BSAVEd.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "pc_layout.h"

inline constexpr std::uint8_t char_full_block = 0xDB;
inline constexpr std::uint8_t char_upper_half_block = 0xDF;
inline constexpr std::uint8_t char_lower_half_block = 0xDC;
inline constexpr std::uint8_t char_space = 0x20;
inline constexpr std::uint8_t text_attribute = 0x1F;  // bright white on blue

// Puts one text cell for two pixels (values 0 to 3; 0 is ink), the upper above the lower: the
// character that shows them, then the attribute. Returns 0.
std::int16_t put_text_cell(std::int16_t upper, std::int16_t lower, ByteSink& stream);

// The whole file: the BSAVE header, the 80 x 25 cells with the clip centred on them (its middle
// when it is larger), and the end-of-file byte. ClipError::size_of_no_clip (and nothing put) for
// sizes no clip can have.
ClipError encode_bsv(const ClipImage& clip, ByteSink& out);
