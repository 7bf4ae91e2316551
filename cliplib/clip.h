// The clip: its name, its geometry and its image rows at two bits a pixel (ink 0, background 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- The records of a library ------------------------------------------------------------------

inline constexpr std::size_t name_record_size = 16;
inline constexpr std::size_t clip_name_size = name_record_size + 1;  // the record and a NUL
inline constexpr std::size_t data_row_buffer_size = 12;              // the widest SHP data row
inline constexpr std::size_t pog_head_size = 10;
inline constexpr std::size_t shp_head_size = 4;

enum class LibraryKind { POG, DAT, SHP };

struct ClipGeometry {
    std::int16_t data_row_bytes;
    std::int16_t rows;
    std::int16_t image_row_bytes;
    std::int16_t screen_column;
};

// The standard 88 x 52 clip of POG and DAT libraries.
inline constexpr ClipGeometry standard_clip_geometry{11, 52, 22, 29};

// ---- The image: rows of image_row_bytes bytes, four pixels a byte, the leftmost in bits 7-6 ----

inline constexpr std::size_t image_buffer_size = 16384;  // the most image bytes a clip takes
inline constexpr int image_pixels_per_byte = 4;
inline constexpr int image_bits_per_pixel = 2;
inline constexpr std::uint8_t image_pixel_mask = 0x03;
inline constexpr std::uint8_t pixel_ink = 0;
inline constexpr std::uint8_t pixel_background = 3;
inline constexpr std::uint8_t image_background_byte = 0xFF;  // four pixels of value 3

// Where pixel (x, y) of an image of row_bytes bytes a row lives: its byte, and how far its two bits
// are shifted left (6 for the leftmost pixel of a byte, 0 for the rightmost).
struct ImagePixel {
    std::size_t offset;
    int shift;
};

constexpr ImagePixel locate_image_pixel(int row_bytes, int x, int y)
{
    return {static_cast<std::size_t>(y) * static_cast<std::size_t>(row_bytes) +
                static_cast<std::size_t>(x / image_pixels_per_byte),
            (image_pixels_per_byte - 1 - x % image_pixels_per_byte) * image_bits_per_pixel};
}

// The image rows of a clip, wherever they are kept (ARTSPLIT's image buffer, a Clip): what the
// encoders take. bytes holds rows x row_bytes bytes at least.
struct ClipImage {
    const std::uint8_t* bytes = nullptr;
    int rows = 0;
    int row_bytes = 0;

    int width() const { return row_bytes * image_pixels_per_byte; }

    // The one pixel function: the value (0 to 3) of pixel (x, y); background outside the clip.
    std::uint8_t pixel(int x, int y) const
    {
        if (x < 0 || y < 0 || y >= rows || x >= width()) {
            return pixel_background;
        }
        const ImagePixel at = locate_image_pixel(row_bytes, x, y);
        return static_cast<std::uint8_t>((bytes[at.offset] >> at.shift) & image_pixel_mask);
    }
};

// A clip read from a library, as a value of its own.
struct Clip {
    std::string name;  // trimmed, as the name record holds it
    ClipGeometry geometry = standard_clip_geometry;
    std::vector<std::uint8_t> image;  // rows x image_row_bytes bytes, at most image_buffer_size

    // The rows that the image holds whole (all of them for any clip a library can hold).
    int whole_rows() const;
    // A clip of no image bytes (no rows, or none wide) is a clip all the same: its image is there.
    ClipImage image_view() const
    {
        static constexpr std::uint8_t no_bytes[1] = {};
        return {image.empty() ? no_bytes : image.data(), whole_rows(), image_row_bytes()};
    }
    int image_row_bytes() const { return geometry.image_row_bytes > 0 ? geometry.image_row_bytes : 0; }
};

// Expands data_bytes bitmap bytes (a set bit is ink, the leftmost pixel in bit 7) into an image row
// of row_length bytes, two image bytes for each bitmap byte: pixels beyond row_length are dropped,
// and a row longer than the bitmap is filled out with background. Writes at most room bytes.
void expand_data_row(const std::uint8_t* data, std::size_t data_bytes, std::uint8_t* row, std::size_t row_length,
                     std::size_t room);
