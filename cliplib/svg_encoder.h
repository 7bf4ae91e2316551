// The SVG encoder: a clip as a picture of its ink for any size, the ink a set of rectangles.
#pragma once

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "clip_proportions.h"

// The clip's SVG file, put into out: white paper of the clip's size in pixels, and its ink as one
// black path of rectangles on whole pixels, drawn with sharp edges. A run of ink along a row is one
// rectangle, and the same run in the rows under it makes it taller. ClipError::no_pixels (and
// nothing put) for a clip of no rows or no width, as for a PNG file.
ClipError encode_svg(const ClipImage& clip, ByteSink& out);

// The same drawing shown in those proportions: its width and height (exact, in tenths where need be:
// 88 x 62.4 for screen, 176 x 156 for printed) stretch the drawing, whose viewBox and rectangles stay
// in the clip's pixels. Square is the drawing above, byte for byte.
ClipError encode_svg(const ClipImage& clip, Proportions proportions, ByteSink& out);
