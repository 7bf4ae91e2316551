// Turns the two-bit image of a clip into a one-bit picture.
#include "clip_picture.h"

ClipPicture picture_from_image(const std::uint8_t* image, int rows, int row_bytes)
{
    ClipPicture picture;
    picture.width = rows > 0 && row_bytes > 0 ? 4 * row_bytes : 0;
    picture.height = picture.width > 0 ? rows : 0;
    picture.ink.assign(static_cast<std::size_t>(picture.row_bytes() * picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * row_bytes;
        std::uint8_t* out = picture.ink.data() + static_cast<std::ptrdiff_t>(y) * picture.row_bytes();
        for (int x = 0; x < picture.width; ++x) {
            const int value = (row[x / 4] >> (6 - 2 * (x % 4))) & 3;
            if (value == 0) {
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return picture;
}
