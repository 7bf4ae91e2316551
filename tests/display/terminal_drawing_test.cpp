// How the terminal display draws the screen at every size: quadrant symbols that keep every
// one-pixel line where the picture is smaller than 320 x 100 cells (checked cell by cell, and in
// tmux with ARTSPLIT), and the true pixels, at a whole scale in 4:3, where the terminal takes a
// pixel protocol (sixel and iTerm2 images read back by ImageMagick, kitty's pixels decoded), and
// character cells where the pixel module cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "backend_terminal.h"
#include "display_harness.h"
#include "font.h"
#include "status_line.h"
#include "test_library.h"
#include "loaded_module.h"
#include "window_module.h"

namespace {

using namespace display_test;
using test_support::ScratchDir;

// ---- Quadrant symbols, cell by cell --------------------------------------------------------------

// The blocks a block symbol inks: two columns of them and two rows (quadrants) or three (sextants),
// block (column, row) as bit 2 row + column.
struct BlockShape {
    int rows = 2;
    int inked = 0;
};

// The shape of a quadrant or sextant symbol (a blank, a half or the full block is both); none for
// any other character.
std::optional<BlockShape> shape_of(const std::string& glyph, int rows)
{
    // The block elements by the quarters they ink, from the Unicode chart.
    static const std::map<std::string, int> quadrants{
        {"\u2598", 1}, {"\u259D", 2}, {"\u2580", 3}, {"\u2596", 4}, {"\u259E", 6}, {"\u259B", 7},
        {"\u2597", 8}, {"\u259A", 9}, {"\u259C", 11}, {"\u2584", 12}, {"\u2599", 13}, {"\u259F", 14},
    };
    if (glyph == " ") {
        return BlockShape{rows, 0};
    }
    if (glyph == "\u258C" || glyph == "\u2590" || glyph == "\u2588") {
        const int left = rows == 3 ? 0x15 : 0x5;
        return BlockShape{rows, glyph == "\u258C" ? left : glyph == "\u2590" ? left << 1 : (left << 1) | left};
    }
    if (auto q = quadrants.find(glyph); q != quadrants.end()) {
        return BlockShape{2, q->second};
    }
    // U+1FB00 to U+1FB3B: the sextants, in the order of the sixths they ink (1 top left, 2 top
    // right, then the middle and the bottom pairs), all but the four above.
    if (glyph.size() == 4 && glyph.compare(0, 3, "\xF0\x9F\xAC") == 0 && static_cast<unsigned char>(glyph[3]) >= 0x80 &&
        static_cast<unsigned char>(glyph[3]) <= 0xBB) {
        int inked = static_cast<unsigned char>(glyph[3]) - 0x80 + 1;
        inked += inked >= 21 ? 1 : 0;
        inked += inked >= 42 ? 1 : 0;
        return BlockShape{3, inked};
    }
    return std::nullopt;
}

// What a cell drawn with a block symbol shows on each of its blocks: its foreground where the
// symbol is inked, else its background; none for a symbol of another set than rows says.
std::optional<std::vector<std::string>> blocks_of(const TerminalCell& cell, int rows)
{
    auto shape = shape_of(cell.glyph, rows);
    if (!shape || shape->rows != rows) {
        return std::nullopt;
    }
    std::vector<std::string> shown;
    for (int b = 0; b < 2 * rows; ++b) {
        shown.push_back((shape->inked >> b & 1) != 0 ? cell.foreground : cell.background);
    }
    return shown;
}

// True when a drawing holds block symbols of the set: quadrants, or sextants.
bool has_symbols(const std::string& drawing, BlockSymbols symbols)
{
    return std::regex_search(drawing, std::regex(symbols == BlockSymbols::sextants ? "\xF0\x9F\xAC[\x80-\xBB]"
                                                                                  : "\u2596|\u2597|\u2598|\u259D|\u259A|\u259E"));
}

// Sets the pixel at x, y of a frame to a colour (0 to 3).
void set_pixel(Bytes& frame, int x, int y, int value)
{
    const PixelLocation at = locate_pixel(x, y);
    frame[at.offset] = static_cast<std::uint8_t>((frame[at.offset] & ~(3 << at.shift)) | (value << at.shift));
}

// A screen of paper with one-pixel lines of ink: a frame near the edges, lines across and down at
// odd places that cross, a diagonal and single pixels.
Bytes thin_lines(int paper, int ink)
{
    Bytes frame(frame_buffer_size, 0);
    const auto set = [&](int x, int y, int value) { set_pixel(frame, x, y, value); };
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            bool line = ((y == 2 || y == 197) && x >= 3 && x <= 316) || ((x == 3 || x == 316) && y >= 2 && y <= 197) ||
                        (y == 61 && x >= 20 && x < 300) || (y == 150 && x >= 40 && x < 280) ||
                        (x == 101 && y >= 10 && y < 190) || (x == 230 && y >= 30 && y < 170) ||
                        (x >= 120 && x < 220 && y == 70 + (x - 120) / 2) ||
                        ((x == 160 || x == 161) && y == 100) || (x == 50 && y == 30) || (x == 271 && y == 181);
            set(x, y, line ? ink : paper);
        }
    }
    return frame;
}

struct SymbolsCase {
    int columns, rows;
    bool true_colour;
    int paper, ink;   // pixel values of the fixture
    BlockSymbols symbols = BlockSymbols::quadrants;
};

// Checks a drawing of thin_lines cell by cell. In each cell of the picture (the pixels whose centres
// it holds), the less common of the two colours (the higher value on a tie) is its ink: the cell
// shows it on blocks (quarters or sixths) that ink pixels reach and nowhere else, on every block that
// holds an ink pixel's centre (but for one at most where ink reaches all of them), and the other
// colour on the rest, on one block at least. Around the picture everything is black.
std::optional<std::string> check_symbols(const std::string& drawing, const SymbolsCase& c, const Bytes& frame,
                                         const std::vector<std::string>& keys, const std::string& black)
{
    TerminalCells cells = parse_terminal_cells(std::regex_replace(drawing, std::regex("\x1b\\[[0-9]+;1H"), "\n").substr(1));
    if (static_cast<int>(cells.size()) != c.rows) {
        return "drawn on " + std::to_string(cells.size()) + " rows";
    }
    const TerminalPlacement p = place_on_terminal(c.columns, c.rows);
    const int picture_rows = (p.height + 1) / 2;
    const int n = c.symbols == BlockSymbols::sextants ? 3 : 2;   // rows of blocks a cell
    const int all_blocks = (1 << (2 * n)) - 1;
    struct Seen {
        std::array<int, 2> count{};                  // paper, ink pixels
        std::array<int, 2> centres{};                // blocks holding their centres, as bits
        std::array<int, 2> reached{};                // blocks they reach, as bits
    };
    std::vector<Seen> seen(static_cast<std::size_t>(p.width * picture_rows));
    // Screen pixel (sx, sy) lies in the cell that holds its centre, w (sx + 0.5) / 320 across; it
    // reaches the blocks of that cell (halves across, halves or thirds down) that it overlaps.
    for (int sy = 0; sy < screen_height; ++sy) {
        for (int sx = 0; sx < screen_width; ++sx) {
            const std::size_t which = test_support::frame_pixel(frame, sx, sy) == c.ink ? 1 : 0;
            const int cell_x = (2 * sx + 1) * p.width / (2 * screen_width);
            const int cell_y = (2 * sy + 1) * picture_rows / (2 * screen_height);
            Seen& cell = seen[static_cast<std::size_t>(cell_y * p.width + cell_x)];
            ++cell.count[which];
            const int centre_qx = (2 * sx + 1) * 2 * p.width / (2 * screen_width) - 2 * cell_x;
            const int centre_qy = (2 * sy + 1) * n * picture_rows / (2 * screen_height) - n * cell_y;
            cell.centres[which] |= 1 << (2 * centre_qy + centre_qx);
            for (int qy = 0; qy < n; ++qy) {
                for (int qx = 0; qx < 2; ++qx) {
                    const int ax = 2 * cell_x + qx;
                    const int ay = n * cell_y + qy;
                    bool reaches_x = ax * screen_width < 2 * p.width * (sx + 1) && (ax + 1) * screen_width > 2 * p.width * sx;
                    bool reaches_y = ay * screen_height < n * picture_rows * (sy + 1) && (ay + 1) * screen_height > n * picture_rows * sy;
                    if (reaches_x && reaches_y) {
                        cell.reached[which] |= 1 << (2 * qy + qx);
                    }
                }
            }
        }
    }
    const std::array<std::string, 2> colour{keys[static_cast<std::size_t>(c.paper)], keys[static_cast<std::size_t>(c.ink)]};
    for (int row = 0; row < c.rows; ++row) {
        const auto& line = cells[static_cast<std::size_t>(row)];
        if (static_cast<int>(line.size()) != c.columns) {
            return "row " + std::to_string(row) + " has " + std::to_string(line.size()) + " cells";
        }
        for (int column = 0; column < c.columns; ++column) {
            const std::string where = "cell (" + std::to_string(column) + ", " + std::to_string(row) + ")";
            auto q = blocks_of(line[static_cast<std::size_t>(column)], n);
            if (!q) {
                return where + " is no symbol of the set: " + line[static_cast<std::size_t>(column)].glyph;
            }
            const int x = column - p.left;
            const int y = row - p.top;
            if (x < 0 || x >= p.width || y < 0 || y >= picture_rows) {
                for (const std::string& shown : *q) {
                    if (shown != black) {
                        return "margin " + where + " shows " + shown;
                    }
                }
                continue;
            }
            const Seen& cell = seen[static_cast<std::size_t>(y * p.width + x)];
            const std::size_t ink = cell.count[1] != cell.count[0] ? (cell.count[1] > cell.count[0] ? 0 : 1)
                                                                   : (c.ink > c.paper ? 1 : 0);
            const std::size_t paper = 1 - ink;
            int inked = 0;
            for (int i = 0; i < 2 * n; ++i) {
                const std::string& shown = (*q)[static_cast<std::size_t>(i)];
                if (cell.count[ink] > 0 && shown == colour[ink]) {
                    inked |= 1 << i;
                } else if (shown != colour[paper]) {
                    return where + " shows " + shown + " where it has " + std::to_string(cell.count[0]) + " paper and " +
                           std::to_string(cell.count[1]) + " ink pixels";
                }
            }
            if (cell.count[ink] == 0) {
                continue;
            }
            if ((inked & ~cell.reached[ink]) != 0) {
                return where + " shows ink on a block that no ink pixel reaches";
            }
            if (inked == all_blocks) {
                return where + " shows no paper";
            }
            const int lost = std::popcount(static_cast<unsigned>(cell.centres[ink] & ~inked));
            if (lost > (cell.reached[ink] == all_blocks ? 1 : 0)) {
                return where + " loses ink: it shows it on blocks " + std::to_string(inked) + " of " +
                       std::to_string(cell.centres[ink]) + " that hold ink pixels' centres";
            }
        }
    }
    return std::nullopt;
}

TEST(TerminalSymbols, EveryOnePixelLineLeavesAMarkAndNoInkIsMadeUp)
{
    const std::vector<std::string> true_keys{"2;0;0;0", "2;85;255;255", "2;255;85;85", "2;255;255;255"};
    const std::vector<std::string> keys_256{"5;16", "5;87", "5;203", "5;231"};
    constexpr BlockSymbols sextants = BlockSymbols::sextants;
    const SymbolsCase cases[] = {
        {100, 40, true, 0, 3},  {200, 70, true, 0, 3},   {80, 24, false, 0, 3},   {319, 99, true, 0, 3},
        {160, 50, true, 0, 2},  {33, 10, true, 0, 3},    {100, 40, true, 3, 0},   {200, 70, false, 1, 2},
        {81, 30, true, 2, 1},   {120, 40, false, 3, 0},
        {100, 40, true, 0, 3, sextants},   {200, 70, true, 0, 3, sextants},  {80, 24, false, 0, 3, sextants},
        {319, 99, true, 0, 3, sextants},   {320, 100, true, 0, 3, sextants}, {33, 10, true, 0, 3, sextants},
        {200, 70, false, 1, 2, sextants},  {120, 40, false, 3, 0, sextants}, {81, 30, true, 2, 1, sextants},
    };
    for (const SymbolsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + (c.true_colour ? " 24-bit" : " 256") +
                     ", ink " + std::to_string(c.ink) + " on " + std::to_string(c.paper) +
                     (c.symbols == sextants ? ", sextants" : ", quadrants"));
        const Bytes frame = thin_lines(c.paper, c.ink);
        std::string drawing = draw_terminal_symbols(frame.data(), mode_5_palette, c.columns, c.rows, c.true_colour, c.symbols);
        auto wrong = check_symbols(drawing, c, frame, c.true_colour ? true_keys : keys_256, c.true_colour ? "2;0;0;0" : "5;16");
        EXPECT_FALSE(wrong) << *wrong;
    }
}

TEST(TerminalSymbols, HalfBlocksAtFullSizeSymbolsBelowItUnlessTheSettingSays)
{
    struct Case {
        TerminalDrawing drawing;
        int columns, rows;
        bool half_blocks;
    };
    const Case cases[] = {
        {TerminalDrawing::automatic, 320, 100, true},   {TerminalDrawing::automatic, 400, 120, true},
        {TerminalDrawing::automatic, 319, 100, false},  {TerminalDrawing::automatic, 320, 99, false},
        {TerminalDrawing::automatic, 100, 40, false},   {TerminalDrawing::halfblocks, 100, 40, true},
        {TerminalDrawing::symbols, 320, 100, false},    {TerminalDrawing::sixel, 320, 100, true},
        {TerminalDrawing::kitty, 200, 70, false},       {TerminalDrawing::sextants, 320, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.drawing)) + " at " + std::to_string(c.columns) + " x " +
                     std::to_string(c.rows));
        EXPECT_EQ(draws_half_blocks(c.drawing, c.columns, c.rows), c.half_blocks);
    }
}

// Lines of text in the PC's font, black on white, on text rows at every phase of a cell's rows.
struct TextLine {
    int x, y;
    std::string text;
};

const std::vector<TextLine> text_lines{
    {8, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, {8, 45, "abcdefghijklmnopqrstuvwxyz"}, {8, 71, "0123456789 +-*/=.,:;()"},
    {16, 97, "HOTKEYS and OUTPUT FORMATS SUPPORTED"}, {16, 122, "B=BASIC C=C P=PCX T=TEXT ESC=EXIT"},
    {8, 148, "press any COLD KEY for the next picture"}, {8, 173, "QUIT? (Y/N) Mm Ww Oo0 Il1 Ss5 Zz2 Bb8"},
};

Bytes text_frame()
{
    Bytes frame(frame_buffer_size, 0);
    const auto set = [&](int x, int y, int value) { set_pixel(frame, x, y, value); };
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            set(x, y, 3);
        }
    }
    for (const TextLine& line : text_lines) {
        for (int row = 0; row < 8; ++row) {
            for_each_text_dot(line.text, row, [&](int dot) { set(line.x + dot, line.y + row, 0); });
        }
    }
    return frame;
}

// Reads the text lines back from a drawing as one who knows the font would: each screen pixel is
// taken as the colour of the block of the cell that holds its centre, and each character as the
// printable one whose shape is nearest (fewest dots apart). The characters read otherwise, each
// after the number of its line.
std::vector<std::string> misread_letters(const std::string& drawing, int columns, int rows, BlockSymbols symbols)
{
    const TerminalCells cells = parse_terminal_cells(std::regex_replace(drawing, std::regex("\x1b\\[[0-9]+;1H"), "\n").substr(1));
    const TerminalPlacement p = place_on_terminal(columns, rows);
    const int picture_rows = (p.height + 1) / 2;
    const int n = symbols == BlockSymbols::sextants ? 3 : 2;
    auto ink_at = [&](int sx, int sy) {
        const int bx = (2 * sx + 1) * 2 * p.width / (2 * screen_width);
        const int by = (2 * sy + 1) * n * picture_rows / (2 * screen_height);
        const TerminalCell& cell = cells.at(static_cast<std::size_t>(p.top + by / n)).at(static_cast<std::size_t>(p.left + bx / 2));
        auto blocks = blocks_of(cell, n);
        return blocks && (*blocks)[static_cast<std::size_t>(2 * (by % n) + bx % 2)] == "2;0;0;0";
    };
    std::vector<std::string> misread;
    for (std::size_t l = 0; l < text_lines.size(); ++l) {
        const TextLine& line = text_lines[l];
        for (std::size_t j = 0; j < line.text.size(); ++j) {
            const int left = line.x + 8 * static_cast<int>(j);
            int best = -1;
            int best_distance = 65;
            bool tie = false;
            for (int code = 32; code < 127; ++code) {
                int distance = 0;
                for (int row = 0; row < 8; ++row) {
                    for (int dot = 0; dot < 8; ++dot) {
                        distance += ((font_row(static_cast<unsigned char>(code), row) & (0x80 >> dot)) != 0) != ink_at(left + dot, line.y + row);
                    }
                }
                tie = distance == best_distance || (tie && distance > best_distance);
                if (distance < best_distance) {
                    best = code;
                    best_distance = distance;
                    tie = false;
                }
            }
            if (best != static_cast<unsigned char>(line.text[j]) || tie) {
                misread.push_back(std::to_string(l) + ": " + line.text[j] + " as " +
                                  (tie ? "?" : std::string(1, static_cast<char>(best))));
            }
        }
    }
    return misread;
}

TEST(TerminalSymbols, AtTwoHundredBySeventyTheLettersReadInSextants)
{
    // 200 x 70: the picture is 200 x 63 cells, 1.6 screen pixels a cell each way. In sextants the
    // 200 pixel rows have 189 rows of blocks: the hotkey line reads whole, and of the 219
    // characters no more than one in fifty is taken for another. In quadrants, with 126 rows of
    // blocks, more than one in ten is, the hotkey line's among them.
    std::size_t characters = 0;
    for (const TextLine& line : text_lines) {
        characters += line.text.size();
    }
    const Bytes frame = text_frame();
    const auto in_hotkey_line = [](const std::vector<std::string>& misread) {
        return std::count_if(misread.begin(), misread.end(), [](const std::string& m) { return m.starts_with("4:"); });
    };
    const std::vector<std::string> sextants = misread_letters(
        draw_terminal_symbols(frame.data(), mode_5_palette, 200, 70, true, BlockSymbols::sextants), 200, 70, BlockSymbols::sextants);
    EXPECT_EQ(in_hotkey_line(sextants), 0) << testing::PrintToString(sextants);
    EXPECT_LE(sextants.size() * 50, characters) << testing::PrintToString(sextants);
    const std::vector<std::string> quadrants = misread_letters(
        draw_terminal_symbols(frame.data(), mode_5_palette, 200, 70, true, BlockSymbols::quadrants), 200, 70, BlockSymbols::quadrants);
    EXPECT_GT(in_hotkey_line(quadrants), 0) << testing::PrintToString(quadrants);
    EXPECT_GT(quadrants.size() * 10, characters) << testing::PrintToString(quadrants);
}

TEST(TerminalSymbols, SextantsWhereTheSettingSaysOrTheLocaleIsUtf8OutsideTheLinuxConsole)
{
    struct Case {
        const char* term;
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool shown;
    };
    const Case cases[] = {
        {"xterm-256color", nullptr, nullptr, "en_US.UTF-8", true},
        {"tmux-256color", nullptr, nullptr, "C.utf8", true},
        {"xterm", nullptr, nullptr, "de_DE.UTF-8@euro", true},
        {"xterm", nullptr, "C.UTF-8", "de_DE.ISO-8859-1", true},       // LC_CTYPE before LANG
        {"xterm", "C", "C.UTF-8", "en_US.UTF-8", false},              // LC_ALL before both
        {"xterm", "", "", "en_US.UTF-8", true},                       // empty is unset
        {"xterm", nullptr, nullptr, "en_US.ISO-8859-15", false},
        {"xterm", nullptr, nullptr, "POSIX", false},
        {"xterm", nullptr, nullptr, "en_US.UTF-16", false},
        {"xterm", nullptr, nullptr, nullptr, false},
        {"linux", nullptr, nullptr, "en_US.UTF-8", false},            // the Linux console
        {"linux-16color", nullptr, nullptr, "C.UTF-8", false},
        {nullptr, nullptr, nullptr, "C.UTF-8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + ", " + (c.lc_all ? c.lc_all : "-") + ", " +
                     (c.lc_ctype ? c.lc_ctype : "-") + ", " + (c.lang ? c.lang : "-"));
        EXPECT_EQ(terminal_shows_sextants(c.term, c.lc_all, c.lc_ctype, c.lang), c.shown);
    }
    // The setting decides where it names symbols; left open (or a protocol that falls back to
    // cells), the terminal does.
    for (bool shown : {true, false}) {
        EXPECT_TRUE(draws_sextants(TerminalDrawing::sextants, shown));
        EXPECT_FALSE(draws_sextants(TerminalDrawing::symbols, shown));
        EXPECT_FALSE(draws_sextants(TerminalDrawing::halfblocks, shown));
        EXPECT_EQ(draws_sextants(TerminalDrawing::automatic, shown), shown);
        EXPECT_EQ(draws_sextants(TerminalDrawing::sixel, shown), shown);
    }
}

// ---- In tmux at the sizes most terminals have ------------------------------------------------------

bool have_tool(const char* path) { return fs::exists(path); }

// The colours a cell of block symbols shows on its four quarters; none for any other character.
std::set<std::string> colours_shown(const TerminalCell& cell)
{
    for (int rows : {2, 3}) {
        if (auto blocks = blocks_of(cell, rows)) {
            return {blocks->begin(), blocks->end()};
        }
    }
    return {};
}

// Compares the picture's cells with the colours of the screen pixels whose centres they hold: a
// cell shows only colours it holds, and two of them where it holds two or more, so that the less
// common one is not lost. Says where the first difference is and how many there are.
std::optional<std::string> compare_cell_colours(const TerminalCells& cells, const TerminalPlacement& p, const Bytes& frame)
{
    const std::vector<std::string> keys{"2;0;0;0", "2;85;255;255", "2;255;85;85", "2;255;255;255"};
    const int picture_rows = (p.height + 1) / 2;
    std::vector<std::set<std::string>> held(static_cast<std::size_t>(p.width * picture_rows));
    for (int sy = 0; sy < screen_height; ++sy) {
        for (int sx = 0; sx < screen_width; ++sx) {
            int cell = (2 * sy + 1) * picture_rows / (2 * screen_height) * p.width + (2 * sx + 1) * p.width / (2 * screen_width);
            held[static_cast<std::size_t>(cell)].insert(keys[static_cast<std::size_t>(test_support::frame_pixel(frame, sx, sy))]);
        }
    }
    std::string first;
    long differences = 0;
    for (int y = 0; y < picture_rows; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::set<std::string>& colours = held[static_cast<std::size_t>(y * p.width + x)];
            std::set<std::string> shown;
            if (static_cast<std::size_t>(p.top + y) < cells.size() && static_cast<std::size_t>(p.left + x) < cells[static_cast<std::size_t>(p.top + y)].size()) {
                shown = colours_shown(cells[static_cast<std::size_t>(p.top + y)][static_cast<std::size_t>(p.left + x)]);
            }
            bool only_held = std::includes(colours.begin(), colours.end(), shown.begin(), shown.end());
            if (!only_held || shown.size() != std::min<std::size_t>(colours.size(), 2)) {
                if (differences++ == 0) {
                    first = "cell (" + std::to_string(p.left + x) + ", " + std::to_string(p.top + y) + ") shows " +
                            testing::PrintToString(shown) + " of " + testing::PrintToString(colours);
                }
            }
        }
    }
    if (differences == 0) {
        return std::nullopt;
    }
    return first + "; " + std::to_string(differences) + " cells differ";
}

std::string snapshot_name(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04d.fb", n);
    return name;
}

struct SizeCase {
    const char* name;
    int columns, rows;
    const char* setting;   // PCDISPLAY_TERMINAL
    const char* locale;    // LC_ALL
    BlockSymbols symbols;  // drawn with
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class TerminalAtCommonSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(TerminalAtCommonSizes, ArtsplitsFrameLinesAndTitleAllShow)
{
    if (!have_tool("/usr/bin/tmux")) {
        GTEST_SKIP() << "tmux is not installed";
    }
    const SizeCase& c = GetParam();
    ScratchDir dir;
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"WEDGE", "RAMP"}));
    TmuxSession tmux(dir.path(), c.columns, c.rows);
    ASSERT_TRUE(tmux.started());
    tmux.type("cd " + dir.path().string() + " && LC_ALL=" + c.locale + " COLORTERM=truecolor PCDISPLAY=terminal PCDISPLAY_TERMINAL=" +
              c.setting + " PCDISPLAY_SNAPSHOT=shots " + test_support::artsplit_program().string() + " ART.DAT");
    tmux.press({"Enter"});
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot_name(1)); }));
    const Bytes frame = test_support::read_file(dir / "shots" / snapshot_name(1));

    // The screen has one-pixel lines: the frame's top line is a row of one colour with another (or
    // the screen's edge) above and below it.
    int thin_line = -1;
    for (int y = 0; y < screen_height && thin_line < 0; ++y) {
        int run = 0;
        for (int x = 0; x < screen_width && thin_line < 0; ++x) {
            int value = test_support::frame_pixel(frame, x, y);
            bool thin = (y == 0 || value != test_support::frame_pixel(frame, x, y - 1)) &&
                        (y + 1 == screen_height || value != test_support::frame_pixel(frame, x, y + 1));
            run = thin ? run + 1 : 0;
            thin_line = run >= 200 ? y : -1;
        }
    }
    ASSERT_GE(thin_line, 0) << "the screen has no one-pixel line to look for";

    // Every cell shows the colours of the pixels it holds, the frame's lines and the title's letters
    // with the paper around them.
    const TerminalPlacement p = place_on_terminal(c.columns, c.rows);
    std::optional<std::string> mismatch;
    wait_until([&] {
        mismatch = compare_cell_colours(parse_terminal_cells(tmux.coloured_screen()), p, frame);
        return !mismatch;
    });
    EXPECT_FALSE(mismatch) << *mismatch;
    EXPECT_TRUE(has_symbols(tmux.coloured_screen(), c.symbols));
    EXPECT_FALSE(has_symbols(tmux.coloured_screen(), c.symbols == BlockSymbols::sextants ? BlockSymbols::quadrants
                                                                                         : BlockSymbols::sextants));

    // Half blocks, as before, lose some of it at this size: the check above is one they fail.
    TerminalCells half = parse_terminal_cells(std::regex_replace(
        draw_terminal_screen(frame.data(), mode_5_palette, c.columns, c.rows, true), std::regex("\x1b\\[[0-9]+;1H"), "\n").substr(1));
    EXPECT_TRUE(compare_cell_colours(half, p, frame).has_value());

    tmux.press({"Escape"});
    EXPECT_TRUE(wait_until([&] { return tmux.format("#{alternate_on}") == "0"; }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalAtCommonSizes,
                         testing::Values(SizeCase{"Default100x40", 100, 40, "", "C.UTF-8", BlockSymbols::sextants},
                                         SizeCase{"Default200x70", 200, 70, "", "en_GB.utf8", BlockSymbols::sextants},
                                         SizeCase{"DefaultOutsideUtf8100x40", 100, 40, "", "C", BlockSymbols::quadrants},
                                         SizeCase{"Symbols120x40", 120, 40, "symbols", "C.UTF-8", BlockSymbols::quadrants},
                                         SizeCase{"Sextants120x40", 120, 40, "sextants", "C", BlockSymbols::sextants}),
                         [](const testing::TestParamInfo<SizeCase>& c) { return c.param.name; });

// ---- Pixels ---------------------------------------------------------------------------------------

TEST(TerminalPixels, TheLargestWholeStepOf4To3AboveTheStatusRowCentredToTheCell)
{
    struct Case {
        const char* name;
        int columns, rows, pixel_width, pixel_height;
        PixelProtocol protocol;
        std::optional<PixelPlacement> expected;
    };
    const Case cases[] = {
        // 10 x 20 cells; 1000 x 780 above the last row: scale 3 (960 x 720), 20 and 30 pixels spare.
        {"scale 3", 100, 40, 1000, 800, PixelProtocol::sixel, PixelPlacement{10, 20, 2, 1, 960, 720, 960, 720, 37}},
        {"kitty, whole cells", 100, 40, 1000, 800, PixelProtocol::kitty, PixelPlacement{10, 20, 2, 1, 960, 720, 960, 720, 37}},
        // 9 x 18 cells; 720 x 414: scale 1, 200 and 87 pixels spare; kitty's image to whole cells.
        {"scale 1", 80, 24, 720, 432, PixelProtocol::kitty, PixelPlacement{9, 18, 22, 4, 320, 240, 324, 252, 18}},
        {"scale 1, iterm", 80, 24, 720, 432, PixelProtocol::iterm, PixelPlacement{9, 18, 22, 4, 320, 240, 324, 252, 18}},
        {"scale 1, sixel", 80, 24, 720, 432, PixelProtocol::sixel, PixelPlacement{9, 18, 22, 4, 320, 240, 320, 240, 18}},
        // 8 x 16 cells; 240 x 176: smaller than scale 1, 234 x 176, its sixels to 180 rows.
        {"below scale 1", 30, 12, 240, 192, PixelProtocol::sixel, PixelPlacement{8, 16, 0, 0, 234, 176, 234, 180, 11}},
        // 1920 x 1080 in 240 x 67 cells of 8 x 16 (1072 used): scale 4 in 1920 x 1056, 320 and 48
        // pixels spare.
        {"a full-screen terminal", 240, 67, 1920, 1080, PixelProtocol::kitty, PixelPlacement{8, 16, 40, 3, 1280, 960, 1280, 960, 63}},
        // A terminal that tells the most there is, 65535 x 65535 (cells of 655 x 1638): no larger
        // than 12 steps, 3840 x 2880.
        {"the most a terminal can tell", 100, 40, 65535, 65535, PixelProtocol::kitty,
         PixelPlacement{655, 1638, 47, 18, 3840, 2880, 3930, 3276, 20}},
        {"no pixel size told", 100, 40, 0, 0, PixelProtocol::sixel, std::nullopt},
        {"one row", 100, 1, 1000, 20, PixelProtocol::sixel, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = place_pixels(c.columns, c.rows, c.pixel_width, c.pixel_height, c.protocol);
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (p) {
            EXPECT_EQ(p->cell_width, c.expected->cell_width);
            EXPECT_EQ(p->cell_height, c.expected->cell_height);
            EXPECT_EQ(p->left, c.expected->left);
            EXPECT_EQ(p->top, c.expected->top);
            EXPECT_EQ(p->width, c.expected->width);
            EXPECT_EQ(p->height, c.expected->height);
            EXPECT_EQ(p->image_width, c.expected->image_width);
            EXPECT_EQ(p->image_height, c.expected->image_height);
            EXPECT_EQ(p->status_row, c.expected->status_row);
        }
    }
}

const fs::path probe_program = DISPLAY_PROBE;

// The pixel module of the build; none where libchafa was missing.
#ifdef PIXELS_MODULE
const char* const pixels_module = PIXELS_MODULE;
#else
const char* const pixels_module = nullptr;
#endif
const Palette probe_palette{{{0, 0, 170}, {170, 85, 0}, {85, 255, 85}, {255, 255, 85}}};

// The colour key of a decoded point: the probe's colour it is, to the precision of the protocol
// (sixel colours are whole percents), else the colour itself.
std::string probe_colour_key(const Rgb& colour)
{
    for (std::size_t i = 0; i < probe_palette.size(); ++i) {
        const Rgb& p = probe_palette[i];
        if (std::abs(colour.r - p.r) <= 2 && std::abs(colour.g - p.g) <= 2 && std::abs(colour.b - p.b) <= 2) {
            return std::to_string(i);
        }
    }
    return std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b);
}

PtyOptions pixel_terminal(const ScratchDir& dir, const std::string& setting)
{
    PtyOptions options;
    options.args = {"palette"};
    options.env = {{"PCDISPLAY", "terminal"}, {"PCDISPLAY_TERMINAL", setting}, {"TERM", "xterm-256color"},
                   {"PCDISPLAY_SNAPSHOT", "shots"}};
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "PCDISPLAY_KEYS"};
    options.cwd = dir.path();
    options.columns = 100;
    options.rows = 40;
    options.pixel_width = 1000;
    options.pixel_height = 800;
    return options;
}

const std::string take_sequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
const std::string give_back_sequence = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the terminal got while the picture was up.
std::string shown_part(const std::string& output)
{
    std::size_t from = output.find(take_sequence);
    std::size_t to = output.find(give_back_sequence, from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) {
        return {};
    }
    return output.substr(from, to - from);
}

// The last sixel picture in what the terminal got from `from` on, with the cursor move before it.
struct SixelShown {
    std::string move;
    std::string picture;
    std::size_t end = 0;
};

std::optional<SixelShown> last_sixel(const std::string& output, std::size_t from)
{
    const std::size_t start = output.rfind("\x1bP");
    if (start == std::string::npos || start < from) {
        return std::nullopt;
    }
    const std::size_t end = output.find("\x1b\\", start);
    const std::size_t move = output.rfind("\x1b[", start);
    if (end == std::string::npos || move == std::string::npos) {
        return std::nullopt;
    }
    return SixelShown{output.substr(move, start - move), output.substr(start, end + 2 - start), end + 2};
}

// Reads a sixel picture back with ImageMagick and compares it with the frame scaled to width x
// height; what differs, or nullopt.
std::optional<std::string> compare_sixel(const ScratchDir& dir, const std::string& picture, const Bytes& frame,
                                         int width, int height)
{
    test_support::write_file(dir / "picture.six", picture);
    // ImageMagick reads it; its PPM writer takes the colours from a PNG of it.
    auto read = run_tool("/usr/bin/convert", {"sixel:" + (dir / "picture.six").string(), (dir / "picture.png").string()});
    if (read.exit_code != 0) {
        return "convert: " + read.err;
    }
    auto converted = run_tool("/usr/bin/convert", {(dir / "picture.png").string(), "-depth", "8", "ppm:" + (dir / "picture.ppm").string()});
    if (converted.exit_code != 0) {
        return "convert: " + converted.err;
    }
    auto decoded = read_ppm(dir / "picture.ppm");
    if (!decoded) {
        return "no picture read back";
    }
    if (decoded->width != width || decoded->height != height) {
        return "read back " + std::to_string(decoded->width) + " x " + std::to_string(decoded->height);
    }
    return compare_shown(width, height, [&](int x, int y) { return probe_colour_key(decoded->at(x, y)); },
                         Area{0, 0, width, height}, frame_colours(frame, {"0", "1", "2", "3"}), "black");
}

TEST(TerminalPixels, TheSixelPictureReadBackIsTheSnapshotScaledToAWholeStep)
{
    if (pixels_module == nullptr) {
        GTEST_SKIP() << "the pixel module is not built (no libchafa)";
    }
    if (!have_tool("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    auto formats = run_tool("/usr/bin/convert", {"-list", "format"});
    if (formats.out.find("SIXEL") == std::string::npos) {
        GTEST_SKIP() << "ImageMagick reads no sixel here";
    }
    ScratchDir dir;
    PtyProgram probe(probe_program, pixel_terminal(dir, "sixel"));
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot_name(1)); }));
    const Bytes frame = test_support::read_file(dir / "shots" / snapshot_name(1));

    // The last picture drawn (the first is the blank screen of the new mode), put at the cell that
    // place_pixels gives: 100 x 40 cells of 10 x 20 pixels, scale 3, two cells in and one down.
    std::optional<SixelShown> shown;
    std::optional<std::string> mismatch = "nothing drawn";
    // The snapshot may be taken before the terminal has read the sequence that takes it.
    ASSERT_TRUE(probe.wait_for_output(take_sequence));
    const std::size_t taken = probe.output().find(take_sequence);
    wait_until([&] {
        shown = last_sixel(probe.output(), taken);
        mismatch = shown ? compare_sixel(dir, shown->picture, frame, 960, 720) : "no sixel";
        return !mismatch;
    });
    ASSERT_FALSE(mismatch) << "scale 3: " << *mismatch;
    EXPECT_EQ(shown->move, "\x1b[2;3H");

    // Made larger, the terminal is drawn again at its new scale: 1600 x 1170 above the last row of
    // cells of 16 x 30 takes scale 4, 1280 x 960, ten cells in and three down.
    const std::size_t before = shown->end;
    probe.resize(100, 40, 1600, 1200);
    wait_until([&] {
        shown = last_sixel(probe.output(), before);
        mismatch = shown ? compare_sixel(dir, shown->picture, frame, 1280, 960) : "not drawn again";
        return !mismatch;
    });
    ASSERT_FALSE(mismatch) << "scale 4: " << *mismatch;
    EXPECT_EQ(shown->move, "\x1b[4;11H");

    probe.type("\x1b");
    auto end = probe.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 0);
}

// Decodes base64 text, '=' ending it.
Bytes from_base64(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    unsigned value = 0;
    int bits = 0;
    for (char ch : text) {
        std::size_t d = digits.find(ch);
        if (ch == '=') {
            break;
        }
        if (d == std::string::npos) {
            continue;
        }
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>((value >> bits) & 0xFF));
        }
    }
    return bytes;
}

// The pixel module loaded into the test, and the probe's kind of picture in its colours, placed on
// 80 x 24 cells of 9 x 18 pixels: the 320 x 240 picture goes out as 324 x 252, 36 x 14 cells.
class PixelEncoding : public testing::Test {
protected:
    void SetUp() override
    {
        if (pixels_module == nullptr) {
            GTEST_SKIP() << "the pixel module is not built (no libchafa)";
        }
        const Outcome<void*> module = load_module_entry({fs::path(pixels_module).parent_path().string()},
                                                        terminal_pixels_file, terminal_pixels_entry);
        ASSERT_TRUE(module.ok()) << module.failure().detail;
        void* entry = *module;
        TerminalPixelsEntry table;
        std::memcpy(&table, &entry, sizeof table);
        pixels_ = table();
        frame_.assign(frame_buffer_size, 0);
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                PixelLocation at = locate_pixel(x, y);
                int value = (x < 40 && y < 20) ? 3 : (x / 10 + y / 5) % 4;
                frame_[at.offset] = static_cast<std::uint8_t>(frame_[at.offset] | (value << at.shift));
            }
        }
    }

    // The picture written in protocol, and the image it was written from.
    std::string encode(PixelProtocol protocol, std::vector<std::uint8_t>& image)
    {
        auto place = place_pixels(80, 24, 720, 432, protocol);
        EXPECT_TRUE(place);
        if (!place) {
            return {};
        }
        image = pixel_image(frame_.data(), probe_palette, *place);
        std::string out;
        EXPECT_TRUE(pixels_->encode(protocol, image.data(), place->image_width, place->image_height,
                                    place->cell_width, place->cell_height, &out));
        return out;
    }

    // Compares a decoded 324 x 252 picture with the screen: each point the nearest pixel, black
    // beyond the 320 x 240.
    std::optional<std::string> compare(const ColourAt& decoded) const
    {
        return compare_shown(324, 252, decoded, Area{0, 0, 320, 240}, frame_colours(frame_, {"0", "1", "2", "3"}), "0,0,0");
    }

    const TerminalPixels* pixels_ = nullptr;
    Bytes frame_;
};

TEST_F(PixelEncoding, KittyIsSentThePixelsAsTheyAreShownOverWholeCells)
{
    std::vector<std::uint8_t> image;
    const std::string out = encode(PixelProtocol::kitty, image);

    // Every command of the picture, its keys and its piece of the pixels, each piece base64 of its
    // own (as kitty reads them).
    std::string first_keys;
    Bytes sent;
    for (std::size_t at = out.find("\x1b_G"); at != std::string::npos; at = out.find("\x1b_G", at)) {
        std::size_t end = out.find("\x1b\\", at);
        ASSERT_NE(end, std::string::npos);
        std::string body = out.substr(at + 3, end - at - 3);
        std::size_t semicolon = body.find(';');
        if (first_keys.empty()) {
            first_keys = body.substr(0, semicolon);
        }
        if (semicolon != std::string::npos) {
            Bytes piece = from_base64(body.substr(semicolon + 1));
            sent.insert(sent.end(), piece.begin(), piece.end());
        }
        at = end;
    }
    for (const char* key : {"a=T", "f=24", "s=324", "v=252", "c=36", "r=14", "q=2"}) {
        EXPECT_NE(("," + first_keys + ",").find(std::string(",") + key + ","), std::string::npos) << key << " not in " << first_keys;
    }
    // Red, green and blue of each point, exactly.
    Bytes rgb;
    for (std::size_t i = 0; i < image.size(); i += 4) {
        rgb.insert(rgb.end(), image.begin() + static_cast<std::ptrdiff_t>(i), image.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    ASSERT_EQ(sent.size(), rgb.size());
    auto differ = std::mismatch(sent.begin(), sent.end(), rgb.begin());
    EXPECT_TRUE(differ.first == sent.end()) << "first difference at byte " << (differ.first - sent.begin());
    // And what it sends is the screen.
    auto mismatch = compare([&](int x, int y) {
        const std::uint8_t* point = sent.data() + (static_cast<std::size_t>(y) * 324 + static_cast<std::size_t>(x)) * 3;
        return probe_colour_key({point[0], point[1], point[2]});
    });
    EXPECT_FALSE(mismatch) << *mismatch;
}

TEST_F(PixelEncoding, ItermIsSentAnImageOfThePixelsOverWholeCells)
{
    if (!have_tool("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    std::vector<std::uint8_t> image;
    const std::string out = encode(PixelProtocol::iterm, image);
    const std::string start = "\x1b]1337;File=";
    ASSERT_EQ(out.rfind(start, 0), 0u) << testing::PrintToString(out.substr(0, 80));
    const std::size_t colon = out.find(':');
    const std::size_t end = out.find('\a');
    ASSERT_NE(colon, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string keys = "," + std::regex_replace(out.substr(start.size(), colon - start.size()), std::regex(";"), ",") + ",";
    for (const char* key : {"inline=1", "width=36", "height=14", "preserveAspectRatio=0"}) {
        EXPECT_NE(keys.find(std::string(",") + key + ","), std::string::npos) << key << " not in " << keys;
    }
    // The image file it carries, read by ImageMagick.
    ScratchDir dir;
    test_support::write_file(dir / "picture", from_base64(out.substr(colon + 1, end - colon - 1)));
    auto converted = run_tool("/usr/bin/convert", {(dir / "picture").string(), "-depth", "8", "ppm:" + (dir / "picture.ppm").string()});
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    auto picture = read_ppm(dir / "picture.ppm");
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 324);
    ASSERT_EQ(picture->height, 252);
    auto mismatch = compare([&](int x, int y) { return probe_colour_key(picture->at(x, y)); });
    EXPECT_FALSE(mismatch) << *mismatch;
}

// Left to choose, the display draws pixels where the terminal takes them, but not behind tmux or
// screen, which pass the outer terminal's environment and size in pixels on yet draw no picture
// sent to them as it stands.
TEST(TerminalPixels, UnsetTheTerminalsOwnProtocolIsDrawnButNotBehindAMultiplexer)
{
    if (pixels_module == nullptr) {
        GTEST_SKIP() << "the pixel module is not built (no libchafa)";
    }
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        bool sixels;
    } cases[] = {
        {"a sixel terminal", {{"TERM", "mlterm"}}, true},
        {"tmux in it", {{"TERM", "tmux-256color"}, {"TMUX", "/tmp/tmux-0/default,1,0"}, {"KONSOLE_VERSION", "220401"}}, false},
        {"tmux by its TERM alone", {{"TERM", "tmux-256color"}, {"KONSOLE_VERSION", "220401"}}, false},
        {"screen in it", {{"TERM", "screen-256color"}, {"STY", "1.pts-0.host"}, {"KONSOLE_VERSION", "220401"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        PtyOptions options = pixel_terminal(dir, "");
        options.unset_env.insert(options.unset_env.end(), {"TMUX", "STY", "TERM_PROGRAM", "KITTY_WINDOW_ID", "KONSOLE_VERSION"});
        for (const auto& [name, value] : c.env) {
            options.env[name] = value;
        }
        PtyProgram probe(probe_program, options);
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot_name(1)); }));
        ASSERT_TRUE(probe.wait_for_output(take_sequence));
        const std::size_t taken = probe.output().find(take_sequence);
        // A sixel, or quadrant symbols in cells.
        ASSERT_TRUE(wait_until([&] {
            const std::string shown = probe.output().substr(taken);
            return c.sixels ? last_sixel(shown, 0).has_value()
                            : has_symbols(shown, BlockSymbols::quadrants) || has_symbols(shown, BlockSymbols::sextants);
        }));
        probe.type("\x1b");
        ASSERT_TRUE(probe.wait_for_exit().has_value());
        EXPECT_EQ(shown_part(probe.output()).find("\x1bP") != std::string::npos, c.sixels);
    }
}

// A terminal that tells the most there is, 65535 x 65535 cells and pixels, gets its picture at 12
// steps on a terminal cleared black in one step, not blanked cell by cell, and the program ends as
// it does elsewhere.
TEST(TerminalPixels, TheLargestTerminalIsClearedInOneStepAroundThePicture)
{
    if (pixels_module == nullptr) {
        GTEST_SKIP() << "the pixel module is not built (no libchafa)";
    }
    constexpr int most = 65535;
    ScratchDir dir;
    PtyOptions options = pixel_terminal(dir, "sixel");
    options.columns = most;
    options.rows = most;
    options.pixel_width = most;
    options.pixel_height = most;
    PtyProgram probe(probe_program, options);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.wait_for_output(take_sequence));
    const std::size_t taken = probe.output().find(take_sequence);
    ASSERT_TRUE(probe.wait_for_output("\x1bP", taken));
    probe.type("\x1b");
    auto end = probe.wait_for_exit();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, 0);
    const std::string shown = shown_part(probe.output());
    const std::string clear = "\x1b[2J";
    ASSERT_NE(shown.find(clear), std::string::npos);
    // Without the sixels, each screen is a clearing, a few sequences and the status row.
    std::string rest;
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t sixel = shown.find("\x1bP", at);
        rest += shown.substr(at, sixel == std::string::npos ? std::string::npos : sixel - at);
        const std::size_t sixel_end = sixel == std::string::npos ? sixel : shown.find("\x1b\\", sixel);
        at = sixel_end == std::string::npos ? shown.size() : sixel_end + 2;
    }
    std::size_t screens = 0;
    for (std::size_t at = rest.find(clear); at != std::string::npos; at = rest.find(clear, at + 1)) {
        ++screens;
    }
    EXPECT_LE(rest.size(), screens * (status_line_most + 256)) << screens << " screens";
}

// A kitty picture stays over the cells until it is taken away: when the terminal stops telling its
// size in pixels, the picture is taken away before the cells are drawn.
TEST(TerminalPixels, AKittyPictureIsTakenAwayWhenCellsAreDrawnInItsPlace)
{
    if (pixels_module == nullptr) {
        GTEST_SKIP() << "the pixel module is not built (no libchafa)";
    }
    ScratchDir dir;
    PtyProgram probe(probe_program, pixel_terminal(dir, "kitty"));
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.wait_for_output(take_sequence));
    const std::size_t taken = probe.output().find(take_sequence);
    const std::string picture = "\x1b_Ga=T,";
    ASSERT_TRUE(probe.wait_for_output(picture, taken));
    const std::string take_away = "\x1b_Ga=d,q=2\x1b\\";
    probe.resize(100, 40, 0, 0);
    // After the last picture: the picture taken away, then cells.
    ASSERT_TRUE(wait_until([&] {
        const std::string out = probe.output();
        const std::size_t last = out.rfind(picture);
        const std::size_t away = out.find(take_away, last);
        return away != std::string::npos &&
               (has_symbols(out.substr(away), BlockSymbols::quadrants) || has_symbols(out.substr(away), BlockSymbols::sextants));
    }));
    probe.type("\x1b");
    ASSERT_TRUE(probe.wait_for_exit().has_value());
}

TEST(TerminalPixels, WithoutAPixelModuleItMayLoadTheTerminalIsDrawnInCellsAndSaysWhy)
{
    // A copy of the probe in a folder of its own finds no module beside it, nor where it would be
    // installed (unless one is installed on this machine); or beside it a module that others may
    // write, which is refused and not run.
    if (fs::exists(fs::path(WINDOW_MODULE_DIR) / terminal_pixels_file)) {
        GTEST_SKIP() << "a pixel module is installed in " << WINDOW_MODULE_DIR;
    }
    const std::string not_there = ": cannot open shared object file: No such file or directory";
    struct Case {
        const char* name;
        bool planted;
    };
    for (const Case& c : {Case{"no module", false}, Case{"a module others may write", true}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        fs::create_directory(dir / "bin");
        fs::copy_file(probe_program, dir / "bin" / "display_probe");
        const fs::path beside = dir / "bin" / terminal_pixels_file;
        if (c.planted) {
            fs::copy_file(PLANTED_MODULE, beside);
            fs::permissions(beside, fs::perms::all);
        }
        PtyOptions options = pixel_terminal(dir, "sixel");
        options.env["ARTSPLIT_TEST_PLANTED_MARKER"] = (dir / "ran").string();
        PtyProgram probe(dir / "bin" / "display_probe", options);
        ASSERT_TRUE(probe.started());
        ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot_name(1)); }));
        ASSERT_TRUE(probe.wait_for_output(take_sequence));
        ASSERT_TRUE(probe.wait_for_output("\x1b[40;1H", probe.output().find(take_sequence)));
        probe.type("\x1b");
        auto end = probe.wait_for_exit();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(*end, 0);
        const std::string output = probe.output();
        std::size_t taken = output.find(take_sequence);
        ASSERT_NE(taken, std::string::npos);
        const std::string why = c.planted ? beside.string() + ": others may write it"
                                          : beside.string() + not_there + "; " + WINDOW_MODULE_DIR + "/" +
                                                terminal_pixels_file + not_there;
        EXPECT_EQ(without_carriage_returns(output.substr(0, taken)),
                  "PCDISPLAY_TERMINAL=sixel cannot be drawn: no pixel module: " + why + "; drawing character cells\n");
        EXPECT_FALSE(fs::exists(dir / "ran")) << "the planted module ran";
        // In block symbols, as a terminal of this size without pixels is drawn; no sixel.
        const std::string shown = shown_part(output);
        EXPECT_EQ(shown.find("\x1bP"), std::string::npos);
        EXPECT_TRUE(has_symbols(shown, BlockSymbols::quadrants) || has_symbols(shown, BlockSymbols::sextants));
    }
}

}  // namespace
