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
#include <vector>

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

// Measures in whatever font and size cr has at the moment. The advance is used, not the inked
// width, so that trailing spaces count.
double text_width(cairo_t* cr, const std::string& utf8)
{
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, utf8.c_str(), &extents);
    return extents.x_advance;
}

// One library's pages: its layout, its heading and its note.
struct LibraryPages {
    PdfLayout layout;
    std::string heading;  // in UTF-8
    std::string note;
    std::int64_t clip_count = 0;
};

struct Drawing {
    std::vector<LibraryPages> sections;
    std::int64_t pages = 0;     // of the whole file
    FileOut out;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::int64_t clips_taken = 0;
    std::size_t section = 0;    // whose clips come
    std::int64_t section_clips = 0;
    std::int64_t section_pages = 0;  // of it begun
    std::int64_t page = 0;      // pages begun
    int on_page = 0;            // clips on the page begun
    ClipError failure = ClipError::none;

    ~Drawing()
    {
        // The context holds a reference to the surface, so it goes first. Destroying the surface
        // may still write through take_bytes; bytes is alive then, since members are destroyed
        // after this body. The static data may be reset only once no cairo object is left, and
        // fontconfig is shut down after cairo has dropped its fonts.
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

    // Keeps the first failure and reports it from then on. Cairo's errors stay with the context or
    // surface, so one call after a run of drawing calls is enough. Every cairo error other than
    // lack of memory becomes png_refused.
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

    bool all_fit() const
    {
        return std::all_of(sections.begin(), sections.end(), [](const LibraryPages& s) { return s.layout.fits(); });
    }

    // A page of the section: its title on top, at the grid's left where it is no wider than the
    // grid, else in the middle, and the note under it.
    void begin_page()
    {
        if (page > 0) {
            cairo_show_page(cr);
        }
        ++page;
        ++section_pages;
        on_page = 0;
        const LibraryPages& s = sections[section];
        const PdfLayout& l = s.layout;
        const std::string title = s.heading + "  page " + std::to_string(page) + " of " + std::to_string(pages);
        cairo_select_font_face(cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, PdfLayout::title_size);
        const double left =
            std::max(PdfLayout::margin, std::min(l.grid_left, (l.page_width - text_width(cr, title)) / 2));
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, left, PdfLayout::margin + PdfLayout::title_size);
        cairo_show_text(cr, title.c_str());
        if (l.has_note) {
            cairo_select_font_face(cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, PdfLayout::note_size);
            cairo_move_to(cr, left, PdfLayout::margin + PdfLayout::title_size + PdfLayout::note_gap + PdfLayout::note_size);
            cairo_show_text(cr, s.note.c_str());
        }
        cairo_select_font_face(cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, PdfLayout::label_size);
    }

    // The pages of the section that no clip began, so that every page of the count is there.
    void end_section()
    {
        while (section < sections.size() && section_pages < sections[section].layout.pages) {
            begin_page();
        }
    }

    void move_to_section(std::size_t next)
    {
        while (section < next && section < sections.size()) {
            end_section();
            ++section;
            section_clips = 0;
            section_pages = 0;
        }
    }

    void draw(const SheetClip& clip)
    {
        const PdfLayout& l = sections[section].layout;
        const int column = on_page % l.columns;
        const int row = on_page / l.columns;
        const double left = l.grid_left + column * (l.cell_width + PdfLayout::cell_gap);
        const double top = l.grid_top + row * (l.cell_height + PdfLayout::cell_gap);

        cairo_set_source_rgb(cr, grey, grey, grey);
        cairo_set_line_width(cr, 0.5);
        cairo_rectangle(cr, left + 0.25, top + 0.25, l.cell_width - 0.5, l.cell_height - 0.5);
        cairo_stroke(cr);

        // The clip centred in the picture area, its corner on a whole clip pixel.
        const ClipPicture& picture = clip.picture;
        const double area_left = left + PdfLayout::cell_inset + (l.content_width - l.picture_width) / 2;
        const double area_top = top + PdfLayout::cell_inset;
        const double x0 =
            std::round((area_left + (l.picture_width - picture.width * l.pixel.width) / 2) / l.pixel.width) * l.pixel.width;
        const double y0 =
            std::round((area_top + (l.picture_height - picture.height * l.pixel.height) / 2) / l.pixel.height) *
            l.pixel.height;
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int y = 0; y < picture.height; ++y) {
            for_each_ink_run(picture, y, [&](int x, int length) {
                cairo_rectangle(cr, x0 + x * l.pixel.width, y0 + y * l.pixel.height, length * l.pixel.width, l.pixel.height);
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
    CairoPdfDrawing(const std::vector<SheetSection>& sections, Paper paper, PdfPixel pixel, int file);

    const PdfLayout& layout(std::size_t section) const override { return d_.sections.at(section).layout; }
    void begin_section(std::size_t section) override { d_.move_to_section(section); }
    void add(const SheetClip& clip) override;
    Outcome<void> finish() override;
    std::int64_t clips_taken() const override { return d_.clips_taken; }

private:
    bool end_file();

    Drawing d_;
};

CairoPdfDrawing::CairoPdfDrawing(const std::vector<SheetSection>& sections, Paper paper, PdfPixel pixel, int file)
{
    Drawing& d = d_;
    const PaperSize size = paper_size(paper);
    d.out.fd = file;
    d.surface = cairo_pdf_surface_create_for_stream(write_bytes, &d.out, size.width, size.height);
    d.cr = cairo_create(d.surface);
    cairo_select_font_face(d.cr, label_font, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(d.cr, PdfLayout::label_size);

    for (const SheetSection& section : sections) {
        LibraryPages s;
        s.heading = utf8_of_pc_text(section.heading);
        s.note = utf8_of_pc_text(section.note);
        s.clip_count = section.contents.clip_count;
        PdfLayout& l = s.layout;
        const SheetContents& contents = section.contents;
        l.page_width = size.width;
        l.page_height = size.height;
        l.pixel = pixel;
        l.picture_width = contents.widest_picture * l.pixel.width;
        l.picture_height = contents.tallest_picture * l.pixel.height;
        const double label_width = text_width(d.cr, std::string(contents.longest_label, '0'));
        l.content_width = std::max(l.picture_width, label_width);
        l.cell_width = l.content_width + 2 * PdfLayout::cell_inset;
        l.cell_height = 2 * PdfLayout::cell_inset + l.picture_height + PdfLayout::label_gap + PdfLayout::label_height;
        l.has_note = !section.note.empty();
        l.grid_top = PdfLayout::margin + PdfLayout::title_size +
                     (l.has_note ? PdfLayout::note_gap + PdfLayout::note_size : 0) + PdfLayout::title_gap;
        const double usable_width = l.page_width - 2 * PdfLayout::margin;
        const double usable_height = l.page_height - l.grid_top - PdfLayout::margin;
        const int room = static_cast<int>(std::floor((usable_width + PdfLayout::cell_gap) / (l.cell_width + PdfLayout::cell_gap)));
        l.columns = static_cast<int>(std::min<std::int64_t>(room, std::max<std::int64_t>(1, contents.clip_count)));
        l.rows = static_cast<int>(std::floor((usable_height + PdfLayout::cell_gap) / (l.cell_height + PdfLayout::cell_gap)));
        const double grid_width = l.columns * l.cell_width + (l.columns - 1) * PdfLayout::cell_gap;
        l.grid_left = (l.page_width - grid_width) / 2;
        if (l.fits()) {
            l.pages = std::max<std::int64_t>(1, (contents.clip_count + l.clips_a_page() - 1) / l.clips_a_page());
        }
        d.pages += l.pages;
        d.sections.push_back(std::move(s));
    }
    d.failed();
}

void CairoPdfDrawing::add(const SheetClip& clip)
{
    Drawing& d = d_;
    if (!d.all_fit() || d.section >= d.sections.size() || d.section_clips >= d.sections[d.section].clip_count ||
        d.failed()) {
        return;
    }
    if (d.section_pages == 0 || d.on_page == d.sections[d.section].layout.clips_a_page()) {
        d.begin_page();
    }
    d.draw(clip);
    ++d.section_clips;
    ++d.clips_taken;
}

// The last page and the end of the file: false when drawing or writing failed.
bool CairoPdfDrawing::end_file()
{
    Drawing& d = d_;
    if (!d.all_fit()) {
        d.failure = ClipError::too_large;
        return false;
    }
    d.move_to_section(d.sections.size());  // every page of the count, a library without clips its heading alone
    if (d.page == 0) {
        d.failure = ClipError::too_large;  // no library: no page
        return false;
    }
    cairo_show_page(d.cr);
    if (d.failed()) {
        return false;
    }
    cairo_surface_finish(d.surface);
    return !d.failed() && d.out.error == 0;
}

Outcome<void> CairoPdfDrawing::finish()
{
    if (end_file()) {
        return done();
    }
    if (d_.out.error != 0) {
        return error_failure({}, d_.out.error);
    }
    Failure failure;  // the reason alone: the module has none of the clip library's messages
    failure.clip = d_.failure;
    return failure;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PdfDrawing*
artexport_start_pdf_sheet_v5(const std::vector<SheetSection>* sections, Paper paper, PdfPixel pixel, int file)
{
    try {
        return new CairoPdfDrawing(*sections, paper, pixel, file);
    } catch (...) {
        return nullptr;
    }
}
