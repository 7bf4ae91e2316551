// The picture file writer: the clip on show as a C picture file or as a BASIC (BSAVE) picture file.
#include "writers.h"

#include "clip_image.h"
#include "pic_encoder.h"

namespace {

constexpr char c_form = 'C';

}  // namespace

std::int16_t write_pic_file(const char* name, std::int16_t rows, std::int16_t row_bytes, char form)
{
    ByteSink file;
    const ClipError error = encode_pic(ClipImage{image_buffer, rows, row_bytes}, form == c_form ? PicForm::c : PicForm::basic, file);
    return save_encoded(name, error, file);
}
