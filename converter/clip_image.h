// The image buffer: the clip on show at two bits a pixel, and its place on the screen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clip.h"

inline constexpr int clip_first_raster = 40;

// ARTSPLIT's one image buffer, laid out as clip.h has it; null while no browse loop holds it.
extern std::uint8_t* image_buffer;

// Where expand_clip_row writes next: a byte position in the image buffer.
extern std::size_t image_write_position;

// Obtains and releases the 16,384-byte block. Obtaining returns false when it cannot be had.
bool obtain_image_buffer();
void release_image_buffer();

// Clears the first rows x image_row_bytes bytes (clip_geometry) and puts the write position at the start.
void clear_image_for_clip();

// Expands the data_row_bytes bytes of data_row_buffer into image bytes at the write position (as
// expand_data_row does), and moves the write position on to the next row of image_row_bytes bytes.
void expand_clip_row();

// The clip on show as the encoders take it: the image buffer, rows x image_row_bytes (clip_geometry).
ClipImage image_on_show();

// Copies image row r (image_row_bytes bytes) into the frame buffer at raster 40 + r, byte column
// screen_column.
void show_image_row(std::int16_t r);
