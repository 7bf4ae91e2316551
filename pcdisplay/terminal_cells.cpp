// The picture drawn in the terminal's character cells: where it goes, in half blocks (one column a
// pixel, two pixels a row, exact at full size), and which cells get half blocks and which the block
// symbols of terminal_block_symbols.cpp, quadrants or sextants.
#include "backend_terminal.h"

#include <array>
#include <strings.h>

#include "screen_fit.h"
#include "terminal_screen_writer.h"

namespace {

// The screen in columns and pixel rows (two a cell): at most its full size, one column a pixel.
constexpr ScreenShape terminal_shape{screen_width, screen_height, 1};

}  // namespace

TerminalPlacement place_on_terminal(int columns, int rows)
{
    // In pixel rows, two a cell, and never larger than one column a pixel.
    ScreenArea fit = fit_screen(columns, 2 * rows, terminal_shape);
    return {fit.x, fit.y / 2, fit.width, fit.height};
}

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
