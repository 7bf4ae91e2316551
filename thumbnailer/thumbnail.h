// The thumbnail of a clip library: a small catalogue sheet of its first clips, fitted to the size a
// file manager asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library_own_files.h"
#include "outcome.h"
#include "png_encoder.h"

inline constexpr int thumbnail_clips = 9;    // the first clips of the library, on the sheet
inline constexpr int thumbnail_columns = 3;
inline constexpr int min_thumbnail_size = 1;
inline constexpr int max_thumbnail_size = 4096;

// A picture of 8-bit grey levels, rows from the top (0 black, 255 white).
struct ThumbnailPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> levels;
};

// The size of a picture of width x height fitted to size: its longer side size pixels, the other in
// the same proportion (at least one pixel).
struct FittedSize {
    int width;
    int height;
};
FittedSize fit_to(int width, int height, int size);

// The picture resampled to width x height: each pixel the mean of the pixels it covers, or, where
// it is enlarged, the pixel under it.
ThumbnailPicture resample(const ThumbnailPicture& picture, int width, int height);

// The sheet of the first thumbnail_clips clips of the library that argument names (any file of it),
// titled with title, fitted to size, as a PNG file. It fails when there is none to draw: the library
// cannot be opened, holds no clip, or is damaged among its first clips. The failure's file is the one
// it is about (the library named, or the one of its files that could not be opened), its reason
// (failure_reason) the words the thumbnailer tells after it: "FILE: reason".
// own_files learns the library's data file and name file once they are open.
Outcome<PngBytes> draw_library_thumbnail(const std::string& argument, const std::string& title, int size,
                                         LibraryOwnFiles& own_files);
