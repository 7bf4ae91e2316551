// The output formats of a clip's files, in one table: each format's name on artexport's command
// line, the end of its files' names, its label on the web page, whether "--format all" writes it,
// and its encoder. artexport's command line and --help, its writers, the web page's exports and the
// bash completion all take the formats from here, so that a format is added by one row.
#pragma once

#include <span>
#include <string_view>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "clip_proportions.h"

// How a format's pictures are sized: the PNG files' scale, and the proportions in which the
// pictures that are not images of the PC's memory (PNG, SVG) show the clip's pixels.
struct FormatScaling {
    int scale = 1;
    Proportions proportions = Proportions::square;
};

struct OutputFormat {
    const char* name;       // on the command line: "basic"
    const char* extension;  // the end of its files' names: ".basic.pic"
    const char* label;      // on the web page's buttons: "PIC (BASIC)"
    const char* help;       // in --help's list of formats: "basic (BASIC form)"
    bool in_all;            // one of "all": the pictures of pixels, not the SVG drawing
    bool proportioned;      // drawn in the proportions asked for; the images of the PC's memory are not
    // The clip's picture in this format, put into file; scaling.scale enlarges a PNG file's pixels.
    ClipError (*encode)(const ClipImage& image, const FormatScaling& scaling, ByteSink& file);
};

// A format is its row of the table.
using ExportFormat = const OutputFormat*;

// Every row, in the order of --help and of "all".
std::span<const OutputFormat> output_formats();

// The row of that name on the command line; nullptr for none.
ExportFormat find_output_format(std::string_view name);

// PNG files: written unless other formats are named, the gallery's pictures, enlarged by --scale.
ExportFormat png_format();

inline const char* format_name(ExportFormat format) { return format->name; }
inline const char* format_extension(ExportFormat format) { return format->extension; }

// The clip in one format, put into file, by the one encoder of that format: artexport's writers and
// the web page's exports make the very same bytes.
ClipError encode_format(ExportFormat format, const Clip& clip, const FormatScaling& scaling, ByteSink& file);
