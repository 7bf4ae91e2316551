// What PCDISPLAY_TERMINAL names: how the terminal display draws the screen. Header only: the table
// of displays hands the check of the setting to the PC, which makes it with its own settings.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

// How the terminal display draws the screen, as PCDISPLAY_TERMINAL names it.
enum class TerminalDrawing {
    automatic,   // unset: the terminal's pixel protocol where one is known, else character cells
    kitty,
    sixel,
    iterm,
    symbols,     // character cells in quadrant symbols, every one-pixel line kept at any size
    sextants,    // as symbols, in sextants: two by three blocks a cell
    halfblocks,  // character cells, one column a pixel and two pixels a row: exact at full size
};

// What PCDISPLAY_TERMINAL takes, as a refusal of another value names it.
inline constexpr const char* terminal_drawing_values = "kitty, sixel, iterm, symbols, sextants or halfblocks";

// The drawing a PCDISPLAY_TERMINAL value names (empty: automatic); nullopt for one it does not take.
inline std::optional<TerminalDrawing> parse_terminal_drawing(std::string_view value)
{
    struct Named {
        std::string_view name;
        TerminalDrawing drawing;
    };
    static constexpr Named names[] = {
        {"", TerminalDrawing::automatic},      {"kitty", TerminalDrawing::kitty},
        {"sixel", TerminalDrawing::sixel},     {"iterm", TerminalDrawing::iterm},
        {"symbols", TerminalDrawing::symbols}, {"sextants", TerminalDrawing::sextants},
        {"halfblocks", TerminalDrawing::halfblocks},
    };
    for (const Named& n : names) {
        if (n.name == value) {
            return n.drawing;
        }
    }
    return std::nullopt;
}

// The terminal display's settings check (BackendEntry::check_settings): PCDISPLAY_TERMINAL, unset or
// a value that parse_terminal_drawing takes.
inline bool check_terminal_drawing_setting(std::string& refusal)
{
    const char* value = std::getenv("PCDISPLAY_TERMINAL");
    const std::string terminal = value == nullptr ? std::string() : std::string(value);
    if (parse_terminal_drawing(terminal)) {
        return true;
    }
    refusal = "PCDISPLAY_TERMINAL: unknown value \"" + terminal + "\" (takes " + terminal_drawing_values + ")";
    return false;
}
