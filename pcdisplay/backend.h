// The seam between the emulated PC and whatever shows it: a window, a terminal or nothing at all.
#pragma once

#include "keys.h"
#include "outcome.h"
#include "pc.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // The program switched to mode 5 (graphics) or mode 3 (text).
    virtual void set_mode(std::uint8_t mode) = 0;

    // Shows the frame buffer in the given colours. Called whenever the program waits for a key.
    virtual void present(const std::uint8_t* frame, const Palette& colours) = 0;

    // Blocks until a key is pressed and returns it. A backend that can give no more keys (its script
    // has run out, its window was closed) returns ESC.
    virtual KeyStroke wait_key() = 0;

    // True when a key is waiting, without taking it. Waits at most timeout_ms for one, blocking
    // rather than spinning.
    virtual bool key_waiting(int timeout_ms) = 0;

    // The program reported an error (the line it wrote to standard error, without its newline) or
    // rang the bell; both have gone out on their streams already. A display that tells them beside
    // the picture takes them here; the others, and one that reads the streams itself, leave them.
    virtual void show_message(std::string_view line) { (void)line; }
    virtual void ring_bell() {}
};

// Settings shared by every backend.
struct DisplaySettings {
    std::string program_name;
    std::string keys;            // PCDISPLAY_KEYS, for the headless display
    // The keys of the text screen for a display that shows only the graphics screen: from standard
    // input, as the console reads them. The window module has them from here (start_window_module
    // puts them in), so that the keys waiting on standard input are kept in one place, the program's.
    KeyStroke (*read_console_key)() = nullptr;
    bool (*console_key_waiting)(int timeout_ms) = nullptr;
};

// A display started, or why it cannot start: a failure of no file whose detail says it, told by
// pc_start as "display "NAME" cannot start: DETAIL".
using StartedDisplay = Outcome<std::unique_ptr<DisplayBackend>>;

// A failure to start a display, in these words.
inline StartedDisplay display_not_started(std::string why)
{
    return detail_failure("", std::move(why));
}

// One entry of the table of backends: its name in PCDISPLAY and how to start it.
struct BackendEntry {
    const char* name;
    StartedDisplay (*start)(const DisplaySettings& settings);
    // When PCDISPLAY names no display, only those that suit the setting are tried (nullptr: all do).
    bool (*suits_unnamed_choice)() = nullptr;
    // What is missing when it does not suit, as "no window (...)", told when nothing is shown for it.
    const char* missing = nullptr;
    // The display's own settings, checked by pc_start with the PC's before anything is shown, whether
    // or not this display is the one started (nullptr: it has none). False refuses a value, and
    // refusal is then the one line that tells it ("SETTING: unknown value ...").
    bool (*check_settings)(std::string& refusal) = nullptr;
};

StartedDisplay start_headless_backend(const DisplaySettings& settings);

// Puts a display in place of the one started and returns the one it replaces; the tests use it to
// drive the keyboard. A null display makes the next use of the PC start one from the settings again.
std::unique_ptr<DisplayBackend> replace_display_backend(std::unique_ptr<DisplayBackend> backend);
