// The console: the command interpreter's DIR, line input, the bell and the error report, through the
// test program's real standard streams.
#include "probe.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class CommandInterpreter : public ::testing::Test {
protected:
    test_support::ScratchDir scratch;

    void SetUp() override
    {
        file("Alpha.PIC", 5);
        file("beta.pic", 12);
        file("GAMMA.Pic", 0);
        file("delta.PIC", 3);
        file("Epsilon.pic", 1);
        file("zeta.pIc", 7);
        file("eta.txt", 4);
        file(".hidden.pic", 2);
        fs::create_directory(scratch / "folder.pic");
        fs::create_directory(scratch / "sub");
        file("sub/Inner.PIC", 9);
        file("sub/other.txt", 6);
        fs::create_directory(scratch / "long");
        for (const char* name : {"a.pic", "abcdefghijklmnopqrst.pic", "b.pic", "c.pic", "d.pic"}) {
            file(std::string("long/") + name, 1);
        }
    }

    void file(const std::string& name, std::size_t size)
    {
        test_support::write_file(scratch / name, std::string(size, 'x'));
    }

    Lines run(const std::string& command)
    {
        test_support::RunOptions options;
        options.cwd = scratch.path();
        test_support::RunResult result = probe::run({"run", command}, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return probe::lines_of(result.out);
    }
};

struct CommandCase {
    const char* command;
    Lines out;
};

// Wide form: columns of 16 characters, five to a line. Long form: the name in 15, a blank, the size
// in 10. Names sorted without regard to case; folders and names beginning with a dot left out.
const CommandCase command_cases[] = {
    {"Dir *.pic /W",
     {"Alpha.PIC       beta.pic        delta.PIC       Epsilon.pic     GAMMA.Pic", "zeta.pIc",
      "        6 file(s)           28 bytes", "result 0"}},
    {"dir/w *.PIC",
     {"Alpha.PIC       beta.pic        delta.PIC       Epsilon.pic     GAMMA.Pic", "zeta.pIc",
      "        6 file(s)           28 bytes", "result 0"}},
    {"DIR /w",
     {"Alpha.PIC       beta.pic        delta.PIC       Epsilon.pic     eta.txt", "GAMMA.Pic       zeta.pIc",
      "        7 file(s)           32 bytes", "result 0"}},
    {"dir ?eta.PIC /w", {"beta.pic        zeta.pIc", "        2 file(s)           19 bytes", "result 0"}},
    {"  dIR   sub/*.pic  ", {"Inner.PIC                9", "        1 file(s)            9 bytes", "result 0"}},
    {"dir sub\\*.pic", {"Inner.PIC                9", "        1 file(s)            9 bytes", "result 0"}},
    {"dir sub",
     {"Inner.PIC                9", "other.txt                6", "        2 file(s)           15 bytes", "result 0"}},
    {"dir long/*.pic /w",
     {"a.pic           abcdefghijklmnopqrst.pic        b.pic           c.pic", "d.pic",
      "        5 file(s)            5 bytes", "result 0"}},
    {"dir *.xyz /w", {"File not found", "result 0"}},
    {"dir folder.pic/*.pic", {"File not found", "result 0"}},
    {"dir nowhere/*.pic", {"Path not found", "result 0"}},
    {"dir *.pic /p", {"Invalid switch - /p", "result -1"}},
    {"dir *.pic *.txt", {"Too many parameters - *.txt", "result -1"}},
    {"copy beta.pic x.pic", {"Bad command or file name", "result -1"}},
    {"dirt", {"Bad command or file name", "result -1"}},
    {"   ", {"result 0"}},
};

TEST_F(CommandInterpreter, DirListsTheMatchingFilesAndOtherCommandsAreRefused)
{
    for (const CommandCase& c : command_cases) {
        SCOPED_TRACE(std::string("command \"") + c.command + "\"");
        EXPECT_EQ(run(c.command), c.out);
    }
}

TEST_F(CommandInterpreter, NoShellEverSeesTheCommand)
{
    EXPECT_EQ(run("dir *.pic; touch pwned"), (Lines{"Too many parameters - touch", "result -1"}));
    EXPECT_EQ(run("echo $(touch pwned)"), (Lines{"Bad command or file name", "result -1"}));
    EXPECT_FALSE(fs::exists(scratch / "pwned"));
}

struct LineCase {
    const char* input;
    int size;
    Lines out;
};

const LineCase line_cases[] = {
    {"hello\r\nworld\n", 82, {"line ok [hello]", "line ok [world]", "line end []"}},
    {"abcdef\nxy\n", 4, {"line too_long [abc]", "line ok [xy]", "line end []"}},
    {"abc\n", 4, {"line ok [abc]", "line end []", "line end []"}},
    {"abc\r\n", 4, {"line ok [abc]", "line end []", "line end []"}},
    {"abcd\n", 4, {"line too_long [abc]", "line end []", "line end []"}},
    {"abcd\r\n", 4, {"line too_long [abc]", "line end []", "line end []"}},
    {"last", 82, {"line ok [last]", "line end []", "line end []"}},
    {"\n\n", 82, {"line ok []", "line ok []", "line end []"}},
    {"", 82, {"line end []", "line end []", "line end []"}},
    {"x\n\n", 1, {"line too_long []", "line ok []", "line end []"}},
    {"a b\tc\n", 82, {"line ok [a b\tc]", "line end []", "line end []"}},
};

TEST(LineInput, ALineLosesItsNewlineAndALineTooLongIsCutAndDropped)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)) + " into " + std::to_string(c.size));
        test_support::RunOptions options;
        options.stdin_text = c.input;
        std::string size = std::to_string(c.size);
        auto result = probe::run({"readline", size, "readline", size, "readline", size}, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(probe::lines_of(result.out), c.out);
    }
}

TEST(ConsoleOutput, TheBellIsCharacterSevenWrittenAtOnce)
{
    auto result = probe::run({"bell"});
    EXPECT_EQ(result.out, "before\x07" "after\n");
    // A program that ends at once after the bell, flushing nothing, has sent the bell all the same.
    EXPECT_EQ(probe::run({"ring", "vanish"}).out, "\x07");
}

TEST(ConsoleOutput, TheErrorReportGivesTheTextAndTheSystemsMessageOnTheErrorStream)
{
    auto result = probe::run({"error", "PICTURE.PIC"});
    EXPECT_EQ(result.err, "PICTURE.PIC: No such file or directory\n");
    EXPECT_EQ(result.out, "pending output ");
}

}  // namespace
