// PICSHOW run as a user runs it, through the headless display: picture files made here, the
// snapshot taken when the key arrives, and what it writes on its two output streams.
#include <climits>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

// The 16 KB of display memory on a CGA card. A screen of 320 x 200 pixels at two bits each fills
// 16000 bytes of it.
constexpr std::size_t frame_bytes = 16384;

// Low byte first, as the 8086 stores words: 0xB800 goes out as 00 B8.
void put_word(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Row bytes with ink on even and odd rows and nothing alike from left to right or top to bottom.
Bytes lopsided_rows(int row_bytes, int rows)
{
    Bytes out;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < row_bytes; ++c) {
            // The square makes the steps along a row uneven, and r % 3 breaks the even steps from
            // row to row. Row 0 begins 29, 40, 73 and row 1 begins with 147. A picture that is
            // shifted, mirrored or has its rows exchanged therefore differs from the expected one.
            out.push_back(static_cast<std::uint8_t>((r * 37 + c * c * 11 + (r % 3) * 0x51 + 0x1D) & 0xFF));
        }
    }
    return out;
}

// A picture file of the C form: width in bits, height in rows, then the rows as given.
Bytes c_form(std::uint16_t width, std::uint16_t height, const Bytes& rows)
{
    // The header is not checked against the rows, so a test can claim more rows than it supplies.
    // A full picture of 176 bits by 52 rows takes 4 + 22 * 52 = 1148 bytes.
    Bytes out;
    put_word(out, width);
    put_word(out, height);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// The same picture as a BASIC-form file: BSAVE head for B800:0000, the C form, the end byte.
Bytes basic_form(const Bytes& c)
{
    // The head takes 7 bytes before the C form starts. A reader that takes the file for the C form
    // finds FD 00 as the width, 253, and B8 00 as the height, 184, which is what one of the show
    // cases expects.
    Bytes out{0xFD};
    put_word(out, 0xB800);
    put_word(out, 0x0000);
    // Counts the C form alone, without the head and the end byte. It is a 16-bit field, so c must
    // stay below 65536 bytes.
    put_word(out, static_cast<std::uint16_t>(c.size()));
    out.insert(out.end(), c.begin(), c.end());
    out.push_back(0x1A);
    return out;
}

// A file shorter than its header can be asked for its size too: the bytes 10 00 02 give a width of
// 16 and a height of 2.
int file_byte(const Bytes& file, std::size_t at) { return at < file.size() ? file[at] : 0; }

// What pixel (px, py) of the screen holds when the picture in file is put at (x, y) on a cleared
// screen: bit k of a row is the high (k even) or low (k odd) bit of pixel x + k / 2, leftmost
// bit first; bytes that the file does not hold count as zero; nothing lies beyond pixel 319.
int expected_pixel(const Bytes& file, int x, int y, int px, int py)
{
    const int w = file_byte(file, 0) | file_byte(file, 1) << 8;
    const int h = file_byte(file, 2) | file_byte(file, 3) << 8;
    const int row_bytes = (w + 7) / 8;
    // Number of the first of the pixel's two bits within its row. It is negative to the left of
    // the picture, which the next test catches.
    const int k = 2 * (px - x);
    // Just the pixel's first bit is tested against the width here. Its second bit may still lie
    // beyond the row, and the return line deals with that.
    if (py < y || py >= y + h || k < 0 || k >= w) {
        return 0;
    }
    // Each row starts on a whole byte, so the spare bits at the end of a row are skipped and never
    // reach the screen.
    const std::size_t row = 4 + static_cast<std::size_t>((py - y) * row_bytes);
    auto bit = [&](int i) { return (file_byte(file, row + static_cast<std::size_t>(i / 8)) >> (7 - i % 8)) & 1; };
    // With 13 bits a row, the seventh pixel has k = 12. Its high bit is real and its low bit would
    // be number 13, which counts as 0, so that pixel is either 0 or 2.
    return bit(k) << 1 | (k + 1 < w ? bit(k + 1) : 0);
}

// The first pixel where frame differs from the picture in file put at (x, y), or nothing; with no
// placement the screen must be blank.
std::optional<std::string> frame_mismatch(const Bytes& frame, const Bytes& file, std::optional<std::pair<int, int>> at)
{
    // Checked before any pixel is looked up, so a short snapshot is reported by its size and not
    // read past its end.
    if (frame.size() != frame_bytes) {
        return "snapshot of " + std::to_string(frame.size()) + " bytes";
    }
    for (int py = 0; py < 200; ++py) {
        // Stopping at pixel 319 is what cuts off a picture that is too wide: expected_pixel has no
        // such limit itself. For 641 bits at x 0 the last bit belongs to pixel 320, which is not
        // asked for.
        for (int px = 0; px < 320; ++px) {
            const int expected = at ? expected_pixel(file, at->first, at->second, px, py) : 0;
            const int actual = test_support::frame_pixel(frame, px, py);
            if (actual != expected) {
                return "pixel (" + std::to_string(px) + ", " + std::to_string(py) + ") is " +
                       std::to_string(actual) + ", expected " + std::to_string(expected);
            }
        }
    }
    return std::nullopt;
}

// One run of PICSHOW in folder, with the snapshots that it left.
struct Viewing {
    RunResult run;
    std::vector<Bytes> frames;
};

// The options come by value, so what is added here does not reach the caller's copy.
Viewing run_picshow(const ScratchDir& folder, RunOptions options)
{
    const fs::path shots = folder / "shots";
    // The picture names in the tests are relative, and the listing is of the current directory, so
    // the program has to run inside the test folder.
    options.cwd = folder.path();
    // emplace leaves a setting alone that is already there. A test can therefore put its own
    // PCDISPLAY_KEYS in before the call, even an empty one, and assigning here would overwrite it.
    options.env.emplace("PCDISPLAY_SNAPSHOT", shots.string());
    options.env.emplace("PCDISPLAY_KEYS", "A");
    RunResult run = test_support::run_program(test_support::picshow_program(), options);
    return {run, test_support::snapshots(shots)};
}

// The width is reported in whole bytes, rounded up from the bits: 13 bits count as 2. The two
// spaces before "bytes" belong to the expected text, which is compared exactly.
std::string report(int bytes, int rasters)
{
    return "the width is " + std::to_string(bytes) + "  bytes\nthe height is " + std::to_string(rasters) +
           " rasters\n";
}

const std::string listing_line = "listing of PIC files in the current directory...\n";
// Ends without a line end. The typed name arrives through standard input and is not echoed, so in
// the captured output the next text follows the prompt directly.
const std::string prompt = "Please Enter Choice : ";
const std::string refusal = "Sorry.. Color Graphics Adapter or Compatible required...\n";

Bytes large_file()
{
    // The picture takes the first 1148 bytes. The rest is 0xFF, which would show as ink if it were
    // drawn. The total is 4 more than 65536, so a size kept in 16 bits would come out as 4.
    Bytes file = c_form(176, 52, lopsided_rows(22, 52));
    file.resize(65540, 0xFF);
    return file;
}

struct ShowCase {
    const char* what;
    // Written to disk as it stands, and also the source from which the expected screen is worked
    // out.
    Bytes file;
    std::optional<std::pair<int, int>> at;  // where the picture lies; none for a blank screen
    std::string report;
};

// The positions follow 160 - width / 4 and 100 - height / 2 in whole numbers. For 253 bits by 184
// rows that is 160 - 63 = 97 and 100 - 92 = 8. For 642 bits x would be 0 as well, but the row then
// has a whole pixel beyond the edge, and the screen stays blank where 641 bits lose a single bit.
// The size is reported either way.
const ShowCase show_cases[] = {
    {"the standard clip size is centred at (116, 74)", c_form(176, 52, lopsided_rows(22, 52)), {{116, 74}},
     report(22, 52)},
    {"640 bits by 200 rows fill the screen", c_form(640, 200, lopsided_rows(80, 200)), {{0, 0}}, report(80, 200)},
    {"13 bits: each row ends in the high bit of a seventh pixel", c_form(13, 3, lopsided_rows(2, 3)), {{157, 99}},
     report(2, 3)},
    {"641 bits at x 0 lose the bit beyond pixel 319", c_form(641, 2, Bytes(162, 0xFF)), {{0, 99}}, report(81, 2)},
    {"639 bits at x 1 lose the bit beyond pixel 319", c_form(639, 2, lopsided_rows(80, 2)), {{1, 99}},
     report(80, 2)},
    {"642 bits leave the screen blank", c_form(642, 2, Bytes(162, 0xFF)), std::nullopt, report(81, 2)},
    {"201 rows leave the screen blank", c_form(640, 201, Bytes(80 * 201, 0xFF)), std::nullopt, report(80, 201)},
    {"a width of 0 bits", c_form(0, 5, Bytes(8, 0xFF)), std::nullopt, report(0, 5)},
    {"four zero bytes", Bytes(4, 0x00), std::nullopt, report(0, 0)},
    {"a height word of 65535 is reported as -1", c_form(8, 0xFFFF, Bytes(64, 0xFF)), std::nullopt, report(1, -1)},
    {"a BASIC-form file is taken as 253 bits by 184 rows from its own head",
     basic_form(c_form(176, 52, lopsided_rows(22, 52))), {{97, 8}}, report(32, 184)},
    {"a file cut short after 10 of its 52 rows shows the rest as background",
     c_form(176, 52, lopsided_rows(22, 10)), {{116, 74}}, report(22, 52)},
    {"a file shorter than its header counts the missing byte as zero", Bytes{0x10, 0x00, 0x02}, std::nullopt,
     report(2, 2)},
    {"an empty file", Bytes{}, std::nullopt, report(0, 0)},
    {"a file of 65540 bytes shows the picture at its start", large_file(), {{116, 74}}, report(22, 52)},
};

TEST(Picshow, ShowsThePictureCentredUntilTheKeyThenReportsItsSize)
{
    for (const ShowCase& c : show_cases) {
        SCOPED_TRACE(c.what);
        ScratchDir folder;
        test_support::write_file(folder / "PICTURE.PIC", c.file);
        RunOptions options;
        // With exactly one argument there is neither listing nor prompt, so the report has to be
        // the whole of standard output.
        options.args = {"PICTURE.PIC"};
        const Viewing viewing = run_picshow(folder, options);

        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.out, c.report);
        EXPECT_EQ(viewing.run.err, "");
        // One snapshot, at the look that found the key: the key itself is never read.
        ASSERT_EQ(viewing.frames.size(), 1u);
        // The expected screen comes from the same bytes that were written, and missing bytes count
        // as zero. The shortened files therefore need no second, padded picture to compare with.
        const auto mismatch = frame_mismatch(viewing.frames[0], c.file, c.at);
        // gtest evaluates the streamed message only when the check fails, and then mismatch holds
        // a value, so the dereference is valid. The same holds wherever this pair of lines is used
        // below.
        EXPECT_FALSE(mismatch) << *mismatch;
    }
}

TEST(Picshow, ShowsThePictureWhenTheKeysHaveRunOut)
{
    ScratchDir folder;
    const Bytes file = c_form(176, 52, lopsided_rows(22, 52));
    test_support::write_file(folder / "PICTURE.PIC", file);
    RunOptions options;
    options.args = {"PICTURE.PIC"};
    // An empty key script, set before run_picshow adds its defaults. The program must still take
    // its snapshot and end, and not wait for a key that cannot come.
    options.env["PCDISPLAY_KEYS"] = "";
    const Viewing viewing = run_picshow(folder, options);
    EXPECT_EQ(viewing.run.out, report(22, 52));
    ASSERT_EQ(viewing.frames.size(), 1u);
    const auto mismatch = frame_mismatch(viewing.frames[0], file, {{116, 74}});
    EXPECT_FALSE(mismatch) << *mismatch;
}

// A folder with two picture files and one other file, for the listing and the typed names.
struct PictureFolder {
    ScratchDir dir;
    Bytes cat = c_form(176, 52, lopsided_rows(22, 52));
    Bytes dog = c_form(40, 20, lopsided_rows(5, 20));
    PictureFolder()
    {
        test_support::write_file(dir / "CAT.PIC", cat);
        test_support::write_file(dir / "dog.pic", dog);
        test_support::write_file(dir / "notes.txt", std::string("not a picture\n"));
        // A folder can be named but not shown as a picture, which brings out an error other than
        // that of a missing file.
        fs::create_directory(dir / "album");
    }
};

TEST(Picshow, ListsThePictureFilesAndAsksForOneUnlessGivenExactlyOneArgument)
{
    // In the second list both names exist and dog.pic comes first, yet the picture typed, CAT.PIC,
    // must be the one shown: the arguments are passed over unless there is exactly one.
    const std::vector<std::vector<std::string>> argument_lists = {{}, {"dog.pic", "CAT.PIC"}, {"a", "b", "c"}};
    for (const auto& args : argument_lists) {
        SCOPED_TRACE(testing::Message() << args.size() << " arguments");
        PictureFolder folder;
        RunOptions options;
        options.args = args;
        options.stdin_text = "CAT.PIC\n";
        const Viewing viewing = run_picshow(folder.dir, options);

        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.err, "");
        const std::string& out = viewing.run.out;
        ASSERT_EQ(out.rfind(listing_line, 0), 0u) << out;
        const std::string tail = prompt + report(22, 52);
        // The sizes are unsigned, so with a shorter output the subtractions below would wrap round
        // to huge numbers.
        ASSERT_GE(out.size(), listing_line.size() + tail.size()) << out;
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
        // What remains between the first line and the prompt is the listing alone. Searching just
        // this part keeps the other texts from deciding the checks on names.
        const std::string listing = out.substr(listing_line.size(), out.size() - listing_line.size() - tail.size());
        EXPECT_NE(listing.find("CAT.PIC"), std::string::npos) << listing;
        EXPECT_NE(listing.find("dog.pic"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("notes.txt"), std::string::npos) << listing;

        ASSERT_EQ(viewing.frames.size(), 1u);
        const auto mismatch = frame_mismatch(viewing.frames[0], folder.cat, {{116, 74}});
        EXPECT_FALSE(mismatch) << *mismatch;
    }
}

TEST(Picshow, TakesTheTypedNameAsTypedBesidesItsLineEnd)
{
    // A line feed, with or without a carriage return before it, is taken off the typed name, and
    // nothing else is. The leading space stays and makes the name unknown, and a bare line end
    // gives an empty name, which is still tried and reported.
    struct Case {
        const char* typed;
        const char* shown;   // "cat" or "dog", or null when the name does not open
        const char* error;   // the error report then
    };
    const Case cases[] = {
        {"dog.pic\n", "dog", ""},
        {"dog.pic\r\n", "dog", ""},
        {"dog.pic", "dog", ""},                                   // the last line has no line end
        {"cat.pic\n", "cat", ""},                                 // letter case does not matter
        {"dog\n", nullptr, "dog: No such file or directory\n"},   // no extension is added
        {" dog.pic\n", nullptr, " dog.pic: No such file or directory\n"},
        {"\n", nullptr, ": No such file or directory\n"},
        {"album\n", nullptr, "album: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        PictureFolder folder;
        RunOptions options;
        options.stdin_text = c.typed;
        const Viewing viewing = run_picshow(folder.dir, options);

        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.err, c.error);
        const std::string& out = viewing.run.out;
        if (c.shown == nullptr) {
            // Standard output stops at the prompt: the error goes to the other stream, and no size
            // is reported for a file that did not open.
            EXPECT_TRUE(out.ends_with(prompt)) << out;
            EXPECT_TRUE(viewing.frames.empty());
            continue;
        }
        // The picture decides the expected report, the bytes to compare with and the position, so
        // these three have to change together.
        const bool cat = std::string(c.shown) == "cat";
        const std::string tail = prompt + (cat ? report(22, 52) : report(5, 20));
        EXPECT_TRUE(out.ends_with(tail)) << out;
        ASSERT_EQ(viewing.frames.size(), 1u);
        const auto mismatch =
            frame_mismatch(viewing.frames[0], cat ? folder.cat : folder.dog, cat ? std::pair{116, 74} : std::pair{150, 90});
        EXPECT_FALSE(mismatch) << *mismatch;
    }
}

TEST(Picshow, TakesANameAsLongAsTheSystemTakesAndRefusesALongerOne)
{
    // PATH_MAX counts the null at the end of a path, so a name may have one character less: 4095
    // where PATH_MAX is 4096.
    constexpr std::size_t longest_path = PATH_MAX - 1;  // the longest path the system takes
    PictureFolder folder;
    const std::string deep = test_support::nested_folders(folder.dir.path(), 189);
    test_support::write_file(folder.dir / (deep + "P.PIC"), folder.dog);  // 200 characters with its name
    struct LongCase {
        const char* what;
        bool typed;  // else the argument
        std::string name;
        bool shown;
    };
    // The long names still lead to the one file written above. The longest typed one ends in small
    // letters while the file is P.PIC, so the search that disregards letter case has to work at
    // full length as well.
    const LongCase cases[] = {
        {"a typed name of 200 characters", true, deep + "P.PIC", true},
        {"a typed name of the longest path", true, test_support::path_of_length(deep + "p.pic", longest_path), true},
        {"a typed name one longer", true, test_support::path_of_length(deep + "P.PIC", longest_path + 1), false},
        {"an argument of the longest path", false, test_support::path_of_length(deep + "P.PIC", longest_path), true},
        {"an argument one longer", false, test_support::path_of_length(deep + "P.PIC", longest_path + 1), false},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One folder serves all these cases, unlike in the other tests, so the snapshots of the
        // run before must go or they would be counted with the new ones.
        fs::remove_all(folder.dir / "shots");
        RunOptions options;
        if (c.typed) {
            options.stdin_text = c.name + "\n";
        } else {
            options.args = {c.name};
        }
        const Viewing viewing = run_picshow(folder.dir, options);
        EXPECT_EQ(viewing.run.exit_code, 0);
        if (c.shown) {
            EXPECT_EQ(viewing.run.err, "");
            // An argument brings no prompt, so just the report is expected for it, while a typed
            // name has the prompt directly before the report.
            EXPECT_TRUE(viewing.run.out.ends_with((c.typed ? prompt : "") + report(5, 20))) << viewing.run.out;
            ASSERT_EQ(viewing.frames.size(), 1u);
            const auto mismatch = frame_mismatch(viewing.frames[0], folder.dog, {{150, 90}});
            EXPECT_FALSE(mismatch) << *mismatch;
        } else if (c.typed) {
            // A typed name that is too long gets the program's own message on standard output, and
            // standard error stays empty. An argument that is too long gets the system's error
            // text on standard error instead, as the last branch expects.
            EXPECT_EQ(viewing.run.err, "");
            const std::string message = prompt + "The name is too long: a picture file name has at most " +
                                        std::to_string(longest_path) + " characters.\n";
            EXPECT_TRUE(viewing.run.out.ends_with(message)) << viewing.run.out.substr(viewing.run.out.size() - 200);
            EXPECT_TRUE(viewing.frames.empty());
        } else {
            EXPECT_EQ(viewing.run.out, "");
            EXPECT_EQ(viewing.run.err, c.name + ": File name too long\n");
            EXPECT_TRUE(viewing.frames.empty());
        }
    }
}

TEST(Picshow, HelpAndVersionAsTheOneArgumentAnswerAndEndWithZero)
{
    struct HelpCase {
        // The second case has a display setting that the program does not take. Help must still
        // answer with exit code 0 and nothing on standard error.
        const char* what;
        std::string argument;
        std::map<std::string, std::string> env;
    };
    const HelpCase cases[] = {
        {"--help", "--help", {}},
        {"--help with a display setting it does not take", "--help", {{"PCDISPLAY", "bogus"}}},
        {"--version", "--version", {}},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.what);
        PictureFolder folder;
        RunOptions options;
        options.args = {c.argument};
        // run_picshow adds its snapshot and key settings to these, so a display that did open and
        // show a picture would leave a frame behind and fail the test.
        options.env = c.env;
        options.stdin_text = "CAT.PIC\n";  // never read
        const Viewing viewing = run_picshow(folder.dir, options);
        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.err, "");
        EXPECT_TRUE(viewing.frames.empty());
        const std::string& out = viewing.run.out;
        if (c.argument == "--version") {
            EXPECT_EQ(out, std::string("picshow ") + PICSHOW_VERSION_TEXT + "\n");
            continue;
        }
        ASSERT_EQ(out.rfind("Usage: picshow [FILE]\n", 0), 0u) << out;
        // The comma after PCDISPLAY is part of the search, because the bare word would also be
        // found at the start of PCDISPLAY_KEYS. The last word is the way to name a picture file
        // that is itself called --help.
        for (const char* word : {"PCDISPLAY,", "PCDISPLAY_KEYS", "PCDISPLAY_SNAPSHOT", "PCDISPLAY_ADAPTER", "PCDISPLAY_TERMINAL", "--version",
                                 "./--help"}) {
            EXPECT_NE(out.find(word), std::string::npos) << word;
        }
        EXPECT_EQ(out.find(listing_line), std::string::npos);
        EXPECT_EQ(out.find("the width is"), std::string::npos);
    }
}

TEST(Picshow, HelpAndVersionCountOnlyAsTheWholeOneArgument)
{
    // At most one of the two flags is set. With neither, the argument is taken for a file name
    // that is not there, and the error in err is expected.
    struct OtherCase {
        std::vector<std::string> args;
        bool shown;       // the picture named --help; else nothing opens
        bool prompted;    // more than one argument: the listing and the prompt, the typed CAT.PIC shown
        std::string err;
    };
    const OtherCase cases[] = {
        {{"./--help"}, true, false, ""},
        {{"--HELP"}, true, false, ""},  // found whatever the case of its letters
        {{"--help", "x"}, false, true, ""},
        {{"--version", "--help"}, false, true, ""},
        {{"--help="}, false, false, "--help=: No such file or directory\n"},
        {{"-h"}, false, false, "-h: No such file or directory\n"},
    };
    for (const OtherCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        PictureFolder folder;
        // With a picture under this very name, an argument taken for a file shows up as the dog's
        // report and frame, and one taken for the option shows up as the usage text.
        test_support::write_file(folder.dir / "--help", folder.dog);
        RunOptions options;
        options.args = c.args;
        options.stdin_text = "CAT.PIC\n";
        const Viewing viewing = run_picshow(folder.dir, options);
        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.err, c.err);
        const std::string& out = viewing.run.out;
        if (c.prompted) {
            EXPECT_EQ(out.rfind(listing_line, 0), 0u) << out;
            EXPECT_TRUE(out.ends_with(prompt + report(22, 52))) << out;
            ASSERT_EQ(viewing.frames.size(), 1u);
        } else if (c.shown) {
            EXPECT_EQ(out, report(5, 20));
            ASSERT_EQ(viewing.frames.size(), 1u);
            const auto mismatch = frame_mismatch(viewing.frames[0], folder.dog, {{150, 90}});
            EXPECT_FALSE(mismatch) << *mismatch;
        } else {
            // Neither usage nor listing nor report: an argument close to an option is handled as a
            // plain file name.
            EXPECT_EQ(out, "");
            EXPECT_TRUE(viewing.frames.empty());
        }
    }
}

TEST(Picshow, SaysSoWhenStandardInputEndsBeforeAName)
{
    PictureFolder folder;
    RunOptions options;
    // The input ends at once, without even a line end. That differs from an empty line, which
    // counts as an empty name and gives a "No such file" error.
    options.stdin_text = "";
    const Viewing viewing = run_picshow(folder.dir, options);
    EXPECT_EQ(viewing.run.exit_code, 0);
    EXPECT_EQ(viewing.run.err, "");
    // No typed line end has closed the prompt's line, so the message begins with one of its own.
    const std::string message = prompt + "\nNo picture file name was given.\n";
    EXPECT_TRUE(viewing.run.out.ends_with(message)) << viewing.run.out;
    EXPECT_TRUE(viewing.frames.empty());
}

TEST(Picshow, EndsWhenStandardInputNeverEndsALine)
{
    PictureFolder folder;
    RunOptions options;
    // Endless null bytes and never a line feed. The program has to give up by length, with the
    // same message as for a typed name one character too long.
    options.stdin_file = "/dev/zero";
    options.timeout_seconds = 20;  // a read that never stops is killed, and fails here
    const Viewing viewing = run_picshow(folder.dir, options);
    EXPECT_EQ(viewing.run.exit_code, 0);
    EXPECT_EQ(viewing.run.err, "");
    const std::string message = prompt + "The name is too long: a picture file name has at most " +
                                std::to_string(PATH_MAX - 1) + " characters.\n";
    EXPECT_TRUE(viewing.run.out.ends_with(message)) << viewing.run.out.substr(0, 200);
    EXPECT_TRUE(viewing.frames.empty());
}

TEST(Picshow, ShowsControlBytesOfFileNamesEscaped)
{
    // The bytes are ESC ] 0 ; X BEL. Written raw to a terminal they would be carried out and not
    // displayed.
    const std::string title_sequence = "\x1b]0;X\x07";  // sets a terminal's title
    // The escaped name takes two columns of the wide listing.
    const std::string listing = listing_line + "\\x1B]0;X\\x07.pic" + std::string(16, ' ') + "CAT.PIC         dog.pic\n";
    struct Case {
        const char* what;
        std::string typed;
        std::string err;
    };
    const Case cases[] = {
        {"a picture named with controls is listed and shown", title_sequence + ".pic\n", ""},
        {"a typed name with controls that does not open", "\x1b[?1049h.pic\n",
         "\\x1B[?1049h.pic: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureFolder folder;
        test_support::write_file(folder.dir / (title_sequence + ".pic"), folder.dog);
        RunOptions options;
        options.stdin_text = c.typed;
        const Viewing viewing = run_picshow(folder.dir, options);
        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.err, c.err);
        const std::string& out = viewing.run.out;
        EXPECT_EQ(out.rfind(listing, 0), 0u) << out;
        // Searched over the whole output, not just the listing, so no later text may carry the raw
        // bytes either. The typed name itself still has to reach the file system unescaped, or the
        // first case would not open its picture.
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
        EXPECT_EQ(viewing.frames.size(), c.err.empty() ? 1u : 0u);
    }
}

TEST(Picshow, ReportsAFileThatDoesNotOpenAndLeavesTheTextScreen)
{
    struct Case {
        const char* name;
        const char* error;
    };
    // The empty argument still counts as one argument: it brings no prompt, and the error has
    // nothing before its colon.
    for (const Case& c : {Case{"nothere.pic", "nothere.pic: No such file or directory\n"},
                          Case{"album", "album: Is a directory\n"}, Case{"", ": No such file or directory\n"}}) {
        SCOPED_TRACE(c.name);
        PictureFolder folder;
        RunOptions options;
        options.args = {c.name};
        const Viewing viewing = run_picshow(folder.dir, options);
        EXPECT_EQ(viewing.run.exit_code, 0);
        // An empty output means that no size was reported, and the lack of frames below that no
        // picture was shown.
        EXPECT_EQ(viewing.run.out, "");
        EXPECT_EQ(viewing.run.err, c.error);
        EXPECT_TRUE(viewing.frames.empty());
    }
}

TEST(Picshow, RefusesAMonochromeAdapterBeforeOpeningTheFile)
{
    // The missing file is the telling case: with standard error empty, the adapter was refused
    // before the name was tried. Without an argument the listing, the prompt and the typed name
    // still come first, and the refusal follows them.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string stdin_text;
        bool prompted;
    };
    const Case cases[] = {
        {"a picture named", {"CAT.PIC"}, "", false},
        {"a missing file named: not even looked for", {"nothere.pic"}, "", false},
        {"a picture typed after the prompt", {}, "CAT.PIC\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureFolder folder;
        RunOptions options;
        options.args = c.args;
        options.stdin_text = c.stdin_text;
        options.env["PCDISPLAY_ADAPTER"] = "mono";
        const Viewing viewing = run_picshow(folder.dir, options);
        EXPECT_EQ(viewing.run.exit_code, 0);
        EXPECT_EQ(viewing.run.err, "");
        if (c.prompted) {
            ASSERT_EQ(viewing.run.out.rfind(listing_line, 0), 0u);
            // The refusal stands directly behind the prompt, with no size report between or after
            // them.
            const std::string tail = prompt + refusal;
            EXPECT_TRUE(viewing.run.out.ends_with(tail)) << viewing.run.out;
        } else {
            EXPECT_EQ(viewing.run.out, refusal);
        }
        EXPECT_TRUE(viewing.frames.empty());
    }
}

}  // namespace
