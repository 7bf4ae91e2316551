// A run of several libraries, or of the libraries of a folder, an archive or a disk image: each
// library's files in a folder of its own under the run's, one sheet and one gallery page of them
// all, each library under its heading.
#pragma once

#include "export_options.h"
#include "library_folders.h"

// Exports every library the options name and gives the exit code; searched holds the archives and
// disk images among them searched already.
int export_several(const ExportOptions& options, SearchedContainers searched = {});
