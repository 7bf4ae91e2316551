// The terminal display's pixels as a module of its own (pcdisplay-pixels.so, linked to libchafa),
// loaded with dlopen only when the terminal display may draw pixels, so that the programs link no
// display library and start where libchafa is not installed. The module tells which pixel protocol
// the terminal takes, from chafa's database of terminals, and writes a picture in that protocol.
#pragma once

#include <cstdint>
#include <string>

// The module's file name, looked for where the window module is (module_folders() of loaded_module.h).
inline constexpr const char* terminal_pixels_file = "pcdisplay-pixels.so";

// How a terminal is told a picture of pixels.
enum class PixelProtocol : int {
    none = 0,   // it is not: character cells only
    kitty = 1,  // the kitty graphics protocol
    sixel = 2,  // DEC sixel graphics
    iterm = 3,  // iTerm2's inline images
};

// What the module does.
struct TerminalPixels {
    // The protocol that the terminal of this environment (NAME=VALUE strings, ending with a null)
    // takes, from what its variables (TERM, TERM_PROGRAM, KITTY_WINDOW_ID, ...) say; none when they
    // name no terminal known to take one. Asks the terminal nothing.
    PixelProtocol (*detect)(char** environment);

    // The escape sequences that draw a picture of width x height pixels (8-bit red, green, blue
    // and alpha, row after row) with its top-left corner at the cursor, pixel for pixel, in
    // protocol. For kitty and iterm, width and height are whole multiples of cell_width and
    // cell_height, the terminal's cell in pixels; for sixel, height is a multiple of 6. False, with
    // out left empty, when the picture cannot be written.
    bool (*encode)(PixelProtocol protocol, const std::uint8_t* rgba, int width, int height, int cell_width,
                   int cell_height, std::string* out);
};

// The one function the module exports: its table. The name carries the version of this interface.
#define PCDISPLAY_PIXELS_ENTRY pcdisplay_terminal_pixels_v1
inline constexpr const char* terminal_pixels_entry = "pcdisplay_terminal_pixels_v1";
using TerminalPixelsEntry = const TerminalPixels* (*)();
extern "C" const TerminalPixels* PCDISPLAY_PIXELS_ENTRY();
