// Helpers shared by the tests: scratch folders, files as bytes, running a program as a user would,
// and golden files compared byte for byte.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

Bytes read_file(const std::filesystem::path& file);

// The names of what a folder holds (files, folders, links, anything), sorted.
std::set<std::string> entries(const std::filesystem::path& folder);
void write_file(const std::filesystem::path& file, const Bytes& bytes);
void write_file(const std::filesystem::path& file, const std::string& text);

// A file system of its own (a tmpfs, a ramfs) mounted on a folder while it lives, and taken off
// afterwards; mounted() is false where it could not be (not root, no such type).
class MountedFileSystem {
public:
    MountedFileSystem(const std::filesystem::path& folder, const char* type, const char* options);
    ~MountedFileSystem();
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// The permission bits of a file (not followed if it is a link), or all bits set when it is not there.
unsigned permissions_of(const std::filesystem::path& file);

// The user a test takes on to be refused what root may do.
inline constexpr unsigned nobody = 65534;

// Runs body in a child process and waits for it: its exit code (body's return), or minus the signal
// that ended it.
int in_child(const std::function<int()>& body);

// What a finished program left: its exit code (or -signal when a signal ended it) and its output.
struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::vector<std::string> args;                 // after the program's name
    std::map<std::string, std::string> env;        // set on top of the test's environment
    std::vector<std::string> unset_env;            // removed from it
    std::filesystem::path cwd;                     // empty: the test's own folder
    std::string stdin_text;                        // fed to standard input, which then ends
    std::filesystem::path stdin_file;              // when not empty, standard input is this file instead
    int timeout_seconds = 60;                      // the program is killed after this
};

// The test's own environment with the names in unset taken out and env set on top, as the NAME=VALUE
// strings that execve takes.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& env,
                                          const std::vector<std::string>& unset);

// Pointers to the strings, in order, then a null pointer: an argv or envp for execve. They stay good
// while the strings do.
std::vector<char*> exec_pointers(std::vector<std::string>& strings);

// Runs a program and waits for it. PCDISPLAY defaults to headless unless env names another.
RunResult run_program(const std::filesystem::path& program, const RunOptions& options);

// Permissions do not stop root: where the tests run as root, a program meant to be refused by them
// runs as the user nobody, through setpriv. Whether that can be done here (always, where the tests
// are not root); false, with why_not to skip the test by, where root finds no setpriv.
bool can_run_unprivileged(std::string& why_not);

// Runs a program as run_program does, as the user nobody where the tests run as root (after
// can_run_unprivileged said it can be done). The folders it works in must let nobody in.
RunResult run_program_unprivileged(const std::filesystem::path& program, RunOptions options);

// The files of a library that may not be read, and the file the library is named by: the data file
// or the name file of BASE.DAT and BASE.NAM, each named by either.
struct UnreadableLibraryCase {
    std::string unreadable;
    std::string argument;
};
std::vector<UnreadableLibraryCase> unreadable_library_cases(const std::string& base);

// Options for a headless run in folder as a user at the keyboard: the keys script in PCDISPLAY_KEYS,
// the frame buffer written into snapshot_folder at each read of a key (PCDISPLAY_SNAPSHOT, left out
// when empty), and no PCDISPLAY_ADAPTER from the test's own environment.
RunOptions headless_options(const std::filesystem::path& folder, const std::vector<std::string>& args,
                            const std::string& keys, const std::filesystem::path& snapshot_folder = {});

// The frame buffers that the headless display wrote into folder (its PCDISPLAY_SNAPSHOT) at each read
// of a key, in order; none when the folder is not there.
std::vector<Bytes> snapshots(const std::filesystem::path& folder);

// Paths of the programs built beside the tests.
std::filesystem::path artsplit_program();
std::filesystem::path picshow_program();

// Compares bytes with a golden file. On a mismatch writes actual into the build tree, as
// golden-actual/PATH.actual (PATH: the golden file's below the test data folder), and returns
// a message that names the first differing byte; std::nullopt when they agree. When the environment
// has ARTSPLIT_UPDATE_GOLDEN=1, writes the golden file instead.
std::optional<std::string> compare_with_golden(const Bytes& actual, const std::filesystem::path& golden);

// The same for a frame-buffer snapshot (16,384 bytes): the message names the first differing pixel.
std::optional<std::string> compare_frame_with_golden(const Bytes& actual, const std::filesystem::path& golden);

// Value (0-3) of pixel (x, y) in a 16,384-byte frame buffer.
int frame_pixel(const Bytes& frame, int x, int y);

// Long paths. nested_folders makes folders one in another under base, each name at most 100
// characters, and returns their path relative to base with its trailing "/": exactly length
// characters (at least 2). path_of_length leads a relative path with "./" steps (and one ".//" where
// the count is odd) to exactly length characters that name the same file: as long a path as the
// system takes, without folders that deep.
std::string nested_folders(const std::filesystem::path& base, std::size_t length);
std::string path_of_length(const std::string& path, std::size_t length);

// While it lives, files of this process and of the programs it starts may hold at most size bytes,
// and SIGXFSZ takes the action given: SIG_IGN, so that a write past the limit fails with "File too
// large"; SIG_DFL, so that a program that does not ignore it itself is ended by it.
class FileSizeLimit {
public:
    FileSizeLimit(rlim_t size, void (*on_signal)(int))
    {
        getrlimit(RLIMIT_FSIZE, &former_);
        former_handler_ = std::signal(SIGXFSZ, on_signal);
        rlimit limit = former_;
        limit.rlim_cur = size;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &former_);
        std::signal(SIGXFSZ, former_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit former_{};
    void (*former_handler_)(int) = nullptr;
};

}  // namespace test_support
