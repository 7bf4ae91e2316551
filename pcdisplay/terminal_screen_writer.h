// The terminal display's drawings as the terminal is told them: colours in 24 bits or as codes of the
// 256-colour palette, cursor moves, cells, text and clears, each colour change written only when the
// colour changes; and which cells a drawing writes.
#pragma once

#include "backend_terminal.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The black around the picture, and the status row's light grey on it.
inline constexpr Rgb margin_colour{0, 0, 0};
inline constexpr Rgb status_colour{192, 192, 192};

// One colour as the terminal is told it: 24-bit, or a code of the 256-colour palette.
struct TerminalColour {
    Rgb rgb;
    int code;
    friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

// The characters and colour changes of one drawing, written in order and taken at the end.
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
    static constexpr const char* upper_half_block = "\u2580";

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

DrawnCells drawn_cells(int columns, int rows, int left, int top, int picture_columns, int picture_rows);
