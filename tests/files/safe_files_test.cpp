// The one safe save on its own: what stands in the name's place (a link pointing somewhere or
// nowhere, a FIFO, a socket, a device, a folder), a full disk, a limit on the size of files, a
// folder that takes no new file and the old file written over in place, each through every way a
// save is asked for; and for each the outcome, the old file as it was and nothing left beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "safe_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::entries;
using test_support::MountedFileSystem;
using test_support::nobody;
using test_support::permissions_of;
using test_support::read_file;
using test_support::write_file;

Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + seed + i / 251);
    }
    return bytes;
}

const Bytes old_bytes(100, 'o');

// In a child: gives up root's rights, so that permissions hold as they do for any user.
bool become_plain_user()
{
    return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0);
}

// Everything below a folder as a save may change it: each name with its type, permissions, owner,
// and its bytes (a file) or where it points (a link). Devices, FIFOs and sockets are not opened.
struct Entry {
    fs::file_type type;
    unsigned mode;
    uid_t owner;
    Bytes bytes;
    std::string points_to;

    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> tree_of(const fs::path& folder);

std::set<std::string> names_in(const std::map<std::string, Entry>& tree)
{
    std::set<std::string> names;
    for (const auto& [name, entry] : tree) {
        names.insert(name);
    }
    return names;
}

std::map<std::string, Entry> tree_of(const fs::path& folder)
{
    std::map<std::string, Entry> tree;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        lstat(item.path().c_str(), &info);
        Entry entry{item.symlink_status().type(), info.st_mode & 07777u, info.st_uid, {}, {}};
        if (entry.type == fs::file_type::regular) {
            entry.bytes = read_file(item.path());
        } else if (entry.type == fs::file_type::symlink) {
            entry.points_to = fs::read_symlink(item.path()).string();
        }
        tree[fs::relative(item.path(), folder).string()] = entry;
    }
    return tree;
}

// How a save is asked for: by a path, or into a folder open as a descriptor; its bytes in memory or
// taken from a file made first.
enum class Way { path, path_from_file, into_folder, into_folder_from_file, into_folder_by_a_name };

const Way every_way[] = {Way::path, Way::path_from_file, Way::into_folder, Way::into_folder_from_file,
                         Way::into_folder_by_a_name};

const char* way_name(Way way)
{
    switch (way) {
    case Way::path:
        return "save_path";
    case Way::path_from_file:
        return "save_file_to_path";
    case Way::into_folder:
        return "save_into";
    case Way::into_folder_from_file:
        return "save_file_into";
    case Way::into_folder_by_a_name:
        return "save_into, every file made under a name and renamed";
    }
    return "";
}

// What a save came to, as the table writes it: saved, an errno, or a refusal (known by its words).
struct SaveOutcome {
    int error = 0;
    SaveRefusal refusal = SaveRefusal::none;

    bool saved() const { return error == 0 && refusal == SaveRefusal::none; }
};

SaveOutcome as_told(const Outcome<void>& outcome)
{
    if (outcome.ok()) {
        return {};
    }
    const Failure& failure = outcome.failure();
    for (SaveRefusal refusal : {SaveRefusal::link_in_the_way, SaveRefusal::not_a_regular_file}) {
        if (failure.error == 0 && failure.detail == refusal_text(refusal)) {
            return {0, refusal};
        }
    }
    // A failure of no errno, or an errno with more words, is no failure a save may come to.
    return {failure.error != 0 && failure.detail.empty() ? failure.error : -1, SaveRefusal::none};
}

// What a save in a child left: its outcome, and what the child wrote on standard error.
struct ChildSave {
    bool ran = false;  // false: the child could not set itself up, or was ended
    SaveOutcome outcome;
    std::string err;
};

struct Conditions {
    bool as_plain_user = false;
    rlim_t size_limit = 0;  // 0 for none
    mode_t mask = 022;
};

// Saves bytes as path (relative to folder, or absolute) in a child whose current folder is folder,
// in the way given, under the conditions given.
ChildSave save_in_child(const fs::path& folder, const std::string& path, const Bytes& bytes, Way way,
                        const Conditions& conditions)
{
    // The bytes to take from a file: in a file of a folder of their own, its offset at its end.
    test_support::ScratchDir source_folder;
    write_file(source_folder / "source", bytes);
    const int source = ::open((source_folder / "source").c_str(), O_RDONLY | O_CLOEXEC);
    lseek(source, 0, SEEK_END);
    int outcome_pipe[2];
    int error_pipe[2];
    if (source < 0 || pipe(outcome_pipe) != 0 || pipe(error_pipe) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(outcome_pipe[0]);
        close(error_pipe[0]);
        dup2(error_pipe[1], 2);
        umask(conditions.mask);
        if (chdir(folder.c_str()) != 0 || (conditions.as_plain_user && !become_plain_user())) {
            _exit(99);
        }
        if (conditions.size_limit != 0) {
            const rlimit limit{conditions.size_limit, conditions.size_limit};
            std::signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(98);
            }
        }
        SaveOutcome outcome;
        if (way == Way::path || way == Way::path_from_file) {
            outcome = as_told(way == Way::path ? save_path(path.c_str(), bytes.data(), bytes.size(), true)
                                               : save_file_to_path(path.c_str(), source, bytes.size(), false));
        } else {
            const fs::path target(path);
            const std::string parent = target.parent_path().empty() ? "." : target.parent_path().string();
            const OpenDescriptor folder_fd(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (folder_fd.get() < 0) {
                _exit(97);
            }
            SaveFolder into(folder_fd.get(), SaveFolder::Way{way == Way::into_folder, true});
            if (way == Way::into_folder_by_a_name) {
                into.without_unnamed_files();
            }
            const std::string leaf = target.filename().string();
            outcome = as_told(way == Way::into_folder_from_file ? save_file_into(into, leaf.c_str(), source, bytes.size())
                                                                : save_into(into, leaf.c_str(), bytes.data(), bytes.size()));
        }
        const int told[2] = {outcome.error, static_cast<int>(outcome.refusal)};
        _exit(write(outcome_pipe[1], told, sizeof told) == static_cast<ssize_t>(sizeof told) ? 0 : 96);
    }
    close(outcome_pipe[1]);
    close(error_pipe[1]);
    close(source);
    ChildSave result;
    int told[2] = {};
    const bool read_whole = read(outcome_pipe[0], told, sizeof told) == static_cast<ssize_t>(sizeof told);
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(error_pipe[0], buffer, sizeof buffer)) > 0) {
        result.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(outcome_pipe[0]);
    close(error_pipe[0]);
    int status = 0;
    result.ran = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 read_whole;
    result.outcome = {told[0], static_cast<SaveRefusal>(told[1])};
    return result;
}

std::string describe(const SaveOutcome& outcome)
{
    if (outcome.refusal != SaveRefusal::none) {
        return refusal_text(outcome.refusal);
    }
    return outcome.error == 0 ? "saved" : std::strerror(outcome.error);
}

// A socket bound to path, listening, while it lives.
class ListeningSocket {
public:
    explicit ListeningSocket(const fs::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        bound_ = name.size() < sizeof address.sun_path;
        std::memcpy(address.sun_path, name.c_str(), bound_ ? name.size() + 1 : 0);
        bound_ = bound_ && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 1) == 0;
    }
    ~ListeningSocket() { ::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// ---- The table: what stands in the way, what the disk and the folder allow -----------------------

struct SaveCase {
    const char* what;
    // Makes what the case needs in the scratch folder, which holds the folder F (and, on a file
    // system of its own, F/DISK). False where it cannot be made here.
    std::function<bool(const fs::path&)> plant;
    std::string path;               // saved, from the scratch folder (or absolute)
    const char* file_system = "";   // mounted on F/DISK first: "tmpfs" (64 KiB), "ramfs", or none
    bool fill_disk = false;         // every free block of the tmpfs taken first
    bool shut = false;              // the folder of path takes no new file (0555) while it is saved
    Conditions conditions;
    std::size_t new_size = 300;
    SaveOutcome expected;           // saved, an errno, or a refusal
    bool path_only = false;         // the folder of path cannot be opened: only a save by path
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.what; }

bool plant_old_file(const fs::path& file, const Bytes& bytes, unsigned mode)
{
    write_file(file, bytes);
    fs::permissions(file, fs::perms(mode));
    return true;
}

bool plant_link(const fs::path& link, const char* points_to)
{
    fs::create_symlink(points_to, link);
    return true;
}

// An old file of the user nobody's, which nobody may write over in place.
bool plant_nobodys_file(const fs::path& file, const Bytes& bytes)
{
    write_file(file, bytes);
    fs::permissions(file, fs::perms(0640));
    return chown(file.c_str(), nobody, nobody) == 0 || geteuid() != 0;
}

// The same, a hole as long as the file: it holds no room.
bool plant_nobodys_sparse_file(const fs::path& file, std::size_t size)
{
    const bool planted = plant_nobodys_file(file, Bytes{});
    fs::resize_file(file, size);
    return planted;
}

constexpr SaveOutcome saved{};
constexpr SaveOutcome failed(int error_code) { return {error_code, SaveRefusal::none}; }
constexpr SaveOutcome link_refused{0, SaveRefusal::link_in_the_way};
constexpr SaveOutcome not_regular_refused{0, SaveRefusal::not_a_regular_file};

const Conditions as_nobody{true, 0, 022};
Conditions limited(rlim_t size, bool plain_user = false) { return {plain_user, size, 022}; }

const SaveCase save_cases[] = {
    // What stands in the name's place.
    {"nothing: a new file", [](const fs::path&) { return true; }, "F/NEW.PCX", "", false, false, {}, 300, saved, false},
    {"an old file, replaced", [](const fs::path& s) { return plant_old_file(s / "F/OLD.PCX", old_bytes, 0604); },
     "F/OLD.PCX", "", false, false, {}, 5000, saved, false},
    {"a link to a file elsewhere",
     [](const fs::path& s) { return plant_old_file(s / "elsewhere", old_bytes, 0666) && plant_link(s / "F/LINK.PCX", "../elsewhere"); },
     "F/LINK.PCX", "", false, false, {}, 300, link_refused, false},
    {"a link that points nowhere", [](const fs::path& s) { return plant_link(s / "F/LINK.PCX", "../planted.pcx"); },
     "F/LINK.PCX", "", false, false, {}, 300, link_refused, false},
    {"a link to a folder",
     [](const fs::path& s) { return fs::create_directory(s / "there") && plant_link(s / "F/LINK.PCX", "../there"); },
     "F/LINK.PCX", "", false, false, {}, 300, link_refused, false},
    {"a link that points nowhere, in a folder that takes no new file",
     [](const fs::path& s) { return plant_link(s / "F/LINK.PCX", "../planted.pcx"); }, "F/LINK.PCX", "", false, true,
     as_nobody, 300, link_refused, false},
    {"a link to a file the user may write, in a folder that takes no new file",
     [](const fs::path& s) { return plant_old_file(s / "elsewhere", old_bytes, 0666) && plant_link(s / "F/LINK.PCX", "../elsewhere"); },
     "F/LINK.PCX", "", false, true, as_nobody, 300, link_refused, false},
    {"a FIFO that nobody reads", [](const fs::path& s) { return mkfifo((s / "F/FIFO.PCX").c_str(), 0666) == 0; },
     "F/FIFO.PCX", "", false, false, {}, 300, not_regular_refused, false},
    {"a socket", [](const fs::path&) { return true; }, "F/SOCKET.PCX", "", false, false, {}, 300, not_regular_refused, false},
    {"a folder", [](const fs::path& s) { return fs::create_directory(s / "F/FOLDER.PCX"); }, "F/FOLDER.PCX", "", false,
     false, {}, 300, failed(EISDIR), false},
    {"the null device under a name of the folder's own, written as it stands",
     [](const fs::path& s) { return mknod((s / "F/NULL.PCX").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "F/NULL.PCX", "", false, false, {}, 300, saved, false},
    {"/dev/null, written as it stands", [](const fs::path&) { return true; }, "/dev/null", "", false, false, {}, 300, saved, false},
    {"/dev/full, a device with no room", [](const fs::path&) { return true; }, "/dev/full", "", false, false, {}, 300,
     failed(ENOSPC), false},
    {"a folder that is not there", [](const fs::path&) { return true; }, "F/NOWHERE/CLIP.PCX", "", false, false, {}, 300,
     failed(ENOENT), true},
    {"a file where a folder should be", [](const fs::path& s) { return plant_old_file(s / "F/PLAIN", old_bytes, 0644); },
     "F/PLAIN/CLIP.PCX", "", false, false, {}, 300, failed(ENOTDIR), true},
    // Permissions.
    {"a file without write permission",
     [](const fs::path& s) { return plant_old_file(s / "F/LOCKED.PIC", old_bytes, 0444); }, "F/LOCKED.PIC", "", false,
     false, as_nobody, 300, failed(EACCES), false},
    {"a new name in a folder that takes no new file", [](const fs::path&) { return true; }, "F/NEW.PIC", "", false, true,
     as_nobody, 300, failed(EACCES), false},
    {"a folder that may be written but not listed",
     [](const fs::path& s) {
         fs::create_directory(s / "F/DROP");
         plant_old_file(s / "F/DROP/OLD.PCX", old_bytes, 0666);
         fs::permissions(s / "F/DROP", fs::perms(0333));
         return true;
     },
     "F/DROP/OLD.PCX", "", false, false, as_nobody, 300, saved, false},
    // A full disk and a limit on the size of files, with a folder that takes new files.
    {"a full disk, a new file", [](const fs::path&) { return true; }, "F/DISK/NEW.PCX", "tmpfs", true, false, {}, 40000,
     failed(ENOSPC), false},
    {"a full disk, over an old file",
     [](const fs::path& s) { return plant_old_file(s / "F/DISK/OLD.PCX", pattern(8000, 1), 0644); }, "F/DISK/OLD.PCX",
     "tmpfs", true, false, {}, 40000, failed(ENOSPC), false},
    {"a size limit, a new file", [](const fs::path&) { return true; }, "F/NEW.PCX", "", false, false, limited(200), 5000,
     failed(EFBIG), false},
    {"a size limit, over an old file", [](const fs::path& s) { return plant_old_file(s / "F/OLD.PCX", old_bytes, 0644); },
     "F/OLD.PCX", "", false, false, limited(200), 5000, failed(EFBIG), false},
    // A folder that takes no new file: the old file written over in place, its room reserved first.
    {"written over by a larger file", [](const fs::path& s) { return plant_nobodys_file(s / "F/OLD.PIC", old_bytes); },
     "F/OLD.PIC", "", false, true, as_nobody, 5000, saved, false},
    {"written over by a smaller file, cut to its length last",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/OLD.PIC", pattern(5000, 1)); }, "F/OLD.PIC", "", false,
     true, as_nobody, 100, saved, false},
    {"written over on a full disk by a file larger than the old one",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/DISK/OLD.PIC", pattern(8000, 1)); }, "F/DISK/OLD.PIC",
     "tmpfs", true, true, as_nobody, 40000, failed(ENOSPC), false},
    {"written over on a full disk by a file that fits in the old one's room",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/DISK/OLD.PIC", pattern(8000, 1)); }, "F/DISK/OLD.PIC",
     "tmpfs", true, true, as_nobody, 6000, saved, false},
    {"written over on a full disk, the old file holding no room",
     [](const fs::path& s) { return plant_nobodys_sparse_file(s / "F/DISK/OLD.PIC", 8000); },
     "F/DISK/OLD.PIC", "tmpfs", true, true, as_nobody, 6000, failed(ENOSPC), false},
    {"written over past a size limit",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/OLD.PIC", old_bytes); }, "F/OLD.PIC", "", false, true,
     limited(1000, true), 3000, failed(EFBIG), false},
    {"written over past a size limit that the old file passes already",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/OLD.PIC", pattern(5000, 1)); }, "F/OLD.PIC", "", false,
     true, limited(1000, true), 3000, failed(EFBIG), false},
    {"written over within a size limit that the old file passes",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/OLD.PIC", pattern(5000, 1)); }, "F/OLD.PIC", "", false,
     true, limited(1000, true), 800, saved, false},
    {"written over where the file system cannot reserve room",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/DISK/OLD.PIC", old_bytes); }, "F/DISK/OLD.PIC", "ramfs",
     false, true, as_nobody, 5000, failed(EOPNOTSUPP), false},
    {"written over where the file system cannot reserve room, by a file that fits in the old one",
     [](const fs::path& s) { return plant_nobodys_file(s / "F/DISK/OLD.PIC", pattern(5000, 1)); }, "F/DISK/OLD.PIC",
     "ramfs", false, true, as_nobody, 3000, saved, false},
};

// A scratch folder that any user may work in, holding the folder F.
class SafeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::permissions(scratch.path(), fs::perms::all);  // any user may work in it
        fs::create_directory(scratch / "F");
        fs::permissions(scratch / "F", fs::perms::all);
    }

    test_support::ScratchDir scratch;
};

class SafeFiles : public SafeFile, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SafeFiles, EachWayOfSavingEndsSavedOrFailedWithTheOldFileAsItWasAndNothingBesideIt)
{
    const SaveCase& c = GetParam();
    const bool absolute = c.path.front() == '/';
    const fs::path target = absolute ? fs::path(c.path) : scratch / c.path;
    const fs::path folder = target.parent_path();
    const std::string name = absolute ? "" : c.path;
    const Bytes new_file = pattern(c.new_size, 7);
    for (const Way way : every_way) {
        if (c.path_only && way != Way::path && way != Way::path_from_file) {
            continue;
        }
        SCOPED_TRACE(way_name(way));
        std::optional<MountedFileSystem> file_system;
        if (*c.file_system != '\0') {
            fs::create_directory(scratch / "F/DISK");
            file_system.emplace(scratch / "F/DISK", c.file_system,
                                std::strcmp(c.file_system, "tmpfs") == 0 ? "size=64k" : "");
            if (!file_system->mounted()) {
                GTEST_SKIP() << "no " << c.file_system << " could be mounted: " << std::strerror(errno);
            }
            fs::permissions(scratch / "F/DISK", fs::perms::all);
        }
        std::optional<ListeningSocket> listener;
        if (target.filename() == "SOCKET.PCX") {
            listener.emplace(target);
            ASSERT_TRUE(listener->bound());
        }
        if (!c.plant(scratch.path())) {
            GTEST_SKIP() << "cannot be made here: " << std::strerror(errno);
        }
        if (c.fill_disk) {
            // Every free block taken by a file of root's, so that only the old file's own room is left.
            const int filler = ::open((scratch / "F/DISK/FILLER").c_str(), O_WRONLY | O_CREAT, 0600);
            const Bytes block(4096, 'f');
            while (::write(filler, block.data(), block.size()) > 0) {
            }
            ::close(filler);
        }
        const auto before = tree_of(scratch.path());
        const auto folder_mode = fs::status(folder).permissions();
        if (c.shut) {
            fs::permissions(folder, fs::perms(0555));
        }
        const ChildSave result = save_in_child(scratch.path(), c.path, new_file, way, c.conditions);
        if (c.shut) {
            fs::permissions(folder, folder_mode);
        }
        ASSERT_TRUE(result.ran) << result.err;
        EXPECT_EQ(describe(result.outcome), describe(c.expected));
        EXPECT_EQ(result.outcome.error, c.expected.error);
        EXPECT_EQ(result.err, "") << "the save tells nothing itself";

        // A failed save changes nothing, and a device is written as it stands. A saved file alone
        // changes: its new bytes, the permissions of the old file it replaces (a new file those that
        // creating it gives), and its owner where the saver may give it away or writes over it.
        auto expected = before;
        const bool device = before.count(name) != 0 && before.at(name).type == fs::file_type::character;
        if (c.expected.saved() && !absolute && !device) {
            const uid_t saver = c.conditions.as_plain_user ? nobody : geteuid();
            Entry& saved_file = expected[name];
            if (before.count(name) == 0) {
                saved_file = Entry{fs::file_type::regular, 0666u & ~c.conditions.mask, saver, {}, {}};
            } else if (!c.shut) {
                saved_file.owner = saver == 0 ? saved_file.owner : saver;
            }
            saved_file.bytes = new_file;
        }
        const auto after = tree_of(scratch.path());
        EXPECT_TRUE(after == expected) << "the scratch folder holds " << testing::PrintToString(names_in(after))
                                       << ", " << testing::PrintToString(names_in(expected)) << " expected";
        if (!absolute && after.count(name) != 0 && expected.count(name) != 0) {
            EXPECT_EQ(after.at(name).bytes == expected.at(name).bytes, true) << "the file's bytes";
            EXPECT_EQ(after.at(name).mode, expected.at(name).mode);
            EXPECT_EQ(after.at(name).owner, expected.at(name).owner);
        }

        // Afresh for the next way.
        listener.reset();
        file_system.reset();
        for (const char* leaf : {"F", "elsewhere", "there"}) {
            fs::remove_all(scratch / leaf);
        }
        fs::create_directory(scratch / "F");
        fs::permissions(scratch / "F", fs::perms::all);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCase, SafeFiles, ::testing::ValuesIn(save_cases),
                         [](const ::testing::TestParamInfo<SaveCase>& c) { return "Case" + std::to_string(c.index); });

// ---- What a save leaves --------------------------------------------------------------------------

TEST_F(SafeFile, ANewFileGetsThePermissionsThatCreatingItGivesAndAReplacedOneKeepsItsOwn)
{
    const Bytes new_file = pattern(300, 7);
    const struct {
        mode_t mask;
        unsigned old_mode;  // 0: no old file
        unsigned mode;
    } cases[] = {{022, 0, 0644}, {077, 0, 0600}, {0, 0, 0666}, {027, 0, 0640},
                 {077, 0640, 0640}, {077, 0600, 0600}, {077, 0755, 0755}, {077, 0666, 0666}};
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.mask) + ", old file's mode " + std::to_string(c.old_mode));
        fs::remove(scratch / "F/FILE.BSV");
        if (c.old_mode != 0) {
            plant_old_file(scratch / "F/FILE.BSV", old_bytes, c.old_mode);
        }
        const ChildSave result = save_in_child(scratch.path(), "F/FILE.BSV", new_file, Way::path, {false, 0, c.mask});
        ASSERT_TRUE(result.ran);
        EXPECT_TRUE(result.outcome.saved()) << describe(result.outcome);
        EXPECT_EQ(permissions_of(scratch / "F/FILE.BSV"), c.mode);
        EXPECT_EQ(read_file(scratch / "F/FILE.BSV"), new_file);
        EXPECT_EQ(entries(scratch / "F"), std::set<std::string>{"FILE.BSV"});
    }
}

TEST_F(SafeFile, AFileSavedByRootKeepsItsOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    write_file(scratch / "F/THEIRS.PCX", old_bytes);
    ASSERT_EQ(chown((scratch / "F/THEIRS.PCX").c_str(), nobody, nobody), 0);
    const Bytes new_file = pattern(300, 7);
    ASSERT_TRUE(save_path((scratch / "F/THEIRS.PCX").c_str(), new_file.data(), new_file.size(), false).ok());
    struct stat info {};
    ASSERT_EQ(stat((scratch / "F/THEIRS.PCX").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(read_file(scratch / "F/THEIRS.PCX"), new_file);
}

TEST_F(SafeFile, AFifoThatIsReadIsNeitherWaitedForNorWrittenTo)
{
    const fs::path fifo = scratch / "F/FIFO.PCX";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opening it to write would not wait
    ASSERT_GE(reader, 0);
    for (const Way way : every_way) {
        SCOPED_TRACE(way_name(way));
        const ChildSave result = save_in_child(scratch.path(), "F/FIFO.PCX", old_bytes, way, {});
        ASSERT_TRUE(result.ran);
        EXPECT_EQ(result.outcome.refusal, SaveRefusal::not_a_regular_file);
        char byte = 0;
        EXPECT_EQ(::read(reader, &byte, 1), 0) << "the save wrote into the FIFO";  // no writer, no byte
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    }
    ::close(reader);
}

TEST_F(SafeFile, AFolderThatWritesNoDeviceRefusesOneAsNotARegularFile)
{
    const OpenDescriptor dev(::open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(dev.get(), 0);
    SaveFolder folder(dev.get(), SaveFolder::Way{false, false});
    for (const char* leaf : {"null", "full"}) {
        SCOPED_TRACE(leaf);
        const Outcome<void> outcome = save_into(folder, leaf, old_bytes.data(), old_bytes.size());
        EXPECT_EQ(as_told(outcome).refusal, SaveRefusal::not_a_regular_file);
        // The failure names the file as the save was given it.
        EXPECT_EQ(outcome.ok() ? std::string() : outcome.failure().file, leaf);
    }
    EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character);
}

// The scratch file of a save made first, as the PDF sheet's is: its bytes from its start, though its
// offset is at its end, more than one piece of a copy, by every way a save by path goes.
TEST_F(SafeFile, BytesTakenFromAScratchFileAreSavedWhole)
{
    const Bytes bytes = pattern(200 * 1024 + 7, 3);
    const struct {
        const char* what;
        const char* path;
        bool old_file;
        bool shut;  // the folder takes no new file: the old one is written over
    } cases[] = {
        {"a new name", "NEW/NEW.PDF", false, false},
        {"over an old file", "OLD/OLD.PDF", true, false},
        {"in a folder that takes no new file", "SHUT/OLD.PDF", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = scratch / c.path;
        fs::create_directories(target.parent_path());
        if (c.old_file) {
            plant_old_file(target, old_bytes, 0666);
        }
        fs::permissions(target.parent_path(), c.shut ? fs::perms(0555) : fs::perms::all);
        const int code = test_support::in_child([&] {
            if (chdir(scratch.path().c_str()) != 0 || (c.shut && !become_plain_user())) {
                return 99;
            }
            const int fd = make_scratch_file(c.path);
            if (fd < 0 || !write_all(fd, bytes.data(), bytes.size())) {
                return 2;
            }
            const Outcome<void> outcome = save_file_to_path(c.path, fd, bytes.size(), false);
            ::close(fd);
            return outcome.ok() ? 0 : 1;
        });
        fs::permissions(target.parent_path(), fs::perms::owner_all);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(read_file(target), bytes);
        EXPECT_EQ(entries(target.parent_path()), std::set<std::string>{target.filename().string()});
    }
}

// ---- What stands in a name's place, looked at ----------------------------------------------------

TEST_F(SafeFile, WhatStandsInANamesPlaceIsToldWithoutFollowingItAndWhatASaveMayMakeOfIt)
{
    write_file(scratch / "F/FILE", old_bytes);
    fs::create_directory(scratch / "F/FOLDER");
    fs::create_symlink("FILE", scratch / "F/LINK");
    fs::create_symlink("GONE", scratch / "F/DANGLING");
    fs::create_symlink("FOLDER", scratch / "F/LINK_TO_FOLDER");
    ASSERT_EQ(mkfifo((scratch / "F/FIFO").c_str(), 0666), 0);
    const ListeningSocket listener(scratch / "F/SOCKET");
    ASSERT_TRUE(listener.bound());
    const struct {
        const char* folder;
        const char* leaf;
        NameInPlace::What what;
        SaveOutcome over, over_with_devices;  // save_over_allowed without and with devices
    } cases[] = {
        {"F", "NOTHING", NameInPlace::nothing, saved, saved},
        {"F", "FILE", NameInPlace::regular_file, saved, saved},
        {"F", "FOLDER", NameInPlace::folder, failed(EISDIR), failed(EISDIR)},
        {"F", "LINK", NameInPlace::link, link_refused, link_refused},
        {"F", "DANGLING", NameInPlace::link, link_refused, link_refused},
        {"F", "LINK_TO_FOLDER", NameInPlace::link, link_refused, link_refused},
        {"F", "FIFO", NameInPlace::other, not_regular_refused, not_regular_refused},
        {"F", "SOCKET", NameInPlace::other, not_regular_refused, not_regular_refused},
        {"/dev", "null", NameInPlace::device, not_regular_refused, saved},
        {"F", "FILE/BELOW", NameInPlace::failed, failed(ENOTDIR), failed(ENOTDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const fs::path folder = *c.folder == '/' ? fs::path(c.folder) : scratch / c.folder;
        const OpenDescriptor folder_fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(folder_fd.get(), 0);
        const NameInPlace place = look_at_name(folder_fd.get(), c.leaf);
        EXPECT_EQ(place.what, c.what);
        if (c.what == NameInPlace::regular_file) {
            EXPECT_EQ(place.found.st_size, static_cast<off_t>(old_bytes.size()));
        }
        EXPECT_EQ(describe(as_told(save_over_allowed(place, false))), describe(c.over));
        EXPECT_EQ(describe(as_told(save_over_allowed(place, true))), describe(c.over_with_devices));
    }
}

}  // namespace
