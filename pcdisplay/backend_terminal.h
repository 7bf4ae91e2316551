// The terminal display: the graphics screen drawn in a text terminal, in its pixels where it takes
// a pixel protocol, else with half-block characters or, smaller than full size, sextant or quadrant
// symbols. The display itself is backend_terminal.cpp; its drawings are terminal_cells.cpp (half
// blocks, and which cells get what), terminal_block_symbols.cpp, terminal_status_row.cpp and
// terminal_pixel_placement.cpp, written through terminal_screen_writer.h; what the program writes
// while the picture is up is held by terminal_output_capture.h, the terminal given back on a signal by
// terminal_taken.h, and what it draws with is chosen by terminal_drawing_choice.h.
#pragma once

#include "backend.h"
#include "pc.h"
#include "terminal_drawing.h"
#include "terminal_pixels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the picture goes on a terminal of columns x rows cells. Each cell shows two pixels one above
// the other, so the picture is width columns by height pixel rows (height / 2 cells, rounded up),
// its top-left cell at (left, top), counted from 0.
struct TerminalPlacement {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TerminalPlacement&, const TerminalPlacement&) = default;
};

// A terminal may tell any size, up to 65535 x 65535 cells, and the picture never takes more than
// 320 x 100 of them. A terminal of at most this many cells (four times the full-size picture's) is
// drawn cell by cell, the margin in black blanks; a larger one is cleared black in one step and only
// the picture's cells are drawn on it. So no drawing writes much more than this many cells, whatever
// size the terminal tells.
inline constexpr std::int64_t terminal_most_cells = 4 * 320 * 100;

// The whole 320 x 200 when the terminal has 320 columns and 100 rows, else the largest picture of
// the same shape that fits; centred.
TerminalPlacement place_on_terminal(int columns, int rows);

// The nearest colour of the 256-colour palette's colour cube and grey ramp (codes 16 to 255).
int xterm_256_colour(const Rgb& colour);

// True when standard input and standard output are both terminals: a person is at one.
bool standard_streams_are_terminals();

// True when the COLORTERM value says that the terminal takes 24-bit colours.
bool wants_true_colour(const char* colorterm);

// The characters and colour changes that draw the whole terminal: the picture sampled from the
// frame buffer (nearest pixel), the rest black (cleared so beforehand on a terminal of more than
// terminal_most_cells).
std::string draw_terminal_screen(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                 bool true_colour);

// True when character cells of a terminal of columns x rows are drawn with half blocks: where the
// drawing says so, or where it leaves it open and the whole 320 x 200 fits (320 columns, 100 rows).
// Else they are drawn with draw_terminal_symbols.
bool draws_half_blocks(TerminalDrawing drawing, int columns, int rows);

// The symbols that draw_terminal_symbols draws cells with: two by two blocks, or two by three.
enum class BlockSymbols { quadrants, sextants };

// True when the terminal has the sextant symbols (U+1FB00 to U+1FB3B), as far as its environment
// tells: its locale's character set is UTF-8 (LC_ALL, else LC_CTYPE, else LANG), and it is not the
// Linux console (TERM linux), whose fonts have none.
bool terminal_shows_sextants(const char* term, const char* lc_all, const char* lc_ctype, const char* lang);

// True when cells not drawn with half blocks are drawn with sextants rather than quadrants: where the
// drawing says sextants, or leaves it open and the terminal shows them.
bool draws_sextants(TerminalDrawing drawing, bool terminal_shows_them);

// The characters and colour changes that draw the whole terminal with the picture where
// place_on_terminal puts it, in block symbols (each cell two by two blocks, or two by three with
// sextants, in two colours): each screen pixel falls in the cell that holds its centre, and the
// cell shows its most common colour as paper with every other colour in it as ink, in the most
// common of them, on each block that holds such a pixel's centre or half of whose width and height
// such a pixel covers; where that is every block, the one with the least share of ink shows the
// paper. So a line one pixel wide leaves a mark at every size. The rest is black, as
// draw_terminal_screen leaves it.
std::string draw_terminal_symbols(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                  bool true_colour, BlockSymbols symbols = BlockSymbols::quadrants);

// Where the picture goes on a terminal that draws pixels: the terminal's pixels above its last row
// (the status row's), the largest whole scale of a 4:3 monitor that fits there (each screen pixel a
// little taller than wide, as the window shows it), with its top-left corner on the corner of a
// cell, centred to the cell.
struct PixelPlacement {
    int cell_width = 0;     // a cell in pixels
    int cell_height = 0;
    int left = 0;           // the picture's top-left cell
    int top = 0;
    int width = 0;          // the picture in pixels
    int height = 0;
    int image_width = 0;    // what is sent: the picture with black to its right and below it, to whole
    int image_height = 0;   // cells (kitty, iterm) or to whole sixels of six pixel rows (sixel)
    int status_row = 0;     // the row below the picture
    friend bool operator==(const PixelPlacement&, const PixelPlacement&) = default;
};

// The placement on a terminal of columns x rows cells and pixel_width x pixel_height pixels; none
// where the terminal does not tell its size in pixels or has less than two rows.
std::optional<PixelPlacement> place_pixels(int columns, int rows, int pixel_width, int pixel_height,
                                           PixelProtocol protocol);

// The image that place_pixels sends, red, green, blue and alpha row after row: each point shows the
// nearest pixel of the frame buffer, black around the picture.
std::vector<std::uint8_t> pixel_image(const std::uint8_t* frame, const Palette& colours, const PixelPlacement& place);

// The row that shows the last line written to standard error while the picture is up: the one below
// the picture. None where the picture takes every row: nothing is drawn over the picture, and the
// line waits for the text screen with the rest of what the program wrote.
std::optional<int> place_status_row(int columns, int rows);

// The characters and colour changes that draw the status row with line (as status_text shows it,
// cut to the row's width) and blanks after it, light grey on black (on a row of more than
// status_line_most cells the rest cleared black in one step); nothing where there is no status row.
std::string draw_status_row(std::string_view line, int columns, int rows, bool true_colour);

// The same on the given row, wherever the picture leaves it (below a picture in pixels, on its own row).
std::string draw_status_row_at(std::string_view line, int columns, int row, bool true_colour);

StartedDisplay start_terminal_backend(const DisplaySettings& settings);
