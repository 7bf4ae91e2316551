// PICSHOW's viewer: loads a C picture file, shows it centred until a key, then reports its size.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole picture file, byte for byte, from the load until it is freed after the key.
extern std::uint8_t* loaded_picture;
extern std::size_t loaded_picture_size;  // bytes that the block holds

// The length of a picture file is a 16-bit count: a longer file loads its first 65,535 bytes.
inline constexpr std::size_t max_loaded_picture = 65535;

// Top-left pixel of a picture centred on the 320 x 200 screen, from its header's width in bits and
// height in rows, worked out in 16 bits as the screen coordinates are.
struct Placement {
    std::int16_t x, y;
};
Placement centre_picture(std::uint16_t width, std::uint16_t height);

// Bytes in one row of a picture of the given width in bits.
int width_in_bytes(std::uint16_t width);

// Shows the named C picture file and reports its width and height; returns 0. On a monochrome
// adapter it says so and ends the program. A file that does not open gets the error report and
// leaves the text screen as it is.
int show_picture(const char* name);
