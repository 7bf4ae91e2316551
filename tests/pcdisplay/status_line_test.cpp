// The status line of the pixel displays: what it keeps of a stream cut into pieces, and how it
// shows a line.
#include <gtest/gtest.h>

#include "status_line.h"

#include <string>
#include <vector>

namespace {

TEST(StatusLine, KeepsTheLastWholeLineHoweverTheStreamIsCut)
{
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        // One entry for each piece, true if at least one newline came in it.
        std::vector<bool> ended;   // what take() says for each piece
        std::string last;
    };
    // In "A: first\nB: sec" the newline ends the first line, so take says true and last gives "A:
    // first"; the unfinished "B: sec" does not replace it.
    const Case cases[] = {
        {"one line", {"CAT.PCX: Is a directory\n"}, {true}, "CAT.PCX: Is a directory"},
        {"cut in the middle", {"CAT.PCX", ": Is a ", "directory\n"}, {false, false, true}, "CAT.PCX: Is a directory"},
        {"two in one piece", {"A: first\nB: second\n"}, {true}, "B: second"},
        {"a line not yet ended", {"A: first\nB: sec"}, {true}, "A: first"},
        {"nothing ended", {"no newline"}, {false}, ""},
        {"carriage return before the newline", {"A: dos\r\n"}, {true}, "A: dos"},
        {"an empty line clears", {"A: first\n", "\n"}, {true, true}, ""},
        {"the newline alone", {"A: first", "\n"}, {false, true}, "A: first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastLine lines;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(lines.take(c.pieces[i]), c.ended[i]) << "piece " << i;
        }
        EXPECT_EQ(lines.last(), c.last);
    }
}

TEST(StatusLine, AnEndlessLineIsKeptOnlyToItsBound)
{
    LastLine lines;
    const std::string piece(4000, 'x');
    // Four million characters without a newline: no line has ended, so each take says false.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(lines.take(piece));
    }
    // The y still belongs to the endless line, and the first newline ends it; "short" is a line of
    // its own and the last.
    EXPECT_TRUE(lines.take("y\nshort\n"));
    EXPECT_EQ(lines.last(), "short");
    EXPECT_TRUE(lines.take(piece + "\n"));
    // 4000 characters came in, and only the first status_line_most are kept.
    EXPECT_EQ(lines.last(), std::string(status_line_most, 'x'));
}

TEST(StatusLine, ShowsPrintableAsciiAloneCutToTheWidth)
{
    struct Case {
        std::string line;
        std::size_t width;
        std::string shown;
    };
    // A tab becomes a space and every other byte outside space to ~ becomes one question mark, so
    // the two bytes of an accented letter give two. The length 3 is passed for "n\0l" because the
    // string would otherwise end at the zero byte.
    const Case cases[] = {
        {"CAT.PCX: Is a directory", 80, "CAT.PCX: Is a directory"},
        {"CAT.PCX: Is a directory", 7, "CAT.PCX"},
        {"CAT.PCX", 0, ""},
        {"a\tb", 10, "a b"},
        {"\x1b[2J\x07\x7f\r", 10, "?[2J???"},
        {"caf\xc3\xa9", 10, "caf??"},
        {std::string("n\0l", 3), 10, "n?l"},
        {" ~", 10, " ~"},
    };
    for (const Case& c : cases) {
        // PrintToString writes control bytes as escapes, so a failing case does not send them to
        // the terminal.
        SCOPED_TRACE(testing::PrintToString(c.line) + " in " + std::to_string(c.width));
        EXPECT_EQ(status_text(c.line, c.width), c.shown);
    }
}

}  // namespace
