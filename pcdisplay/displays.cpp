// The displays the programs choose from.
#include "displays.h"

#include "backend_terminal.h"
#include "terminal_drawing.h"
#include "window_module.h"

namespace {

// Headless has a null test and no reason text, as it needs neither a display server nor a
// terminal.
const BackendEntry displays[] = {
    {"sdl", start_window_module, display_server_named, "no window (DISPLAY and WAYLAND_DISPLAY are unset)"},
    {"terminal", start_terminal_backend, standard_streams_are_terminals,
     "no terminal (standard input and output are not both terminals)", check_terminal_drawing_setting},
    {"headless", start_headless_backend, nullptr},
};

}  // namespace

std::span<const BackendEntry> standard_displays()
{
    // The span points into the static array, so it stays valid after the return.
    return displays;
}
