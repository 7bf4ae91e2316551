// Putting a library's two files in place together: through a work folder beside them.
#include "library_store.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "safe_files.h"
#include "signals_held.h"

namespace {

constexpr const char* new_data = "data";
constexpr const char* new_names = "names";
constexpr const char* old_data = "old-data";
constexpr const char* ready_mark = "ready";

// The order in which a work folder is emptied. While the library is as it was, the mark goes first,
// so that a stop part way never leaves a mark beside files that are not all there; once the renames
// are done, it goes last, so that a stop part way still says that the library is in its new form.
constexpr std::initializer_list<const char*> mark_first = {ready_mark, new_data, new_names, old_data};
constexpr std::initializer_list<const char*> mark_last = {new_data, new_names, old_data, ready_mark};

constexpr mode_t work_folder_mode = 0700;
constexpr const char* work_folder_end = ".artlib";
constexpr std::size_t hash_digits = 16;

Failure failure(const std::string& file, int error)
{
    return error_failure(file, error);
}

// FNV-1a, 64 bits: the same name always gives the same work folder.
std::uint64_t name_hash(const std::string& text)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    }
    return hash;
}

// Writes a new file into the work folder, whole and on the disk, with the permissions (and, where
// this user may give them, the owner and group) of the file it replaces, old (null for none), or
// else the given permissions. 0 or errno.
int write_new_file(int work_fd, const char* leaf, const std::vector<std::uint8_t>& bytes, const struct stat* old,
                   mode_t permissions)
{
    const int fd = openat(work_fd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    if (old != nullptr) {
        keep_owner(fd, *old);
    }
    if (fchmod(fd, permissions) != 0 || !write_all(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// Empties the work folder open as work_fd of the files a store puts there, in the order given, and
// removes it: 0, or the errno of a removal of the folder that failed.
int remove_work_folder(int folder_fd, int work_fd, const std::string& work, std::initializer_list<const char*> order)
{
    for (const char* leaf : order) {
        unlinkat(work_fd, leaf, 0);
    }
    return unlinkat(folder_fd, work.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

// What stands in a library file's place: 0 when nothing, 1 when a regular file (found set), or a
// refusal in outcome.
int look_at(int folder_fd, const std::string& leaf, struct stat& found, Outcome<void>& outcome)
{
    const NameInPlace place = look_at_name(folder_fd, leaf.c_str());
    const Outcome<void> allowed = save_over_allowed(place, false);
    if (!allowed.ok()) {
        outcome = allowed.failure().error != 0 ? failure(leaf, allowed.failure().error)
                                               : detail_failure(leaf, allowed.failure().detail);
        return -1;
    }
    found = place.found;
    return place.what == NameInPlace::regular_file ? 1 : 0;
}

Recovery left_alone(const std::string& file, const std::string& why)
{
    return {Recovered::left_alone, file, why};
}

Failure recovery_failure(const std::string& file, int error)
{
    return error_failure(file, error);
}

// Whether the work folder open as work_fd is unmistakably one that a store of this user made: a
// folder of this user's, mode 0700, holding nothing but the files a store puts there, each a
// regular file of this user's or of the owner of the library file that it stands for (a store
// gives the new files the old ones' owner). Empty when it is, else why not; held is what it holds.
std::optional<Outcome<Recovery>> not_own_work_folder(int folder_fd, int work_fd, const LibraryInFolder& place,
                                                     const std::string& work, std::set<std::string>& held)
{
    struct stat found {};
    if (fstat(work_fd, &found) != 0) {
        return recovery_failure(work, errno);
    }
    if (found.st_uid != geteuid()) {
        return left_alone(work, "a work folder that another user made; it is left as it is");
    }
    if ((found.st_mode & 07777) != work_folder_mode) {
        char why[128];
        std::snprintf(why, sizeof why, "a work folder that artlib did not make (mode %04o, not %04o); it is left as it is",
                      static_cast<unsigned>(found.st_mode & 07777), static_cast<unsigned>(work_folder_mode));
        return left_alone(work, why);
    }
    auto owner_of = [&](const std::string& leaf) {
        struct stat file {};
        return fstatat(folder_fd, leaf.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode)
                   ? file.st_uid
                   : geteuid();
    };
    const uid_t data_owner = owner_of(place.data_leaf);
    const uid_t names_owner = owner_of(place.names_leaf);

    const int list_fd = openat(work_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (dir == nullptr) {
        const int error = errno;
        if (list_fd >= 0) {
            ::close(list_fd);
        }
        return recovery_failure(work, error);
    }
    std::optional<Outcome<Recovery>> why_not;
    while (const dirent* entry = readdir(dir)) {
        const std::string leaf = entry->d_name;
        if (leaf == "." || leaf == "..") {
            continue;
        }
        const std::string file = work + "/" + leaf;
        const bool known = std::any_of(mark_first.begin(), mark_first.end(), [&](const char* name) { return leaf == name; });
        struct stat held_file {};
        if (!known) {
            why_not = left_alone(file, "artlib puts nothing of this name in its work folder, which is left as it is");
        } else if (fstatat(work_fd, leaf.c_str(), &held_file, AT_SYMLINK_NOFOLLOW) != 0) {
            why_not = recovery_failure(file, errno);
        } else if (!S_ISREG(held_file.st_mode)) {
            why_not = left_alone(file, "not a regular file, in artlib's work folder, which is left as it is");
        } else if (held_file.st_uid != geteuid() &&
                   held_file.st_uid != (leaf == new_names ? names_owner : data_owner)) {
            why_not = left_alone(file, "another user's file, in artlib's work folder, which is left as it is");
        }
        if (why_not) {
            break;
        }
        held.insert(leaf);
    }
    closedir(dir);
    return why_not;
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

std::string work_folder_name(const std::string& data_leaf)
{
    std::string name = "." + data_leaf + work_folder_end;
    if (name.size() <= NAME_MAX) {
        return name;
    }
    char hash[hash_digits + 1];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(name_hash(data_leaf)));
    const std::size_t kept = NAME_MAX - std::strlen(".") - std::strlen("-") - hash_digits - std::strlen(work_folder_end);
    return "." + data_leaf.substr(0, kept) + "-" + hash + work_folder_end;
}

FolderLocks::~FolderLocks()
{
    for (const int fd : descriptors_) {
        ::close(fd);  // and the lock with it
    }
}

Outcome<void> FolderLocks::lock(const std::vector<std::string>& folders, const std::function<void(std::size_t)>& waiting)
{
    struct Folder {
        dev_t device;
        ino_t inode;
        std::size_t index;
        int fd;
    };
    std::vector<Folder> opened;
    auto give_up = [&](std::size_t index, int error) {
        for (const Folder& folder : opened) {
            ::close(folder.fd);
        }
        return Outcome<void>(failure(folders[index], error));
    };
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // Read, not only searched: flock takes no O_PATH descriptor.
        const int fd = open(folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat found {};
        if (fd < 0 || fstat(fd, &found) != 0) {
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            return give_up(i, error);
        }
        const bool again = std::any_of(opened.begin(), opened.end(), [&](const Folder& folder) {
            return folder.device == found.st_dev && folder.inode == found.st_ino;
        });
        if (again) {
            ::close(fd);  // a second lock of the same folder would wait for the first
        } else {
            opened.push_back({found.st_dev, found.st_ino, i, fd});
        }
    }
    std::sort(opened.begin(), opened.end(), [](const Folder& a, const Folder& b) {
        return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
    });
    for (const Folder& folder : opened) {
        if (flock(folder.fd, LOCK_EX | LOCK_NB) == 0) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return give_up(folder.index, errno);
        }
        waiting(folder.index);
        while (flock(folder.fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                return give_up(folder.index, errno);
            }
        }
    }
    for (const Folder& folder : opened) {
        descriptors_.push_back(folder.fd);
    }
    return done();
}

Outcome<Recovery> recover_library(const LibraryInFolder& place)
{
    const OpenDescriptor folder(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return recovery_failure("", errno);
    }
    const std::string work = work_folder_name(place.data_leaf);
    struct stat found {};
    if (fstatat(folder.get(), work.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Outcome<Recovery>(Recovery{}) : recovery_failure(work, errno);
    }
    if (!S_ISDIR(found.st_mode)) {
        return left_alone(work, "in the way of artlib's work folder; it is left as it is");
    }
    if (found.st_uid != geteuid()) {
        return left_alone(work, "a work folder that another user made; it is left as it is");
    }
    const OpenDescriptor work_fd(openat(folder.get(), work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (work_fd.get() < 0) {
        return errno == ENOTDIR || errno == ELOOP
                   ? Outcome<Recovery>(left_alone(work, "in the way of artlib's work folder; it is left as it is"))
                   : recovery_failure(work, errno);
    }
    std::set<std::string> held;
    if (std::optional<Outcome<Recovery>> why_not = not_own_work_folder(folder.get(), work_fd.get(), place, work, held)) {
        return std::move(*why_not);
    }
    Recovery outcome;
    if (held.count(ready_mark) != 0) {
        // Both new files were whole: the renames that a stop cut off are finished.
        const SignalsHeld signals;
        for (const auto& [from, to] : {std::pair{new_data, place.data_leaf}, std::pair{new_names, place.names_leaf}}) {
            if (held.count(from) != 0 && renameat(work_fd.get(), from, folder.get(), to.c_str()) != 0) {
                return recovery_failure(to, errno);
            }
        }
        sync_folder(folder.get());
        outcome = {Recovered::finished, "", "finished the change that was stopped part way; the library is in its new form"};
        if (const int error = remove_work_folder(folder.get(), work_fd.get(), work, mark_last); error != 0) {
            return recovery_failure(work, error);
        }
        return outcome;
    }
    if (held.empty()) {
        outcome = {Recovered::emptied, "",
                   "removed the empty work folder of a stopped change; the library is whole, as it was or "
                   "as changed"};
    } else {
        outcome = {Recovered::undone, "", "removed what a stopped change left; the library is as it was"};
    }
    if (const int error = remove_work_folder(folder.get(), work_fd.get(), work, mark_first); error != 0) {
        return recovery_failure(work, error);
    }
    return outcome;
}

namespace {

// The library's files as they are before a store: whether each is there, its state, and the
// permissions its new file takes (the old file's, or a new file's).
struct OldFiles {
    struct stat data_file {};
    struct stat names_file {};
    int data_there = 0;
    int names_there = 0;
    mode_t data_mode = 0;
    mode_t names_mode = 0;
};

// Looks at the library's files before a store. False, with outcome saying why, when one cannot be
// looked at, or one is there and the library must be new.
bool look_at_old_files(int folder_fd, const LibraryInFolder& place, bool must_be_new, OldFiles& old,
                       Outcome<void>& outcome)
{
    old.data_there = look_at(folder_fd, place.data_leaf, old.data_file, outcome);
    if (old.data_there < 0) {
        return false;
    }
    old.names_there = look_at(folder_fd, place.names_leaf, old.names_file, outcome);
    if (old.names_there < 0) {
        return false;
    }
    if (must_be_new && (old.data_there != 0 || old.names_there != 0)) {
        outcome = failure(old.data_there != 0 ? place.data_leaf : place.names_leaf, EEXIST);
        return false;
    }
    const mode_t fresh = new_file_permissions();
    old.data_mode = old.data_there != 0 ? (old.data_file.st_mode & 07777) : fresh;
    old.names_mode = old.names_there != 0 ? (old.names_file.st_mode & 07777) : fresh;
    return true;
}

// The work folder of a store, open, in the library's folder.
struct WorkFolder {
    int folder_fd;
    int work_fd;
    const std::string& work;
};

// The store given up: the work folder removed, the library as it was.
Failure give_up(const WorkFolder& at, const std::string& file, int error)
{
    remove_work_folder(at.folder_fd, at.work_fd, at.work, mark_first);
    return failure(file, error);
}

// 2. Both new files whole, and the old data file kept at hand; 3. the mark, on the disk.
Outcome<void> fill_work_folder(const WorkFolder& at, const LibraryInFolder& place, const OldFiles& old,
                             const std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& names)
{
    if (const int error = write_new_file(at.work_fd, new_data, data, old.data_there != 0 ? &old.data_file : nullptr,
                                         old.data_mode);
        error != 0) {
        return failure(place.data_leaf, error);
    }
    if (const int error = write_new_file(at.work_fd, new_names, names,
                                         old.names_there != 0 ? &old.names_file : nullptr, old.names_mode);
        error != 0) {
        return failure(place.names_leaf, error);
    }
    if (old.data_there != 0 && linkat(at.folder_fd, place.data_leaf.c_str(), at.work_fd, old_data, 0) != 0) {
        return failure(place.data_leaf, errno);
    }
    const int mark = openat(at.work_fd, ready_mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0) {
        return failure(at.work, errno);
    }
    ::close(mark);
    if (fsync(at.work_fd) != 0) {
        return failure(at.work, errno);
    }
    return done();
}

// 4. The renames; what failed, when one did.
Outcome<void> put_in_place(const WorkFolder& at, const LibraryInFolder& place, const OldFiles& old)
{
    if (renameat(at.work_fd, new_data, at.folder_fd, place.data_leaf.c_str()) != 0) {
        return give_up(at, place.data_leaf, errno);
    }
    if (renameat(at.work_fd, new_names, at.folder_fd, place.names_leaf.c_str()) != 0) {
        const int error = errno;
        // The new data file goes back into the work folder first, then the old one comes back:
        // a stop between the two leaves the mark and both new files there, and recovery finishes
        // the change.
        const bool put_back =
            renameat(at.folder_fd, place.data_leaf.c_str(), at.work_fd, new_data) == 0 &&
            (old.data_there == 0 || renameat(at.work_fd, old_data, at.folder_fd, place.data_leaf.c_str()) == 0);
        if (!put_back) {
            // The work folder keeps the new files and the mark, for recover_library to finish.
            return failure(place.names_leaf, error);
        }
        return give_up(at, place.names_leaf, error);
    }
    return done();
}

}  // namespace

Outcome<void> store_library(const LibraryInFolder& place, const std::vector<std::uint8_t>& data,
                            const std::vector<std::uint8_t>& names, bool must_be_new)
{
    const OpenDescriptor folder(open(place.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        return failure("", errno);
    }
    Outcome<void> outcome = done();
    OldFiles old;
    if (!look_at_old_files(folder.get(), place, must_be_new, old, outcome)) {
        return outcome;
    }

    // Signals that can be held back wait until the store is over, whole or given up: a Ctrl-C
    // meanwhile ends the program only then, with no work folder left behind.
    const SignalsHeld held;
    // 1. The work folder, 0700 whatever the umask: recovery knows its own by that.
    const std::string work = work_folder_name(place.data_leaf);
    static_assert(work_folder_mode == 0700, "the mode make_own_folder gives");
    if (const int make_error = make_own_folder(folder.get(), work.c_str()); make_error != 0) {
        return failure(make_error == EEXIST ? work : "", make_error);
    }
    const OpenDescriptor work_fd(openat(folder.get(), work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (work_fd.get() < 0) {
        const int error = errno;
        unlinkat(folder.get(), work.c_str(), AT_REMOVEDIR);
        return failure(work, error);
    }
    const WorkFolder at{folder.get(), work_fd.get(), work};
    if (const Outcome<void> filled = fill_work_folder(at, place, old, data, names); !filled) {
        return give_up(at, filled.failure().file, filled.failure().error);
    }
    if (Outcome<void> placed = put_in_place(at, place, old); !placed) {
        return placed;
    }
    sync_folder(folder.get());
    // 5. Done: the mark goes last.
    remove_work_folder(folder.get(), work_fd.get(), work, mark_last);
    return done();
}
