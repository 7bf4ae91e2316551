// artexport where something stands in the way of what it writes, and stopped by a signal: the sheet
// never written through a link or into a FIFO, a link that points nowhere named when given as the
// folder, a folder that cannot be made, opened or written in told with what could not be done, and
// no private folder or half-written file left when SIGINT, SIGTERM or SIGHUP ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "export_test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using export_test::run_artexport;
using export_test::TestClip;
using test_support::Bytes;
using test_support::RunResult;
using test_support::ScratchDir;


// The seeds differ so that the pictures do too: in row 1 the wedge of CAT is (3 * 1 + 1) % 88 = 4
// pixels wide, that of DOG 5.
std::vector<TestClip> zoo()
{
    return {export_test::lopsided_clip("CAT", 1), export_test::lopsided_clip("DOG", 2)};
}

TEST(ExportSafety, TheSheetIsNeverWrittenThroughALinkNorIntoAFifo)
{
    const struct {
        const char* what;
        const char* told;
    } cases[] = {
        {"a link to a file elsewhere", "artexport: sheet.png: a symbolic link is in the way; it is left as it is\n"},
        {"a FIFO that nobody reads", "artexport: sheet.png: not a regular file; it is left as it is\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        const fs::path dir = scratch / "zoo";
        fs::create_directory(dir);
        export_test::write_dat_library(dir, "ZOO", zoo());
        test_support::write_file(scratch / "precious.txt", std::string("keep me"));
        const std::string what = c.what;
        if (what == "a link to a file elsewhere") {
            fs::create_symlink("../precious.txt", dir / "sheet.png");
        } else {
            ASSERT_EQ(mkfifo((dir / "sheet.png").c_str(), 0666), 0);
        }
        const RunResult result = run_artexport({"--sheet", "sheet.png", "ZOO.DAT"}, dir);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err.rfind(c.told, 0), 0u) << result.err;
        EXPECT_EQ(test_support::read_file(scratch / "precious.txt"), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        EXPECT_EQ(export_test::files_under(scratch.path()),
                  (std::vector<std::string>{"precious.txt", "zoo/", "zoo/ZOO.DAT", "zoo/ZOO.NAM", "zoo/sheet.png"}));
    }
}

TEST(ExportSafety, AFolderThatIsALinkPointingNowhereIsNamedAndLeftAsItIs)
{
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", zoo());
    fs::create_symlink("gone", scratch / "out");
    // The link is the output folder itself in the first run and its parent in the second; both
    // messages must name out, the link. The runs share one scratch folder because the first must
    // change nothing.
    for (const char* out : {"out", "out/png"}) {
        SCOPED_TRACE(out);
        const RunResult result = run_artexport({"-o", out, "ZOO.DAT"}, scratch.path());
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, "artexport: out: a symbolic link that points nowhere is in the way\n");
        EXPECT_EQ(fs::read_symlink(scratch / "out"), fs::path("gone"));
        // out is listed without a slash because it is still a link, and a folder made through it
        // would appear as gone/.
        EXPECT_EQ(export_test::files_under(scratch.path()), (std::vector<std::string>{"ZOO.DAT", "ZOO.NAM", "out"}));
    }
}

TEST(ExportSafety, AFolderThatCannotBeMadeOpenedOrWrittenInIsToldWithWhatCouldNotBeDone)
{
    // Root makes files in any folder all the same: artexport then runs as the user nobody.
    std::string why_not;
    if (!test_support::can_run_unprivileged(why_not)) {
        GTEST_SKIP() << why_not;
    }
    struct Case {
        const char* name;
        const char* cwd;  // in the scratch folder
        std::vector<std::string> args;
        std::string told;
    };
    const Case cases[] = {
        {"the current folder, shut", "shut", {"../ZOO.DAT"},
         "artexport: .: cannot make files in the current folder: Permission denied\n"},
        {"a folder given, shut", ".", {"-o", "shut", "ZOO.DAT"},
         "artexport: shut: cannot make files in the folder: Permission denied\n"},
        {"a folder to make in one that is shut", ".", {"-o", "shut/png", "ZOO.DAT"},
         "artexport: shut/png: cannot make the folder: Permission denied\n"},
        {"a folder that may not be read", ".", {"-o", "locked", "ZOO.DAT"},
         "artexport: locked: cannot open the folder: Permission denied\n"},
        {"a file in the way", ".", {"-o", "ZOO.NAM/png", "ZOO.DAT"},
         "artexport: ZOO.NAM/png: cannot make the folder: Not a directory\n"},
    };
    ScratchDir scratch;
    export_test::write_dat_library(scratch.path(), "ZOO", zoo());
    fs::create_directory(scratch / "shut");
    fs::create_directory(scratch / "locked");
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(scratch / "shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(scratch / "locked", fs::perms::none);
    const std::vector<std::string> before = export_test::files_under(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RunOptions options;
        options.cwd = scratch / c.cwd;
        options.args = c.args;
        const RunResult result = test_support::run_program_unprivileged(export_test::artexport_program(), options);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.err, c.told);
        EXPECT_EQ(export_test::files_under(scratch.path()), before);
    }
    fs::permissions(scratch / "locked", fs::perms::owner_all);  // for the scratch folder's removal
}

// ---- Stopped by a signal -----------------------------------------------------------------------

// artexport started in folder with the arguments, its output thrown away; its process id.
pid_t start_artexport(const std::vector<std::string>& args, const fs::path& folder)
{
    // argv and envp hold bare pointers, so the strings stay in scope until execve. All of it is
    // built before fork, which leaves the child little to do but system calls.
    std::vector<std::string> arg_strings{export_test::artexport_program().string()};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = test_support::environment_with({}, {});
    std::vector<char*> argv = test_support::exec_pointers(arg_strings);
    std::vector<char*> envp = test_support::exec_pointers(env_strings);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // The signals at their default actions, whatever the test's own are.
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            // An ignored signal stays ignored across execve, so a test run started with SIGHUP
            // ignored would otherwise pass that on to artexport.
            std::signal(s, SIG_DFL);
        }
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and stream flushing that the
        // child copied from the test process.
        _exit(127);
    }
    return pid;
}

// Looks only at the folder's own entries, not below them, and goes by the start of the name.
std::vector<std::string> private_folders_in(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string leaf = entry.path().filename().string();
        if (leaf.rfind(".artexport-", 0) == 0) {
            found.push_back(leaf);
        }
    }
    return found;
}

// Gives 0 when stat fails, so a missing file also counts as different from one seen before.
ino_t inode_of(const fs::path& file)
{
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(ExportSafety, ASignalThatEndsTheExportLeavesNoPrivateFolderAndNoHalfWrittenFile)
{
    ScratchDir scratch;
    std::vector<TestClip> clips;
    for (int i = 1; i <= 1000; ++i) {
        clips.push_back(export_test::lopsided_clip("CLIP" + std::to_string(i), i % 40));
    }
    export_test::write_dat_library(scratch.path(), "BIG", clips);
    const std::vector<std::string> args{"-f", "all", "-o", "out", "BIG.DAT"};
    // Every file there already, so that every file of the runs below goes through the private
    // folder to replace one; the same library gives each file the same bytes again.
    const RunResult first = run_artexport(args, scratch.path());
    ASSERT_EQ(first.exit_code, 0) << first.err;
    std::map<std::string, Bytes> files;
    for (const std::string& leaf : export_test::files_under(scratch / "out")) {
        files[leaf] = test_support::read_file(scratch / "out" / leaf);
    }
    ASSERT_EQ(files.size(), 5000u);

    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal_number));
        const ino_t before = inode_of(scratch / "out" / "CLIP1.png");
        const pid_t pid = start_artexport(args, scratch.path());
        ASSERT_GT(pid, 0);
        // Stopped once it has replaced a file: files are being written, its private folder is there.
        // A bound on the wait, far past any run's time, so that an export that hangs fails the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        bool waited_out = false;
        while (inode_of(scratch / "out" / "CLIP1.png") == before) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                waited_out = true;
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(1000);
        }
        ASSERT_FALSE(waited_out) << "artexport replaced no file within a minute";
        ASSERT_FALSE(ended) << "artexport ended before it replaced a file";
        kill(pid, SIGSTOP);
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "artexport ended before it could be stopped";
        EXPECT_EQ(private_folders_in(scratch / "out").size(), 1u);
        kill(pid, signal_number);
        kill(pid, SIGCONT);
        do {
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        } while (!WIFEXITED(status) && !WIFSIGNALED(status));
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal_number);

        EXPECT_TRUE(private_folders_in(scratch / "out").empty());
        const std::vector<std::string> left = export_test::files_under(scratch / "out");
        EXPECT_EQ(left.size(), files.size());
        int changed = 0;
        for (const std::string& leaf : left) {
            const auto file = files.find(leaf);
            changed += file == files.end() || test_support::read_file(scratch / "out" / leaf) != file->second;
        }
        EXPECT_EQ(changed, 0) << "files that are not what the library gives";
    }
}

}  // namespace
