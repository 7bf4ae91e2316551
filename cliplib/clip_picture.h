// A clip as a one-bit picture: the form in which PNG files and the catalogue sheet take a clip.
#pragma once

#include <cstdint>
#include <vector>

#include "clip.h"

struct ClipPicture {
    int width = 0;   // pixels
    int height = 0;  // rows
    // Rows of (width + 7) / 8 bytes from the top, the leftmost pixel in bit 7; a set bit is ink.
    std::vector<std::uint8_t> ink;

    int row_bytes() const { return (width + 7) / 8; }
    bool is_ink(int x, int y) const
    {
        return (ink[static_cast<std::size_t>(y * row_bytes() + x / 8)] >> (7 - x % 8)) & 1;
    }
};

// Calls run(x, length) for each run of ink of row y, left to right.
template <typename Run>
void for_each_ink_run(const ClipPicture& picture, int y, Run run)
{
    for (int x = 0; x < picture.width;) {
        if (!picture.is_ink(x, y)) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < picture.width && picture.is_ink(x, y)) {
            ++x;
        }
        run(start, x - start);
    }
}

// The size of the picture of a clip of rows x row_bytes image bytes: none at all without rows or width.
struct PictureSize {
    int width;
    int height;
};
PictureSize picture_size(int rows, int row_bytes);

// The clip's image (pixel value 0 ink) as a picture of its width by its rows.
ClipPicture picture_from_clip(const ClipImage& clip);

// The same for rows x row_bytes image bytes at image.
ClipPicture picture_from_image(const std::uint8_t* image, int rows, int row_bytes);
