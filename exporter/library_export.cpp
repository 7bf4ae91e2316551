// artexport's work, as the options ask: one library alone, with its sheet planned before anything
// is written, or a run of several (several_libraries).
#include "library_export.h"

#include "catalogue_sheet.h"
#include "library_folders.h"
#include "library_run.h"
#include "several_libraries.h"

int run_export(const ExportOptions& options)
{
    if (options.libraries.size() > 1 || options.json || is_folder(options.library)) {
        return export_several(options);
    }
    if (options.sheet.empty()) {
        return LibraryRun(options).run();
    }
    CatalogueSheet sheet(options);
    LibraryRun library(options);
    if (!library.prepare(&sheet) || !sheet.start()) {
        return exit_trouble;
    }
    return library.run(&sheet, true);
}
