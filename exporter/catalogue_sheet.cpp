// The sheet of a run, planned from a first reading of its libraries, drawn from the second and saved.
#include "catalogue_sheet.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "dos_files.h"
#include "export_messages.h"
#include "pdf_sheet.h"
#include "safe_files.h"
#include "shown_name.h"

namespace {

// Why the sheet was drawn to no end, in artexport's words.
std::string not_drawn_reason(const Failure& failure)
{
    // An error number, when there is one, gives the more exact reason and is told first; the clip
    // error is looked at only when that number is 0.
    if (failure.error != 0) {
        return std::string(error_text(failure.error)) + "; the sheet is not written";
    }
    return failure.clip == ClipError::out_of_memory ? "out of memory; the sheet is not written"
                                                    : "the sheet could not be drawn";
}

}  // namespace

// Only a reference to the options is kept, so they must outlive this object.
CatalogueSheet::CatalogueSheet(const ExportOptions& options) : options_(options) {}

PixelSize CatalogueSheet::sheet_pixel() const
{
    // Used for planning and drawing alike on the PNG side, so that the size checked is the size
    // drawn. A PDF sheet takes its pixel from the dpi in start().
    return pixel_size(options_.proportions, options_.sheet_scale);
}

CatalogueSheet::~CatalogueSheet()
{
    // The drawing was started on this descriptor, so it goes before the descriptor is closed; left
    // to the member's own destruction, it would go after.
    pdf_.reset();
    if (pdf_file_ >= 0) {
        ::close(pdf_file_);
    }
}

std::size_t CatalogueSheet::begin_section(std::string where)
{
    // sections_ and places_ grow together, so one index serves both; start() relies on this to
    // name the section whose clip does not fit.
    sections_.emplace_back();
    places_.push_back(std::move(where));
    return sections_.size() - 1;
}

bool CatalogueSheet::plan_clip(int number, const std::string& name, int width, int height, std::string heading)
{
    // Planning works on the last section, so begin_section must have been called before the first
    // clip.
    SheetSection& section = sections_.back();
    section.contents.add(number, name, width, height);
    section.heading = std::move(heading);
    return options_.pdf_sheet || fits_so_far(section);  // a PDF sheet's pages are as many as it needs
}

bool CatalogueSheet::end_section(std::string heading, std::string note)
{
    SheetSection& section = sections_.back();
    section.heading = std::move(heading);
    section.note = std::move(note);
    if (options_.pdf_sheet) {
        return true;
    }
    // The check comes before the totals grow, because fits_so_far adds this section to them
    // itself. With parts 300 and 500 pixels high, the second is checked as 300 + 500, and only
    // then does planned_height_ become 800.
    if (!fits_so_far(section)) {
        return false;
    }
    const SheetLayout layout =
        plan_sheet_from(section.contents, section.heading, options_.columns, sheet_pixel(), section.note);
    planned_width_ = std::max(planned_width_, layout.width);
    planned_height_ += layout.height;
    return true;
}

// Whether the parts planned so far, the last as far as it is read, go in a PNG file.
bool CatalogueSheet::fits_so_far(const SheetSection& section)
{
    const SheetLayout layout =
        plan_sheet_from(section.contents, section.heading, options_.columns, sheet_pixel(), section.note);
    // The parts are stacked, so the widest one decides the width while the heights add up. A side
    // of exactly png_most_pixels_a_side still passes.
    const bool too_wide = std::max(planned_width_, layout.width) > png_most_pixels_a_side;
    const bool too_high = planned_height_ + layout.height > png_most_pixels_a_side;
    if (!too_wide && !too_high) {
        return true;
    }
    // When both sides are too large the width is told, with the advice to give fewer columns; more
    // columns, the advice for height, would make it wider still.
    report_problem(options_.sheet, std::string("the sheet would be more than ") + std::to_string(png_most_pixels_a_side) +
                                       " pixels " + (too_wide ? "wide" : "high") +
                                       ", more than most programs read of a PNG file; nothing is written (give " +
                                       (too_wide ? "fewer" : "more") + " --columns or a smaller --sheet-scale)");
    return false;
}

bool CatalogueSheet::start()
{
    if (!options_.pdf_sheet) {
        // The painter takes all the sections at once, so every end_section must have come before
        // this.
        painter_.emplace(stack_sheet(sections_, options_.columns, sheet_pixel()));
        return true;
    }
    // The pages go to a scratch file as they are drawn, which the sheet's save then takes.
    pdf_file_ = make_scratch_file(options_.sheet.c_str());
    if (pdf_file_ < 0) {
        report_problem(options_.sheet, std::string("no file to draw it in: ") + error_text(errno) + "; nothing is written");
        return false;
    }
    Outcome<std::unique_ptr<PdfDrawing>> drawing =
        start_pdf_sheet(sections_, options_.paper, pdf_pixel(options_.proportions, options_.dpi), pdf_file_);
    // On this failure the scratch file stays open in pdf_file_, and the destructor closes it.
    if (!drawing) {
        report_problem(options_.sheet, drawing.failure().detail + "; nothing is written");
        return false;
    }
    pdf_ = std::move(*drawing);
    // Every section is tried before any clip is drawn, so a clip too large for the paper stops the
    // run here and not halfway through the pages.
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        if (!pdf_->layout(i).fits()) {
            report_problem(options_.sheet, "the largest clip" + (places_[i].empty() ? std::string() : " of " + places_[i]) +
                                               " does not go on " + std::string(paper_name(options_.paper)) +
                                               " paper at " + std::to_string(options_.dpi) +
                                               " dpi; nothing is written (give a larger --dpi)");
            return false;
        }
    }
    return true;
}

void CatalogueSheet::begin_library(std::size_t section)
{
    // start() sets up one of painter_ and pdf_ according to the options, and the calls that follow
    // go to whichever is there.
    if (painter_) {
        painter_->begin_part(section);
    }
    if (pdf_) {
        pdf_->begin_section(section);
    }
}

void CatalogueSheet::add(SheetClip clip)
{
    // The painter takes the clip over, while the PDF drawing is handed it as an object that lives
    // only until this call returns.
    if (painter_) {
        painter_->add(std::move(clip));
    } else if (pdf_) {
        pdf_->add(clip);
    }
}

bool CatalogueSheet::finish()
{
    // It begins as a failure, so a call with no drawing under way, such as a second finish(),
    // tells the user and saves nothing.
    Outcome<PngBytes> file = Failure{};  // the PNG file; a PDF file is in pdf_file_
    if (pdf_) {
        const Outcome<void> drawn = pdf_->finish();
        // An empty PngBytes stands for a PDF drawn to its end, so that the one check below serves
        // both kinds of sheet.
        file = drawn ? Outcome<PngBytes>(PngBytes{}) : Outcome<PngBytes>(drawn.failure());
        // The count is read before the drawing is let go, and is kept even when the drawing
        // failed.
        clips_drawn_ = pdf_->clips_taken();
        pdf_.reset();
    } else if (painter_) {
        file = painter_->finish();
        clips_drawn_ = painter_->clips_taken();
        painter_.reset();
    }
    if (!file) {
        report_problem(options_.sheet, not_drawn_reason(file.failure()));
        return false;
    }
    std::size_t pdf_size = 0;
    // The size is asked for only after pdf_->finish() has ended the drawing, since pages may be
    // written until then.
    if (pdf_file_ >= 0) {
        struct stat drawn {};
        if (fstat(pdf_file_, &drawn) != 0) {
            report_problem(options_.sheet, std::string(error_text(errno)) + "; the sheet is not written");
            return false;
        }
        pdf_size = static_cast<std::size_t>(drawn.st_size);
    }
    // The one safe save, its failure told as artexport's other messages are.
    const Outcome<void> outcome = pdf_file_ >= 0
                                    ? save_file_to_path(options_.sheet.c_str(), pdf_file_, pdf_size, options_.sync)
                                    : save_path(options_.sheet.c_str(), file->data(), file->size(), options_.sync);
    if (!outcome.ok()) {
        report_problem(options_.sheet, failure_reason(outcome.failure()));
        return false;
    }
    // The scratch file's descriptor is still open here; the destructor closes it.
    return true;
}
