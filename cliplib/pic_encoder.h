// The picture file encoder: a clip as a C picture file, or as a BASIC (BSAVE) picture file.
#pragma once

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"

enum class PicForm { c, basic };

// The picture file of the clip's rows x row_bytes image bytes: its width in bits and height in
// rows, then the image; the BASIC form wraps that in a BSAVE header and an end-of-file byte.
// ClipError::size_of_no_clip (and nothing put) for sizes no clip can have.
ClipError encode_pic(const ClipImage& clip, PicForm form, ByteSink& out);
