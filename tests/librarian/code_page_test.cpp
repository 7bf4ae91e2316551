// Names from the user's charset into the PC's code page 437 and back, and the characters refused.
#include <gtest/gtest.h>

#include <string>

#include "code_page.h"

namespace {

// code_page_name returns whether the name can be stored and fills either the stored bytes or the
// reason. The charset decides how the same byte is read: 0xE9 is é in ISO-8859-1 and is stored as
// 0x82, but followed by a plain t it is no character in UTF-8.
TEST(CodePageName, StoresEachCharacterAsTheByteThePcShowsItAs)
{
    const struct {
        const char* charset;
        // A hex escape swallows every hex digit after it, so text that goes on with a letter from
        // a to f needs a split literal, as in "\xC3\x91" "and".
        std::string text;
        bool taken;
        // The stored bytes when the name is taken, otherwise the whole refusal. It is compared for
        // equality, so a change of wording in the message fails the row.
        std::string stored_or_why;
    } cases[] = {
        {"UTF-8", "BIG DOG", true, "BIG DOG"},
        {"UTF-8", "\xC3\x84\xC3\x96\xC3\x9C caf\xC3\xA9", true, "\x8E\x99\x9A caf\x82"},  // ÄÖÜ café
        {"UTF-8", "\xC3\x91" "and\xC3\xBA \xC2\xBD", true, "\xA5" "and\xA3 \xAB"},              // Ñandú ½
        {"UTF-8", "\xE2\x96\x91\xCE\xA3", true, "\xB0\xE4"},                                 // a shade, Σ
        {"ISO-8859-1", "\xC4\xD6\xDC caf\xE9", true, "\x8E\x99\x9A caf\x82"},
        {"utf8", "\xC3\xA9t\xC3\xA9", true, "\x82t\x82"},  // as some systems name UTF-8
        // The C locale's names are read as UTF-8.
        {"ANSI_X3.4-1968", "\xC3\xA9t\xC3\xA9", true, "\x82t\x82"},
        {"ANSI_X3.4-1968", "PLAIN", true, "PLAIN"},
        {"", "\xC3\xA9", true, "\x82"},
        // What the code page lacks, and what is no character at all.
        {"UTF-8", "snow \xE2\x98\x83", false,
         "a name cannot hold '\xE2\x98\x83' (U+2603): the PC's code page 437 has no such character"},
        {"UTF-8", "\xC5\x93uvre", false, "a name cannot hold '\xC5\x93' (U+0153): the PC's code page 437 has no such character"},
        {"UTF-8", "\xF0\x9F\x90\xB1", false,
         "a name cannot hold '\xF0\x9F\x90\xB1' (U+1F431): the PC's code page 437 has no such character"},
        {"ISO-8859-1", "\xD8", false, "a name cannot hold '\xD8' (U+00D8): the PC's code page 437 has no such character"},
        {"UTF-8", "\xE9t\xE9", false, "a name cannot hold the byte 0xE9: it is no character in UTF-8"},
        {"UTF-8", "caf\xC3", false, "a name cannot hold the byte 0xC3: it is no character in UTF-8"},
        {"ANSI_X3.4-1968", "\xE9t\xE9", false, "a name cannot hold the byte 0xE9: it is no character in UTF-8"},
        {"NO-SUCH-CHARSET", "\xE9", false,
         "names in the locale's charset NO-SUCH-CHARSET cannot be turned into the PC's code page 437"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + ": '" + c.text + "'");
        std::string stored;
        std::string why;
        // Asserted, because the next line picks the string to compare by the expected answer. A
        // wrong answer ends the test here, and the later rows do not run.
        ASSERT_EQ(code_page_name(c.text, c.charset, stored, why), c.taken) << why;
        EXPECT_EQ(c.taken ? stored : why, c.stored_or_why);
    }
}

// The way back has no refusal: locale_name returns only a string, and a character the charset
// lacks becomes a question mark, so three box drawing bytes give three of them.
TEST(CodePageName, AStoredNameIsShownInTheLocalesCharacters)
{
    const struct {
        const char* charset;
        std::string stored;
        std::string shown;
    } cases[] = {
        {"UTF-8", "\x8E\x99\x9A caf\x82", "\xC3\x84\xC3\x96\xC3\x9C caf\xC3\xA9"},
        {"ANSI_X3.4-1968", "\x82t\x82", "\xC3\xA9t\xC3\xA9"},
        {"ISO-8859-1", "\x8E\x99\x9A caf\x82", "\xC4\xD6\xDC caf\xE9"},
        {"ISO-8859-1", "\xC9\xCD\xBB", "???"},  // box drawing, which Latin-1 lacks
        {"UTF-8", "CAT", "CAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + ": '" + c.stored + "'");
        EXPECT_EQ(locale_name(c.stored, c.charset), c.shown);
    }
}

}  // namespace
