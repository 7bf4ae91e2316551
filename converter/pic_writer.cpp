// The picture file writer: the clip on show as a C picture file or as a BASIC (BSAVE) picture file.
#include "writers.h"

#include <cerrno>
#include <cstddef>

#include "bsave_header.h"
#include "byte_sink.h"
#include "clip_image.h"
#include "console.h"
#include "safe_save.h"

namespace {

constexpr int bits_per_byte = 8;
constexpr char c_form = 'C';
constexpr std::uint16_t image_header_size = 4;  // width and height
constexpr int widest_row_bytes = 0x7FFF / bits_per_byte;  // the width in bits must fit its field

bool picture_fits(std::int16_t rows, std::int16_t row_bytes)
{
    return image_buffer != nullptr && rows >= 0 && row_bytes >= 0 && row_bytes <= widest_row_bytes &&
           static_cast<std::size_t>(rows) * static_cast<std::size_t>(row_bytes) <= image_buffer_size;
}

}  // namespace

std::int16_t write_pic_file(const char* name, std::int16_t rows, std::int16_t row_bytes, char form)
{
    // Sizes that no clip can have would give a file that no reader could use: refuse them.
    if (!picture_fits(rows, row_bytes)) {
        report_error(name, EINVAL);
        return -1;
    }
    const auto size = static_cast<std::uint16_t>(rows * row_bytes);
    const bool basic_form = form != c_form;

    ByteSink file;
    if (basic_form) {
        put_bsave_header(file, static_cast<std::uint16_t>(size + image_header_size));
    }
    file.put_u16le(static_cast<std::uint16_t>(row_bytes * bits_per_byte));  // width in bits
    file.put_u16le(static_cast<std::uint16_t>(rows));                        // height in rows
    file.put_bytes(image_buffer, size);                                      // image data
    if (basic_form) {
        file.put_u8(end_of_file_byte);  // end of file
    }
    return save_file(name, file.bytes());
}
