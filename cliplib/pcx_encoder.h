// The PCX encoder: a clip as a one-bit, one-plane, run-length encoded PCX file, version 3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"

inline constexpr std::size_t pcx_header_size = 128;
inline constexpr std::size_t pcx_row_buffer_size = 80;  // the longest row the encoder takes
inline constexpr std::uint8_t pcx_longest_run = 63;
inline constexpr std::uint8_t pcx_count_flag = 0xC0;    // both high bits set: a count byte

using PcxHeader = std::array<std::uint8_t, pcx_header_size>;

std::uint8_t low_byte(std::uint16_t value);
std::uint8_t high_byte(std::uint16_t value);

// The header of an image of rows rows of row_bytes bytes; every field not named is 0.
PcxHeader make_pcx_header(std::int16_t row_bytes, std::int16_t rows);

// Puts one run (length 1 to 63): a byte below 0xC0 on its own as itself, else a count byte and the
// value. Returns the bytes put, 1 or 2; 0 for a length outside 1 to 63 or when a put fails.
std::int16_t put_pcx_run(ByteSink& out, std::uint8_t value, std::uint8_t length);

// Puts one row (length at least 1) run-length encoded. Runs never reach past the row. Returns the
// number of bytes put, or 0 as soon as one put fails.
std::int16_t encode_pcx_row(ByteSink& out, const std::uint8_t* row, std::int16_t length);

// The whole file: the header, then each image row encoded on its own (the image bytes as they are,
// each pixel's high bit the PCX bit). ClipError::size_of_no_clip (and nothing put) for a row of
// no byte or of more than 80, or more bytes than an image holds.
ClipError encode_pcx(const ClipImage& clip, ByteSink& out);
