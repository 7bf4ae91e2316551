// Writes clips as a clip library: DAT with NAM, POG with PNM, or SHP with SDR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clips.h"

namespace makelib {

using Bytes = std::vector<std::uint8_t>;

struct LibraryBytes {
    Bytes data;
    Bytes names;
};

LibraryBytes make_dat_library(const std::vector<Clip>& clips);
LibraryBytes make_pog_library(const std::vector<Clip>& clips);
// Records of any size up to 96 x 127; the data file is padded with zeros to a multiple of 128 bytes.
LibraryBytes make_shp_library(const std::vector<Clip>& clips);

// Writes the two files; false when either cannot be written.
bool write_library(const std::string& data_path, const std::string& names_path, const LibraryBytes& files);

}  // namespace makelib
