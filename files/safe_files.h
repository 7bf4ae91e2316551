// Saving a file safely, the one way every program of the project saves: the bytes go to a new file
// beside the old one (or in a folder of the saver's own inside the same folder), which takes the
// name in one step once every byte is in it, so that a failed save leaves the old file as it was
// and no partial file behind. What stands in the name's place is never followed. The save tells
// nothing itself: its outcome says what happened, and each program tells its user in its own words.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "outcome.h"

// What stood in the name's place and was left as it is.
enum class SaveRefusal {
    none,
    link_in_the_way,     // a symbolic link, pointing anywhere or nowhere
    not_a_regular_file,  // a FIFO, a socket, or a device where devices are not written
};

// A save comes to an Outcome<void> (outcome.h): done, or its failure: the file as the save was given
// it (the leaf, or the path), and the errno of what failed, or, for what stood in the name's place
// and was left as it is, no errno and the refusal's words (refusal_text) as its detail.

// The words for a refusal: "a symbolic link is in the way; it is left as it is", "not a regular
// file; it is left as it is".
const char* refusal_text(SaveRefusal refusal);

// The failure of a save of file refused for refusal: its words as the detail, and no errno.
Failure refusal_failure(std::string file, SaveRefusal refusal);

// What stands in a name's place in a folder, looked at without following it.
struct NameInPlace {
    enum What {
        nothing,       // no file of that name
        regular_file,  // found says what it is
        folder,
        link,          // a symbolic link, pointing anywhere or nowhere
        device,        // a character or block device
        other,         // a FIFO or a socket
        failed,        // it could not be looked at: error says why
    };
    What what = nothing;
    int error = 0;
    struct stat found {};
};
NameInPlace look_at_name(int folder_fd, const char* leaf);

// What a save makes of what stands in the name's place: saved over (a regular file, nothing, or a
// device where devices are written), or refused (a link, a FIFO, a socket, a device elsewhere), or
// failed (a folder: EISDIR; a name that could not be looked at: its errno).
Outcome<void> save_over_allowed(const NameInPlace& place, bool devices);

// An open descriptor, closed at the end of its scope.
class OpenDescriptor {
public:
    explicit OpenDescriptor(int fd = -1) : fd_(fd) {}
    ~OpenDescriptor();
    OpenDescriptor(const OpenDescriptor&) = delete;
    OpenDescriptor& operator=(const OpenDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// The permissions a new file gets: 0666 less the umask.
mode_t new_file_permissions();

// Makes the folder leaf in the folder open as folder_fd, mode 0700 whatever the umask: a folder of
// this user's alone, told apart by its mode. 0, or the errno of the failure.
int make_own_folder(int folder_fd, const char* leaf);

// Forces the names in the folder open as folder_fd onto the disk, as far as the folder allows.
void sync_folder(int folder_fd);

// Gives the file just made, open as fd, the owner and group of old where they are another's and
// this user may give them (before its permissions, which a change of owner may clear); a user who
// may not give the file away keeps it.
void keep_owner(int fd, const struct stat& old);

// A folder that files are saved into, open as a descriptor (search permission is enough: O_PATH).
// It learns what the file system lets a save do (O_TMPFILE files, linked by their descriptor) and
// keeps it for the next saves; several threads may save files of different names into it at once.
class SaveFolder {
public:
    struct Way {
        // Each file, and its name in the folder, forced onto the disk before its save ends.
        bool sync = false;
        // A character or block device in the name's place is written as it stands; otherwise it is
        // refused as not a regular file.
        bool devices = false;
    };

    // folder_fd stays the caller's. The permissions of new files (0666 less the umask) are taken
    // now, so make the folder before any thread that saves into it starts.
    SaveFolder(int folder_fd, Way way);

    // New files are made in the folder open as private_fd, a folder of the saver's own inside this
    // one, under their own names, rather than beside under a hidden one. It stays the caller's.
    void make_files_in(int private_fd) { private_fd_ = private_fd; }

    // O_TMPFILE files are not tried: every file is made under a name and renamed into place.
    void without_unnamed_files() { unnamed_files_ = false; }

private:
    friend class FolderSave;  // one save into the folder

    int folder_fd_;
    int private_fd_ = -1;
    Way way_;
    mode_t new_file_permissions_;
    std::atomic<bool> unnamed_files_{true};      // while the file system makes O_TMPFILE files for us
    std::atomic<bool> links_descriptors_{true};  // while the kernel lets us link one by its descriptor
};

// Writes every byte to fd, going on after a short write (and after EINTR). False, with errno set,
// on failure; a write that takes no byte is EIO.
bool write_all(int fd, const std::uint8_t* data, std::size_t size);

// Saves size bytes as the file leaf (a plain name) in the folder, whole or not at all.
// - Nothing of that name: a new file, with the permissions that creating it gives. It is written as
//   an O_TMPFILE file and then linked to its name, or, where the file system cannot, made under a
//   hidden name (or in the private folder) and renamed.
// - A regular file: replaced by a new file renamed over it, which keeps its permissions (and its
//   owner, where the saver may give the file away). A file that may not be written (opening it for
//   writing is refused) is refused so. Where the folder takes no new file, the old file is written
//   over in place instead: the room for the new bytes is reserved first and the file cut to its new
//   length last, so a save that cannot have the room leaves the old file as it was.
// - A folder: EISDIR. A symbolic link, a FIFO, a socket: refused and left as it is; neither is
//   opened, nor waited for. A device: written as it stands where the folder's way says so.
Outcome<void> save_into(SaveFolder& folder, const char* leaf, const std::uint8_t* data, std::size_t size);

// Saves the file path: its folder (the part before the last slash, "." when there is none) is
// opened and the rest saved into it as save_into saves, a device written as it stands. "a/" and
// "/" name folders (EISDIR).
Outcome<void> save_path(const char* path, const std::uint8_t* data, std::size_t size, bool sync);

// As save_into and save_path, the bytes the first size bytes of the file open as from_fd (read
// from its start, whatever its offset; it stays the caller's): for a file made elsewhere first, as
// the PDF sheet is written page by page as it is drawn.
Outcome<void> save_file_into(SaveFolder& folder, const char* leaf, int from_fd, std::size_t size);
Outcome<void> save_file_to_path(const char* path, int from_fd, std::size_t size, bool sync);

// An unnamed file, open for reading and writing, to write first what a save takes from it after:
// made in the folder of path where it can be (on the file system of the save, which then copies it
// fastest), else in TMPDIR or /tmp. It leaves nothing behind once closed, whatever ends the
// program. -1, with errno set, when none can be made.
int make_scratch_file(const char* path);
