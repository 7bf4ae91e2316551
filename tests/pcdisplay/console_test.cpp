// The console: the command interpreter's DIR, line input, the bell and the error report, through the
// test program's real standard streams.
#include "probe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "dos_files.h"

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

TEST_F(CommandInterpreter, DirShowsControlBytesInNamesEscaped)
{
    file("ESC\x1b[2J.pic", 4);
    file("bel\x07.pic", 1);
    file("c1\xc2\x9b.pic", 2);
    file("caf\xc3\xa9.pic", 3);  // UTF-8 that is no control stays as it is
    EXPECT_EQ(run("dir *.pic /w"),
              (Lines{"Alpha.PIC       bel\\x07.pic     beta.pic        c1\\xC2\\x9B.pic  caf\xc3\xa9.pic",
                     "delta.PIC       Epsilon.pic     ESC\\x1B[2J.pic  GAMMA.Pic       zeta.pIc",
                     "       10 file(s)           38 bytes", "result 0"}));
    EXPECT_EQ(run("dir e*.pic"), (Lines{"Epsilon.pic              1", "ESC\\x1B[2J.pic           4",
                                        "        2 file(s)            5 bytes", "result 0"}));
    EXPECT_EQ(run("dir *.pic /\x1b"), (Lines{"Too many parameters - /\\x1B", "result -1"}));
}

TEST_F(CommandInterpreter, NoShellEverSeesTheCommand)
{
    EXPECT_EQ(run("dir *.pic; touch pwned"), (Lines{"Too many parameters - touch", "result -1"}));
    EXPECT_EQ(run("echo $(touch pwned)"), (Lines{"Bad command or file name", "result -1"}));
    EXPECT_FALSE(fs::exists(scratch / "pwned"));
}

struct LineCase {
    std::string input;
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
    // Reading a line stops after 4096 bytes of it; the rest is the next line.
    {std::string(4095, 'x') + "\n", 4, {"line too_long [xxx]", "line end []", "line end []"}},
    {std::string(4096, 'x') + "\n", 4, {"line too_long [xxx]", "line ok []", "line end []"}},
    {std::string(4096, 'x') + "ab\n", 4, {"line too_long [xxx]", "line ok [ab]", "line end []"}},
    {std::string(4096 + 4096, 'x') + "abc", 4, {"line too_long [xxx]", "line too_long [xxx]", "line ok [abc]"}},
    // A buffer larger than the bound takes its whole line.
    {std::string(5000, 'x') + "\r\nab\n", 5001,
     {"line ok [" + std::string(5000, 'x') + "]", "line ok [ab]", "line end []"}},
};

TEST(LineInput, ALineLosesItsNewlineAndALineTooLongIsCutAndDropped)
{
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(testing::PrintToString(c.input.substr(0, 40)) + " (" + std::to_string(c.input.size()) +
                     " bytes) into " + std::to_string(c.size));
        test_support::RunOptions options;
        options.stdin_text = c.input;
        std::string size = std::to_string(c.size);
        auto result = probe::run({"readline", size, "readline", size, "readline", size}, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(probe::lines_of(result.out), c.out);
    }
}

TEST(LineInput, AnInputThatNeverEndsALineGivesLinesTooLong)
{
    test_support::RunOptions options;
    options.stdin_file = "/dev/zero";
    options.timeout_seconds = 20;  // a read that never stops is killed, and fails here
    auto result = probe::run({"readline", "66", "readline", "66"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(probe::lines_of(result.out), (Lines{"line too_long []", "line too_long []"}));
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

TEST(ConsoleOutput, TheErrorReportShowsControlBytesOfTheNameEscaped)
{
    auto result = probe::run({"error", "\x1b]0;X\x07\x1b[?1049h.PIC"});
    EXPECT_EQ(result.err, "\\x1B]0;X\\x07\\x1B[?1049h.PIC: No such file or directory\n");
}

// What the display is told of: each error report's line as it went to standard error, without its
// newline, and each bell; after both have gone out on their streams.
std::vector<std::string> told_lines;
int told_bells = 0;
std::string error_stream_when_told;

TEST(ConsoleOutput, TheDisplayIsToldOfEachErrorReportAndBellOnceTheyAreOut)
{
    told_lines.clear();
    told_bells = 0;
    set_console_listeners({[](std::string_view line) {
                               std::fflush(stderr);
                               error_stream_when_told = testing::internal::GetCapturedStderr();
                               testing::internal::CaptureStderr();
                               told_lines.emplace_back(line);
                           },
                           [] { ++told_bells; }});
    testing::internal::CaptureStderr();
    report_error("CAT.PCX", EISDIR);
    EXPECT_EQ(error_stream_when_told, "CAT.PCX: Is a directory\n");
    report_error("\x1b[2J.PCX", ENOSPC);
    EXPECT_EQ(error_stream_when_told, "\\x1B[2J.PCX: No space left on device\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");   // nothing more after the line
    testing::internal::CaptureStdout();
    sound_bell();
    std::string bell = testing::internal::GetCapturedStdout();
    set_console_listeners({});
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    report_error("NOBODY.PCX", ENOENT);   // told to nobody any more
    sound_bell();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x07");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "NOBODY.PCX: No such file or directory\n");

    EXPECT_EQ(told_lines, (std::vector<std::string>{"CAT.PCX: Is a directory", "\\x1B[2J.PCX: No space left on device"}));
    EXPECT_EQ(bell, "\x07");
    EXPECT_EQ(told_bells, 1);
}

TEST(ConsoleOutput, AFileThatIsNoFileToReadHasAMessageOfItsOwn)
{
    EXPECT_STREQ(error_text(error_not_regular_file), "not a regular file");
    // The code is none of the system's, whose messages stay as they are.
    EXPECT_EQ(std::string(std::strerror(error_not_regular_file)).rfind("Unknown error", 0), 0u);
    EXPECT_STREQ(error_text(ENOENT), "No such file or directory");
}

struct ShownCase {
    std::string name;
    std::string on_utf8;   // shown where the output is UTF-8
    std::string on_8_bit;  // shown elsewhere
    std::string in_ascii;  // shown in printable ASCII alone, as artexport lists clips
};

TEST(ShownName, ControlBytesBecomeHexEscapesAndEverythingElseStaysOrInAsciiEveryOtherByte)
{
    const ShownCase cases[] = {
        {"CAT.PCX", "CAT.PCX", "CAT.PCX", "CAT.PCX"},
        {"", "", "", ""},
        {"BIG DOG ~!*?", "BIG DOG ~!*?", "BIG DOG ~!*?", "BIG DOG ~!*?"},
        {"\x1b]0;X\x07", "\\x1B]0;X\\x07", "\\x1B]0;X\\x07", "\\x1B]0;X\\x07"},
        {"\x1b[?1049h", "\\x1B[?1049h", "\\x1B[?1049h", "\\x1B[?1049h"},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b", "a\\x00b"},
        {"\x01\x1f\x20\x7e\x7f", "\\x01\\x1F ~\\x7F", "\\x01\\x1F ~\\x7F", "\\x01\\x1F ~\\x7F"},
        {"\n\r\t", "\\x0A\\x0D\\x09", "\\x0A\\x0D\\x09", "\\x0A\\x0D\\x09"},
        // Lone bytes 128-159 are C1 controls to an 8-bit terminal and no character in UTF-8.
        {"\x80\x9f\xa0\xff", "\\x80\\x9F\xa0\xff", "\\x80\\x9F\xa0\xff", "\\x80\\x9F\\xA0\\xFF"},
        // U+0080 to U+009F: C1 controls to a UTF-8 terminal; to an 8-bit one, their second byte.
        {"\xc2\x80\xc2\x9b\xc2\x9f", "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F", "\xc2\\x80\xc2\\x9B\xc2\\x9F",
         "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F"},
        // UTF-8 letters and signs stay whole on a UTF-8 terminal, also where a byte is 128-159.
        {"\xc2\xa0\xc3\xa9\xd0\xaf", "\xc2\xa0\xc3\xa9\xd0\xaf", "\xc2\xa0\xc3\xa9\xd0\xaf", "\\xC2\\xA0\\xC3\\xA9\\xD0\\xAF"},
        {"\xe2\x82\xac \xc3\x9b \xf0\x9f\x98\x80", "\xe2\x82\xac \xc3\x9b \xf0\x9f\x98\x80",
         "\xe2\\x82\xac \xc3\\x9B \xf0\\x9F\\x98\\x80", "\\xE2\\x82\\xAC \\xC3\\x9B \\xF0\\x9F\\x98\\x80"},
        // Bytes that only look like UTF-8: an overlong form, a surrogate, a character cut short.
        {"\xc0\x9b \xed\xa0\x80 \xe2\x82", "\xc0\\x9B \xed\xa0\\x80 \xe2\\x82", "\xc0\\x9B \xed\xa0\\x80 \xe2\\x82",
         "\\xC0\\x9B \\xED\\xA0\\x80 \\xE2\\x82"},
        {"\xc2", "\xc2", "\xc2", "\\xC2"},  // a lead byte at the end
        {"\\x41", "\\x41", "\\x41", "\\x41"},  // a backslash stays
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(shown_name(c.name, true), c.on_utf8);
        EXPECT_EQ(shown_name(c.name, false), c.on_8_bit);
        EXPECT_EQ(shown_name_ascii(c.name), c.in_ascii);
    }
}

}  // namespace
