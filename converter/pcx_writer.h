// The PCX writer: the clip on show as a one-bit, one-plane, run-length encoded PCX file, version 3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_sink.h"

inline constexpr std::size_t pcx_header_size = 128;
inline constexpr std::size_t pcx_row_buffer_size = 80;  // the longest row the writer takes
inline constexpr std::uint8_t pcx_longest_run = 63;
inline constexpr std::uint8_t pcx_count_flag = 0xC0;    // both high bits set: a count byte

// The header of the file being written, filled anew by build_pcx_header for every file.
extern std::array<std::uint8_t, pcx_header_size> pcx_header;

// The output stream of the file being written; null while no file is open.
extern ByteSink* pcx_stream;

std::uint8_t low_byte(std::uint16_t value);
std::uint8_t high_byte(std::uint16_t value);

// Clears pcx_header and fills in the fields for an image of rows rows of row_bytes bytes. Returns 0.
std::int16_t build_pcx_header(std::int16_t row_bytes, std::int16_t rows);

// Writes one row (length at least 1) run-length encoded through pcx_stream. Runs never reach past the
// row. Returns the number of bytes written, or 0 as soon as one write fails.
std::int16_t encode_pcx_row(const std::uint8_t* row, std::int16_t length);

// Writes one run (length 0 to 63) through pcx_stream: a byte below 0xC0 on its own as itself, else a
// count byte and the value. Returns the bytes written, 0, 1 or 2; 0 also when a write fails.
std::int16_t put_pcx_run(std::uint8_t value, std::uint8_t length);
