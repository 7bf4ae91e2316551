// The folder that exported clips go to: every file is written whole before it takes its name there,
// and nothing outside the folder is written, not even through a planted link.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

class OutputFolder {
public:
    // through_private_folder: every file takes the private folder's way, as on a file system that
    // cannot make files of no name.
    explicit OutputFolder(bool through_private_folder = false) : unnamed_files_(!through_private_folder) {}
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder, making it (and the folders above it) when missing, and makes the private
    // folder in it. Returns false after telling the user why not. While the folder is open, SIGINT,
    // SIGTERM and SIGHUP (those not ignored) first remove the private folder and what is in it, then
    // take the course they had before; closing the folder gives them their former actions back.
    bool open(const std::string& path);

    // The folder as the user named it, for messages: "out/".
    const std::string& shown_path() const { return shown_; }

    // Whether a file of that path is the given leaf in this folder (for the sheet's own name).
    bool holds(const std::string& path, std::string& leaf) const;

    // Saves size bytes as the file leaf (a plain name) in the folder, whole or not at all: a file
    // that fails part way leaves nothing behind, and an older file of that name keeps its bytes.
    // An existing regular file that may be written is replaced and keeps its permissions; a folder,
    // a link, anything else, or a file without write permission is left alone, and the user is told.
    // False after telling the user why not. Several threads may store files of different names at once.
    bool store(const std::string& leaf, const std::uint8_t* data, std::size_t size);

    // Forces everything written into the folder onto the disk, once for all its files. False after
    // telling the user why not.
    bool sync();

private:
    void close();

    enum class Stored { yes, failed, not_this_way };

    // Writes the file as a file of no name in the folder and gives it its name once whole. Not this
    // way when something has the name already or the file system cannot do it; failed after telling
    // the user why.
    Stored store_unnamed(const std::string& leaf, const std::uint8_t* data, std::size_t size);

    // Gives the file of no name open as fd the name leaf; false, with errno set, when it cannot.
    bool link_unnamed(int fd, const std::string& leaf);

    // Writes the file in the private folder and renames it into place, over an older file.
    bool store_privately(const std::string& leaf, const std::uint8_t* data, std::size_t size);

    // True when leaf may be written in the folder, as store tells; replaced_mode is then the
    // permissions of the file it replaces, or empty for a new file.
    bool may_write(const std::string& leaf, std::optional<mode_t>& replaced_mode);

    std::string shown_;
    int folder_fd_ = -1;
    int private_fd_ = -1;
    std::string private_leaf_;
    int private_slot_ = -1;  // where the signal handlers find the private folder
    std::atomic<bool> unnamed_files_{true};  // while the file system makes files of no name for us
    std::atomic<bool> links_descriptors_{true};  // while the kernel lets us link one by its descriptor
};
