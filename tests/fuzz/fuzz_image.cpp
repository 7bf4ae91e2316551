// Fuzz target: artlib's image readers (PNG and netpbm) and the making of a clip of what they read,
// for each kind of library, thresholded or dithered, as it is, fitted or cropped. The first byte
// chooses the way; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "clip_making.h"
#include "fuzz_support.h"
#include "image_reader.h"
#include "library_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::uint8_t way = data[0];
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    GreyPicture picture;
    std::string why;
    const bool black_background = (way & 0x01) != 0;
    if (!read_picture(bytes, black_background, picture, why)) {
        FUZZ_CHECK(!why.empty(), "a picture refused without a reason");
        FUZZ_CHECK(picture.grey.empty(), "a refused picture kept pixels");
        return 0;
    }
    FUZZ_CHECK(picture.width >= 1 && picture.height >= 1 && picture.width <= most_picture_side &&
                   picture.height <= most_picture_side,
               "a picture read beyond the limits: " + std::to_string(picture.width) + " x " +
                   std::to_string(picture.height));
    FUZZ_CHECK(picture.grey.size() == static_cast<std::size_t>(picture.width) * picture.height,
               "the grey levels do not fill the picture");

    ClipMaking how;
    how.invert = black_background;
    how.dither = (way & 0x02) != 0;
    how.size = (way & 0x0C) == 0x04 ? SizeRule::fit : (way & 0x0C) == 0x08 ? SizeRule::crop : SizeRule::exact;
    how.threshold = (way & 0xF0) + 8;
    for (const LibraryKind kind : {LibraryKind::DAT, LibraryKind::POG, LibraryKind::SHP}) {
        LibraryClip clip;
        if (!make_clip(picture, kind, how, "FUZZ", clip, why)) {
            FUZZ_CHECK(how.size == SizeRule::exact, "a fitted or cropped picture refused: " + why);
            continue;
        }
        FUZZ_CHECK(clip.bits.size() == static_cast<std::size_t>(clip.width / 8) * clip.rows,
                   "the clip's bits do not fill it");
        // Whatever was made, the library encoder takes it.
        ByteSink data_file;
        ByteSink name_file;
        FUZZ_CHECK(encode_library(kind, {clip}, data_file, name_file) == ClipError::none,
                   "a made clip that no library can hold");
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}
