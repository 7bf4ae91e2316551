// Loading the PDF module and starting a sheet's drawing through it.
#include "pdf_sheet.h"

#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "loaded_module.h"

#ifndef ARTEXPORT_PDF_MODULE_DIR
#define ARTEXPORT_PDF_MODULE_DIR ""
#endif

namespace {

// The running program's own folder, then the folder the module is installed in.
std::vector<std::string> module_folders()
{
    std::vector<std::string> folders;
    char program[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size > 0) {
        const std::string path(program, static_cast<std::size_t>(size));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            folders.push_back(slash == 0 ? "/" : path.substr(0, slash));
        }
    }
    if (ARTEXPORT_PDF_MODULE_DIR[0] != '\0') {
        folders.emplace_back(ARTEXPORT_PDF_MODULE_DIR);
    }
    return folders;
}

// The module's entry, loaded once and kept for as long as the program runs.
PdfModuleStart load_module(std::string& why_not)
{
    std::string not_found;
    for (const std::string& folder : module_folders()) {
        const ModuleOpening module = load_checked_module(folder, pdf_module_file);
        if (module.handle == nullptr) {
            if (!module.absent) {
                why_not = "the PDF module cannot be loaded: " + module.why_not;
                return nullptr;
            }
            not_found += (not_found.empty() ? "" : "; ") + module.why_not;
            continue;
        }
        void* entry = dlsym(module.handle, pdf_module_entry);
        if (entry == nullptr) {
            why_not = "the PDF module " + module.path + " has no " + pdf_module_entry;
            return nullptr;
        }
        PdfModuleStart start;
        static_assert(sizeof start == sizeof entry);
        std::memcpy(&start, &entry, sizeof start);
        return start;
    }
    why_not = "no PDF module: " + (not_found.empty() ? std::string("no folder to look in") : not_found);
    return nullptr;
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

std::unique_ptr<PdfDrawing> start_pdf_sheet(const std::vector<SheetSection>& sections, Paper paper, int dpi, int file,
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
    std::unique_ptr<PdfDrawing> drawing(start(&sections, paper, dpi, file));
    if (!drawing) {
        why_not = "out of memory";
    }
    return drawing;
}
