// The window display: the graphics screen in a window of its own, drawn with SDL2. Built as the
// window module (see window_module.h), apart from the programs.
#pragma once

#include "backend.h"
#include "keys.h"
#include "screen_fit.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The scale the window opens at on a desktop whose free area is width x height: the largest whose
// window (the picture and the status line below it) leaves room for the window's title bar, at
// least 1.
int opening_scale(int width, int height);

// The window of width x height: the status line along its bottom, its text text_scale times the
// font's size, and above it the picture, as fit_screen places the monitor's shape there.
struct WindowLayout {
    ScreenArea picture;
    ScreenArea status;
    int text_scale = 1;
    friend bool operator==(const WindowLayout&, const WindowLayout&) = default;
};
WindowLayout lay_out_window(int width, int height);

// The size of the window at a scale of the picture: the picture and the status line below it.
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize window_size_at(int scale);

// The colours of the status line: its text on its ground, and the two swapped while the bell's
// visible sign is on.
inline constexpr Rgb status_ground{0, 0, 0};
inline constexpr Rgb status_ink{192, 192, 192};

// Paints the status line of layout into pixels (0RGB, pitch pixels a row, the whole window): line
// as status_text shows it, as many characters as fit after a margin of half a character, in the
// font text_scale times as large; bell_sign swaps ink and ground.
void paint_status_line(std::uint32_t* pixels, int pitch, const WindowLayout& layout, std::string_view line,
                       bool bell_sign);

// The PC key for a key that text input does not give: Enter, Esc, Backspace, Tab, the cursor and
// editing keys, F1 to F10, Ctrl with a letter, and the keypad's cursor keys with Num Lock off. sym is
// an SDL_Keycode and modifiers its SDL_Keymod.
std::optional<KeyStroke> key_for_sdl_key(std::int32_t sym, std::uint16_t modifiers);

// The PC keys of typed text (UTF-8): each printable ASCII character as typed; others give none.
std::vector<KeyStroke> keys_for_sdl_text(const char* text);

// The picture goes in the window as fit_screen(width, height, monitor_shape) places it.

StartedDisplay start_sdl_backend(const DisplaySettings& settings);
