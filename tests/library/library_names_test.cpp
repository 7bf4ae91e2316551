// The library's base name and the six file names formed from it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "clip_library.h"

namespace {

struct BaseNameCase {
    const char* argument;
    const char* base;
};

TEST(LibraryNames, BaseNameIsCutInTheLastPartOfThePathAtTheFirstDotThatFollowsAnotherCharacter)
{
    const BaseNameCase cases[] = {
        {"ART.DAT", "ART"},
        {"../CLIPS/ART.POG", "../CLIPS/ART"},
        {"..\\CLIPS\\ART.POG", "..\\CLIPS\\ART"},  // DOS folder separators stay as typed
        {"./ART.SHP", "./ART"},
        {".\\ART.SHP", ".\\ART"},
        {"C:/MY.DIR/ART.DAT", "C:/MY.DIR/ART"},    // a dot in a folder's name is part of it
        {"C:\\MY.DIR\\ART.DAT", "C:\\MY"},         // a backslash is part of a file name here
        {"/tmp/x.y/clips.old/ART.DAT", "/tmp/x.y/clips.old/ART"},
        {"x.y/clips.old/art.nam", "x.y/clips.old/art"},
        {"clips.old/ART", "clips.old/ART"},        // no dot in the last part: the whole argument
        {"clips.old/.ART.DAT", "clips.old/.ART"},  // a leading dot of the last part follows nothing
        {"x.y/...ART.DAT", "x.y/...ART"},
        {"x.y/ART..DAT", "x.y/ART"},
        {"x.y/.", "x.y/."},
        {"x.y/", "x.y/"},                          // an empty last part
        {"/ART.DAT", "/ART"},
        {"a.b/c.d\\E.DAT", "a.b/c"},
        {"ART", "ART"},                            // no dot: the whole argument
        {".ART", ".ART"},                          // a leading dot follows nothing
        {"...ART.DAT", "...ART"},                  // leading dots stay
        {"..", ".."},
        {"ART..DAT", "ART"},
        {"ART.", "ART"},
        {"BIG DOG.NAM", "BIG DOG"},
        {"", ""},
    };
    for (const BaseNameCase& c : cases) {
        SCOPED_TRACE(c.argument);
        char base[file_name_size];
        std::memset(base, '#', sizeof base);
        ASSERT_TRUE(form_base_name(c.argument, base));
        EXPECT_STREQ(base, c.base);
    }
}

TEST(LibraryNames, SixNamesTakeTheBaseNameWithUpperCaseExtensions)
{
    LibraryNames names{};
    ASSERT_TRUE(form_library_names("../CLIPS/art.pog", names));
    EXPECT_STREQ(names[LibraryKind::DAT].data, "../CLIPS/art.DAT");
    EXPECT_STREQ(names[LibraryKind::SHP].data, "../CLIPS/art.SHP");
    EXPECT_STREQ(names[LibraryKind::POG].data, "../CLIPS/art.POG");
    EXPECT_STREQ(names[LibraryKind::SHP].names, "../CLIPS/art.SDR");
    EXPECT_STREQ(names[LibraryKind::DAT].names, "../CLIPS/art.NAM");
    EXPECT_STREQ(names[LibraryKind::POG].names, "../CLIPS/art.PNM");
}

TEST(LibraryNames, BaseNameAsLongAsTheLongestPathFitsAndALongerOneIsRefused)
{
    constexpr std::size_t longest_path = PATH_MAX - 1;  // the longest path the system takes
    const std::string longest(longest_path, 'A');
    LibraryNames names{};
    ASSERT_TRUE(form_library_names((longest + ".DAT").c_str(), names));
    EXPECT_EQ(std::string(names[LibraryKind::DAT].data), longest + ".DAT");  // the extension has its room too
    EXPECT_EQ(std::string(names[LibraryKind::POG].names), longest + ".PNM");
    ASSERT_TRUE(form_library_names(std::string(200, 'A').c_str(), names));
    EXPECT_EQ(std::string(names[LibraryKind::SHP].names), std::string(200, 'A') + ".SDR");

    EXPECT_FALSE(form_library_names((std::string(longest_path + 1, 'A') + ".DAT").c_str(), names));
    char base[file_name_size];
    EXPECT_FALSE(form_base_name(std::string(longest_path + 1, 'A').c_str(), base));

    // The folders count towards the length of the base name.
    const std::string folder = "x.y/" + std::string(60, 'F') + "/";
    const std::string fits = folder + std::string(longest_path - folder.size(), 'A');
    ASSERT_TRUE(form_library_names((fits + ".DAT").c_str(), names));
    EXPECT_EQ(std::string(names[LibraryKind::DAT].names), fits + ".NAM");
    EXPECT_FALSE(form_library_names((fits + "A.DAT").c_str(), names));
}

TEST(LibraryNames, LongArgumentWithAShortBaseNameIsAccepted)
{
    // Only the base name goes into the six names; a long extension is cut off.
    const std::string argument = "ART." + std::string(120, 'X');
    LibraryNames names{};
    ASSERT_TRUE(form_library_names(argument.c_str(), names));
    EXPECT_STREQ(names[LibraryKind::DAT].data, "ART.DAT");
}

}  // namespace
