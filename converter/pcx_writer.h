// The PCX writer: the clip on show as a PCX file (pcx_encoder.h), and the encoder's steps over one
// program-wide header and stream.
#pragma once

#include <cstdint>

#include "byte_sink.h"
#include "pcx_encoder.h"

// The header of the file being written, filled anew by build_pcx_header for every file.
extern PcxHeader pcx_header;

// The output stream of the file being written; null while no file is open.
extern ByteSink* pcx_stream;

// Clears pcx_header and fills in the fields for an image of rows rows of row_bytes bytes. Returns 0.
std::int16_t build_pcx_header(std::int16_t row_bytes, std::int16_t rows);

// Writes one row (length at least 1) run-length encoded through pcx_stream. Runs never reach past the
// row. Returns the number of bytes written, or 0 as soon as one write fails.
std::int16_t encode_pcx_row(const std::uint8_t* row, std::int16_t length);

// Writes one run (length 0 to 63) through pcx_stream: a byte below 0xC0 on its own as itself, else a
// count byte and the value. Returns the bytes written, 0, 1 or 2; 0 also when a write fails.
std::int16_t put_pcx_run(std::uint8_t value, std::uint8_t length);
