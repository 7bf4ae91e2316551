// The window display: the graphics screen in a window of its own, drawn with SDL2. Built as the
// window module (see window_module.h), apart from the programs.
#pragma once

#include "backend.h"
#include "keys.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The scale the window opens at on a desktop whose free area is width x height: the largest that
// leaves room for the window's title bar, at least 1.
int opening_scale(int width, int height);

// The PC key for a key that text input does not give: Enter, Esc, Backspace, Tab, the cursor and
// editing keys, F1 to F10, Ctrl with a letter, and the keypad's cursor keys with Num Lock off. sym is
// an SDL_Keycode and modifiers its SDL_Keymod.
std::optional<KeyStroke> key_for_sdl_key(std::int32_t sym, std::uint16_t modifiers);

// The PC keys of typed text (UTF-8): each printable ASCII character as typed; others give none.
std::vector<KeyStroke> keys_for_sdl_text(const char* text);

// The picture goes in the window as fit_screen(width, height, monitor_shape) places it.

std::unique_ptr<DisplayBackend> start_sdl_backend(const DisplaySettings& settings, std::string& why_not);
