// Loading the PDF module and starting a sheet's drawing through it.
#include "pdf_sheet.h"

#include <cstring>

#include "loaded_module.h"

namespace {

// The module's entry, loaded once and kept for as long as the program runs.
PdfModuleStart load_pdf_module(std::string& why_not)
{
    const Outcome<LoadedModule> module = load_module(module_folders(), pdf_module_file);
    if (!module) {
        // No folder holds it (no file concerned), or the one found cannot be had.
        why_not = (module.failure().file.empty() ? "no PDF module: " : "the PDF module cannot be loaded: ") +
                  module.failure().detail;
        return nullptr;
    }
    const Outcome<void*> found = module_entry(*module, pdf_module_entry);
    if (!found) {
        why_not = "the PDF module " + found.failure().detail;
        return nullptr;
    }
    PdfModuleStart start;
    void* entry = *found;
    static_assert(sizeof start == sizeof entry);
    std::memcpy(&start, &entry, sizeof start);
    return start;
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

std::unique_ptr<PdfDrawing> start_pdf_sheet(const std::vector<SheetSection>& sections, Paper paper, PdfPixel pixel, int file,
                                            std::string& why_not)
{
    if (!pdf_sheets_built()) {
        why_not = "this build of artexport draws no PDF sheet (it was built without cairo)";
        return nullptr;
    }
    const PdfModuleStart start = load_pdf_module(why_not);
    if (start == nullptr) {
        return nullptr;
    }
    std::unique_ptr<PdfDrawing> drawing(start(&sections, paper, pixel, file));
    if (!drawing) {
        why_not = "out of memory";
    }
    return drawing;
}
