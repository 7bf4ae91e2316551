// The PCX encoder: a clip as a one-bit, one-plane, run-length encoded PCX file, version 3.
#include "pcx_encoder.h"

#include <algorithm>

namespace {

constexpr std::uint8_t pcx_manufacturer = 0x0A;
constexpr std::uint8_t pcx_version = 3;
constexpr std::uint8_t pcx_run_length_encoding = 1;
constexpr std::uint8_t pcx_bits_per_pixel = 1;
constexpr std::uint8_t pcx_planes = 1;
constexpr int pcx_pixels_per_byte = 8;

// Offsets of the header fields that are not zero.
constexpr std::size_t manufacturer_field = 0;
constexpr std::size_t version_field = 1;
constexpr std::size_t encoding_field = 2;
constexpr std::size_t bits_per_pixel_field = 3;
constexpr std::size_t xmax_field = 8;
constexpr std::size_t ymax_field = 10;
constexpr std::size_t horizontal_resolution_field = 12;
constexpr std::size_t vertical_resolution_field = 14;
constexpr std::size_t planes_field = 65;
constexpr std::size_t bytes_per_line_field = 66;

// Stores the field low byte first, as PCX holds its 16-bit numbers: 300, which is 0x012C, goes in
// as 2C 01. It fills offset and offset + 1, so both must lie inside the header.
void store_u16(PcxHeader& header, std::size_t offset, int value)
{
    const auto field = static_cast<std::uint16_t>(value);
    header[offset] = low_byte(field);
    header[offset + 1] = high_byte(field);
}

// The signs are tested before the casts to std::size_t, where a negative size would turn into a
// huge one. A row needs at least one byte because encode_pcx_row reads row[0] before its loop, and
// at most 80 because encode_pcx copies each row into a buffer of that size.
bool image_fits(const ClipImage& clip)
{
    return clip.bytes != nullptr && clip.rows >= 0 && clip.row_bytes >= 1 &&
           static_cast<std::size_t>(clip.row_bytes) <= pcx_row_buffer_size &&
           static_cast<std::size_t>(clip.rows) * static_cast<std::size_t>(clip.row_bytes) <= image_buffer_size;
}

}  // namespace

std::uint8_t low_byte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::uint8_t high_byte(std::uint16_t value)
{
    return static_cast<std::uint8_t>(value >> 8);
}

PcxHeader make_pcx_header(std::int16_t row_bytes, std::int16_t rows)
{
    PcxHeader header{};  // window xmin and ymin, palette, reserved, palette info and filler stay 0
    header[manufacturer_field] = pcx_manufacturer;
    header[version_field] = pcx_version;
    header[encoding_field] = pcx_run_length_encoding;
    header[bits_per_pixel_field] = pcx_bits_per_pixel;
    // The window's corners are the last pixel and the last row, not counts, hence the - 1. A clip
    // of 11 bytes by 52 rows gets xmax 87 and ymax 51, while the two resolution fields hold the
    // full 88 and 52.
    store_u16(header, xmax_field, row_bytes * pcx_pixels_per_byte - 1);               // window xmax
    store_u16(header, ymax_field, rows - 1);                                          // window ymax
    store_u16(header, horizontal_resolution_field, row_bytes * pcx_pixels_per_byte);  // the image width
    store_u16(header, vertical_resolution_field, rows);                               // the image height
    header[planes_field] = pcx_planes;
    store_u16(header, bytes_per_line_field, row_bytes);                               // bytes per line
    return header;
}

std::int16_t put_pcx_run(ByteSink& out, std::uint8_t value, std::uint8_t length)
{
    if (length == 0 || length > pcx_longest_run) {
        return 0;
    }
    // A value of 0xC0 or more cannot stand alone, as a reader would take it for a count byte. A
    // single 0xC5 is therefore put as C1 C5, a run of one.
    if (length == 1 && value < pcx_count_flag) {
        return out.put_byte(value) >= 0 ? 1 : 0;
    }
    // The count has the low six bits to itself, so the longest run, 63, gives 0xFF and still fits
    // in the byte.
    if (out.put_byte(static_cast<std::uint8_t>(pcx_count_flag + length)) < 0) {
        return 0;
    }
    return out.put_byte(value) >= 0 ? 2 : 0;
}

// Gathers equal bytes in value and run, and hands a run to put_pcx_run when the byte changes, when
// the run reaches 63, or when the row ends.
std::int16_t encode_pcx_row(ByteSink& out, const std::uint8_t* row, std::int16_t length)
{
    std::uint8_t value = row[0];
    std::uint8_t run = 1;
    int total = 0;
    for (std::int16_t i = 1; i < length; ++i) {
        const std::uint8_t b = row[i];
        if (b == value) {
            ++run;
            if (run == pcx_longest_run) {
                const std::int16_t written = put_pcx_run(out, value, run);
                if (written == 0) {
                    return 0;
                }
                total += written;
                // The run is spent but value stays, so an equal byte that follows starts again at
                // 1. A row of 64 zero bytes is put as FF 00 for the first 63 and then a lone 00,
                // three bytes in all.
                run = 0;
            }
        } else {
            // The run is 0 here when a full run of 63 has just been put; put_pcx_run would answer
            // 0 for that length, which would look like a failed put.
            if (run > 0) {
                const std::int16_t written = put_pcx_run(out, value, run);
                if (written == 0) {
                    return 0;
                }
                total += written;
            }
            value = b;
            run = 1;
        }
    }
    if (run > 0) {
        const std::int16_t written = put_pcx_run(out, value, run);
        if (written == 0) {
            return 0;
        }
        total += written;
    }
    // No byte of the row costs more than two bytes of output, so a row of 80 bytes gives at most
    // 160, well within the return type.
    return static_cast<std::int16_t>(total);
}

ClipError encode_pcx(const ClipImage& clip, ByteSink& out)
{
    // The row buffer holds 80 bytes and a row needs one at least: other sizes are no clip's.
    if (!image_fits(clip)) {
        return ClipError::size_of_no_clip;
    }
    const auto rows = static_cast<std::int16_t>(clip.rows);
    const auto row_bytes = static_cast<std::int16_t>(clip.row_bytes);
    for (const std::uint8_t byte : make_pcx_header(row_bytes, rows)) {
        out.put_byte(byte);
    }
    std::array<std::uint8_t, pcx_row_buffer_size> row_buffer{};
    const auto row_length = static_cast<std::size_t>(row_bytes);
    // Each row goes to the row encoder by itself, so equal bytes at the end of one row and the
    // start of the next make two runs.
    for (std::int16_t j = 0; j < rows; ++j) {
        const std::uint8_t* image_row = clip.bytes + static_cast<std::size_t>(j) * row_length;
        std::copy(image_row, image_row + row_length, row_buffer.begin());
        encode_pcx_row(out, row_buffer.data(), row_bytes);
    }
    return ClipError::none;
}
