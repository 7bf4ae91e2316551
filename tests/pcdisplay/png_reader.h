// Reading the tests' PNG files back into pixels, through libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace png_reader {

struct Picture {
    int width = 0;
    int height = 0;
    int bit_depth = 0;   // from the file's IHDR chunk
    int colour_type = 0; // 2 is truecolour RGB
    std::vector<std::uint8_t> rgb;  // width * height * 3, top row first
};

inline std::optional<Picture> decode(const std::vector<std::uint8_t>& file)
{
    // The signature, then the IHDR chunk: length, "IHDR", width, height, bit depth, colour type.
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 33 || !std::equal(signature, signature + 8, file.begin())) {
        return std::nullopt;
    }
    Picture picture;
    auto be32 = [&](std::size_t at) {
        return static_cast<int>((file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3]);
    };
    picture.width = be32(16);
    picture.height = be32(20);
    picture.bit_depth = file[24];
    picture.colour_type = file[25];

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

}  // namespace png_reader
