// Saving a file so that a failed save never loses the file that had the name before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

// Saves size bytes of data as the file name. The bytes go to a new file beside it, which takes the
// name only once every byte is written and the file is closed, so a failed save leaves the old file
// as it was and no partial file behind. A folder that takes no new file, but holds an old file that
// may be written, gets the bytes written over that file: the room for them is reserved first and the
// file cut to its new length last, so a save that cannot have the room (a full disk, a size limit, a
// file system that cannot reserve room) is refused before a byte of the old file changes.
// What is in the name's place is never followed nor opened when it is not a file: a symbolic link
// (pointing anywhere or nowhere), a FIFO or a socket is refused and left as it is; a device is
// written as it stands. A file that exists but may not be written (a folder, a file without write
// permission) is refused as opening it for writing would refuse it. A new file gets the permissions
// that creating it would give (0666 less the umask); a replaced one keeps its own.
// Returns 0, or -1 after the error report "NAME: reason" on standard error.
std::int16_t save_file(const char* name, const std::uint8_t* data, std::size_t size);

// Whether save_file forces each file (and its folder entry) onto the disk before it returns; true
// unless a program that saves many files at once forces them all onto the disk itself at the end.
extern bool save_file_syncs;

// A program that keeps the files it saves in a place of its own (artexport's output folder) may
// take them over: while set, save_file hands the name and the bytes to it, touches no file itself,
// and returns what it returns (0, or -1 after telling the user why not). Unset, as in ARTSPLIT,
// save_file saves as described above.
using FileStore = std::function<std::int16_t(const char* name, const std::uint8_t* data, std::size_t size)>;
extern FileStore save_file_store;

inline std::int16_t save_file(const char* name, const std::vector<std::uint8_t>& bytes)
{
    return save_file(name, bytes.data(), bytes.size());
}

// Writes every byte to fd, going on after a short write. False, with errno set, on failure.
bool write_all(int fd, const std::uint8_t* data, std::size_t size);

// Closes fd; false, with errno set, when the close reports a failure (a delayed write error).
bool close_file(int fd);

// Fills a file just made, open as fd, that takes its real name only afterwards (by a rename): gives
// it the permissions (when given) and every byte, forces it onto the disk when sync says so, and
// closes it, on every path. False, with errno set, when any of it fails.
bool fill_new_file(int fd, const std::uint8_t* data, std::size_t size, std::optional<mode_t> permissions, bool sync);
