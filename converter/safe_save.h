// ARTSPLIT's saves: a file saved by the one safe save (safe_files.h), and a failure told in
// ARTSPLIT's words, "NAME: reason" on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "safe_files.h"

// Saves size bytes of data as the file name, as save_path saves it: a new file beside the old one
// that takes the name only once every byte is written, so a failed save leaves the old file as it
// was and no partial file behind; in a folder that takes no new file, the old file written over
// with its room reserved first; a symbolic link, a FIFO or a socket refused and left as it is; a
// device written as it stands. With sync (as ARTSPLIT's hotkeys save), the file and its name are
// forced onto the disk before the save ends.
// Returns 0, or -1 after the error report "NAME: reason" on standard error.
std::int16_t save_file(const char* name, const std::uint8_t* data, std::size_t size, bool sync = true);

inline std::int16_t save_file(const char* name, const std::vector<std::uint8_t>& bytes, bool sync = true)
{
    return save_file(name, bytes.data(), bytes.size(), sync);
}
