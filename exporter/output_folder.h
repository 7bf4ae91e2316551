// The folder that exported clips go to: every file is written whole before it takes its name there,
// and nothing outside the folder is written, not even through a planted link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "safe_files.h"

class OutputFolder {
public:
    // through_private_folder: every file takes the private folder's way, as on a file system that
    // cannot make O_TMPFILE files.
    explicit OutputFolder(bool through_private_folder = false) : through_private_folder_(through_private_folder) {}
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder, making it (and the folders above it) when missing, and makes the private
    // folder in it. Returns false after telling the user why not. While the folder is open, SIGINT,
    // SIGTERM and SIGHUP (those not ignored) first remove the private folder and what is in it, then
    // take the course they had before; closing the folder gives them their former actions back.
    // Open the folder before any thread stores files in it. With refuse_link, a symbolic link that
    // is the folder's own name is refused and left as it is, as a file's would be: for a folder that
    // artexport names itself.
    bool open(const std::string& path, bool refuse_link = false);

    // The folder as the user named it, for messages: "out/".
    const std::string& shown_path() const { return shown_; }

    // Whether a file of that path is the given leaf in this folder (for the sheet's own name).
    bool holds(const std::string& path, std::string& leaf) const;

    // Saves size bytes as the file leaf (a plain name) in the folder by the one safe save
    // (save_into): whole or not at all, a file that fails part way leaves nothing behind, and an
    // older file of that name keeps its bytes. A new file is written as an O_TMPFILE file and
    // linked to its name once whole; where the file system cannot, or the name is taken, it is made
    // in the private folder and renamed into place. An existing regular file that may be written is
    // replaced and keeps its permissions; a folder, a link, anything else, or a file without write
    // permission is left alone, and the user is told. No file is forced onto the disk here (see
    // sync). False after telling the user why not. Several threads may store files of different
    // names at once.
    bool store(const std::string& leaf, const std::uint8_t* data, std::size_t size);

    // As store, the bytes the first size bytes of the file open as from_fd.
    bool store_file(const std::string& leaf, int from_fd, std::size_t size);

    // Forces everything written into the folder onto the disk, once for all its files (artexport's
    // --sync). False after telling the user why not.
    bool sync();

private:
    void close();
    // Tells the user what kept the save of leaf from being made, if anything; whether it was made.
    bool told(const std::string& leaf, const Outcome<void>& outcome) const;

    bool through_private_folder_;
    std::string shown_;
    int folder_fd_ = -1;
    int private_fd_ = -1;
    std::string private_leaf_;
    int private_slot_ = -1;  // where the signal handlers find the private folder
    std::optional<SaveFolder> saves_;  // while the folder is open
};
