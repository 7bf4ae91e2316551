// artexport's pieces on their own: safe file names, unique names, the command line, the one-bit
// picture of a clip and the layout of the catalogue sheet.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "clip_picture.h"
#include "clip_sheet.h"
#include "export_help.h"
#include "export_options.h"
#include "gallery_page.h"
#include "output_formats.h"
#include "safe_names.h"

namespace {

// Holds each helper of the exporter to tables of inputs and exact results, with no files read or
// written. The name tests go from one clip's name to the registry, which remembers earlier claims,
// so there the order of the calls decides the answers. The command line tests parse a list of
// arguments into an options object and an error text. The last tests turn image bytes into one bit
// per pixel and work out a sheet's measurements from clip sizes, label lengths, columns and scale.
// Most table loops set a trace, so a failure tells which row it came from.
struct SafeNameCase {
    std::string clip_name;
    int number;
    std::string expected;
};

TEST(SafeName, KeepsPlainCharactersAndReplacesTheRest)
{
    const SafeNameCase cases[] = {
        {"CAT", 1, "CAT"},
        {"BIG DOG", 2, "BIG_DOG"},
        {"HAPPY.BIRTHDAY", 3, "HAPPY.BIRTHDAY"},
        {"CAT/DOG", 4, "CAT-DOG"},
        {"C:\\MY", 5, "C--MY"},
        {"..", 6, "clip-006"},              // no letter or digit
        {"../../etc/passwd", 7, "_.-..-etc-passwd"},
        {".PROFILE", 8, "_PROFILE"},       // never hidden
        {"-rf", 9, "_rf"},                 // never an option
        {"", 10, "clip-010"},
        {" ", 11, "clip-011"},
        {"***", 12, "clip-012"},
        {"R&D", 13, "R_D"},
        {"A\tB\x01", 14, "A_B_"},
        {"caf\xB3", 15, "caf_"},         // box drawing above 127
        {"x+y_z-1", 16, "x+y_z-1"},
        {"MOUNTAINS IN FOG", 1234, "MOUNTAINS_IN_FOG"},
        {"", 1234, "clip-1234"},
    };
    for (const SafeNameCase& c : cases) {
        SCOPED_TRACE(c.clip_name);
        EXPECT_EQ(make_safe_name(c.clip_name, c.number), c.expected);
    }
}

TEST(SafeName, NamesThatWindowsCannotHoldTakeAnUnderscore)
{
    const SafeNameCase cases[] = {
        {"CON", 1, "CON_"},
        {"con", 2, "con_"},
        {"Prn", 3, "Prn_"},
        {"AUX", 4, "AUX_"},
        {"NUL.txt", 5, "NUL_.txt"},          // a device's name followed by an extension
        {"nul.tar.gz", 6, "nul_.tar.gz"},
        {"com1", 7, "com1_"},
        {"COM9.X", 8, "COM9_.X"},
        {"COM0", 9, "COM0_"},
        {"lpt1", 10, "lpt1_"},
        {"LPT9", 11, "LPT9_"},
        {"prn.", 12, "prn_"},                // a name's last dots, which Windows drops
        {"CON..", 13, "CON__"},
        {"STAR.", 14, "STAR_"},
        {"AUX ", 15, "AUX_"},                // a blank is "_" already
        {"CON.", 16, "CON_"},
        {"CON.TXT.", 17, "CON_.TXT_"},
        // Names that only look like a device's stay as they are.
        {"CONSOLE", 18, "CONSOLE"},
        {"COM10", 19, "COM10"},
        {"LPT", 20, "LPT"},
        {"COM", 21, "COM"},
        {"XCON", 22, "XCON"},
        {"A.CON", 23, "A.CON"},
        {"CON-1", 24, "CON-1"},
        {"CON_", 25, "CON_"},
        {"NUL1", 26, "NUL1"},
    };
    for (const SafeNameCase& c : cases) {
        SCOPED_TRACE(c.clip_name);
        EXPECT_EQ(make_safe_name(c.clip_name, c.number), c.expected);
    }
    EXPECT_EQ(make_numbered_name("CON", 3, 3), "003-CON_");
    // Two clips whose names meet once made safe still get files of their own.
    NameRegistry names;
    EXPECT_EQ(names.claim(make_safe_name("CON", 1), {".png"}), "CON_");
    EXPECT_EQ(names.claim(make_safe_name("con.", 2), {".png"}), "con_-2");
}

// Names are stored in code page 437: its letters above 127 keep their plain ASCII form, its
// symbols and box drawing are "_" as any other byte.
TEST(SafeName, LettersOfTheCodePageKeepTheirAsciiForm)
{
    const SafeNameCase cases[] = {
        {"\x8E\x99\x9A caf\x82", 1, "AOU_cafe"},             // ÄÖÜ café
        {"\x84\x94\x81 \x90t\x82", 2, "aou_Ete"},            // äöü Été
        {"Stra\xE1" "e", 3, "Strasse"},                     // ß
        {"\x92sop \x91ther", 4, "AEsop_aether"},           // Æ, æ
        {"Se\xA4or \xA5", 5, "Senor_N"},                   // ñ, Ñ
        {"\x80\x87\x8F\x86\x98\x9F", 6, "CcAayf"},           // Ç ç Å å ÿ ƒ
        {"\xA0\xA1\xA2\xA3\x83\x88\x8C\x93\x96", 7, "aiouaeiou"},
        {"\xE0\xE2\xE3\xE4\xE9\xEA", 8, "aGpSThO"},           // Greek letters
        {"\x91", 9, "ae"},                                 // a letter alone is a name
        {"\xC9\xCD\xBB BOX \xB0\xDB", 10, "____BOX___"},      // box drawing and blocks
        {"\x03 LOVE", 11, "__LOVE"},                       // the heart of byte 3
        {"\xE3r\xFD", 12, "pr_"},                           // squared is no letter
        {"\x9B\x9C\x9D\xEC", 13, "clip-013"},                // cent, pound, yen, infinity
        {"\x8E.", 14, "A_"},
        {"CON\x8E", 15, "CONA"},
        {"\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E\x8E", 16, "AAAAAAAAAAAAAAAA"},
    };
    for (const SafeNameCase& c : cases) {
        SCOPED_TRACE(c.clip_name);
        EXPECT_EQ(make_safe_name(c.clip_name, c.number), c.expected);
    }
    EXPECT_EQ(make_numbered_name("\x8E", 3, 3), "003-A");
    EXPECT_EQ(make_numbered_name("\xC9\xBB", 4, 3), "004-clip");
    // Ä and ä are one letter to a system that ignores case: their files stay apart.
    NameRegistry names;
    EXPECT_EQ(names.claim(make_safe_name("\x8Epfel", 1), {".png"}), "Apfel");
    EXPECT_EQ(names.claim(make_safe_name("\x84pfel", 2), {".png"}), "apfel-2");
}

// A library's folder is named after its data file, whose name the system gives in UTF-8.
TEST(SafeName, AFolderNameInUtf8KeepsTheLettersOfTheCodePage)
{
    const SafeNameCase cases[] = {
        {"ANIMALS", 1, "ANIMALS"},
        {"\xC3\x84PFEL", 2, "APFEL"},                  // ÄPFEL
        {"caf\xC3\xA9 cr\xC3\xA8me", 3, "cafe_creme"},     // café crème
        {"Stra\xC3\x9F" "e", 4, "Strasse"},             // ß
        {"\xCE\x98\xCE\xA9", 5, "ThO"},                 // Greek that the code page has
        {"\xC3\x90x", 6, "_x"},                        // Ð, which it lacks: one "_"
        {"na\xC3\xAFve-\xE6\x97\xA5", 7, "naive-_"},    // ï, and a character of three bytes
        {"\xF0\x9F\x90\x88" "cat", 8, "_cat"},            // one of four bytes
        {"\xFF\x84" "AB", 9, "__AB"},                   // bytes that begin no character
        {"\xC3", 10, "library-010"},                    // a character cut short
        {"\xE6\x97\xA5\xE6\x9C\xAC", 11, "library-011"},  // no letter the code page has
        {"..", 12, "library-012"},
        {"-rf", 13, "_rf"},
        {"con", 14, "con_"},
    };
    for (const SafeNameCase& c : cases) {
        SCOPED_TRACE(c.clip_name);
        EXPECT_EQ(make_safe_folder_name(c.clip_name, c.number), c.expected);
    }
}

TEST(SafeName, KeepsANulInsideTheNameOutOfTheFileName)
{
    // The length 4 is given because a string made from the bare literal would end at the NUL and
    // lose the C.
    EXPECT_EQ(make_safe_name(std::string("AB\0C", 4), 1), "AB_C");
}

// Zero-padded numbers make an alphabetical listing follow the library's order. The name behind the
// number is cleaned as if it stood alone, so "-rf" still becomes "_rf" although the number now
// comes first, and a name with nothing usable becomes plain "clip" because the number is there
// already.
TEST(SafeName, ANumberedNameListsInLibraryOrderAndStaysSafe)
{
    struct NumberedCase {
        std::string clip_name;
        int number;
        int digits;
        std::string expected;
    };
    const NumberedCase cases[] = {
        {"CAT", 1, 3, "001-CAT"},
        {"BIG DOG", 2, 3, "002-BIG_DOG"},
        {"../../etc/passwd", 7, 3, "007-_.-..-etc-passwd"},
        {"-rf", 9, 3, "009-_rf"},
        {"", 10, 3, "010-clip"},
        {"..", 11, 3, "011-clip"},
        {"CAT", 12, 4, "0012-CAT"},
        {"CAT", 1234, 3, "1234-CAT"},  // more clips than the digits: longer, never cut
    };
    for (const NumberedCase& c : cases) {
        SCOPED_TRACE(c.clip_name + " #" + std::to_string(c.number));
        EXPECT_EQ(make_numbered_name(c.clip_name, c.number, c.digits), c.expected);
    }
    // Three digits are the least, even for no clips; the width grows only when the count needs it,
    // so 999 gives 3 and 1000 gives 4.
    EXPECT_EQ(number_digits(0), 3);
    EXPECT_EQ(number_digits(999), 3);
    EXPECT_EQ(number_digits(1000), 4);
    EXPECT_EQ(number_digits(123456), 6);
}

TEST(GalleryPage, NamesAreTextInUtf8AndLinksAreSafe)
{
    // The bytes of a name are read as code page 437, where each value has a picture of its own:
    // 0x82 is an accented e and 0x01 a smiling face. Markup characters become entities, both kinds
    // of quote included, since a name also goes into an attribute. A NUL, which HTML cannot hold,
    // becomes U+FFFD.
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"CAT & MOUSE", "CAT &amp; MOUSE"},
        {"<script>", "&lt;script&gt;"},
        {"\"quoted\" 'too'", "&quot;quoted&quot; &#39;too&#39;"},
        {"caf\x82", "caf\u00e9"},        // the PC's characters above 127
        {"\x80\xE1\xFF", "\u00c7\u00df\u00a0"},
        {"\x01\x7F", "\u263a\u2302"},  // and below 32
        {std::string("A\0B", 3), "A\ufffdB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html_text(c.name), c.text);
    }
    // A link needs percent codes rather than entities: the plus becomes %2B, while letters,
    // digits, minus, underscore and dot stay as they are.
    EXPECT_EQ(link_to("001-CAT_+x.png"), "001-CAT_%2Bx.png");
    EXPECT_EQ(link_to("a b/\"c\".png"), "a%20b%2F%22c%22.png");

    GalleryPage page("ZOO.DAT  2 clips");
    page.add(1, "<CAT>", "001-_CAT_.png", 88, 52);
    // An empty file name with a size of 0 by 0 stands for a clip without a picture; it must still
    // get its numbered entry in the list.
    page.add(2, "NONE", "", 0, 0);
    const std::string html = page.html();
    EXPECT_NE(html.find("<title>ZOO.DAT  2 clips</title>"), std::string::npos);
    EXPECT_NE(html.find("<a href=\"001-_CAT_.png\"><img src=\"001-_CAT_.png\" width=\"88\" height=\"52\" alt=\"&lt;CAT&gt;\">"),
              std::string::npos) << html;
    // The raw name must appear nowhere in the page, neither in the visible text nor in the alt
    // attribute.
    EXPECT_EQ(html.find("<CAT>"), std::string::npos);
    EXPECT_NE(html.find("<li id=\"clip-2\"><span class=\"number\">2</span>"), std::string::npos) << html;
}

TEST(NameRegistry, NumbersClipsThatWouldShareAFileWhateverTheCase)
{
    NameRegistry registry;
    const std::vector<std::string> png{".png"};
    // Names are compared without regard to case, as some file systems do, but the stem handed back
    // keeps the case it was asked for. "Cat" gets 3 because both "CAT" and "cat-2" are gone by
    // then.
    EXPECT_EQ(registry.claim("CAT", png), "CAT");
    EXPECT_EQ(registry.claim("cat", png), "cat-2");
    EXPECT_EQ(registry.claim("Cat", png), "Cat-3");
    EXPECT_EQ(registry.claim("CAT-2", png), "CAT-2-2");  // "cat-2.png" is taken already
    EXPECT_EQ(registry.claim("DOG", png), "DOG");
}

// A stem is free only if it is free with every one of the extensions given. Checking the first
// alone would let two clips write the same file.
TEST(NameRegistry, AvoidsEveryFileOfTheClipAtOnce)
{
    NameRegistry registry;
    // The BASIC form of "A" is A.basic.pic; a clip called "A.basic" must not take it as its C form.
    EXPECT_EQ(registry.claim("A", {".pic", ".basic.pic"}), "A");
    // "A.basic" with ".pic" would be A.basic.pic, which the claim for "A" already holds through
    // its second extension. The next claim finds "A.basic-2" taken as well and moves on to 3.
    EXPECT_EQ(registry.claim("A.basic", {".pic", ".basic.pic"}), "A.basic-2");
    EXPECT_EQ(registry.claim("A.basic", {".pic", ".basic.pic"}), "A.basic-3");
}

TEST(NameRegistry, LeavesAReservedNameAlone)
{
    NameRegistry registry;
    // A reservation is a whole file name, extension included, whereas a claim is a stem with its
    // extensions. The two meet as "sheet.png", so the extension is compared without case too.
    registry.reserve("Sheet.PNG");
    EXPECT_EQ(registry.claim("sheet", {".png"}), "sheet-2");
}

TEST(NameRegistry, StaysRightWithManyClipsOfOneName)
{
    NameRegistry registry;
    for (int n = 1; n <= 500; ++n) {
        const std::string stem = registry.claim("CAT", {".png"});
        // The first clip has no suffix and the second gets 2, so the suffix is the count of clips
        // so far. The assertion ends the test at the first wrong stem instead of reporting
        // hundreds that follow from it.
        ASSERT_EQ(stem, n == 1 ? std::string("CAT") : "CAT-" + std::to_string(n));
    }
}

// ---- The output formats --------------------------------------------------------------------------

TEST(OutputFormats, EachRowHasANameFilesAndALabelOfItsOwn)
{
    std::set<std::string> names;
    std::set<std::string> extensions;
    std::set<std::string> labels;
    int in_all = 0;
    for (const OutputFormat& format : output_formats()) {
        SCOPED_TRACE(format.name);
        EXPECT_TRUE(names.insert(format.name).second) << "a name of two formats";
        EXPECT_TRUE(extensions.insert(format.extension).second) << "two formats' files of one name";
        EXPECT_TRUE(labels.insert(format.label).second) << "two buttons of one label";
        EXPECT_NE(std::string(format.name), "all");
        EXPECT_EQ(format.extension[0], '.');
        EXPECT_EQ(std::string(format.help).rfind(format.name, 0), 0u) << "--help names it otherwise: " << format.help;
        EXPECT_EQ(find_output_format(format.name), &format);
        in_all += format.in_all ? 1 : 0;
    }
    EXPECT_GT(in_all, 0);
    ASSERT_NE(png_format(), nullptr);
    EXPECT_TRUE(png_format()->in_all);
    EXPECT_EQ(find_output_format("all"), nullptr);
    EXPECT_EQ(find_output_format("PNG"), nullptr);
}

// --help with its lines joined again: its words, a blank between each two.
std::string unwrapped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == ' ') {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += c;
        }
    }
    return out;
}

TEST(OutputFormats, HelpNamesEachFormatAndItsFilesInTheTablesOrder)
{
    std::string listed;
    std::string outside_all;
    std::string files;
    for (const OutputFormat& format : output_formats()) {
        listed += (listed.empty() ? "" : ", ") + std::string(format.help);
        if (!format.in_all) {
            outside_all += (outside_all.empty() ? "" : ", ") + std::string(format.name);
        }
        files += (files.empty() ? "" : ", ") + std::string("NAME") + format.extension;
    }
    const std::string help = unwrapped(usage_text());
    EXPECT_NE(help.find("comma-separated or repeated: " + listed + ", or all (all but " + outside_all + "); png unless"),
              std::string::npos)
        << usage_text();
    EXPECT_NE(help.find("Files are named after the clips: " + files + ". Exit status"), std::string::npos) << usage_text();
    // The list's lines are as wide as the other options' descriptions.
    const std::string& text = usage_text();
    const std::size_t list = text.find("comma-separated or repeated:\n");
    const std::size_t next = text.find("\n  -o, --out DIR");
    ASSERT_LT(list, next);
    std::size_t line = list;
    while ((line = text.find('\n', line)) < next) {
        const std::size_t end = text.find('\n', line + 1);
        EXPECT_EQ(text.compare(line + 1, 24, std::string(24, ' ')), 0);
        EXPECT_LE(end - line - 1, 72u) << text.substr(line + 1, end - line - 1);
        line = end;
    }
}

// ---- The command line ---------------------------------------------------------------------------

// The names of the formats the command line asks for, in its order.
std::vector<std::string> formats_of(std::vector<std::string> arguments)
{
    ExportOptions options;
    std::string error;
    EXPECT_EQ(parse_command_line(arguments, options, error), CommandLine::run) << error;
    std::vector<std::string> names;
    for (ExportFormat format : options.formats) {
        names.emplace_back(format->name);
    }
    return names;
}

TEST(CommandLine, TakesFormatsCommaSeparatedOrRepeatedEachOnce)
{
    using F = std::vector<std::string>;
    EXPECT_EQ(formats_of({"ART.DAT"}), (F{"png"}));
    EXPECT_EQ(formats_of({"--format", "pcx,png", "ART.DAT"}), (F{"pcx", "png"}));
    EXPECT_EQ(formats_of({"-f", "pic", "--format=basic", "-fbsv", "ART.DAT"}), (F{"pic", "basic", "bsv"}));
    EXPECT_EQ(formats_of({"-f", "pcx,pcx", "-f", "pcx", "ART.DAT"}), (F{"pcx"}));
    EXPECT_EQ(formats_of({"-f", "all", "ART.DAT"}), (F{"png", "pcx", "pic", "basic", "bsv"}));
    EXPECT_EQ(formats_of({"--sheet", "s.png", "ART.DAT"}), (F{}));
    EXPECT_EQ(formats_of({"--sheet", "s.png", "-o", "out", "ART.DAT"}), (F{"png"}));
    EXPECT_EQ(formats_of({"--sheet", "s.png", "-s", "2", "ART.DAT"}), (F{"png"}));
    EXPECT_EQ(formats_of({"--sheet", "s.png", "-f", "bsv", "ART.DAT"}), (F{"bsv"}));
    EXPECT_EQ(formats_of({"--list", "ART.DAT"}), (F{}));
}

TEST(CommandLine, ReadsValuesInEveryForm)
{
    ExportOptions options;
    std::string error;
    ASSERT_EQ(parse_command_line({"-o", "out", "--scale=3", "--sheet", "s.png", "--sheet-scale", "1", "--columns=4",
                                  "-q", "--", "-ART.DAT"},
                                 options, error),
              CommandLine::run)
        << error;
    EXPECT_EQ(options.out_dir, "out");
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(options.sheet, "s.png");
    EXPECT_EQ(options.sheet_scale, 1);
    EXPECT_EQ(options.columns, 4);
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.library, "-ART.DAT");
    EXPECT_EQ(options.formats, std::vector<ExportFormat>{find_output_format("png")});
}

TEST(CommandLine, HelpAndVersionWinOverEverythingElse)
{
    ExportOptions options;
    std::string error;
    // No library is named here, which would otherwise be a usage error; the request for help is
    // answered first.
    EXPECT_EQ(parse_command_line({"--help"}, options, error), CommandLine::help);
    EXPECT_EQ(parse_command_line({"-h", "a", "b"}, options, error), CommandLine::help);
    EXPECT_EQ(parse_command_line({"--version"}, options, error), CommandLine::version);
    EXPECT_EQ(parse_command_line({"-V"}, options, error), CommandLine::version);
}

// One refused command line and a piece of the message it must bring. Comparing only a piece leaves
// the rest of the wording free to change.
struct UsageErrorCase {
    std::vector<std::string> arguments;
    std::string message_part;
};

TEST(CommandLine, TakesSeveralLibrariesInTheOrderGiven)
{
    ExportOptions options;
    std::string error;
    ASSERT_EQ(parse_command_line({"B.SHP", "-o", "out", "A.DAT", "--", "-odd.dat"}, options, error), CommandLine::run)
        << error;
    // Libraries may stand before, between and after the options, and their order is kept. The
    // single library field holds the first of them.
    EXPECT_EQ(options.libraries, (std::vector<std::string>{"B.SHP", "A.DAT", "-odd.dat"}));
    EXPECT_EQ(options.library, "B.SHP");
    EXPECT_EQ(options.out_dir, "out");
}

TEST(CommandLine, RefusesWhatItCannotDo)
{
    // The scale rows cover both sides of the range, trailing letters, a minus sign and a number
    // beyond an int, which must all end in the same message about the range. "png," fails on the
    // empty entry after its comma. "s.PDF" shows that the ending picks the kind of sheet whatever
    // its case. In "-lq" the q counts as a value attached to "-l", not as a second option.
    const UsageErrorCase cases[] = {
        {{}, "no clip library"},
        {{"--format", "gif", "A.DAT"}, "unknown format 'gif'"},
        {{"--format", "png,", "A.DAT"}, "unknown format ''"},
        {{"--format"}, "needs a value"},
        {{"--scale", "0", "A.DAT"}, "1 to 64"},
        {{"--scale", "65", "A.DAT"}, "1 to 64"},
        {{"--scale", "2x", "A.DAT"}, "1 to 64"},
        {{"--scale", "-1", "A.DAT"}, "1 to 64"},
        {{"--scale", "99999999999", "A.DAT"}, "1 to 64"},
        {{"--columns", "0", "--sheet", "s.png", "A.DAT"}, "1 to 100"},
        {{"--sheet-scale", "65", "--sheet", "s.png", "A.DAT"}, "1 to 64"},
        {{"--columns", "3", "A.DAT"}, "belongs to --sheet"},
        {{"--sheet-scale", "3", "A.DAT"}, "belongs to --sheet"},
        {{"--list", "--format", "png", "A.DAT"}, "--list writes nothing"},
        {{"--list", "--sheet", "s.png", "A.DAT"}, "--list writes nothing"},
        {{"--list", "--out", "o", "A.DAT"}, "--list writes nothing"},
        {{"--list", "--numbered", "A.DAT"}, "does not go with --numbered"},
        {{"--list", "--gallery", "web", "A.DAT"}, "does not go with --gallery"},
        {{"--gallery", "web", "--out", "o", "A.DAT"}, "does not go with --out"},
        {{"--gallery=", "A.DAT"}, "needs a folder name"},
        {{"--paper", "a4", "--sheet", "s.png", "A.DAT"}, "--paper belongs to a PDF sheet"},
        {{"--dpi", "300", "A.DAT"}, "--dpi belongs to a PDF sheet"},
        {{"--paper", "a5", "--sheet", "s.pdf", "A.DAT"}, "takes a4 or letter, not 'a5'"},
        {{"--dpi", "9", "--sheet", "s.pdf", "A.DAT"}, "10 to 2400"},
        {{"--dpi", "2401", "--sheet", "s.pdf", "A.DAT"}, "10 to 2400"},
        {{"--columns", "3", "--sheet", "s.PDF", "A.DAT"}, "--columns belongs to a PNG sheet"},
        {{"--sheet-scale", "3", "--sheet", "s.pdf", "A.DAT"}, "--sheet-scale belongs to a PNG sheet"},
        {{"--format", "pcx", "--scale", "2", "A.DAT"}, "--scale enlarges PNG files"},
        {{"--sheet", "", "A.DAT"}, "needs a file name"},
        {{"--out=", "A.DAT"}, "needs a folder name"},
        {{"--frobnicate", "A.DAT"}, "unknown option '--frobnicate'"},
        {{"-x", "A.DAT"}, "unknown option '-x'"},
        {{"--list=yes", "A.DAT"}, "takes no value"},
        {{"-lq", "A.DAT"}, "takes no value"},
    };
    for (const UsageErrorCase& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) {
            // Brackets around each argument keep an empty one visible in the trace.
            shown += "[" + a + "] ";
        }
        SCOPED_TRACE(shown);
        // New options and a new message for every row, so that nothing left by an earlier row can
        // make a later one pass.
        ExportOptions options;
        std::string error;
        EXPECT_EQ(parse_command_line(c.arguments, options, error), CommandLine::usage_error);
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
    }
}

// ---- The one-bit picture of a clip ------------------------------------------------------------

TEST(ClipPicture, TakesPixelValueZeroAsInkAndTheOthersAsBackground)
{
    // Two rows of two image bytes: eight pixels a row, values from the left.
    // Row 0: 0 3 0 3 | 1 2 0 0  -> ink at 0, 2, 6, 7.  Row 1: 3 3 3 3 | 3 3 3 0 -> ink at 7.
    const std::uint8_t image[] = {0x33, 0x60, 0xFF, 0xFC};
    // The arguments after the image are the number of rows and the image bytes in a row. One byte
    // holds four pixels of two bits, the leftmost in the highest bits, so 0x33 is 00 11 00 11, the
    // values 0 3 0 3.
    const ClipPicture picture = picture_from_image(image, 2, 2);
    ASSERT_EQ(picture.width, 8);
    ASSERT_EQ(picture.height, 2);
    // The ink has one bit a pixel with the leftmost pixel in the highest bit. Ink at 0, 2, 6 and 7
    // makes 10100011, which is 0xA3.
    ASSERT_EQ(picture.ink, (std::vector<std::uint8_t>{0xA3, 0x01}));

    // An odd number of image bytes: twelve pixels, the last byte of the row half used.
    // 0 0 0 0 | 3 3 3 3 | 0 3 3 0 -> ink at 0 to 3, 8 and 11.
    const std::uint8_t odd[] = {0x00, 0xFF, 0x3C};
    const ClipPicture narrow = picture_from_image(odd, 1, 3);
    ASSERT_EQ(narrow.width, 12);
    // Each row starts on a whole byte, so twelve pixels take two. Pixels 8 to 11 give 1001 and the
    // four unused bits stay 0, which makes 0x90.
    ASSERT_EQ(narrow.ink, (std::vector<std::uint8_t>{0xF0, 0x90}));
}

TEST(ClipPicture, HasNoPixelsWithoutRowsOrWidth)
{
    const std::uint8_t image[4] = {};
    // Only the product is checked: either measure may be zero, as long as no pixels come out.
    EXPECT_EQ(picture_from_image(image, 0, 2).width * picture_from_image(image, 0, 2).height, 0);
    EXPECT_EQ(picture_from_image(image, 3, 0).width * picture_from_image(image, 3, 0).height, 0);
}

// ---- The sheet's layout -----------------------------------------------------------------------

SheetClip clip_of(int number, const std::string& name, int width, int height)
{
    SheetClip clip;
    clip.number = number;
    clip.name = name;
    clip.picture.width = width;
    clip.picture.height = height;
    // Rows are rounded up to whole bytes, as in a real picture: 88 pixels take 11 bytes, so 52
    // rows take 572. The bits can all stay 0, since the layout tests compare measurements and not
    // pixels.
    clip.picture.ink.assign(static_cast<std::size_t>((width + 7) / 8 * height), 0);
    return clip;
}

TEST(SheetLayout, SizesCellsByTheLargestClipAndTheLongestLabel)
{
    // Three standard clips at scale 2: picture area 176 x 104, wider than any label ("3 CCC" is 40
    // pixels). A cell is 8 + 176 + 8 = 192 wide and 8 + 104 + 6 + 8 (label) + 8 = 134 high; the grid
    // begins under the margin (16), the title (16) and its gap (16), at 48.
    const std::vector<SheetClip> clips{clip_of(1, "A", 88, 52), clip_of(2, "BB", 88, 52), clip_of(3, "CCC", 88, 52)};
    // Six is the most columns allowed and 2 the scale for the pictures.
    const SheetLayout three = plan_sheet(clips, "T", 6, 2);
    EXPECT_EQ(three.columns, 3);  // no more columns than clips
    EXPECT_EQ(three.cell_width, 192);
    EXPECT_EQ(three.cell_height, 134);
    EXPECT_EQ(three.width, 16 + 3 * 192 + 2 * 8 + 16);
    EXPECT_EQ(three.height, 48 + 134 + 16);
    // Clips are counted from 0 here, so 2 is the third. Neighbouring cells begin 200 apart: 192
    // for the cell and 8 for the gap.
    EXPECT_EQ(three.cell_left(2), 16 + 2 * 200);
    EXPECT_EQ(three.cell_top(2), 48);

    // With two columns the third clip starts a second row: it is back at the left margin, and its
    // top is one cell of 134 and one gap of 8 further down.
    const SheetLayout two = plan_sheet(clips, "T", 2, 2);
    EXPECT_EQ(two.rows, 2);
    EXPECT_EQ(two.width, 16 + 2 * 192 + 8 + 16);
    EXPECT_EQ(two.height, 48 + 2 * 134 + 8 + 16);
    EXPECT_EQ(two.cell_left(2), 16);
    EXPECT_EQ(two.cell_top(2), 48 + 142);
}

TEST(SheetLayout, WidensCellsForALongLabelAndTheSheetForALongTitle)
{
    // At scale 1 a 16-character name with its number, "12 ABCDEFGHIJKLMNOP", is 19 x 8 = 152
    // pixels: wider than the 88-pixel clip. The picture area is the tallest clip (an SHP 16 x 60).
    std::vector<SheetClip> clips;
    for (int n = 1; n <= 12; ++n) {
        // Clip 5 is the narrowest and also the tallest, so the picture area must take its width of
        // 88 and its height of 60 from different clips.
        clips.push_back(clip_of(n, n == 12 ? "ABCDEFGHIJKLMNOP" : "X", n == 5 ? 16 : 88, n == 5 ? 60 : 52));
    }
    const SheetLayout layout = plan_sheet(clips, "T", 6, 1);
    EXPECT_EQ(layout.content_width, 152);
    EXPECT_EQ(layout.picture_width, 88);
    EXPECT_EQ(layout.picture_height, 60);
    // The long label sets the width of the cell, 8 + 152 + 8, while the picture area stays 88
    // wide.
    EXPECT_EQ(layout.cell_width, 168);
    EXPECT_EQ(layout.cell_height, 8 + 60 + 6 + 8 + 8);

    // A title of 60 characters at 16 pixels each is wider than one cell.
    const SheetLayout titled = plan_sheet({clip_of(1, "A", 88, 52)}, std::string(60, 'T'), 6, 1);
    // The single cell is only 8 + 88 + 8 = 104 wide, so the title's 960 pixels decide the sheet's
    // width.
    EXPECT_EQ(titled.width, 16 + 60 * 16 + 16);
}

// A library far too large for a sheet still gets its size, beyond what an int holds, and is told
// too large; a sheet is too large from one pixel past 1,000,000 either way.
TEST(SheetLayout, TellsTheSizeOfASheetTooLargeForAPngFile)
{
    // Planning from the totals alone spares the test from building millions of clips.
    SheetContents contents;
    contents.clip_count = 3750000;
    contents.widest_picture = 88;
    contents.tallest_picture = 52;
    contents.longest_label = 11;  // "3750000 CAT"
    // One column at scale 64: cells of 8 + 3328 + 6 + 8 + 8 = 3358 pixels, 3366 apart.
    const SheetLayout huge = plan_sheet_from(contents, "T", 1, 64);
    EXPECT_EQ(huge.rows, 3750000);
    // The sum is 12,622,500,056, far past the 2,147,483,647 of a 32-bit int. The products are
    // written in 64 bits so that the expected value does not overflow either.
    EXPECT_EQ(huge.height, 48 + std::int64_t{3750000} * 3358 + std::int64_t{3749999} * 8 + 16);
    EXPECT_FALSE(huge.fits_in_png());

    // Cells of 80 pixels, 88 apart, in one column: 11,363 rows make 1,000,000 pixels.
    contents.widest_picture = 4;
    contents.tallest_picture = 50;
    contents.longest_label = 7;
    for (const std::int64_t clips : {11363, 11364}) {
        contents.clip_count = clips;
        const SheetLayout layout = plan_sheet_from(contents, "T", 1, 1);
        // With 80 for a cell and 8 for a gap, 48 + 80n + 8(n - 1) + 16 comes to 56 + 88n. For
        // 11,363 rows that is exactly 1,000,000, which still fits; one row more makes 1,000,088.
        EXPECT_EQ(layout.height, 56 + clips * 88);
        EXPECT_EQ(layout.fits_in_png(), clips == 11363);
    }
}

TEST(SheetLayout, HoldsTheTitleAloneForALibraryWithoutClips)
{
    const SheetLayout layout = plan_sheet({}, "EMPTY", 6, 2);
    EXPECT_EQ(layout.rows, 0);
    EXPECT_EQ(layout.width, 16 + 5 * 16 + 16);
    // Margin, title and margin only: with no grid below it, the title gets no gap of its own.
    EXPECT_EQ(layout.height, 16 + 16 + 16);
}

}  // namespace
