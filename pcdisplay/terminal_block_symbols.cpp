// The picture drawn in block symbols, for cells smaller than full size: each cell two by two blocks
// (quadrants) or two by three (sextants) in two colours, the cell's most common colour as paper and
// the rest as ink, so that a line one pixel wide leaves a mark at every size.
#include "backend_terminal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "terminal_screen_writer.h"

namespace {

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

// The picture's cells of a drawing in block symbols, each in two columns of parts and two
// (quarters) or three (sixths) rows of them; part (column, row) is bit 2 row + column.
struct SymbolCells {
    int columns = 0;
    int rows = 0;
    int part_rows = 2;
    std::size_t part_count = 4;
};

// What one cell of the picture holds: how many of its pixels have each value, and how many of them
// touch each part.
struct CellTally {
    std::array<int, 4> count{};
    std::array<std::array<int, 6>, 4> touching{};
};

// Every pixel of the frame counted in the cell that holds its centre, row after row of cells.
std::vector<CellTally> tally_cells(const std::uint8_t* frame, const SymbolCells& shape)
{
    const CellSpans across(screen_width, shape.columns, 2);
    const CellSpans down(screen_height, shape.rows, shape.part_rows);
    std::vector<CellTally> cells(static_cast<std::size_t>(shape.columns) * static_cast<std::size_t>(shape.rows));
    for (int y = 0; y < screen_height; ++y) {
        const auto yi = static_cast<std::size_t>(y);
        int row_parts = 0;
        for (int k = 0; k < shape.part_rows; ++k) {
            row_parts |= ((down.parts[yi] >> k) & 1) != 0 ? 3 << (2 * k) : 0;
        }
        for (int x = 0; x < screen_width; ++x) {
            const auto xi = static_cast<std::size_t>(x);
            const int horizontal = across.parts[xi];
            const int column_parts = ((horizontal & 1) != 0 ? 0x15 : 0) | ((horizontal & 2) != 0 ? 0x2A : 0);
            PixelLocation at = locate_pixel(x, y);
            const int value = (frame[at.offset] >> at.shift) & 3;
            CellTally& cell = cells[static_cast<std::size_t>(down.cell[yi]) * static_cast<std::size_t>(shape.columns) +
                                    static_cast<std::size_t>(across.cell[xi])];
            const int touched = row_parts & column_parts;
            ++cell.count[static_cast<std::size_t>(value)];
            for (std::size_t q = 0; q < shape.part_count; ++q) {
                cell.touching[static_cast<std::size_t>(value)][q] += (touched >> q) & 1;
            }
        }
    }
    return cells;
}

// How one cell is drawn: its paper, its ink (none where every pixel shows the paper's colour) and
// the parts the ink covers.
struct CellInk {
    std::size_t paper = 0;
    std::optional<std::size_t> ink;
    int inked = 0;
};

CellInk ink_of_cell(const CellTally& cell, const Palette& colours, std::size_t part_count)
{
    // The paper is the most common colour (the lower value on a tie); every other colour is ink,
    // drawn in the most common of them.
    CellInk drawn;
    for (std::size_t v = 1; v < 4; ++v) {
        if (cell.count[v] > cell.count[drawn.paper]) {
            drawn.paper = v;
        }
    }
    std::array<int, 6> ink_touching{};
    std::array<int, 6> all_touching{};
    for (std::size_t v = 0; v < 4; ++v) {
        for (std::size_t q = 0; q < part_count; ++q) {
            all_touching[q] += cell.touching[v][q];
        }
        if (cell.count[v] == 0 || colours[v] == colours[drawn.paper]) {
            continue;
        }
        for (std::size_t q = 0; q < part_count; ++q) {
            ink_touching[q] += cell.touching[v][q];
        }
        if (!drawn.ink || cell.count[v] > cell.count[*drawn.ink]) {
            drawn.ink = v;
        }
    }
    for (std::size_t q = 0; q < part_count; ++q) {
        drawn.inked |= ink_touching[q] > 0 ? 1 << q : 0;
    }
    if (drawn.inked == (1 << part_count) - 1) {
        // Ink on every part would hide the paper, the most of the cell: the part with the least
        // share of ink shows it.
        std::size_t least = 0;
        for (std::size_t q = 1; q < part_count; ++q) {
            if (ink_touching[q] * all_touching[least] < ink_touching[least] * all_touching[q]) {
                least = q;
            }
        }
        drawn.inked &= ~(1 << least);
    }
    return drawn;
}

}  // namespace

std::string draw_terminal_symbols(const std::uint8_t* frame, const Palette& colours, int columns, int rows,
                                  bool true_colour, BlockSymbols symbols)
{
    TerminalPlacement p = place_on_terminal(columns, rows);
    SymbolCells shape;
    shape.columns = p.width;
    shape.rows = (p.height + 1) / 2;
    shape.part_rows = symbols == BlockSymbols::sextants ? 3 : 2;
    shape.part_count = static_cast<std::size_t>(2 * shape.part_rows);
    const std::vector<CellTally> cells = tally_cells(frame, shape);

    ScreenWriter out(true_colour);
    const TerminalColour margin = out.colour(margin_colour);
    const DrawnCells drawn = drawn_cells(columns, rows, p.left, p.top, shape.columns, shape.rows);
    if (drawn.clear) {
        out.clear(margin);
    }
    for (int row = drawn.top; row < drawn.top + drawn.rows; ++row) {
        out.move_to(row, drawn.left);
        const int picture_row = row - p.top;
        for (int column = drawn.left; column < drawn.left + drawn.columns; ++column) {
            const int picture_column = column - p.left;
            if (picture_row < 0 || picture_row >= shape.rows || picture_column < 0 || picture_column >= shape.columns) {
                out.symbol(margin, margin, " ");
                continue;
            }
            const CellInk cell = ink_of_cell(cells[static_cast<std::size_t>(picture_row) * static_cast<std::size_t>(shape.columns) +
                                                   static_cast<std::size_t>(picture_column)],
                                             colours, shape.part_count);
            const TerminalColour paper_colour = out.colour(colours[cell.paper]);
            if (!cell.ink || cell.inked == 0) {
                out.symbol(paper_colour, paper_colour, " ");
            } else {
                const auto i = static_cast<std::size_t>(cell.inked);
                out.symbol(out.colour(colours[*cell.ink]), paper_colour,
                           symbols == BlockSymbols::sextants ? sextant_symbols()[i].c_str() : quadrant_symbols[i]);
            }
        }
    }
    return out.take();
}
