// The terminal display: the graphics screen drawn in a text terminal, in its pixels through the pixel
// module or in half-block, sextant or quadrant characters, keys read raw, and the terminal given
// back as it was.
#include "backend_terminal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "loaded_module.h"
#include "screen_fit.h"
#include "signals_held.h"
#include "status_line.h"
#include "terminal_keys.h"
#include "window_module.h"

// ---- Drawing -----------------------------------------------------------------------------------

namespace {

// The screen in columns and pixel rows (two a cell): at most its full size, one column a pixel.
constexpr ScreenShape terminal_shape{screen_width, screen_height, 1};
constexpr Rgb margin_colour{0, 0, 0};
constexpr Rgb status_colour{192, 192, 192};
constexpr const char* upper_half_block = "\u2580";

constexpr std::array<int, 6> cube_levels{0, 95, 135, 175, 215, 255};

int squared_distance(int r, int g, int b, const Rgb& c)
{
    return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
}

int nearest_cube_step(int level)
{
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(cube_levels[i] - level) < std::abs(cube_levels[best] - level)) {
            best = i;
        }
    }
    return best;
}

// One colour as the terminal is told it: 24-bit, or a code of the 256-colour palette.
struct TerminalColour {
    Rgb rgb;
    int code;
    friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

class ScreenWriter {
public:
    explicit ScreenWriter(bool true_colour) : true_colour_(true_colour) {}

    TerminalColour colour(const Rgb& rgb) const { return {true_colour_ ? rgb : Rgb{0, 0, 0}, true_colour_ ? 0 : xterm_256_colour(rgb)}; }

    void move_to(int row, int column = 0)
    {
        text_ += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
    }

    // Every cell of the terminal blank in background, in one step.
    void clear(const TerminalColour& background)
    {
        set(background, false);
        text_ += "\x1b[2J";
    }

    // The rest of the row from the cursor on blank in background.
    void clear_rest_of_row(const TerminalColour& background)
    {
        set(background, false);
        text_ += "\x1b[K";
    }

    // One cell: the upper pixel in top, the lower one in bottom.
    void cell(const TerminalColour& top, const TerminalColour& bottom)
    {
        if (top == bottom) {
            set(bottom, false);
            text_ += ' ';
            return;
        }
        set(top, true);
        set(bottom, false);
        text_ += upper_half_block;
    }

    // One cell of a symbol that shows foreground on background, or a blank in background.
    void symbol(const TerminalColour& foreground, const TerminalColour& background, const char* glyph)
    {
        if (*glyph == ' ') {
            set(background, false);
            text_ += ' ';
            return;
        }
        set(foreground, true);
        set(background, false);
        text_ += glyph;
    }

    // Text of printable ASCII alone, in foreground on background.
    void text(const TerminalColour& foreground, const TerminalColour& background, const std::string& printable)
    {
        set(foreground, true);
        set(background, false);
        text_ += printable;
    }

    std::string take() { return std::move(text_); }

private:
    void set(const TerminalColour& c, bool foreground)
    {
        std::optional<TerminalColour>& now = foreground ? foreground_ : background_;
        if (now && *now == c) {
            return;
        }
        now = c;
        text_ += foreground ? "\x1b[38;" : "\x1b[48;";
        if (true_colour_) {
            text_ += "2;" + std::to_string(c.rgb.r) + ';' + std::to_string(c.rgb.g) + ';' + std::to_string(c.rgb.b);
        } else {
            text_ += "5;" + std::to_string(c.code);
        }
        text_ += 'm';
    }

    bool true_colour_;
    std::optional<TerminalColour> foreground_;
    std::optional<TerminalColour> background_;
    std::string text_;
};

// The quadrant symbols by the quarters they ink: 1 top left, 2 top right, 4 bottom left, 8 bottom
// right. All of them are block elements, as the half block is.
constexpr std::array<const char*, 16> quadrant_symbols{
    " ", "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588",
};

// The sextant symbols by the sixths they ink, counted as the quarters are: 1 top left, 2 top right,
// 4 and 8 the middle pair, 16 and 32 the bottom pair. Unicode has sextants for all but the four
// that were block elements already: none, the left and right halves, all.
const std::array<std::string, 64>& sextant_symbols()
{
    static const std::array<std::string, 64> symbols = [] {
        std::array<std::string, 64> all;
        for (unsigned inked = 1; inked < 63; ++inked) {
            const unsigned code = 0x1FB00 + inked - 1 - (inked > 21 ? 1 : 0) - (inked > 42 ? 1 : 0);
            all[inked] = {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
        }
        all[0] = " ";
        all[21] = "\u258C";
        all[42] = "\u2590";
        all[63] = "\u2588";
        return all;
    }();
    return symbols;
}

// Where the screen pixels fall on cells of a picture of `cells` cells along one side of the screen
// (size pixels), each cell in `parts` equal parts along it: the cell that holds each pixel's centre,
// and which parts of that cell (bit k for part k) the pixel marks: the one that holds its centre,
// and any that it covers at least half of (as a pixel does when a part is less than a pixel).
struct CellSpans {
    std::vector<int> cell;
    std::vector<int> parts;

    CellSpans(int size, int cells, int parts_a_cell)
        : cell(static_cast<std::size_t>(size)), parts(static_cast<std::size_t>(size))
    {
        for (int i = 0; i < size; ++i) {
            int c = (2 * i + 1) * cells / (2 * size);
            // Counted in 1 / (2 n size) of a cell, n parts a cell: cell c reaches from 2 n size c,
            // its parts are 2 size long, and the pixel reaches from 2 n cells i to 2 n cells (i + 1),
            // its centre halfway.
            const int n = parts_a_cell;
            const int start = 2 * n * size * c;
            const int from = 2 * n * cells * i;
            const int to = 2 * n * cells * (i + 1);
            const int centre = n * cells * (2 * i + 1);
            int marked = 0;
            for (int k = 0; k < n; ++k) {
                const int part_from = start + 2 * size * k;
                const int part_to = part_from + 2 * size;
                const int covered = std::max(0, std::min(to, part_to) - std::max(from, part_from));
                const bool holds_centre = (centre >= part_from || k == 0) && (centre < part_to || k == n - 1);
                marked |= holds_centre || covered >= size ? 1 << k : 0;
            }
            parts[static_cast<std::size_t>(i)] = marked;
            cell[static_cast<std::size_t>(i)] = c;
        }
    }
};

// The cells a drawing writes of a terminal of columns x rows that shows the picture (columns x
// picture_rows cells at left, top): every cell where the terminal has at most terminal_most_cells,
// the picture's alone on a terminal cleared beforehand where it has more.
struct DrawnCells {
    bool clear = false;
    int left = 0;
    int top = 0;
    int columns = 0;
    int rows = 0;
};

DrawnCells drawn_cells(int columns, int rows, int left, int top, int picture_columns, int picture_rows)
{
    if (static_cast<std::int64_t>(columns) * rows <= terminal_most_cells) {
        return {false, 0, 0, columns, rows};
    }
    return {true, left, top, std::min(picture_columns, columns - left), std::min(picture_rows, rows - top)};
}

}  // namespace

bool draws_half_blocks(TerminalDrawing drawing, int columns, int rows)
{
    if (drawing == TerminalDrawing::halfblocks || drawing == TerminalDrawing::symbols ||
        drawing == TerminalDrawing::sextants) {
        return drawing == TerminalDrawing::halfblocks;
    }
    return columns >= screen_width && 2 * rows >= screen_height;
}

bool draws_sextants(TerminalDrawing drawing, bool terminal_shows_them)
{
    switch (drawing) {
    case TerminalDrawing::sextants: return true;
    case TerminalDrawing::symbols:
    case TerminalDrawing::halfblocks: return false;
    default: return terminal_shows_them;
    }
}

bool terminal_shows_sextants(const char* term, const char* lc_all, const char* lc_ctype, const char* lang)
{
    // The character set is the one of the first of the locale's settings that is set: en_US.UTF-8,
    // C.utf8, de_DE.UTF-8@euro.
    std::string_view locale;
    for (const char* setting : {lc_all, lc_ctype, lang}) {
        if (setting != nullptr && *setting != '\0') {
            locale = setting;
            break;
        }
    }
    const std::size_t dot = locale.find('.');
    const std::string_view codeset = dot == std::string_view::npos ? "" : locale.substr(dot + 1, locale.find('@', dot) - dot - 1);
    auto named = [&](std::string_view name) {
        return codeset.size() == name.size() && strncasecmp(codeset.data(), name.data(), name.size()) == 0;
    };
    const bool utf8 = named("utf-8") || named("utf8");
    // The Linux console's fonts hold 512 characters at most, sextants none of them.
    const bool console = term != nullptr && std::string_view(term).starts_with("linux");
    return utf8 && !console;
}

std::string draw_terminal_symbols(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                  bool true_colour, BlockSymbols symbols)
{
    TerminalPlacement p = place_on_terminal(columns, rows);
    const int picture_rows = (p.height + 1) / 2;
    ScreenWriter out(true_colour);
    const TerminalColour margin = out.colour(margin_colour);

    // Each cell in two columns of parts, and two (quarters) or three (sixths) rows of them; part
    // (column, row) is bit 2 row + column.
    const int part_rows = symbols == BlockSymbols::sextants ? 3 : 2;
    const std::size_t part_count = static_cast<std::size_t>(2 * part_rows);
    const int all_parts = (1 << part_count) - 1;
    const CellSpans across(screen_width, p.width, 2);
    const CellSpans down(screen_height, picture_rows, part_rows);
    // For each cell of the picture: how many of its pixels have each value, and how many of them
    // touch each part.
    struct Cell {
        std::array<int, 4> count{};
        std::array<std::array<int, 6>, 4> touching{};
    };
    std::vector<Cell> cells(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(picture_rows));
    for (int y = 0; y < screen_height; ++y) {
        const auto yi = static_cast<std::size_t>(y);
        int row_parts = 0;
        for (int k = 0; k < part_rows; ++k) {
            row_parts |= ((down.parts[yi] >> k) & 1) != 0 ? 3 << (2 * k) : 0;
        }
        for (int x = 0; x < screen_width; ++x) {
            const auto xi = static_cast<std::size_t>(x);
            const int horizontal = across.parts[xi];
            const int column_parts = ((horizontal & 1) != 0 ? 0x15 : 0) | ((horizontal & 2) != 0 ? 0x2A : 0);
            PixelLocation at = locate_pixel(x, y);
            const int value = (frame[at.offset] >> at.shift) & 3;
            Cell& cell = cells[static_cast<std::size_t>(down.cell[yi]) * static_cast<std::size_t>(p.width) +
                               static_cast<std::size_t>(across.cell[xi])];
            const int touched = row_parts & column_parts;
            ++cell.count[static_cast<std::size_t>(value)];
            for (std::size_t q = 0; q < part_count; ++q) {
                cell.touching[static_cast<std::size_t>(value)][q] += (touched >> q) & 1;
            }
        }
    }

    const DrawnCells drawn = drawn_cells(columns, rows, p.left, p.top, p.width, picture_rows);
    if (drawn.clear) {
        out.clear(margin);
    }
    for (int row = drawn.top; row < drawn.top + drawn.rows; ++row) {
        out.move_to(row, drawn.left);
        const int picture_row = row - p.top;
        for (int column = drawn.left; column < drawn.left + drawn.columns; ++column) {
            const int picture_column = column - p.left;
            if (picture_row < 0 || picture_row >= picture_rows || picture_column < 0 || picture_column >= p.width) {
                out.symbol(margin, margin, " ");
                continue;
            }
            const Cell& cell = cells[static_cast<std::size_t>(picture_row) * static_cast<std::size_t>(p.width) +
                                     static_cast<std::size_t>(picture_column)];
            // The paper is the most common colour (the lower value on a tie); every other colour is
            // ink, drawn in the most common of them.
            std::size_t paper = 0;
            for (std::size_t v = 1; v < 4; ++v) {
                if (cell.count[v] > cell.count[paper]) {
                    paper = v;
                }
            }
            std::optional<std::size_t> ink;
            std::array<int, 6> ink_touching{};
            std::array<int, 6> all_touching{};
            for (std::size_t v = 0; v < 4; ++v) {
                for (std::size_t q = 0; q < part_count; ++q) {
                    all_touching[q] += cell.touching[v][q];
                }
                if (cell.count[v] == 0 || colours[v] == colours[paper]) {
                    continue;
                }
                for (std::size_t q = 0; q < part_count; ++q) {
                    ink_touching[q] += cell.touching[v][q];
                }
                if (!ink || cell.count[v] > cell.count[*ink]) {
                    ink = v;
                }
            }
            int inked = 0;
            for (std::size_t q = 0; q < part_count; ++q) {
                inked |= ink_touching[q] > 0 ? 1 << q : 0;
            }
            if (inked == all_parts) {
                // Ink on every part would hide the paper, the most of the cell: the part with the
                // least share of ink shows it.
                std::size_t least = 0;
                for (std::size_t q = 1; q < part_count; ++q) {
                    if (ink_touching[q] * all_touching[least] < ink_touching[least] * all_touching[q]) {
                        least = q;
                    }
                }
                inked &= ~(1 << least);
            }
            const TerminalColour paper_colour = out.colour(colours[paper]);
            if (!ink || inked == 0) {
                out.symbol(paper_colour, paper_colour, " ");
            } else {
                const auto i = static_cast<std::size_t>(inked);
                out.symbol(out.colour(colours[*ink]), paper_colour,
                           symbols == BlockSymbols::sextants ? sextant_symbols()[i].c_str() : quadrant_symbols[i]);
            }
        }
    }
    return out.take();
}

constexpr int most_pixel_scale = 12;

std::optional<PixelPlacement> place_pixels(int columns, int rows, int pixel_width, int pixel_height,
                                           PixelProtocol protocol)
{
    if (columns <= 0 || rows < 2 || pixel_width < columns || pixel_height < rows) {
        return std::nullopt;
    }
    PixelPlacement p;
    p.cell_width = pixel_width / columns;
    p.cell_height = pixel_height / rows;
    const int area_width = columns * p.cell_width;
    const int area_height = (rows - 1) * p.cell_height;
    // A terminal may tell any size (up to 65535 pixels a side): the picture stays within 12 steps,
    // 3840 x 2880, which fills a 4K screen, whatever it tells.
    ScreenShape shape = monitor_shape;
    shape.largest_scale = most_pixel_scale;
    ScreenArea fit = fit_screen(area_width, area_height, shape);
    p.width = fit.width;
    p.height = fit.height;
    p.left = fit.x / p.cell_width;
    p.top = fit.y / p.cell_height;
    auto round_up = [](int n, int step) { return (n + step - 1) / step * step; };
    if (protocol == PixelProtocol::sixel) {
        p.image_width = p.width;
        p.image_height = round_up(p.height, 6);
        // The sixels' last pixel rows stay above the status row where they can: a picture that
        // reaches the terminal's last row may scroll it.
        if (p.top > 0 && p.top * p.cell_height + p.image_height > area_height) {
            --p.top;
        }
    } else {
        p.image_width = round_up(p.width, p.cell_width);
        p.image_height = round_up(p.height, p.cell_height);
    }
    p.status_row = p.top + (p.height + p.cell_height - 1) / p.cell_height;
    return p;
}

std::vector<std::uint8_t> pixel_image(const std::uint8_t* frame, const Palette& colours, const PixelPlacement& place)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(place.image_width) *
                                        static_cast<std::size_t>(place.image_height) * 4,
                                    0);
    const ScreenSampling sampling(place.width, place.height);
    for (int y = 0; y < place.image_height; ++y) {
        std::uint8_t* point = image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(place.image_width) * 4;
        for (int x = 0; x < place.image_width; ++x, point += 4) {
            Rgb colour = margin_colour;
            if (x < place.width && y < place.height) {
                colour = colours[static_cast<std::size_t>(sampling.value_at(frame, x, y))];
            }
            point[0] = colour.r;
            point[1] = colour.g;
            point[2] = colour.b;
            point[3] = 255;
        }
    }
    return image;
}

TerminalPlacement place_on_terminal(int columns, int rows)
{
    // In pixel rows, two a cell, and never larger than one column a pixel.
    ScreenArea fit = fit_screen(columns, 2 * rows, terminal_shape);
    return {fit.x, fit.y / 2, fit.width, fit.height};
}

int xterm_256_colour(const Rgb& colour)
{
    int r = nearest_cube_step(colour.r);
    int g = nearest_cube_step(colour.g);
    int b = nearest_cube_step(colour.b);
    Rgb cube{static_cast<std::uint8_t>(cube_levels[r]), static_cast<std::uint8_t>(cube_levels[g]),
             static_cast<std::uint8_t>(cube_levels[b])};
    int cube_code = 16 + 36 * r + 6 * g + b;

    // The grey ramp: codes 232 to 255 are levels 8, 18, ... 238.
    int average = (colour.r + colour.g + colour.b) / 3;
    int step = std::clamp((average - 8 + 5) / 10, 0, 23);
    auto grey_level = static_cast<std::uint8_t>(8 + 10 * step);
    Rgb grey{grey_level, grey_level, grey_level};

    int to_cube = squared_distance(colour.r, colour.g, colour.b, cube);
    int to_grey = squared_distance(colour.r, colour.g, colour.b, grey);
    return to_grey < to_cube ? 232 + step : cube_code;
}

bool standard_streams_are_terminals() { return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0; }

bool wants_true_colour(const char* colorterm)
{
    return colorterm != nullptr && (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0);
}

std::string draw_terminal_screen(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                 bool true_colour)
{
    TerminalPlacement p = place_on_terminal(columns, rows);
    ScreenWriter out(true_colour);
    const TerminalColour margin = out.colour(margin_colour);
    std::array<TerminalColour, 4> shades{out.colour(colours[0]), out.colour(colours[1]), out.colour(colours[2]),
                                         out.colour(colours[3])};

    // The pixel shown at picture position (x, y): the nearest one of the frame buffer.
    const ScreenSampling sampling(p.width, p.height);
    auto shade_at = [&](int x, int y) -> TerminalColour {
        if (x < 0 || x >= p.width || y < 0 || y >= p.height) {
            return margin;
        }
        return shades[sampling.value_at(frame, x, y)];
    };

    const DrawnCells drawn = drawn_cells(columns, rows, p.left, p.top, p.width, (p.height + 1) / 2);
    if (drawn.clear) {
        out.clear(margin);
    }
    for (int row = drawn.top; row < drawn.top + drawn.rows; ++row) {
        out.move_to(row, drawn.left);
        int y = 2 * (row - p.top);
        for (int column = drawn.left; column < drawn.left + drawn.columns; ++column) {
            int x = column - p.left;
            out.cell(shade_at(x, y), shade_at(x, y + 1));
        }
    }
    return out.take();
}

std::optional<int> place_status_row(int columns, int rows)
{
    TerminalPlacement p = place_on_terminal(columns, rows);
    int below = p.top + (p.height + 1) / 2;
    if (below < rows) {
        return below;
    }
    return std::nullopt;
}

namespace {

// The status row's drawing on row.
std::string draw_status_row_at(std::string_view line, int columns, int row, bool true_colour)
{
    ScreenWriter out(true_colour);
    out.move_to(row);
    // Blanks after the line up to the end of the row, or past the longest line kept, the rest of
    // the row cleared in one step.
    const auto width = static_cast<std::size_t>(std::max(columns, 0));
    const std::size_t written = std::min(width, status_line_most);
    std::string text = status_text(line, written);
    text.resize(written, ' ');
    const TerminalColour black = out.colour(margin_colour);
    out.text(out.colour(status_colour), black, text);
    if (written < width) {
        out.clear_rest_of_row(black);
    }
    return out.take();
}

}  // namespace

std::string draw_status_row(std::string_view line, int columns, int rows, bool true_colour)
{
    std::optional<int> row = place_status_row(columns, rows);
    if (!row) {
        return {};
    }
    return draw_status_row_at(line, columns, *row, true_colour);
}

// ---- The terminal taken over and given back ----------------------------------------------------

namespace {

constexpr const char* take_sequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";     // alternate screen, no cursor, no wrap
// The alternate screen is cleared before it is left: a terminal resized while it was up may carry
// rows of it over onto the shell's screen (tmux does where it is left larger than it was).
constexpr const char* give_back_sequence = "\x1b[0m\x1b[H\x1b[2J\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char bell = 7;

// How much of each of standard output and standard error is kept while the picture is up: far more
// than the programs' messages ever come to, and still a bound on what a program that writes without
// end can take. What comes after it is counted, not kept: the first messages tell what went wrong.
constexpr std::size_t held_stream_size = std::size_t{1} << 20;

// At most this many reads of a pipe when what it still holds is taken at the end, so that a child
// that keeps writing into it cannot hold the program up.
constexpr int last_reads = 1024;

// What standard output or standard error gets while the picture is up. The stream goes into a pipe,
// and whoever takes from the pipe (the drain thread, and once it has stopped whoever gives the
// terminal back) fills kept and then publishes kept_size, so that a signal handler can write out
// kept_size bytes at any time.
struct HeldStream {
    int real = -1;                             // where the stream went before; -1: not held
    int pipe_read = -1;                        // the pipe's end that is taken from, non-blocking
    char* kept = nullptr;                      // held_stream_size bytes, allocated beforehand
    std::atomic<std::size_t> kept_size{0};     // bytes of kept filled, their bells rung already
    std::atomic<std::uint64_t> left_out{0};    // bytes that came once kept was full
};

static_assert(std::atomic<std::size_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free &&
              std::atomic<int>::is_always_lock_free);

// Everything needed to give the terminal back, also from a signal handler.
struct TakenTerminal {
    int tty = -1;
    int wake_write = -1;                       // tells the key wait to draw again
    HeldStream held[2];                        // standard output, standard error
    pthread_t drain{};                         // the thread that takes from the pipes
    std::atomic<int> draining{0};              // it runs
    int drain_wake[2] = {-1, -1};              // tells it to end
    std::atomic<int> drain_stop{0};            // it may take nothing more
    std::atomic<int> drain_busy{0};            // it is taking a piece now
    std::atomic<int> output_captured{0};
    volatile std::sig_atomic_t screen_taken = 0;
    std::atomic<int> redraw_all{0};            // the key wait draws the whole screen again
    // The last line standard error got while the picture is up, which the drain thread leaves here
    // for the key wait to show; never touched by a signal handler.
    std::mutex status_mutex;
    std::string status;
    std::atomic<int> status_fresh{0};          // the key wait draws the status row again
};

TakenTerminal taken;

// write() until everything is written; safe in a signal handler.
void write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void write_all(int fd, const char* text) { write_all(fd, text, std::strlen(text)); }


// Wakes the key wait, which then draws what changed. Signal-safe.
void wake_key_wait()
{
    if (taken.wake_write >= 0) {
        char c = 0;
        ssize_t ignored = write(taken.wake_write, &c, 1);
        (void)ignored;
    }
}

enum class PipeRead { more, empty, ended };

// Takes what the pipe of a held stream has now into its memory (what does not fit is counted) and
// rings the bells in it on the terminal at once; the lines in it go to lines, when there is one.
// Signal-safe when lines is null; one caller at a time.
PipeRead take_from_pipe(HeldStream& stream, LastLine* lines = nullptr)
{
    char spill[4096];
    std::size_t kept = stream.kept_size.load(std::memory_order_relaxed);
    bool room = kept < held_stream_size;
    char* into = room ? stream.kept + kept : spill;
    ssize_t got = read(stream.pipe_read, into, room ? held_stream_size - kept : sizeof spill);
    if (got < 0) {
        return errno == EAGAIN || errno == EINTR ? PipeRead::empty : PipeRead::ended;
    }
    if (got == 0) {
        return PipeRead::ended;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (into[i] == bell) {
            write_all(taken.tty, &bell, 1);
        }
    }
    if (lines != nullptr && lines->take(std::string_view(into, static_cast<std::size_t>(got)))) {
        {
            std::lock_guard<std::mutex> lock(taken.status_mutex);
            taken.status = lines->last();
        }
        taken.status_fresh.store(1);
        wake_key_wait();
    }
    if (room) {
        stream.kept_size.store(kept + static_cast<std::size_t>(got), std::memory_order_release);
    } else {
        stream.left_out.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
    }
    return PipeRead::more;
}

// The drain thread: takes from the pipes whatever comes, so that a program writing more than a pipe
// holds never waits, until it is told to end. Runs with every signal blocked.
void* drain_held_output(void*)
{
    bool open[2] = {taken.held[0].pipe_read >= 0, taken.held[1].pipe_read >= 0};
    LastLine error_lines;   // of standard error, for the status row
    for (;;) {
        pollfd fds[3] = {{taken.drain_wake[0], POLLIN, 0}};
        int stream_of[3] = {-1, -1, -1};
        nfds_t count = 1;
        for (int i = 0; i < 2; ++i) {
            if (open[i]) {
                stream_of[count] = i;
                fds[count++] = {taken.held[i].pipe_read, POLLIN, 0};
            }
        }
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return nullptr;
        }
        if (fds[0].revents != 0) {
            return nullptr;
        }
        for (nfds_t k = 1; k < count; ++k) {
            if (fds[k].revents == 0) {
                continue;
            }
            // A signal handler that gives the terminal back sets drain_stop, then waits while
            // drain_busy: either it sees this piece under way, or this thread sees the stop.
            taken.drain_busy.store(1);
            if (taken.drain_stop.load() != 0) {
                taken.drain_busy.store(0);
                return nullptr;
            }
            PipeRead read = take_from_pipe(taken.held[stream_of[k]], stream_of[k] == 1 ? &error_lines : nullptr);
            taken.drain_busy.store(0);
            if (read == PipeRead::ended) {
                open[stream_of[k]] = false;
            }
        }
    }
}

// Ends the drain thread and waits for it; not for a signal handler.
void end_drain_thread()
{
    if (taken.draining.load() == 0) {
        return;
    }
    taken.drain_stop.store(1);
    char c = 0;
    ssize_t ignored = write(taken.drain_wake[1], &c, 1);
    (void)ignored;
    pthread_join(taken.drain, nullptr);
    taken.draining.store(0);
}

// Stops the drain thread from a signal handler: once the piece it is taking is in, it takes no
// more. True when it has stopped, and the pipes are the handler's to take from. Signal-safe.
bool stop_drain_on_signal()
{
    if (taken.draining.load() == 0) {
        return true;
    }
    taken.drain_stop.store(1);
    for (int waits = 0; taken.drain_busy.load() != 0; ++waits) {
        if (waits == 100) {
            return false;  // a second, and still ringing a bell: the terminal takes nothing
        }
        poll(nullptr, 0, 10);
    }
    return true;
}

// Once the drain thread has stopped: takes what the pipes still hold. Signal-safe.
void take_rest_of_pipes()
{
    if (taken.output_captured.load() == 0) {
        return;
    }
    for (HeldStream& stream : taken.held) {
        if (stream.real < 0) {
            continue;
        }
        for (int reads = 0; reads < last_reads && take_from_pipe(stream) == PipeRead::more; ++reads) {
        }
    }
}

// The decimal digits of n, written backwards from end; returns where they start. Signal-safe.
char* decimal(std::uint64_t n, char* end)
{
    do {
        *--end = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    return end;
}

// Writes what a stream held to fd: the bells left out, for they have rung already, and then, when
// there was more than was kept, a line that says how much. Signal-safe.
void write_held(const HeldStream& stream, int fd)
{
    std::size_t size = stream.kept_size.load(std::memory_order_acquire);
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (stream.kept[i] == bell) {
            write_all(fd, stream.kept + start, i - start);
            start = i + 1;
        }
    }
    write_all(fd, stream.kept + start, size - start);

    std::uint64_t more = stream.left_out.load(std::memory_order_relaxed);
    if (more == 0) {
        return;
    }
    if (size > 0 && stream.kept[size - 1] != '\n') {
        write_all(fd, "\n");
    }
    char digits[24];
    char* end = digits + sizeof digits;
    char* first = decimal(more, end);
    write_all(fd, "[");
    write_all(fd, first, static_cast<std::size_t>(end - first));
    write_all(fd, " more bytes written while the picture was shown are left out]\n");
}

// Puts standard output and standard error back where they went and writes out what they held.
// Signal-safe; the pipes must be taken from no more.
void release_output()
{
    if (taken.output_captured.exchange(0) == 0) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        HeldStream& stream = taken.held[i];
        if (stream.real < 0) {
            continue;
        }
        dup2(stream.real, STDOUT_FILENO + i);
        close(stream.real);
        stream.real = -1;
        write_held(stream, STDOUT_FILENO + i);
    }
}

// Frees what holding the streams took, once they are released; not for a signal handler.
void free_held_output()
{
    for (HeldStream& stream : taken.held) {
        if (stream.pipe_read >= 0) {
            close(stream.pipe_read);
        }
        stream.pipe_read = -1;
        delete[] stream.kept;
        stream.kept = nullptr;
        stream.kept_size.store(0);
        stream.left_out.store(0);
    }
    for (int& fd : taken.drain_wake) {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
    }
}

// Sends standard output and standard error, where they go to a terminal, into pipes whose contents
// the drain thread keeps in memory, so that nothing written while the picture is shown lands in it.
// A stream that cannot be held (no memory, no pipe, no thread) goes on to the terminal. Call with
// signals blocked.
void capture_output()
{
    std::fflush(stdout);
    std::fflush(stderr);
    int pipe_write[2] = {-1, -1};
    bool any = false;
    for (int i = 0; i < 2; ++i) {
        HeldStream& stream = taken.held[i];
        int fd = STDOUT_FILENO + i;
        if (isatty(fd) == 0) {
            continue;
        }
        auto* kept = new (std::nothrow) char[held_stream_size];
        int ends[2];
        if (kept == nullptr || pipe2(ends, O_CLOEXEC) != 0) {
            delete[] kept;
            continue;
        }
        int real = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (real < 0 || fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
            if (real >= 0) {
                close(real);
            }
            close(ends[0]);
            close(ends[1]);
            delete[] kept;
            continue;
        }
        stream.real = real;
        stream.pipe_read = ends[0];
        stream.kept = kept;
        pipe_write[i] = ends[1];
        any = true;
    }

    // The thread starts with every signal blocked, as they are here.
    taken.drain_stop.store(0);
    taken.drain_busy.store(0);
    if (any && (pipe2(taken.drain_wake, O_CLOEXEC) != 0 ||
                pthread_create(&taken.drain, nullptr, drain_held_output, nullptr) != 0)) {
        any = false;
    }
    if (!any) {
        for (int i = 0; i < 2; ++i) {
            if (pipe_write[i] >= 0) {
                close(pipe_write[i]);
                close(taken.held[i].real);
                taken.held[i].real = -1;
            }
        }
        free_held_output();
        return;
    }
    taken.draining.store(1);
    for (int i = 0; i < 2; ++i) {
        if (pipe_write[i] >= 0) {
            dup2(pipe_write[i], STDOUT_FILENO + i);
            close(pipe_write[i]);
        }
    }
    taken.output_captured.store(1);
}

// Pushes what the program has written into its stdio buffers on into the pipes: the drain thread
// then rings the bells in it at once.
void flush_into_held_output()
{
    if (taken.output_captured.load() != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
    }
}

void release_screen()
{
    if (taken.screen_taken) {
        write_all(taken.tty, give_back_sequence);
        taken.screen_taken = 0;
    }
}

void give_back_on_signal(bool for_good)
{
    if (for_good && stop_drain_on_signal()) {
        take_rest_of_pipes();
    }
    release_screen();
    if (for_good) {
        release_output();
    }
}

void take_again_on_signal()
{
    write_all(taken.tty, take_sequence);
    taken.screen_taken = 1;
    taken.redraw_all.store(1);
    wake_key_wait();  // the screen is blank now: draw it again
}

void redraw_on_resize(int)
{
    int saved_errno = errno;
    taken.redraw_all.store(1);
    wake_key_wait();
    errno = saved_errno;
}

// Tells a kitty terminal to take away the pictures it shows, quietly: each drawing puts up a new one.
constexpr const char* kitty_delete_pictures = "\x1b_Ga=d,q=2\x1b\\";

// How the backend draws: the setting, and the pixel module with the protocol it draws in, if any.
struct TerminalDrawingChoice {
    TerminalDrawing drawing = TerminalDrawing::automatic;
    const TerminalPixels* pixels = nullptr;
    PixelProtocol protocol = PixelProtocol::none;
    BlockSymbols symbols = BlockSymbols::quadrants;   // in cells smaller than full size
};

class TerminalBackend final : public DisplayBackend {
public:
    TerminalBackend(int tty, int wake_read, int wake_write, bool true_colour, const TerminalDrawingChoice& choice)
        : tty_(tty), wake_read_(wake_read), keys_(tty), true_colour_(true_colour), choice_(choice)
    {
        taken.tty = tty;
        taken.wake_write = wake_write;
    }

    ~TerminalBackend() override
    {
        give_back();
        close(wake_read_);
        close(taken.wake_write);
        taken.wake_write = -1;
        taken.tty = -1;
        close(tty_);
    }

    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void set_mode(std::uint8_t mode) override
    {
        if (mode == mode_cga_320x200) {
            take();
            shown_.reset();
            draw();
        } else if (mode == mode_text_80x25) {
            give_back();
        }
    }

    void present(const std::uint8_t* frame, const Palette& colours) override
    {
        if (!graphics_) {
            return;
        }
        flush_into_held_output();
        if (!shown_.update(frame, colours) && terminal_size() == shown_size_) {
            return;  // nothing changed since the last drawing
        }
        draw();
    }

    KeyStroke wait_key() override
    {
        wait(-1);
        return keys_.take_key();
    }

    bool key_waiting(int timeout_ms) override { return wait(timeout_ms); }

private:
    struct Size {
        int columns = 0;
        int rows = 0;
        int pixel_width = 0;    // 0: not told
        int pixel_height = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };

    Size terminal_size() const
    {
        winsize ws{};
        if (ioctl(tty_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
            return {80, 24};
        }
        return {ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
    }

    void draw()
    {
        shown_size_ = terminal_size();
        const int columns = shown_size_.columns;
        const int rows = shown_size_.rows;
        std::string screen;
        std::optional<PixelPlacement> pixels;
        if (choice_.protocol != PixelProtocol::none) {
            pixels = place_pixels(columns, rows, shown_size_.pixel_width, shown_size_.pixel_height, choice_.protocol);
        }
        if (pixels && draw_pixels(*pixels, screen)) {
            status_row_ = pixels->status_row;
        } else {
            // In cells; a kitty picture drawn before stays over them until it is taken away.
            screen = choice_.protocol == PixelProtocol::kitty ? kitty_delete_pictures : "";
            screen += draws_half_blocks(choice_.drawing, columns, rows)
                          ? draw_terminal_screen(shown_.frame(), shown_.colours(), columns, rows, true_colour_)
                          : draw_terminal_symbols(shown_.frame(), shown_.colours(), columns, rows, true_colour_,
                                                  choice_.symbols);
            status_row_ = place_status_row(columns, rows);
        }
        if (!status_.empty() && status_row_) {
            screen += draw_status_row_at(status_, columns, *status_row_, true_colour_);
        }
        write_all(tty_, screen.data(), screen.size());
    }

    // The whole terminal black, then the picture in the terminal's pixels; false when the module
    // cannot write it.
    bool draw_pixels(const PixelPlacement& place, std::string& screen) const
    {
        std::vector<std::uint8_t> image = pixel_image(shown_.frame(), shown_.colours(), place);
        std::string picture;
        {
            // Whatever threads the encoding starts take no signal of the program's.
            SignalsHeld held;
            if (!choice_.pixels->encode(choice_.protocol, image.data(), place.image_width, place.image_height,
                                        place.cell_width, place.cell_height, &picture)) {
                return false;
            }
        }
        ScreenWriter out(true_colour_);
        const TerminalColour black = out.colour(margin_colour);
        const int columns = shown_size_.columns;
        const int rows = shown_size_.rows;
        if (static_cast<std::int64_t>(columns) * rows > terminal_most_cells) {
            out.clear(black);
        } else {
            const std::string blank(static_cast<std::size_t>(columns), ' ');
            for (int row = 0; row < rows; ++row) {
                out.move_to(row);
                out.text(black, black, blank);
            }
        }
        screen = (choice_.protocol == PixelProtocol::kitty ? kitty_delete_pictures : "") + out.take();
        screen += "\x1b[" + std::to_string(place.top + 1) + ';' + std::to_string(place.left + 1) + 'H';
        screen += picture;
        return true;
    }

    // The line the drain thread left. Taken with signals blocked: a handler that gives the terminal
    // back waits for the drain thread, which may be waiting for this lock.
    static std::string line_left()
    {
        SignalsHeld held;
        std::lock_guard<std::mutex> lock(taken.status_mutex);
        return taken.status;
    }

    // Takes the line the drain thread left and draws the status row with it.
    void draw_status()
    {
        status_ = line_left();
        if (terminal_size() != shown_size_) {
            draw();
            return;
        }
        if (!status_row_) {
            return;
        }
        std::string row = draw_status_row_at(status_, shown_size_.columns, *status_row_, true_colour_);
        write_all(tty_, row.data(), row.size());
    }

    // Called with signals blocked.
    void clear_status()
    {
        std::lock_guard<std::mutex> lock(taken.status_mutex);
        taken.status.clear();
        taken.status_fresh.store(0);
        status_.clear();
    }

    void take()
    {
        if (graphics_) {
            return;
        }
        SignalsHeld held;
        clear_status();
        taken.redraw_all.store(0);
        capture_output();
        enter_key_mode(tty_, {give_back_on_signal, take_again_on_signal});
        struct sigaction resize{};
        resize.sa_handler = redraw_on_resize;
        sigemptyset(&resize.sa_mask);
        sigaction(SIGWINCH, &resize, &former_resize_);
        write_all(tty_, take_sequence);
        taken.screen_taken = 1;
        graphics_ = true;
    }

    void give_back()
    {
        if (!graphics_) {
            return;
        }
        graphics_ = false;
        // A signal that comes meanwhile waits until everything is out, then has its former action.
        SignalsHeld held;
        flush_into_held_output();
        end_drain_thread();
        take_rest_of_pipes();
        release_screen();
        leave_key_mode();
        sigaction(SIGWINCH, &former_resize_, nullptr);
        release_output();
        free_held_output();
        clear_status();
    }

    // Waits for a key; in graphics mode draws again whenever the terminal changed size.
    bool wait(int timeout_ms)
    {
        if (!graphics_) {
            // The text screen: keys from the terminal, taken one at a time for as long as the wait.
            bool entered = enter_key_mode(tty_);
            bool ready = keys_.wait_for_key(timeout_ms);
            if (entered) {
                leave_key_mode();
            }
            return ready;
        }
        flush_into_held_output();
        return keys_.wait_for_key(timeout_ms, wake_read_, [this] {
            char drained[64];
            while (read(wake_read_, drained, sizeof drained) > 0) {
            }
            bool all = taken.redraw_all.exchange(0) != 0;
            bool status = taken.status_fresh.exchange(0) != 0;
            if (all) {
                if (status) {
                    status_ = line_left();
                }
                draw();
            } else if (status) {
                draw_status();
            }
        });
    }

    int tty_;
    int wake_read_;
    TerminalKeyReader keys_;
    bool true_colour_;
    TerminalDrawingChoice choice_;
    bool graphics_ = false;
    ShownFrame shown_;
    Size shown_size_;
    std::optional<int> status_row_;      // where the status row is on the drawing shown; none: nowhere
    std::string status_;                 // the line on the status row; empty: none shown
    struct sigaction former_resize_{};
};

// The pixel module's table, loaded from where the window module is looked for; nullptr, with why_not
// saying why, when it cannot be had.
const TerminalPixels* load_terminal_pixels(std::string& why_not)
{
    const ModuleEntry module = load_module_entry(module_folders(), terminal_pixels_file, terminal_pixels_entry);
    if (module.entry == nullptr) {
        why_not = module.why_not;
        return nullptr;
    }
    void* entry = module.entry;
    TerminalPixelsEntry table;
    static_assert(sizeof table == sizeof entry);
    std::memcpy(&table, &entry, sizeof table);
    return table();
}

const char* protocol_name(TerminalDrawing drawing)
{
    switch (drawing) {
    case TerminalDrawing::kitty: return "kitty";
    case TerminalDrawing::sixel: return "sixel";
    case TerminalDrawing::iterm: return "iterm";
    default: return "";
    }
}

// Whether the program runs in tmux or screen: they pass on the outer terminal's environment (and
// tmux its size in pixels), but draw no picture sent to them as it stands.
bool behind_a_multiplexer()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* term = std::getenv("TERM");
    const std::string_view kind = term != nullptr ? term : "";
    return set("TMUX") || set("STY") || kind.starts_with("tmux") || kind.starts_with("screen");
}

// What the terminal display draws with: PCDISPLAY_TERMINAL, and where it names a protocol or leaves
// the choice open, the pixel module. Unset, the module is loaded only where the terminal tells its
// size in pixels, which a picture in pixels needs, and not behind tmux or screen; chafa's database
// of terminals decides from the environment, asking the terminal nothing. A protocol named that
// cannot be drawn says why in one line, and the terminal is drawn in character cells.
TerminalDrawingChoice choose_drawing(int tty)
{
    TerminalDrawingChoice choice;
    const char* setting = std::getenv("PCDISPLAY_TERMINAL");
    choice.drawing = parse_terminal_drawing(setting != nullptr ? setting : "").value_or(TerminalDrawing::automatic);
    const bool shows_sextants = terminal_shows_sextants(std::getenv("TERM"), std::getenv("LC_ALL"),
                                                        std::getenv("LC_CTYPE"), std::getenv("LANG"));
    choice.symbols = draws_sextants(choice.drawing, shows_sextants) ? BlockSymbols::sextants : BlockSymbols::quadrants;
    winsize ws{};
    const bool pixels_told = ioctl(tty, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel != 0 && ws.ws_ypixel != 0;
    std::string why_not;
    switch (choice.drawing) {
    case TerminalDrawing::automatic:
        if (pixels_told && !behind_a_multiplexer()) {
            choice.pixels = load_terminal_pixels(why_not);
            if (choice.pixels != nullptr) {
                choice.protocol = choice.pixels->detect(environ);
            }
        }
        break;
    case TerminalDrawing::kitty:
    case TerminalDrawing::sixel:
    case TerminalDrawing::iterm:
        choice.pixels = load_terminal_pixels(why_not);
        if (choice.pixels == nullptr) {
            why_not = "no pixel module: " + why_not;
        } else {
            choice.protocol = choice.drawing == TerminalDrawing::kitty   ? PixelProtocol::kitty
                              : choice.drawing == TerminalDrawing::sixel ? PixelProtocol::sixel
                                                                         : PixelProtocol::iterm;
            if (!pixels_told) {
                why_not = "the terminal does not tell its size in pixels";
            }
        }
        if (!why_not.empty()) {
            std::fprintf(stderr, "PCDISPLAY_TERMINAL=%s cannot be drawn: %s; drawing character cells\n",
                         protocol_name(choice.drawing), why_not.c_str());
        }
        break;
    case TerminalDrawing::symbols:
    case TerminalDrawing::sextants:
    case TerminalDrawing::halfblocks:
        break;
    }
    return choice;
}

}  // namespace

std::unique_ptr<DisplayBackend> start_terminal_backend(const DisplaySettings&, std::string& why_not)
{
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
        why_not = "the terminal cannot draw in colour (TERM is " + std::string(term != nullptr && *term != '\0' ? term : "unset") + ")";
        return nullptr;
    }
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        why_not = std::string("no terminal: /dev/tty: ") + std::strerror(errno);
        return nullptr;
    }
    if (taken.tty >= 0) {
        close(tty);
        why_not = "the terminal is already in use";
        return nullptr;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        why_not = std::string("pipe: ") + std::strerror(errno);
        close(tty);
        return nullptr;
    }
    return std::make_unique<TerminalBackend>(tty, wake[0], wake[1], wants_true_colour(std::getenv("COLORTERM")),
                                             choose_drawing(tty));
}
