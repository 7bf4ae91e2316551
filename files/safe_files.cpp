// Saving a file safely: written beside, named in one step, never through what stands in the way.
#include "safe_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t creation_permissions = 0666;
constexpr mode_t permission_bits = 07777;

// Closes fd; false, with errno set, when the close reports a failure (a delayed write error).
bool close_file(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

// The failures inside a save, of no file yet: the save's entry names it (about).
Outcome<void> failed(int error_code)
{
    return error_failure("", error_code);
}

Outcome<void> refused(SaveRefusal why)
{
    return refusal_failure("", why);
}

Outcome<void> about(Outcome<void> outcome, const char* file)
{
    if (outcome.ok()) {
        return outcome;
    }
    Failure failure = outcome.failure();
    failure.file = file;
    return failure;
}

Outcome<void> failed_closing(int fd, int error_code)
{
    ::close(fd);
    return failed(error_code);
}

// Forces the bytes onto the disk when asked, so that a crash right after the save cannot leave the
// file empty. A file that cannot be synchronised at all (EINVAL) is written as well as it can be.
bool sync_file(int fd, bool sync)
{
    return !sync || fsync(fd) == 0 || errno == EINVAL;
}

// Makes the new name in the folder last when asked.
void sync_folder_if(int folder_fd, bool sync)
{
    if (sync) {
        ::sync_folder(folder_fd);
    }
}

// What a save writes: size bytes in memory at data, or, where from_fd is a file, its first size
// bytes.
struct SaveBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    int from_fd = -1;
};

// Writes every byte of bytes to fd, from its current offset on. False, with errno set, on failure;
// a file that ends short of its size is EIO.
bool write_bytes(int fd, const SaveBytes& bytes)
{
    if (bytes.from_fd < 0) {
        return write_all(fd, bytes.data, bytes.size);
    }
    // The kernel copies it where it can, within the file system without reading it at all.
    off_t from = 0;
    std::size_t left = bytes.size;
    while (left > 0) {
        const ssize_t copied = copy_file_range(bytes.from_fd, &from, fd, nullptr, left, 0);
        if (copied > 0) {
            left -= static_cast<std::size_t>(copied);
            continue;
        }
        if (copied == 0) {
            errno = EIO;
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            return false;
        }
        // Where it cannot, through a buffer.
        std::uint8_t buffer[1 << 16];
        while (left > 0) {
            const ssize_t got = pread(bytes.from_fd, buffer, std::min(left, sizeof buffer), from);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                if (got == 0) {
                    errno = EIO;
                }
                return false;
            }
            if (!write_all(fd, buffer, static_cast<std::size_t>(got))) {
                return false;
            }
            from += got;
            left -= static_cast<std::size_t>(got);
        }
    }
    return true;
}

// Fills a file just made, open as fd, that takes its real name only afterwards: gives it the
// permissions and every byte, forces it onto the disk when asked, and closes it, on every path.
// False, with errno set, when any of it fails.
bool fill_new_file(int fd, const SaveBytes& bytes, mode_t permissions, bool sync)
{
    if (fchmod(fd, permissions) != 0 || !write_bytes(fd, bytes) || !sync_file(fd, sync)) {
        const int error_code = errno;
        ::close(fd);
        errno = error_code;
        return false;
    }
    return close_file(fd);
}

// Writes to the device open as fd, as writing to it always does.
Outcome<void> write_to_device(int fd, const SaveBytes& bytes, bool sync)
{
    // Opened without waiting (a line without carrier); written as any program writes to it.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (!write_bytes(fd, bytes) || !sync_file(fd, sync)) {
        return failed_closing(fd, errno);
    }
    return close_file(fd) ? done() : failed(errno);
}

// Makes sure the file open as fd has room for size bytes from its start, before a byte of it is
// written: 0, or the reason why not.
int reserve_room(int fd, std::size_t size)
{
    // Every write past the limit would fail, also over bytes the file holds already.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
        return EFBIG;
    }
    // The old bytes up to the first hole (or the end) have their room; only beyond it is any needed.
    const off_t first_hole = lseek(fd, 0, SEEK_HOLE);
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return errno;
    }
    const auto length = static_cast<off_t>(size);
    if (first_hole >= length) {
        return 0;
    }
    // fallocate itself, not posix_fallocate, whose stand-in where the file system cannot reserve
    // room writes zeros that reserve nothing on some file systems: there the save is refused. The
    // file keeps its length meanwhile, also when the room runs out part way.
    while (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Writes the bytes over the old file open as fd, for a folder that takes no new file beside it. The
// room is reserved first, and the file is cut to its new length only once every byte is in, so a
// save that cannot have the room leaves the old file as it was.
Outcome<void> write_over(int fd, const SaveBytes& bytes, bool sync)
{
    int error_code = reserve_room(fd, bytes.size);
    const bool written = error_code == 0 && write_bytes(fd, bytes) &&
                         ftruncate(fd, static_cast<off_t>(bytes.size)) == 0 && sync_file(fd, sync);
    if (error_code == 0 && !written) {
        error_code = errno;
    }
    if (error_code != 0) {
        return failed_closing(fd, error_code);
    }
    return close_file(fd) ? done() : failed(errno);
}

// Makes a file of a hidden name of its own beside leaf in the folder, as mkostemp makes one: its
// descriptor, or -1 with errno set. The name made is left in name.
int make_hidden_file(int folder_fd, const char* leaf, std::string& name)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int most_attempts = 100;
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            for (unsigned char& byte : random) {
                byte = static_cast<unsigned char>(getpid() + attempt * 31 + (&byte - random) * 7);
            }
        }
        name.assign(1, '.');
        name.append(leaf);
        name.push_back('.');
        for (const unsigned char byte : random) {
            name += letters[byte % (sizeof letters - 1)];
        }
        const int fd = openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

NameInPlace look_at_name(int folder_fd, const char* leaf)
{
    NameInPlace place;
    if (fstatat(folder_fd, leaf, &place.found, AT_SYMLINK_NOFOLLOW) != 0) {
        place.error = errno;
        place.what = errno == ENOENT ? NameInPlace::nothing : NameInPlace::failed;
        return place;
    }
    const mode_t mode = place.found.st_mode;
    place.what = S_ISREG(mode)                     ? NameInPlace::regular_file
                 : S_ISDIR(mode)                   ? NameInPlace::folder
                 : S_ISLNK(mode)                   ? NameInPlace::link
                 : S_ISCHR(mode) || S_ISBLK(mode) ? NameInPlace::device
                                                   : NameInPlace::other;
    return place;
}

Outcome<void> save_over_allowed(const NameInPlace& place, bool devices)
{
    switch (place.what) {
    case NameInPlace::nothing:
    case NameInPlace::regular_file:
        return {};
    case NameInPlace::failed:
        return failed(place.error);
    case NameInPlace::folder:
        return failed(EISDIR);
    case NameInPlace::link:
        return refused(SaveRefusal::link_in_the_way);
    case NameInPlace::device:
        return devices ? done() : refused(SaveRefusal::not_a_regular_file);
    case NameInPlace::other:
        break;
    }
    return refused(SaveRefusal::not_a_regular_file);  // a FIFO would hold the save until read
}

OpenDescriptor::~OpenDescriptor()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

mode_t new_file_permissions()
{
    const mode_t mask = umask(0);
    umask(mask);
    return creation_permissions & ~mask;
}

int make_own_folder(int folder_fd, const char* leaf)
{
    const mode_t mask = umask(077);
    const int made = mkdirat(folder_fd, leaf, 0700);
    const int error = errno;
    umask(mask);
    return made == 0 ? 0 : error;
}

void sync_folder(int folder_fd)
{
    const int fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

void keep_owner(int fd, const struct stat& old)
{
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
        errno = 0;
    }
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// What save_into does, with the folder's private parts at hand.
class FolderSave {
public:
    FolderSave(SaveFolder& folder, const char* leaf, const SaveBytes& bytes)
        : folder_(folder), leaf_(leaf), bytes_(bytes), sync_(folder.way_.sync)
    {
    }

    Outcome<void> save()
    {
        bool try_unnamed = folder_.unnamed_files_;
        // A free name is tried first without looking: a look at the name in a folder where other
        // threads make files waits for each of them, and most names of an export are free. A save
        // that forces its file onto the disk looks first, so that a replaced file is not forced
        // onto it twice.
        if (try_unnamed && !sync_) {
            if (const std::optional<Outcome<void>> outcome = save_unnamed()) {
                return *outcome;
            }
            try_unnamed = false;  // the name is taken, or the file system cannot
        }
        for (;;) {
            const NameInPlace place = look_at_name(folder_.folder_fd_, leaf_);
            if (place.what == NameInPlace::failed) {
                return failed(place.error);
            }
            if (place.what == NameInPlace::nothing) {
                if (try_unnamed) {
                    if (const std::optional<Outcome<void>> outcome = save_unnamed()) {
                        return *outcome;
                    }
                    try_unnamed = false;  // the name was taken meanwhile, or the file system cannot
                    continue;
                }
                return save_beside(-1, place.found);
            }
            return save_over(place);
        }
    }

private:
    // Something has the name: what it is decides.
    Outcome<void> save_over(const NameInPlace& place)
    {
        if (const Outcome<void> allowed = save_over_allowed(place, folder_.way_.devices); !allowed.ok()) {
            return allowed;
        }
        // Opening it refuses what the user may not write, before anything is written; it neither
        // follows a link nor waits for a FIFO put there since, and truncates nothing.
        const int fd = openat(folder_.folder_fd_, leaf_, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return errno == ELOOP ? refused(SaveRefusal::link_in_the_way) : failed(errno);
        }
        struct stat opened {};
        if (fstat(fd, &opened) != 0) {
            return failed_closing(fd, errno);
        }
        if ((S_ISCHR(opened.st_mode) || S_ISBLK(opened.st_mode)) && folder_.way_.devices) {
            return write_to_device(fd, bytes_, sync_);
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return refused(SaveRefusal::not_a_regular_file);
        }
        return save_beside(fd, opened);
    }

    // Writes the file as an O_TMPFILE file in the folder and links it to its name once whole: a
    // failed write, even a crash, leaves nothing. Empty when not this way: the name was taken
    // meanwhile, or the file system cannot do it.
    std::optional<Outcome<void>> save_unnamed()
    {
        const int fd = openat(folder_.folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_permissions);
        if (fd < 0) {
            folder_.unnamed_files_ = false;  // a file system or kernel that cannot; a named file can
            return std::nullopt;
        }
        if (!write_bytes(fd, bytes_) || !sync_file(fd, sync_)) {
            return failed_closing(fd, errno);
        }
        // A new link never follows what is in the way: any file, link or folder of that name makes
        // it fail, and the name is then looked at again.
        if (!link_unnamed(fd)) {
            if (errno != EEXIST) {
                folder_.unnamed_files_ = false;  // no /proc, or a file system that will not link it
            }
            ::close(fd);
            return std::nullopt;
        }
        if (!close_file(fd)) {
            const int error_code = errno;
            unlinkat(folder_.folder_fd_, leaf_, 0);  // the name was free a moment ago: the file is ours
            return failed(error_code);
        }
        sync_folder_if(folder_.folder_fd_, sync_);
        return done();
    }

    // Gives the O_TMPFILE file open as fd its name; false, with errno set, when it cannot.
    bool link_unnamed(int fd)
    {
        // The descriptor itself is linked where the kernel lets a user link a file of its own
        // making; elsewhere only by its name under /proc.
        if (folder_.links_descriptors_) {
            if (linkat(fd, "", folder_.folder_fd_, leaf_, AT_EMPTY_PATH) == 0) {
                return true;
            }
            if (errno != ENOENT && errno != EPERM) {
                return false;
            }
            folder_.links_descriptors_ = false;
        }
        char descriptor_path[32];
        std::snprintf(descriptor_path, sizeof descriptor_path, "/proc/self/fd/%d", fd);
        return linkat(AT_FDCWD, descriptor_path, folder_.folder_fd_, leaf_, AT_SYMLINK_FOLLOW) == 0;
    }

    // Saves the bytes as a file made under a name of its own (hidden beside leaf, or leaf itself in
    // the private folder) that is then renamed to leaf. old_fd is the old file of that name open
    // for writing (or -1 when there is none), old_file what it is; it is written over only where
    // the folder takes no new file.
    Outcome<void> save_beside(int old_fd, const struct stat& old_file)
    {
        const bool in_private = folder_.private_fd_ >= 0;
        const int made_in = in_private ? folder_.private_fd_ : folder_.folder_fd_;
        std::string made_name = in_private ? leaf_ : "";
        const int fd = in_private ? openat(made_in, leaf_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                                  : make_hidden_file(made_in, leaf_, made_name);
        if (fd < 0) {
            const int error_code = errno;
            if (old_fd >= 0 && (error_code == EACCES || error_code == EPERM)) {
                return write_over(old_fd, bytes_, sync_);
            }
            if (old_fd >= 0) {
                ::close(old_fd);
            }
            return failed(error_code);
        }

        const bool exists = old_fd >= 0;
        if (exists) {
            ::close(old_fd);
            keep_owner(fd, old_file);
        }
        const mode_t permissions = exists ? (old_file.st_mode & permission_bits) : folder_.new_file_permissions_;
        // The rename replaces the name and never follows it: a link put there meanwhile is itself replaced.
        if (!fill_new_file(fd, bytes_, permissions, sync_) ||
            renameat(made_in, made_name.c_str(), folder_.folder_fd_, leaf_) != 0) {
            const int error_code = errno;
            unlinkat(made_in, made_name.c_str(), 0);
            return failed(error_code);
        }
        sync_folder_if(folder_.folder_fd_, sync_);
        return done();
    }

    SaveFolder& folder_;
    const char* leaf_;
    SaveBytes bytes_;
    bool sync_;
};

const char* refusal_text(SaveRefusal refusal)
{
    switch (refusal) {
    case SaveRefusal::link_in_the_way:
        return "a symbolic link is in the way; it is left as it is";
    case SaveRefusal::not_a_regular_file:
        return "not a regular file; it is left as it is";
    case SaveRefusal::none:
        break;
    }
    return "";
}

Failure refusal_failure(std::string file, SaveRefusal refusal)
{
    return detail_failure(std::move(file), refusal_text(refusal));
}

SaveFolder::SaveFolder(int folder_fd, Way way)
    : folder_fd_(folder_fd), way_(way), new_file_permissions_(new_file_permissions())
{
}

Outcome<void> save_into(SaveFolder& folder, const char* leaf, const std::uint8_t* data, std::size_t size)
{
    return about(FolderSave(folder, leaf, {data, size, -1}).save(), leaf);
}

Outcome<void> save_file_into(SaveFolder& folder, const char* leaf, int from_fd, std::size_t size)
{
    return about(FolderSave(folder, leaf, {nullptr, size, from_fd}).save(), leaf);
}

namespace {

Outcome<void> save_bytes_to_path(const char* path, const SaveBytes& bytes, bool sync)
{
    const char* slash = std::strrchr(path, '/');
    std::string folder_path = ".";
    if (slash != nullptr) {
        folder_path.assign(path, slash == path ? 1 : static_cast<std::size_t>(slash - path));
    }
    const char* leaf = slash == nullptr ? path : slash + 1;
    if (*leaf == '\0') {
        leaf = ".";  // "a/" names the folder a itself
    }
    // Only searched, not read: a folder that may be written but not listed takes saves all the same.
    const int folder_fd = ::open(folder_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        return failed(errno);
    }
    SaveFolder folder(folder_fd, {sync, true});
    const Outcome<void> outcome = FolderSave(folder, leaf, bytes).save();
    ::close(folder_fd);
    return outcome;
}

}  // namespace

Outcome<void> save_path(const char* path, const std::uint8_t* data, std::size_t size, bool sync)
{
    return about(save_bytes_to_path(path, {data, size, -1}, sync), path);
}

Outcome<void> save_file_to_path(const char* path, int from_fd, std::size_t size, bool sync)
{
    return about(save_bytes_to_path(path, {nullptr, size, from_fd}, sync), path);
}

int make_scratch_file(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string folder = ".";
    if (slash != nullptr) {
        folder.assign(path, slash == path ? 1 : static_cast<std::size_t>(slash - path));
    }
    const char* temporary = std::getenv("TMPDIR");
    const std::string others = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    for (const char* where : {folder.c_str(), others.c_str(), "/tmp"}) {
        const int fd = ::open(where, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
    }
    // A file system without O_TMPFILE files: one made under a name, which is taken away at once.
    std::string name = others + "/artsplit-scratch-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        unlink(name.c_str());
    }
    return fd;
}
