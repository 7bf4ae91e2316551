// The catalogue sheet: lays the clips out in a grid and draws it band by band into a PNG.
#include "clip_sheet.h"

#include <algorithm>
#include <cstdint>

#include "font.h"

namespace {

// Bands hold indexes into this table, so its order must agree with the values of sheet_paper,
// sheet_ink and sheet_grey.
const std::vector<PaletteColour> sheet_palette{
    {255, 255, 255},  // sheet_paper
    {0, 0, 0},        // sheet_ink
    {150, 150, 150},  // sheet_grey
};

int text_width(const std::string& text, int scale)
{
    // Each byte of the text counts as one character cell, which matches text() drawing one glyph
    // for each byte.
    return static_cast<int>(text.size()) * SheetLayout::glyph_size * scale;
}

// A strip of the sheet, all of its width and some rows of it, drawn in palette indexes.
class Band {
public:
    // The whole strip starts as paper, so the drawing methods need to put down only ink and grey.
    Band(int width, int top, int height)
        : width_(width), top_(top), height_(height),
          pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), sheet_paper)
    {
    }

    int top() const { return top_; }
    int bottom() const { return top_ + height_; }
    // y is a row of the whole sheet, not of the band, and must lie from top() up to but not
    // including bottom(), as nothing is checked here. In a band with top 100, row 103 starts 3 *
    // width_ bytes in.
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::ptrdiff_t>(y - top_) * width_; }

    void plot(int x, int y, std::uint8_t colour)
    {
        // Dots outside the band are dropped. The other drawing methods all end here, so a shape
        // that reaches over an edge is cut off and cannot write outside pixels_.
        if (x >= 0 && x < width_ && y >= top_ && y < top_ + height_) {
            pixels_[static_cast<std::size_t>((y - top_) * width_ + x)] = colour;
        }
    }

    void fill(int x, int y, int w, int h, std::uint8_t colour)
    {
        // A width or height of 0 or less draws nothing.
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                plot(x + i, y + j, colour);
            }
        }
    }

    void frame(int x, int y, int w, int h, std::uint8_t colour)
    {
        // The four sides are one pixel thick and lie inside the w x h rectangle, so a frame adds
        // nothing to the size of its cell.
        fill(x, y, w, 1, colour);
        fill(x, y + h - 1, w, 1, colour);
        fill(x, y, 1, h, colour);
        fill(x + w - 1, y, 1, h, colour);
    }

    // Text in the font, each dot a scale x scale block, the characters side by side with no gap
    // beyond the font's own. A code is taken with its high bit cleared, as on the converter's screen.
    void text(const std::string& text, int x, int y, int scale, std::uint8_t colour)
    {
        for (std::size_t j = 0; j < text.size(); ++j) {
            // The cast comes first because a plain char may be negative. Code 0xC1 becomes 0x41,
            // the glyph of 'A'.
            const int code = static_cast<unsigned char>(text[j]) & 0x7F;
            for (int r = 0; r < SheetLayout::glyph_size; ++r) {
                // A glyph is eight bytes, one for each row from the top: code 0x41 is 65, so its
                // rows start at byte 520 of the font.
                const std::uint8_t shape = rom_font[code * 8 + r];
                for (int k = 0; k < 8; ++k) {
                    // The highest bit is the leftmost dot.
                    if (shape & (0x80 >> k)) {
                        fill(x + scale * (8 * static_cast<int>(j) + k), y + scale * r, scale, scale, colour);
                    }
                }
            }
        }
    }

    void picture(const ClipPicture& picture, int x, int y, int scale)
    {
        for (int py = 0; py < picture.height; ++py) {
            for (int px = 0; px < picture.width; ++px) {
                // Only ink is painted; the other pixels keep what the band already holds.
                if (picture.is_ink(px, py)) {
                    fill(x + px * scale, y + py * scale, scale, scale, sheet_ink);
                }
            }
        }
    }

private:
    int width_;
    int top_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

void draw_cell(Band& band, const SheetLayout& layout, const SheetClip& clip, int index)
{
    // Positions are those of the whole sheet, so the band must be the one that covers this cell's
    // row; anything else is cut off by plot().
    const int left = layout.cell_left(index);
    const int top = layout.cell_top(index);
    band.frame(left, top, layout.cell_width, layout.cell_height, sheet_grey);

    const int content_left = left + SheetLayout::cell_inset;
    // When a label is wider than the widest picture, the picture area is centred in the content,
    // with the spare width shared between both sides.
    const int area_left = content_left + (layout.content_width - layout.picture_width) / 2;
    const int area_top = top + SheetLayout::cell_inset;
    const int clip_width = clip.picture.width * layout.scale;
    const int clip_height = clip.picture.height * layout.scale;
    // Each clip is centred in an area as large as the largest picture. A clip 120 wide in an area
    // of 200 gets 40 on each side; an odd pixel left over goes to the right.
    band.picture(clip.picture, area_left + (layout.picture_width - clip_width) / 2,
                 area_top + (layout.picture_height - clip_height) / 2, layout.scale);

    const std::string number = std::to_string(clip.number) + " ";
    // The label is centred by its full width but drawn in two pieces, for the two colours. number
    // carries the space between them, so the pieces together are as wide as sheet_label says.
    const int label_left = content_left + (layout.content_width - text_width(sheet_label(clip), 1)) / 2;
    const int label_top = area_top + layout.picture_height + SheetLayout::label_gap;
    band.text(number, label_left, label_top, 1, sheet_grey);
    band.text(clip.name, label_left + text_width(number, 1), label_top, 1, sheet_ink);
}

}  // namespace

std::string sheet_label(const SheetClip& clip)
{
    // draw_cell builds the same text from its own pieces, so a change of form here has to be made
    // there too, or labels are no longer centred.
    return std::to_string(clip.number) + " " + clip.name;
}

SheetLayout plan_sheet(const std::vector<SheetClip>& clips, const std::string& title, int columns, int scale)
{
    SheetLayout layout;
    layout.clip_count = static_cast<int>(clips.size());
    layout.scale = scale;
    // No more columns than clips, so a short sheet has no empty ones, and at least one, which
    // keeps the division below from dividing by zero.
    layout.columns = std::max(1, std::min(columns, layout.clip_count));
    // Rounded up: 7 clips in 3 columns give (7 + 2) / 3 = 3 rows, and no clips give 0.
    layout.rows = (layout.clip_count + layout.columns - 1) / layout.columns;
    int longest_label = 0;
    for (const SheetClip& clip : clips) {
        layout.picture_width = std::max(layout.picture_width, clip.picture.width * scale);
        layout.picture_height = std::max(layout.picture_height, clip.picture.height * scale);
        longest_label = std::max(longest_label, text_width(sheet_label(clip), 1));
    }
    // All cells share one size, set by the largest picture or the longest label, whichever is
    // wider.
    layout.content_width = std::max(layout.picture_width, longest_label);
    layout.cell_width = layout.content_width + 2 * SheetLayout::cell_inset;
    layout.cell_height = 2 * SheetLayout::cell_inset + layout.picture_height + SheetLayout::label_gap +
                         SheetLayout::glyph_size;
    layout.grid_top = SheetLayout::margin + SheetLayout::glyph_size * SheetLayout::title_scale + SheetLayout::title_gap;

    const int grid_width = layout.columns * layout.cell_width + (layout.columns - 1) * SheetLayout::cell_gap;
    const int title_width = text_width(title, SheetLayout::title_scale);
    // A title wider than the grid widens the sheet. Without rows the grid counts as 0, since
    // grid_width would still hold one empty column.
    layout.width = 2 * SheetLayout::margin + std::max(layout.rows > 0 ? grid_width : 0, title_width);
    // Gaps lie only between rows, hence rows - 1 of them. A sheet without clips is just the title
    // between two margins.
    layout.height = layout.rows > 0
                        ? layout.grid_top + layout.rows * layout.cell_height +
                              (layout.rows - 1) * SheetLayout::cell_gap + SheetLayout::margin
                        : SheetLayout::margin + SheetLayout::glyph_size * SheetLayout::title_scale +
                              SheetLayout::margin;
    return layout;
}

std::optional<PngBytes> render_sheet(const std::vector<SheetClip>& clips, const std::string& title, int columns,
                                     int scale)
{
    const SheetLayout layout = plan_sheet(clips, title, columns, scale);

    // The title and each row of cells is drawn into a band of its own when the first of its pixel rows
    // is asked for; the gaps between them are paper. Only one band is held at a time.
    std::optional<Band> band;
    // This and band are kept between calls of source, which draws a band when its first row is
    // asked for and copies from it for the rows after.
    int next_grid_row = 0;
    auto source = [&](int y, std::uint8_t* indexes) {
        if (y == 0) {
            band.emplace(layout.width, 0, layout.grid_top);
            band->text(title, SheetLayout::margin, SheetLayout::margin, SheetLayout::title_scale, sheet_ink);
        }
        // The rows must be asked for from the top down without a skip: if a band's first row were
        // missed, next_grid_row would stay where it is and that row of cells and those below it
        // would be left out. With grid_top 40, cells 60 high and gaps of 10, bands start at 40,
        // 110 and 180.
        if (next_grid_row < layout.rows && y == layout.grid_top + next_grid_row * (layout.cell_height + SheetLayout::cell_gap)) {
            band.emplace(layout.width, y, layout.cell_height);
            const int first = next_grid_row * layout.columns;
            // The last row may be short: 7 clips in 3 columns leave only index 6 in the third.
            const int last = std::min(first + layout.columns, layout.clip_count);
            for (int index = first; index < last; ++index) {
                draw_cell(*band, layout, clips[static_cast<std::size_t>(index)], index);
            }
            ++next_grid_row;
        }
        // Below the band's last row comes a gap or the bottom margin, which is filled with paper
        // although the old band is still held.
        if (band && y >= band->top() && y < band->bottom()) {
            std::copy_n(band->row(y), layout.width, indexes);
        } else {
            std::fill_n(indexes, layout.width, sheet_paper);
        }
    };
    return encode_palette_png(layout.width, layout.height, sheet_palette, source);
}
