// Saving a file so that a failed save never loses the file that had the name before.
#include "safe_save.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"

namespace {

constexpr mode_t creation_permissions = 0666;
constexpr mode_t permission_bits = 07777;

// What is said of a name that is left alone, as artexport says it of its own files.
constexpr const char* link_in_the_way = "a symbolic link is in the way; it is left as it is";
constexpr const char* no_regular_file = "not a regular file; it is left as it is";

std::int16_t fail(const char* name, int error_code)
{
    report_error(name, error_code);
    return -1;
}

std::int16_t refuse(const char* name, const char* why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", shown_name(name).c_str(), why);
    std::fflush(stderr);
    return -1;
}

// Forces the bytes onto the disk, so that a crash right after the save cannot leave the file empty.
// A file that cannot be synchronised at all (EINVAL) is written as well as it can be.
bool sync_file(int fd, bool sync = save_file_syncs)
{
    return !sync || fsync(fd) == 0 || errno == EINVAL;
}

// Writes to the device open as fd, as writing to it always does.
std::int16_t write_to_device(const char* name, int fd, const std::uint8_t* data, std::size_t size)
{
    // Opened without waiting (a line without carrier); written as any program writes to it.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (!write_all(fd, data, size) || !sync_file(fd)) {
        const int error_code = errno;
        ::close(fd);
        return fail(name, error_code);
    }
    if (!close_file(fd)) {
        return fail(name, errno);
    }
    return 0;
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
std::int16_t write_over(const char* name, int fd, const std::uint8_t* data, std::size_t size)
{
    int error_code = reserve_room(fd, size);
    const bool written = error_code == 0 && write_all(fd, data, size) &&
                         ftruncate(fd, static_cast<off_t>(size)) == 0 && sync_file(fd);
    if (error_code == 0 && !written) {
        error_code = errno;
    }
    if (error_code != 0) {
        ::close(fd);
        return fail(name, error_code);
    }
    if (!close_file(fd)) {
        return fail(name, errno);
    }
    return 0;
}

std::string folder_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t new_file_permissions()
{
    const mode_t mask = umask(0);
    umask(mask);
    return creation_permissions & ~mask;
}

// Makes the new file's entry in its folder last, as far as the folder allows.
void sync_folder(const std::string& folder)
{
    if (!save_file_syncs) {
        return;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

// Saves the bytes as a new file beside name that then takes the name. old_fd is the old file of
// that name open for writing (or -1 when there is none), old_file what it is; it is written over
// only where the folder takes no new file.
std::int16_t save_beside(const char* name, int old_fd, const struct stat& old_file, const std::uint8_t* data,
                         std::size_t size)
{
    const std::string folder = folder_of(name);
    std::string temporary = folder + "/." + leaf_of(name) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error_code = errno;
        if (old_fd >= 0 && (error_code == EACCES || error_code == EPERM)) {
            return write_over(name, old_fd, data, size);
        }
        if (old_fd >= 0) {
            ::close(old_fd);
        }
        return fail(name, error_code);
    }

    const bool exists = old_fd >= 0;
    if (exists) {
        ::close(old_fd);
        if (old_file.st_uid != geteuid() || old_file.st_gid != getegid()) {
            // Keep the old owner where this user may give the file away; otherwise the saver owns it.
            if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
                errno = 0;
            }
        }
    }
    const mode_t permissions = exists ? (old_file.st_mode & permission_bits) : new_file_permissions();
    // The rename replaces the name and never follows it: a link put there meanwhile is itself replaced.
    if (!fill_new_file(fd, data, size, permissions, save_file_syncs) || ::rename(temporary.c_str(), name) != 0) {
        const int error_code = errno;
        ::unlink(temporary.c_str());
        return fail(name, error_code);
    }
    sync_folder(folder);
    return 0;
}

}  // namespace

// Writes every byte, going on after a short write. False, with errno set, on failure.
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

// Closes fd; false, with errno set, when the close reports a failure (a delayed write error).
bool close_file(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

bool fill_new_file(int fd, const std::uint8_t* data, std::size_t size, std::optional<mode_t> permissions, bool sync)
{
    if ((permissions && fchmod(fd, *permissions) != 0) || !write_all(fd, data, size) || !sync_file(fd, sync)) {
        const int error_code = errno;
        ::close(fd);
        errno = error_code;
        return false;
    }
    return close_file(fd);
}

bool save_file_syncs = true;
FileStore save_file_store;

std::int16_t save_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    if (save_file_store) {
        return save_file_store(name, data, size);
    }
    struct stat found {};
    if (lstat(name, &found) != 0) {
        if (errno != ENOENT) {
            return fail(name, errno);
        }
        return save_beside(name, -1, found, data, size);
    }
    // The save's file belongs where its name is: what stands there and is no file is left alone.
    if (S_ISLNK(found.st_mode)) {
        return refuse(name, link_in_the_way);
    }
    if (S_ISDIR(found.st_mode)) {
        return fail(name, EISDIR);
    }
    if (!S_ISREG(found.st_mode) && !S_ISCHR(found.st_mode) && !S_ISBLK(found.st_mode)) {
        return refuse(name, no_regular_file);  // a FIFO would hold the save until someone read it
    }

    // Opening it refuses what the user may not write, before anything is written; it neither
    // follows a link nor waits for a FIFO put there since, and truncates nothing.
    const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ELOOP ? refuse(name, link_in_the_way) : fail(name, errno);
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0) {
        const int error_code = errno;
        ::close(fd);
        return fail(name, error_code);
    }
    if (S_ISCHR(opened.st_mode) || S_ISBLK(opened.st_mode)) {
        return write_to_device(name, fd, data, size);
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return refuse(name, no_regular_file);
    }
    return save_beside(name, fd, opened, data, size);
}
