// Writes clips as a clip library: DAT with NAM, POG with PNM, or SHP with SDR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clips.h"

namespace makelib {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes, one field at a time.
class ByteWriter {
public:
    void put_u8(std::uint8_t value) { bytes_.push_back(value); }
    void put_u16le(std::uint16_t value)
    {
        put_u8(static_cast<std::uint8_t>(value & 0xFF));
        put_u8(static_cast<std::uint8_t>(value >> 8));
    }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

struct LibraryFiles {
    Bytes data;
    Bytes names;
};

LibraryFiles make_dat_library(const std::vector<Clip>& clips);
LibraryFiles make_pog_library(const std::vector<Clip>& clips);
// Records of any size up to 96 x 127; the data file is padded with zeros to a multiple of 128 bytes.
LibraryFiles make_shp_library(const std::vector<Clip>& clips);

// Writes the two files; false when either cannot be written.
bool write_library(const std::string& data_path, const std::string& names_path, const LibraryFiles& files);

}  // namespace makelib
