// Saving safely: failed writes keep the old file, refused targets, what stands in the target's place,
// writing over the old file where nothing can be made beside it, and the new file's permissions.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "clip_library.h"
#include "safe_files.h"
#include "safe_save.h"
#include "writer_test_clips.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;
using test_support::entries;
using test_support::MountedFileSystem;
using test_support::nobody;
using test_support::permissions_of;

std::string message(const std::string& name, int error_code)
{
    return name + ": " + std::strerror(error_code) + "\n";
}

// In a child: gives up root's rights, so that permissions hold as they do for any user.
void become_plain_user()
{
    if (geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
            _exit(99);
        }
    }
}

const Bytes new_bytes{0x0A, 0x1A, 0x00, 0xFF, 0x0D, 0x0A};
const Bytes old_bytes(100, 'o');

class SafeSave : public writer_tests::ImageBufferTest {
protected:
    void SetUp() override
    {
        ImageBufferTest::SetUp();
        lay(writer_tests::lopsided_clip());
        clip_geometry = standard_clip_geometry;
        fs::permissions(scratch.path(), fs::perms::all);  // any user may work in it
    }

    // Runs body in a child whose current folder is the scratch folder.
    writer_tests::ChildResult in_scratch(const std::function<int()>& body)
    {
        return writer_tests::run_in_child([&] {
            if (chdir(scratch.path().c_str()) != 0) {
                return 98;
            }
            return body();
        });
    }
};

// ---- Every writer: a write that fails half way --------------------------------------------------

struct WriterCase {
    const char* name;
    std::function<std::int16_t(const char*)> write;
};

void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

class FailingWrite : public SafeSave, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(FailingWrite, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile)
{
    const WriterCase& writer = GetParam();
    for (const bool had_old_file : {true, false}) {
        SCOPED_TRACE(had_old_file ? "over an old file" : "as a new file");
        fs::remove(scratch / writer.name);
        if (had_old_file) {
            write_file(scratch / writer.name, old_bytes);
        }
        const auto result = in_scratch([&] {
            const rlimit limit{200, 200};  // every picture is longer: the write fails in the middle
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 97;
            }
            std::signal(SIGXFSZ, SIG_IGN);
            return writer.write(writer.name) == -1 ? 0 : 1;
        });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, message(writer.name, EFBIG));
        if (had_old_file) {
            EXPECT_EQ(entries(scratch.path()), std::set<std::string>{writer.name});
            EXPECT_EQ(read_file(scratch / writer.name), old_bytes);
        } else {
            EXPECT_TRUE(entries(scratch.path()).empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, FailingWrite,
    ::testing::Values(WriterCase{"CLIP.PIC", [](const char* n) { return write_pic_file(n, 52, 22, 'C'); }},
                      WriterCase{"BASIC.PIC", [](const char* n) { return write_pic_file(n, 52, 22, 'B'); }},
                      WriterCase{"CLIP.PCX", [](const char* n) { return write_pcx_file(n, 52, 22); }},
                      WriterCase{"CLIP.BSV", [](const char* n) { return write_bsv_file(n); }}),
    [](const ::testing::TestParamInfo<WriterCase>& writer) {
        std::string name = writer.param.name;
        name[name.find('.')] = '_';
        return name;
    });

// ---- Targets that cannot be written ------------------------------------------------------------

TEST_F(SafeSave, TargetsThatCannotBeOpenedAreRefusedBeforeAnythingIsWritten)
{
    fs::create_directory(scratch / "FOLDER.PCX");
    write_file(scratch / "PLAIN", std::string("plain"));
    const struct {
        const char* name;
        int error_code;
    } cases[] = {{"FOLDER.PCX", EISDIR}, {"NOWHERE/CLIP.PCX", ENOENT}, {"PLAIN/CLIP.PCX", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = in_scratch([&] { return save_file(c.name, new_bytes) == -1 ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, message(c.name, c.error_code));
        EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"FOLDER.PCX", "PLAIN"}));
        EXPECT_TRUE(fs::is_empty(scratch / "FOLDER.PCX"));
        EXPECT_EQ(read_file(scratch / "PLAIN"), Bytes({'p', 'l', 'a', 'i', 'n'}));
    }
}

TEST_F(SafeSave, AFileWithoutWritePermissionIsRefusedAsItsOpenIsRefused)
{
    write_file(scratch / "LOCKED.PIC", old_bytes);
    fs::permissions(scratch / "LOCKED.PIC", fs::perms(0444));
    const auto result = in_scratch([&] {
        become_plain_user();
        // The folder takes new files, so only the file's own permission can refuse the save.
        if (::open("LOCKED.PIC", O_WRONLY | O_TRUNC) >= 0 || errno != EACCES) {
            return 2;
        }
        return save_file("LOCKED.PIC", new_bytes) == -1 ? 0 : 1;
    });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, message("LOCKED.PIC", EACCES));
    EXPECT_EQ(read_file(scratch / "LOCKED.PIC"), old_bytes);
    EXPECT_EQ(permissions_of(scratch / "LOCKED.PIC"), 0444u);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"LOCKED.PIC"});
}

TEST_F(SafeSave, AFolderThatTakesNoNewFileRefusesANewNameButLetsAWritableFileBeSaved)
{
    const fs::path folder = scratch / "SHUT";
    fs::create_directory(folder);
    write_file(folder / "OPEN.PIC", old_bytes);
    fs::permissions(folder / "OPEN.PIC", fs::perms(0666));
    fs::permissions(folder, fs::perms(0555));

    const auto result = in_scratch([&] {
        become_plain_user();
        const bool refused = save_file("SHUT/NEW.PIC", new_bytes) == -1;
        const bool saved = save_file("SHUT/OPEN.PIC", new_bytes) == 0;
        return refused && saved ? 0 : 1;
    });
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, message("SHUT/NEW.PIC", EACCES));
    EXPECT_EQ(entries(folder), std::set<std::string>{"OPEN.PIC"});
    EXPECT_EQ(read_file(folder / "OPEN.PIC"), new_bytes);
}

TEST_F(SafeSave, AFolderThatMayBeWrittenButNotListedTakesSavesAsAnyOther)
{
    const fs::path folder = scratch / "DROP";
    fs::create_directory(folder);
    write_file(folder / "OLD.PCX", old_bytes);
    fs::permissions(folder / "OLD.PCX", fs::perms(0666));
    fs::permissions(folder, fs::perms(0333));  // written and searched, never read

    const auto result = in_scratch([&] {
        become_plain_user();
        const bool made = save_file("DROP/NEW.PCX", new_bytes) == 0;
        const bool replaced = save_file("DROP/OLD.PCX", new_bytes) == 0;
        return made && replaced ? 0 : 1;
    });
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(entries(folder), (std::set<std::string>{"NEW.PCX", "OLD.PCX"}));
    EXPECT_EQ(read_file(folder / "NEW.PCX"), new_bytes);
    EXPECT_EQ(read_file(folder / "OLD.PCX"), new_bytes);
    EXPECT_EQ(permissions_of(folder / "OLD.PCX"), 0666u);
}

// ---- What a save leaves -------------------------------------------------------------------------

TEST_F(SafeSave, ANewFileGetsThePermissionsThatCreatingItGives)
{
    const struct {
        mode_t mask, permissions;
    } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE("umask " + std::to_string(c.mask));
        fs::remove(scratch / "NEW.PCX");
        const auto result = in_scratch([&] {
            umask(c.mask);
            return save_file("NEW.PCX", new_bytes) == 0 ? 0 : 1;
        });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(permissions_of(scratch / "NEW.PCX"), c.permissions);
        EXPECT_EQ(read_file(scratch / "NEW.PCX"), new_bytes);
        EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"NEW.PCX"});
    }
}

TEST_F(SafeSave, AReplacedFileKeepsItsPermissions)
{
    for (const mode_t permissions : {0640u, 0600u, 0755u, 0666u}) {
        SCOPED_TRACE("mode " + std::to_string(permissions));
        write_file(scratch / "OLD.BSV", old_bytes);
        fs::permissions(scratch / "OLD.BSV", fs::perms(permissions));
        const auto result = in_scratch([&] {
            umask(077);
            return save_file("OLD.BSV", new_bytes) == 0 ? 0 : 1;
        });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(permissions_of(scratch / "OLD.BSV"), permissions);
        EXPECT_EQ(read_file(scratch / "OLD.BSV"), new_bytes);
        EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"OLD.BSV"});
    }
}

TEST_F(SafeSave, AFileSavedByRootKeepsItsOwner)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    write_file(scratch / "THEIRS.PCX", old_bytes);
    ASSERT_EQ(chown((scratch / "THEIRS.PCX").c_str(), nobody, nobody), 0);
    ASSERT_EQ(save_file((scratch / "THEIRS.PCX").c_str(), new_bytes), 0);
    struct stat info {};
    ASSERT_EQ(stat((scratch / "THEIRS.PCX").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody);
    EXPECT_EQ(info.st_gid, nobody);
    EXPECT_EQ(read_file(scratch / "THEIRS.PCX"), new_bytes);
}

// ---- What stands in the target's place ---------------------------------------------------------

TEST_F(SafeSave, ALinkInTheTargetsPlaceIsRefusedAndLeftAsItIs)
{
    fs::create_directory(scratch / "pictures");
    write_file(scratch / "pictures" / "clip.pcx", old_bytes);
    fs::create_directory(scratch / "SHUT");
    const struct {
        const char* what;
        const char* name;
        const char* points_to;
        bool as_plain_user;  // in a folder that takes no new file, as a user without root's rights
        const char* told;    // the name as the message shows it
    } cases[] = {
        {"a link to a file elsewhere", "LINK.PCX", "pictures/clip.pcx", false, "LINK.PCX"},
        {"a link that points nowhere", "LINK.PCX", "pictures/new.pcx", false, "LINK.PCX"},
        {"a link to a folder", "LINK.PCX", "pictures", false, "LINK.PCX"},
        {"a link that points nowhere, in a folder that takes no new file", "SHUT/LINK.PCX", "../pictures/new.pcx", true,
         "SHUT/LINK.PCX"},
        {"a link to a file the user may write, in a folder that takes no new file", "SHUT/LINK.PCX",
         "../pictures/clip.pcx", true, "SHUT/LINK.PCX"},
        {"a link whose name holds a control sequence", "\x1B]0;X.PCX", "pictures/clip.pcx", false, "\\x1B]0;X.PCX"},
    };
    fs::permissions(scratch / "pictures", fs::perms::all);
    fs::permissions(scratch / "pictures" / "clip.pcx", fs::perms(0666));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.points_to, scratch / c.name);
        fs::permissions(scratch / "SHUT", fs::perms(0555));
        const auto result = in_scratch([&] {
            if (c.as_plain_user) {
                become_plain_user();
            }
            return save_file(c.name, new_bytes) == -1 ? 0 : 1;
        });
        fs::permissions(scratch / "SHUT", fs::perms::owner_all);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, std::string(c.told) + ": a symbolic link is in the way; it is left as it is\n");
        EXPECT_EQ(fs::read_symlink(scratch / c.name), fs::path(c.points_to));
        EXPECT_EQ(read_file(scratch / "pictures" / "clip.pcx"), old_bytes);
        fs::remove(scratch / c.name);
        // Nothing new anywhere: no file where the link points, no hidden file beside it.
        EXPECT_EQ(entries(scratch / "pictures"), std::set<std::string>{"clip.pcx"});
        EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"SHUT", "pictures"}));
        EXPECT_TRUE(fs::is_empty(scratch / "SHUT"));
    }
}

TEST_F(SafeSave, AFifoOrASocketInTheTargetsPlaceIsRefusedWithoutWaitingOrWritingToIt)
{
    const fs::path fifo = scratch / "FIFO.PCX";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    const fs::path socket_file = scratch / "SOCKET.PCX";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_file.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_file.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);

    const struct {
        const char* what;
        const char* name;
        bool read_end_open;  // someone reads the FIFO, so that opening it for writing would not wait
    } cases[] = {
        {"a FIFO that is read", "FIFO.PCX", true},
        {"a FIFO that nobody reads", "FIFO.PCX", false},
        {"a socket", "SOCKET.PCX", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int reader = c.read_end_open ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const auto result = in_scratch([&] { return save_file(c.name, new_bytes) == -1 ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, std::string(c.name) + ": not a regular file; it is left as it is\n");
        if (reader >= 0) {
            char byte = 0;
            EXPECT_EQ(::read(reader, &byte, 1), 0) << "the save wrote into the FIFO";  // no writer, no byte
            ::close(reader);
        }
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
        EXPECT_EQ(fs::symlink_status(socket_file).type(), fs::file_type::socket);
        EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"FIFO.PCX", "SOCKET.PCX"}));
    }
    ::close(listener);
}

TEST_F(SafeSave, ADeviceIsWrittenAsItStands)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may make a device node";
    }
    // The null device under a name of the scratch folder's own: written to, and still the device.
    ASSERT_EQ(mknod((scratch / "NULL.PCX").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    const struct {
        std::string name;
        std::int16_t result;
        std::string err;
    } cases[] = {
        {"NULL.PCX", 0, ""},
        {"/dev/null", 0, ""},
        {"/dev/full", -1, message("/dev/full", ENOSPC)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = in_scratch([&] { return save_file(c.name.c_str(), new_bytes) == c.result ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(fs::symlink_status(scratch / "NULL.PCX").type(), fs::file_type::character);
        EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"NULL.PCX"});
    }
}

// ---- A folder that takes no new file: the old file written over, never lost ---------------------

Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + seed + i / 251);
    }
    return bytes;
}

struct OverCase {
    const char* what;
    const char* file_system;  // mounted on the folder: "tmpfs" (64 KiB, filled up), "ramfs", or none
    std::size_t old_size;
    bool old_file_sparse;  // a hole as long as the file, no room taken
    std::size_t new_size;
    rlim_t size_limit;  // 0 for none
    int error_code;     // 0: the save is made
};

void PrintTo(const OverCase& c, std::ostream* out) { *out << c.what; }

class WritingOver : public SafeSave, public ::testing::WithParamInterface<OverCase> {};

TEST_P(WritingOver, TheOldFileIsWrittenOverWholeOrLeftAsItWas)
{
    const OverCase& c = GetParam();
    const fs::path folder = scratch / "SHUT";
    fs::create_directory(folder);
    std::optional<MountedFileSystem> file_system;
    if (*c.file_system != '\0') {
        if (geteuid() != 0) {
            GTEST_SKIP() << "only root may mount a file system";
        }
        file_system.emplace(folder, c.file_system, std::strcmp(c.file_system, "tmpfs") == 0 ? "size=64k" : "");
        if (!file_system->mounted()) {
            GTEST_SKIP() << "no " << c.file_system << " could be mounted: " << std::strerror(errno);
        }
    }
    const fs::path target = folder / "OLD.PIC";
    const Bytes old_file = c.old_file_sparse ? Bytes(c.old_size, 0) : pattern(c.old_size, 1);
    if (c.old_file_sparse) {
        write_file(target, Bytes{});
        fs::resize_file(target, c.old_size);
    } else {
        write_file(target, old_file);
    }
    std::set<std::string> before{"OLD.PIC"};
    if (std::strcmp(c.file_system, "tmpfs") == 0) {
        // Every free block taken by a file of root's, so that only the old file's own room is left.
        const int filler = ::open((folder / "FILLER").c_str(), O_WRONLY | O_CREAT, 0600);
        const Bytes block(4096, 'f');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        before.insert("FILLER");
    }
    ASSERT_EQ(chown(target.c_str(), nobody, nobody), 0);
    fs::permissions(target, fs::perms(0640));
    fs::permissions(folder, fs::perms(0555));

    const Bytes new_file = pattern(c.new_size, 7);
    const auto result = in_scratch([&] {
        become_plain_user();
        if (c.size_limit != 0) {
            const rlimit limit{c.size_limit, c.size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 97;
            }
            std::signal(SIGXFSZ, SIG_IGN);
        }
        return save_file("SHUT/OLD.PIC", new_file) == (c.error_code == 0 ? 0 : -1) ? 0 : 1;
    });
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.exit_code, 0);
    if (c.error_code == 0) {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(target), new_file);
    } else {
        EXPECT_EQ(result.err, message("SHUT/OLD.PIC", c.error_code));
        EXPECT_EQ(read_file(target), old_file);
    }
    EXPECT_EQ(permissions_of(target), 0640u);
    EXPECT_EQ(entries(folder), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, WritingOver,
    ::testing::Values(
        OverCase{"a larger file", "", 100, false, 5000, 0, 0},
        OverCase{"a smaller file, cut to its length last", "", 5000, false, 100, 0, 0},
        OverCase{"a full disk and a file larger than the old one", "tmpfs", 8000, false, 40000, 0, ENOSPC},
        OverCase{"a full disk and a file that fits in the old one's room", "tmpfs", 8000, false, 6000, 0, 0},
        OverCase{"a full disk and an old file that holds no room", "tmpfs", 8000, true, 6000, 0, ENOSPC},
        OverCase{"a size limit that the new file passes", "", 100, false, 3000, 1000, EFBIG},
        OverCase{"a size limit that the new file passes, the old file past it already", "", 5000, false, 3000, 1000,
                 EFBIG},
        OverCase{"a size limit that the new file keeps, the old file past it", "", 5000, false, 800, 1000, 0},
        OverCase{"a file system that cannot reserve room", "ramfs", 100, false, 5000, 0, EOPNOTSUPP},
        OverCase{"a file system that cannot reserve room and a file that fits in the old one", "ramfs", 5000, false,
                 3000, 0, 0}),
    [](const ::testing::TestParamInfo<OverCase>& c) { return "Case" + std::to_string(c.index); });

// ---- Bytes taken from a file ----------------------------------------------------------------------

// A save whose bytes are those of a scratch file, as the PDF sheet's are: the file's bytes from its
// start, though its offset is at its end, more than one piece of a copy, by every way a save goes.
TEST_F(SafeSave, BytesTakenFromAScratchFileAreSavedWholeByEveryWay)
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
            write_file(target, old_bytes);
            fs::permissions(target, fs::perms(0666));
        }
        fs::permissions(target.parent_path(), c.shut ? fs::perms(0555) : fs::perms::all);
        const auto result = in_scratch([&] {
            if (c.shut) {
                become_plain_user();
            }
            const int fd = make_scratch_file(c.path);
            if (fd < 0 || !write_all(fd, bytes.data(), bytes.size())) {
                return 2;
            }
            const SaveOutcome outcome = save_file_to_path(c.path, fd, bytes.size(), false);
            ::close(fd);
            return outcome.saved() ? 0 : 1;
        });
        fs::permissions(target.parent_path(), fs::perms::owner_all);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(read_file(target), bytes);
        EXPECT_EQ(entries(target.parent_path()), std::set<std::string>{target.filename().string()});
    }
}

}  // namespace
