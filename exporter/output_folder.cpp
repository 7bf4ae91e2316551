// The folder of exported clips: files that take their names only once they are whole.
#include "output_folder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_files.h"
#include "export_messages.h"
#include "safe_files.h"
#include "shown_name.h"
#include "signals_held.h"

namespace {

// ---- The private folders, removed when a signal ends the program ---------------------------------

// The signals that end a program at the user's word: the folder's own private folder is removed
// before they do.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t ending_count = std::size(ending_signals);

// What a signal handler needs to remove one private folder. A slot is in use while private_fd holds
// a descriptor; leaf is written before it is set.
struct PrivateFolder {
    std::atomic<int> folder_fd{-1};
    std::atomic<int> private_fd{-1};
    char leaf[32]{};
};

constexpr std::size_t most_private_folders = 8;  // output folders open at once that are looked after

struct PrivateFolders {
    std::mutex lock;  // for taking and giving back slots; never taken in the handler
    PrivateFolder slots[most_private_folders];
    std::size_t in_use = 0;
    struct sigaction former[ending_count]{};
    std::atomic<bool> installed[ending_count]{};
};

PrivateFolders private_folders;

// Removes what is in the private folder open as private_fd, then the folder itself (leaf in the
// folder open as folder_fd). Only calls that are safe in a signal handler: the entries are read with
// getdents64, which takes no memory of its own. Another thread may be making a file there meanwhile,
// so the folder is emptied again while it will not go, a bounded number of times.
void remove_private_folder(int folder_fd, int private_fd, const char* leaf)
{
    constexpr int most_rounds = 64;
    for (int round = 0; round < most_rounds; ++round) {
        alignas(struct dirent64) char entries[2048];
        lseek(private_fd, 0, SEEK_SET);
        ssize_t got = 0;
        while ((got = getdents64(private_fd, entries, sizeof entries)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                const char* name = entry->d_name;
                if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) {
                    unlinkat(private_fd, name, 0);
                }
                at += entry->d_reclen;
            }
        }
        if (unlinkat(folder_fd, leaf, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY) {
            return;
        }
    }
}

void remove_private_folders_on_signal(int signal_number)
{
    const int saved_errno = errno;
    for (PrivateFolder& folder : private_folders.slots) {
        const int private_fd = folder.private_fd.load();
        if (private_fd >= 0) {
            remove_private_folder(folder.folder_fd.load(), private_fd, folder.leaf);
        }
    }
    // Then the signal takes its former course, as soon as this handler returns.
    for (std::size_t i = 0; i < ending_count; ++i) {
        if (ending_signals[i] == signal_number && private_folders.installed[i].exchange(false)) {
            sigaction(signal_number, &private_folders.former[i], nullptr);
        }
    }
    raise(signal_number);
    errno = saved_errno;
}

// The first folder looked after installs the handler, for each signal that is not ignored (a
// program started with nohup stays so); the last one gives the former actions back.
void install_handlers()
{
    struct sigaction action {};
    action.sa_handler = remove_private_folders_on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : ending_signals) {
        sigaddset(&action.sa_mask, s);
    }
    for (std::size_t i = 0; i < ending_count; ++i) {
        struct sigaction former {};
        if (sigaction(ending_signals[i], nullptr, &former) != 0 || former.sa_handler == SIG_IGN) {
            continue;
        }
        private_folders.former[i] = former;
        private_folders.installed[i] = true;
        sigaction(ending_signals[i], &action, nullptr);
    }
}

void restore_handlers()
{
    for (std::size_t i = 0; i < ending_count; ++i) {
        if (private_folders.installed[i].exchange(false)) {
            sigaction(ending_signals[i], &private_folders.former[i], nullptr);
        }
    }
}

// Looks after the private folder from now on; the slot, or -1 when all are taken.
int look_after(int folder_fd, int private_fd, const std::string& leaf)
{
    const std::lock_guard<std::mutex> held(private_folders.lock);
    for (std::size_t i = 0; i < most_private_folders; ++i) {
        PrivateFolder& slot = private_folders.slots[i];
        if (slot.private_fd.load() < 0 && leaf.size() < sizeof slot.leaf) {
            leaf.copy(slot.leaf, leaf.size());
            slot.leaf[leaf.size()] = '\0';
            slot.folder_fd = folder_fd;
            slot.private_fd = private_fd;
            if (private_folders.in_use++ == 0) {
                install_handlers();
            }
            return static_cast<int>(i);
        }
    }
    return -1;
}

void stop_looking_after(int slot)
{
    const std::lock_guard<std::mutex> held(private_folders.lock);
    private_folders.slots[static_cast<std::size_t>(slot)].private_fd = -1;
    if (--private_folders.in_use == 0) {
        restore_handlers();
    }
}

// The ending signals held back in this thread while it lives, so that none comes between making
// the private folder and looking after it, or between removing it and giving the handlers back.
class EndingSignalsHeld : SignalsHeld {
public:
    EndingSignalsHeld() : SignalsHeld(ending_signals) {}
};

// Makes the private folder in the folder open as folder_fd, as mkdtemp makes a folder, but by its
// leaf alone, so that a folder named by a path as long as the system takes has room for it: the
// trailing Xs of leaf become random letters and digits. False with errno set when it cannot.
bool make_private_folder(int folder_fd, std::string& leaf)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t chance_letters = 6;
    constexpr int most_attempts = 100;
    const std::size_t first = leaf.size() - chance_letters;
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        unsigned char random[chance_letters] = {};
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            for (std::size_t i = 0; i < chance_letters; ++i) {
                random[i] = static_cast<unsigned char>(getpid() + attempt * 31 + static_cast<int>(i) * 7);
            }
        }
        for (std::size_t i = 0; i < chance_letters; ++i) {
            leaf[first + i] = letters[random[i] % (sizeof letters - 1)];
        }
        if (mkdirat(folder_fd, leaf.c_str(), 0700) == 0) {
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// The first part of path (the whole path at most) that is a symbolic link pointing nowhere, or
// empty: what makes creating the folders fail with "File exists".
std::string dangling_link_in(const std::string& path)
{
    std::string part;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at + 1);
        part = path.substr(0, slash);
        struct stat info {};
        if (!part.empty() && part.back() != '/' && lstat(part.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
            stat(part.c_str(), &info) != 0 && errno == ENOENT) {
            return part;
        }
        if (slash == std::string::npos) {
            break;
        }
        at = slash;
    }
    return {};
}

// The folder as a message names it after what could not be done in it: "the current folder" for
// ".", else "the folder" (the message starts with its path).
std::string the_folder(const std::string& path)
{
    return path == "." || path == "./" ? "the current folder" : "the folder";
}

}  // namespace

OutputFolder::~OutputFolder()
{
    close();
}

void OutputFolder::close()
{
    const EndingSignalsHeld held;
    saves_.reset();
    if (folder_fd_ >= 0 && !private_leaf_.empty()) {
        unlinkat(folder_fd_, private_leaf_.c_str(), AT_REMOVEDIR);
    }
    if (private_slot_ >= 0) {
        stop_looking_after(private_slot_);
        private_slot_ = -1;
    }
    if (private_fd_ >= 0) {
        ::close(private_fd_);
        private_fd_ = -1;
    }
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
        folder_fd_ = -1;
    }
    private_leaf_.clear();
}

bool OutputFolder::open(const std::string& path, bool refuse_link)
{
    shown_ = path.back() == '/' ? path : path + "/";
    struct stat own {};
    if (refuse_link && lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
        report_problem(path, refusal_text(SaveRefusal::link_in_the_way));
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        const std::string link = dangling_link_in(path);
        if (!link.empty()) {
            report_problem(link, "a symbolic link that points nowhere is in the way");
        } else {
            report_problem(path, "cannot make " + the_folder(path) + ": " + error.message());
        }
        return false;
    }
    folder_fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (refuse_link ? O_NOFOLLOW : 0));
    if (folder_fd_ < 0 && refuse_link && errno == ELOOP) {
        report_problem(path, refusal_text(SaveRefusal::link_in_the_way));
        return false;
    }
    if (folder_fd_ < 0) {
        report_problem(path, "cannot open " + the_folder(path) + ": " + error_text(errno));
        return false;
    }
    // Looked after from the moment it is made: a signal that ends the program removes it first.
    const EndingSignalsHeld held;
    // Every string is made before the folder is, so that memory running out cannot come between
    // making the folder and knowing its name.
    std::string leaf = ".artexport-XXXXXX";
    std::string pattern = shown_ + leaf;
    if (!make_private_folder(folder_fd_, leaf)) {
        report_problem(path, "cannot make files in " + the_folder(path) + ": " + error_text(errno));
        return false;
    }
    std::copy(leaf.begin(), leaf.end(), pattern.end() - static_cast<std::ptrdiff_t>(leaf.size()));
    private_leaf_.swap(leaf);
    private_fd_ = openat(folder_fd_, private_leaf_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (private_fd_ < 0) {
        report_problem(pattern, error_text(errno));
        return false;
    }
    private_slot_ = look_after(folder_fd_, private_fd_, private_leaf_);
    // Each file written whole before it takes its name, none forced onto the disk one by one.
    saves_.emplace(folder_fd_, SaveFolder::Way{false, false});
    saves_->make_files_in(private_fd_);
    if (through_private_folder_) {
        saves_->without_unnamed_files();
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

bool OutputFolder::store(const std::string& leaf, const std::uint8_t* data, std::size_t size)
{
    return told(leaf, save_into(*saves_, leaf.c_str(), data, size));
}

bool OutputFolder::store_file(const std::string& leaf, int from_fd, std::size_t size)
{
    return told(leaf, save_file_into(*saves_, leaf.c_str(), from_fd, size));
}

bool OutputFolder::told(const std::string& leaf, const Outcome<void>& outcome) const
{
    if (!outcome.ok()) {
        report_problem(shown_ + leaf, failure_reason(outcome.failure()));
    }
    return outcome.ok();
}

bool OutputFolder::sync()
{
    if (folder_fd_ >= 0 && (syncfs(folder_fd_) != 0 || fsync(folder_fd_) != 0)) {
        report_problem(shown_, error_text(errno));
        return false;
    }
    return true;
}
