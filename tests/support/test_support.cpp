// Helpers shared by the tests.
#include "test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Gives tests scratch files, child programs with captured output, and comparisons with golden
// files. To run a program, the environment and arguments are first built as strings, a forked
// child hands pointers to them to execve, and the parent feeds input and collects both outputs in
// one poll loop until they close or time runs out. The unprivileged variant only rewrites the
// arguments and then takes the same path. The frame comparison builds on the byte comparison,
// which does the golden update and the writing of the actual bytes, and turns a byte mismatch into
// a pixel position.
extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "artsplit-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in the string's own buffer, so pattern holds the
    // real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overloads keep these calls from throwing file system errors, which would end
    // the test program if they left a destructor.
    std::error_code ignored;
    // Give back permissions that a test took away so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // This must come before the increment: the iterator opens a folder only when it steps on
        // from it, so by then the folder has to be readable and searchable again.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

Bytes read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    // Stream buffer iterators take the bytes as they are; formatted reading would skip white
    // space.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const Bytes& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void write_file(const fs::path& file, const std::string& text)
{
    write_file(file, Bytes(text.begin(), text.end()));
}

MountedFileSystem::MountedFileSystem(const fs::path& folder, const char* type, const char* options) : folder_(folder)
{
    // These file systems have no device behind them, so the type also serves as the source name. A
    // refused mount is only recorded, which lets a test skip itself.
    mounted_ = mount(type, folder.c_str(), type, 0, options) == 0;
}

MountedFileSystem::~MountedFileSystem()
{
    if (mounted_) {
        // MNT_DETACH takes the mount out of the tree at once even if something still has a file
        // open on it; a plain unmount would fail as busy.
        umount2(folder_.c_str(), MNT_DETACH);
    }
}

unsigned permissions_of(const fs::path& file)
{
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0) {
        // Cannot be mistaken for a real mode, since the mask below lets through at most 07777.
        return ~0u;
    }
    return info.st_mode & 07777;
}

int in_child(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves out the exit handlers, static destructors and stdio flushing that the child
        // copied from the test program. Only the low 8 bits of the result reach the parent, so a
        // body that returns 256 reads as 0.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

namespace {

// Makes one read of at most 4096 bytes. At end of input or on an error it leaves the string as it
// was, and run_program takes the unchanged size as the sign that the pipe is finished.
void drain(int fd, std::string& into)
{
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
        into.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<std::string> environment_with(const std::map<std::string, std::string>& env,
                                          const std::vector<std::string>& unset)
{
    std::map<std::string, std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // Splits at the first equals sign, so a value may hold more of them.
        auto eq = entry.find('=');
        if (eq != std::string::npos) {
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& name : unset) {
        all.erase(name);
    }
    // Set after the removals, so a name given in both env and unset ends up set. The map leaves
    // one entry for each name.
    for (const auto& [name, value] : env) {
        all[name] = value;
    }
    std::vector<std::string> strings;
    for (const auto& [name, value] : all) {
        strings.push_back(name + "=" + value);
    }
    return strings;
}

std::vector<char*> exec_pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings) {
        // Points into the string itself, so the vector must not grow and its strings must not
        // change while the pointers are in use.
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

RunResult run_program(const fs::path& program, const RunOptions& options)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }

    // The headless display unless the test names another or takes the setting away.
    std::map<std::string, std::string> env = options.env;
    if (std::find(options.unset_env.begin(), options.unset_env.end(), "PCDISPLAY") == options.unset_env.end()) {
        // emplace leaves a PCDISPLAY from the options alone. One in the test's own environment
        // does not count, because this entry is laid over it.
        env.emplace("PCDISPLAY", "headless");
    }
    std::vector<std::string> env_strings = environment_with(env, options.unset_env);
    std::vector<std::string> arg_strings{program.string()};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = exec_pointers(arg_strings);
    std::vector<char*> envp = exec_pointers(env_strings);

    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Standard input is the pipe first; a stdin_file then takes its place on descriptor 0.
        dup2(in_pipe[0], 0);
        if (!options.stdin_file.empty()) {
            const int input = open(options.stdin_file.c_str(), O_RDONLY);
            if (input < 0 || dup2(input, 0) < 0) {
                _exit(126);
            }
            close(input);
        }
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must give up its copy of in_pipe[1] above all: if the program held a writing
        // end of its own standard input, it would never see that input end.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        // Comes after stdin_file is opened, so a relative stdin_file is found from the test's
        // folder, but a relative program path from cwd. Exit code 126 means the input or folder
        // could not be set up, 127 that execve failed.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    // While the parent kept its copies of the writing ends, the output pipes would never report
    // their end and the loop below would run into the timeout.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // Feed standard input, ignoring a program that stops reading early.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t fed = 0;
    // With a blocking write, a large input could stall both sides: the parent waiting for room in
    // the input pipe, the program for someone to empty its output.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

    RunResult result;
    bool out_open = true, err_open = true, in_open = true;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    // Runs until both outputs are closed, not until the program exits, so a process it leaves
    // behind with an output open keeps the loop going up to the timeout.
    while (out_open || err_open) {
        // With no stdin_text this holds on the first pass, and the program finds its input already
        // at an end.
        if (in_open && fed == options.stdin_text.size()) {
            close(in_pipe[1]);
            in_open = false;
        }
        pollfd fds[3];
        int count = 0;
        if (out_open) fds[count++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[count++] = {err_pipe[0], POLLIN, 0};
        if (in_open) fds[count++] = {in_pipe[1], POLLOUT, 0};
        // Wakes at least about every 200 ms, so that the timeout is checked even when the program
        // is silent.
        poll(fds, static_cast<nfds_t>(count), 200);
        for (int i = 0; i < count; ++i) {
            if (fds[i].fd == in_pipe[1] && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t n = write(in_pipe[1], options.stdin_text.data() + fed, options.stdin_text.size() - fed);
                if (n > 0) {
                    fed += static_cast<std::size_t>(n);
                } else if (n < 0 && errno != EAGAIN) {
                    // The program no longer reads. Counting the rest as fed makes the next pass
                    // close the pipe.
                    fed = options.stdin_text.size();
                }
            } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                std::string& into = fds[i].fd == out_pipe[0] ? result.out : result.err;
                std::size_t before = into.size();
                drain(fds[i].fd, into);
                // poll reported the pipe ready, yet nothing came: its end was reached.
                if (into.size() == before) {
                    (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
                }
            }
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Compares whole seconds, so a limit of 60 strikes once the difference is 61: started at
        // 10.9 s, that is at 71.0 s, after 60.1 s.
        if (now.tv_sec - start.tv_sec > options.timeout_seconds) {
            kill(pid, SIGKILL);
            result.err += "\n[test_support: killed after timeout]\n";
            break;
        }
    }
    // Still open if the outputs closed or time ran out before all input was taken. It is closed
    // before waitpid so that a program still reading sees the end.
    if (in_open) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);

    int status = 0;
    waitpid(pid, &status, 0);
    // An exit with 3 gives 3; a kill by SIGKILL, as after the timeout, gives -9.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

namespace {

const fs::path setpriv = "/usr/bin/setpriv";

}  // namespace

bool can_run_unprivileged(std::string& why_not)
{
    if (geteuid() == 0 && !fs::exists(setpriv)) {
        why_not = "runs as root, whom permissions do not stop, and " + setpriv.string() +
                  " is not there to run the program as another user";
        return false;
    }
    return true;
}

RunResult run_program_unprivileged(const fs::path& program, RunOptions options)
{
    if (geteuid() != 0) {
        return run_program(program, options);
    }
    // setpriv takes its own options first, then the program, then the arguments already in
    // options.args. Clearing the groups drops root's supplementary groups, which could still grant
    // access. setpriv replaces itself with the program, so the exit code is the program's.
    options.args.insert(options.args.begin(), {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                                               "--clear-groups", program.string()});
    return run_program(setpriv, options);
}

std::vector<UnreadableLibraryCase> unreadable_library_cases(const std::string& base)
{
    const std::string data = base + ".DAT";
    const std::string names = base + ".NAM";
    return {{data, data}, {data, names}, {names, data}, {names, names}};  // the data file found from the name file too
}

RunOptions headless_options(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys,
                            const fs::path& snapshot_folder)
{
    RunOptions options;
    options.args = args;
    options.cwd = folder;
    options.env["PCDISPLAY_KEYS"] = keys;
    if (!snapshot_folder.empty()) {
        options.env["PCDISPLAY_SNAPSHOT"] = snapshot_folder.string();
    }
    options.unset_env = {"PCDISPLAY_ADAPTER"};
    return options;
}

std::vector<Bytes> snapshots(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".fb") {
                files.push_back(entry.path());
            }
        }
    }
    // A directory iterator gives no certain order. Sorting by path gives the order of writing as
    // long as the file names sort that way.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> frames;
    for (const auto& file : files) {
        frames.push_back(read_file(file));
    }
    return frames;
}

fs::path artsplit_program() { return fs::path(ARTSPLIT_BUILD_DIR) / "artsplit"; }
fs::path picshow_program() { return fs::path(ARTSPLIT_BUILD_DIR) / "picshow"; }

namespace {

bool updating_golden()
{
    const char* v = std::getenv("ARTSPLIT_UPDATE_GOLDEN");
    return v != nullptr && std::string(v) == "1";
}

// Where the bytes of a failed comparison go: into the build tree, under golden-actual/, at the
// golden file's path below the test data folder, as NAME.actual; never into the source tree.
void write_actual(const fs::path& golden, const Bytes& actual)
{
    fs::path below;
    for (const fs::path& part : golden) {
        // Starts afresh at each part named data, so the last one counts:
        // /src/tests/data/frames/a.fb becomes frames/a.fb. The golden path needs such a part,
        // since an absolute path left whole would replace the build folder when joined to it.
        below = part == "data" ? fs::path() : below / part;
    }
    const fs::path file = fs::path(ARTSPLIT_BUILD_DIR) / "golden-actual" / (below.string() + ".actual");
    fs::create_directories(file.parent_path());
    write_file(file, actual);
}

}  // namespace

std::optional<std::string> compare_with_golden(const Bytes& actual, const fs::path& golden)
{
    if (updating_golden()) {
        fs::create_directories(golden.parent_path());
        write_file(golden, actual);
        return std::nullopt;
    }
    Bytes expected;
    try {
        expected = read_file(golden);
    } catch (const std::exception&) {
        write_actual(golden, actual);
        return "no golden file " + golden.string() + "; actual written under golden-actual in the build tree";
    }
    if (actual == expected) {
        return std::nullopt;
    }
    std::size_t i = 0;
    // Where one side is the beginning of the other, i stops at the shorter size, and the message
    // gives the sizes without byte values.
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
        ++i;
    }
    write_actual(golden, actual);
    std::ostringstream msg;
    msg << golden.filename().string() << ": first difference at byte " << i << " (actual size " << actual.size()
        << ", golden size " << expected.size() << ")";
    if (i < actual.size() && i < expected.size()) {
        msg << std::hex << ": actual 0x" << int(actual[i]) << ", golden 0x" << int(expected[i]);
    }
    return msg.str();
}

int frame_pixel(const Bytes& frame, int x, int y)
{
    // Even rows start at 0 and odd rows at 0x2000, 80 bytes a row and four pixels a byte, the
    // leftmost in the top two bits. Pixel (5, 3) is in byte 8192 + 80 + 1 = 8273, shifted right by
    // 4. A frame too short for the offset makes at() throw.
    std::size_t offset = 0x2000 * static_cast<std::size_t>(y & 1) + 80 * static_cast<std::size_t>(y >> 1) +
                         static_cast<std::size_t>(x >> 2);
    return (frame.at(offset) >> (6 - 2 * (x & 3))) & 3;
}

std::string nested_folders(const fs::path& base, std::size_t length)
{
    if (length < 2) {
        throw std::invalid_argument("nested_folders: a folder takes at least 2 characters");
    }
    std::string path;
    for (std::size_t remaining = length; remaining > 0;) {
        std::size_t name = std::min<std::size_t>(100, remaining - 1);
        // A single character left over could not hold a name and its slash. For length 102, a name
        // of 100 would leave 1, so 99 is taken and the remaining 2 become one letter and a slash.
        if (remaining - (name + 1) == 1) {
            --name;  // the rest must have room for a name and its slash
        }
        path += std::string(name, static_cast<char>('a' + path.size() % 26)) + "/";
        remaining -= name + 1;
    }
    fs::create_directories(base / path);
    return path;
}

std::string path_of_length(const std::string& path, std::size_t length)
{
    // One extra character cannot be made: the shortest additions are 2 characters, and 3 for an
    // odd count.
    if (path.size() > length || length - path.size() == 1) {
        throw std::invalid_argument("path_of_length: no such length for " + path);
    }
    std::size_t steps = length - path.size();
    std::string out;
    // Uses up 3 characters so that an even count is left. Taking a.pic from 5 to 10 needs 5 more:
    // .// and then ./ give .//./a.pic.
    if (steps % 2 == 1) {
        out = ".//";
        steps -= 3;
    }
    for (; steps > 0; steps -= 2) {
        out += "./";
    }
    return out + path;
}

std::optional<std::string> compare_frame_with_golden(const Bytes& actual, const fs::path& golden)
{
    auto byte_message = compare_with_golden(actual, golden);
    // The pixel walk needs a full frame; another size keeps the byte message.
    if (!byte_message || actual.size() != 16384) {
        return byte_message;
    }
    Bytes expected = read_file(golden);
    if (expected.size() != 16384) {
        return byte_message;
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (frame_pixel(actual, x, y) != frame_pixel(expected, x, y)) {
                std::ostringstream msg;
                msg << golden.filename().string() << ": first differing pixel (" << x << ", " << y << "): actual "
                    << frame_pixel(actual, x, y) << ", golden " << frame_pixel(expected, x, y);
                return msg.str();
            }
        }
    }
    // The pixels cover 8000 bytes of each 8192-byte half, so a difference can lie in the 192 bytes
    // after either of them and show in no pixel.
    return *byte_message + " (in bytes that are not shown)";
}

}  // namespace test_support
