// Turns the two-bit image of a clip into a one-bit picture.
#include "clip_picture.h"

#include <array>

namespace {

// For each image byte (four pixels, the leftmost in bits 7-6), its ink pixels as four bits, the
// leftmost in bit 3: a pixel is ink when its value is 0.
constexpr std::array<std::uint8_t, 256> make_ink_table()
{
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        int ink = 0;
        for (int pixel = 0; pixel < 4; ++pixel) {
            ink = (ink << 1) | (((byte >> (6 - 2 * pixel)) & 3) == 0 ? 1 : 0);
        }
        table[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(ink);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> ink_of_image_byte = make_ink_table();

}  // namespace

PictureSize picture_size(int rows, int row_bytes)
{
    const int width = rows > 0 && row_bytes > 0 ? 4 * row_bytes : 0;
    return {width, width > 0 ? rows : 0};
}

ClipPicture picture_from_image(const std::uint8_t* image, int rows, int row_bytes)
{
    ClipPicture picture;
    const PictureSize size = picture_size(rows, row_bytes);
    picture.width = size.width;
    picture.height = size.height;
    picture.ink.assign(static_cast<std::size_t>(picture.row_bytes() * picture.height), 0);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = image + static_cast<std::ptrdiff_t>(y) * row_bytes;
        std::uint8_t* out = picture.ink.data() + static_cast<std::ptrdiff_t>(y) * picture.row_bytes();
        // Two image bytes make one picture byte; an odd last one fills its high half.
        for (int i = 0; i < row_bytes; ++i) {
            const std::uint8_t ink = ink_of_image_byte[row[i]];
            out[i / 2] = static_cast<std::uint8_t>(out[i / 2] | (i % 2 == 0 ? ink << 4 : ink));
        }
    }
    return picture;
}
