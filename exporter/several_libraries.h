// A run of several libraries, or of the libraries of a folder: each library's files in a folder of
// its own under the run's, one sheet and one gallery page of them all, each library under its
// heading.
#pragma once

#include "export_options.h"

// Exports every library the options name and gives the exit code.
int export_several(const ExportOptions& options);
