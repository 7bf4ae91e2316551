// Tests of the whole ARTSPLIT program, run as a user runs it through the headless display: a keys
// script in; snapshots, standard output, standard error, saved files and the exit code out.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "font.h"
#include "screen_drawing.h"
#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;
using namespace test_library;

// The C library's text for ENOENT in the default locale. The expected reports append it to a file
// name and a colon, as in "NOPE.DAT: No such file or directory".
const std::string no_such_file = "No such file or directory";
// PATH_MAX counts the terminating null byte, so the longest string is one shorter. One character
// more must give "File name too long", which the failure test checks from the other side.
constexpr std::size_t longest_path = PATH_MAX - 1;  // the longest path the system takes

// The title line makes the first of the seven lines and the literal below the other six. The
// comparisons are exact, so a changed blank or letter in the program's text must be changed here
// too.
std::string usage_lines()
{
    return std::string(title_line) + "\n" +
           "a DAT-SHP-POG file splitter\n"
           "This utility will create individual clips in various formats\n"
           "From The 88 x 52 bitmaps used by PRINTSHOPtm and PRINTMASTERtm.\n"
           "The Input File Name is entered as a Command Line Argument.\n"
           "Both the Data file and the Name file must be available.\n"
           "Usage is \"ARTSPLIT <file.dat-shp-pog>\"\n";
}

// Standard output when the argument itself cannot be opened as a file. When the argument is there
// but another member of its library is missing, the tests expect standard output to be empty
// instead.
std::string title_then_newline() { return std::string(title_line) + "\n"; }

// GoogleTest builds a new fixture for each TEST_F, so tests share no files. Within one test the
// folder is shared by all its runs, so a loop over cases must clear away what the run before left.
// The members are public because the case tables hold lambdas that reach them through a reference.
class ArtsplitProgram : public ::testing::Test {
public:
    ScratchDir dir;

    void put(const std::string& name, const Bytes& bytes) { write_file(dir / name, bytes); }

    // A DAT library ART.DAT / ART.NAM.
    void put_dat_library(const std::vector<Clip>& clips, const std::vector<std::string>& names,
                         const std::string& base = "ART")
    {
        // The names are joined in capitals. Tests that pass small letters, such as art.dat, rely
        // on that difference to show that the program finds files whatever their letter case.
        put(base + ".DAT", dat_file(clips));
        put(base + ".NAM", name_file(names));
    }

    // Runs the program in dir with the keys script and has the snapshots written to dir / "snap".
    // That folder is the same for every run of a test, so a loop that counts frames must remove it
    // before the next run, or frames of an earlier run could be counted.
    RunResult run(const std::vector<std::string>& args, const std::string& keys,
                  const std::map<std::string, std::string>& extra_env = {})
    {
        RunOptions options = headless_options(dir.path(), args, keys, dir / "snap");
        options.env.insert(extra_env.begin(), extra_env.end());
        options.timeout_seconds = 30;
        return run_program(artsplit_program(), options);
    }

    // The frame buffer at each read of a key, in order.
    std::vector<Bytes> snapshots() const { return test_support::snapshots(dir / "snap"); }

    // The files in the working folder other than those the test put there.
    std::set<std::string> files_made(const std::set<std::string>& put_there) const
    {
        // Only the top level is listed, folders included: a file saved inside a subfolder does not
        // show up here, so tests that care about that look there themselves. With ART.DAT and
        // ART.NAM named in put_there, a run that saved one PCX file gives just {"BIG.PCX"}. The
        // set makes the result independent of the order in which the directory is read.
        std::set<std::string> made;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "snap" && put_there.count(name) == 0) made.insert(name);
        }
        return made;
    }
};

// Checks that the clip's bitmap is on the screen from raster 40, centred: ink 0, background 3.
void expect_clip_on_screen(const Bytes& frame, const Clip& clip)
{
    // Half the clip's width in pixels is row_bytes * 8 / 2, taken from the middle at 160. A clip
    // of 11 bytes a row starts at 160 - 44 = 116 and ends at 203; one of 2 bytes starts at 152 and
    // ends at 167.
    const int left = 160 - 4 * clip.row_bytes;
    int wrong = 0;
    for (int y = 0; y < clip.rows; ++y) {
        for (int x = 0; x < clip.row_bytes * 8; ++x) {
            const int expected = clip.ink(x, y) ? 0 : 3;
            // The counter moves only on a mismatch, because && stops before it otherwise, and only
            // the first five are reported. A clip drawn in the wrong place would otherwise give
            // thousands of messages.
            if (frame_pixel(frame, left + x, 40 + y) != expected && wrong++ < 5) {
                ADD_FAILURE() << "clip pixel (" << x << ", " << y << ") on screen at (" << left + x << ", " << 40 + y
                              << ") is " << frame_pixel(frame, left + x, 40 + y) << ", expected " << expected;
            }
        }
    }
}

// Checks that rows 120 to 127 across the panel hold exactly this name, centred on 159, in colour 2.
void expect_name_on_screen(const Bytes& frame, const std::string& name)
{
    const int n = static_cast<int>(name.size());
    // The same as 160 - 4 * n, so the name is centred like the clip. BIG DOG has 7 characters and
    // takes columns 132 to 187; CAT takes 148 to 171.
    const int first = 159 - 4 * n + 1;
    int wrong = 0;
    for (int y = 120; y < 128; ++y) {
        // Every pixel from 1 to 318 is checked, not just those under the name, so remains of a
        // longer name drawn earlier fail the test. Columns 0 and 319 are left out, as they lie
        // outside the panel.
        for (int x = 1; x < 319; ++x) {
            int expected = 3;
            const int column = x - first;
            // To the left of the name column is negative and to its right it is at least 8 * n;
            // both must be plain background. Testing this first also keeps the index into name
            // within its length.
            if (column >= 0 && column < 8 * n) {
                // Eight columns make one character, and the mask drops the top bit, so the code
                // used for the font is from 0 to 127.
                const std::uint8_t code = static_cast<std::uint8_t>(name[static_cast<std::size_t>(column / 8)]) & 0x7F;
                // The font holds eight bytes a character, one for each raster, with the leftmost
                // pixel in the top bit. For the B of BIG DOG (code 66) on raster 121 the byte is 8
                // * 66 + 1 = 529, and the bit for column 0 is 0x80.
                if (rom_font[8 * code + (y - 120)] & (0x80 >> (column % 8))) expected = 2;
            }
            if (frame_pixel(frame, x, y) != expected && wrong++ < 5) {
                ADD_FAILURE() << "name \"" << name << "\": pixel (" << x << ", " << y << ") is " << frame_pixel(frame, x, y)
                              << ", expected " << expected;
            }
        }
    }
}

// ---- The command line and the failures of opening --------------------------------------------

TEST_F(ArtsplitProgram, AnyCountOfArgumentsButOnePrintsTheSevenUsageLines)
{
    // The library is really there, so the usage lines can only come from the count of arguments
    // and not from a file that fails to open.
    put_dat_library({lopsided_clip(1)}, {"ONE"});
    const std::vector<std::vector<std::string>> arg_lists = {{}, {"ART.DAT", "ART.NAM"}, {"a", "b", "c"}};
    for (const auto& args : arg_lists) {
        SCOPED_TRACE(::testing::Message() << args.size() << " arguments");
        const RunResult r = run(args, "");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, usage_lines());
        EXPECT_EQ(r.err, "");
        // A snapshot is taken at each read of a key, so an empty list shows that the program ended
        // without asking for one.
        EXPECT_TRUE(snapshots().empty());
    }
}

// The table also fixes the order of the program's checks. With a monochrome adapter and a missing
// file the report is about the file, so opening comes before the adapter is judged. Every one of
// these failures still ends with exit code 0.
TEST_F(ArtsplitProgram, FailuresToOpenAreReportedAndEndWithExitCodeZero)
{
    // One character over the longest path the system takes, naming files that are there.
    const std::string too_long_argument = path_of_length("ART.DAT", longest_path + 1);
    const std::string too_long_base = path_of_length("ART", longest_path + 1);  // no extension to cut
    struct FailureCase {
        const char* what;
        // Receives the fixture so that a case can put its own files in the folder. It runs after
        // the folder has been emptied and before the program starts.
        std::function<void(ArtsplitProgram&)> setup;
        std::string argument;
        std::string adapter;
        std::string out;
        std::string err;
    };
    // The file named in a report depends on what is missing. With the name file gone it is that
    // file: ART.DAT as argument gives a report on ART.NAM. With the data file gone it is the
    // argument as typed, even when that is ART.NAM, which does exist.
    const std::vector<FailureCase> cases = {
        {"no such file", [](ArtsplitProgram&) {}, "NOPE.DAT", "", title_then_newline(),
         "NOPE.DAT: " + no_such_file + "\n"},
        {"a file with no library beside it",
         [](ArtsplitProgram& t) { t.put("ART.TXT", Bytes{'h', 'i'}); }, "ART.TXT", "", "",
         "ART.TXT: " + no_such_file + "\n"},
        {"a name file with no data file", [](ArtsplitProgram& t) { t.put("ART.NAM", name_file({"ONE"})); },
         "ART.NAM", "", "", "ART.NAM: " + no_such_file + "\n"},
        {"a data file with no name file",
         [](ArtsplitProgram& t) { t.put("ART.DAT", dat_file({lopsided_clip(1)})); }, "ART.DAT", "", "",
         "ART.NAM: " + no_such_file + "\n"},
        {"a monochrome adapter", [](ArtsplitProgram& t) { t.put_dat_library({lopsided_clip(1)}, {"ONE"}); },
         "ART.DAT", "mono", "Sorry... Cga Compatible Displays Only...", ""},
        {"a monochrome adapter and no such file", [](ArtsplitProgram&) {}, "NOPE.DAT", "mono",
         title_then_newline(), "NOPE.DAT: " + no_such_file + "\n"},
        {"a folder", [](ArtsplitProgram& t) { fs::create_directory(t.dir / "LIB"); }, "LIB", "",
         title_then_newline(), "LIB: Is a directory\n"},
        {"an argument one over the path limit",
         [&](ArtsplitProgram& t) { t.put_dat_library({lopsided_clip(1)}, {"ONE"}); }, too_long_argument, "",
         title_then_newline(), too_long_argument + ": File name too long\n"},
        {"a base name one over the path limit",
         [&](ArtsplitProgram& t) { t.put("ART", Bytes{1}); t.put_dat_library({lopsided_clip(1)}, {"ONE"}); },
         too_long_base, "", title_then_newline(), too_long_base + ": File name too long\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder. Files left by the case before, such as a whole
        // ART library, would let a later case open what it must not find.
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        c.setup(*this);
        std::map<std::string, std::string> env;
        // An empty adapter in the table means that the test adds no such variable, which is not
        // the same as setting it to an empty string.
        if (!c.adapter.empty()) env["PCDISPLAY_ADAPTER"] = c.adapter;
        const RunResult r = run({c.argument}, "", env);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(snapshots().empty()) << "no key may be read";
    }
}

TEST_F(ArtsplitProgram, ArgumentOfEightyOneCharactersOpensItsLibrary)
{
    // 77 characters and the four of ".DAT" make the 81 of the test's name. The name file takes the
    // same base, so both members of the library have names of that length.
    const std::string base(77, 'N');
    put_dat_library({lopsided_clip(3)}, {"LONG"}, base);
    const RunResult r = run({base + ".DAT"}, "ESC");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    const auto frames = snapshots();
    ASSERT_EQ(frames.size(), 1u);
    expect_clip_on_screen(frames[0], lopsided_clip(3));
    expect_name_on_screen(frames[0], "LONG");
}

TEST_F(ArtsplitProgram, LibraryByAPathAsLongAsTheSystemTakesOpensAndSavesInTheCurrentFolder)
{
    // The sample library by its own short path: the screens and the save that any path to it gives.
    const fs::path samples = ARTSPLIT_SAMPLES;
    // SPACE goes on to the second clip, P saves it and ESC ends. That makes three reads of a key,
    // hence three snapshots, and one bell for the one save.
    const std::string keys = "SPACE P ESC";
    // A folder of its own, so that the reference's BIG.PCX and snapshots cannot be taken for those
    // of the runs compared with them.
    ScratchDir reference;
    const RunResult shown = run_program(artsplit_program(),
                                        headless_options(reference.path(), {(samples / "ANIMALS.DAT").string()}, keys,
                                                         reference / "snap"));
    // Fatal, because everything below is compared with this run: a faulty reference would make
    // each later comparison meaningless.
    ASSERT_EQ(shown.err, "");
    const auto reference_frames = test_support::snapshots(reference / "snap");
    ASSERT_EQ(reference_frames.size(), 3u);
    const Bytes reference_pcx = read_file(reference / "BIG.PCX");  // the second clip is BIG DOG

    // 189 characters of real folders, then the library's file.
    const std::string folder = nested_folders(dir.path(), 189);
    // The first of the nested folders is the only entry the test itself puts at the top of dir, so
    // it is all that files_made has to leave out.
    const std::string top = folder.substr(0, folder.find('/'));
    fs::copy_file(samples / "ANIMALS.DAT", dir / (folder + "ANIMALS.DAT"));
    fs::copy_file(samples / "ANIMALS.NAM", dir / (folder + "ANIMALS.NAM"));
    struct LongCase {
        const char* what;
        std::string argument;
        std::size_t length;
    };
    // The first length is 189 characters of folders plus the 11 of ANIMALS.DAT, which makes 200.
    // The last case names animals.nam while the file on disk is in capitals, so the search that
    // ignores letter case must work at full path length as well.
    const LongCase cases[] = {
        {"200 characters through folders", folder + "ANIMALS.DAT", 200},
        {"the longest path the system takes", path_of_length(folder + "ANIMALS.DAT", longest_path), longest_path},
        // The data file's name is formed from it, with the same room.
        {"the longest path, naming the name file in small letters", path_of_length(folder + "animals.nam", longest_path),
         longest_path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes sure that the path built really has the length the case is about; a shorter one
        // would pass without ever reaching the limit.
        ASSERT_EQ(c.argument.size(), c.length);
        fs::remove_all(dir / "snap");
        // The save of the case before would otherwise satisfy the checks below even if this run
        // saved nothing.
        fs::remove(dir / "BIG.PCX");
        const RunResult r = run({c.argument}, keys);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "\x07");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(snapshots(), reference_frames);
        // The save keeps its short name in the current folder, away from the library.
        EXPECT_EQ(files_made({top}), std::set<std::string>{"BIG.PCX"});
        // A missing file has already been reported by the comparison of names above, so only a
        // file that exists is read.
        if (fs::exists(dir / "BIG.PCX")) {
            EXPECT_EQ(read_file(dir / "BIG.PCX"), reference_pcx);
        }
        // files_made does not look into folders, so a save made beside the library has to be
        // looked for separately.
        EXPECT_FALSE(fs::exists(dir / (folder + "BIG.PCX")));
    }
}

// ---- --help and --version --------------------------------------------------------------------------

TEST_F(ArtsplitProgram, HelpAndVersionAsTheOneArgumentAnswerAndEndWithZero)
{
    struct HelpCase {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    // Asking for help must not depend on a working display: the answer is expected whatever
    // PCDISPLAY says, with nothing on standard error.
    const HelpCase cases[] = {
        {"--help", {"--help"}, {}},
        {"--help with a display setting it does not take", {"--help"}, {{"PCDISPLAY", "bogus"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args, "", c.env);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        // The seven usage lines first, as without an argument, then the display settings and how a
        // library named --help is opened.
        ASSERT_EQ(r.out.rfind(usage_lines(), 0), 0u) << r.out;
        // The fatal check above guarantees that the output starts with the usage lines, so the cut
        // cannot begin beyond its end.
        const std::string rest = r.out.substr(usage_lines().size());
        EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 2) << rest;
        // The comma after PCDISPLAY is part of the search: without it the longer names such as
        // PCDISPLAY_KEYS would match too, and a missing description of the plain variable would go
        // unnoticed.
        for (const char* word : {"PCDISPLAY,", "PCDISPLAY_KEYS", "PCDISPLAY_SNAPSHOT", "PCDISPLAY_ADAPTER",
                                 "PCDISPLAY_TERMINAL", "--version", "./--help"}) {
            EXPECT_NE(rest.find(word), std::string::npos) << word;
        }
        EXPECT_TRUE(snapshots().empty());
    }

    const RunResult version = run({"--version"}, "", {{"PCDISPLAY", "bogus"}});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("artsplit ") + ARTSPLIT_VERSION_TEXT + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(snapshots().empty());
}

TEST_F(ArtsplitProgram, HelpAndVersionCountOnlyAsTheWholeOneArgument)
{
    // A library whose base name is --help: its own file, and the data and name files beside it.
    put("--help", Bytes{1});
    // Gives --help.DAT and --help.NAM, next to the file --help itself. All cases share these
    // files, so the loop below removes only the snapshots between runs.
    put_dat_library({lopsided_clip(13)}, {"HELPED"}, "--help");
    struct OtherCase {
        std::vector<std::string> args;
        std::string out;
        std::string err;
        bool clip_shown;
    };
    // Help and version are matched exactly, in small letters, and only as the single argument.
    // Anything near them, such as --help= or --versio, is taken as a file name, and with two
    // arguments the count decides first, so the usage lines come out without the extra help.
    const OtherCase cases[] = {
        {{"./--help"}, "", "", true},
        {{"--help", "ART.DAT"}, usage_lines(), "", false},
        {{"--version", "--help"}, usage_lines(), "", false},
        {{"--HELP"}, "", "", true},  // the library, found whatever the case of its letters
        {{"--help="}, title_then_newline(), "--help=: " + no_such_file + "\n", false},
        {{"-h"}, title_then_newline(), "-h: " + no_such_file + "\n", false},
        {{"--versio"}, title_then_newline(), "--versio: " + no_such_file + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        fs::remove_all(dir / "snap");
        // The ESC is offered in every case. Where no clip is expected the empty list of snapshots
        // shows that the program never came to read it.
        const RunResult r = run(c.args, "ESC");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        const auto frames = snapshots();
        if (c.clip_shown) {
            ASSERT_EQ(frames.size(), 1u);
            expect_clip_on_screen(frames[0], lopsided_clip(13));
            expect_name_on_screen(frames[0], "HELPED");
        } else {
            EXPECT_TRUE(frames.empty());
        }
    }
}

// ---- The title screen and the first clip ---------------------------------------------------------

TEST_F(ArtsplitProgram, EscAtOnceLeavesTheTitleScreenWithTheFirstClip)
{
    const Clip first = lopsided_clip(5);
    // The two clips come from different numbers, so showing the wrong one would not pass for the
    // first.
    put_dat_library({first, lopsided_clip(20)}, {"BIG DOG", "CAT"});
    // Any member of the library names it, and letter case does not matter.
    for (const std::string argument : {"ART.DAT", "ART.NAM", "art.dat"}) {
        SCOPED_TRACE(argument);
        fs::remove_all(dir / "snap");
        const RunResult r = run({argument}, "ESC");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        const auto frames = snapshots();
        ASSERT_EQ(frames.size(), 1u);
        const Bytes& frame = frames[0];
        // Single probes ahead of the whole comparison: the corner pixel in colour 1, the panel in
        // colour 3 and a pixel of the title in colour 0. The clip fills columns 116 to 203, so 115
        // and 204 must still be background.
        EXPECT_EQ(frame_pixel(frame, 0, 0), 1);
        EXPECT_EQ(frame_pixel(frame, 1, 1), 3);
        EXPECT_EQ(frame_pixel(frame, 100, 35), 0);
        EXPECT_EQ(frame_pixel(frame, 115, 40), 3);  // just left of the clip
        EXPECT_EQ(frame_pixel(frame, 204, 40), 3);  // just right of it
        expect_clip_on_screen(frame, first);
        expect_name_on_screen(frame, "BIG DOG");
        // Compares the whole frame with a stored one, which catches stray drawing between the
        // places probed above. The stored frame shows this very clip and name, so changing either
        // here needs a new stored frame as well.
        if (auto mismatch = compare_frame_with_golden(
                frame, fs::path(ARTSPLIT_TEST_DATA) / "artsplit" / "golden" / "title_with_big_dog.fb")) {
            ADD_FAILURE() << *mismatch;
        }
    }
}

// ---- Hotkeys ---------------------------------------------------------------------------------------

TEST_F(ArtsplitProgram, SaveHotkeysWriteTheClipOnShowAndRingOnce)
{
    // Runs a script of save keys for each case and compares the files made, their first bytes, the
    // bells and the screens. Capital and small letters must act alike, and a save must leave both
    // the clip and the screen as they were.
    struct SavedFile {
        std::string name;
        std::size_t size;        // 0: any size
        Bytes head;              // its first bytes
    };
    const SavedFile pcx{"BIG.PCX", 0, {0x0A}};
    const SavedFile basic_pic{"BIG.PIC", 1156, {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x7C, 0x04}};
    // 1148 is 4 + 52 * 22: four bytes ahead of the image, then 52 rows of 88 pixels at four pixels
    // a byte. Both PIC forms share one file name, so size and first bytes are what tells them
    // apart.
    const SavedFile c_pic{"BIG.PIC", 1148, {0xB0, 0x00, 0x34, 0x00}};
    const SavedFile bsv{"BIG.BSV", 0, {0xFD, 0x00, 0xB8, 0x00, 0x00}};
    struct HotkeyCase {
        std::string keys;
        std::vector<SavedFile> files;
        int bells;
    };
    // Bells count saves, not files. "P B C" rings three times but leaves two files, because B and
    // C both write BIG.PIC and the later one wins; "T P T p" rings four times and also leaves two.
    const HotkeyCase cases[] = {
        {"P ESC", {pcx}, 1},
        {"p ESC", {pcx}, 1},
        {"B ESC", {basic_pic}, 1},
        {"c ESC", {c_pic}, 1},
        {"P B C ESC", {pcx, c_pic}, 3},  // the C form replaces the BASIC form
        {"C b ESC", {basic_pic}, 2},
        {"t ESC", {bsv}, 1},
        {"T P T p ESC", {pcx, bsv}, 4},
    };
    const Clip first = lopsided_clip(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        put_dat_library({first, lopsided_clip(30)}, {"BIG DOG", "CAT"});
        const RunResult r = run({"ART.DAT"}, c.keys);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, std::string(static_cast<std::size_t>(c.bells), '\x07'));

        std::set<std::string> expected_names;
        for (const auto& f : c.files) expected_names.insert(f.name);
        EXPECT_EQ(files_made({"ART.DAT", "ART.NAM"}), expected_names);
        for (const auto& f : c.files) {
            // Skips what the comparison of names has already reported as missing, so that the
            // remaining files are still checked.
            if (!fs::exists(dir / f.name)) continue;
            const Bytes saved = read_file(dir / f.name);
            if (f.size != 0) {
                EXPECT_EQ(saved.size(), f.size) << f.name;
            }
            // Fatal, because the next line copies that many bytes from the front and would run
            // past the end of a shorter file.
            ASSERT_GE(saved.size(), f.head.size()) << f.name;
            EXPECT_EQ(Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(f.head.size())), f.head) << f.name;
        }

        // One snapshot a key, and the same clip on show all along.
        const auto frames = snapshots();
        // One blank separates the keys, so blanks plus one is their count: "P B C ESC" gives 4.
        // This holds only because each key used here sends a single code; an extended key would be
        // read twice and give two snapshots.
        const std::size_t key_count = static_cast<std::size_t>(std::count(c.keys.begin(), c.keys.end(), ' ') + 1);
        ASSERT_EQ(frames.size(), key_count);
        for (std::size_t i = 1; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i], frames[0]) << "snapshot " << i + 1;
        }
        expect_clip_on_screen(frames.back(), first);
        expect_name_on_screen(frames.back(), "BIG DOG");
    }
}

TEST_F(ArtsplitProgram, SavedFileHoldsTheImageOfTheClipOnShowAndTheLaterOfTwoWithOneName)
{
    // The C picture file's image data are the clip expanded: ink 0, background 3, four pixels a byte.
    // Both clips' names give SAME: the second save replaces the first.
    const Clip second = lopsided_clip(11);
    // The base name ends at the first blank or dot, so SAME ONE and SAME.TWO both come to SAME and
    // the two saves go to SAME.PIC.
    put_dat_library({lopsided_clip(2), second}, {"SAME ONE", "SAME.TWO"});
    const RunResult r = run({"ART.DAT"}, "C SPACE C ESC");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\x07\x07");
    EXPECT_EQ(files_made({"ART.DAT", "ART.NAM"}), std::set<std::string>{"SAME.PIC"});
    const Bytes pic = read_file(dir / "SAME.PIC");
    ASSERT_EQ(pic.size(), 4u + 52 * 22);
    for (int y = 0; y < 52; ++y) {
        for (int x = 0; x < 88; ++x) {
            // After the four leading bytes each row takes 22. Pixel (5, 1) lies in byte 4 + 22 + 1
            // = 27.
            const std::uint8_t byte = pic[4 + static_cast<std::size_t>(y * 22 + x / 4)];
            // The leftmost of the four pixels is in the two top bits. For x = 5 the shift is 6 - 2
            // * 1 = 4, which brings down bits 5 and 4.
            const int value = (byte >> (6 - 2 * (x % 4))) & 3;
            ASSERT_EQ(value, second.ink(x, y) ? 0 : 3) << "(" << x << ", " << y << ")";
        }
    }
}

TEST_F(ArtsplitProgram, ExtendedAndOtherKeysShowTheNextClipAndSaveNothing)
{
    struct NextCase {
        std::string keys;
        std::size_t snapshots;  // the second code of an extended key is read too
    };
    // DOWN is 0 then 0x50, the code of P: no PCX file may appear.
    const NextCase cases[] = {{"DOWN ESC", 3}, {"#0 #0x50 ESC", 3}, {"#0 p ESC", 3}, {"x ESC", 2},
                              {"SPACE ESC", 2}, {"ENTER ESC", 2}, {"F1 ESC", 3}};
    const Clip second = lopsided_clip(17);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        put_dat_library({lopsided_clip(4), second}, {"BIG DOG", "CAT"});
        const RunResult r = run({"ART.DAT"}, c.keys);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(files_made({"ART.DAT", "ART.NAM"}).empty());
        const auto frames = snapshots();
        ASSERT_EQ(frames.size(), c.snapshots);
        // The library has two clips, so this also shows that an extended key moves on once: two
        // moves would have come back to the first clip.
        expect_clip_on_screen(frames.back(), second);
        expect_name_on_screen(frames.back(), "CAT");  // BIG DOG erased
    }
}

TEST_F(ArtsplitProgram, ClipNameWithFolderSeparatorsSavesInTheCurrentFolder)
{
    put_dat_library({lopsided_clip(6)}, {"CAT/DOG"});
    // With a folder CAT in place a path CAT/DOG.PCX could really be written, so the test would
    // notice a separator left in the name instead of passing because the save failed.
    fs::create_directory(dir / "CAT");
    const RunResult r = run({"ART.DAT"}, "P ESC");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\x07");
    EXPECT_TRUE(fs::is_regular_file(dir / "CAT_DOG.PCX"));
    EXPECT_TRUE(fs::is_empty(dir / "CAT"));
}

// ---- Names from outside on the terminal ----------------------------------------------------------

// The bytes of text that a terminal would take as controls: all below 32 but the newline, 127, and
// 128 to 159.
std::string control_bytes_in(const std::string& text)
{
    std::string found;
    for (char c : text) {
        // Plain char may be signed, in which case bytes from 128 up would be negative and the
        // range from 0x7F to 0x9F would never match.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\n') || (byte >= 0x7F && byte < 0xA0)) {
            found += c;
        }
    }
    return found;
}

TEST_F(ArtsplitProgram, NamesFromOutsideReachTheTerminalWithTheirControlBytesEscaped)
{
    // As clip names both strings survive whole: they have 6 and 8 characters, within the eight a
    // base name keeps, and hold no dot, blank, asterisk or separator that would be cut or
    // replaced. The control bytes therefore reach the file names and the reports.
    const std::string title_sequence = "\x1b]0;X\x07";  // sets a terminal's title
    const std::string other_screen = "\x1b[?1049h";      // switches it to its other screen
    struct EscapeCase {
        const char* what;
        std::function<void(ArtsplitProgram&)> setup;
        std::string argument;
        std::string keys;
        std::string err;
    };
    const std::vector<EscapeCase> cases = {
        {"clip names whose saves fail: a folder stands in the place of each",
         [&](ArtsplitProgram& t) {
             t.put_dat_library({lopsided_clip(1), lopsided_clip(2)}, {title_sequence, other_screen});
             // A folder cannot be opened for writing, whoever runs the test, so the save of this
             // name fails and its report carries the name.
             fs::create_directory(t.dir / (title_sequence + ".PCX"));
             fs::create_directory(t.dir / (other_screen + ".PCX"));
         },
         "ART.DAT", "P SPACE P ESC",
         "\\x1B]0;X\\x07.PCX: Is a directory\n\\x1B[?1049h.PCX: Is a directory\n"},
        {"a library named with controls that holds no clip",
         [&](ArtsplitProgram& t) {
             t.put(other_screen + ".DAT", dat_file({lopsided_clip(1)}));
             t.put(other_screen + ".NAM", Bytes{});
         },
         other_screen + ".DAT", "", "\\x1B[?1049h.DAT: the library holds no clip (the name file is empty)\n"},
        {"a library named with controls that is not there", [](ArtsplitProgram&) {}, title_sequence + ".DAT", "",
         "\\x1B]0;X\\x07.DAT: " + no_such_file + "\n"},
        {"a name file named with controls that is not there",
         [&](ArtsplitProgram& t) { t.put(title_sequence + ".DAT", dat_file({lopsided_clip(1)})); },
         title_sequence + ".DAT", "", "\\x1B]0;X\\x07.NAM: " + no_such_file + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        c.setup(*this);
        const RunResult r = run({c.argument}, c.keys);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(control_bytes_in(r.err), "");
        // Only the first case has keys. Its two saves fail, yet each still rings the bell, so
        // exactly two control bytes are expected on standard output, and none in the other cases.
        EXPECT_EQ(control_bytes_in(r.out), std::string(c.keys.empty() ? 0 : 2, '\x07')) << "the bells stay";
    }
}

// ---- The library starting over ---------------------------------------------------------------------

TEST_F(ArtsplitProgram, LibraryStartsOverAtItsFirstClip)
{
    struct OverCase {
        const char* what;
        int clips;
        std::vector<std::string> names;
    };
    // The library is as long as the shorter of its two files: each case has two clips to show, and
    // a third name or a third clip is never reached as a screen of its own.
    const OverCase cases[] = {
        {"as many names as clips", 2, {"ONE", "TWO"}},
        {"a name file longer than the data file", 2, {"ONE", "TWO", "THREE"}},
        {"a data file longer than the name file", 3, {"ONE", "TWO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        std::vector<Clip> clips;
        for (int i = 0; i < c.clips; ++i) clips.push_back(lopsided_clip(8 + 9 * i));
        put_dat_library(clips, c.names);
        // With two clips the three SPACE keys show the second, the first and the second again, so
        // frames 2 and 3 must equal frames 0 and 1.
        const RunResult r = run({"ART.DAT"}, "SPACE SPACE SPACE ESC");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        const auto frames = snapshots();
        ASSERT_EQ(frames.size(), 4u);
        expect_clip_on_screen(frames[1], clips[1]);
        expect_name_on_screen(frames[1], "TWO");
        expect_name_on_screen(frames[2], "ONE");  // THREE, where it was drawn, is erased again
        EXPECT_EQ(frames[2], frames[0]);
        EXPECT_EQ(frames[3], frames[1]);
    }
}

TEST_F(ArtsplitProgram, SmallerShpClipLeavesTheLargerOneAroundItAndNoNewTitleScreen)
{
    // The small clip takes columns 152 to 167 and rasters 40 to 55. The large one takes columns
    // 116 to 203 and rasters 40 to 91, so it surrounds the small one on three sides; the top edge
    // is shared.
    const Clip small = lopsided_clip(3, 2, 16);   // 16 x 16 at byte column 38
    const Clip large = lopsided_clip(12, 11, 52);
    put("ART.SHP", shp_file({small, large}));
    put("ART.SDR", name_file({"SMALL", "LARGE"}));
    const RunResult r = run({"ART.SHP"}, "SPACE SPACE ESC");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    const auto frames = snapshots();
    ASSERT_EQ(frames.size(), 3u);

    expect_clip_on_screen(frames[0], small);
    EXPECT_EQ(frame_pixel(frames[0], 116, 40), 3);  // nothing yet where the large clip will be
    expect_clip_on_screen(frames[1], large);
    expect_name_on_screen(frames[1], "LARGE");

    // The small clip again, after the library started over: the large one stays around it, which a
    // new title screen would have wiped.
    expect_clip_on_screen(frames[2], small);
    expect_name_on_screen(frames[2], "SMALL");
    for (int y = 40; y < 92; ++y) {
        for (int x = 116; x < 204; ++x) {
            // Only the 16 x 16 pixels of the small clip may have changed since the large clip was
            // shown; every other pixel of the large clip's area must be as it was in the frame
            // before.
            const bool inside_small = x >= 152 && x < 168 && y < 56;
            if (!inside_small) {
                ASSERT_EQ(frame_pixel(frames[2], x, y), frame_pixel(frames[1], x, y)) << "(" << x << ", " << y << ")";
            }
        }
    }
}

TEST_F(ArtsplitProgram, DamageAfterTheFirstClipStartsTheLibraryOver)
{
    Bytes data = dat_file({lopsided_clip(9), lopsided_clip(21)});
    // One clip takes 11 * 52 = 572 bytes, so the first is whole and the second has only 300 of its
    // bytes.
    data.resize(572 + 300);  // the second clip is cut short
    put("ART.DAT", data);
    put("ART.NAM", name_file({"ONE", "TWO"}));
    const RunResult r = run({"ART.DAT"}, "SPACE SPACE ESC");
    EXPECT_EQ(r.exit_code, 0);
    const auto frames = snapshots();
    ASSERT_EQ(frames.size(), 3u);
    // Each SPACE meets the damaged second clip and comes back to the first, so the three frames
    // are the same to the pixel and nothing of the second clip or its name remains.
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
    expect_clip_on_screen(frames[0], lopsided_clip(9));
    expect_name_on_screen(frames[1], "ONE");
}

// ---- Libraries that hold no clip -----------------------------------------------------------------

TEST_F(ArtsplitProgram, LibraryWithNoClipToShowEndsWithAReport)
{
    Bytes shp_cut = shp_file({lopsided_clip(1)});
    shp_cut.pop_back();  // the record lacks its last byte
    Bytes dat_cut = dat_file({lopsided_clip(1)});
    // A whole clip takes 572 bytes, so not even the first can be read. Unlike damage after a good
    // clip, this leaves nothing to start over with and the program must end with a report.
    dat_cut.resize(400);
    struct EmptyCase {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        std::string argument;
        std::string err_start;  // the whole message when err_whole
        // False where the reason in brackets is not fixed by the test; then only the start of the
        // message, its end and the presence of some reason are checked.
        bool err_whole;
    };
    const std::string holds_no_clip = ": the library holds no clip (";
    const std::vector<EmptyCase> cases = {
        {"an empty name file", {{"ART.DAT", dat_file({lopsided_clip(1)})}, {"ART.NAM", Bytes{}}}, "ART.DAT",
         "ART.DAT" + holds_no_clip + "the name file is empty)\n", true},
        {"an empty data file", {{"ART.DAT", Bytes{}}, {"ART.NAM", name_file({"ONE"})}}, "ART.DAT",
         "ART.DAT" + holds_no_clip + "the data file holds no clip)\n", true},
        {"a POG file of its head alone", {{"ART.POG", pog_file({})}, {"ART.PNM", name_file({"ONE"})}}, "ART.POG",
         "ART.POG" + holds_no_clip + "the data file holds no clip)\n", true},
        {"an SHP record without its last byte", {{"ART.SHP", shp_cut}, {"ART.SDR", name_file({"ONE"})}}, "ART.SHP",
         "ART.SHP" + holds_no_clip, false},
        {"a DAT clip cut short", {{"ART.DAT", dat_cut}, {"ART.NAM", name_file({"ONE"})}}, "ART.DAT",
         "ART.DAT" + holds_no_clip, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        for (const auto& [name, bytes] : c.files) put(name, bytes);
        const RunResult r = run({c.argument}, "");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        if (c.err_whole) {
            EXPECT_EQ(r.err, c.err_start);
        } else {
            EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
            // The 2 stands for the closing bracket and the newline, so a greater size means that
            // at least one character of reason lies between the brackets.
            EXPECT_GT(r.err.size(), c.err_start.size() + 2) << "the reason is missing: " << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - 2), ")\n") << r.err;
        }
        EXPECT_TRUE(snapshots().empty()) << "no key may be read";
    }
}

// ---- The bundled samples ---------------------------------------------------------------------------

TEST(ArtsplitSamples, EachSampleLibraryShowsItsClipsAndComesBackToTheFirst)
{
    // The README runs ./build/artsplit samples/ANIMALS.DAT from the top of the tree.
    struct SampleCase {
        const char* argument;
        const char* name_file;
    };
    const SampleCase cases[] = {
        {"samples/ANIMALS.DAT", "samples/ANIMALS.NAM"},
        {"samples/PARTY.POG", "samples/PARTY.PNM"},
        {"samples/BORDERS.SHP", "samples/BORDERS.SDR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // The program runs in the source tree itself, so that the arguments are the relative paths
        // a user types there. The snapshots go to a scratch folder instead, and the script holds
        // no save key that would leave files in the tree.
        const fs::path top = ARTSPLIT_SOURCE_DIR;
        // Each clip has one name record; the first name is the one to come back.
        const std::size_t clips = fs::file_size(top / c.name_file) / 16;
        ASSERT_GE(clips, 2u);
        const Bytes names = read_file(top / c.name_file);
        std::string first(names.begin(), names.begin() + 16);
        // A name record is 16 bytes, and the name ends at the first null or fills the whole
        // record. The blanks at its end are then dropped, but one character is kept even when the
        // name is all blanks.
        first = first.substr(0, first.find('\0'));
        while (first.size() > 1 && first.back() == ' ') first.pop_back();

        ScratchDir snap;
        std::string keys;
        // One SPACE for each clip goes through the library and, with the last, back to the first.
        // A library of 3 clips gives 4 frames: clips 1, 2 and 3, then clip 1 again.
        for (std::size_t i = 0; i < clips; ++i) keys += "SPACE ";
        const RunResult r =
            run_program(artsplit_program(), headless_options(top, {c.argument}, keys + "ESC", snap.path()));
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");

        const auto frames = test_support::snapshots(snap.path());
        ASSERT_EQ(frames.size(), clips + 1);
        const Bytes& opening = frames.front();
        EXPECT_EQ(frame_pixel(opening, 0, 0), 1);
        EXPECT_EQ(frame_pixel(opening, 100, 35), 0);
        expect_name_on_screen(opening, first);
        // Every clip differs from the one before it, and after the last the first comes back.
        for (std::size_t i = 1; i < clips; ++i) {
            EXPECT_NE(frames[i], frames[i - 1]) << "clip " << i + 1;
        }
        // Only the name is compared, not the whole frame with the opening one: where clips differ
        // in size, a larger clip shown earlier stays visible around a smaller first clip.
        expect_name_on_screen(frames.back(), first);
    }
}

}  // namespace
