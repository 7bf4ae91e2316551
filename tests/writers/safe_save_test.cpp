// Saving safely: failed writes keep the old file, refused targets, and the new file's permissions.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clip_library.h"
#include "safe_save.h"
#include "writer_test_clips.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

constexpr uid_t nobody = 65534;

std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

mode_t permissions_of(const fs::path& file)
{
    struct stat info {};
    EXPECT_EQ(stat(file.c_str(), &info), 0);
    return info.st_mode & 07777;
}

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

TEST_F(SafeSave, ALinkStaysALinkAndTheFileItPointsToIsReplaced)
{
    fs::create_directory(scratch / "pictures");
    write_file(scratch / "pictures" / "clip.pcx", old_bytes);
    fs::create_symlink("pictures/clip.pcx", scratch / "LINK.PCX");
    const auto result = in_scratch([&] { return save_file("LINK.PCX", new_bytes) == 0 ? 0 : 1; });
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(fs::is_symlink(scratch / "LINK.PCX"));
    EXPECT_EQ(read_file(scratch / "pictures" / "clip.pcx"), new_bytes);
    EXPECT_EQ(entries(scratch / "pictures"), std::set<std::string>{"clip.pcx"});
    EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"LINK.PCX", "pictures"}));
}

}  // namespace
