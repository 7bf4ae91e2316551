// The PCX writer: the clip on show as a one-bit, one-plane, run-length encoded PCX file, version 3.
#include "pcx_writer.h"

#include "clip_image.h"
#include "writers.h"

// Encodes the image buffer as a PCX file in memory and hands the bytes, with the encoder's error,
// to save_encoded. The run and row functions instead write through the program-wide pcx_stream,
// and return 0 without writing while it is null.
PcxHeader pcx_header{};
ByteSink* pcx_stream = nullptr;

std::int16_t build_pcx_header(std::int16_t row_bytes, std::int16_t rows)
{
    pcx_header = make_pcx_header(row_bytes, rows);
    return 0;
}

std::int16_t put_pcx_run(std::uint8_t value, std::uint8_t length)
{
    return pcx_stream != nullptr ? put_pcx_run(*pcx_stream, value, length) : 0;
}

std::int16_t encode_pcx_row(const std::uint8_t* row, std::int16_t length)
{
    return pcx_stream != nullptr ? encode_pcx_row(*pcx_stream, row, length) : 0;
}

std::int16_t write_pcx_file(const char* name, std::int16_t rows, std::int16_t row_bytes)
{
    ByteSink file;
    const ClipError error = encode_pcx(ClipImage{image_buffer, rows, row_bytes}, file);
    return save_encoded(name, error, file);
}
