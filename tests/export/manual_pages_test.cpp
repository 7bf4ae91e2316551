// The manual pages: installed with the programs, read by man without a warning, and each page in step
// with its program's --help.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iomanip>
#include <regex>
#include <sstream>
#include <set>
#include <string>

#include "export_test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunResult;

// The bytes go over unchanged, newlines included, so the searches below can anchor on "\n".
std::string text_of(const fs::path& file)
{
    const test_support::Bytes bytes = test_support::read_file(file);
    return std::string(bytes.begin(), bytes.end());
}

// The date of the release in the Debian changelog (its first " -- NAME <MAIL>  DATE" line), as
// YYYY-MM-DD; empty when there is none.
std::string release_date()
{
    // Read from the source tree; if no line there fits, the result is empty and the caller's check
    // for ten characters fails.
    std::istringstream changelog(text_of(fs::path(ARTSPLIT_SOURCE_DIR) / "packaging" / "changelog"));
    for (std::string line; std::getline(changelog, line);) {
        // The mark is ">" and two spaces, so date + 3 is the first letter of the weekday. A line
        // ending in ">  Tue, 05 Mar 2024 10:00:00 +0000" gives 2024-03-05.
        const std::size_t date = line.find(">  ");
        // rfind from position 0 asks whether the line starts with " -- "; a line of the entry's
        // text that happens to hold ">  " is passed over.
        if (line.rfind(" -- ", 0) == 0 && date != std::string::npos) {
            std::tm when{};
            // Parsing stops after the year: the time and zone are left unread, so the day stays as
            // written and is not moved to another zone.
            std::istringstream(line.substr(date + 3)) >> std::get_time(&when, "%a, %d %b %Y");
            std::ostringstream out;
            out << std::put_time(&when, "%Y-%m-%d");
            return out.str();
        }
    }
    return "";
}

TEST(ManualPages, InstallWithTheProgramsAndReadWithoutAWarning)
{
    test_support::ScratchDir scratch;
    RunOptions install;
    // The prefix puts the whole installation under the scratch folder, so the test needs a
    // finished build but leaves the system's own folders alone.
    install.args = {"--install", ARTSPLIT_BUILD_DIR, "--prefix", scratch.path().string()};
    const RunResult installed = test_support::run_program(ARTEXPORT_CMAKE, install);
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;

    for (const char* program : {"artsplit", "picshow", "artexport", "artlib", "artsplit-thumbnailer"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(fs::is_regular_file(scratch / "bin" / program));
        const fs::path page = scratch.path() / "share" / "man" / "man1" / (std::string(program) + ".1");
        // A missing page ends the whole test here, not only this program's round.
        ASSERT_TRUE(fs::is_regular_file(page));

        RunOptions man;
        // With -l man reads this very file rather than searching for an installed page of that
        // name; the warnings come on stderr, which has to be empty below.
        man.args = {"--warnings", "-l", page.string()};
        // The fixed width keeps the terminal's size from changing how lines break. An empty
        // MAN_KEEP_FORMATTING counts as unset: man then drops overstriking from piped output, and
        // headings such as NAME can be found as plain text.
        man.env = {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}};
        const RunResult shown = test_support::run_program("/usr/bin/man", man);
        EXPECT_EQ(shown.exit_code, 0);
        EXPECT_EQ(shown.err, "");
        EXPECT_NE(shown.out.find("NAME"), std::string::npos);
        EXPECT_NE(shown.out.find("SEE ALSO"), std::string::npos);
    }
}

TEST(ManualPages, EachPageTellsEveryOptionOfItsProgramsHelp)
{
    struct PageCase {
        const char* program;
        fs::path binary;
        std::size_t fewest_options;  // that the help names
    };
    const PageCase cases[] = {
        {"artexport", export_test::artexport_program(), 10},
        {"artsplit", test_support::artsplit_program(), 2},
        {"picshow", test_support::picshow_program(), 2},
        {"artlib", fs::path(ARTSPLIT_BUILD_DIR) / "artlib", 9},
        {"artsplit-thumbnailer", fs::path(ARTSPLIT_BUILD_DIR) / "artsplit-thumbnailer", 3},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.program);
        RunOptions help;
        help.args = {"--help"};
        const RunResult shown = test_support::run_program(c.binary, help);
        ASSERT_EQ(shown.exit_code, 0);
        const test_support::Bytes bytes =
            test_support::read_file(fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "man" / (std::string(c.program) + ".1"));
        const std::string page(bytes.begin(), bytes.end());

        std::set<std::string> options;
        // The match ends at the first character that is neither a small letter nor a minus, so
        // "--sheet=FILE" gives "sheet". Short options are not collected.
        const std::regex long_option("--([a-z][a-z-]*)");
        for (auto it = std::sregex_iterator(shown.out.begin(), shown.out.end(), long_option); it != std::sregex_iterator();
             ++it) {
            options.insert((*it)[1]);
        }
        // Without a least number, a help text in which the pattern finds nothing would pass, as
        // the loop below would have nothing to check.
        ASSERT_GE(options.size(), c.fewest_options);
        for (const std::string& option : options) {
            SCOPED_TRACE(option);
            // In roff a minus is written \-: --sheet-scale stands as \-\-sheet\-scale.
            std::string written = "\\-\\-";
            for (char letter : option) {
                written += letter == '-' ? std::string("\\-") : std::string(1, letter);
            }
            EXPECT_NE(page.find(written), std::string::npos);
        }
    }
}

TEST(ManualPages, ArtexportsPageNamesTheFilesASlashInAClipNameGivesHereAndInARTSPLIT)
{
    // artexport turns "/" into "-", ARTSPLIT's saves into "_": the page tells both, with the very
    // names the programs give.
    test_support::ScratchDir scratch;
    // The second name has a space where the first has a slash: artexport makes "_" of the space
    // and "-" of the slash, so the two files stay apart.
    export_test::write_dat_library(scratch.path(), "ZOO",
                                   {export_test::lopsided_clip("CAT/DOG", 1), export_test::lopsided_clip("CAT DOG", 2)});
    const RunResult exported = export_test::run_artexport({"--quiet", "-o", "png", "ZOO.DAT"}, scratch.path());
    ASSERT_EQ(exported.exit_code, 0) << export_test::describe(exported);
    const RunResult saved =
        test_support::run_program(test_support::artsplit_program(), test_support::headless_options(scratch.path(), {"ZOO.DAT"}, "P ESC"));
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
    std::vector<std::string> names;
    for (const std::string& file : export_test::files_under(scratch.path())) {
        // Leaves out the library's own files and the entry of the png folder; the case of the
        // endings tells artexport's files from ARTSPLIT's.
        if (file.ends_with(".png") || file.ends_with(".PCX")) {
            names.push_back(fs::path(file).filename().string());
        }
    }
    // The order is that of the full paths, taken before the folders were cut off: the PCX file in
    // the scratch folder, then the two under png. A file too many fails as well.
    EXPECT_EQ(names, (std::vector<std::string>{"CAT_DOG.PCX", "CAT-DOG.png", "CAT_DOG.png"}));

    std::string page = text_of(fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "man" / "artexport.1");
    page = std::regex_replace(page, std::regex("\\\\-"), "-");  // roff writes a minus \-
    for (const std::string& name : names) {
        EXPECT_NE(page.find(name), std::string::npos) << name;
    }
}

TEST(ManualPages, EachPageNamesEveryOtherProgramAndAllCarryTheReleaseDate)
{
    const std::string date = release_date();
    ASSERT_EQ(date.size(), 10u) << date;
    std::set<std::string> programs;
    for (const auto& entry : fs::directory_iterator(fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "man")) {
        if (entry.path().extension() == ".1") {
            programs.insert(entry.path().stem().string());
        }
    }
    // The names come from the folder, so a sixth page fails here until this number is raised; the
    // program lists in the tests above need the new name too.
    ASSERT_EQ(programs.size(), 5u);
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        const std::string page = text_of(fs::path(ARTSPLIT_SOURCE_DIR) / "docs" / "man" / (program + ".1"));
        std::smatch head;
        // The match keeps iterators into page, which must therefore outlive head. The group is the
        // quoted text after the section number.
        ASSERT_TRUE(std::regex_search(page, head, std::regex("^\\.TH \\S+ 1 \"([^\"]*)\"")));
        EXPECT_EQ(head[1], date);
        const std::size_t see_also = page.find("\n.SH SEE ALSO\n");
        ASSERT_NE(see_also, std::string::npos);
        // The search for the next heading starts one character on, or it could find this one
        // again. When the section is the last, find gives npos and substr stops at the page's end.
        const std::string section = page.substr(see_also, page.find("\n.SH ", see_also + 1) - see_also);
        for (const std::string& other : programs) {
            // The space before "(1)" closes the name: "artsplit" is not found in a line for
            // "artsplit-thumbnailer".
            const bool named = section.find("\n.BR " + other + " (1)") != std::string::npos;
            // Works both ways: each other program must be named, and a page that names itself
            // fails.
            EXPECT_EQ(named, other != program) << other;
        }
    }
}

}  // namespace
