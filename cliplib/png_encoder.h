// PNG files made in memory through libpng: a clip at one bit a pixel, and paletted pictures made
// row by row, however large, without the whole picture in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "clip_picture.h"
#include "clip_proportions.h"
#include "outcome.h"

using PngBytes = std::vector<std::uint8_t>;

// The most pixels a side that libpng reads without being told otherwise, and so the most that most
// programs that read PNG files take. Larger pictures are refused before anything is encoded.
inline constexpr std::int64_t png_most_pixels_a_side = 1000000;

// The clip enlarged scale times each way, one bit a pixel, ink black on white. Its failure, of no
// file, when the clip has no pixels (a PNG picture is at least one pixel each way) or libpng failed:
// clip_failure of ClipError::no_pixels, too_large, out_of_memory or png_refused.
Outcome<PngBytes> encode_clip_png(const ClipPicture& picture, int scale);
// The same with each clip pixel a block of pixel.wide x pixel.tall (the proportions of pixel_size).
Outcome<PngBytes> encode_clip_png(const ClipPicture& picture, PixelSize pixel);

// The clip's PNG file, enlarged scale times each way, put into out. The error when none is made.
ClipError encode_png(const ClipImage& clip, int scale, ByteSink& out);
// The clip's PNG file with each clip pixel a block of pixel.wide x pixel.tall.
ClipError encode_png(const ClipImage& clip, PixelSize pixel, ByteSink& out);

struct PaletteColour {
    std::uint8_t r, g, b;
};

// A paletted picture handed over row by row from the top, each row width palette indexes of a byte
// each, and stored at the smallest bit depth that holds the palette (1, 2, 4 or 8 bits). Only the
// file's compressed bytes grow with the picture. libpng's own messages are never written out.
class PalettePngWriter {
public:
    PalettePngWriter(int width, int height, const std::vector<PaletteColour>& palette);
    ~PalettePngWriter();
    PalettePngWriter(const PalettePngWriter&) = delete;
    PalettePngWriter& operator=(const PalettePngWriter&) = delete;

    // Adds the next row. False once the picture has failed (failure tells why); later rows are
    // then taken and dropped.
    bool add_row(const std::uint8_t* indexes);

    // After the last row: the file. Empty when the picture failed or not every row was added.
    std::optional<PngBytes> finish();

    ClipError failure() const;

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
};

// Fills row y of a paletted picture: width palette indexes, one byte each.
using PaletteRowSource = std::function<void(int y, std::uint8_t* indexes)>;

// The same picture asked for row by row from the top. Empty when the size is zero or too large, or
// libpng failed.
std::optional<PngBytes> encode_palette_png(int width, int height, const std::vector<PaletteColour>& palette,
                                           const PaletteRowSource& source);
