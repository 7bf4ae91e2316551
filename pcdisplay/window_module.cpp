// Finding and loading the display modules (the window's, the terminal's pixels), and starting the
// window display through its module.
#include "window_module.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "loaded_module.h"
#include "terminal_keys.h"

#ifndef PCDISPLAY_MODULE_DIR
#error "PCDISPLAY_MODULE_DIR names the folder the window module is installed in"
#endif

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

std::vector<std::string> window_module_folders()
{
    std::vector<std::string> folders;
    char program[PATH_MAX];
    ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size > 0) {
        std::string path(program, static_cast<std::size_t>(size));
        std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            folders.push_back(slash == 0 ? "/" : path.substr(0, slash));
        }
    }
    folders.emplace_back(PCDISPLAY_MODULE_DIR);
    return folders;
}

void* load_display_module(const std::vector<std::string>& folders, const char* file, const char* entry,
                          std::string& why_not)
{
    std::string not_found;
    for (const std::string& folder : folders) {
        const ModuleOpening module = load_checked_module(folder, file);
        if (module.handle == nullptr) {
            if (!module.absent) {
                // The module is there, but it is refused, or it or a library it needs cannot be
                // loaded: that is the reason, not the other folders.
                why_not = module.why_not;
                return nullptr;
            }
            not_found += (not_found.empty() ? "" : "; ") + module.why_not;
            continue;
        }
        // The module stays loaded for as long as the program runs: a display it started may live
        // until the very end.
        void* found = dlsym(module.handle, entry);
        if (found == nullptr) {
            why_not = module.path + " has no " + entry;
        }
        return found;
    }
    why_not = not_found.empty() ? std::string("no folder to look in") : not_found;
    return nullptr;
}

WindowModuleStart load_window_module(const std::vector<std::string>& folders, std::string& why_not)
{
    void* entry = load_display_module(folders, window_module_file, window_module_entry, why_not);
    if (entry == nullptr) {
        why_not = "no window module: " + why_not;
        return nullptr;
    }
    WindowModuleStart start;
    static_assert(sizeof start == sizeof entry);
    std::memcpy(&start, &entry, sizeof start);
    return start;
}

std::unique_ptr<DisplayBackend> start_window_module(const DisplaySettings& settings, std::string& why_not)
{
    WindowModuleStart start = load_window_module(window_module_folders(), why_not);
    if (start == nullptr) {
        return nullptr;
    }
    // The window shows the graphics screen only: the text screen's keys are the console's, from
    // standard input as a terminal gives them.
    DisplaySettings window_settings = settings;
    window_settings.read_console_key = read_console_key;
    window_settings.console_key_waiting = console_key_waiting;
    return std::unique_ptr<DisplayBackend>(start(&window_settings, &why_not));
}
