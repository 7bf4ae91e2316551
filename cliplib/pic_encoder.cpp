// The picture file encoder: a clip as a C picture file, or as a BASIC (BSAVE) picture file.
#include "pic_encoder.h"

#include <cstddef>

#include "bsave_header.h"

namespace {

constexpr int bits_per_byte = 8;
constexpr std::uint16_t image_header_size = 4;  // width and height
constexpr int widest_row_bytes = 0x7FFF / bits_per_byte;  // the width in bits must fit its field

bool picture_fits(const ClipImage& clip)
{
    return clip.bytes != nullptr && clip.rows >= 0 && clip.row_bytes >= 0 && clip.row_bytes <= widest_row_bytes &&
           static_cast<std::size_t>(clip.rows) * static_cast<std::size_t>(clip.row_bytes) <= image_buffer_size;
}

}  // namespace

ClipError encode_pic(const ClipImage& clip, PicForm form, ByteSink& out)
{
    // Sizes that no clip can have would give a file that no reader could use: refuse them.
    if (!picture_fits(clip)) {
        return ClipError::size_of_no_clip;
    }
    const auto size = static_cast<std::uint16_t>(clip.rows * clip.row_bytes);
    const bool basic_form = form == PicForm::basic;
    if (basic_form) {
        put_bsave_header(out, static_cast<std::uint16_t>(size + image_header_size));
    }
    out.put_u16le(static_cast<std::uint16_t>(clip.row_bytes * bits_per_byte));  // width in bits
    out.put_u16le(static_cast<std::uint16_t>(clip.rows));                        // height in rows
    out.put_bytes(clip.bytes, size);                                             // image data
    if (basic_form) {
        out.put_u8(end_of_file_byte);  // end of file
    }
    return ClipError::none;  // a sink that filled up tells so itself
}
