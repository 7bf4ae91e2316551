// The catalogue sheet: lays the clips out in a grid and draws it row by row into a PNG.
#include "clip_sheet.h"

#include <algorithm>
#include <utility>

#include "font.h"

namespace {

// Made when first drawn, not before main, where a failure to get memory could not be told.
const std::vector<PaletteColour>& sheet_palette()
{
    // The order of the entries must match the values of sheet_paper, sheet_ink and sheet_grey,
    // because the pixel rows hold those values as indexes into this list.
    static const std::vector<PaletteColour> palette{
        {255, 255, 255},  // sheet_paper
        {0, 0, 0},        // sheet_ink
        {150, 150, 150},  // sheet_grey
    };
    return palette;
}

// Widened to 64 bits before multiplying, so that a very long title cannot overflow an int.
std::int64_t text_width(std::size_t characters, int scale)
{
    return static_cast<std::int64_t>(characters) * SheetLayout::glyph_size * scale;
}

}  // namespace

// SheetContents::add counts this form's length and paint_cell_row draws it in two pieces, so a
// change of form has to be made in all three.
std::string sheet_label(const SheetClip& clip)
{
    return std::to_string(clip.number) + " " + clip.name;
}

void SheetContents::add(int number, const std::string& name, int width, int height)
{
    ++clip_count;
    widest_picture = std::max(widest_picture, width);
    tallest_picture = std::max(tallest_picture, height);
    // Digits, one blank and the name: number 12 with "BIG DOG" counts 2 + 1 + 7 = 10 characters.
    longest_label = std::max(longest_label, std::to_string(number).size() + 1 + name.size());
}

SheetLayout plan_sheet_from(const SheetContents& contents, const std::string& title, int columns, int scale,
                            const std::string& note)
{
    return plan_sheet_from(contents, title, columns, PixelSize{scale, scale}, note);
}

SheetLayout plan_sheet_from(const SheetContents& contents, const std::string& title, int columns, PixelSize pixel,
                            const std::string& note)
{
    SheetLayout layout;
    layout.clip_count = contents.clip_count;
    layout.pixel = pixel;
    // At least one column even without clips, since the next line and the cell positions divide by
    // it.
    layout.columns = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(columns, layout.clip_count)));
    // Rounds up, so a last row that is not full still counts: 10 clips in 4 columns give (10 + 3)
    // / 4 = 3 rows.
    layout.rows = (layout.clip_count + layout.columns - 1) / layout.columns;
    layout.picture_width = contents.widest_picture * pixel.wide;
    layout.picture_height = contents.tallest_picture * pixel.tall;
    layout.content_width = static_cast<int>(std::max<std::int64_t>(layout.picture_width, text_width(contents.longest_label, 1)));
    layout.cell_width = layout.content_width + 2 * SheetLayout::cell_inset;
    layout.cell_height = 2 * SheetLayout::cell_inset + layout.picture_height + SheetLayout::label_gap +
                         SheetLayout::glyph_size;
    layout.has_note = !note.empty();
    const int note_height = layout.has_note ? SheetLayout::note_gap + SheetLayout::glyph_size : 0;
    const int head_height = SheetLayout::glyph_size * SheetLayout::title_scale + note_height;
    layout.grid_top = SheetLayout::margin + head_height + SheetLayout::title_gap;

    // One gap fewer than columns: 3 cells 100 wide take 300 + 2 * 8 = 316 pixels. The sums are in
    // 64 bits so that an oversized sheet is measured correctly and fits_in_png can turn it down.
    const std::int64_t grid_width =
        std::int64_t{layout.columns} * layout.cell_width + std::int64_t{layout.columns - 1} * SheetLayout::cell_gap;
    const std::int64_t title_width =
        std::max(text_width(title.size(), SheetLayout::title_scale), text_width(note.size(), 1));
    layout.width = 2 * SheetLayout::margin + std::max(layout.rows > 0 ? grid_width : 0, title_width);
    // Without rows there is no grid and no title gap, just the head between two margins.
    layout.height = layout.rows > 0
                        ? layout.grid_top + layout.rows * layout.cell_height +
                              (layout.rows - 1) * SheetLayout::cell_gap + SheetLayout::margin
                        : SheetLayout::margin + head_height + SheetLayout::margin;
    return layout;
}

SheetLayout plan_sheet(const std::vector<SheetClip>& clips, const std::string& title, int columns, int scale)
{
    SheetContents contents;
    for (const SheetClip& clip : clips) {
        contents.add(clip.number, clip.name, clip.picture.width, clip.picture.height);
    }
    return plan_sheet_from(contents, title, columns, scale);
}

StackedSheet stack_sheet(const std::vector<SheetSection>& sections, int columns, PixelSize pixel)
{
    StackedSheet sheet;
    for (const SheetSection& section : sections) {
        // The height so far is this part's top, so it must be read before the part's own height is
        // added: parts 300 and 200 high get tops 0 and 300, and the sheet is 500 high.
        SheetPart part{plan_sheet_from(section.contents, section.heading, columns, pixel, section.note), section.heading,
                       section.note, sheet.height};
        sheet.width = std::max(sheet.width, part.layout.width);
        sheet.height += part.layout.height;
        sheet.parts.push_back(std::move(part));
    }
    return sheet;
}

// A single library becomes a stack of one part at top 0 without a note, so the drawing code has
// one case to handle.
SheetPainter::SheetPainter(const SheetLayout& layout, std::string title)
    : SheetPainter(StackedSheet{{SheetPart{layout, std::move(title), {}, 0}}, layout.width, layout.height})
{
}

// sheet_ is declared before png_ and so is set first; png_ reads its size from the member, as the
// parameter has been moved from by then. Capping at one past the limit keeps the cast to int from
// wrapping while an oversized side still counts as too large.
SheetPainter::SheetPainter(StackedSheet sheet)
    : sheet_(std::move(sheet)),
      png_(static_cast<int>(std::min(sheet_.width, png_most_pixels_a_side + 1)),
           static_cast<int>(std::min(sheet_.height, png_most_pixels_a_side + 1)), sheet_palette())
{
    // The pixel row is allocated only once the writer has accepted the size, because the planned
    // width may be enormous.
    if (png_.failure() == ClipError::none) {
        pixels_.assign(static_cast<std::size_t>(sheet_.width), sheet_paper);
        int most_columns = 0;
        for (const SheetPart& part : sheet_.parts) {
            most_columns = std::max(most_columns, part.layout.columns);
        }
        row_clips_.reserve(static_cast<std::size_t>(most_columns));
    }
}

void SheetPainter::begin_part(std::size_t part)
{
    // Parts can only move forward, since rows already handed to the PNG cannot be changed. Asking
    // for the current part again, part 0 at the start included, does nothing.
    if (part <= part_ || part >= sheet_.parts.size()) {
        return;
    }
    // A row of cells left unfinished must go out while part_ and grid_row_ still describe the old
    // part, whose layout places it.
    if (!row_clips_.empty()) {
        draw_row_of_cells();
    }
    draw_rows_until(sheet_.parts[part].top);  // the rest of the parts before it: blank cells
    part_ = part;
    grid_row_ = 0;
    part_clips_ = 0;
}

void SheetPainter::add(SheetClip clip)
{
    // The check for no parts comes first because layout() indexes the list of parts.
    if (sheet_.parts.empty() || part_clips_ == layout().clip_count || png_.failure() != ClipError::none) {
        return;
    }
    row_clips_.push_back(std::move(clip));
    ++part_clips_;
    ++clips_taken_;
    // A row of cells is drawn when full or when the part's last planned clip arrives: 10 clips in
    // 4 columns are drawn after the 4th, 8th and 10th.
    if (row_clips_.size() == static_cast<std::size_t>(layout().columns) || part_clips_ == layout().clip_count) {
        draw_row_of_cells();
    }
}

Outcome<PngBytes> SheetPainter::finish()
{
    // Clips still waiting here belong to a row that got fewer clips than planned; they must be
    // drawn before the remaining rows pass their place.
    if (!row_clips_.empty()) {
        draw_row_of_cells();
    }
    draw_rows_until(sheet_.height);
    std::optional<PngBytes> png = png_.finish();
    if (!png) {
        return clip_failure({}, png_.failure());
    }
    return std::move(*png);
}

// The row of cells is whole, or its part's last: its pixel rows (and the gap and title above it) go out.
void SheetPainter::draw_row_of_cells()
{
    // cell_top counts from the part's top, so part_top() is added to get a row of the sheet. The
    // end is exclusive and falls just after the cells' bottom frame; the gap below goes out with
    // whatever is drawn next.
    draw_rows_until(part_top() + layout().cell_top(grid_row_ * layout().columns) + std::int64_t{layout().cell_height});
    row_clips_.clear();
    ++grid_row_;
}

void SheetPainter::draw_rows_until(std::int64_t end)
{
    // next_y_ only grows, so an end already reached draws nothing, and a failure of the writer
    // stops the drawing for finish to report.
    for (; next_y_ < end && png_.failure() == ClipError::none; ++next_y_) {
        paint_row(next_y_);
        png_.add_row(pixels_.data());
    }
}

void SheetPainter::paint_row(std::int64_t y)
{
    std::fill(pixels_.begin(), pixels_.end(), sheet_paper);
    // Rows come in rising order, so the part is found by stepping forward: with tops 0 and 300,
    // row 299 is in the first part and row 300 moves on to the second.
    while (row_part_ + 1 < sheet_.parts.size() && y >= sheet_.parts[row_part_ + 1].top) {
        ++row_part_;
    }
    const SheetPart& part = sheet_.parts[row_part_];
    // The part being drawn differs from the part whose clips come when begin_part passes over
    // parts or finish draws those never begun.
    paint_part_row(part, row_part_ == part_, static_cast<int>(y - part.top));
}

// Row y of the part: of its title and note, or of its cells when their clips are here.
void SheetPainter::paint_part_row(const SheetPart& part, bool clips_here, int y)
{
    const SheetLayout& layout = part.layout;
    // With a note, the title fills rows 16 to 31, the note rows 40 to 47, and the grid starts at
    // 64; without one it starts at 48.
    if (y < layout.grid_top) {
        const int title_top = SheetLayout::margin;
        const int title_height = SheetLayout::glyph_size * SheetLayout::title_scale;
        const int note_top = title_top + title_height + SheetLayout::note_gap;
        if (y >= title_top && y < title_top + title_height) {
            text_row(part.title, SheetLayout::margin, y - title_top, SheetLayout::title_scale, sheet_ink);
        } else if (layout.has_note && y >= note_top && y < note_top + SheetLayout::glyph_size) {
            text_row(part.note, SheetLayout::margin, y - note_top, 1, sheet_ink);
        }
        return;
    }
    const int pitch = layout.cell_height + SheetLayout::cell_gap;
    const int grid_row = (y - layout.grid_top) / pitch;
    // With cells 50 high the pitch is 58: row 52 of the grid gives remainder 52, which lies in the
    // gap, and row 58 starts the second row of cells.
    if (!clips_here || grid_row != grid_row_ || (y - layout.grid_top) % pitch >= layout.cell_height) {
        return;  // a gap between rows of cells, the margin, or cells whose clips never came
    }
    for (std::size_t i = 0; i < row_clips_.size(); ++i) {
        paint_cell_row(layout, row_clips_[i], grid_row * layout.columns + static_cast<int>(i), y);
    }
}

// Row y of the cell: its grey frame, the clip centred in the picture area, and the label under it.
void SheetPainter::paint_cell_row(const SheetLayout& layout, const SheetClip& clip, int index, int y)
{
    const int left = layout.cell_left(index);
    const int top = layout.cell_top(index);
    if (y == top || y == top + layout.cell_height - 1) {
        span(left, layout.cell_width, sheet_grey);
    } else {
        span(left, 1, sheet_grey);
        span(left + layout.cell_width - 1, 1, sheet_grey);
    }

    const PixelSize pixel = layout.pixel;
    const int content_left = left + SheetLayout::cell_inset;
    // When the label is wider than the pictures, the picture area is indented by half the
    // difference: content 80 and pictures 40 wide give 20.
    const int area_left = content_left + (layout.content_width - layout.picture_width) / 2;
    const int area_top = top + SheetLayout::cell_inset;
    const int clip_left = area_left + (layout.picture_width - clip.picture.width * pixel.wide) / 2;
    const int clip_top = area_top + (layout.picture_height - clip.picture.height * pixel.tall) / 2;
    if (y >= clip_top && y < clip_top + clip.picture.height * pixel.tall) {
        // Repeats a clip row pixel.tall times: at 3, sheet rows 0 to 2 of the clip all read its
        // row 0.
        const int py = (y - clip_top) / pixel.tall;
        const std::uint8_t* ink = clip.picture.ink.data() + static_cast<std::ptrdiff_t>(py) * clip.picture.row_bytes();
        for (int px = 0; px < clip.picture.width; px += 8) {
            const std::uint8_t eight = ink[px / 8];
            // The highest bit is the leftmost pixel. A zero byte is skipped whole, and the width
            // check leaves out the spare bits of the last byte: a clip 10 wide uses two bits of
            // its second byte.
            for (int k = 0; eight != 0 && k < 8 && px + k < clip.picture.width; ++k) {
                if (eight & (0x80 >> k)) {
                    span(clip_left + (px + k) * pixel.wide, pixel.wide, sheet_ink);
                }
            }
        }
    }

    const int label_top = area_top + layout.picture_height + SheetLayout::label_gap;
    if (y >= label_top && y < label_top + SheetLayout::glyph_size) {
        const std::string number = std::to_string(clip.number) + " ";
        const int label_width = static_cast<int>(text_width(number.size() + clip.name.size(), 1));
        // "7 BIG DOG" is 72 pixels wide, so in a content width of 100 it starts 14 in, and the
        // name follows the number's two characters at 30.
        const int label_left = content_left + (layout.content_width - label_width) / 2;
        text_row(number, label_left, y - label_top, 1, sheet_grey);
        text_row(clip.name, label_left + static_cast<int>(text_width(number.size(), 1)), y - label_top, 1, sheet_ink);
    }
}

void SheetPainter::span(int x, int w, std::uint8_t colour)
{
    // Cuts the span to the row, so callers may pass positions outside it: x = -3 with w = 8 fills
    // pixels 0 to 4.
    const std::int64_t from = std::max(x, 0);
    const std::int64_t to = std::min(std::int64_t{x} + w, static_cast<std::int64_t>(pixels_.size()));
    if (from < to) {
        std::fill(pixels_.begin() + from, pixels_.begin() + to, colour);
    }
}

// One row of text in the font, each dot a scale x scale block, the characters side by side with no
// gap beyond the font's own. A code is taken with its high bit cleared, as on the converter's screen.
void SheetPainter::text_row(const std::string& text, int x, int row_in_text, int scale, std::uint8_t colour)
{
    // The division repeats a font row scale times, and each dot widens to match: at scale 2, rows
    // 0 and 1 both show font row 0, and dot 5 covers x + 10 and x + 11.
    for_each_text_dot(text, row_in_text / scale, [&](int dot) { span(x + scale * dot, scale, colour); });
}
