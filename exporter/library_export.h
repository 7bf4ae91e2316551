// artexport's work: reads a clip library once from its first clip to its end, and lists the clips,
// writes each to files of its own, or draws the catalogue sheet.
#pragma once

#include "export_options.h"

inline constexpr int exit_done = 0;
inline constexpr int exit_trouble = 1;  // a clip not written, a library not found or damaged
inline constexpr int exit_usage = 2;

// Does what the options ask and returns the exit code.
int run_export(const ExportOptions& options);
