// The output formats of a clip's files, and the encoder of each.
#include "output_formats.h"

#include "bsv_encoder.h"
#include "pcx_encoder.h"
#include "pic_encoder.h"
#include "png_encoder.h"
#include "svg_encoder.h"

namespace {

// Each row fills OutputFormat's fields by position, so the two flags are in_all, then
// proportioned. The lambdas capture nothing, which lets them convert to the plain function pointer
// encode.
constexpr OutputFormat format_table[] = {
    {"png", ".png", "PNG", "png", true, true,
     [](const ClipImage& image, const FormatScaling& scaling, ByteSink& file) {
         // The only row that reads scaling.scale; in the others a scale changes nothing.
         return encode_png(image, pixel_size(scaling.proportions, scaling.scale), file);
     }},
    {"pcx", ".pcx", "PCX", "pcx", true, false,
     [](const ClipImage& image, const FormatScaling&, ByteSink& file) { return encode_pcx(image, file); }},
    {"pic", ".pic", "PIC (C)", "pic (C form)", true, false,
     [](const ClipImage& image, const FormatScaling&, ByteSink& file) { return encode_pic(image, PicForm::c, file); }},
    {"basic", ".basic.pic", "PIC (BASIC)", "basic (BASIC form)", true, false,
     [](const ClipImage& image, const FormatScaling&, ByteSink& file) { return encode_pic(image, PicForm::basic, file); }},
    {"bsv", ".bsv", "BSV", "bsv", true, false,
     [](const ClipImage& image, const FormatScaling&, ByteSink& file) { return encode_bsv(image, file); }},
    {"svg", ".svg", "SVG", "svg (the ink drawn, for any size)", false, true,
     [](const ClipImage& image, const FormatScaling& scaling, ByteSink& file) {
         return encode_svg(image, scaling.proportions, file);
     }},
};

}  // namespace

std::span<const OutputFormat> output_formats()
{
    // The table lives as long as the program, so pointers to its rows stay valid and can be
    // compared as identities.
    return format_table;
}

ExportFormat find_output_format(std::string_view name)
{
    // The whole name must match, case included: "basic" finds its row, "BASIC" or ".pcx" none.
    for (const OutputFormat& format : format_table) {
        if (name == format.name) {
            return &format;
        }
    }
    return nullptr;
}

ExportFormat png_format()
{
    // Searched once, at the first call; renaming the "png" row would make this nullptr.
    static const ExportFormat png = find_output_format("png");
    return png;
}

ClipError encode_format(ExportFormat format, const Clip& clip, const FormatScaling& scaling, ByteSink& file)
{
    // format is dereferenced unchecked, so a nullptr from find_output_format must be turned away
    // before this call.
    return format->encode(clip.image_view(), scaling, file);
}
