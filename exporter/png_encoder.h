// PNG files made in memory through libpng: a clip at one bit a pixel, and paletted pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "clip_picture.h"

using PngBytes = std::vector<std::uint8_t>;

// The clip enlarged scale times each way, one bit a pixel, ink black on white. Empty when the clip
// has no pixels (a PNG picture is at least one pixel each way) or libpng failed.
std::optional<PngBytes> encode_clip_png(const ClipPicture& picture, int scale);

struct PaletteColour {
    std::uint8_t r, g, b;
};

// Fills row y of a paletted picture: width palette indexes, one byte each.
using PaletteRowSource = std::function<void(int y, std::uint8_t* indexes)>;

// A picture of palette indexes, made row by row, stored at the smallest bit depth that holds the
// palette (1, 2, 4 or 8 bits). Empty when the size is zero or libpng failed.
std::optional<PngBytes> encode_palette_png(int width, int height, const std::vector<PaletteColour>& palette,
                                           const PaletteRowSource& source);
