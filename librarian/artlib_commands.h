// artlib's commands: create, add, remove, rename, move, convert and check, each on its library's
// folder locked for it, and each library stored whole or not at all.
#pragma once

#include "artlib_command_line.h"

// Runs the command of a checked command line and gives its exit code; throws Trouble, told once by
// run_artlib, when the work fails, and UsageError for an operand that is no clip number.
int run_artlib_command(const ArtlibOptions& options);
