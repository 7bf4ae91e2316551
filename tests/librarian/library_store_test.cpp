// Storing a library's two files together: whole in their new form or left as they were, on a full
// disk, at a file size limit, in a folder the user may not write, with a link planted in the way,
// and after a stop part way (what recover_library finds then).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library_store.h"
#include "shown_name.h"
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

// Why a store or a lock failed, in words ("" when it did not), and the file it concerns.
std::string why(const Outcome<void>& outcome)
{
    // A success gives an empty string, so a test can compare or print the reason of an outcome
    // without asking first whether there is a failure to read.
    return outcome.ok() ? std::string() : failure_reason(outcome.failure());
}

std::string file_of(const Outcome<void>& outcome)
{
    return outcome.ok() ? std::string() : outcome.failure().file;
}

// What a recovery did; one that failed fails the test.
Recovery recovery_of(const Outcome<Recovery>& recovered)
{
    // An expectation and not an assertion, because a function that returns a value cannot use
    // ASSERT. The failure is read for the message only when the check has failed.
    EXPECT_TRUE(recovered.ok()) << recovered.failure().file << ": " << failure_reason(recovered.failure());
    // The default Recovery lets the calling test go on to its own comparisons after the failure
    // has been recorded.
    return recovered.ok() ? *recovered : Recovery{};
}

// Bytes that follow from position and seed alone, so a test can build the same content again. Two
// seeds that differ give different bytes at each position, so old and new content cannot be taken
// for one another, even where one is a shorter piece.
Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The i / 251 term shifts the run a little further along, so the bytes do not simply
        // repeat after 256. With seed 1, index 0 gives 1, index 1 gives 8 and index 251 gives 1 +
        // 1757 + 1 = 1759, which is kept as 223.
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
    }
    return bytes;
}

// The sizes matter to the limit tests below: the old files take 1144 and 32 bytes, the new ones
// 17,160 and 480. Each has its own seed, so a file stored under the other's name would show.
const Bytes old_data = pattern(2 * 572, 1);
const Bytes old_names = pattern(2 * 16, 2);
const Bytes new_data = pattern(30 * 572, 3);
const Bytes new_names = pattern(30 * 16, 4);

// Gives each test its own folder for the library, one level below the scratch folder, so that
// tests can put other files beside the library folder without disturbing the exact listing of its
// entries.
class LibraryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch / "lib";
        fs::create_directory(folder);
        // The two names are leaves within the folder, not paths. The failures and recoveries
        // checked below name files in the same way, relative to the folder.
        place = LibraryInFolder{folder.string(), "ART.DAT", "ART.NAM"};
    }

    // Tests that loop call this again to start from known content. It writes the bytes and does
    // not set permissions or owners, so a test that cares about those sets them afterwards.
    void write_old_library()
    {
        write_file(folder / "ART.DAT", old_data);
        write_file(folder / "ART.NAM", old_names);
    }

    // The listing must match exactly, so a work folder or half-written file left behind fails this
    // as surely as changed bytes do.
    void expect_old_library()
    {
        EXPECT_EQ(entries(folder), (std::set<std::string>{"ART.DAT", "ART.NAM"}));
        EXPECT_EQ(read_file(folder / "ART.DAT"), old_data);
        EXPECT_EQ(read_file(folder / "ART.NAM"), old_names);
    }

    // Checks both files together: new data beside old names would be a torn library and fails
    // here.
    void expect_new_library()
    {
        EXPECT_EQ(entries(folder), (std::set<std::string>{"ART.DAT", "ART.NAM"}));
        EXPECT_EQ(read_file(folder / "ART.DAT"), new_data);
        EXPECT_EQ(read_file(folder / "ART.NAM"), new_names);
    }

    test_support::ScratchDir scratch;
    fs::path folder;
    LibraryInFolder place;
};

TEST_F(LibraryStore, MakesANewLibraryWithThePermissionsOfNewFiles)
{
    // With a mask of 027, new files asked for as 0666 come out as 0640. A mask set here makes the
    // expected mode independent of the one the tests were started with.
    const mode_t mask = umask(027);
    const Outcome<void> outcome = store_library(place, new_data, new_names, true);
    // The mask belongs to the whole process, so it is put back before the assertion, which may
    // leave the test early.
    umask(mask);
    ASSERT_TRUE(outcome.ok()) << file_of(outcome) << ": " << why(outcome);
    expect_new_library();
    EXPECT_EQ(permissions_of(folder / "ART.DAT"), 0640u);
    EXPECT_EQ(permissions_of(folder / "ART.NAM"), 0640u);
}

TEST_F(LibraryStore, ReplacesBothFilesKeepingTheirPermissions)
{
    write_old_library();
    // Two different modes, so that giving both files one mode, or each the other's, would be
    // noticed.
    fs::permissions(folder / "ART.DAT", static_cast<fs::perms>(0604));
    fs::permissions(folder / "ART.NAM", static_cast<fs::perms>(0640));
    // The last argument is false to replace a library that exists; true asks for a new one and is
    // refused when either name is taken.
    const Outcome<void> outcome = store_library(place, new_data, new_names, false);
    ASSERT_TRUE(outcome.ok()) << file_of(outcome) << ": " << why(outcome);
    expect_new_library();
    EXPECT_EQ(permissions_of(folder / "ART.DAT"), 0604u);
    EXPECT_EQ(permissions_of(folder / "ART.NAM"), 0640u);
}

TEST_F(LibraryStore, ANewLibraryIsRefusedWhereEitherFileIsThere)
{
    // Each name is tried alone: finding one of the two is enough for a refusal, and the failure
    // must name the one found.
    for (const char* there : {"ART.DAT", "ART.NAM"}) {
        SCOPED_TRACE(there);
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_file(folder / there, old_data);
        const Outcome<void> outcome = store_library(place, new_data, new_names, true);
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(file_of(outcome), there);
        EXPECT_EQ(why(outcome), std::strerror(EEXIST));
        // The missing partner must not have been created, nor a work folder left, so the one
        // planted file is the whole listing.
        EXPECT_EQ(entries(folder), std::set<std::string>{there});
        EXPECT_EQ(read_file(folder / there), old_data);
    }
}

// ---- Failures part way: the old library stays as it was -----------------------------------------

TEST_F(LibraryStore, AFileSizeLimitOnEitherFileLeavesTheLibraryAsItWas)
{
    // The limit holds for each file written, not for their sum. At 1000 bytes the 17,160 of the
    // new data cannot be written whole, so the store stops at its first file.
    const struct {
        const char* name;
        rlim_t limit;
        const char* file;
    } cases[] = {
        {"the data file is past the limit", 1000, "ART.DAT"},
        // The data file (17,160 bytes) fits and is written whole; the name file is stopped.
        {"the name file is past the limit", 400, "ART.DAT"},
    };
    // For the limit of 400: these 300 bytes fit below it while the 480 bytes of new_names do not,
    // so the store gets past the data file and is stopped in the name file.
    const Bytes small_data = pattern(300, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_old_library();
        const bool names_case = c.limit == 400;
        const Bytes& data = names_case ? small_data : new_data;
        // The limit and the ignored signal stay in a child process. A lowered hard limit cannot be
        // raised again without privilege, and the parent still has to write files for the next
        // case.
        const int code = in_child([&] {
            const rlimit limit{c.limit, c.limit};
            // Passing the size limit raises SIGXFSZ, which ends the process by default. Once it is
            // ignored the write fails with EFBIG instead, and the store can report it and clean
            // up.
            std::signal(SIGXFSZ, SIG_IGN);
            // A code of its own tells a limit that could not be set from a store that behaved
            // wrongly, which gives 1.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 97;
            }
            const Outcome<void> outcome = store_library(place, data, new_names, false);
            const std::string expected_file = names_case ? "ART.NAM" : "ART.DAT";
            return !outcome.ok() && file_of(outcome) == expected_file && why(outcome) == std::strerror(EFBIG) ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
        // Checked by the parent, which has no limit. In the second case a complete new data file
        // existed for a while, and it too must be gone without having replaced the old one.
        expect_old_library();
    }
}

TEST_F(LibraryStore, AFullDiskLeavesTheLibraryAsItWas)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may mount a file system";
    }
    // The mount covers the folder itself, so the library and whatever the store writes beside it
    // share the same 64 KiB.
    const MountedFileSystem disk(folder, "tmpfs", "size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    }
    // Written after the mount, since files put in the folder earlier would be hidden beneath it.
    write_old_library();
    // 64 KiB hold the old library and a new data file of 17,160 bytes, not one of 80,000.
    for (const std::size_t size : {std::size_t{80000}, std::size_t{60000}}) {
        // The smaller size is the closer call. With pages of 4 KiB the two old files take one page
        // each, which leaves 57,344 bytes: 60,000 would fit on an empty disk but not beside the
        // old library.
        SCOPED_TRACE(size);
        const Outcome<void> outcome = store_library(place, pattern(size, 9), new_names, false);
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(file_of(outcome), "ART.DAT");
        EXPECT_EQ(why(outcome), std::strerror(ENOSPC));
        expect_old_library();
    }
    // The same disk now takes a change that does fit, which also shows that the two failed stores
    // gave back the space they had filled.
    const Outcome<void> outcome = store_library(place, new_data, new_names, false);
    EXPECT_TRUE(outcome.ok()) << why(outcome);
    expect_new_library();
}

TEST_F(LibraryStore, AFolderThatMayNotBeWrittenLeavesTheLibraryAsItWas)
{
    write_old_library();
    // The child may become another user, who has to pass through the scratch folder to reach the
    // library.
    fs::permissions(scratch.path(), fs::perms::all);
    // Making, renaming and removing entries needs write permission on the folder, not on the
    // files, so this mode stops a store although both files are open to all.
    fs::permissions(folder, static_cast<fs::perms>(0555));
    fs::permissions(folder / "ART.DAT", fs::perms::all);  // the files themselves may be written
    fs::permissions(folder / "ART.NAM", fs::perms::all);
    const int code = in_child([&] {
        // Root is not held by permission bits, so the child gives up that identity first. The
        // order matters: groups and group id must go before the user id, because after setuid the
        // process may no longer change them. Another user skips this, as 0555 binds the owner too.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            return 99;
        }
        const Outcome<void> outcome = store_library(place, new_data, new_names, false);
        return !outcome.ok() && why(outcome) == std::strerror(EACCES) ? 0 : 1;
    });
    // The owner needs write permission again, or the files in the folder could not be removed by a
    // user other than root.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(code, 0);
    expect_old_library();
}

TEST_F(LibraryStore, WhatStandsInEitherNamesPlaceIsLeftAsItIs)
{
    // Stands outside the library folder. A store that wrote through a planted link would change
    // this file, which is compared after each case.
    const fs::path outside = scratch / "outside.txt";
    const struct {
        const char* name;
        const char* leaf;
        // Puts the obstacle at the path it is given, so that each kind can stand in for either
        // file.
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
        // Removing the folder removes a planted link itself and not what it points to; the outside
        // file is written afresh all the same.
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_file(outside, old_data);
        // The other of the two names gets a regular file, so the planted entry is the one thing
        // that can make the store fail.
        write_file(folder / (std::string(c.leaf) == "ART.DAT" ? "ART.NAM" : "ART.DAT"), old_names);
        c.plant(folder / c.leaf);
        const Outcome<void> outcome = store_library(place, new_data, new_names, false);
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(file_of(outcome), c.leaf);
        EXPECT_EQ(why(outcome), c.why);
        EXPECT_EQ(read_file(outside), old_data);
        // Both names are still taken, so the obstacle was not removed, and no work folder was left
        // beside it.
        EXPECT_EQ(entries(folder), (std::set<std::string>{"ART.DAT", "ART.NAM"}));
    }
}

// ---- A stop part way: what the work folder holds then, and what recovery makes of it ------------

// A work folder as a store makes it: this user's, mode 0700.
void make_work_folder(const fs::path& work)
{
    // Creation is subject to the umask, so the mode is set explicitly. It has to be exactly 0700:
    // recovery leaves a work folder of mode 0755 alone.
    fs::create_directory(work);
    fs::permissions(work, static_cast<fs::perms>(0700));
}

TEST_F(LibraryStore, RecoveryFinishesAStoppedChangeOnceBothNewFilesWereWhole)
{
    const fs::path work = folder / ".ART.DAT.artlib";
    // The cases follow a change in order: new files written, old data file linked, mark set, data
    // file renamed, name file renamed, then the clean-up, in which the mark outlasts the old data
    // file. Each row is what a stop at that point leaves on disk.
    const struct {
        const char* name;
        bool data_renamed;   // the new data file already in place
        bool names_renamed;  // and the new name file
        bool old_data_kept;  // the old data file linked into the work folder
        // The mark, an empty file named ready, decides the direction. Without it the change is
        // undone, whatever else is there; with it the change is finished, even when only the
        // second rename or the clean-up remains.
        bool mark;
        Recovered what;
        const char* told;
    } cases[] = {
        {"stopped while writing the new files", false, false, false, false, Recovered::undone,
         "removed what a stopped change left; the library is as it was"},
        {"stopped after the old data file was linked", false, false, true, false, Recovered::undone,
         "removed what a stopped change left; the library is as it was"},
        {"stopped after the mark", false, false, true, true, Recovered::finished,
         "finished the change that was stopped part way; the library is in its new form"},
        {"stopped between the two renames", true, false, true, true, Recovered::finished,
         "finished the change that was stopped part way; the library is in its new form"},
        {"stopped in the clean-up, the old data file still there", true, true, true, true, Recovered::finished,
         "finished the change that was stopped part way; the library is in its new form"},
        {"stopped in the clean-up, the mark alone left", true, true, false, true, Recovered::finished,
         "finished the change that was stopped part way; the library is in its new form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_old_library();
        make_work_folder(work);
        if (c.old_data_kept) {
            // A second name for the same file, not a copy, so it has to be made while ART.DAT is
            // still the old file.
            fs::create_hard_link(folder / "ART.DAT", work / "old-data");
        }
        if (c.data_renamed) {
            // The old name is removed first so that the new bytes go into a new file. Writing over
            // ART.DAT in place would also change old-data, which is linked to the same file, and
            // would not look like a rename.
            fs::remove(folder / "ART.DAT");
            write_file(folder / "ART.DAT", new_data);
        } else {
            write_file(work / "data", c.mark ? new_data : pattern(100, 0));  // cut short unless marked
        }
        if (c.names_renamed) {
            // The name file has no second link, so writing over it gives the same picture as a
            // rename.
            write_file(folder / "ART.NAM", new_names);
        } else {
            // Complete even in the unmarked cases: a whole name file alone must not be enough for
            // recovery to move it into place.
            write_file(work / "names", new_names);
        }
        if (c.mark) {
            write_file(work / "ready", Bytes{});
        }
        const Recovery outcome = recovery_of(recover_library(place));
        EXPECT_EQ(outcome.what, c.what) << outcome.file << ": " << outcome.told;
        EXPECT_EQ(outcome.told, c.told);
        if (c.what == Recovered::finished) {
            expect_new_library();
        } else {
            expect_old_library();
        }
    }
    // The last case has just been recovered, so a second run must find nothing to do and have
    // nothing to tell.
    const Recovery outcome = recovery_of(recover_library(place));
    EXPECT_EQ(outcome.what, Recovered::nothing);
    EXPECT_EQ(outcome.told, "");
}

TEST_F(LibraryStore, AnEmptyWorkFolderIsRemovedWithoutSayingWhichFormTheLibraryIsIn)
{
    // Made before the first file, or emptied after the renames: both leave the library whole.
    write_old_library();
    // Nothing inside, not even the mark, so there is no evidence of how far the change got. That
    // is why the result is emptied and not undone.
    make_work_folder(folder / ".ART.DAT.artlib");
    const Recovery outcome = recovery_of(recover_library(place));
    EXPECT_EQ(outcome.what, Recovered::emptied);
    EXPECT_EQ(outcome.told, "removed the empty work folder of a stopped change; the library is whole, as it was or as changed");
    expect_old_library();
}

TEST_F(LibraryStore, AWorkFolderThatIsNotUnmistakablyItsOwnIsLeftAsItIs)
{
    const fs::path work = folder / ".ART.DAT.artlib";
    const bool root = geteuid() == 0;
    const struct {
        const char* name;
        bool needs_root;
        // Spoils one thing about a work folder that recovery would otherwise accept and finish.
        std::function<void()> plant;  // after a marked work folder of the new library is made
        const char* file;
        const char* told;
    } cases[] = {
        {"another user's, as one may plant it in a folder that all may write", true,
         [&] {
             // The empty leaf stands for the work folder itself, since joining it to the path adds
             // just a slash. The files inside go to the other user as well, as if that user had
             // made them all.
             for (const char* leaf : {"", "data", "names", "ready"}) {
                 ASSERT_EQ(lchown((work / leaf).c_str(), nobody, nobody), 0);
             }
         },
         ".ART.DAT.artlib", "a work folder that another user made; it is left as it is"},
        {"one that others may read", false, [&] { fs::permissions(work, static_cast<fs::perms>(0755)); },
         ".ART.DAT.artlib", "a work folder that artlib did not make (mode 0755, not 0700); it is left as it is"},
        {"one holding a folder", false, [&] { fs::create_directory(work / "more"); }, ".ART.DAT.artlib/more",
         "artlib puts nothing of this name in its work folder, which is left as it is"},
        {"one holding a folder by the name of a file of its own", false,
         [&] { fs::create_directory(work / "old-data"); }, ".ART.DAT.artlib/old-data",
         "not a regular file, in artlib's work folder, which is left as it is"},
        {"one holding a link", false,
         [&] {
             fs::remove(work / "names");
             fs::create_symlink(scratch / "outside.txt", work / "names");
         },
         ".ART.DAT.artlib/names", "not a regular file, in artlib's work folder, which is left as it is"},
        {"one holding another user's file", true, [&] { ASSERT_EQ(lchown((work / "data").c_str(), nobody, nobody), 0); },
         ".ART.DAT.artlib/data", "another user's file, in artlib's work folder, which is left as it is"},
        {"a file in its place", false,
         [&] {
             fs::remove_all(work);
             write_file(work, new_data);
         },
         ".ART.DAT.artlib", "in the way of artlib's work folder; it is left as it is"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && !root) {
            continue;  // only root may give a file away
        }
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_file(scratch / "outside.txt", new_names);
        write_old_library();
        // Both new files and the mark are present, so without the planted oddity the library would
        // be brought to its new form. A library that stays old therefore shows that the oddity
        // stopped the recovery.
        make_work_folder(work);
        write_file(work / "data", new_data);
        write_file(work / "names", new_names);
        write_file(work / "ready", Bytes{});
        c.plant();
        // Taken after planting, as that is the state to be preserved. A plain file in the folder's
        // place has no entries to list.
        const std::set<std::string> held = fs::is_directory(work) ? entries(work) : std::set<std::string>{};
        const Recovery outcome = recovery_of(recover_library(place));
        // Leaving things alone is a result that recovery reports, not a failure, so recovery_of
        // passes it on with the file at fault and the words for the user.
        EXPECT_EQ(outcome.what, Recovered::left_alone);
        EXPECT_EQ(outcome.file, c.file);
        EXPECT_EQ(outcome.told, c.told);
        EXPECT_EQ(entries(folder), (std::set<std::string>{".ART.DAT.artlib", "ART.DAT", "ART.NAM"}));
        EXPECT_EQ(read_file(folder / "ART.DAT"), old_data);
        EXPECT_EQ(read_file(folder / "ART.NAM"), old_names);
        if (fs::is_directory(work)) {
            // Neither the odd entry nor the good files beside it may be moved or removed.
            EXPECT_EQ(entries(work), held);
        }
        // Nor does a store go through it.
        EXPECT_FALSE(store_library(place, new_data, new_names, false).ok());
        EXPECT_EQ(read_file(folder / "ART.DAT"), old_data);
    }
}

TEST_F(LibraryStore, AWorkFolderThatIsALinkIsNotFollowed)
{
    write_old_library();
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    // What the link leads to has the right owner, mode and contents, so the link itself is the one
    // reason to refuse. Had it been followed, the marked names file would have replaced ART.NAM.
    fs::permissions(elsewhere, static_cast<fs::perms>(0700));
    write_file(elsewhere / "ready", Bytes{});
    write_file(elsewhere / "names", new_names);
    fs::create_directory_symlink(elsewhere, folder / ".ART.DAT.artlib");
    const Recovery outcome = recovery_of(recover_library(place));
    EXPECT_EQ(outcome.what, Recovered::left_alone);
    EXPECT_EQ(outcome.file, ".ART.DAT.artlib");
    EXPECT_EQ(read_file(folder / "ART.NAM"), old_names);
    // The files at the far end were neither moved into the library nor cleaned away.
    EXPECT_EQ(entries(elsewhere), (std::set<std::string>{"names", "ready"}));
    EXPECT_FALSE(store_library(place, new_data, new_names, false).ok());
    EXPECT_EQ(read_file(folder / "ART.DAT"), old_data);
}

// ---- Owners, long names ---------------------------------------------------------------------------

TEST_F(LibraryStore, ReplacedFilesKeepTheirOwnerAndAStopPartWayIsStillFinished)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file away";
    }
    write_old_library();
    for (const char* leaf : {"ART.DAT", "ART.NAM"}) {
        // Owner and mode are both unlike what root's own new files would get, so they can be right
        // afterwards only if they were carried over.
        ASSERT_EQ(chown((folder / leaf).c_str(), nobody, nobody), 0);
        fs::permissions(folder / leaf, static_cast<fs::perms>(0600));
    }
    const Outcome<void> outcome = store_library(place, new_data, new_names, false);
    ASSERT_TRUE(outcome.ok()) << file_of(outcome) << ": " << why(outcome);
    expect_new_library();
    for (const char* leaf : {"ART.DAT", "ART.NAM"}) {
        struct stat file {};
        ASSERT_EQ(stat((folder / leaf).c_str(), &file), 0);
        EXPECT_EQ(file.st_uid, nobody) << leaf;
        EXPECT_EQ(file.st_gid, nobody) << leaf;
        // The mask drops the file type bits and keeps the permissions with the set-id and sticky
        // bits.
        EXPECT_EQ(file.st_mode & 07777, 0600u) << leaf;
    }
    // The new files, the owner's, in root's work folder: as a stop between the renames leaves them.
    const fs::path work = folder / ".ART.DAT.artlib";
    // The roles are turned round here: the library now holds the new bytes, so the old ones serve
    // as the stopped change, and finishing it must bring the old library back.
    make_work_folder(work);
    write_file(work / "data", old_data);
    write_file(work / "names", old_names);
    // These files are not the running user's, but they belong to the owner of the library's files,
    // and that is accepted. In the test above, where the library was the running user's own, a
    // file of nobody's was refused.
    ASSERT_EQ(chown((work / "data").c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown((work / "names").c_str(), nobody, nobody), 0);
    write_file(work / "ready", Bytes{});
    EXPECT_EQ(recovery_of(recover_library(place)).what, Recovered::finished);
    expect_old_library();
}

TEST_F(LibraryStore, ADataFileOfTheLongestNameHasAWorkFolderThatFits)
{
    std::set<std::string> work_folders;
    // The plain work folder name adds 8 characters, a dot before and .artlib after. A data file
    // name of 247 thus gives 255, the most that fits, and one of 248 would give 256, so lengths on
    // both sides of that edge are tried.
    for (const std::size_t length : {std::size_t{200}, std::size_t{247}, std::size_t{248}, std::size_t{251}}) {
        for (const char last : {'A', 'B'}) {
            SCOPED_TRACE(std::to_string(length) + last);
            // The five taken off make room for the last letter and .DAT: for 200 that is 195 + 1 +
            // 4. A name shortened just by cutting its end would be the same for A and B.
            const std::string base = std::string(length - 5, 'L') + last;  // differs only at its end
            const LibraryInFolder long_place{folder.string(), base + ".DAT", base + ".NAM"};
            const std::string work = work_folder_name(long_place.data_leaf);
            EXPECT_LE(work.size(), 255u);
            work_folders.insert(work);
            // First as a new library, then as a replacement, so both ways of storing are tried
            // with each name.
            Outcome<void> outcome = store_library(long_place, old_data, old_names, true);
            ASSERT_TRUE(outcome.ok()) << file_of(outcome) << ": " << why(outcome);
            outcome = store_library(long_place, new_data, new_names, false);
            ASSERT_TRUE(outcome.ok()) << file_of(outcome) << ": " << why(outcome);
            EXPECT_EQ(read_file(folder / long_place.data_leaf), new_data);
            // A stop between the renames is found and finished.
            make_work_folder(folder / work);
            // No data file here, because the first rename has already taken it away; the name file
            // and the mark are what remains.
            write_file(folder / work / "names", old_names);
            write_file(folder / work / "ready", Bytes{});
            EXPECT_EQ(recovery_of(recover_library(long_place)).what, Recovered::finished);
            EXPECT_EQ(read_file(folder / long_place.names_leaf), old_names);
            EXPECT_FALSE(fs::exists(folder / work));
        }
    }
    // Four lengths with two endings each: a smaller count would mean that two libraries in one
    // folder share a work folder.
    EXPECT_EQ(work_folders.size(), 8u);
    EXPECT_EQ(work_folder_name("ART.DAT"), ".ART.DAT.artlib");  // as it always was
}

// ---- Taking turns ---------------------------------------------------------------------------------

// Reads one byte from fd within a minute: the byte, or 0 when none came.
char byte_from(int fd)
{
    // The wait has an end, so a child that never writes fails the test instead of hanging it. A
    // closed pipe also wakes poll, but read then gives no byte and the result is 0.
    pollfd wanted{fd, POLLIN, 0};
    char byte = 0;
    if (poll(&wanted, 1, 60000) != 1 || read(fd, &byte, 1) != 1) {
        return 0;
    }
    return byte;
}

TEST_F(LibraryStore, ALockedFolderIsWaitedForUntilItsHolderLetsGo)
{
    // One pipe for each direction of talk: held tells the parent that the lock is taken, release
    // tells the holder to let go, and waiter carries what the second process reports.
    int held[2];
    int release[2];
    int waiter[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    ASSERT_EQ(pipe(waiter), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // Ends the child after a minute if the lock call blocks for good, so that waitpid below
        // returns.
        alarm(60);
        FolderLocks locks;
        const bool locked = locks.lock({folder.string()}, [](std::size_t) {}).ok();
        const char byte = locked ? 'h' : 'x';
        // The lock is kept until this process ends, after the parent's byte has come. _exit leaves
        // without running the destructors of the test's objects, which are the parent's to clean
        // up.
        _exit(write(held[1], &byte, 1) == 1 && byte_from(release[0]) == 'r' ? 0 : 1);
    }
    // The second process starts only once the lock is known to be held; otherwise either of them
    // could be first.
    ASSERT_EQ(byte_from(held[0]), 'h');
    const pid_t other = fork();
    if (other == 0) {
        alarm(60);
        FolderLocks locks;
        // The same folder by another name, and once more: locked once.
        const Outcome<void> outcome = locks.lock({folder.string() + "/.", folder.string(), scratch.path().string()},
                                                [&](std::size_t i) {
                                                    // The index is the place in the list of the folder
                                                    // being waited for. A wait for the second spelling
                                                    // of the same folder would send an x, which the
                                                    // parent would read where it expects the l.
                                                    const char byte = i == 0 ? 'w' : 'x';
                                                    (void)!write(waiter[1], &byte, 1);
                                                });
        const char byte = outcome.ok() ? 'l' : 'x';
        _exit(write(waiter[1], &byte, 1) == 1 ? 0 : 1);
    }
    EXPECT_EQ(byte_from(waiter[0]), 'w');  // it waits, and says so first
    const char letting_go = 'r';
    // Sent after the waiting was reported, so the l that follows can come only from a lock that
    // had to wait.
    ASSERT_EQ(write(release[1], &letting_go, 1), 1);
    EXPECT_EQ(byte_from(waiter[0]), 'l');
    int status = 0;
    EXPECT_EQ(waitpid(holder, &status, 0), holder);
    // Zero means a normal exit with code 0; a child ended by its alarm gives another status.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(status, 0);
    for (const int fd : {held[0], held[1], release[0], release[1], waiter[0], waiter[1]}) {
        close(fd);
    }
}

TEST_F(LibraryStore, AFolderThatMayBeReadButNotWrittenIsLockedOneThatMayNotBeReadIsTold)
{
    fs::permissions(scratch.path(), fs::perms::all);
    // Locking needs the folder opened for reading, not for writing. 0555 allows that; 0111 lets a
    // user pass through the folder but not open it, so the lock fails.
    const struct {
        unsigned mode;
        bool locked;
    } cases[] = {{0555, true}, {0111, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        fs::permissions(folder, static_cast<fs::perms>(c.mode));
        const int code = in_child([&] {
            // Root could open the folder whatever its mode. For another user the bits are the same
            // for owner, group and others, so owning the folder makes no difference.
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
                return 99;
            }
            FolderLocks locks;
            const Outcome<void> outcome = locks.lock({folder.string()}, [](std::size_t) {});
            if (c.locked) {
                return outcome.ok() ? 0 : 1;
            }
            // The codes tell the cases apart: 1 when a lock that should succeed failed, 2 when the
            // refusal was missing or had the wrong file or reason. The file named is the folder as
            // it was passed in.
            return !outcome.ok() && file_of(outcome) == folder.string() && why(outcome) == std::strerror(EACCES) ? 0 : 2;
        });
        EXPECT_EQ(code, 0);
    }
    fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
