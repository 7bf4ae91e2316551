// Pictures that the artlib tests write: PNG files of every colour type and depth through libpng,
// and netpbm files, plain and raw, from a function of each pixel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace librarian_test {

using Bytes = std::vector<std::uint8_t>;

// A pixel's colour and opacity, each 0 to 255.
struct Rgba {
    std::uint8_t r, g, b, a;
};
using PixelSource = std::function<Rgba(int x, int y)>;

// A PNG file of the colour type (PNG_COLOR_TYPE_*) and bit depth; a palette picture takes the
// colours that the source gives, at most 2^depth of them, with their opacity.
Bytes png_file(int width, int height, int colour_type, int depth, const PixelSource& source);

// A PNG file of one grey pixel whose head (IHDR, its checksum made right) says width x height, so
// that the size alone is what is wrong with it.
Bytes png_saying_size(std::uint32_t width, std::uint32_t height);

// A netpbm file: type '1' to '6', most the largest value (PGM and PPM).
Bytes netpbm_file(char type, int width, int height, int most, const PixelSource& source);

// The clip's bits as rows of '#' (ink) and '.', for a failed expectation's message.
std::string drawn(const Bytes& bits, int width, int rows);

}  // namespace librarian_test
