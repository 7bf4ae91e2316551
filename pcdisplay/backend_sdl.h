// The window display: the graphics screen in a window of its own, drawn with SDL2.
#pragma once

#include "backend.h"
#include "keys.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the picture goes in a window's drawing area of width x height pixels.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The 320 x 200 screen as a 4:3 monitor shows it (each pixel 1.2 times as tall as wide), at the
// largest whole scale that fits (320 s x 240 s), centred; smaller than scale 1 only when the window
// is, then as large as fits in the same shape.
WindowPlacement place_in_window(int width, int height);

// The scale the window opens at on a desktop whose free area is width x height: the largest that
// leaves room for the window's title bar, at least 1.
int opening_scale(int width, int height);

// The PC key for a key that text input does not give: Enter, Esc, Backspace, Tab, the cursor and
// editing keys, F1 to F10, Ctrl with a letter, and the keypad's cursor keys with Num Lock off. sym is
// an SDL_Keycode and modifiers its SDL_Keymod.
std::optional<KeyStroke> key_for_sdl_key(std::int32_t sym, std::uint16_t modifiers);

// The PC keys of typed text (UTF-8): each printable ASCII character as typed; others give none.
std::vector<KeyStroke> keys_for_sdl_text(const char* text);

// True when a display server is named (DISPLAY or WAYLAND_DISPLAY is set and not empty).
bool display_server_named();

std::unique_ptr<DisplayBackend> start_sdl_backend(const DisplaySettings& settings, std::string& why_not);
