// The catalogue sheet: every clip of a library in a grid, each with its number and name under it; of
// several libraries, each library's grid under its own heading, one under the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clip_picture.h"
#include "outcome.h"
#include "png_encoder.h"

struct SheetClip {
    int number = 0;    // from 1, in library order
    std::string name;  // the trimmed name, as the library holds it
    ClipPicture picture;
};

// The label under a clip: its number, a blank and its name.
std::string sheet_label(const SheetClip& clip);

// What the layout needs to know of the clips, gathered clip by clip without keeping them: how many
// there are, their largest picture each way and their longest label.
struct SheetContents {
    std::int64_t clip_count = 0;
    int widest_picture = 0;   // pixels, before the sheet's scale
    int tallest_picture = 0;
    std::size_t longest_label = 0;  // characters

    void add(int number, const std::string& name, int width, int height);
};

// One library's part of a sheet: what a first reading found of its clips, the heading over them
// (for one library alone its title) and, under the heading, what went wrong with the library
// (empty when nothing did).
struct SheetSection {
    SheetContents contents;
    std::string heading;
    std::string note;
};

// Where everything lies on the sheet, in pixels. Each cell is framed by a one-pixel grey line; inside
// it the picture area (the largest clip of the library, enlarged) is centred, each clip centred in
// it, and the label ("7 BIG DOG": the number in grey, the name in black) is centred under it.
struct SheetLayout {
    static constexpr int margin = 16;        // around everything
    static constexpr int title_scale = 2;    // the title's font scale: 16 pixels a character
    static constexpr int title_gap = 16;     // between the title and the grid
    static constexpr int note_gap = 8;       // between the title and the note under it, if any
    static constexpr int cell_gap = 8;       // between cells, both ways
    static constexpr int cell_inset = 8;     // from a cell's edge (its frame included) to what it holds
    static constexpr int label_gap = 6;      // between the picture area and the label
    static constexpr int glyph_size = 8;     // the font's characters, 8 x 8 pixels

    std::int64_t clip_count = 0;
    int columns = 0;         // the columns asked for, at most one a clip
    std::int64_t rows = 0;
    PixelSize pixel;         // a clip pixel's block on the sheet: the scale, in the proportions asked
    int picture_width = 0;   // the picture area
    int picture_height = 0;
    int content_width = 0;   // the picture area or the longest label, whichever is wider
    int cell_width = 0;
    int cell_height = 0;
    int grid_top = 0;
    bool has_note = false;   // a line of the font at its own size under the title
    std::int64_t width = 0;  // of the whole sheet, however large it would be
    std::int64_t height = 0;

    // Whether a PNG file that programs read can hold the sheet: png_most_pixels_a_side each way.
    bool fits_in_png() const { return width <= png_most_pixels_a_side && height <= png_most_pixels_a_side; }

    // Of a sheet that fits.
    int cell_left(int index) const { return margin + (index % columns) * (cell_width + cell_gap); }
    int cell_top(int index) const { return grid_top + (index / columns) * (cell_height + cell_gap); }
};

// Of square clip pixels scale x scale, or of blocks of pixel (pixel_size of the proportions asked).
SheetLayout plan_sheet_from(const SheetContents& contents, const std::string& title, int columns, PixelSize pixel,
                            const std::string& note = {});
SheetLayout plan_sheet_from(const SheetContents& contents, const std::string& title, int columns, int scale,
                            const std::string& note = {});
SheetLayout plan_sheet(const std::vector<SheetClip>& clips, const std::string& title, int columns, int scale);

// The part of a sheet of several libraries that one of them takes: its own grid, as large as its
// own clips make it, from top down. The parts lie one under the other, each at the sheet's left.
struct SheetPart {
    SheetLayout layout;
    std::string title;
    std::string note;
    std::int64_t top = 0;
};

// The parts of those sections, one under the other, and the whole sheet's width and height.
struct StackedSheet {
    std::vector<SheetPart> parts;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool fits_in_png() const { return width <= png_most_pixels_a_side && height <= png_most_pixels_a_side; }
};
StackedSheet stack_sheet(const std::vector<SheetSection>& sections, int columns, PixelSize pixel);

// The palette of the sheet: white paper, black ink, grey frames and numbers.
inline constexpr std::uint8_t sheet_paper = 0;
inline constexpr std::uint8_t sheet_ink = 1;
inline constexpr std::uint8_t sheet_grey = 2;

// Draws a planned sheet into a PNG file in memory, a row of pixels at a time, from the clips handed
// to it one by one in library order: it holds only the clips of one row of cells and one row of
// pixels, whatever the size of the library, and of a sheet of several libraries the titles of their
// parts besides.
class SheetPainter {
public:
    SheetPainter(const SheetLayout& layout, std::string title);
    explicit SheetPainter(StackedSheet sheet);

    // The clips that follow are of that part, after the one of the clips so far: the cells of those
    // parts that no clip came for stay blank.
    void begin_part(std::size_t part);

    // The next clip. Clips beyond the planned number of their part are left off the sheet.
    void add(SheetClip clip);

    // Draws what is left (cells of clips that never came stay blank) and returns the file. Its
    // failure, of no file, is the picture's: clip_failure of ClipError::too_large, out_of_memory or
    // png_refused.
    Outcome<PngBytes> finish();

    std::int64_t clips_taken() const { return clips_taken_; }

private:
    const SheetLayout& layout() const { return sheet_.parts[part_].layout; }
    std::int64_t part_top() const { return sheet_.parts[part_].top; }
    void draw_row_of_cells();
    void draw_rows_until(std::int64_t end);
    void paint_row(std::int64_t y);
    void paint_part_row(const SheetPart& part, bool clips_here, int y);
    void paint_cell_row(const SheetLayout& layout, const SheetClip& clip, int index, int y);
    void span(int x, int w, std::uint8_t colour);
    void text_row(const std::string& text, int x, int row_in_text, int scale, std::uint8_t colour);

    StackedSheet sheet_;
    PalettePngWriter png_;
    std::size_t part_ = 0;              // the part whose clips come
    std::size_t row_part_ = 0;          // the part of the row of pixels drawn next
    std::vector<SheetClip> row_clips_;  // the clips of the row of cells being drawn
    int grid_row_ = 0;                  // which row of cells of the part that is
    std::int64_t part_clips_ = 0;       // taken of the part
    std::int64_t clips_taken_ = 0;
    std::int64_t next_y_ = 0;
    std::vector<std::uint8_t> pixels_;  // one row of palette indexes
};
