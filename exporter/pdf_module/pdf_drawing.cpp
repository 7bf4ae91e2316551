// The PDF module: the printable sheet drawn through cairo's PDF surface. It is a module of its own,
// artexport-pdf.so, that artexport loads only when a PDF sheet is asked for: cairo brings the X
// libraries with it, and the programs link no display library.
#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <cerrno>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <unistd.h>
#include <utility>

#include "gallery_page.h"
#include "pdf_sheet.h"

namespace {

constexpr const char* label_font = "DejaVu Sans Mono";  // any monospaced font where that one is missing
constexpr double grey = 0.55;

// Where cairo's PDF surface writes the file as it makes it.
struct FileOut {
    int fd = -1;
    int error = 0;  // the errno of the write that failed
};

cairo_status_t write_bytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<FileOut*>(closure);
    while (length > 0) {
        const ssize_t written = ::write(out->fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            out->error = written < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += written;
        length -= static_cast<unsigned int>(written);
    }
    return CAIRO_STATUS_SUCCESS;
}

double text_width(cairo_t* cr, const std::string& utf8)
{
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, utf8.c_str(), &extents);
    return extents.x_advance;
}

struct Drawing {
    PdfLayout layout;
    std::string title;
    std::int64_t clip_count = 0;
    FileOut out;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::int64_t clips_taken = 0;
    std::int64_t page = 0;      // pages begun
    int on_page = 0;            // clips on the page begun
    ClipError failure = ClipError::none;

    ~Drawing()
    {
        if (cr != nullptr) {
            cairo_destroy(cr);
        }
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
        }
        // Nothing else of the program draws through cairo, and one sheet is drawn at a time: what
        // cairo and fontconfig keep of their fonts is given back with the sheet, not left behind.
        cairo_debug_reset_static_data();
        FcFini();
    }

    bool failed()
    {
        if (failure == ClipError::none && (cairo_status(cr) != CAIRO_STATUS_SUCCESS ||
                                           cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)) {
            const bool memory = cairo_status(cr) == CAIRO_STATUS_NO_MEMORY ||
                                cairo_surface_status(surface) == CAIRO_STATUS_NO_MEMORY;
            failure = memory ? ClipError::out_of_memory : ClipError::png_refused;
        }
        return failure != ClipError::none;
    }

    void begin_page()
    {
        if (page > 0) {
            cairo_show_page(cr);
        }
        ++page;
        on_page = 0;
        const std::string heading = utf8_of_pc_text(title) + "  page " + std::to_string(page) + " of " +
                                    std::to_string(layout.pages);
        cairo_select_font_face(cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, PdfLayout::title_size);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, PdfLayout::margin, PdfLayout::margin + PdfLayout::title_size);
        cairo_show_text(cr, heading.c_str());
        cairo_select_font_face(cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, PdfLayout::label_size);
    }

    void draw(const SheetClip& clip)
    {
        const PdfLayout& l = layout;
        const int column = on_page % l.columns;
        const int row = on_page / l.columns;
        const double left = PdfLayout::margin + column * (l.cell_width + PdfLayout::cell_gap);
        const double top = l.grid_top + row * (l.cell_height + PdfLayout::cell_gap);

        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_set_line_width(cr, 0.5);
        cairo_rectangle(cr, left + 0.25, top + 0.25, l.cell_width - 0.5, l.cell_height - 0.5);
        cairo_stroke(cr);

        // The clip centred in the picture area, its corner on a whole clip pixel.
        const ClipPicture& picture = clip.picture;
        const double area_left = left + PdfLayout::cell_inset + (l.content_width - l.picture_width) / 2;
        const double area_top = top + PdfLayout::cell_inset;
        const double x0 = std::round((area_left + (l.picture_width - picture.width * l.pixel) / 2) / l.pixel) * l.pixel;
        const double y0 = std::round((area_top + (l.picture_height - picture.height * l.pixel) / 2) / l.pixel) * l.pixel;
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int y = 0; y < picture.height; ++y) {
            for_each_ink_run(picture, y, [&](int x, int length) {
                cairo_rectangle(cr, x0 + x * l.pixel, y0 + y * l.pixel, length * l.pixel, l.pixel);
            });
        }
        cairo_fill(cr);  // one path: rows that meet leave no seam between them

        // The label: the number in grey, the name in black, centred under the picture area.
        const std::string number = std::to_string(clip.number) + " ";
        const std::string name = utf8_of_pc_text(clip.name);
        const double number_width = text_width(cr, number);
        const double width = number_width + text_width(cr, name);
        const double label_left = left + PdfLayout::cell_inset + (l.content_width - width) / 2;
        const double baseline = area_top + l.picture_height + PdfLayout::label_gap + PdfLayout::label_size;
        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_move_to(cr, label_left, baseline);
        cairo_show_text(cr, number.c_str());
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, label_left + number_width, baseline);
        cairo_show_text(cr, name.c_str());
        ++on_page;
    }
};

class CairoPdfDrawing final : public PdfDrawing {
public:
    CairoPdfDrawing(const SheetContents& contents, std::string title, Paper paper, int dpi, int file);

    const PdfLayout& layout() const override { return d_.layout; }
    void add(const SheetClip& clip) override;
    bool finish() override;
    ClipError failure() const override { return d_.failure; }
    int write_error() const override { return d_.out.error; }
    std::int64_t clips_taken() const override { return d_.clips_taken; }

private:
    Drawing d_;
};

CairoPdfDrawing::CairoPdfDrawing(const SheetContents& contents, std::string title, Paper paper, int dpi, int file)
{
    Drawing& d = d_;
    PdfLayout& l = d.layout;
    d.title = std::move(title);
    d.clip_count = contents.clip_count;
    const PaperSize size = paper_size(paper);
    l.page_width = size.width;
    l.page_height = size.height;
    d.out.fd = file;
    d.surface = cairo_pdf_surface_create_for_stream(write_bytes, &d.out, l.page_width, l.page_height);
    d.cr = cairo_create(d.surface);
    cairo_select_font_face(d.cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(d.cr, PdfLayout::label_size);

    l.pixel = 72.0 / dpi;
    l.picture_width = contents.widest_picture * l.pixel;
    l.picture_height = contents.tallest_picture * l.pixel;
    const double label_width = text_width(d.cr, std::string(contents.longest_label, '0'));
    l.content_width = std::max(l.picture_width, label_width);
    l.cell_width = l.content_width + 2 * PdfLayout::cell_inset;
    l.cell_height = 2 * PdfLayout::cell_inset + l.picture_height + PdfLayout::label_gap + PdfLayout::label_height;
    l.grid_top = PdfLayout::margin + PdfLayout::title_size + PdfLayout::title_gap;
    const double usable_width = l.page_width - 2 * PdfLayout::margin;
    const double usable_height = l.page_height - l.grid_top - PdfLayout::margin;
    l.columns = static_cast<int>(std::floor((usable_width + PdfLayout::cell_gap) / (l.cell_width + PdfLayout::cell_gap)));
    l.rows = static_cast<int>(std::floor((usable_height + PdfLayout::cell_gap) / (l.cell_height + PdfLayout::cell_gap)));
    if (l.fits()) {
        l.pages = std::max<std::int64_t>(1, (contents.clip_count + l.clips_a_page() - 1) / l.clips_a_page());
    }
    d.failed();
}

void CairoPdfDrawing::add(const SheetClip& clip)
{
    Drawing& d = d_;
    if (!d.layout.fits() || d.clips_taken >= d.clip_count || d.failed()) {
        return;
    }
    if (d.page == 0 || d.on_page == d.layout.clips_a_page()) {
        d.begin_page();
    }
    d.draw(clip);
    ++d.clips_taken;
}

bool CairoPdfDrawing::finish()
{
    Drawing& d = d_;
    if (!d.layout.fits()) {
        d.failure = ClipError::too_large;
        return false;
    }
    if (d.page == 0) {
        d.begin_page();  // a library without clips: its title alone
    }
    cairo_show_page(d.cr);
    if (d.failed()) {
        return false;
    }
    cairo_surface_finish(d.surface);
    return !d.failed() && d.out.error == 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PdfDrawing*
artexport_start_pdf_sheet_v2(const SheetContents* contents, const std::string* title, Paper paper, int dpi, int file)
{
    try {
        return new CairoPdfDrawing(*contents, *title, paper, dpi, file);
    } catch (...) {
        return nullptr;
    }
}
