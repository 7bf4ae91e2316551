// artexport's work, as the options ask: one library alone, with its sheet planned before anything
// is written, or a run of several (several_libraries): several named, a folder, an archive or a disk image.
#include "library_export.h"

#include <sys/stat.h>
#include <utility>

#include "catalogue_sheet.h"
#include "library_folders.h"
#include "library_run.h"
#include "several_libraries.h"

int run_export(const ExportOptions& options)
{
    if (options.libraries.size() > 1 || options.json || is_folder(options.library)) {
        return export_several(options);
    }
    // A file that opens as no library by its name may be an archive or a disk image of several.
    struct stat file {};
    if (stat(options.library.c_str(), &file) == 0 && S_ISREG(file.st_mode) && !opens_by_name(options.library)) {
        ContainerSearch search = search_container_file(options.library);
        if (search.is_container) {
            SearchedContainers searched;
            searched.emplace(options.library, std::move(search));
            return export_several(options, std::move(searched));
        }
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
