// Turns the two-bit image of a clip into a one-bit picture.
#include "clip_picture.h"

#include <array>
#include <cstddef>

PictureSize picture_size(int rows, int row_bytes)
{
    const int width = rows > 0 && row_bytes > 0 ? image_pixels_per_byte * row_bytes : 0;
    return {width, width > 0 ? rows : 0};
}

namespace {

// For each image byte its four pixels as four bits, the leftmost in bit 3, a bit set for ink.
constexpr std::array<std::uint8_t, 256> ink_nibbles = [] {
    std::array<std::uint8_t, 256> nibbles{};
    for (int byte = 0; byte < 256; ++byte) {
        for (int p = 0; p < image_pixels_per_byte; ++p) {
            const int shift = (image_pixels_per_byte - 1 - p) * image_bits_per_pixel;
            if (((byte >> shift) & image_pixel_mask) == pixel_ink) {
                nibbles[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(nibbles[static_cast<std::size_t>(byte)] | (0x8 >> p));
            }
        }
    }
    return nibbles;
}();

}  // namespace

ClipPicture picture_from_clip(const ClipImage& clip)
{
    ClipPicture picture;
    const PictureSize size = picture_size(clip.rows, clip.row_bytes);
    picture.width = size.width;
    picture.height = size.height;
    picture.ink.assign(static_cast<std::size_t>(picture.row_bytes() * picture.height), 0);
    // Two image bytes make one byte of the picture; an odd last image byte fills its high half.
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = clip.bytes + static_cast<std::ptrdiff_t>(y) * clip.row_bytes;
        std::uint8_t* out = picture.ink.data() + static_cast<std::ptrdiff_t>(y) * picture.row_bytes();
        for (int i = 0; i < clip.row_bytes; ++i) {
            const std::uint8_t nibble = ink_nibbles[in[i]];
            out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
        }
    }
    return picture;
}

ClipPicture picture_from_image(const std::uint8_t* image, int rows, int row_bytes)
{
    return picture_from_clip(ClipImage{image, rows, row_bytes});
}
