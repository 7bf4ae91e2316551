// Damaged clip libraries and picture files through the real programs, headless: each is shown (which
// clips, which picture), told (which message) or refused, and never ends the program any other way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "screen_drawing.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace test_support;

const fs::path data_folder = fs::path(ARTSPLIT_TEST_DATA);
const std::string holds_no_clip = ": the library holds no clip (";
const std::string bad_head = "a clip record head that cannot be a clip: ";

enum class Program { artsplit, picshow };

// What a run must get.
enum class Outcome {
    shown,    // clips or a picture on the screen at each look for a key
    told,     // nothing to show: a message says why, after the screen was switched
    refused,  // the program does not go on: the error report of the open that failed
};

// How the scratch folder is changed after the files are copied in.
enum class Setup {
    none,
    data_is_folder,       // ART.DAT is a folder
    names_is_folder,      // ART.NAM is a folder
    data_unreadable,      // ART.DAT has no permissions at all
    names_unreadable,     // ART.NAM has no permissions at all
    picture_unreadable,   // P.PIC has no permissions at all
    data_read_fails,      // ART.DAT is a file whose reads fail with an error
    names_read_fails,     // ART.NAM is such a file
    picture_to_65536,     // P.PIC padded with zero bytes to 65,536 bytes
    picture_to_70000,     // and to 70,000 bytes
    picture_is_folder,    // P.PIC is a folder
    data_is_fifo,         // ART.DAT is a FIFO that nobody writes to
    pog_is_fifo,          // ART.POG is such a FIFO, beside a whole DAT library
    names_is_fifo,        // ART.NAM is such a FIFO
    picture_is_fifo,      // P.PIC is such a FIFO
    names_are_device,     // ART.NAM is a link to /dev/null
};

struct DamagedCase {
    const char* name;     // the test's name
    Program program;
    std::vector<std::pair<std::string, std::string>> files;  // copied from tests/data as the given name
    Setup setup;
    std::string argument;
    std::string keys;     // ARTSPLIT's keys script; ESC follows when it runs out
    Outcome outcome;
    // ARTSPLIT: the record (0 first) of the data file on show at each read of a key. PICSHOW: one
    // look for a key, with the picture drawn from the file's bytes.
    std::vector<int> on_show;
    std::string out;
    std::string err;
    std::vector<std::string> saved;  // files that the run leaves in its folder
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

// A file of tests/data/bad, copied in under another name.
std::pair<std::string, std::string> bad(const std::string& from, const std::string& as)
{
    return {"bad/" + from, as};
}

std::string picture_report(int bytes, int rasters)
{
    return "the width is " + std::to_string(bytes) + "  bytes\nthe height is " + std::to_string(rasters) + " rasters\n";
}

const std::string title = std::string(title_line) + "\n";

const DamagedCase cases[] = {
    // ---- libraries: records cut short -------------------------------------------------------------
    {"NameRecordCutShortAfterTheFirstClipStartsOver", Program::artsplit,
     {bad("name_cut.DAT", "ART.DAT"), bad("name_cut.NAM", "ART.NAM")}, Setup::none, "ART.DAT", "x x",
     Outcome::shown, {0, 0, 0}, "", "", {}},
    {"ClipRowsCutShortInTheSecondClipStartOver", Program::artsplit,
     {bad("clip_cut.DAT", "ART.DAT"), bad("clip_cut.NAM", "ART.NAM")}, Setup::none, "ART.DAT", "x x",
     Outcome::shown, {0, 0, 0}, "", "", {}},
    {"PogFileOfFewerThanTenBytesHoldsNoClip", Program::artsplit,
     {bad("pog_short_head.POG", "ART.POG"), bad("pog_short_head.PNM", "ART.PNM")}, Setup::none, "ART.POG", "",
     Outcome::told, {}, "", "ART.POG" + holds_no_clip + "the data file holds no clip)\n", {}},
    {"NameFileOfNoBytesHoldsNoClip", Program::artsplit,
     {bad("empty_names.DAT", "ART.DAT"), bad("empty_names.NAM", "ART.NAM")}, Setup::none, "ART.DAT", "",
     Outcome::told, {}, "", "ART.DAT" + holds_no_clip + "the name file is empty)\n", {}},

    // ---- libraries: SHP heads that cannot be a clip -----------------------------------------------
    {"ShpDataRowBytes0IsTold", Program::artsplit,
     {bad("shp_row_bytes_0.SHP", "ART.SHP"), bad("shp_row_bytes_0.SDR", "ART.SDR")}, Setup::none, "ART.SHP", "",
     Outcome::told, {}, "", "ART.SHP" + holds_no_clip + bad_head + "data row bytes 0 (1 to 12 fit))\n", {}},
    {"ShpDataRowBytes13IsTold", Program::artsplit,
     {bad("shp_row_bytes_13.SHP", "ART.SHP"), bad("shp_row_bytes_13.SDR", "ART.SDR")}, Setup::none, "ART.SHP", "",
     Outcome::told, {}, "", "ART.SHP" + holds_no_clip + bad_head + "data row bytes 13 (1 to 12 fit))\n", {}},
    {"ShpDataRowBytes128IsToldAsNegative", Program::artsplit,
     {bad("shp_row_bytes_128.SHP", "ART.SHP"), bad("shp_row_bytes_128.SDR", "ART.SDR")}, Setup::none, "ART.SHP",
     "", Outcome::told, {}, "", "ART.SHP" + holds_no_clip + bad_head + "data row bytes -128 (1 to 12 fit))\n", {}},
    {"ShpDataRowBytes245IsToldAsNegative", Program::artsplit,
     {bad("shp_row_bytes_negative.SHP", "ART.SHP"), bad("shp_row_bytes_negative.SDR", "ART.SDR")}, Setup::none,
     "ART.SHP", "", Outcome::told, {}, "", "ART.SHP" + holds_no_clip + bad_head + "data row bytes -11 (1 to 12 fit))\n",
     {}},
    {"ShpNegativeRowsAreTold", Program::artsplit,
     {bad("shp_rows_negative.SHP", "ART.SHP"), bad("shp_rows_negative.SDR", "ART.SDR")}, Setup::none, "ART.SHP", "",
     Outcome::told, {}, "", "ART.SHP" + holds_no_clip + bad_head + "rows -128)\n", {}},
    {"ShpNegativeWidthIsTold", Program::artsplit,
     {bad("shp_width_negative.SHP", "ART.SHP"), bad("shp_width_negative.SDR", "ART.SDR")}, Setup::none, "ART.SHP",
     "", Outcome::told, {}, "", "ART.SHP" + holds_no_clip + bad_head + "width -80)\n", {}},
    {"ShpWidthWiderThanItsRowsShowsBackgroundBeyondThem", Program::artsplit,
     {bad("shp_width_wider.SHP", "ART.SHP"), bad("shp_width_wider.SDR", "ART.SDR")}, Setup::none, "ART.SHP", "x",
     Outcome::shown, {0, 0}, "", "", {}},
    {"ShpWidthNarrowerThanItsRowsShowsTheirLeftPart", Program::artsplit,
     {bad("shp_width_narrower.SHP", "ART.SHP"), bad("shp_width_narrower.SDR", "ART.SDR")}, Setup::none, "ART.SHP",
     "x", Outcome::shown, {0, 0}, "", "", {}},

    // ---- libraries: names -------------------------------------------------------------------------
    {"NameOf16NulsSavesWithNothingBeforeTheDot", Program::artsplit,
     {bad("names_nul.DAT", "ART.DAT"), bad("names_nul.NAM", "ART.NAM")}, Setup::none, "ART.DAT", "C",
     Outcome::shown, {0, 0}, "\a", "", {".PIC"}},
    {"NameOf16BytesFFSavesUnderItsFirstEight", Program::artsplit,
     {bad("names_ff.DAT", "ART.DAT"), bad("names_ff.NAM", "ART.NAM")}, Setup::none, "ART.DAT", "C",
     Outcome::shown, {0, 0}, "\a", "", {std::string(8, '\xFF') + ".PIC"}},

    // ---- libraries: files that do not open or cannot be read --------------------------------------
    {"DataFileThatIsAFolderIsRefused", Program::artsplit, {bad("whole.NAM", "ART.NAM")}, Setup::data_is_folder,
     "ART.DAT", "", Outcome::refused, {}, title, "ART.DAT: Is a directory\n", {}},
    {"DataFileThatIsAFolderBehindAnotherArgumentIsNoDataFile", Program::artsplit, {bad("whole.NAM", "ART.NAM")},
     Setup::data_is_folder, "ART.NAM", "", Outcome::refused, {}, "", "ART.NAM: No such file or directory\n", {}},
    {"NameFileThatIsAFolderIsRefused", Program::artsplit, {bad("whole.DAT", "ART.DAT")}, Setup::names_is_folder,
     "ART.DAT", "", Outcome::refused, {}, "", "ART.NAM: Is a directory\n", {}},
    {"UnreadableDataFileIsRefused", Program::artsplit, {bad("whole.DAT", "ART.DAT"), bad("whole.NAM", "ART.NAM")},
     Setup::data_unreadable, "ART.DAT", "", Outcome::refused, {}, title, "ART.DAT: Permission denied\n", {}},
    {"UnreadableDataFileBehindAnotherArgumentIsRefused", Program::artsplit,
     {bad("whole.DAT", "ART.DAT"), bad("whole.NAM", "ART.NAM")}, Setup::data_unreadable, "ART.NAM", "",
     Outcome::refused, {}, "", "ART.DAT: Permission denied\n", {}},
    {"UnreadableNameFileIsRefused", Program::artsplit, {bad("whole.DAT", "ART.DAT"), bad("whole.NAM", "ART.NAM")},
     Setup::names_unreadable, "ART.DAT", "", Outcome::refused, {}, "", "ART.NAM: Permission denied\n", {}},
    {"DataFileWhoseReadFailsIsTold", Program::artsplit, {bad("whole.NAM", "ART.NAM")}, Setup::data_read_fails,
     "ART.DAT", "", Outcome::told, {}, "",
     "ART.DAT" + holds_no_clip + "the data file cannot be read: Input/output error)\n", {}},
    {"NameFileWhoseReadFailsIsTold", Program::artsplit, {bad("whole.DAT", "ART.DAT")}, Setup::names_read_fails,
     "ART.DAT", "", Outcome::told, {}, "",
     "ART.DAT" + holds_no_clip + "the name file cannot be read: Input/output error)\n", {}},

    // ---- libraries: files that are no files (a FIFO would hold the program forever) ----------------
    {"DataFileThatIsAFifoIsRefused", Program::artsplit, {bad("whole.NAM", "ART.NAM")}, Setup::data_is_fifo,
     "ART.DAT", "", Outcome::refused, {}, title, "ART.DAT: not a regular file\n", {}},
    {"DataFileThatIsAFifoBehindAnotherArgumentIsRefused", Program::artsplit, {bad("whole.NAM", "ART.NAM")},
     Setup::data_is_fifo, "ART.NAM", "", Outcome::refused, {}, "", "ART.DAT: not a regular file\n", {}},
    {"PogFileThatIsAFifoIsPassedOverForTheDatFile", Program::artsplit,
     {bad("whole.DAT", "ART.DAT"), bad("whole.NAM", "ART.NAM")}, Setup::pog_is_fifo, "ART.NAM", "x",
     Outcome::shown, {0, 0}, "", "", {}},
    {"NameFileThatIsAFifoIsRefused", Program::artsplit, {bad("whole.DAT", "ART.DAT")}, Setup::names_is_fifo,
     "ART.DAT", "", Outcome::refused, {}, "", "ART.NAM: not a regular file\n", {}},
    {"NameFileThatIsADeviceIsRead", Program::artsplit, {bad("whole.DAT", "ART.DAT")}, Setup::names_are_device,
     "ART.DAT", "", Outcome::told, {}, "", "ART.DAT" + holds_no_clip + "the name file is empty)\n", {}},

    // ---- pictures ---------------------------------------------------------------------------------
    {"PictureOf0BytesIsABlankScreen", Program::picshow, {bad("picture_0.PIC", "P.PIC")}, Setup::none, "P.PIC", "",
     Outcome::told, {}, picture_report(0, 0), "", {}},
    {"PictureOf1ByteHasNoHeight", Program::picshow, {bad("picture_1.PIC", "P.PIC")}, Setup::none, "P.PIC", "",
     Outcome::told, {}, picture_report(22, 0), "", {}},
    {"PictureOf2BytesHasNoHeight", Program::picshow, {bad("picture_2.PIC", "P.PIC")}, Setup::none, "P.PIC", "",
     Outcome::told, {}, picture_report(22, 0), "", {}},
    {"PictureOf3BytesHasNoRowsToShow", Program::picshow, {bad("picture_3.PIC", "P.PIC")}, Setup::none, "P.PIC", "",
     Outcome::told, {}, picture_report(22, 52), "", {}},
    {"HeaderLargerThanTheFileShowsTheRowsItHolds", Program::picshow, {bad("picture_header_larger.PIC", "P.PIC")},
     Setup::none, "P.PIC", "", Outcome::shown, {0}, picture_report(22, 52), "", {}},
    {"PictureOf65536BytesIsShown", Program::picshow, {bad("picture_screen_head.PIC", "P.PIC")},
     Setup::picture_to_65536, "P.PIC", "", Outcome::shown, {0}, picture_report(80, 200), "", {}},
    {"PictureOf70000BytesIsShown", Program::picshow, {bad("picture_screen_head.PIC", "P.PIC")},
     Setup::picture_to_70000, "P.PIC", "", Outcome::shown, {0}, picture_report(80, 200), "", {}},
    {"PictureThatIsAFolderIsRefused", Program::picshow, {}, Setup::picture_is_folder, "P.PIC", "",
     Outcome::refused, {}, "", "P.PIC: Is a directory\n", {}},
    {"UnreadablePictureIsRefused", Program::picshow, {bad("picture_3.PIC", "P.PIC")}, Setup::picture_unreadable,
     "P.PIC", "", Outcome::refused, {}, "", "P.PIC: Permission denied\n", {}},
    {"PictureThatIsAFifoIsRefused", Program::picshow, {}, Setup::picture_is_fifo, "P.PIC", "", Outcome::refused, {},
     "", "P.PIC: not a regular file\n", {}},
    {"PictureThatIsADeviceIsRead", Program::picshow, {}, Setup::none, "/dev/null", "", Outcome::told, {},
     picture_report(0, 0), "", {}},
};

bool takes_permissions_away(Setup setup)
{
    return setup == Setup::data_unreadable || setup == Setup::names_unreadable || setup == Setup::picture_unreadable;
}

void pad_with_zeros(const fs::path& file, std::size_t size)
{
    Bytes bytes = read_file(file);
    bytes.resize(size, 0);
    write_file(file, bytes);
}

void make_fifo(const fs::path& path)
{
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void prepare(const ScratchDir& dir, const DamagedCase& c)
{
    for (const auto& [from, as] : c.files) {
        fs::copy_file(data_folder / from, dir / as);
    }
    // Reading this file fails with an input/output error at its first byte, and at every one after:
    // the reading program's own memory at address 0, which is never mapped.
    const fs::path failing_file = "/proc/self/mem";
    switch (c.setup) {
    case Setup::none:
        break;
    case Setup::data_is_folder:
        fs::create_directory(dir / "ART.DAT");
        break;
    case Setup::names_is_folder:
        fs::create_directory(dir / "ART.NAM");
        break;
    case Setup::picture_is_folder:
        fs::create_directory(dir / "P.PIC");
        break;
    case Setup::data_unreadable:
        fs::permissions(dir / "ART.DAT", fs::perms::none);
        break;
    case Setup::names_unreadable:
        fs::permissions(dir / "ART.NAM", fs::perms::none);
        break;
    case Setup::picture_unreadable:
        fs::permissions(dir / "P.PIC", fs::perms::none);
        break;
    case Setup::data_read_fails:
        fs::create_symlink(failing_file, dir / "ART.DAT");
        break;
    case Setup::names_read_fails:
        fs::create_symlink(failing_file, dir / "ART.NAM");
        break;
    case Setup::picture_to_65536:
        pad_with_zeros(dir / "P.PIC", 65536);
        break;
    case Setup::picture_to_70000:
        pad_with_zeros(dir / "P.PIC", 70000);
        break;
    case Setup::data_is_fifo:
        make_fifo(dir / "ART.DAT");
        break;
    case Setup::pog_is_fifo:
        make_fifo(dir / "ART.POG");
        break;
    case Setup::names_is_fifo:
        make_fifo(dir / "ART.NAM");
        break;
    case Setup::picture_is_fifo:
        make_fifo(dir / "P.PIC");
        break;
    case Setup::names_are_device:
        fs::create_symlink("/dev/null", dir / "ART.NAM");
        break;
    }
}

// One clip record of a library's data file: its bitmap and the sizes from its head.
struct Record {
    int data_row_bytes = 11;
    int rows = 52;
    int width = 88;  // in pixels: the image row bytes times 4
    Bytes bits;

    bool ink(int x, int y) const
    {
        if (x >= data_row_bytes * 8) {
            return false;
        }
        return (bits[static_cast<std::size_t>(y * data_row_bytes + x / 8)] & (0x80 >> (x % 8))) != 0;
    }
};

// Record n of the data file, as the format lays them out: a POG file's 10-byte head, then records of
// 52 rows of 11 bytes (POG, DAT), or of a 4-byte head, its rows and one byte more (SHP).
Record record_of(const Bytes& data, const std::string& extension, int n)
{
    Record record;
    std::size_t at = extension == ".POG" ? 10 : 0;
    for (int i = 0;; ++i) {
        if (extension == ".SHP") {
            record.data_row_bytes = data.at(at);
            record.rows = data.at(at + 1);
            record.width = data.at(at + 2) / 4 * 4;
            at += 4;
        }
        const auto size = static_cast<std::size_t>(record.data_row_bytes * record.rows);
        if (i == n) {
            record.bits.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                               data.begin() + static_cast<std::ptrdiff_t>(at + size));
            return record;
        }
        at += size + (extension == ".SHP" ? 1 : 0);
    }
}

// The record on the screen from raster 40, at byte column 40 minus its data row bytes and as wide as
// its head says: ink 0 where its bitmap's bit is set, background 3 elsewhere, also where its width
// reaches past the bitmap's row.
void expect_record_on_screen(const Bytes& frame, const Record& record)
{
    const int left = 4 * (40 - record.data_row_bytes);
    int wrong = 0;
    for (int y = 0; y < record.rows; ++y) {
        for (int x = 0; x < record.width; ++x) {
            const int expected = record.ink(x, y) ? 0 : 3;
            const int actual = frame_pixel(frame, left + x, 40 + y);
            if (actual != expected && wrong++ < 5) {
                ADD_FAILURE() << "clip pixel (" << x << ", " << y << ") is " << actual << ", expected " << expected;
            }
        }
    }
}

// A picture whose width is whole bytes, centred as the viewer centres it on a cleared screen: each
// frame byte under it is the file's byte for it (0 where the file has ended), every other byte 0.
void expect_picture_on_screen(const Bytes& frame, const Bytes& file)
{
    const int width = file[0] | file[1] << 8;
    const int height = file[2] | file[3] << 8;
    ASSERT_EQ(width % 8, 0) << "only byte-aligned pictures are checked here";
    const int row_bytes = width / 8;
    const int x = 160 - width / 4;
    const int y = 100 - height / 2;
    ASSERT_EQ(x % 4, 0);
    int wrong = 0;
    for (int raster = 0; raster < 200; ++raster) {
        for (int column = 0; column < 80; ++column) {
            const int i = raster - y;
            const int j = column - x / 4;
            std::uint8_t expected = 0;
            if (i >= 0 && i < height && j >= 0 && j < row_bytes) {
                const auto at = static_cast<std::size_t>(4 + i * row_bytes + j);
                expected = at < file.size() ? file[at] : 0;
            }
            const std::size_t offset = static_cast<std::size_t>((raster & 1) * 0x2000 + (raster >> 1) * 80 + column);
            if (frame[offset] != expected && wrong++ < 5) {
                ADD_FAILURE() << "raster " << raster << " byte " << column << " is " << int{frame[offset]}
                              << ", expected " << int{expected};
            }
        }
    }
}

class DamagedInput : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedInput, GetsItsOutcomeAndEndsWithExitCodeZero)
{
    const DamagedCase& c = GetParam();
    // Root reads a file without permissions all the same: such a case runs as the user nobody.
    const bool refused = takes_permissions_away(c.setup);
    const bool as_nobody = refused && geteuid() == 0;
    std::string why_not;
    if (refused && !test_support::can_run_unprivileged(why_not)) {
        GTEST_SKIP() << why_not;
    }
    ScratchDir dir;
    prepare(dir, c);
    if (as_nobody) {
        fs::permissions(dir.path(), fs::perms::all);
    }
    std::vector<std::string> there_before;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        there_before.push_back(entry.path().filename().string());
    }

    const fs::path program = c.program == Program::artsplit ? artsplit_program() : picshow_program();
    RunOptions options =
        headless_options(dir.path(), {c.argument}, c.program == Program::artsplit ? c.keys : "A", dir / "snap");
    options.timeout_seconds = 30;  // a program that waits for ever (on a FIFO) is killed, and fails
    const RunResult r = refused ? test_support::run_program_unprivileged(program, options) : run_program(program, options);

    EXPECT_EQ(r.exit_code, 0) << "a signal or another exit code: " << r.exit_code;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);

    const std::vector<Bytes> frames = snapshots(dir / "snap");
    switch (c.outcome) {
    case Outcome::refused:
        EXPECT_TRUE(frames.empty()) << "a refused file shows nothing";
        break;
    case Outcome::told:
        if (c.program == Program::artsplit) {
            EXPECT_TRUE(frames.empty()) << "a library that holds no clip reads no key";
        } else {
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_TRUE(std::all_of(frames[0].begin(), frames[0].end(), [](std::uint8_t b) { return b == 0; }))
                << "the screen is not blank";
        }
        break;
    case Outcome::shown:
        ASSERT_EQ(frames.size(), c.on_show.size());
        if (c.program == Program::artsplit) {
            const fs::path data_file = data_folder / c.files.front().first;
            const Bytes data = read_file(data_file);
            for (std::size_t k = 0; k < frames.size(); ++k) {
                SCOPED_TRACE("key " + std::to_string(k));
                expect_record_on_screen(frames[k], record_of(data, data_file.extension().string(), c.on_show[k]));
            }
        } else {
            expect_picture_on_screen(frames[0], read_file(dir / "P.PIC"));
        }
        break;
    }

    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name != "snap" && std::find(there_before.begin(), there_before.end(), name) == there_before.end()) {
            made.push_back(name);
        }
    }
    EXPECT_EQ(made, c.saved);
}

struct FifoCase {
    const char* what;
    Setup setup;
    std::string argument;
    std::string err;
};

const FifoCase artexport_fifo_cases[] = {
    {"the data file named", Setup::data_is_fifo, "ART.DAT", "artexport: ART.DAT: not a regular file\n"},
    {"the data file behind the name file", Setup::data_is_fifo, "ART.NAM", "artexport: ART.DAT: not a regular file\n"},
    {"the name file", Setup::names_is_fifo, "ART.DAT", "artexport: ART.NAM: not a regular file\n"},
};

// artexport opens a library through the same code: a FIFO among its files is refused, not waited on.
TEST(ArtexportInput, AFifoAmongTheLibrarysFilesIsRefused)
{
    for (const FifoCase& c : artexport_fifo_cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string kept = c.setup == Setup::data_is_fifo ? "ART.NAM" : "ART.DAT";
        fs::copy_file(data_folder / "bad" / ("whole" + kept.substr(3)), dir / kept);
        prepare(dir, DamagedCase{"", Program::artsplit, {}, c.setup, "", "", Outcome::refused, {}, "", "", {}});
        RunOptions options;
        options.args = {"--list", c.argument};
        options.cwd = dir.path();
        options.timeout_seconds = 30;  // a program that waits for ever on the FIFO is killed, and fails
        const RunResult r = run_program(fs::path(ARTSPLIT_BUILD_DIR) / "artexport", options);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedInput, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<DamagedCase>& param) { return std::string(param.param.name); });

}  // namespace
