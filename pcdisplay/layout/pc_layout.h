// The memory layout of the PC's colour adapter: where its screen memories are and how large. The
// emulated PC keeps its screens so, and the BASIC picture and text screen files are images of them.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t video_segment = 0xB800;      // segment of both screen memories
inline constexpr std::size_t frame_buffer_size = 16384;     // mode 5 graphics memory
inline constexpr std::size_t frame_bank_size = 0x2000;      // even rasters, then odd rasters
inline constexpr std::size_t raster_bytes = 80;             // 320 pixels at 2 bits
inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int pixels_per_byte = 4;

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr std::size_t text_cell_bytes = 2;            // character code, then attribute
inline constexpr std::size_t text_screen_size = text_columns * text_rows * text_cell_bytes;  // 4000
inline constexpr std::uint8_t text_blank_character = 0x20;         // a blank cell: a space,
inline constexpr std::uint8_t text_normal_attribute = 0x07;        // light grey on black
