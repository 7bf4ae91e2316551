// The clip image: the clip on show at two bits a pixel, built row by row and copied to the screen.
#include "clip_image.h"

#include <algorithm>
#include <new>

#include "clip_library.h"
#include "pc.h"

std::uint8_t* image_buffer = nullptr;
std::size_t image_write_position = 0;

namespace {

// The block this program obtained; image_buffer points into it while a browse loop holds it.
std::uint8_t* obtained_block = nullptr;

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
    const std::size_t row_start = image_write_position;
    const std::size_t row_length = non_negative(clip_geometry.image_row_bytes);
    const std::size_t data_bytes = std::min(non_negative(clip_geometry.data_row_bytes), data_row_buffer_size);
    const std::size_t room = image_buffer_size - std::min(row_start, image_buffer_size);
    expand_data_row(data_row_buffer, data_bytes, image_buffer + std::min(row_start, image_buffer_size), row_length,
                    room);
    image_write_position = row_start + row_length;
}

ClipImage image_on_show()
{
    return {image_buffer, clip_geometry.rows, clip_geometry.image_row_bytes};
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
