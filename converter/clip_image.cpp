// The clip image: the clip on show at two bits a pixel, built row by row and copied to the screen.
#include "clip_image.h"

#include <algorithm>
#include <array>
#include <new>

#include "clip_library.h"
#include "pc.h"

std::uint8_t* image_buffer = nullptr;
std::size_t image_write_position = 0;

namespace {

// The block this program obtained; image_buffer points into it while a browse loop holds it.
std::uint8_t* obtained_block = nullptr;

constexpr int bits_per_pixel = 2;
constexpr std::uint8_t background_byte = 0xFF;  // four pixels of value 3

// The image byte for four bitmap bits (a nibble, leftmost pixel in its bit 3): each set bit gives an
// ink pixel 0, each clear bit a background pixel 3, the leftmost pixel in bits 7-6.
constexpr std::array<std::uint8_t, 16> make_nibble_table()
{
    std::array<std::uint8_t, 16> table{};
    for (int nibble = 0; nibble < 16; ++nibble) {
        int byte = 0;
        for (int bit = 3; bit >= 0; --bit) {
            const int pixel = (nibble >> bit) & 1 ? pixel_ink : pixel_background;
            byte = (byte << bits_per_pixel) | pixel;
        }
        table[static_cast<std::size_t>(nibble)] = static_cast<std::uint8_t>(byte);
    }
    return table;
}

constexpr std::array<std::uint8_t, 16> nibble_image = make_nibble_table();

std::size_t non_negative(std::int16_t value)
{
    return value > 0 ? static_cast<std::size_t>(value) : 0;
}

// The bytes of the image buffer that the clip on show takes, never more than the buffer holds.
std::size_t clip_image_bytes()
{
    return std::min(non_negative(clip_geometry.rows) * non_negative(clip_geometry.image_row_bytes),
                    image_buffer_size);
}

void put_image_byte(std::size_t position, std::uint8_t value)
{
    if (position < image_buffer_size) {
        image_buffer[position] = value;
    }
}

}  // namespace

bool obtain_image_buffer()
{
    if (obtained_block == nullptr) {
        obtained_block = new (std::nothrow) std::uint8_t[image_buffer_size];
    }
    image_buffer = obtained_block;
    return image_buffer != nullptr;
}

void release_image_buffer()
{
    if (image_buffer == obtained_block) {
        image_buffer = nullptr;
    }
    delete[] obtained_block;
    obtained_block = nullptr;
}

void clear_image_for_clip()
{
    image_write_position = 0;
    if (image_buffer != nullptr) {
        std::fill_n(image_buffer, clip_image_bytes(), std::uint8_t{0});
    }
}

void expand_clip_row()
{
    if (image_buffer == nullptr) {
        return;
    }
    // Each row takes image_row_bytes bytes of the buffer. A bitmap row wider than that keeps only
    // the pixels that fit; a narrower one is filled out with background, so that a record whose
    // width is not eight times its data row bytes is neither sheared nor mixed with an older clip.
    const std::size_t row_start = image_write_position;
    const std::size_t row_length = non_negative(clip_geometry.image_row_bytes);
    const std::size_t data_bytes = std::min(non_negative(clip_geometry.data_row_bytes), data_row_buffer_size);
    std::size_t written = 0;
    for (std::size_t i = 0; i < data_bytes && written < row_length; ++i) {
        const std::uint8_t bits = data_row_buffer[i];
        put_image_byte(row_start + written++, nibble_image[bits >> 4]);
        if (written < row_length) {
            put_image_byte(row_start + written++, nibble_image[bits & 0x0F]);
        }
    }
    for (; written < row_length; ++written) {
        put_image_byte(row_start + written, background_byte);
    }
    image_write_position = row_start + row_length;
}

void show_image_row(std::int16_t r)
{
    if (image_buffer == nullptr || r < 0 || clip_geometry.screen_column < 0) {
        return;
    }
    const int raster = clip_first_raster + r;
    if (raster >= screen_height) {
        return;
    }
    const std::size_t column = non_negative(clip_geometry.screen_column);
    const std::size_t row_length = non_negative(clip_geometry.image_row_bytes);
    const std::size_t source = static_cast<std::size_t>(r) * row_length;
    if (column >= raster_bytes || source >= image_buffer_size) {
        return;
    }
    const std::size_t count = std::min({row_length, raster_bytes - column, image_buffer_size - source});
    std::copy_n(image_buffer + source, count, frame_buffer.begin() + static_cast<std::ptrdiff_t>(raster_offset(raster) + column));
}
