// Writes clips as a clip library: DAT with NAM, POG with PNM, or SHP with SDR.
#include "library_writer.h"

#include <cstdio>
#include <stdexcept>

namespace makelib {

namespace {

constexpr int name_record_size = 16;
constexpr int standard_width = 88;
constexpr int standard_rows = 52;
constexpr std::size_t disk_record_size = 128;

void put_name(ByteWriter& out, const Clip& clip)
{
    if (clip.name.size() > name_record_size) {
        throw std::invalid_argument("clip name longer than 16: " + clip.name);
    }
    for (int i = 0; i < name_record_size; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        out.put_u8(static_cast<std::uint8_t>(at < clip.name.size() ? clip.name[at] : clip.pad));
    }
}

int row_bytes_of(const Canvas& picture)
{
    return (picture.width() + 7) / 8;
}

// The rows of the picture, top row first, 8 pixels a byte, the leftmost in bit 7, ink as a set bit.
void put_rows(ByteWriter& out, const Canvas& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int b = 0; b < row_bytes_of(picture); ++b) {
            int byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                byte = (byte << 1) | (picture.ink(b * 8 + bit, y) ? 1 : 0);
            }
            out.put_u8(static_cast<std::uint8_t>(byte));
        }
    }
}

void check_standard(const Clip& clip)
{
    if (clip.picture.width() != standard_width || clip.picture.height() != standard_rows) {
        throw std::invalid_argument("not an 88 x 52 clip: " + clip.name);
    }
}

}  // namespace

LibraryFiles make_dat_library(const std::vector<Clip>& clips)
{
    ByteWriter data;
    ByteWriter names;
    for (const Clip& clip : clips) {
        check_standard(clip);
        put_rows(data, clip.picture);
        put_name(names, clip);
    }
    return {data.bytes(), names.bytes()};
}

// The clips of a DAT library behind a head of ten bytes, which ends with the number of clips: other
// readers take the count from there, and find no clip without it.
LibraryFiles make_pog_library(const std::vector<Clip>& clips)
{
    if (clips.size() > 0xFFFF) {
        throw std::invalid_argument("a POG head counts 65,535 clips at most");
    }
    ByteWriter head;
    head.put_u8('P');                                          // our own mark
    head.put_u8('G');
    head.put_u16le(standard_width);                            // clip width
    head.put_u16le(standard_rows);                             // clip rows
    head.put_u16le(0);                                         // reserved
    head.put_u16le(static_cast<std::uint16_t>(clips.size()));  // clips in the file, at offset 8
    LibraryFiles files = make_dat_library(clips);
    files.data.insert(files.data.begin(), head.bytes().begin(), head.bytes().end());
    return files;
}

LibraryFiles make_shp_library(const std::vector<Clip>& clips)
{
    ByteWriter data;
    ByteWriter names;
    std::uint8_t tail = 0;
    for (const Clip& clip : clips) {
        const int row_bytes = row_bytes_of(clip.picture);
        if (row_bytes > 12 || clip.picture.height() > 127 || clip.picture.width() != 8 * row_bytes) {
            throw std::invalid_argument("an SHP record holds whole bytes up to 96 x 127: " + clip.name);
        }
        data.put_u8(static_cast<std::uint8_t>(row_bytes));              // data row bytes
        data.put_u8(static_cast<std::uint8_t>(clip.picture.height()));  // rows
        data.put_u8(static_cast<std::uint8_t>(clip.picture.width()));   // width in pixels
        data.put_u8(0);                                                 // not used
        put_rows(data, clip.picture);
        data.put_u8(tail);                                              // end of the record
        tail = static_cast<std::uint8_t>(tail == 0 ? 0x1A : 0);
        put_name(names, clip);
    }
    while (data.bytes().size() % disk_record_size != 0) {
        data.put_u8(0);  // padding
    }
    return {data.bytes(), names.bytes()};
}

bool write_library(const std::string& data_path, const std::string& names_path, const LibraryFiles& files)
{
    for (const auto& [path, bytes] : {std::pair{&data_path, &files.data}, std::pair{&names_path, &files.names}}) {
        std::FILE* out = std::fopen(path->c_str(), "wb");
        if (out == nullptr) {
            return false;
        }
        const bool written = std::fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
        if (std::fclose(out) != 0 || !written) {
            return false;
        }
    }
    return true;
}

}  // namespace makelib
