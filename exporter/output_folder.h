// The folder that exported clips go to: every file is made in a private folder inside it and then
// moved into place, so that nothing outside the folder is written, not even through a planted link.
#pragma once

#include <string>

class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder, making it (and the folders above it) when missing, and makes the private
    // folder in it. Returns false after telling the user why not.
    bool open(const std::string& path);

    // The folder as the user named it, for messages: "out/".
    const std::string& shown_path() const { return shown_; }

    // Whether a file of that path is the given leaf in this folder (for the sheet's own name).
    bool holds(const std::string& path, std::string& leaf) const;

    // Makes the private folder the current one, where the writers are given plain leaf names, and
    // back again.
    bool enter();
    void leave();

    // Before a file is written: true when leaf may be written in the folder. An existing regular
    // file that may be written is replaced; a folder, a link, anything else, or a file without write
    // permission is left alone, and the user is told.
    bool may_write(const std::string& leaf);

    // After the file leaf was written in the private folder: moves it into place. False after
    // telling the user why not; the written file is removed then.
    bool place(const std::string& leaf);

    // Removes what is left in the private folder of a failed write, before the next one.
    void discard(const std::string& leaf);

    // Forces everything written into the folder onto the disk, once for all its files. False after
    // telling the user why not.
    bool sync();

private:
    void close();

    std::string shown_;
    int folder_fd_ = -1;
    int private_fd_ = -1;
    int home_fd_ = -1;       // the current folder before enter()
    std::string private_leaf_;
    bool replaces_ = false;  // may_write found a file that place() replaces
    unsigned replaced_mode_ = 0;
};
