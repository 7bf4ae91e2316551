// The clip: its image rows built from the library's bitmap rows.
#include "clip.h"

#include <algorithm>
#include <array>

namespace {

// The image byte for four bitmap bits (a nibble, leftmost pixel in its bit 3): each set bit gives an
// ink pixel 0, each clear bit a background pixel 3, each at the place locate_image_pixel gives it.
constexpr std::array<std::uint8_t, 16> make_nibble_table()
{
    std::array<std::uint8_t, 16> table{};
    for (int nibble = 0; nibble < 16; ++nibble) {
        int byte = 0;
        for (int x = 0; x < image_pixels_per_byte; ++x) {
            const int pixel = (nibble >> (image_pixels_per_byte - 1 - x)) & 1 ? pixel_ink : pixel_background;
            byte |= pixel << locate_image_pixel(1, x, 0).shift;
        }
        table[static_cast<std::size_t>(nibble)] = static_cast<std::uint8_t>(byte);
    }
    return table;
}

constexpr std::array<std::uint8_t, 16> nibble_image = make_nibble_table();

}  // namespace

int Clip::whole_rows() const
{
    const int row_bytes = image_row_bytes();
    const int rows = geometry.rows > 0 ? geometry.rows : 0;
    if (row_bytes == 0) {
        return rows;
    }
    return std::min(rows, static_cast<int>(image.size() / static_cast<std::size_t>(row_bytes)));
}

void expand_data_row(const std::uint8_t* data, std::size_t data_bytes, std::uint8_t* row, std::size_t row_length,
                     std::size_t room)
{
    // A bitmap row wider than the image row keeps only the pixels that fit; a narrower one is filled
    // out with background, so that a record whose width is not eight times its data row bytes is
    // neither sheared nor mixed with an older clip.
    const std::size_t length = std::min(row_length, room);
    std::size_t written = 0;
    for (std::size_t i = 0; i < data_bytes && written < length; ++i) {
        const std::uint8_t bits = data[i];
        row[written++] = nibble_image[bits >> 4];
        if (written < length) {
            row[written++] = nibble_image[bits & 0x0F];
        }
    }
    std::fill(row + written, row + length, image_background_byte);
}
