// Storing a library's two files together: whole in their new form or left as they were, on a full
// disk, at a file size limit, in a folder the user may not write, with a link planted in the way,
// and after a stop part way (what recover_library finds then).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library_store.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;
using test_support::entries;
using test_support::in_child;
using test_support::MountedFileSystem;
using test_support::nobody;
using test_support::permissions_of;

// Checks store_library and recover_library on a real folder: after a call it must either be as it
// was or hold both new files, with nothing left over. The fixture makes the folder, and a test
// puts files in it, brings about an obstacle, and then compares the contents and the list of
// entries. Obstacles that bind a whole process, such as a size limit or another user, are set up
// in a child. For recovery, the work folder that a stop would leave is built by hand.
Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The term i * 7 alone repeats every 256 bytes; i / 251 shifts it, so that a block written
        // in the wrong place shows up. With seed 1, byte 0 is 1 and byte 256 is 2.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

// Two entries of 572 and 16 bytes against thirty in the new pair: 1,144 and 32 bytes become 17,160
// and 480. Sizes and seeds all differ, so no file can pass for another.
const Bytes old_data = pattern(2 * 572, 1);
const Bytes old_names = pattern(2 * 16, 2);
const Bytes new_data = pattern(30 * 572, 3);
const Bytes new_names = pattern(30 * 16, 4);

// Each test starts with an empty folder inside its own scratch directory, and place names that
// folder and the two files. Whether an old library stands there is up to the test.
class LibraryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch / "lib";
        fs::create_directory(folder);
        place = LibraryPlace{folder.string(), "ART.DAT", "ART.NAM"};
    }

    void write_old_library()
    {
        write_file(folder / "ART.DAT", old_data);
        write_file(folder / "ART.NAM", old_names);
    }

    // The list of entries is compared as well as the contents, so a work folder or temporary file
    // left behind fails the test too.
    void expect_old_library()
    {
        EXPECT_EQ(entries(folder), (std::set<std::string>{"ART.DAT", "ART.NAM"}));
        EXPECT_EQ(read_file(folder / "ART.DAT"), old_data);
        EXPECT_EQ(read_file(folder / "ART.NAM"), old_names);
    }

    void expect_new_library()
    {
        EXPECT_EQ(entries(folder), (std::set<std::string>{"ART.DAT", "ART.NAM"}));
        EXPECT_EQ(read_file(folder / "ART.DAT"), new_data);
        EXPECT_EQ(read_file(folder / "ART.NAM"), new_names);
    }

    test_support::ScratchDir scratch;
    fs::path folder;
    LibraryPlace place;
};

TEST_F(LibraryStore, MakesANewLibraryWithThePermissionsOfNewFiles)
{
    // New files asked for with 0666 come out as 0640 under this mask.
    const mode_t mask = umask(027);
    const StoreOutcome outcome = store_library(place, new_data, new_names, true);
    // The mask belongs to the whole process, so it is put back before an ASSERT can leave the
    // test.
    umask(mask);
    ASSERT_TRUE(outcome.stored) << outcome.file << ": " << outcome.why;
    expect_new_library();
    EXPECT_EQ(permissions_of(folder / "ART.DAT"), 0640u);
    EXPECT_EQ(permissions_of(folder / "ART.NAM"), 0640u);
}

TEST_F(LibraryStore, ReplacesBothFilesKeepingTheirPermissions)
{
    write_old_library();
    // The two modes differ from each other, so giving both files the same one, or a default one,
    // would be noticed.
    fs::permissions(folder / "ART.DAT", static_cast<fs::perms>(0604));
    fs::permissions(folder / "ART.NAM", static_cast<fs::perms>(0640));
    const StoreOutcome outcome = store_library(place, new_data, new_names, false);
    ASSERT_TRUE(outcome.stored) << outcome.file << ": " << outcome.why;
    expect_new_library();
    EXPECT_EQ(permissions_of(folder / "ART.DAT"), 0604u);
    EXPECT_EQ(permissions_of(folder / "ART.NAM"), 0640u);
}

// The last argument asks for a new library, and one file of the pair is enough to refuse it. The
// file found is named in the outcome and keeps its bytes, and its partner must not have been
// created.
TEST_F(LibraryStore, ANewLibraryIsRefusedWhereEitherFileIsThere)
{
    for (const char* there : {"ART.DAT", "ART.NAM"}) {
        SCOPED_TRACE(there);
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_file(folder / there, old_data);
        const StoreOutcome outcome = store_library(place, new_data, new_names, true);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.file, there);
        EXPECT_EQ(outcome.why, std::strerror(EEXIST));
        EXPECT_EQ(entries(folder), std::set<std::string>{there});
        EXPECT_EQ(read_file(folder / there), old_data);
    }
}

// ---- Failures part way: the old library stays as it was -----------------------------------------

TEST_F(LibraryStore, AFileSizeLimitOnEitherFileLeavesTheLibraryAsItWas)
{
    const struct {
        const char* name;
        rlim_t limit;
        const char* file;
    } cases[] = {
        {"the data file is past the limit", 1000, "ART.DAT"},
        // The data file (17,160 bytes) fits and is written whole; the name file is stopped.
        {"the name file is past the limit", 400, "ART.DAT"},
    };
    // These 300 bytes fit under the limit of 400 while the 480 bytes of names do not, so the
    // failure comes at the second file. With the limit of 1000, the 17,160 bytes of new_data
    // already fail at the first.
    const Bytes small_data = pattern(300, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_old_library();
        const bool names_case = c.limit == 400;
        const Bytes& data = names_case ? small_data : new_data;
        // The limit and the ignored signal stay in the child, as a lowered hard limit could not be
        // raised again without privilege.
        const int code = in_child([&] {
            const rlimit limit{c.limit, c.limit};
            // Going past the limit raises SIGXFSZ, which ends the process by default; when it is
            // ignored, the write fails with EFBIG and the outcome can be examined.
            std::signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                // A code of its own tells a limit that could not be set from a wrong outcome,
                // which gives 1.
                return 97;
            }
            const StoreOutcome outcome = store_library(place, data, new_names, false);
            const std::string expected_file = names_case ? "ART.NAM" : "ART.DAT";
            return !outcome.stored && outcome.file == expected_file && outcome.why == std::strerror(EFBIG) ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        expect_old_library();
    }
}

TEST_F(LibraryStore, AFullDiskLeavesTheLibraryAsItWas)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may mount a file system";
    }
    const MountedFileSystem disk(folder, "tmpfs", "size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    }
    // The old library is written after the mount, so that it lies on the small disk and takes up
    // part of its space.
    write_old_library();
    // 64 KiB hold the old library and a new data file of 17,160 bytes, not one of 80,000.
    for (const std::size_t size : {std::size_t{80000}, std::size_t{60000}}) {
        SCOPED_TRACE(size);
        // 80,000 bytes are more than the disk holds. 60,000 would fit on an empty one, but tmpfs
        // gives out whole pages: with pages of 4 KiB they need 61,440 bytes, and the old files
        // hold another 8,192 of the 65,536.
        const StoreOutcome outcome = store_library(place, pattern(size, 9), new_names, false);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.file, "ART.DAT");
        EXPECT_EQ(outcome.why, std::strerror(ENOSPC));
        expect_old_library();
    }
    // This store needs room beside the old files, so it also shows that the failed attempts gave
    // their space back.
    const StoreOutcome outcome = store_library(place, new_data, new_names, false);
    EXPECT_TRUE(outcome.stored) << outcome.why;
    expect_new_library();
}

TEST_F(LibraryStore, AFolderThatMayNotBeWrittenLeavesTheLibraryAsItWas)
{
    write_old_library();
    // The child may run as another user, who has to pass through the scratch directory to reach
    // the folder.
    fs::permissions(scratch.path(), fs::perms::all);
    // Reading and searching stay allowed, but no entry can be created, renamed or removed.
    fs::permissions(folder, static_cast<fs::perms>(0555));
    fs::permissions(folder / "ART.DAT", fs::perms::all);  // the files themselves may be written
    fs::permissions(folder / "ART.NAM", fs::perms::all);
    const int code = in_child([&] {
        // Root is not held back by permission bits, so the child gives up its rights first. The
        // groups go before the user, since after setuid it could no longer change them.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            return 99;
        }
        const StoreOutcome outcome = store_library(place, new_data, new_names, false);
        return !outcome.stored && outcome.why == std::strerror(EACCES) ? 0 : 1;
    });
    // Without write permission on the folder, an owner other than root could not remove the files
    // in it.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(code, 0);
    expect_old_library();
}

// Each case puts an obstacle under one name and an ordinary file under the other. The store must
// refuse, name the obstacle and leave both entries standing. For the link to nowhere, a check that
// follows links would find no file at all, so the link itself has to be looked at.
TEST_F(LibraryStore, WhatStandsInEitherNamesPlaceIsLeftAsItIs)
{
    const fs::path outside = scratch / "outside.txt";
    const struct {
        const char* name;
        const char* leaf;
        std::function<void(const fs::path&)> plant;
        const char* why;
    } cases[] = {
        {"a link to a file outside, as the data file", "ART.DAT",
         [&](const fs::path& at) { fs::create_symlink(outside, at); }, "a symbolic link is in the way; it is left as it is"},
        {"a link to a file outside, as the name file", "ART.NAM",
         [&](const fs::path& at) { fs::create_symlink(outside, at); }, "a symbolic link is in the way; it is left as it is"},
        {"a link to nowhere", "ART.NAM", [&](const fs::path& at) { fs::create_symlink(scratch / "nowhere", at); },
         "a symbolic link is in the way; it is left as it is"},
        {"a FIFO", "ART.NAM", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); },
         "not a regular file; it is left as it is"},
        {"a folder", "ART.DAT", [](const fs::path& at) { fs::create_directory(at); }, std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_file(outside, old_data);
        write_file(folder / (std::string(c.leaf) == "ART.DAT" ? "ART.NAM" : "ART.DAT"), old_names);
        c.plant(folder / c.leaf);
        const StoreOutcome outcome = store_library(place, new_data, new_names, false);
        EXPECT_FALSE(outcome.stored);
        EXPECT_EQ(outcome.file, c.leaf);
        EXPECT_EQ(outcome.why, c.why);
        // Writing through the planted link would have changed this file.
        EXPECT_EQ(read_file(outside), old_data);
        EXPECT_EQ(entries(folder), (std::set<std::string>{"ART.DAT", "ART.NAM"}));
    }
}

// ---- A stop part way: what the work folder holds then, and what recovery makes of it ------------

TEST_F(LibraryStore, RecoveryFinishesAStoppedChangeOnceBothNewFilesWereWhole)
{
    // In it, data and names are the new files, old-data is a second link to the old data file, and
    // ready is the mark.
    const fs::path work = folder / ".ART.DAT.artlib";
    const struct {
        const char* name;
        bool data_renamed;   // the new data file already in place
        bool old_data_kept;  // the old data file linked into the work folder
        // The mark decides the direction: with it recovery goes forward to the new library,
        // without it back to the old one.
        bool mark;
        bool finished;  // the new library expected; the old one otherwise
    } cases[] = {
        {"stopped while writing the new files", false, false, false, false},
        {"stopped after the old data file was linked", false, true, false, false},
        {"stopped after the mark", false, true, true, true},
        {"stopped between the two renames", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_old_library();
        fs::create_directory(work);
        if (c.old_data_kept) {
            fs::create_hard_link(folder / "ART.DAT", work / "old-data");
        }
        if (c.data_renamed) {
            // ART.DAT and old-data are one file under two names here. Removing the name first
            // keeps the old bytes, where writing into the file in place would change old-data as
            // well.
            fs::remove(folder / "ART.DAT");
            write_file(folder / "ART.DAT", new_data);
        } else {
            write_file(work / "data", c.mark ? new_data : pattern(100, 0));  // cut short unless marked
        }
        // The new names are whole in all four cases, so they alone must not count as a finished
        // preparation.
        write_file(work / "names", new_names);
        if (c.mark) {
            // The file is empty because its presence alone is the mark.
            write_file(work / "ready", Bytes{});
        }
        std::string done;
        const StoreOutcome outcome = recover_library(place, done);
        EXPECT_TRUE(outcome.stored) << outcome.why;
        if (c.finished) {
            EXPECT_EQ(done, "finished the change that was stopped part way");
            expect_new_library();
        } else {
            EXPECT_EQ(done, "removed what a stopped change left; the library is as it was");
            expect_old_library();
        }
    }
    // A second recovery finds nothing to do, which is a success with no message.
    std::string done;
    EXPECT_TRUE(recover_library(place, done).stored);
    EXPECT_EQ(done, "");
}

// The linked folder looks like a marked change whose data file was already renamed. Following the
// link would replace ART.NAM with the names lying outside, so recovery has to fail and leave both
// places alone. A store is refused for the same folder too.
TEST_F(LibraryStore, AWorkFolderThatIsALinkIsNotFollowed)
{
    write_old_library();
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    write_file(elsewhere / "ready", Bytes{});
    write_file(elsewhere / "names", new_names);
    fs::create_directory_symlink(elsewhere, folder / ".ART.DAT.artlib");
    std::string done;
    const StoreOutcome outcome = recover_library(place, done);
    EXPECT_FALSE(outcome.stored);
    EXPECT_EQ(outcome.file, ".ART.DAT.artlib");
    EXPECT_EQ(read_file(folder / "ART.NAM"), old_names);
    EXPECT_EQ(entries(elsewhere), (std::set<std::string>{"names", "ready"}));
    EXPECT_FALSE(store_library(place, new_data, new_names, false).stored);
    EXPECT_EQ(read_file(folder / "ART.DAT"), old_data);
}

}  // namespace
