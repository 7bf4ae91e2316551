// The folder of exported clips: files that take their names only once they are whole.
#include "output_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "export_messages.h"
#include "safe_save.h"

namespace {

constexpr mode_t permission_bits = 07777;
constexpr mode_t creation_permissions = 0666;  // less the umask, as for any new file

}  // namespace

OutputFolder::~OutputFolder()
{
    close();
}

void OutputFolder::close()
{
    if (private_fd_ >= 0) {
        ::close(private_fd_);
        private_fd_ = -1;
    }
    if (folder_fd_ >= 0) {
        if (!private_leaf_.empty()) {
            unlinkat(folder_fd_, private_leaf_.c_str(), AT_REMOVEDIR);
        }
        ::close(folder_fd_);
        folder_fd_ = -1;
    }
}

bool OutputFolder::open(const std::string& path)
{
    shown_ = path.back() == '/' ? path : path + "/";
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        report_problem(path, error.message());
        return false;
    }
    folder_fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
        report_problem(path, std::strerror(errno));
        return false;
    }
    std::string pattern = shown_ + ".artexport-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        report_problem(path, std::strerror(errno));
        return false;
    }
    private_leaf_ = pattern.substr(shown_.size());
    private_fd_ = openat(folder_fd_, private_leaf_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (private_fd_ < 0) {
        report_problem(pattern, std::strerror(errno));
        return false;
    }
    return true;
}

bool OutputFolder::holds(const std::string& path, std::string& leaf) const
{
    const std::filesystem::path file(path);
    leaf = file.filename().string();
    std::filesystem::path parent = file.parent_path();
    if (parent.empty()) {
        parent = ".";
    }
    struct stat folder {};
    struct stat other {};
    return folder_fd_ >= 0 && fstat(folder_fd_, &folder) == 0 && stat(parent.c_str(), &other) == 0 &&
           folder.st_dev == other.st_dev && folder.st_ino == other.st_ino;
}

bool OutputFolder::may_write(const std::string& leaf, std::optional<mode_t>& replaced_mode)
{
    replaced_mode.reset();
    struct stat info {};
    if (fstatat(folder_fd_, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        report_problem(shown_ + leaf, std::strerror(errno));
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        report_problem(shown_ + leaf, "a symbolic link is in the way; it is left as it is");
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        report_problem(shown_ + leaf, std::strerror(EISDIR));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        report_problem(shown_ + leaf, "not a regular file; it is left as it is");
        return false;
    }
    if (faccessat(folder_fd_, leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        report_problem(shown_ + leaf, std::strerror(errno));
        return false;
    }
    replaced_mode = info.st_mode & permission_bits;
    return true;
}

bool OutputFolder::store(const std::string& leaf, const std::uint8_t* data, std::size_t size)
{
    if (unnamed_files_) {
        switch (store_unnamed(leaf, data, size)) {
        case Stored::yes:
            return true;
        case Stored::failed:
            return false;
        case Stored::not_this_way:
            break;
        }
    }
    return store_privately(leaf, data, size);
}

OutputFolder::Stored OutputFolder::store_unnamed(const std::string& leaf, const std::uint8_t* data, std::size_t size)
{
    // The file has no name until every byte is in it: a failed write, even a crash, leaves nothing.
    const int fd = openat(folder_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_permissions);
    if (fd < 0) {
        unnamed_files_ = false;  // a file system or kernel that cannot; the private folder can
        return Stored::not_this_way;
    }
    if (!write_all(fd, data, size)) {
        const int error_code = errno;
        ::close(fd);
        report_problem(shown_ + leaf, std::strerror(error_code));
        return Stored::failed;
    }
    // A new link never follows what is in the way: any file, link or folder of that name makes it
    // fail, and the private folder's way then tells what to do with it.
    if (!link_unnamed(fd, leaf)) {
        if (errno != EEXIST) {
            unnamed_files_ = false;  // no /proc, or a file system that will not link such a file
        }
        ::close(fd);
        return Stored::not_this_way;
    }
    if (!close_file(fd)) {
        const int error_code = errno;
        unlinkat(folder_fd_, leaf.c_str(), 0);  // the name was free a moment ago: the file is ours
        report_problem(shown_ + leaf, std::strerror(error_code));
        return Stored::failed;
    }
    return Stored::yes;
}

bool OutputFolder::link_unnamed(int fd, const std::string& leaf)
{
    // The descriptor itself is linked where the kernel lets a user link a file of its own making;
    // elsewhere only by its name under /proc.
    if (links_descriptors_) {
        if (linkat(fd, "", folder_fd_, leaf.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        links_descriptors_ = false;
    }
    char descriptor_path[32];
    std::snprintf(descriptor_path, sizeof descriptor_path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, descriptor_path, folder_fd_, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool OutputFolder::store_privately(const std::string& leaf, const std::uint8_t* data, std::size_t size)
{
    std::optional<mode_t> replaced_mode;
    if (!may_write(leaf, replaced_mode)) {
        return false;
    }
    // The private folder is new and only ours: the file is written under its own name there.
    const int fd = openat(private_fd_, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          creation_permissions);
    if (fd < 0) {
        report_problem(shown_ + leaf, std::strerror(errno));
        return false;
    }
    // A replaced file keeps its permissions, as saving over it in place would.
    bool written = (!replaced_mode || fchmod(fd, *replaced_mode) == 0) && write_all(fd, data, size);
    int error_code = errno;
    if (!written) {
        ::close(fd);
    } else if (!close_file(fd)) {
        written = false;
        error_code = errno;
    } else if (renameat(private_fd_, leaf.c_str(), folder_fd_, leaf.c_str()) != 0) {
        // The rename replaces a name, never follows it: a link put there meanwhile is itself replaced.
        written = false;
        error_code = errno;
    }
    if (!written) {
        unlinkat(private_fd_, leaf.c_str(), 0);
        report_problem(shown_ + leaf, std::strerror(error_code));
        return false;
    }
    return true;
}

bool OutputFolder::sync()
{
    if (folder_fd_ >= 0 && (syncfs(folder_fd_) != 0 || fsync(folder_fd_) != 0)) {
        report_problem(shown_, std::strerror(errno));
        return false;
    }
    return true;
}
