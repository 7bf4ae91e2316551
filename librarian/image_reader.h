// Reading the pictures that clips are made from: PNG (through libpng) and netpbm's PBM, PGM and PPM,
// plain or raw, of any depth, into one grey level a pixel, with transparency laid over background.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture as grey levels, 0 black to 255 white, row after row, the top row first.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;

    std::uint8_t at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

// The most pixels a side, and in all, that a picture may have: far beyond any clip, small enough
// that a damaged or hostile file cannot make us take gigabytes.
inline constexpr int most_picture_side = 16384;
inline constexpr long long most_picture_pixels = 16LL * 1024 * 1024;

// The largest picture file read: what the largest picture takes in its longest form, a plain PPM of
// most_picture_pixels, each of its three samples "65535" and a white space (18 bytes a pixel), with
// a mebibyte more for its head and comments. A larger file is refused before any of it is read.
inline constexpr long long most_picture_file_bytes = most_picture_pixels * 3 * 6 + 1024 * 1024;

// Reads the picture from the bytes of a PNG or netpbm file. Transparent pixels are given the grey of
// background (white, or black where background is black), half transparent ones laid over it.
// False, with the reason in words in why ("a PNG file cut short", "0 x 0 pixels"), when it cannot.
bool read_picture(const std::vector<std::uint8_t>& bytes, bool black_background, GreyPicture& picture,
                  std::string& why);

// Reads the picture file at path as read_picture reads its bytes. Only a regular file is read: a
// folder, a FIFO, a device or a socket is refused unopened for reading (the open never waits), and
// so is a file of more than most_picture_file_bytes, before any of it is read. False, with the reason
// in why ("Is a directory", "not a regular file"), when it cannot.
bool read_picture_file(const std::string& path, bool black_background, GreyPicture& picture, std::string& why);
