// The text screen file writer: the clip on show as half-block characters on an 80 x 25 text screen.
#include "bsv_writer.h"

#include "clip_image.h"
#include "writers.h"

std::int16_t write_bsv_file(const char* name)
{
    // The clip on show is the one whose geometry the library reader holds.
    ByteSink file;
    const ClipError error = encode_bsv(image_on_show(), file);
    return save_encoded(name, error, file);
}
