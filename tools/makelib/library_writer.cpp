// Writes clips as a clip library: DAT with NAM, POG with PNM, or SHP with SDR, through the clip
// library's encoder.
#include "library_writer.h"

#include <cstdio>
#include <stdexcept>

#include "library_encoder.h"

namespace makelib {

namespace {

// The picture's rows, top row first, 8 pixels a byte, the leftmost in bit 7, ink as a set bit.
LibraryClip stored(const Clip& clip)
{
    LibraryClip out;
    out.name = clip.name;
    out.width = (clip.picture.width() + 7) / 8 * 8;
    out.rows = clip.picture.height();
    for (int y = 0; y < clip.picture.height(); ++y) {
        for (int b = 0; b < out.width / 8; ++b) {
            int byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                byte = (byte << 1) | (clip.picture.ink(b * 8 + bit, y) ? 1 : 0);
            }
            out.bits.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    if (out.width != clip.picture.width()) {
        throw std::invalid_argument("a clip is whole bytes across: " + clip.name);
    }
    return out;
}

LibraryBytes make_library(LibraryKind kind, const std::vector<Clip>& clips)
{
    // Names filled with NULs and SHP records ending in 0, as artlib writes them: a sample exported
    // and made again from its pictures comes back byte for byte. The test libraries hold what else
    // old disks have.
    std::vector<LibraryClip> stored_clips;
    for (const Clip& clip : clips) {
        stored_clips.push_back(stored(clip));
    }
    ByteSink data;
    ByteSink names;
    if (const ClipError error = encode_library(kind, stored_clips, data, names); error != ClipError::none) {
        throw std::invalid_argument(clip_error_message(error));
    }
    return {data.bytes(), names.bytes()};
}

}  // namespace

LibraryBytes make_dat_library(const std::vector<Clip>& clips)
{
    return make_library(LibraryKind::DAT, clips);
}

LibraryBytes make_pog_library(const std::vector<Clip>& clips)
{
    return make_library(LibraryKind::POG, clips);
}

LibraryBytes make_shp_library(const std::vector<Clip>& clips)
{
    return make_library(LibraryKind::SHP, clips);
}

bool write_library(const std::string& data_path, const std::string& names_path, const LibraryBytes& files)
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
