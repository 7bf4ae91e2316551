// A clip's file in each of artexport's formats: the one choice of encoder for a format, shared by
// artexport's writers and the web page's exports, so that both make the very same bytes.
#pragma once

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "export_options.h"

// The clip in one format, put into file; scale is the PNG file's.
ClipError encode_format(ExportFormat format, const Clip& clip, int scale, ByteSink& file);
