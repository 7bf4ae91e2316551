// The window display as a module of its own (pcdisplay-window.so, linked to SDL2), loaded with dlopen
// only when the window is tried, so that a program that shows no window maps no display library and
// starts where SDL2 is not installed.
#pragma once

#include "backend.h"

#include <memory>
#include <string>
#include <vector>

// The module's file name, looked for where every module is (module_folders() of loaded_module.h).
inline constexpr const char* window_module_file = "pcdisplay-window.so";

// The one function the module exports: starts the window display, or returns nullptr and says why in
// why_not. The caller owns the display it returns. Everything the module needs of the program comes
// through settings; its name carries the version of this interface, and so its form stays as it is
// (start_window_module turns its answer into a StartedDisplay).
// Version 2: the display is also told of the program's error reports and bells (show_message and
// ring_bell of DisplayBackend).
#define PCDISPLAY_WINDOW_ENTRY pcdisplay_window_start_v2
inline constexpr const char* window_module_entry = "pcdisplay_window_start_v2";
using WindowModuleStart = DisplayBackend* (*)(const DisplaySettings* settings, std::string* why_not);
extern "C" DisplayBackend* PCDISPLAY_WINDOW_ENTRY(const DisplaySettings* settings, std::string* why_not);

// True when a display server is named (DISPLAY or WAYLAND_DISPLAY is set and not empty).
bool display_server_named();

// Loads the module from the first of folders that holds it and returns its entry. Fails when none
// holds it, or when the one found cannot be loaded (a library it needs, SDL2, is missing) or has no
// entry: the loader's failure (load_module_entry), its detail "no window module: " and the loader's
// own words.
Outcome<WindowModuleStart> load_window_module(const std::vector<std::string>& folders);

// The "sdl" display of the table: the module loaded from module_folders() and started.
StartedDisplay start_window_module(const DisplaySettings& settings);
