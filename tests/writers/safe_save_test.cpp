// ARTSPLIT's saves through the one safe save: a write of each writer that fails half way keeps the
// old file, and each failure is told in ARTSPLIT's words. The safe save itself is tested on its own
// in tests/files.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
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
using test_support::entries;

// Builds the line a failed save is expected to print from the error number, so that a test names
// the cause and not its wording: EACCES for LOCKED.PIC gives "LOCKED.PIC: Permission denied" and a
// line feed.
std::string message(const std::string& name, int error_code)
{
    return name + ": " + std::strerror(error_code) + "\n";
}

// Holds line ends, 0x1A and a zero byte, so a write that translated text or stopped at a zero
// would show. At 6 bytes it is also shorter than old_bytes, so a tail left from the old 100 bytes
// fails the comparison.
const Bytes new_bytes{0x0A, 0x1A, 0x00, 0xFF, 0x0D, 0x0A};
const Bytes old_bytes(100, 'o');

class SafeSave : public writer_tests::ImageBufferTest {
protected:
    // The base set-up runs first, then the clip and its geometry are put in place, because the
    // writers tried in FailingWrite get no picture as an argument. The folder is opened to
    // everyone for the children that turn into another user before they save.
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
        // The child keeps process-wide changes (current folder, umask, user, file size limit,
        // signal handling) away from the tests that follow. Working inside the folder lets the
        // tests use short relative names, which is also how the expected messages show them. The
        // body reports through its return value, checked as the exit code: 0 for the expected
        // outcome, 98 if the folder could not be entered.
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
    // Serves as the file to write, as the label in failure output and, with its dot replaced, as
    // the test's name.
    const char* name;
    std::function<std::int16_t(const char*)> write;
};

// GoogleTest finds this by its name and argument type when it prints a parameter; without it, a
// failure would show the struct as raw bytes.
void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

class FailingWrite : public SafeSave, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(FailingWrite, AFileSizeLimitFailsTheSaveAndKeepsTheOldFile)
{
    const WriterCase& writer = GetParam();
    for (const bool had_old_file : {true, false}) {
        SCOPED_TRACE(had_old_file ? "over an old file" : "as a new file");
        // Clears what the round before left: the first round ends with the old file still there,
        // and the second must start without one. Removing a name that does not exist is no error.
        fs::remove(scratch / writer.name);
        if (had_old_file) {
            write_file(scratch / writer.name, old_bytes);
        }
        const auto result = in_scratch([&] {
            const rlimit limit{200, 200};  // every picture is longer: the write fails in the middle
            // The limit lies above the old file's 100 bytes and below the length of each picture,
            // so a write gets under way before it is stopped. It is set in the child, so the
            // test's own files are not bound by it.
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 97;
            }
            // The default action of SIGXFSZ ends the process. With the signal ignored, the write
            // that passes the limit returns EFBIG instead, and the writer gets the chance to clean
            // up and report.
            std::signal(SIGXFSZ, SIG_IGN);
            return writer.write(writer.name) == -1 ? 0 : 1;
        });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, message(writer.name, EFBIG));
        if (had_old_file) {
            // Comparing the whole listing, and not just looking for the old file, also catches a
            // half-written helper file left beside it.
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
        // GoogleTest allows only letters, digits and underscores here, so CLIP.PIC becomes
        // CLIP_PIC. A name without a dot would make find return npos and index far outside the
        // string, so each new case needs one.
        name[name.find('.')] = '_';
        return name;
    });

// ---- Every failure told in ARTSPLIT's words -------------------------------------------------------

// What the save itself makes of each is tested with the safe save on its own (tests/files); here, how
// ARTSPLIT tells it: "NAME: reason" on standard error, the name's control bytes escaped.
TEST_F(SafeSave, EachFailureIsToldWithTheNameAndLeavesWhatWasThereAsItWas)
{
    fs::create_directory(scratch / "FOLDER.PCX");
    fs::create_symlink("pictures/clip.pcx", scratch / "\x1B]0;X.PCX");
    ASSERT_EQ(mkfifo((scratch / "FIFO.PCX").c_str(), 0666), 0);
    const struct {
        const char* name;
        std::string told;
    } cases[] = {
        {"\x1B]0;X.PCX", "\\x1B]0;X.PCX: a symbolic link is in the way; it is left as it is\n"},
        {"FIFO.PCX", "FIFO.PCX: not a regular file; it is left as it is\n"},
        {"FOLDER.PCX", message("FOLDER.PCX", EISDIR)},
        {"NOWHERE/CLIP.PCX", message("NOWHERE/CLIP.PCX", ENOENT)},
        {"/dev/full", message("/dev/full", ENOSPC)},
    };
    const std::set<std::string> before = entries(scratch.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = in_scratch([&] { return save_file(c.name, new_bytes) == -1 ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, c.told);
        EXPECT_EQ(entries(scratch.path()), before);
        EXPECT_EQ(fs::read_symlink(scratch / "\x1B]0;X.PCX"), fs::path("pictures/clip.pcx"));
        EXPECT_EQ(fs::symlink_status(scratch / "FIFO.PCX").type(), fs::file_type::fifo);
        EXPECT_TRUE(fs::is_empty(scratch / "FOLDER.PCX"));
    }
}

}  // namespace
