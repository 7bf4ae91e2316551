// The output folder on its own: files stored whole, by the way of O_TMPFILE files and by the private
// folder's way, older files replaced with their permissions, what is in the way left alone, a link
// that points nowhere named, and the private folder removed when a signal ends the program.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "export_test_library.h"
#include "output_folder.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::ScratchDir;
using test_support::in_child;

// Stores files through an output folder and then looks at what is left on disk: contents,
// permissions, links and stray entries. The parameterised tests run once for each way of storing.
// The folder lives in an inner block wherever its closing matters, because its private folder goes
// and the signals' former actions come back only then. Tests that raise a signal do so in a child
// process and judge it by its exit code and the files it left.
Bytes pattern_bytes(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The values run 3, 10, 17 and so on, cut to a byte, and repeat only after 256 steps, so a
        // lost or shifted piece shows in a comparison.
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

bool store(OutputFolder& folder, const std::string& leaf, const Bytes& bytes)
{
    // An empty Bytes comes through as size 0, possibly with a null pointer, and must still make an
    // empty file.
    return folder.store(leaf, bytes.data(), bytes.size());
}

// The umask set for a test, and the old one back after it.
class Umask {
public:
    // umask() hands back the previous mask as it sets the new one, which is the only moment to
    // save it.
    explicit Umask(mode_t mask) : old_(umask(mask)) {}
    ~Umask() { umask(old_); }
    // A copy would restore the mask a second time, perhaps after another one had been set.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t old_;
};

// Each test runs both ways: O_TMPFILE files named once whole, and the private folder's files
// renamed into place.
class OutputFolderWays : public testing::TestWithParam<bool> {
protected:
    bool through_private_folder() const { return GetParam(); }
};

TEST_P(OutputFolderWays, StoresANewFileWholeWithThePermissionsOfANewFile)
{
    ScratchDir scratch;
    // A new file asks for 0666, and a mask of 027 takes away group writing and all rights of
    // others, which leaves the 0640 expected below.
    const Umask mask(027);
    const Bytes bytes = pattern_bytes(5000);
    {
        OutputFolder folder(through_private_folder());
        ASSERT_TRUE(folder.open((scratch / "out").string()));
        ASSERT_TRUE(store(folder, "CAT.bsv", bytes));
        ASSERT_TRUE(store(folder, "EMPTY.pic", {}));
        EXPECT_TRUE(folder.sync());
    }
    EXPECT_EQ(test_support::read_file(scratch / "out" / "CAT.bsv"), bytes);
    EXPECT_EQ(fs::file_size(scratch / "out" / "EMPTY.pic"), 0u);
    EXPECT_EQ(fs::status(scratch / "out" / "CAT.bsv").permissions() & fs::perms::all, fs::perms(0640));
    // The private folder goes when the folder is done with.
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"CAT.bsv", "EMPTY.pic"}));
}

TEST_P(OutputFolderWays, ReplacesAnOlderFileWhichKeepsItsPermissions)
{
    ScratchDir scratch;
    fs::create_directory(scratch / "out");
    // The older file is much longer than the new one, so leftovers of it would show at the end of
    // the new contents.
    test_support::write_file(scratch / "out" / "CAT.pcx", std::string(9000, 'x'));
    // A new file would hardly get 0604 by itself: the common mask 022 gives 0644. Finding it
    // afterwards proves that the mode was carried over.
    fs::permissions(scratch / "out" / "CAT.pcx", fs::perms(0604));
    const Bytes bytes = pattern_bytes(300);
    {
        OutputFolder folder(through_private_folder());
        ASSERT_TRUE(folder.open((scratch / "out").string()));
        ASSERT_TRUE(store(folder, "CAT.pcx", bytes));
    }
    EXPECT_EQ(test_support::read_file(scratch / "out" / "CAT.pcx"), bytes);
    EXPECT_EQ(fs::status(scratch / "out" / "CAT.pcx").permissions() & fs::perms::all, fs::perms(0604));
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"CAT.pcx"}));
}

TEST_P(OutputFolderWays, LeavesALinkOrAFolderInTheWayAsItIs)
{
    ScratchDir scratch;
    fs::create_directory(scratch / "out");
    test_support::write_file(scratch / "precious.txt", std::string("keep me"));
    fs::create_symlink("../precious.txt", scratch / "out" / "LINK.png");
    // Writing through this link would create planted.png outside the output folder, so the test
    // looks for that file afterwards.
    fs::create_symlink("../planted.png", scratch / "out" / "NOWHERE.png");
    fs::create_directory(scratch / "out" / "FOLDER.png");
    {
        OutputFolder folder(through_private_folder());
        ASSERT_TRUE(folder.open((scratch / "out").string()));
        for (const char* leaf : {"LINK.png", "NOWHERE.png", "FOLDER.png"}) {
            SCOPED_TRACE(leaf);
            EXPECT_FALSE(store(folder, leaf, pattern_bytes(100)));
        }
        // The refusals before it must not spoil the folder for later files.
        EXPECT_TRUE(store(folder, "FREE.png", pattern_bytes(100)));
    }
    EXPECT_EQ(test_support::read_file(scratch / "precious.txt"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    // symlink_status does not follow links, so this also rules out a dangling link of that name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "planted.png")));
    EXPECT_EQ(fs::read_symlink(scratch / "out" / "LINK.png"), fs::path("../precious.txt"));
    EXPECT_EQ(fs::read_symlink(scratch / "out" / "NOWHERE.png"), fs::path("../planted.png"));
    EXPECT_TRUE(fs::is_empty(scratch / "out" / "FOLDER.png"));
    EXPECT_EQ(export_test::files_under(scratch / "out"),
              (std::vector<std::string>{"FOLDER.png/", "FREE.png", "LINK.png", "NOWHERE.png"}));
}

TEST_P(OutputFolderWays, AWriteThatFailsPartWayLeavesNothingAndKeepsTheOlderFile)
{
    ScratchDir scratch;
    fs::create_directory(scratch / "out");
    test_support::write_file(scratch / "out" / "OLD.pic", std::string("old picture"));
    {
        OutputFolder folder(through_private_folder());
        ASSERT_TRUE(folder.open((scratch / "out").string()));
        // With the signal for an oversized file ignored, a write past 1024 bytes fails with an
        // error instead of ending the process. The 5000-byte files therefore break off part way,
        // while 1000 bytes still fit. Declared after the folder, the limit is lifted before the
        // folder closes.
        const test_support::FileSizeLimit limit(1024, SIG_IGN);
        EXPECT_FALSE(store(folder, "NEW.pic", pattern_bytes(5000)));
        EXPECT_FALSE(store(folder, "OLD.pic", pattern_bytes(5000)));
        EXPECT_TRUE(store(folder, "SMALL.pic", pattern_bytes(1000)));
    }
    EXPECT_EQ(test_support::read_file(scratch / "out" / "OLD.pic"),
              Bytes({'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    EXPECT_EQ(test_support::read_file(scratch / "out" / "SMALL.pic"), pattern_bytes(1000));
    EXPECT_EQ(export_test::files_under(scratch / "out"), (std::vector<std::string>{"OLD.pic", "SMALL.pic"}));
}

INSTANTIATE_TEST_SUITE_P(BothWays, OutputFolderWays, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& way) {
                             // Names the two runs in the test output in place of the bare indexes
                             // 0 and 1.
                             return way.param ? "ThroughThePrivateFolder" : "AsFilesOfNoName";
                         });

TEST(OutputFolderOpen, ALinkThatPointsNowhereInThePathIsNamedAndALinkToAFolderIsFollowed)
{
    ScratchDir scratch;
    fs::create_symlink("nowhere", scratch / "dangling");
    fs::create_directory(scratch / "real");
    fs::create_symlink("real", scratch / "good");
    const std::string dangling = (scratch / "dangling").string();
    // For "dangling/sub" the message must name the link itself, not the whole path that was asked
    // for.
    const struct {
        std::string path;
        std::string told;  // empty: the folder opens
    } cases[] = {
        {dangling, "artexport: " + dangling + ": a symbolic link that points nowhere is in the way\n"},
        {dangling + "/sub", "artexport: " + dangling + ": a symbolic link that points nowhere is in the way\n"},
        {(scratch / "good").string(), ""},
        {(scratch / "good" / "sub").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OutputFolder folder;
        // Only the opening is captured, so the text can be compared exactly; a folder that opens
        // must print nothing.
        testing::internal::CaptureStderr();
        const bool opened = folder.open(c.path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.told);
        EXPECT_EQ(opened, c.told.empty());
        if (opened) {
            EXPECT_TRUE(store(folder, "CAT.png", pattern_bytes(10)));
        }
    }
    // The refused openings must neither replace the link nor create the folder it points to.
    EXPECT_EQ(fs::read_symlink(scratch / "dangling"), fs::path("nowhere"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch / "nowhere")));
    // Both good paths lead through the link, so their files turn up in the real folder, one of
    // them in a newly made subfolder.
    EXPECT_EQ(export_test::files_under(scratch / "real"), (std::vector<std::string>{"CAT.png", "sub/", "sub/CAT.png"}));
}

// ---- Signals that end the program --------------------------------------------------------------

// The private folder in folder, or an empty path.
fs::path private_folder_in(const fs::path& folder)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        // rfind with position 0 tries the start of the name alone, so this asks whether the name
        // begins with the prefix.
        if (entry.path().filename().string().rfind(".artexport-", 0) == 0) {
            return entry.path();
        }
    }
    return {};
}

// Differs from 0 and from the codes 90 to 93 by which the children tell what went wrong.
constexpr int own_handler_exit = 42;

// _exit may be called in a signal handler and runs no destructors. If the private folder is gone
// after this handler, it was removed before the handler ran, not by the folder's closing.
void own_handler(int) { _exit(own_handler_exit); }

// What the signal was set to do before the folder was opened, and must do again once the folder
// has dealt with it.
enum class Former { default_action, ignored, own_handler };

struct SignalCase {
    const char* what;
    int signal_number;
    Former former;
    int exit_code;  // of the child; minus the signal when it ends the child
};

// GoogleTest finds this function by its name and prints the description instead of the raw bytes
// of the struct.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.what; }

class EndingSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignal, RemovesThePrivateFolderWithWhatIsInItThenTakesItsFormerCourse)
{
    const SignalCase& c = GetParam();
    ScratchDir scratch;
    const fs::path out = scratch / "out";
    // The signal has to end a child process, as raising it here would end the whole test program.
    const int exit_code = in_child([&] {
        struct sigaction former {};
        former.sa_handler = c.former == Former::ignored       ? SIG_IGN
                            : c.former == Former::own_handler ? own_handler
                                                              : SIG_DFL;
        sigemptyset(&former.sa_mask);
        // Set before the folder opens, because the folder notes the action it finds at that point.
        sigaction(c.signal_number, &former, nullptr);
        {
            OutputFolder folder(true);
            if (!folder.open(out.string()) || !store(folder, "DONE.png", pattern_bytes(100))) {
                return 90;
            }
            const fs::path private_folder = private_folder_in(out);
            if (private_folder.empty()) {
                return 91;
            }
            // As a file being written there when the signal comes.
            test_support::write_file(private_folder / "HALF.png", pattern_bytes(50));
            // With the default action or the program's own handler this call does not return, so
            // the exit code comes from the signal or from the handler.
            raise(c.signal_number);
            // Only an ignored signal comes back here: nothing was removed, the folder goes on.
            if (!fs::exists(private_folder / "HALF.png") || !store(folder, "LATER.png", pattern_bytes(10))) {
                return 92;
            }
            // The test put this file there behind the folder's back, so it takes it away before
            // the folder closes.
            fs::remove(private_folder / "HALF.png");
        }
        // Closed, the folder gives the signal its former action back.
        struct sigaction now {};
        sigaction(c.signal_number, nullptr, &now);
        // Only the ignored case gets this far, so the action to find again is SIG_IGN.
        return now.sa_handler == former.sa_handler ? 0 : 93;
    });
    EXPECT_EQ(exit_code, c.exit_code);
    // A file stored before the signal is complete and stays; only the private folder and the
    // half-written file in it must go.
    std::vector<std::string> left{"DONE.png"};
    if (c.former == Former::ignored) {
        left.push_back("LATER.png");
    }
    EXPECT_EQ(export_test::files_under(out), left);
}

// The cases are named by index because GoogleTest allows only letters, digits and underscores in
// such names, and the descriptions contain spaces and an apostrophe.
INSTANTIATE_TEST_SUITE_P(
    IntTermHup, EndingSignal,
    testing::Values(SignalCase{"SIGINT", SIGINT, Former::default_action, -SIGINT},
                    SignalCase{"SIGTERM", SIGTERM, Former::default_action, -SIGTERM},
                    SignalCase{"SIGHUP", SIGHUP, Former::default_action, -SIGHUP},
                    SignalCase{"SIGTERM to a handler of the program's own", SIGTERM, Former::own_handler,
                               own_handler_exit},
                    SignalCase{"SIGHUP ignored, as under nohup", SIGHUP, Former::ignored, 0}),
    [](const testing::TestParamInfo<SignalCase>& c) { return "Case" + std::to_string(c.index); });

TEST(EndingSignals, AFolderClosedGivesEachSignalItsFormerActionAndTheNextFolderTakesThemAgain)
{
    ScratchDir scratch;
    const int exit_code = in_child([&] {
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(s, own_handler);
        }
        {
            // Two folders are open at once and close in reverse order. The handlers must come back
            // as the program's own, not as the ones the first folder had set when the second
            // opened.
            OutputFolder first;
            OutputFolder second;
            if (!first.open((scratch / "one").string()) || !second.open((scratch / "two").string())) {
                return 90;
            }
        }
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            sigaction(s, nullptr, &now);
            if (now.sa_handler != own_handler) {
                return 91;
            }
        }
        // Opened after the others have closed, this folder must take over the signals anew, and it
        // is still open when the signal comes.
        OutputFolder again;
        if (!again.open((scratch / "three").string())) {
            return 92;
        }
        raise(SIGINT);
        // Reached only if the signal did not end the child through the program's own handler.
        return 93;
    });
    EXPECT_EQ(exit_code, own_handler_exit);
    // All three folders must be empty, including the third, whose destructor never ran because the
    // handler left through _exit.
    EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"one/", "three/", "two/"}));
}

}  // namespace
