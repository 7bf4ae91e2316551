// The printable catalogue sheet: every clip of a library on pages of paper, at a printed size of its
// own, each with its number and name under it, as a PDF file; of several libraries, each on pages of
// its own under its heading, the pages numbered through the file. It is drawn through cairo by a module
// of its own, artexport-pdf.so, loaded only when a PDF sheet is asked for (cairo brings the X
// libraries with it, and artexport links no display library); a build without cairo has none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clip_error.h"
#include "clip_sheet.h"
#include "export_options.h"
#include "outcome.h"

// The paper's size in points (1/72 inch), width first.
struct PaperSize {
    double width;
    double height;
};

inline PaperSize paper_size(Paper paper)
{
    return paper == Paper::letter ? PaperSize{612, 792}            // 8.5 x 11 inches
                                  : PaperSize{595.2756, 841.8898};  // 210 x 297 mm
}

inline const char* paper_name(Paper paper)
{
    return paper == Paper::letter ? "letter" : "a4";
}

// A clip pixel's size on the page, in points: 72 / dpi across, and as tall as the proportions make it
// (square the same, screen 1.2 times that). Printed takes dpi as the printer's dots an inch, a clip
// pixel 2 x 3 dots: at the default 72 dpi, as the 8-bit programs printed on a printer of 72 dots an
// inch each way, an 88 x 52 clip 176 x 156 points, 2.44 x 2.17 inches.
struct PdfPixel {
    double width = 1;
    double height = 1;
};

inline PdfPixel pdf_pixel(Proportions proportions, int dpi)
{
    const PixelShape shape = pixel_shape(proportions);
    return {shape.wide * 72.0 / dpi, shape.tall * 72.0 / dpi};
}

// Where everything lies on a page of one library, in points. The grid of cells is as the PNG sheet's,
// a title on top of every page (the library's heading and the page's number) and the note under it,
// if any; as many columns and rows as the paper holds, at most as many columns as the library has
// clips, the grid in the middle of the page's width. Every clip's top left corner lies on a whole
// number of clip pixels from the page's corner, so that a reader that draws the page at a whole
// multiple of the dpi draws every clip pixel as whole device pixels (with screen's proportions, as
// many as 1.2 times that takes).
struct PdfLayout {
    static constexpr double margin = 36;        // half an inch all round, at the least
    static constexpr double title_size = 12;    // the title's font size
    static constexpr double note_size = 9;      // the note's font size
    static constexpr double note_gap = 4;       // between the title and the note
    static constexpr double title_gap = 12;     // between the title (or the note) and the grid
    static constexpr double label_size = 8;     // the labels' font size
    static constexpr double label_height = 10;
    static constexpr double label_gap = 4;      // between the picture area and the label
    static constexpr double cell_inset = 6;     // from a cell's frame to what it holds
    static constexpr double cell_gap = 6;       // between cells, both ways

    double page_width = 0;
    double page_height = 0;
    PdfPixel pixel;              // a clip pixel, in points
    double picture_width = 0;    // the picture area: the largest clip
    double picture_height = 0;
    double content_width = 0;    // the picture area or the longest label, whichever is wider
    double cell_width = 0;
    double cell_height = 0;
    double grid_left = 0;
    double grid_top = 0;
    bool has_note = false;
    int columns = 0;
    int rows = 0;                // of cells on a page
    std::int64_t pages = 1;      // of the library

    bool fits() const { return columns >= 1 && rows >= 1; }
    int clips_a_page() const { return columns * rows; }
};

// The sheet drawn into a PDF file, clip by clip in library order, library after library, a page at a
// time: each page goes to the file as soon as it is drawn, so that what is held meanwhile does not
// grow with the clips. What the module makes.
class PdfDrawing {
public:
    virtual ~PdfDrawing() = default;
    // The layout of the pages of the library of that section.
    virtual const PdfLayout& layout(std::size_t section) const = 0;
    // The clips that follow are of that section, after the one of the clips so far: a section's
    // pages are all drawn, those of clips that never came with their heading alone.
    virtual void begin_section(std::size_t section) = 0;
    // The next clip; clips beyond the planned number of its section are left off.
    virtual void add(const SheetClip& clip) = 0;
    // Writes the end of the file. Its failure, of no file: the errno of the write into the file that
    // failed, or else why the drawing failed as a clip error alone (ClipError::too_large,
    // out_of_memory or png_refused).
    virtual Outcome<void> finish() = 0;
    virtual std::int64_t clips_taken() const = 0;
};

// The module's one entry: a drawing of the libraries of those sections (from a first reading), each
// section's heading on every page of it, written into the file open as file (which stays the
// caller's); null when it could not be made.
inline constexpr char pdf_module_file[] = "artexport-pdf.so";
inline constexpr char pdf_module_entry[] = "artexport_start_pdf_sheet_v5";
using PdfModuleStart = PdfDrawing* (*)(const std::vector<SheetSection>* sections, Paper paper, PdfPixel pixel, int file);

// Starts a drawing through the module, found beside the running program, then where it is
// installed, into the file open as file. Its failure, when there is none, says why in its detail:
// "this build of artexport draws no PDF sheet ...", why the module did not load, or "out of memory".
Outcome<std::unique_ptr<PdfDrawing>> start_pdf_sheet(const std::vector<SheetSection>& sections, Paper paper,
                                                     PdfPixel pixel, int file);

// Whether this build has the module at all (built with cairo).
bool pdf_sheets_built();
