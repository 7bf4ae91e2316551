// The catalogue sheet: every clip of a library in a grid, each with its number and name under it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clip_picture.h"
#include "png_encoder.h"

struct SheetClip {
    int number = 0;    // from 1, in library order
    std::string name;  // the trimmed name, as the library holds it
    ClipPicture picture;
};

// Where everything lies on the sheet, in pixels. Each cell is framed by a one-pixel grey line; inside
// it the picture area (the largest clip of the library, enlarged) is centred, each clip centred in
// it, and the label ("7 BIG DOG": the number in grey, the name in black) is centred under it.
struct SheetLayout {
    static constexpr int margin = 16;        // around everything
    static constexpr int title_scale = 2;    // the title's font scale: 16 pixels a character
    static constexpr int title_gap = 16;     // between the title and the grid
    static constexpr int cell_gap = 8;       // between cells, both ways
    static constexpr int cell_inset = 8;     // from a cell's edge (its frame included) to what it holds
    static constexpr int label_gap = 6;      // between the picture area and the label
    static constexpr int glyph_size = 8;     // the font's characters, 8 x 8 pixels

    int clip_count = 0;
    int columns = 0;         // the columns asked for, at most one a clip
    int rows = 0;
    int scale = 1;
    int picture_width = 0;   // the picture area
    int picture_height = 0;
    int content_width = 0;   // the picture area or the longest label, whichever is wider
    int cell_width = 0;
    int cell_height = 0;
    int grid_top = 0;
    int width = 0;
    int height = 0;

    int cell_left(int index) const { return margin + (index % columns) * (cell_width + cell_gap); }
    int cell_top(int index) const { return grid_top + (index / columns) * (cell_height + cell_gap); }
};

// The label under a clip: its number, a blank and its name.
std::string sheet_label(const SheetClip& clip);

SheetLayout plan_sheet(const std::vector<SheetClip>& clips, const std::string& title, int columns, int scale);

// The palette of the sheet: white paper, black ink, grey frames and numbers.
inline constexpr std::uint8_t sheet_paper = 0;
inline constexpr std::uint8_t sheet_ink = 1;
inline constexpr std::uint8_t sheet_grey = 2;

std::optional<PngBytes> render_sheet(const std::vector<SheetClip>& clips, const std::string& title, int columns,
                                     int scale);
