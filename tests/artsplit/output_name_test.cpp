// Tests of the output base name that the browse loop forms from a clip name.
#include "browse_loop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* clip_name;
    const char* base;
};

TEST(OutputBaseName, CutsAtTheFirstDotBlankOrAsteriskWithinEightCharacters)
{
    const NameCase cases[] = {
        {"BIG DOG", "BIG"},
        {"HAPPY.BIRTHDAY", "HAPPY"},
        {"SANTA", "SANTA"},
        {"MOUNTAINS", "MOUNTAIN"},
        {"ABCDEFGH", "ABCDEFGH"},
        {"ABCDEFGH.X", "ABCDEFGH"},
        {"STAR*", "STAR"},
        {"A*B", "A"},
        {"", ""},
        // Cut characters that lead the name stay in it; the next one ends it.
        {" CAT", " CAT"},
        {" CAT DOG", " CAT"},
        {".CAKE", ".CAKE"},
        {"..TWO.DOTS", "..TWO"},
        {"*", "*"},
        {"* STAR", "* STAR"},
        {"  ", "  "},
        {"        NINTH", "        "},  // eight blanks: the cut comes before any other character
        {"cat", "cat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.clip_name + "\"");
        char base[output_base_name_size] = "garbage";
        form_output_base_name(c.clip_name, base);
        EXPECT_STREQ(base, c.base);
    }
}

TEST(OutputBaseName, FolderSeparatorsBecomeUnderscores)
{
    const NameCase cases[] = {
        {"CAT/DOG", "CAT_DOG"},
        {"A\\B", "A_B"},
        {"C:CLIP", "C_CLIP"},
        {"..\\..\\X", ".._"},       // the dot after the first backslash ends it
        {"/ETC/PASSWD", "_ETC_PAS"},
        {"//", "__"},
        {"DOG/ CAT", "DOG_"},
        {".\\X", "._X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.clip_name + "\"");
        char base[output_base_name_size] = "garbage";
        form_output_base_name(c.clip_name, base);
        EXPECT_STREQ(base, c.base);
    }
}

}  // namespace
