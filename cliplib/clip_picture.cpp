// Turns the two-bit image of a clip into a one-bit picture.
#include "clip_picture.h"

PictureSize picture_size(int rows, int row_bytes)
{
    const int width = rows > 0 && row_bytes > 0 ? image_pixels_per_byte * row_bytes : 0;
    return {width, width > 0 ? rows : 0};
}

ClipPicture picture_from_clip(const ClipImage& clip)
{
    ClipPicture picture;
    const PictureSize size = picture_size(clip.rows, clip.row_bytes);
    picture.width = size.width;
    picture.height = size.height;
    picture.ink.assign(static_cast<std::size_t>(picture.row_bytes() * picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* out = picture.ink.data() + static_cast<std::ptrdiff_t>(y) * picture.row_bytes();
        for (int x = 0; x < picture.width; ++x) {
            if (clip.pixel(x, y) == pixel_ink) {
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return picture;
}

ClipPicture picture_from_image(const std::uint8_t* image, int rows, int row_bytes)
{
    return picture_from_clip(ClipImage{image, rows, row_bytes});
}
