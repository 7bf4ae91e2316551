// A clip's file in each of artexport's formats.
#include "clip_files.h"

#include "bsv_encoder.h"
#include "pcx_encoder.h"
#include "pic_encoder.h"
#include "png_encoder.h"
#include "svg_encoder.h"

// Switches on the format, hands the clip's image view and the file to the encoder that fits, and
// returns that encoder's error unchanged; pic and basic share one encoder, told apart by the form.
ClipError encode_format(ExportFormat format, const Clip& clip, int scale, ByteSink& file)
{
    const ClipImage image = clip.image_view();
    switch (format) {
    case ExportFormat::pcx:
        return encode_pcx(image, file);
    case ExportFormat::pic:
        return encode_pic(image, PicForm::c, file);
    case ExportFormat::basic:
        return encode_pic(image, PicForm::basic, file);
    case ExportFormat::bsv:
        return encode_bsv(image, file);
    case ExportFormat::png:
        return encode_png(image, scale, file);
    case ExportFormat::svg:
        return encode_svg(image, file);
    }
    // Only a format matching no case above arrives here, with file untouched.
    return ClipError::size_of_no_clip;
}
