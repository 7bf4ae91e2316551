// Loading the PDF module and starting a sheet's drawing through it.
#include "pdf_sheet.h"

#include <cstring>

#include "loaded_module.h"

namespace {

// The module's entry, loaded once and kept for as long as the program runs.
PdfModuleStart load_module(std::string& why_not)
{
    const ModuleEntry module = load_module_entry(module_folders(), pdf_module_file, pdf_module_entry);
    switch (module.miss) {
    case ModuleEntry::Miss::none:
        break;
    case ModuleEntry::Miss::absent:
        why_not = "no PDF module: " + module.why_not;
        return nullptr;
    case ModuleEntry::Miss::refused:
        why_not = "the PDF module cannot be loaded: " + module.why_not;
        return nullptr;
    case ModuleEntry::Miss::no_entry:
        why_not = "the PDF module " + module.why_not;
        return nullptr;
    }
    PdfModuleStart start;
    void* entry = module.entry;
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
    const PdfModuleStart start = load_module(why_not);
    if (start == nullptr) {
        return nullptr;
    }
    std::unique_ptr<PdfDrawing> drawing(start(&sections, paper, pixel, file));
    if (!drawing) {
        why_not = "out of memory";
    }
    return drawing;
}
