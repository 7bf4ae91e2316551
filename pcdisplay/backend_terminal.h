// The terminal display: the graphics screen drawn in a text terminal with half-block characters.
#pragma once

#include "backend.h"
#include "pc.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// frame buffer (nearest pixel), the rest black.
std::string draw_terminal_screen(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                 bool true_colour);

// The row that shows the last line written to standard error while the picture is up: the one below
// the picture. None where the picture takes every row: nothing is drawn over the picture, and the
// line waits for the text screen with the rest of what the program wrote.
std::optional<int> place_status_row(int columns, int rows);

// The characters and colour changes that draw the status row with line (as status_text shows it,
// cut to the row's width) and blanks after it, light grey on black; nothing where there is no
// status row.
std::string draw_status_row(std::string_view line, int columns, int rows, bool true_colour);

std::unique_ptr<DisplayBackend> start_terminal_backend(const DisplaySettings& settings, std::string& why_not);
