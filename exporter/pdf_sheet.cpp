// Loading the PDF module and starting a sheet's drawing through it.
#include "pdf_sheet.h"

#include <cstring>

#include "loaded_module.h"

namespace {

// The module's entry, loaded once and kept for as long as the program runs.
Outcome<void*> load_pdf_module()
{
    const Outcome<LoadedModule> module = load_module(module_folders(), pdf_module_file);
    if (!module) {
        // No folder holds it (no file concerned), or the one found cannot be had.
        const Failure& failure = module.failure();
        return detail_failure(failure.file, (failure.file.empty() ? "no PDF module: " : "the PDF module cannot be loaded: ") +
                                                 failure.detail);
    }
    Outcome<void*> found = module_entry(*module, pdf_module_entry);
    if (!found) {
        return detail_failure(found.failure().file, "the PDF module " + found.failure().detail);
    }
    return found;
}

}  // namespace

bool pdf_sheets_built()
{
#ifdef ARTEXPORT_HAVE_CAIRO
    return true;
#else
    return false;
#endif
}

Outcome<std::unique_ptr<PdfDrawing>> start_pdf_sheet(const std::vector<SheetSection>& sections, Paper paper,
                                                     PdfPixel pixel, int file)
{
    if (!pdf_sheets_built()) {
        return detail_failure({}, "this build of artexport draws no PDF sheet (it was built without cairo)");
    }
    const Outcome<void*> entry = load_pdf_module();
    if (!entry) {
        return entry.failure();
    }
    PdfModuleStart start;
    static_assert(sizeof start == sizeof *entry);
    std::memcpy(&start, &*entry, sizeof start);
    std::unique_ptr<PdfDrawing> drawing(start(&sections, paper, pixel, file));
    if (!drawing) {
        return detail_failure({}, "out of memory");
    }
    return drawing;
}
