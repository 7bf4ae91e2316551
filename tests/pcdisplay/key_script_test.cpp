// The keys script: every kind of token and the codes read_key gives for it, and the tokens refused.
#include "key_script.h"

#include <gtest/gtest.h>

namespace {

using Codes = std::vector<std::uint8_t>;

struct ScriptCase {
    const char* script;
    Codes codes;
};

// PC codes: ESC 27, ENTER 13, TAB 9, BACKSPACE 8; extended keys 0 then the scan code, arrows 0x48
// (up) 0x50 (down) 0x4B (left) 0x4D (right), HOME 0x47, PGUP 0x49, END 0x4F, PGDN 0x51, INS 0x52,
// DEL 0x53, F1 0x3B to F10 0x44.
const ScriptCase script_cases[] = {
    {"P", {80}},
    {"p", {112}},
    {"7", {55}},
    {"*", {42}},
    {"#", {35}},
    {"~", {126}},
    {"ESC", {27}},
    {"ENTER", {13}},
    {"SPACE", {32}},
    {"TAB", {9}},
    {"BACKSPACE", {8}},
    {"UP", {0, 0x48}},
    {"DOWN", {0, 0x50}},
    {"LEFT", {0, 0x4B}},
    {"RIGHT", {0, 0x4D}},
    {"PGUP", {0, 0x49}},
    {"PGDN", {0, 0x51}},
    {"HOME", {0, 0x47}},
    {"END", {0, 0x4F}},
    {"INS", {0, 0x52}},
    {"DEL", {0, 0x53}},
    {"F1", {0, 0x3B}},
    {"F2", {0, 0x3C}},
    {"F9", {0, 0x43}},
    {"F10", {0, 0x44}},
    {"#0", {0}},
    {"#65", {65}},
    {"#027", {27}},
    {"#255", {255}},
    {"#0x1b", {27}},
    {"#0X1B", {27}},
    {"#0xff", {255}},
    {"", {}},
    {"   \t ", {}},
    {"  a\tDOWN  #13\n B ", {97, 0, 0x50, 13, 66}},
    {"#0 #80", {0, 0x50}},
};

TEST(KeyScript, EachTokenGivesThePcCodesOfItsKey)
{
    for (const ScriptCase& c : script_cases) {
        SCOPED_TRACE(std::string("script \"") + c.script + "\"");
        KeyScriptError error;
        std::optional<Codes> codes = parse_key_script(c.script, &error);
        ASSERT_TRUE(codes.has_value()) << "refused token " << error.token;
        EXPECT_EQ(*codes, c.codes);
    }
}

struct BadCase {
    const char* script;
    const char* token;
    bool out_of_range;
};

const BadCase bad_cases[] = {
    {"esc", "esc", false},            // names are written in capitals
    {"Enter", "Enter", false},
    {"F11", "F11", false},
    {"F0", "F0", false},
    {"ab", "ab", false},
    {"a ESCAPE b", "ESCAPE", false},  // the first bad token is named, whatever comes before
    {"\xc3\xa9", "\xc3\xa9", false},  // a letter outside ASCII is no single printable character
    {"#x1", "#x1", false},
    {"#0x", "#0x", false},
    {"#12a", "#12a", false},
    {"#-1", "#-1", false},
    {"#+5", "#+5", false},
    {"#0xg", "#0xg", false},
    {"#256", "#256", true},
    {"#0x100", "#0x100", true},
    {"#99999999999999999999", "#99999999999999999999", true},
};

TEST(KeyScript, AnUnknownTokenOrACodeOutOfRangeIsRefusedByName)
{
    for (const BadCase& c : bad_cases) {
        SCOPED_TRACE(std::string("script \"") + c.script + "\"");
        KeyScriptError error;
        EXPECT_FALSE(parse_key_script(c.script, &error).has_value());
        EXPECT_EQ(error.token, c.token);
        EXPECT_EQ(error.out_of_range, c.out_of_range);
    }
}

TEST(KeyScript, TheRefusalNamesTheSettingTheTokenAndWhatItTakes)
{
    std::string unknown = describe_key_script_error({"FOO", false});
    EXPECT_EQ(unknown.rfind("PCDISPLAY_KEYS: unknown key \"FOO\" (takes ", 0), 0u) << unknown;
    for (const char* named : {"printable character", "ESC", "PGDN", "F1 to F10", "#N", "0 to 255"}) {
        EXPECT_NE(unknown.find(named), std::string::npos) << named << " missing from: " << unknown;
    }
    std::string range = describe_key_script_error({"#300", true});
    EXPECT_EQ(range.rfind("PCDISPLAY_KEYS: code out of range \"#300\" (takes ", 0), 0u) << range;
    EXPECT_EQ(range.find('\n'), std::string::npos);
}

TEST(KeyScript, AZeroCodeTakesTheNextCodeAsItsScanCode)
{
    std::vector<KeyStroke> keys = keystrokes_from_codes({65, 0, 0x50, 0, 27, 0});
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_FALSE(keys[0].is_extended());
    EXPECT_EQ(keys[0].code, 65);
    EXPECT_TRUE(keys[1].is_extended());
    EXPECT_EQ(keys[1].scan, 0x50);
    EXPECT_TRUE(keys[2].is_extended());
    EXPECT_EQ(keys[2].scan, 27);
    EXPECT_TRUE(keys[3].is_extended());  // a 0 at the very end: the ESC that follows the script
    EXPECT_EQ(keys[3].scan, 27);
}

}  // namespace
