// What the terminal display draws with: its setting (PCDISPLAY_TERMINAL), and the pixel module with
// the protocol it draws in where the terminal takes one.
#pragma once

#include "backend_terminal.h"

// How the display draws: the setting, and the pixel module with the protocol it draws in, if any.
struct TerminalDrawingChoice {
    TerminalDrawing drawing = TerminalDrawing::automatic;
    const TerminalPixels* pixels = nullptr;
    PixelProtocol protocol = PixelProtocol::none;
    BlockSymbols symbols = BlockSymbols::quadrants;   // in cells smaller than full size
};

// What the terminal display draws with on tty: PCDISPLAY_TERMINAL, and where it names a protocol or
// leaves the choice open, the pixel module. Unset, the module is loaded only where the terminal tells
// its size in pixels, which a picture in pixels needs, and not behind tmux or screen; chafa's
// database of terminals decides from the environment, asking the terminal nothing. A protocol named
// that cannot be drawn says why in one line, and the terminal is drawn in character cells.
TerminalDrawingChoice choose_drawing(int tty);
