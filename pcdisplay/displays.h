// The displays the programs choose from, handed to pc_start.
#pragma once

#include <span>

#include "backend.h"

// The window (a module of its own, loaded only when it is tried), the terminal and headless, in
// the order they are tried when PCDISPLAY names none. Headless always starts, so it comes last.
std::span<const BackendEntry> standard_displays();
