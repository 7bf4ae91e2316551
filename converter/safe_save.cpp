// Saving a file so that a failed save never loses the file that had the name before.
#include "safe_save.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"

namespace {

constexpr mode_t creation_permissions = 0666;
constexpr mode_t permission_bits = 07777;

std::int16_t fail(const char* name, int error_code)
{
    report_error(name, error_code);
    return -1;
}

// Forces the bytes onto the disk, so that a crash right after the save cannot leave the file empty.
// A file that cannot be synchronised at all (EINVAL) is written as well as it can be.
bool sync_file(int fd)
{
    return !save_file_syncs || fsync(fd) == 0 || errno == EINVAL;
}

// Writes straight into target, as opening it for writing gives it: for what is no regular file (a
// device, a pipe), a link that points nowhere yet, and a folder that takes no new file.
std::int16_t write_in_place(const char* name, const std::string& target, const std::uint8_t* data,
                            std::size_t size)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, creation_permissions);
    if (fd < 0) {
        return fail(name, errno);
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

bool save_file_syncs = true;
FileStore save_file_store;

std::int16_t save_file(const char* name, const std::uint8_t* data, std::size_t size)
{
    if (save_file_store) {
        return save_file_store(name, data, size);
    }
    // A symbolic link stays a link: the file it points to is the one replaced.
    std::string target = name;
    struct stat link_info {};
    if (lstat(name, &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
        char* resolved = realpath(name, nullptr);
        if (resolved == nullptr) {
            return write_in_place(name, target, data, size);
        }
        target = resolved;
        std::free(resolved);
    }

    struct stat old_file {};
    const bool exists = stat(target.c_str(), &old_file) == 0;
    if (!exists && errno != ENOENT) {
        return fail(name, errno);
    }
    if (exists) {
        if (S_ISDIR(old_file.st_mode)) {
            return fail(name, EISDIR);
        }
        if (!S_ISREG(old_file.st_mode)) {
            return write_in_place(name, target, data, size);
        }
        // Refuse what opening the file for writing would refuse, before anything is written.
        const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            return fail(name, errno);
        }
        ::close(probe);
    }

    const std::string folder = folder_of(target);
    std::string temporary = folder + "/." + leaf_of(target) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error_code = errno;
        if (exists && (error_code == EACCES || error_code == EPERM)) {
            return write_in_place(name, target, data, size);
        }
        return fail(name, error_code);
    }

    if (exists && (old_file.st_uid != geteuid() || old_file.st_gid != getegid())) {
        // Keep the old owner where this user may give the file away; otherwise the saver owns it.
        if (fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
            errno = 0;
        }
    }
    const mode_t permissions = exists ? (old_file.st_mode & permission_bits) : new_file_permissions();
    bool written = fchmod(fd, permissions) == 0 && write_all(fd, data, size) && sync_file(fd);
    int error_code = errno;
    if (!written) {
        ::close(fd);
    } else if (!close_file(fd)) {
        written = false;
        error_code = errno;
    } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error_code = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        return fail(name, error_code);
    }
    sync_folder(folder);
    return 0;
}
