// Loading the window's module and starting the window display through it.
#include "window_module.h"

#include <cstdlib>
#include <cstring>

#include "loaded_module.h"
#include "terminal_keys.h"

bool display_server_named()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

Outcome<WindowModuleStart> load_window_module(const std::vector<std::string>& folders)
{
    const Outcome<void*> module = load_module_entry(folders, window_module_file, window_module_entry);
    if (!module) {
        Failure failure = module.failure();
        failure.detail = "no window module: " + failure.detail;
        return failure;
    }
    void* entry = *module;
    WindowModuleStart start;
    static_assert(sizeof start == sizeof entry);
    std::memcpy(&start, &entry, sizeof start);
    return start;
}

StartedDisplay start_window_module(const DisplaySettings& settings)
{
    const Outcome<WindowModuleStart> start = load_window_module(module_folders());
    if (!start) {
        return start.failure();
    }
    // The window shows the graphics screen only: the text screen's keys are the console's, from
    // standard input as a terminal gives them.
    DisplaySettings window_settings = settings;
    window_settings.read_console_key = read_console_key;
    window_settings.console_key_waiting = console_key_waiting;
    // The module's entry answers in the form of its interface: a display, or nullptr and the words.
    std::string why_not;
    std::unique_ptr<DisplayBackend> started((*start)(&window_settings, &why_not));
    if (started == nullptr) {
        return display_not_started(why_not);
    }
    return started;
}
