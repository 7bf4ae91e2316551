// The text screen file encoder: a clip as half-block characters on an 80 x 25 text screen, BSAVEd.
#include "bsv_encoder.h"

#include "bsave_header.h"

namespace {

constexpr int picture_width = text_columns;    // one pixel a cell across
constexpr int picture_height = 2 * text_rows;  // two pixels a cell down

// Where the screen's first pixel lies in the clip: the clip is centred on the screen, its middle 80 x
// 50 pixels shown when it is larger (columns 4 to 83, rows 1 to 50 of the standard 88 x 52 clip), the
// rest of the screen blank when it is smaller. With an odd margin (only the rows can leave one) the
// clip sits half a pixel below the centre.
int first_shown(int clip_size, int screen_size)
{
    const int margin = clip_size - screen_size;
    return margin >= 0 ? margin / 2 : -((1 - margin) / 2);  // margin / 2 rounded down
}

bool clip_fits(const ClipImage& clip)
{
    return clip.bytes != nullptr && clip.rows >= 0 && clip.row_bytes >= 0 &&
           static_cast<std::size_t>(clip.rows) * static_cast<std::size_t>(clip.row_bytes) <= image_buffer_size;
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

ClipError encode_bsv(const ClipImage& clip, ByteSink& out)
{
    if (!clip_fits(clip)) {
        return ClipError::size_of_no_clip;
    }
    const int left = first_shown(clip.width(), picture_width);
    const int top = first_shown(clip.rows, picture_height);

    put_bsave_header(out, static_cast<std::uint16_t>(text_screen_size));
    for (int r = 0; r < text_rows; ++r) {
        const int upper_y = top + 2 * r;
        for (int c = 0; c < text_columns; ++c) {
            put_text_cell(clip.pixel(left + c, upper_y), clip.pixel(left + c, upper_y + 1), out);
        }
    }
    out.put_u8(end_of_file_byte);  // end of file
    return ClipError::none;
}
