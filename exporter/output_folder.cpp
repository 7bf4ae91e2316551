// The folder of exported clips: files made in a private folder inside it and renamed into place.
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

namespace {

constexpr mode_t permission_bits = 07777;

}  // namespace

OutputFolder::~OutputFolder()
{
    close();
}

void OutputFolder::close()
{
    leave();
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

bool OutputFolder::enter()
{
    home_fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_fd_ < 0 || fchdir(private_fd_) != 0) {
        report_problem(shown_ + private_leaf_, std::strerror(errno));
        return false;
    }
    return true;
}

void OutputFolder::leave()
{
    if (home_fd_ >= 0) {
        if (fchdir(home_fd_) != 0) {
            report_problem(".", std::strerror(errno));
        }
        ::close(home_fd_);
        home_fd_ = -1;
    }
}

bool OutputFolder::may_write(const std::string& leaf)
{
    replaces_ = false;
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
    replaces_ = true;
    replaced_mode_ = info.st_mode & permission_bits;
    return true;
}

bool OutputFolder::place(const std::string& leaf)
{
    // A replaced file keeps its permissions, as saving over it in place would.
    if (replaces_ && fchmodat(private_fd_, leaf.c_str(), static_cast<mode_t>(replaced_mode_), 0) != 0) {
        report_problem(shown_ + leaf, std::strerror(errno));
        discard(leaf);
        return false;
    }
    // The rename replaces a name, never follows it: a link put there meanwhile is itself replaced.
    if (renameat(private_fd_, leaf.c_str(), folder_fd_, leaf.c_str()) != 0) {
        report_problem(shown_ + leaf, std::strerror(errno));
        discard(leaf);
        return false;
    }
    return true;
}

void OutputFolder::discard(const std::string& leaf)
{
    unlinkat(private_fd_, leaf.c_str(), 0);
}

bool OutputFolder::sync()
{
    if (folder_fd_ >= 0 && (syncfs(folder_fd_) != 0 || fsync(folder_fd_) != 0)) {
        report_problem(shown_, std::strerror(errno));
        return false;
    }
    return true;
}
