// The text screen file writer: the clip on show as half-block characters on an 80 x 25 text screen.
#include "bsv_writer.h"

#include <cerrno>
#include <cstddef>

#include "bsave_header.h"
#include "clip_image.h"
#include "clip_library.h"
#include "console.h"
#include "pc.h"
#include "safe_save.h"
#include "writers.h"

namespace {

constexpr int picture_width = text_columns;       // one pixel a cell across
constexpr int picture_height = 2 * text_rows;      // two pixels a cell down
constexpr int bits_per_pixel = 2;
constexpr std::uint8_t pixel_mask = 0x03;

// The clip on show as the image buffer holds it, rows x row_bytes bytes.
struct ClipPixels {
    int rows;
    int row_bytes;

    // The pixel value at (x, y); background outside the clip.
    std::int16_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || y >= rows || x >= row_bytes * pixels_per_byte) {
            return pixel_background;
        }
        const std::size_t offset = static_cast<std::size_t>(y * row_bytes + x / pixels_per_byte);
        const int shift = (pixels_per_byte - 1 - x % pixels_per_byte) * bits_per_pixel;
        return static_cast<std::int16_t>((image_buffer[offset] >> shift) & pixel_mask);
    }
};

// Where the screen's first pixel lies in the clip: the clip is centred on the screen, its middle 80 x
// 50 pixels shown when it is larger (columns 4 to 83, rows 1 to 50 of the standard 88 x 52 clip), the
// rest of the screen blank when it is smaller. With an odd margin (only the rows can leave one) the
// clip sits half a pixel below the centre.
int first_shown(int clip_size, int screen_size)
{
    const int margin = clip_size - screen_size;
    return margin >= 0 ? margin / 2 : -((1 - margin) / 2);  // margin / 2 rounded down
}

bool clip_fits(std::int16_t rows, std::int16_t row_bytes)
{
    return image_buffer != nullptr && rows >= 0 && row_bytes >= 0 &&
           static_cast<std::size_t>(rows) * static_cast<std::size_t>(row_bytes) <= image_buffer_size;
}

}  // namespace

std::int16_t put_text_cell(std::int16_t upper, std::int16_t lower, ByteSink& stream)
{
    const bool upper_ink = upper == pixel_ink;
    const bool lower_ink = lower == pixel_ink;
    std::uint8_t character = char_space;
    if (upper_ink && lower_ink) {
        character = char_full_block;
    } else if (upper_ink) {
        character = char_upper_half_block;
    } else if (lower_ink) {
        character = char_lower_half_block;
    }
    stream.put_u8(character);       // character code
    stream.put_u8(text_attribute);  // attribute
    return 0;
}

std::int16_t write_bsv_file(const char* name)
{
    // The clip on show is the one whose geometry the library reader holds.
    const std::int16_t rows = clip_geometry.rows;
    const std::int16_t row_bytes = clip_geometry.image_row_bytes;
    if (!clip_fits(rows, row_bytes)) {
        report_error(name, EINVAL);
        return -1;
    }
    const ClipPixels clip{rows, row_bytes};
    const int left = first_shown(row_bytes * pixels_per_byte, picture_width);
    const int top = first_shown(rows, picture_height);

    ByteSink file;
    put_bsave_header(file, static_cast<std::uint16_t>(text_screen_size));
    for (int r = 0; r < text_rows; ++r) {
        const int upper_y = top + 2 * r;
        for (int c = 0; c < text_columns; ++c) {
            put_text_cell(clip.at(left + c, upper_y), clip.at(left + c, upper_y + 1), file);
        }
    }
    file.put_u8(end_of_file_byte);  // end of file
    return save_file(name, file.bytes());
}
