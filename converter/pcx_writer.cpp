// The PCX writer: the clip on show as a one-bit, one-plane, run-length encoded PCX file, version 3.
#include "pcx_writer.h"

#include <algorithm>
#include <cerrno>

#include "clip_image.h"
#include "console.h"
#include "safe_save.h"
#include "writers.h"

std::array<std::uint8_t, pcx_header_size> pcx_header{};
ByteSink* pcx_stream = nullptr;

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

void store_u16(std::size_t offset, int value)
{
    const auto field = static_cast<std::uint16_t>(value);
    pcx_header[offset] = low_byte(field);
    pcx_header[offset + 1] = high_byte(field);
}

bool put_through_stream(std::uint8_t value)
{
    return pcx_stream != nullptr && pcx_stream->put_byte(value) >= 0;
}

bool image_fits(std::int16_t rows, std::int16_t row_bytes)
{
    return image_buffer != nullptr && rows >= 0 && row_bytes >= 1 &&
           static_cast<std::size_t>(row_bytes) <= pcx_row_buffer_size &&
           static_cast<std::size_t>(rows) * static_cast<std::size_t>(row_bytes) <= image_buffer_size;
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

std::int16_t build_pcx_header(std::int16_t row_bytes, std::int16_t rows)
{
    pcx_header.fill(0);  // window xmin and ymin, palette, reserved, palette info and filler stay 0
    pcx_header[manufacturer_field] = pcx_manufacturer;
    pcx_header[version_field] = pcx_version;
    pcx_header[encoding_field] = pcx_run_length_encoding;
    pcx_header[bits_per_pixel_field] = pcx_bits_per_pixel;
    store_u16(xmax_field, row_bytes * pcx_pixels_per_byte - 1);               // window xmax
    store_u16(ymax_field, rows - 1);                                          // window ymax
    store_u16(horizontal_resolution_field, row_bytes * pcx_pixels_per_byte);  // the image width
    store_u16(vertical_resolution_field, rows);                               // the image height
    pcx_header[planes_field] = pcx_planes;
    store_u16(bytes_per_line_field, row_bytes);                               // bytes per line
    return 0;
}

std::int16_t put_pcx_run(std::uint8_t value, std::uint8_t length)
{
    if (length == 0 || length > pcx_longest_run) {
        return 0;
    }
    if (length == 1 && value < pcx_count_flag) {
        return put_through_stream(value) ? 1 : 0;
    }
    if (!put_through_stream(static_cast<std::uint8_t>(pcx_count_flag + length))) {
        return 0;
    }
    return put_through_stream(value) ? 2 : 0;
}

std::int16_t encode_pcx_row(const std::uint8_t* row, std::int16_t length)
{
    std::uint8_t value = row[0];
    std::uint8_t run = 1;
    int total = 0;
    for (std::int16_t i = 1; i < length; ++i) {
        const std::uint8_t b = row[i];
        if (b == value) {
            ++run;
            if (run == pcx_longest_run) {
                const std::int16_t written = put_pcx_run(value, run);
                if (written == 0) {
                    return 0;
                }
                total += written;
                run = 0;
            }
        } else {
            if (run > 0) {
                const std::int16_t written = put_pcx_run(value, run);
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
        const std::int16_t written = put_pcx_run(value, run);
        if (written == 0) {
            return 0;
        }
        total += written;
    }
    return static_cast<std::int16_t>(total);
}

std::int16_t write_pcx_file(const char* name, std::int16_t rows, std::int16_t row_bytes)
{
    // The row buffer holds 80 bytes and a row needs one at least: other sizes are no clip's.
    if (!image_fits(rows, row_bytes)) {
        report_error(name, EINVAL);
        return -1;
    }
    ByteSink file;
    pcx_stream = &file;
    build_pcx_header(row_bytes, rows);
    for (const std::uint8_t byte : pcx_header) {
        pcx_stream->put_byte(byte);
    }
    std::array<std::uint8_t, pcx_row_buffer_size> row_buffer{};
    const auto row_length = static_cast<std::size_t>(row_bytes);
    for (std::int16_t j = 0; j < rows; ++j) {
        const std::uint8_t* image_row = image_buffer + static_cast<std::size_t>(j) * row_length;
        std::copy(image_row, image_row + row_length, row_buffer.begin());
        encode_pcx_row(row_buffer.data(), row_bytes);
    }
    pcx_stream = nullptr;
    return save_file(name, file.bytes());
}
