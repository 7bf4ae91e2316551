// Writes clips as a clip library: DAT with NAM, POG with PNM, or SHP with SDR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clips.h"

namespace makelib {

using Bytes = std::vector<std::uint8_t>;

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
