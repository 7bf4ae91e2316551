// The terminal display: keys decoded from what terminals send, the picture's place and colours, and
// the whole display for real with ARTSPLIT and the probe, inside tmux and in a pseudo-terminal of
// their own, and every way they end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/mount.h>

#include "test_library.h"
#include "backend_terminal.h"
#include "display_harness.h"
#include "status_line.h"
#include "terminal_keys.h"

namespace {

using namespace display_test;
using test_support::ScratchDir;

// ---- Keys ----------------------------------------------------------------------------------------

struct BytesCase {
    const char* bytes;
    std::size_t used;
    int code;    // -1: no key
    int scan;
};

std::string describe(const DecodedKey& d)
{
    std::ostringstream out;
    out << "used " << d.used;
    if (d.key) {
        out << ", code " << int(d.key->code) << ", scan " << int(d.key->scan);
    } else {
        out << ", no key";
    }
    return out.str();
}

TEST(TerminalKeys, SequencesOfTerminalsBecomePcCodes)
{
    // PC codes: F1-F10 are 0 and 59-68, Home 71, Up 72, PgUp 73, Left 75, Right 77, End 79,
    // Down 80, PgDn 81, Ins 82, Del 83, Shift-Tab 15.
    const BytesCase cases[] = {
        {"a", 1, 'a', 0},          {"A", 1, 'A', 0},          {"7", 1, '7', 0},
        {"~", 1, '~', 0},          {"\r", 1, 13, 0},          {"\n", 1, 13, 0},
        {"\x7f", 1, 8, 0},         {"\b", 1, 8, 0},           {"\t", 1, 9, 0},
        {"\x01", 1, 1, 0},         {"\x1b[A", 3, 0, 72},      {"\x1b[B", 3, 0, 80},
        {"\x1b[C", 3, 0, 77},      {"\x1b[D", 3, 0, 75},      {"\x1bOA", 3, 0, 72},
        {"\x1bOD", 3, 0, 75},      {"\x1b[H", 3, 0, 71},      {"\x1b[F", 3, 0, 79},
        {"\x1b[1~", 4, 0, 71},     {"\x1b[4~", 4, 0, 79},     {"\x1b[7~", 4, 0, 71},
        {"\x1b[8~", 4, 0, 79},     {"\x1b[2~", 4, 0, 82},     {"\x1b[3~", 4, 0, 83},
        {"\x1b[5~", 4, 0, 73},     {"\x1b[6~", 4, 0, 81},     {"\x1bOP", 3, 0, 59},
        {"\x1bOS", 3, 0, 62},      {"\x1b[11~", 5, 0, 59},    {"\x1b[15~", 5, 0, 63},
        {"\x1b[17~", 5, 0, 64},    {"\x1b[21~", 5, 0, 68},    {"\x1b[[A", 4, 0, 59},
        {"\x1b[[E", 4, 0, 63},     {"\x1b[1;5A", 6, 0, 72},   {"\x1b[3;2~", 6, 0, 83},
        {"\x1b[Z", 3, 0, 15},      {"\x1b[23~", 5, -1, 0},    {"\x1b[200~", 6, -1, 0},
        {"\x1bx", 1, 27, 0},       {"\x1b\x1b", 1, 27, 0},    {"\x1b[Ab", 3, 0, 72},
        {"\xc3\xa9", 2, -1, 0},    {"\xe2\x82\xac!", 3, -1, 0},  {"\x1bOB", 3, 0, 80},
        {"\x1bOC", 3, 0, 77},      {"\x1bOH", 3, 0, 71},      {"\x1bOF", 3, 0, 79},
        {"\x1bOM", 3, 13, 0},      {"\x1bOQ", 3, 0, 60},      {"\x1bOR", 3, 0, 61},
        {"\x1bOZ", 3, -1, 0},      {"\x1b[1;2P", 6, 0, 59},   {"\x1b[1;5Q", 6, 0, 60},
        {"\x1b[R", 3, 0, 61},      {"\x1b[1;2S", 6, 0, 62},   {"\x1b[M", 3, -1, 0},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        DecodedKey d = decode_terminal_key(c.bytes, true);
        ASSERT_EQ(d.used, c.used) << describe(d);
        if (c.code < 0) {
            EXPECT_FALSE(d.key.has_value()) << describe(d);
        } else {
            ASSERT_TRUE(d.key.has_value()) << describe(d);
            EXPECT_EQ(d.key->code, c.code);
            EXPECT_EQ(d.key->scan, c.scan);
        }
    }
}

TEST(TerminalKeys, UnfinishedSequenceWaitsThenCountsAsEsc)
{
    // While more may come, the start of a sequence is kept; once the short wait is over, the ESC
    // stands alone and what followed it is read on its own.
    for (const char* start : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[15", "\x1b[1;", "\x1b[["}) {
        SCOPED_TRACE(testing::PrintToString(std::string(start)));
        EXPECT_EQ(decode_terminal_key(start, true).used, 0u);
        DecodedKey decided = decode_terminal_key(start, false);
        EXPECT_EQ(decided.used, 1u);
        ASSERT_TRUE(decided.key.has_value());
        EXPECT_EQ(decided.key->code, 27);
        EXPECT_FALSE(decided.key->is_extended());
    }
    EXPECT_EQ(decode_terminal_key("\xc3", true).used, 0u);  // half a UTF-8 character
    EXPECT_EQ(decode_terminal_key("\xc3", false).used, 1u);
}

TEST(TerminalKeys, ReaderSplitsBytesIntoKeysAndGivesEscAtTheEnd)
{
    // Arrow, letter, a lone ESC, F5: sent in one piece through a pipe that then ends.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string bytes = "\x1b[Bq\x1b";
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    TerminalKeyReader reader(fds[0]);

    ASSERT_TRUE(reader.wait_for_key(1000));
    EXPECT_EQ(reader.take_key().scan, scan_down);
    ASSERT_TRUE(reader.wait_for_key(1000));
    EXPECT_EQ(reader.take_key().code, 'q');
    // The ESC at the end may still grow into a sequence: a short wait finds no key yet.
    EXPECT_FALSE(reader.wait_for_key(0));
    const std::string rest = "[15~";
    ASSERT_EQ(write(fds[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ASSERT_TRUE(reader.wait_for_key(1000));
    KeyStroke f5 = reader.take_key();
    EXPECT_TRUE(f5.is_extended());
    EXPECT_EQ(f5.scan, 63);

    // A lone ESC is decided also when the waits are shorter than the time allowed for a sequence,
    // as when a program polls for a key.
    ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
    bool found = false;
    for (int polls = 0; polls < 100 && !found; ++polls) {
        found = reader.wait_for_key(10);
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(reader.take_key().code, key_esc);

    close(fds[1]);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reader.wait_for_key(1000));
        EXPECT_EQ(reader.take_key().code, key_esc);
    }
    close(fds[0]);
}

// ---- Place and colours ------------------------------------------------------------------------

TEST(TerminalPicture, FullSizeWhenItFitsElseScaledAndCentred)
{
    struct Case {
        int columns, rows;
        TerminalPlacement expected;  // left, top (cells), width (columns), height (pixel rows)
    };
    const Case cases[] = {
        {320, 100, {0, 0, 320, 200}},
        {400, 120, {40, 10, 320, 200}},  // never larger than one column a pixel
        {319, 100, {0, 0, 319, 199}},
        {80, 24, {2, 0, 76, 48}},        // the rows decide: 48 pixel rows, 76.8 columns
        {160, 100, {0, 25, 160, 100}},   // the columns decide
        {81, 30, {0, 2, 81, 50}},
        {200, 60, {4, 0, 192, 120}},
        {100, 11, {32, 0, 35, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        TerminalPlacement p = place_on_terminal(c.columns, c.rows);
        EXPECT_EQ(p.left, c.expected.left);
        EXPECT_EQ(p.top, c.expected.top);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

TEST(TerminalColours, NearestOfThe256ColourPalette)
{
    // The palette: 16 + 36 r + 6 g + b over the levels 0, 95, 135, 175, 215, 255; then greys
    // 8, 18, ... 238 as 232 to 255.
    struct Case {
        Rgb colour;
        int code;
    };
    const Case cases[] = {
        {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{85, 255, 255}, 87},   {{255, 85, 85}, 203},
        {{0, 0, 170}, 19},      {{170, 85, 0}, 130},    {{85, 255, 85}, 83},    {{255, 255, 85}, 227},
        {{95, 135, 175}, 67},   {{128, 128, 128}, 244}, {{8, 8, 8}, 232},       {{238, 238, 238}, 255},
        {{48, 48, 48}, 236},    {{255, 0, 0}, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour.r) + "," + std::to_string(c.colour.g) + "," + std::to_string(c.colour.b));
        EXPECT_EQ(xterm_256_colour(c.colour), c.code);
    }
}

TEST(TerminalColours, TrueColourOnlyWhenColortermSaysSo)
{
    EXPECT_TRUE(wants_true_colour("truecolor"));
    EXPECT_TRUE(wants_true_colour("24bit"));
    EXPECT_FALSE(wants_true_colour("256color"));
    EXPECT_FALSE(wants_true_colour(""));
    EXPECT_FALSE(wants_true_colour(nullptr));
}

// A frame buffer with the probe's kind of lopsided picture, all four values on both banks.
Bytes lopsided_frame()
{
    Bytes frame(frame_buffer_size, 0);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            int value = (x < 40 && y < 20) ? 3 : (x >= 300 && y % 2 == 1) ? 1 : (x / 10 + y / 5) % 4;
            PixelLocation at = locate_pixel(x, y);
            frame[at.offset] = static_cast<std::uint8_t>(frame[at.offset] | (value << at.shift));
        }
    }
    return frame;
}

const Palette probe_palette{{{0, 0, 170}, {170, 85, 0}, {85, 255, 85}, {255, 255, 85}}};
const std::vector<std::string> probe_true_keys{"2;0;0;170", "2;170;85;0", "2;85;255;85", "2;255;255;85"};
const std::vector<std::string> probe_256_keys{"5;19", "5;130", "5;83", "5;227"};
const std::vector<std::string> mode_5_true_keys{"2;0;0;0", "2;85;255;255", "2;255;85;85", "2;255;255;255"};

// Checks cells against the frame: every cell's two halves, the picture at area (in pixel rows),
// black around it.
std::optional<std::string> compare_cells(const TerminalCells& cells, int columns, int rows, const Bytes& frame,
                                         const Area& area, const std::vector<std::string>& keys,
                                         const std::string& black)
{
    if (static_cast<int>(cells.size()) < rows) {
        return "only " + std::to_string(cells.size()) + " lines";
    }
    return compare_shown(columns, 2 * rows, [&](int x, int y) -> std::string {
        const auto& row = cells[static_cast<std::size_t>(y / 2)];
        if (x >= static_cast<int>(row.size())) {
            return "missing cell";
        }
        return half_colour(row[static_cast<std::size_t>(x)], y % 2);
    }, area, frame_colours(frame, keys), black);
}

// The drawing as a terminal would take it, one line a row.
TerminalCells cells_of_drawing(const std::string& drawing)
{
    return parse_terminal_cells(std::regex_replace(drawing, std::regex("\x1b\\[[0-9]+;1H"), "\n").substr(1));
}

// ---- The status row ------------------------------------------------------------------------------

TEST(TerminalStatusRow, BelowThePictureAndNoneWhereThePictureTakesEveryRow)
{
    struct Case {
        int columns, rows;
        std::optional<int> status;
    };
    const Case cases[] = {
        {320, 101, 100},           // full size, one row to spare
        {320, 100, std::nullopt},  // full size, every row taken
        {400, 120, 110},           // full size centred: rows 10 to 109
        {80, 30, 27},              // 80 x 50 pixel rows on rows 2 to 26
        {120, 40, 39},             // 120 x 75 pixel rows (38 rows) from row 1
        {80, 24, std::nullopt},    // scaled to the height
        {200, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        EXPECT_EQ(place_status_row(c.columns, c.rows), c.status);
    }
}

// The status row's drawing: where it goes, and the text that a terminal shows of it, with the colour
// changes that are the only sequences in it taken out.
struct StatusDrawing {
    std::string move;
    std::string text;
    std::size_t other_escapes = 0;
};

StatusDrawing read_status_drawing(const std::string& drawing)
{
    StatusDrawing d;
    std::smatch move;
    if (std::regex_search(drawing, move, std::regex("^\x1b\\[[0-9]+;1H"))) {
        d.move = move.str();
    }
    d.text = std::regex_replace(drawing.substr(d.move.size()), std::regex("\x1b\\[[34]8;(2;[0-9]+;[0-9]+;[0-9]+|5;[0-9]+)m"), "");
    d.other_escapes = static_cast<std::size_t>(std::count(d.text.begin(), d.text.end(), '\x1b'));
    return d;
}

TEST(TerminalStatusRow, ShowsTheLineCutToTheRowWithNothingATerminalWouldObey)
{
    struct Case {
        const char* name;
        std::string line;
        int columns, rows;
        std::string move, text;
    };
    const Case cases[] = {
        {"a message", "CAT.PCX: Is a directory", 80, 30, "\x1b[28;1H", "CAT.PCX: Is a directory"},
        {"cut to the row", "CAT.PCX: Is a directory", 10, 30, "\x1b[17;1H", "CAT.PCX: I"},  // 3 rows from row 13
        {"none: a blank row", "", 80, 30, "\x1b[28;1H", ""},
        {"control bytes", "\x1b[2J\x1b]0;title\x07name\r\n\tend", 80, 30, "\x1b[28;1H", "?[2J?]0;title?name?? end"},
        {"beyond ASCII", "caf\xc3\xa9 \xc2\x9b" "1m \x9b\x7f", 80, 30, "\x1b[28;1H", "caf?? ??1m ??"},
    };
    for (bool true_colour : {true, false}) {
        // Where there is no status row, nothing is drawn, over the picture least of all.
        EXPECT_EQ(draw_status_row("CAT.PCX: Is a directory", 80, 24, true_colour), "");
    }
    for (const Case& c : cases) {
        for (bool true_colour : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (true_colour ? ", 24-bit" : ", 256 colours"));
            StatusDrawing d = read_status_drawing(draw_status_row(c.line, c.columns, c.rows, true_colour));
            EXPECT_EQ(d.move, c.move);
            EXPECT_EQ(d.text, c.text.substr(0, static_cast<std::size_t>(c.columns)) +
                                  std::string(static_cast<std::size_t>(c.columns) - std::min<std::size_t>(c.text.size(), static_cast<std::size_t>(c.columns)), ' '));
            EXPECT_EQ(d.other_escapes, 0u);
            EXPECT_TRUE(std::all_of(d.text.begin(), d.text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }));
        }
    }
}

TEST(TerminalDrawing, EveryCellShowsTheNearestPixelsInThePaletteColours)
{
    const Bytes frame = lopsided_frame();
    struct Case {
        int columns, rows;
        bool true_colour;
        Area area;  // in pixel rows: top cell x 2
    };
    const Case cases[] = {
        {320, 100, true, {0, 0, 320, 200}},
        {80, 24, true, {2, 0, 76, 48}},
        {81, 30, false, {0, 4, 81, 50}},
        {100, 11, true, {32, 0, 35, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + (c.true_colour ? " 24-bit" : " 256"));
        std::string drawing = draw_terminal_screen(frame.data(), probe_palette, c.columns, c.rows, c.true_colour);
        TerminalCells cells = cells_of_drawing(drawing);
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.rows));
        for (const auto& row : cells) {
            ASSERT_EQ(row.size(), static_cast<std::size_t>(c.columns));
        }
        auto mismatch = compare_cells(cells, c.columns, c.rows, frame, c.area,
                                      c.true_colour ? probe_true_keys : probe_256_keys,
                                      c.true_colour ? "2;0;0;0" : "5;16");
        EXPECT_FALSE(mismatch) << *mismatch;
    }
}

// The most a drawing writes for a cell: its colours both changed (24-bit, the longest) and a symbol
// of three bytes.
constexpr std::size_t most_bytes_a_cell = 2 * std::string_view("\x1b[38;2;255;255;255m").size() + 3;
// The most for a row moved to: "ESC[65535;65535H".
constexpr std::size_t most_bytes_a_move = 14;

// The most bytes a drawing of a terminal of that size writes: every cell up to terminal_most_cells
// and a move to each row; beyond it a clearing and the picture's 320 x 100 cells at most.
std::size_t most_drawing_bytes(int columns, int rows)
{
    const std::int64_t cells = std::int64_t{columns} * rows;
    if (cells <= terminal_most_cells) {
        return static_cast<std::size_t>(cells) * most_bytes_a_cell + static_cast<std::size_t>(rows) * most_bytes_a_move;
    }
    return 64 + static_cast<std::size_t>(screen_width * screen_height / 2) * most_bytes_a_cell +
           static_cast<std::size_t>(screen_height / 2) * most_bytes_a_move;
}

// A terminal may tell any size: up to terminal_most_cells every cell is drawn, the margin in black
// blanks; beyond, the terminal is cleared black first and the picture's rows alone are drawn, where
// place_on_terminal puts them, so that no size makes more than a bounded drawing.
TEST(TerminalDrawing, ATerminalOfAnySizeGetsABoundedDrawingOfThePictureWhereItGoes)
{
    const Bytes frame = lopsided_frame();
    struct Case {
        int columns, rows;
        bool cleared;
    };
    const Case cases[] = {
        {640, 200, false},      // terminal_most_cells: every cell
        {641, 200, true},
        {65535, 1, false},      // fewer cells than the most, scaled down to one row
        {65535, 65535, true},   // the most a terminal can tell
        {1000, 65535, true},
    };
    for (const Case& c : cases) {
        for (bool symbols : {false, true}) {
            SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + (symbols ? ", symbols" : ", half blocks"));
            const std::string drawing =
                symbols ? draw_terminal_symbols(frame.data(), probe_palette, c.columns, c.rows, true)
                        : draw_terminal_screen(frame.data(), probe_palette, c.columns, c.rows, true);
            EXPECT_LE(drawing.size(), most_drawing_bytes(c.columns, c.rows));
            const TerminalPlacement p = place_on_terminal(c.columns, c.rows);
            const int picture_rows = (p.height + 1) / 2;
            // Rows moved to: every row from its first column, or the picture's from the picture's.
            std::vector<std::string> moves;
            const std::regex move("\x1b\\[([0-9]+);([0-9]+)H");
            for (auto m = std::sregex_iterator(drawing.begin(), drawing.end(), move); m != std::sregex_iterator(); ++m) {
                moves.push_back((*m)[1].str() + ";" + (*m)[2].str());
            }
            const int first_row = c.cleared ? p.top : 0;
            const int drawn_rows = c.cleared ? picture_rows : c.rows;
            ASSERT_EQ(moves.size(), static_cast<std::size_t>(drawn_rows));
            EXPECT_EQ(moves.front(), std::to_string(first_row + 1) + ";" + std::to_string(c.cleared ? p.left + 1 : 1));
            EXPECT_EQ(moves.back(), std::to_string(first_row + drawn_rows) + ";" + std::to_string(c.cleared ? p.left + 1 : 1));
            EXPECT_EQ(drawing.starts_with("\x1b[48;2;0;0;0m\x1b[2J"), c.cleared);
            if (c.cleared && !symbols) {
                // What is drawn is the picture, cell for cell.
                TerminalCells cells = parse_terminal_cells(std::regex_replace(drawing.substr(drawing.find("\x1b[2J") + 4), move, "\n").substr(1));
                ASSERT_EQ(cells.size(), static_cast<std::size_t>(picture_rows));
                auto mismatch = compare_cells(cells, p.width, picture_rows, frame, {0, 0, p.width, p.height},
                                              probe_true_keys, "2;0;0;0");
                EXPECT_FALSE(mismatch) << *mismatch;
            }
        }
    }
    // The status row of a terminal as wide as any: the longest line kept, the rest of the row
    // cleared in one step.
    const std::string line(2 * status_line_most, 'x');
    const std::string status = draw_status_row(line, 65535, 65535, true);
    EXPECT_LE(status.size(), status_line_most + 64);
    EXPECT_EQ(std::count(status.begin(), status.end(), 'x'), static_cast<std::ptrdiff_t>(status_line_most));
    EXPECT_TRUE(status.ends_with("\x1b[K"));
}

// ---- For real, inside tmux -----------------------------------------------------------------------

const fs::path probe_program = DISPLAY_PROBE;

bool file_exists(const fs::path& p) { return fs::exists(p); }

std::string snapshot(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04d.fb", n);
    return name;
}

// Waits until the pane shows the frame in the given colours; the last difference otherwise.
std::optional<std::string> wait_for_drawing(const TmuxSession& tmux, int columns, int rows, const Bytes& frame,
                                            const Area& area, const std::vector<std::string>& keys,
                                            const std::string& black)
{
    std::optional<std::string> mismatch;
    wait_until([&] {
        mismatch = compare_cells(parse_terminal_cells(tmux.coloured_screen()), columns, rows, frame, area, keys, black);
        return !mismatch;
    });
    return mismatch;
}

// Lines of the pane that hold text.
std::vector<std::string> text_lines(const TmuxSession& tmux) { return screen_lines(tmux.screen()); }

// Waits until the pane is back on the shell's screen with a fresh prompt.
bool wait_for_prompt(const TmuxSession& tmux)
{
    return wait_until([&] {
        if (tmux.format("#{alternate_on}") != "0") {
            return false;
        }
        auto lines = text_lines(tmux);
        return !lines.empty() && lines.back() == "$";
    });
}

TEST(TerminalDisplay, ArtsplitShowsClipsSavesAndGivesTheScreenBack)
{
    ScratchDir dir;
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"WEDGE", "RAMP"}));
    TmuxSession tmux(dir.path(), 320, 100);
    ASSERT_TRUE(tmux.started());

    // Something on the shell's screen beforehand, then the command, typed but not yet run.
    tmux.type("cd " + dir.path().string() + " && printf 'before the run\\n'");
    tmux.press({"Enter"});
    ASSERT_TRUE(wait_until([&] { return text_lines(tmux).size() >= 3; }));
    tmux.type("stty -g > modes.before; COLORTERM=truecolor PCDISPLAY=terminal PCDISPLAY_SNAPSHOT=shots " +
              test_support::artsplit_program().string() + " ART.DAT; stty -g > modes.after");
    ASSERT_TRUE(wait_until([&] { return text_lines(tmux).back().find("modes.after") != std::string::npos; }));
    const std::vector<std::string> before = text_lines(tmux);
    tmux.look_at_second_window();
    tmux.press({"Enter"});

    // The first clip, then the second after a key that is no hotkey.
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    EXPECT_EQ(tmux.format("#{alternate_on}#{cursor_flag}"), "10");
    Bytes first = test_support::read_file(dir / "shots" / snapshot(1));
    auto mismatch = wait_for_drawing(tmux, 320, 100, first, {0, 0, 320, 200}, mode_5_true_keys, "2;0;0;0");
    ASSERT_FALSE(mismatch) << "first clip: " << *mismatch;

    tmux.type("x");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(2)); }));
    Bytes second = test_support::read_file(dir / "shots" / snapshot(2));
    EXPECT_NE(first, second);
    mismatch = wait_for_drawing(tmux, 320, 100, second, {0, 0, 320, 200}, mode_5_true_keys, "2;0;0;0");
    ASSERT_FALSE(mismatch) << "second clip: " << *mismatch;

    // A save: the PCX file of the clip on show, its bell rung on the terminal at once, and the same
    // clip still shown afterwards.
    EXPECT_EQ(tmux.format("#{window_bell_flag}"), "0");
    tmux.type("P");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(3)); }));
    EXPECT_TRUE(file_exists(dir / "RAMP.PCX"));
    EXPECT_TRUE(wait_until([&] { return tmux.format("#{window_bell_flag}") == "1"; }));
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    EXPECT_EQ(test_support::read_file(dir / "shots" / snapshot(3)), second);
    mismatch = wait_for_drawing(tmux, 320, 100, second, {0, 0, 320, 200}, mode_5_true_keys, "2;0;0;0");
    EXPECT_FALSE(mismatch) << "after the save: " << *mismatch;

    tmux.press({"Escape"});
    ASSERT_TRUE(wait_for_prompt(tmux));
    ASSERT_TRUE(wait_until([&] { return !read_text(dir / "modes.after").empty(); }));

    // The shell's screen as it was, then its next prompt; the cursor shown again.
    const std::vector<std::string> after = text_lines(tmux);
    ASSERT_EQ(after.size(), before.size() + 1);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << "line " << i;
    }
    EXPECT_EQ(after.back(), "$");
    EXPECT_EQ(tmux.format("#{alternate_on}#{cursor_flag}"), "01");
    EXPECT_EQ(test_support::read_file(dir / "modes.before"), test_support::read_file(dir / "modes.after"));
}

TEST(TerminalDisplay, AFailedSaveIsToldOnTheRowBelowThePictureAtOnce)
{
    ScratchDir dir;
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"CAT", "DOG"}));
    fs::create_directory(dir / "CAT.PCX");
    fs::create_directory(dir / "DOG.PCX");
    // 80 x 50 pixel rows on rows 2 to 26: row 27 is the status row.
    constexpr int columns = 80;
    constexpr int rows = 30;
    constexpr int status_row = 27;
    const Area picture{0, 4, 80, 50};
    TmuxSession tmux(dir.path(), columns, rows);
    ASSERT_TRUE(tmux.started());
    tmux.type("cd " + dir.path().string() + " && COLORTERM=truecolor PCDISPLAY=terminal PCDISPLAY_TERMINAL=halfblocks "
              "PCDISPLAY_SNAPSHOT=shots " + test_support::artsplit_program().string() + " ART.DAT");
    tmux.press({"Enter"});
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    Bytes cat = test_support::read_file(dir / "shots" / snapshot(1));
    auto mismatch = wait_for_drawing(tmux, columns, rows, cat, picture, mode_5_true_keys, "2;0;0;0");
    ASSERT_FALSE(mismatch) << "first clip: " << *mismatch;

    auto row_text = [&](int row) {
        std::istringstream lines(tmux.screen());
        std::string line;
        for (int i = 0; i <= row && std::getline(lines, line); ++i) {
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        return line;
    };
    // The failed save: its message on the row below the picture while the clip is still up, the
    // picture untouched above it.
    tmux.type("P");
    EXPECT_TRUE(wait_until([&] { return row_text(status_row) == "CAT.PCX: Is a directory"; })) << tmux.screen();
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    mismatch = wait_for_drawing(tmux, columns, status_row, cat, picture, mode_5_true_keys, "2;0;0;0");
    EXPECT_FALSE(mismatch) << "with the message: " << *mismatch;

    // The next clip keeps the row; the next message replaces it.
    tmux.type("x");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(3)); }));
    Bytes dog = test_support::read_file(dir / "shots" / snapshot(3));
    mismatch = wait_for_drawing(tmux, columns, status_row, dog, picture, mode_5_true_keys, "2;0;0;0");
    EXPECT_FALSE(mismatch) << "second clip: " << *mismatch;
    EXPECT_EQ(row_text(status_row), "CAT.PCX: Is a directory");
    tmux.type("P");
    EXPECT_TRUE(wait_until([&] { return row_text(status_row) == "DOG.PCX: Is a directory"; })) << tmux.screen();

    // Both still on standard error, in order, once the terminal is given back.
    tmux.press({"Escape"});
    ASSERT_TRUE(wait_for_prompt(tmux));
    auto lines = text_lines(tmux);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "CAT.PCX: Is a directory");
    EXPECT_EQ(lines[lines.size() - 2], "DOG.PCX: Is a directory");
}

// Runs the probe in the pane, its terminal modes noted before in modes.before and its process id in
// probe.pid.
void start_probe(const TmuxSession& tmux, const ScratchDir& dir, const std::string& settings, const std::string& args)
{
    tmux.type("cd " + dir.path().string() + " && stty -g > modes.before && " + settings +
              " PCDISPLAY=terminal PCDISPLAY_SNAPSHOT=shots sh -c 'echo $$ > probe.pid; exec " + probe_program.string() +
              " " + args + "'");
    tmux.press({"Enter"});
}

// Once the program has ended: notes the terminal modes in modes.after.
bool note_modes_after(const TmuxSession& tmux, const ScratchDir& dir)
{
    tmux.type("stty -g > modes.after");
    tmux.press({"Enter"});
    return wait_until([&] {
        std::string modes = read_text(dir / "modes.after");
        return !modes.empty() && modes.back() == '\n';
    });
}

TEST(TerminalDisplay, KeysBecomePcCodesAndMessagesWaitForTheTextScreen)
{
    ScratchDir dir;
    TmuxSession tmux(dir.path(), 320, 100);
    ASSERT_TRUE(tmux.started());
    start_probe(tmux, dir, "COLORTERM=truecolor", "palette");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));

    // The probe wrote a line on each of its streams in mode 5: none of it may show on the picture.
    Bytes frame = test_support::read_file(dir / "shots" / snapshot(1));
    auto mismatch = wait_for_drawing(tmux, 320, 100, frame, {0, 0, 320, 200}, probe_true_keys, "2;0;0;0");
    ASSERT_FALSE(mismatch) << *mismatch;

    struct KeyCase {
        std::vector<std::string> tmux_keys;
        std::string printed;
    };
    const KeyCase cases[] = {
        {{"a"}, "key 97"},     {{"A"}, "key 65"},         {{"5"}, "key 53"},         {{"Space"}, "key 32"},
        {{"Enter"}, "key 13"}, {{"BSpace"}, "key 8"},     {{"Tab"}, "key 9"},        {{"Up"}, "key 0 72"},
        {{"Down"}, "key 0 80"}, {{"Left"}, "key 0 75"},   {{"Right"}, "key 0 77"},   {{"Home"}, "key 0 71"},
        {{"End"}, "key 0 79"}, {{"PPage"}, "key 0 73"},   {{"NPage"}, "key 0 81"},   {{"IC"}, "key 0 82"},
        {{"DC"}, "key 0 83"},  {{"F1"}, "key 0 59"},      {{"F5"}, "key 0 63"},      {{"F10"}, "key 0 68"},
        {{"C-a"}, "key 1"},
    };
    std::vector<std::string> expected{"graphics on"};
    int snapshots = 1;
    for (const KeyCase& c : cases) {
        tmux.press(c.tmux_keys);
        expected.push_back(c.printed);
        // Each key is read before the next is sent: read_key takes a snapshot when it is called.
        snapshots += c.printed.find("key 0 ") == 0 ? 2 : 1;
        ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(snapshots)); })) << c.printed;
    }
    tmux.press({"Escape"});
    expected.push_back("key 27");

    // What the probe wrote meanwhile comes out on the text screen, after the picture has gone.
    ASSERT_TRUE(wait_for_prompt(tmux));
    std::vector<std::string> lines = text_lines(tmux);
    auto from = std::find(lines.begin(), lines.end(), "graphics on");
    ASSERT_NE(from, lines.end()) << tmux.screen();
    std::vector<std::string> shown(from, lines.end());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_LT(i, shown.size());
        EXPECT_EQ(shown[i], expected[i]);
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "a message on the error stream"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "text again"), shown.end());
    ASSERT_TRUE(note_modes_after(tmux, dir));
    EXPECT_EQ(test_support::read_file(dir / "modes.before"), test_support::read_file(dir / "modes.after"));
}

TEST(TerminalDisplay, SmallerTerminalAnd256ColoursAndResizing)
{
    ScratchDir dir;
    TmuxSession tmux(dir.path(), 80, 24);
    ASSERT_TRUE(tmux.started());
    start_probe(tmux, dir, "COLORTERM= PCDISPLAY_TERMINAL=halfblocks", "palette");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    Bytes frame = test_support::read_file(dir / "shots" / snapshot(1));

    // 80 x 24: 48 pixel rows by 76 columns, two columns in from the left.
    auto mismatch = wait_for_drawing(tmux, 80, 24, frame, {2, 0, 76, 48}, probe_256_keys, "5;16");
    EXPECT_FALSE(mismatch) << "80 x 24: " << *mismatch;

    // Made larger, the terminal is drawn again at its new size: 200 x 60 takes 192 x 120.
    tmux.resize(200, 60);
    mismatch = wait_for_drawing(tmux, 200, 60, frame, {4, 0, 192, 120}, probe_256_keys, "5;16");
    EXPECT_FALSE(mismatch) << "200 x 60: " << *mismatch;

    // Larger than terminal_most_cells, the terminal is cleared black and the picture drawn in its
    // middle: nothing is left of the drawing before.
    // tmux tells no cell of a cleared row after its last drawn one: those are blank in the colour it
    // was cleared with. Row 150, below the picture, is the status row.
    tmux.resize(700, 200);
    wait_until([&] {
        TerminalCells cells = parse_terminal_cells(tmux.coloured_screen());
        cells.resize(200);
        for (auto& row : cells) {
            row.resize(700, {" ", "", "5;16"});
        }
        mismatch = compare_cells(cells, 700, 150, frame, {190, 100, 320, 200}, probe_256_keys, "5;16");
        return !mismatch;
    });
    EXPECT_FALSE(mismatch) << "700 x 200: " << *mismatch;

    tmux.press({"Escape"});
    ASSERT_TRUE(wait_for_prompt(tmux));
    ASSERT_TRUE(note_modes_after(tmux, dir));
    EXPECT_EQ(test_support::read_file(dir / "modes.before"), test_support::read_file(dir / "modes.after"));
}

TEST(TerminalDisplay, ResizedWhileShownTheShellsScreenComesBackWithNothingOfThePicture)
{
    // A terminal that changed size while the picture was up may carry rows of it over onto the
    // shell's screen when it is given back (tmux does where it is larger than it was at the start).
    struct Case {
        const char* name;
        int columns, rows;
        std::vector<std::pair<int, int>> sizes;   // one after the other, each drawn before the next
    };
    const Case cases[] = {
        {"made larger", 120, 40, {{200, 70}}},
        {"made smaller", 200, 70, {{120, 40}}},
        {"smaller, then larger than at the start", 100, 30, {{80, 24}, {200, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        TmuxSession tmux(dir.path(), c.columns, c.rows);
        ASSERT_TRUE(tmux.started());
        tmux.type("printf 'kept on screen\\n'");
        tmux.press({"Enter"});
        start_probe(tmux, dir, "COLORTERM= PCDISPLAY_TERMINAL=halfblocks", "palette");
        ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
        const Bytes frame = test_support::read_file(dir / "shots" / snapshot(1));
        for (const auto& [columns, rows] : c.sizes) {
            tmux.resize(columns, rows);
            // The picture and the rows above it: the probe's message is on the status row below.
            const TerminalPlacement p = place_on_terminal(columns, rows);
            auto mismatch = wait_for_drawing(tmux, columns, place_status_row(columns, rows).value_or(rows), frame,
                                             {p.left, 2 * p.top, p.width, p.height}, probe_256_keys, "5;16");
            ASSERT_FALSE(mismatch) << columns << " x " << rows << ": " << *mismatch;
        }
        tmux.press({"Escape"});
        ASSERT_TRUE(wait_for_prompt(tmux));

        // The shell's screen from its first line, and nothing but text on it.
        const std::vector<std::string> lines = text_lines(tmux);
        ASSERT_GE(lines.size(), 3u) << tmux.screen();
        EXPECT_EQ(lines[0], "$ printf 'kept on screen\\n'") << tmux.screen();
        EXPECT_EQ(lines[1], "kept on screen");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "key 27"), lines.end()) << tmux.screen();
        for (const std::string& line : lines) {
            EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
                << testing::PrintToString(line);
        }
    }
}

TEST(TerminalDisplay, SignalsAndErrorExitsGiveTheTerminalBack)
{
    struct Case {
        const char* name;
        int signal_number;  // 0: Ctrl-C typed; -1: a key after which the probe exits in mode 5
    };
    const Case cases[] = {{"Ctrl-C", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"exit in mode 5", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        TmuxSession tmux(dir.path(), 120, 40);
        ASSERT_TRUE(tmux.started());
        tmux.type("printf 'kept on screen\\n'");
        tmux.press({"Enter"});
        start_probe(tmux, dir, "COLORTERM=truecolor", c.signal_number < 0 ? "exit" : "");
        ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
        ASSERT_TRUE(wait_until([&] { return tmux.format("#{alternate_on}") == "1"; }));

        if (c.signal_number == 0) {
            tmux.press({"C-c"});
        } else if (c.signal_number < 0) {
            tmux.type("x");
        } else {
            std::ifstream pid_file(dir / "probe.pid");
            pid_t pid = 0;
            ASSERT_TRUE(pid_file >> pid);
            ASSERT_EQ(kill(pid, c.signal_number), 0);
        }
        ASSERT_TRUE(wait_for_prompt(tmux));
        EXPECT_EQ(tmux.format("#{alternate_on}#{cursor_flag}"), "01");
        std::string screen = tmux.screen();
        EXPECT_NE(screen.find("kept on screen"), std::string::npos) << screen;
        // What the probe wrote before the signal is not lost.
        EXPECT_NE(screen.find("graphics on"), std::string::npos) << screen;
        EXPECT_NE(screen.find("a message on the error stream"), std::string::npos) << screen;
        if (c.signal_number < 0) {
            EXPECT_NE(screen.find("leaving without mode 3"), std::string::npos) << screen;
        }
        ASSERT_TRUE(note_modes_after(tmux, dir));
        EXPECT_EQ(test_support::read_file(dir / "modes.before"), test_support::read_file(dir / "modes.after"));
    }
}

// ---- In a pseudo-terminal of its own: every way the program ends ------------------------------

const std::string take_sequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
const std::string give_back_sequence = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char bell = '\a';

PtyOptions terminal_display_options(const ScratchDir& dir, const std::vector<std::string>& args)
{
    PtyOptions options;
    options.args = args;
    options.env = {{"PCDISPLAY", "terminal"}, {"TERM", "xterm-256color"}, {"PCDISPLAY_SNAPSHOT", "shots"}};
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "PCDISPLAY_KEYS"};
    options.cwd = dir.path();
    return options;
}

// The terminal's output cut where the picture went up and where the terminal was given back.
struct TerminalSession {
    std::string before;    // before the picture went up
    std::string shown;     // while it was up
    std::string after;     // after it was given back, carriage returns taken out
};

std::optional<TerminalSession> cut_session(const std::string& output)
{
    std::size_t taken = output.find(take_sequence);
    if (taken == std::string::npos) {
        return std::nullopt;
    }
    std::size_t given = output.find(give_back_sequence, taken);
    if (given == std::string::npos) {
        return std::nullopt;
    }
    std::size_t after = given + give_back_sequence.size();
    return TerminalSession{output.substr(0, taken), output.substr(taken, given - taken),
                           without_carriage_returns(output.substr(after))};
}

std::size_t bells_in(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), bell)); }

// The sanitizers catch these faults with handlers of their own, which end the program with their
// report and exit code 1 instead of the signal.
bool sanitizer_ends(int signal_number)
{
#if defined(__SANITIZE_ADDRESS__)
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE;
#else
    (void)signal_number;
    return false;
#endif
}

TEST(TerminalEnding, EveryEndGivesTheTerminalBackAndWritesWhatWasHeld)
{
    // The probe with its bell: picture up, one key (b) read, printed and rung, then the end.
    const std::string held = "graphics on\nkey 98\n";
    const std::string error_line = "a message on the error stream\n";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int signal_number;           // sent to it; 0: ended by what it does after the key typed
        std::string key;             // typed after b; empty: none
        int end;                     // exit code, or -signal
        std::string after;           // written once the terminal is given back
        std::size_t bells;           // rung while the picture was up
    };
    std::vector<Case> cases;
    const std::pair<int, const char*> ending_signals[] = {
        {SIGINT, "SIGINT"},       {SIGTERM, "SIGTERM"},     {SIGHUP, "SIGHUP"},     {SIGQUIT, "SIGQUIT"},
        {SIGPIPE, "SIGPIPE"},     {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},   {SIGALRM, "SIGALRM"},
        {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},     {SIGXCPU, "SIGXCPU"},   {SIGPOLL, "SIGPOLL"},
        {SIGPWR, "SIGPWR"},       {SIGSTKFLT, "SIGSTKFLT"}, {SIGSYS, "SIGSYS"},     {SIGTRAP, "SIGTRAP"},
        {SIGABRT, "SIGABRT"},     {SIGSEGV, "SIGSEGV"},     {SIGBUS, "SIGBUS"},     {SIGFPE, "SIGFPE"},
        {SIGILL, "SIGILL"},       {SIGRTMIN, "SIGRTMIN"},   {SIGRTMIN + 7, "SIGRTMIN+7"}, {SIGRTMAX, "SIGRTMAX"},
    };
    for (const auto& [number, name] : ending_signals) {
        cases.push_back({name, {"bell"}, number, "", sanitizer_ends(number) ? 1 : -number, held + error_line, 1});
    }
    cases.push_back({"ESC: the program returns", {"bell"}, 0, "\x1b", 0,
                     held + "key 27\n" + error_line + "text again\n", 2});
    cases.push_back({"exit() in mode 5", {"bell", "exit"}, 0, "", 3, held + "leaving without mode 3\n" + error_line, 1});
    cases.push_back({"an exception nothing catches", {"bell", "throw"}, 0, "", -SIGABRT,
                     held + error_line +
                         "terminate called after throwing an instance of 'std::runtime_error'\n"
                         "  what():  thrown in mode 5\n",
                     1});
    cases.push_back({"a fault of its own", {"bell", "crash"}, 0, "", sanitizer_ends(SIGSEGV) ? 1 : -SIGSEGV,
                     held + error_line, 1});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        PtyProgram probe(probe_program, terminal_display_options(dir, c.args));
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
        probe.type("b");
        // The bell sounds on the terminal at once, while the picture is up.
        ASSERT_TRUE(probe.wait_for_output(take_sequence));
        ASSERT_TRUE(probe.wait_for_output(std::string(1, bell), probe.output().find(take_sequence)));
        if (!c.key.empty()) {
            ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(2)); }));
            probe.type(c.key);
        }
        if (c.signal_number != 0) {
            ASSERT_EQ(kill(probe.pid(), c.signal_number), 0);
        }
        auto end = probe.wait_for_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(*end, c.end);

        auto session = cut_session(probe.output());
        ASSERT_TRUE(session) << "the terminal was not given back: " << testing::PrintToString(probe.output().substr(
                                    probe.output().size() > 200 ? probe.output().size() - 200 : 0));
        EXPECT_EQ(session->before, "");
        EXPECT_EQ(bells_in(session->shown), c.bells);
        // What was written while the picture was up comes after it, in order, its bells not again;
        // a sanitizer's report may follow it.
        if (sanitizer_ends(c.signal_number) || c.end == 1) {
            EXPECT_EQ(session->after.substr(0, c.after.size()), c.after);
        } else {
            EXPECT_EQ(session->after, c.after);
        }
        EXPECT_EQ(bells_in(session->after), 0u);
        EXPECT_EQ(probe.modes(), probe.modes_at_start());
    }
}

// A terminal that tells the most there is, 65535 x 65535 cells, gets screens of bounded size in
// characters, each begun by clearing the terminal black, with the picture in its middle; the program
// ends as it does elsewhere.
TEST(TerminalEnding, TheLargestTerminalGetsBoundedScreensAndTheProgramEndsAsUsual)
{
    constexpr int most = 65535;
    const TerminalPlacement p = place_on_terminal(most, most);
    const std::string picture_corner = "\x1b[" + std::to_string(p.top + 1) + ";" + std::to_string(p.left + 1) + "H";
    for (const char* setting : {"", "halfblocks", "symbols"}) {
        SCOPED_TRACE(std::string("PCDISPLAY_TERMINAL=") + setting);
        ScratchDir dir;
        PtyOptions options = terminal_display_options(dir, {"palette"});
        options.env["COLORTERM"] = "truecolor";
        options.env["PCDISPLAY_TERMINAL"] = setting;
        options.columns = most;
        options.rows = most;
        PtyProgram probe(probe_program, options);
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
        ASSERT_TRUE(probe.wait_for_output(take_sequence));
        ASSERT_TRUE(probe.wait_for_output(picture_corner, probe.output().find(take_sequence)));
        probe.type("\x1b");
        auto end = probe.wait_for_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(*end, 0);
        auto session = cut_session(probe.output());
        ASSERT_TRUE(session);
        EXPECT_EQ(session->after, "graphics on\nkey 27\na message on the error stream\ntext again\n");
        // Each screen, from one clearing to the next.
        const std::string clear = "\x1b[48;2;0;0;0m\x1b[2J";
        std::size_t screens = 0;
        for (std::size_t at = session->shown.find(clear); at != std::string::npos; ++screens) {
            const std::size_t next = session->shown.find(clear, at + clear.size());
            const std::size_t size = (next == std::string::npos ? session->shown.size() : next) - at;
            EXPECT_LE(size, most_drawing_bytes(most, most) + 2 * status_line_most);
            at = next;
        }
        EXPECT_GE(screens, 1u);
    }
}

TEST(TerminalEnding, SignalsIgnoredFromTheStartStayIgnored)
{
    // As under nohup: the signals change nothing, and the program goes on to its own end.
    ScratchDir dir;
    PtyOptions options = terminal_display_options(dir, {});
    options.ignored_signals = {SIGHUP, SIGUSR1, SIGPIPE};
    PtyProgram probe(probe_program, options);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    for (int s : options.ignored_signals) {
        ASSERT_EQ(kill(probe.pid(), s), 0);
    }
    probe.type("x");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(2)); }));
    EXPECT_FALSE(probe.wait_for_exit(0).has_value());
    EXPECT_EQ(probe.output().find(give_back_sequence), std::string::npos);
    probe.type("\x1b");
    auto end = probe.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 0);
    auto session = cut_session(probe.output());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->after, "graphics on\nkey 120\nkey 27\na message on the error stream\ntext again\n");
    EXPECT_EQ(probe.modes(), probe.modes_at_start());
}

TEST(TerminalEnding, MoreThanIsKeptNeitherStopsTheProgramNorPassesUnsaid)
{
    // The probe writes 2.6 MB on standard output before it reads a key, 40 times what a pipe holds.
    // The first MiB of it comes out afterwards, then a line that says how much more there was.
    ScratchDir dir;
    PtyProgram probe(probe_program, terminal_display_options(dir, {"flood"}));
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    probe.type("\x1b");
    auto end = probe.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 0);

    std::string written = "graphics on\n";
    char line[32];
    for (int i = 0; i < 200000; ++i) {
        std::snprintf(line, sizeof line, "flood %06d\n", i);
        written += line;
    }
    written += "key 27\n";
    const std::size_t kept = 1 << 20;
    const std::string expected = written.substr(0, kept) + "\n[" + std::to_string(written.size() - kept) +
                                 " more bytes written while the picture was shown are left out]\n" +
                                 "a message on the error stream\ntext again\n";
    auto session = cut_session(probe.output());
    ASSERT_TRUE(session);
    ASSERT_EQ(session->after.size(), expected.size());
    EXPECT_TRUE(session->after == expected) << "first difference at byte "
        << std::distance(expected.begin(), std::mismatch(expected.begin(), expected.end(), session->after.begin()).first);
    EXPECT_EQ(probe.modes(), probe.modes_at_start());
}

TEST(TerminalEnding, ASignalInTheMiddleOfWritingKeepsTheStartWhole)
{
    // The probe writes without end: the signal comes while it writes and the drain thread takes.
    ScratchDir dir;
    PtyProgram probe(probe_program, terminal_display_options(dir, {"flood", "endless"}));
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "flooded"); }));
    ASSERT_EQ(kill(probe.pid(), SIGTERM), 0);
    auto end = probe.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, -SIGTERM);

    // The first MiB of what it wrote, whole and in order, then how much more there was: at least
    // what it had written when it made the file.
    std::string written = "graphics on\n";
    char line[32];
    for (int i = 0; written.size() < (1 << 20); ++i) {
        std::snprintf(line, sizeof line, "flood %06d\n", i);
        written += line;
    }
    const std::string kept = written.substr(0, 1 << 20);
    auto session = cut_session(probe.output());
    ASSERT_TRUE(session);
    ASSERT_GT(session->after.size(), kept.size());
    EXPECT_TRUE(session->after.compare(0, kept.size(), kept) == 0);
    std::smatch note;
    const std::string rest = session->after.substr(kept.size());
    ASSERT_TRUE(std::regex_match(rest, note, std::regex("\n\\[([0-9]+) more bytes written while the picture was shown are left out\\]\n")))
        << testing::PrintToString(rest.substr(0, 200));
    EXPECT_GE(std::stoull(note[1].str()), 12u + 13u * 200000u - kept.size());
    EXPECT_EQ(probe.modes(), probe.modes_at_start());
}

TEST(TerminalEnding, ArtsplitWritingIntoAClosedPipeGivesTheTerminalBack)
{
    // ./build/artsplit ART.DAT | true: the bell of a save ends it by SIGPIPE.
    ScratchDir dir;
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"CAT", "DOG"}));
    PtyOptions options = terminal_display_options(dir, {"ART.DAT"});
    options.output_to_closed_pipe = true;
    PtyProgram artsplit(test_support::artsplit_program(), options);
    ASSERT_TRUE(artsplit.started());
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    artsplit.type("PP");
    auto end = artsplit.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, -SIGPIPE);
    EXPECT_TRUE(file_exists(dir / "CAT.PCX"));
    auto session = cut_session(artsplit.output());
    ASSERT_TRUE(session) << testing::PrintToString(artsplit.output().substr(artsplit.output().size() > 200 ? artsplit.output().size() - 200 : 0));
    EXPECT_EQ(session->after, "");
    EXPECT_EQ(artsplit.modes(), artsplit.modes_at_start());
}

// ---- Messages held while the picture is up, whatever the temporary folder ----------------------

// A tmpfs of a few pages mounted on folder and filled up; taken off again at the end.
class FullFileSystem {
public:
    explicit FullFileSystem(const fs::path& folder) : folder_(folder)
    {
        fs::create_directories(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,nr_inodes=16") != 0) {
            why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        std::ofstream fill(folder / "fill", std::ios::binary);
        const std::string page(4096, 'x');
        for (int i = 0; i < 64 && fill.write(page.data(), static_cast<std::streamsize>(page.size())) && fill.flush(); ++i) {
        }
    }
    ~FullFileSystem()
    {
        if (mounted_) {
            umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    const std::string& why_not() const { return why_not_; }

private:
    fs::path folder_;
    bool mounted_ = false;
    std::string why_not_;
};

struct TemporaryFolderCase {
    const char* name;
    bool full;   // true: TMPDIR on a full file system; false: TMPDIR names no folder
};

void PrintTo(const TemporaryFolderCase& c, std::ostream* out) { *out << c.name; }

class HeldMessages : public testing::TestWithParam<TemporaryFolderCase> {};

TEST_P(HeldMessages, AFailedSaveIsToldOnceTheTerminalIsGivenBack)
{
    ScratchDir dir;
    std::optional<FullFileSystem> full;
    fs::path temporary = dir / "no such folder";
    if (GetParam().full) {
        temporary = dir / "full";
        full.emplace(temporary);
        if (!full->why_not().empty()) {
            GTEST_SKIP() << full->why_not();
        }
        std::ofstream probe_file(temporary / "room", std::ios::binary);
        ASSERT_FALSE(probe_file.write("x", 1) && probe_file.flush()) << "the tmpfs still has room";
    }
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"CAT", "DOG"}));
    fs::create_directory(dir / "CAT.PCX");
    PtyOptions options = terminal_display_options(dir, {"ART.DAT"});
    options.env["TMPDIR"] = temporary.string();
    PtyProgram artsplit(test_support::artsplit_program(), options);
    ASSERT_TRUE(artsplit.started());
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(1)); }));
    artsplit.type("P");
    ASSERT_TRUE(wait_until([&] { return file_exists(dir / "shots" / snapshot(2)); }));
    artsplit.type("\x1b");
    auto end = artsplit.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 0);

    auto session = cut_session(artsplit.output());
    ASSERT_TRUE(session);
    // Not on the picture, where it would be gone with it, but on the shell's screen, once.
    EXPECT_EQ(session->shown.find("Is a directory"), std::string::npos);
    EXPECT_EQ(session->after, "CAT.PCX: Is a directory\n");
    EXPECT_EQ(bells_in(session->shown), 1u);
    EXPECT_EQ(artsplit.modes(), artsplit.modes_at_start());
}

INSTANTIATE_TEST_SUITE_P(TemporaryFolders, HeldMessages,
                         testing::Values(TemporaryFolderCase{"TmpdirNamesNoFolder", false},
                                         TemporaryFolderCase{"TmpdirOnAFullFileSystem", true}),
                         [](const testing::TestParamInfo<TemporaryFolderCase>& c) { return c.param.name; });

}  // namespace

// ---- Which display a program gets ------------------------------------------------------------------

TEST(DisplayChoice, UnsetInATerminalWithoutDisplayServerTakesTheTerminal)
{
    ScratchDir dir;
    TmuxSession tmux(dir.path(), 100, 30);
    ASSERT_TRUE(tmux.started());
    tmux.type("cd " + dir.path().string() + " && " + probe_program.string());
    tmux.press({"Enter"});
    ASSERT_TRUE(wait_until([&] { return tmux.format("#{alternate_on}") == "1"; }));
    tmux.press({"Escape"});
    ASSERT_TRUE(wait_for_prompt(tmux));
    EXPECT_NE(tmux.screen().find("key 27"), std::string::npos) << tmux.screen();
}

TEST(DisplayChoice, HeadlessWithoutTerminalsOrDisplayServerIsToldInOneLineUnlessChosen)
{
    const std::string told = "no window (DISPLAY and WAYLAND_DISPLAY are unset) and no terminal (standard input and "
                             "output are not both terminals); showing nothing (\"headless\"); set PCDISPLAY=sdl or "
                             "terminal to choose one\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        bool window_tried;  // the window's own line comes first, and says that headless is tried
        std::string told;   // the line on headless, before the probe's own
    };
    const Case cases[] = {
        {"PCDISPLAY unset", {}, {"PCDISPLAY", "DISPLAY", "WAYLAND_DISPLAY"}, false, told},
        {"PCDISPLAY unset, DISPLAY and WAYLAND_DISPLAY empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {"PCDISPLAY"},
         false, told},
        {"PCDISPLAY=headless", {{"PCDISPLAY", "headless"}}, {"DISPLAY", "WAYLAND_DISPLAY"}, false, ""},
        {"PCDISPLAY unset, a window that cannot start", {{"DISPLAY", ":9999"}}, {"PCDISPLAY", "WAYLAND_DISPLAY"}, true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RunOptions options;
        options.unset_env = c.unset;
        options.env = c.env;
        options.env["PCDISPLAY_KEYS"] = "a ESC";
        if (c.window_tried) {
            // What SDL's own libraries (D-Bus) keep to the end is no leak of ours.
            const char* now = std::getenv("ASAN_OPTIONS");
            options.env["ASAN_OPTIONS"] = (now != nullptr && *now != '\0' ? std::string(now) + ":" : std::string()) +
                                          "detect_leaks=0";
        }
        auto run = test_support::run_program(probe_program, options);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "graphics on\nkey 97\nkey 27\ntext again\n");
        std::string err = run.err;
        if (c.window_tried) {
            const std::size_t end = err.find('\n');
            ASSERT_NE(end, std::string::npos) << err;
            EXPECT_EQ(err.rfind("display \"sdl\" cannot start: ", 0), 0u) << err;
            EXPECT_TRUE(err.substr(0, end).ends_with("; trying \"headless\"")) << err;
            err.erase(0, end + 1);
        }
        EXPECT_EQ(err, c.told + "a message on the error stream\n");
    }
}

TEST(DisplayChoice, TerminalThatCannotStartGivesWayWithOneLine)
{
    // A program of a session of its own has no terminal to take.
    ScratchDir dir;
    BackgroundOptions options;
    options.env = {{"PCDISPLAY", "terminal"}, {"PCDISPLAY_KEYS", "ESC"}, {"TERM", "xterm"}};
    options.output = dir / "output.txt";
    options.own_session = true;
    BackgroundProgram probe(probe_program, options);
    auto exit_code = probe.wait_for_exit();
    ASSERT_TRUE(exit_code);
    EXPECT_EQ(*exit_code, 0);
    EXPECT_EQ(read_text(dir / "output.txt"), "display \"terminal\" cannot start: no terminal: /dev/tty: No such device or address; "
                      "trying \"headless\"\ngraphics on\na message on the error stream\nkey 27\ntext again\n");
}

// A setting the run cannot meet: a terminal that draws no colour gives way to the next display, a
// snapshot folder that cannot be made ends the program before anything is shown; each in one line.
TEST(DisplayChoice, WhatCannotBeMetIsToldInOneLine)
{
    ScratchDir dir;
    test_support::write_file(dir / "plain", std::string("not a folder"));
    const std::string given_way = "graphics on\nkey 27\ntext again\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        int exit_code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"TERM=dumb", {{"PCDISPLAY", "terminal"}, {"TERM", "dumb"}}, {}, 0, given_way,
         "display \"terminal\" cannot start: the terminal cannot draw in colour (TERM is dumb); trying \"headless\"\n"
         "a message on the error stream\n"},
        {"TERM unset", {{"PCDISPLAY", "terminal"}}, {"TERM"}, 0, given_way,
         "display \"terminal\" cannot start: the terminal cannot draw in colour (TERM is unset); trying \"headless\"\n"
         "a message on the error stream\n"},
        {"a snapshot folder below a file", {{"PCDISPLAY", "headless"}, {"PCDISPLAY_SNAPSHOT", (dir / "plain" / "shots").string()}},
         {}, 2, "",
         "PCDISPLAY_SNAPSHOT: cannot create folder \"" + (dir / "plain" / "shots").string() + "\": Not a directory\n"},
        {"a snapshot folder that is a file", {{"PCDISPLAY", "headless"}, {"PCDISPLAY_SNAPSHOT", (dir / "plain").string()}},
         {}, 2, "", "PCDISPLAY_SNAPSHOT: cannot create folder \"" + (dir / "plain").string() + "\": Not a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RunOptions options;
        options.env = c.env;
        options.env["PCDISPLAY_KEYS"] = "ESC";
        options.unset_env = c.unset;
        const auto run = test_support::run_program(probe_program, options);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(DisplayChoice, UnknownDisplayNamesEveryDisplay)
{
    // The window is named whether or not its module was built: without one it gives way.
    test_support::RunOptions options;
    options.env = {{"PCDISPLAY", "vga"}};
    auto run = test_support::run_program(probe_program, options);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "PCDISPLAY: unknown value \"vga\" (takes sdl, terminal or headless)\n");
}

// A program's own table: the display named, or the first of the table. When none of it starts,
// each says why as it gives way, and the program ends with status 2 before anything is shown.
TEST(DisplayChoice, AProgramChoosesFromTheTableItHandsOver)
{
    struct Case {
        const char* table;    // the probe's
        const char* display;  // PCDISPLAY
        int exit_code;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"own-displays", "still", 0, "graphics on\nkey 27\ntext again\n", "a message on the error stream\n"},
        {"own-displays", "", 0, "graphics on\nkey 27\ntext again\n", "a message on the error stream\n"},
        {"own-displays", "terminal", 2, "", "PCDISPLAY: unknown value \"terminal\" (takes quiet or still)\n"},
        {"dead-displays", "", 2, "",
         "display \"broken\" cannot start: no such screen; trying \"mute\"\n"
         "display \"mute\" cannot start: no reason given\n"},
        {"dead-displays", "mute", 2, "",
         "display \"mute\" cannot start: no reason given; trying \"broken\"\n"
         "display \"broken\" cannot start: no such screen\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.display);
        test_support::RunOptions options;
        options.args = {c.table};
        options.env = {{"PCDISPLAY", c.display}, {"PCDISPLAY_KEYS", "ESC"}};
        auto run = test_support::run_program(probe_program, options);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// The PC checks the settings of every display of the table handed to it, and no other display's:
// a display's own setting refused ends the program before anything is shown, whichever display
// is chosen, and the terminal's setting means nothing to a table without the terminal.
TEST(DisplayChoice, EachDisplayOfTheTableChecksItsOwnSettingsBeforeAnythingIsShown)
{
    struct Case {
        const char* title;
        std::map<std::string, std::string> env;
        int exit_code;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"its setting taken", {{"PCDISPLAY", "still"}, {"DISPLAY_PROBE_STILL", "ok"}}, 0,
         "graphics on\nkey 27\ntext again\n", "a message on the error stream\n"},
        {"refused for the display started", {{"PCDISPLAY", "still"}, {"DISPLAY_PROBE_STILL", "moving"}}, 2, "",
         "DISPLAY_PROBE_STILL: unknown value \"moving\" (takes ok)\n"},
        {"refused for another display", {{"PCDISPLAY", "quiet"}, {"DISPLAY_PROBE_STILL", "moving"}}, 2, "",
         "DISPLAY_PROBE_STILL: unknown value \"moving\" (takes ok)\n"},
        {"no terminal in the table", {{"PCDISPLAY", "quiet"}, {"PCDISPLAY_TERMINAL", "bogus"}}, 0,
         "graphics on\nkey 27\ntext again\n", "a message on the error stream\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        test_support::RunOptions options;
        options.args = {"own-displays"};
        options.env = c.env;
        options.env["PCDISPLAY_KEYS"] = "ESC";
        auto run = test_support::run_program(probe_program, options);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}
