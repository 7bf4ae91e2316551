// Putting a library's two files in place together: through a work folder beside them.
#include "library_store.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "safe_files.h"

namespace {

constexpr const char* new_data = "data";
constexpr const char* new_names = "names";
constexpr const char* old_data = "old-data";
constexpr const char* ready_mark = "ready";

std::string work_folder_name(const LibraryPlace& place)
{
    return "." + place.data_leaf + ".artlib";
}

StoreOutcome failure(const std::string& file, int error)
{
    return {false, file, std::strerror(error)};
}

// An open descriptor closed at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Signals held back while a library is stored, so that a Ctrl-C cannot fall between its two renames.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// Writes a new file of the given permissions into the work folder, whole and on the disk. 0 or errno.
int write_new_file(int work_fd, const char* leaf, const std::vector<std::uint8_t>& bytes, mode_t permissions)
{
    const int fd = openat(work_fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    if (fchmod(fd, permissions) != 0 || !write_all(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// Empties and removes the work folder (it holds plain files only).
void remove_work_folder(int folder_fd, const std::string& work)
{
    const int fd = openat(folder_fd, work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = fdopendir(fd)) {
            while (const dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                    unlinkat(fd, entry->d_name, 0);
                }
            }
            closedir(dir);
        } else {
            ::close(fd);
        }
    }
    unlinkat(folder_fd, work.c_str(), AT_REMOVEDIR);
}

void sync_folder(int folder_fd)
{
    const int fd = openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

// What stands in a library file's place: 0 when nothing, 1 when a regular file (found set), or a
// refusal in outcome.
int look_at(int folder_fd, const std::string& leaf, struct stat& found, StoreOutcome& outcome)
{
    if (fstatat(folder_fd, leaf.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        outcome = failure(leaf, errno);
        return -1;
    }
    if (S_ISLNK(found.st_mode)) {
        outcome = {false, leaf, refusal_text(SaveRefusal::link_in_the_way)};
        return -1;
    }
    if (S_ISDIR(found.st_mode)) {
        outcome = failure(leaf, EISDIR);
        return -1;
    }
    if (!S_ISREG(found.st_mode)) {
        outcome = {false, leaf, refusal_text(SaveRefusal::not_a_regular_file)};
        return -1;
    }
    return 1;
}

mode_t new_file_permissions()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void split_path(const std::string& path, std::string& folder, std::string& leaf)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        leaf = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        leaf = path.substr(slash + 1);
    }
}

StoreOutcome recover_library(const LibraryPlace& place, std::string& done)
{
    done.clear();
    const Descriptor folder(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return failure(place.folder, errno);
    }
    const std::string work = work_folder_name(place);
    struct stat found {};
    if (fstatat(folder.get(), work.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        return {};
    }
    if (!S_ISDIR(found.st_mode)) {
        return {false, work, "in the way of artlib's work folder; it is left as it is"};
    }
    const Descriptor work_fd(openat(folder.get(), work.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (work_fd.get() < 0) {
        return failure(work, errno);
    }
    if (fstatat(work_fd.get(), ready_mark, &found, AT_SYMLINK_NOFOLLOW) == 0) {
        // Both new files were whole: the renames that a stop cut off are finished.
        const SignalsHeld held;
        for (const auto& [from, to] : {std::pair{new_data, place.data_leaf}, std::pair{new_names, place.names_leaf}}) {
            if (renameat(work_fd.get(), from, folder.get(), to.c_str()) != 0 && errno != ENOENT) {
                return failure(to, errno);
            }
        }
        sync_folder(folder.get());
        done = "finished the change that was stopped part way";
    } else {
        done = "removed what a stopped change left; the library is as it was";
    }
    remove_work_folder(folder.get(), work);
    return {};
}

StoreOutcome store_library(const LibraryPlace& place, const std::vector<std::uint8_t>& data,
                           const std::vector<std::uint8_t>& names, bool must_be_new)
{
    const Descriptor folder(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return failure(place.folder, errno);
    }
    StoreOutcome outcome;
    struct stat old_data_file {};
    struct stat old_names_file {};
    const int data_there = look_at(folder.get(), place.data_leaf, old_data_file, outcome);
    if (data_there < 0) {
        return outcome;
    }
    const int names_there = look_at(folder.get(), place.names_leaf, old_names_file, outcome);
    if (names_there < 0) {
        return outcome;
    }
    if (must_be_new && (data_there != 0 || names_there != 0)) {
        return failure(data_there != 0 ? place.data_leaf : place.names_leaf, EEXIST);
    }
    const mode_t fresh = new_file_permissions();
    const mode_t data_mode = data_there != 0 ? (old_data_file.st_mode & 07777) : fresh;
    const mode_t names_mode = names_there != 0 ? (old_names_file.st_mode & 07777) : fresh;

    // Signals that can be held back wait until the store is over, whole or given up: a Ctrl-C
    // meanwhile ends the program only then, with no work folder left behind.
    const SignalsHeld held;
    // 1. The work folder.
    const std::string work = work_folder_name(place);
    if (mkdirat(folder.get(), work.c_str(), 0700) != 0) {
        return failure(errno == EEXIST ? work : place.folder, errno);
    }
    const Descriptor work_fd(openat(folder.get(), work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto give_up = [&](const std::string& file, int error) {
        remove_work_folder(folder.get(), work);
        return failure(file, error);
    };
    if (work_fd.get() < 0) {
        return give_up(work, errno);
    }
    // 2. Both new files whole, and the old data file kept at hand.
    if (const int error = write_new_file(work_fd.get(), new_data, data, data_mode); error != 0) {
        return give_up(place.data_leaf, error);
    }
    if (const int error = write_new_file(work_fd.get(), new_names, names, names_mode); error != 0) {
        return give_up(place.names_leaf, error);
    }
    if (data_there != 0 && linkat(folder.get(), place.data_leaf.c_str(), work_fd.get(), old_data, 0) != 0) {
        return give_up(place.data_leaf, errno);
    }
    // 3. The mark.
    const int mark = openat(work_fd.get(), ready_mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0) {
        return give_up(work, errno);
    }
    ::close(mark);
    if (fsync(work_fd.get()) != 0) {
        return give_up(work, errno);
    }
    // 4. The renames.
    {
        if (renameat(work_fd.get(), new_data, folder.get(), place.data_leaf.c_str()) != 0) {
            return give_up(place.data_leaf, errno);
        }
        if (renameat(work_fd.get(), new_names, folder.get(), place.names_leaf.c_str()) != 0) {
            const int error = errno;
            // The new data file goes back into the work folder first, then the old one comes back:
            // a stop between the two leaves the mark and both new files there, and recovery finishes
            // the change.
            const bool put_back =
                renameat(folder.get(), place.data_leaf.c_str(), work_fd.get(), new_data) == 0 &&
                (data_there == 0 || renameat(work_fd.get(), old_data, folder.get(), place.data_leaf.c_str()) == 0);
            if (!put_back) {
                // The work folder keeps the new files and the mark, for recover_library to finish.
                return failure(place.names_leaf, error);
            }
            return give_up(place.names_leaf, error);
        }
        sync_folder(folder.get());
    }
    // 5. Done.
    remove_work_folder(folder.get(), work);
    return {};
}
