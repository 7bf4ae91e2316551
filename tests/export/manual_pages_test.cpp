// The manual pages: installed with the programs, read by man without a warning, and each page in step
// with its program's --help.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "export_test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::RunResult;

// Checks the manual pages from two sides. The first test installs the build into a scratch prefix
// and has man format each installed page, which must bring no complaint. The second runs each
// program with --help, collects the long options from its output and looks each of them up in the
// roff source of the page. Both need the programs built beforehand.
TEST(ManualPages, InstallWithTheProgramsAndReadWithoutAWarning)
{
    test_support::ScratchDir scratch;
    RunOptions install;
    install.args = {"--install", ARTSPLIT_BUILD_DIR, "--prefix", scratch.path().string()};
    const RunResult installed = test_support::run_program(ARTEXPORT_CMAKE, install);
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;

    for (const char* program : {"artsplit", "picshow", "artexport", "artlib"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(fs::is_regular_file(scratch / "bin" / program));
        const fs::path page = scratch.path() / "share" / "man" / "man1" / (std::string(program) + ".1");
        ASSERT_TRUE(fs::is_regular_file(page));

        RunOptions man;
        man.args = {"--warnings", "-l", page.string()};
        // The fixed width keeps line breaks independent of the terminal. An empty
        // MAN_KEEP_FORMATTING counts as unset, so the output is plain text in which the headings
        // can be found.
        man.env = {{"MANWIDTH", "80"}, {"MAN_KEEP_FORMATTING", ""}};
        const RunResult shown = test_support::run_program("/usr/bin/man", man);
        EXPECT_EQ(shown.exit_code, 0);
        // Formatting warnings go to the error stream and need not change the exit code, so both
        // are checked.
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
        // The group leaves out the leading dashes, and the match ends at an equals sign, a comma
        // or a space.
        const std::regex long_option("--([a-z][a-z-]*)");
        for (auto it = std::sregex_iterator(shown.out.begin(), shown.out.end(), long_option); it != std::sregex_iterator();
             ++it) {
            // The set merges an option that the help mentions several times.
            options.insert((*it)[1]);
        }
        // Without this lower bound, a help text in which the pattern finds nothing would pass the
        // loop below unchecked.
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

}  // namespace
