// The status row: the row below the picture that shows the last line written to standard error
// while the picture is up, light grey on black.
#include "backend_terminal.h"

#include <algorithm>

#include "status_line.h"
#include "terminal_screen_writer.h"

std::optional<int> place_status_row(int columns, int rows)
{
    TerminalPlacement p = place_on_terminal(columns, rows);
    int below = p.top + (p.height + 1) / 2;
    if (below < rows) {
        return below;
    }
    return std::nullopt;
}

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

std::string draw_status_row(std::string_view line, int columns, int rows, bool true_colour)
{
    std::optional<int> row = place_status_row(columns, rows);
    if (!row) {
        return {};
    }
    return draw_status_row_at(line, columns, *row, true_colour);
}
