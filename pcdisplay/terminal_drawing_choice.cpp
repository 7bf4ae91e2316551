// The choice of what the terminal display draws with: the setting, the terminal's environment, and
// the pixel module, loaded from where every module is looked for.
#include "terminal_drawing_choice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "loaded_module.h"

namespace {

// The pixel module's table, loaded from where every module is looked for; the loader's failure
// (load_module_entry) when it cannot be had.
Outcome<const TerminalPixels*> load_terminal_pixels()
{
    const Outcome<void*> module = load_module_entry(module_folders(), terminal_pixels_file, terminal_pixels_entry);
    if (!module) {
        return module.failure();
    }
    void* entry = *module;
    TerminalPixelsEntry table;
    static_assert(sizeof table == sizeof entry);
    std::memcpy(&table, &entry, sizeof table);
    return table();
}

const char* protocol_name(TerminalDrawing drawing)
{
    switch (drawing) {
    case TerminalDrawing::kitty: return "kitty";
    case TerminalDrawing::sixel: return "sixel";
    case TerminalDrawing::iterm: return "iterm";
    default: return "";
    }
}

// Whether the program runs in tmux or screen: they pass on the outer terminal's environment (and
// tmux its size in pixels), but draw no picture sent to them as it stands.
bool behind_a_multiplexer()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    const char* term = std::getenv("TERM");
    const std::string_view kind = term != nullptr ? term : "";
    return set("TMUX") || set("STY") || kind.starts_with("tmux") || kind.starts_with("screen");
}

}  // namespace

TerminalDrawingChoice choose_drawing(int tty)
{
    TerminalDrawingChoice choice;
    const char* setting = std::getenv("PCDISPLAY_TERMINAL");
    choice.drawing = parse_terminal_drawing(setting != nullptr ? setting : "").value_or(TerminalDrawing::automatic);
    const bool shows_sextants = terminal_shows_sextants(std::getenv("TERM"), std::getenv("LC_ALL"),
                                                        std::getenv("LC_CTYPE"), std::getenv("LANG"));
    choice.symbols = draws_sextants(choice.drawing, shows_sextants) ? BlockSymbols::sextants : BlockSymbols::quadrants;
    winsize ws{};
    const bool pixels_told = ioctl(tty, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel != 0 && ws.ws_ypixel != 0;
    std::string cannot_draw;
    switch (choice.drawing) {
    case TerminalDrawing::automatic:
        if (pixels_told && !behind_a_multiplexer()) {
            const Outcome<const TerminalPixels*> pixels = load_terminal_pixels();
            if (pixels) {
                choice.pixels = *pixels;
                choice.protocol = choice.pixels->detect(environ);
            }
        }
        break;
    case TerminalDrawing::kitty:
    case TerminalDrawing::sixel:
    case TerminalDrawing::iterm:
        if (const Outcome<const TerminalPixels*> pixels = load_terminal_pixels(); !pixels) {
            cannot_draw = "no pixel module: " + pixels.failure().detail;
        } else {
            choice.pixels = *pixels;
            choice.protocol = choice.drawing == TerminalDrawing::kitty   ? PixelProtocol::kitty
                              : choice.drawing == TerminalDrawing::sixel ? PixelProtocol::sixel
                                                                         : PixelProtocol::iterm;
            if (!pixels_told) {
                cannot_draw = "the terminal does not tell its size in pixels";
            }
        }
        if (!cannot_draw.empty()) {
            std::fprintf(stderr, "PCDISPLAY_TERMINAL=%s cannot be drawn: %s; drawing character cells\n",
                         protocol_name(choice.drawing), cannot_draw.c_str());
        }
        break;
    case TerminalDrawing::symbols:
    case TerminalDrawing::sextants:
    case TerminalDrawing::halfblocks:
        break;
    }
    return choice;
}
