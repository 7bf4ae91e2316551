// The image buffer: the clip on show at two bits a pixel, and its place on the screen.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t image_buffer_size = 16384;
inline constexpr int clip_first_raster = 40;
inline constexpr std::uint8_t pixel_ink = 0;
inline constexpr std::uint8_t pixel_background = 3;

// The program-wide image buffer; null while no browse loop holds it.
extern std::uint8_t* image_buffer;

// Where expand_clip_row writes next: a byte position in the image buffer.
extern std::size_t image_write_position;

// Obtains and releases the 16,384-byte block. Obtaining returns false when it cannot be had.
bool obtain_image_buffer();
void release_image_buffer();

// Clears the first rows x image_row_bytes bytes (clip_geometry) and puts the write position at the start.
void clear_image_for_clip();

// Expands the data_row_bytes bytes of data_row_buffer into image bytes at the write position, ink as
// pixel value 0 and background as 3, two image bytes for each bitmap byte, and moves the write position
// on to the next row. A row takes image_row_bytes bytes: when that is less than 2 x data_row_bytes the
// pixels beyond it are dropped, when more the row is filled out with background.
void expand_clip_row();

// Copies image row r (image_row_bytes bytes) into the frame buffer at raster 40 + r, byte column
// screen_column.
void show_image_row(std::int16_t r);
