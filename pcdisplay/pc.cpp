// The emulated PC's video modes and keyboard, and the choice of the display that shows them.
#include "pc.h"

#include "backend.h"
#include "console.h"
#include "displays.h"
#include "key_script.h"
#include "shown_name.h"
#include "snapshot.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The equipment word apart from its video bits: diskette drives installed, one of them.
constexpr std::uint16_t equipment_diskette = 0x0001;

// How long key_pressed waits for a key before it answers no.
constexpr int key_poll_ms = 50;

// What the PC remembers between calls. The mode and palette live here and not in the display, so
// they can be set before a display exists and outlast a change of display. pending_scan carries
// the second half of an extended key from one read_key call to the next.
struct PcState {
    bool started = false;
    bool stop_registered = false;
    bool monochrome = false;
    std::uint8_t mode = mode_text_80x25;
    Palette palette = mode_5_palette;
    std::unique_ptr<DisplayBackend> backend;
    std::string program_name = "pc";
    // The displays handed to pc_start, which the PC starts again from after its display was taken
    // away; the project's own before any was handed over.
    std::span<const BackendEntry> displays = standard_displays();
    std::optional<std::uint8_t> pending_scan;  // second code of an extended key, not yet read
    SnapshotSeries snapshots;
};

PcState& pc()
{
    // Built at the first call, so the functions below can be used before pc_start.
    static PcState state;
    return state;
}

// A setting's value, or an empty string when it is unset.
std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The line quotes the value as it was set, which may hold control bytes: it goes out as shown_name
// shows a name.
[[noreturn]] void refuse_setting(const std::string& line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", shown_name(line).c_str());
    std::exit(2);
}

std::string backend_names(std::span<const BackendEntry> displays)
{
    std::string names;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        if (i > 0) {
            // The last name is joined with "or": three entries read "sdl, terminal or headless".
            names += i + 1 == displays.size() ? " or " : ", ";
        }
        names += displays[i].name;
    }
    return names;
}

const BackendEntry* find_backend(std::span<const BackendEntry> displays, const std::string& name)
{
    for (const BackendEntry& entry : displays) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

// The named display first (when one is named), then the others in the order of the table.
std::vector<const BackendEntry*> backend_order(std::span<const BackendEntry> displays, const BackendEntry* named)
{
    std::vector<const BackendEntry*> order;
    if (named != nullptr) {
        order.push_back(named);
    }
    for (const BackendEntry& entry : displays) {
        // The named display already stands first and is not added twice. It goes in without its
        // suits_unnamed_choice test, which applies only to the others; an entry without a test is
        // added.
        if (&entry != named && (entry.suits_unnamed_choice == nullptr || entry.suits_unnamed_choice())) {
            order.push_back(&entry);
        }
    }
    return order;
}

// With PCDISPLAY unset, the displays that do not suit are passed over without a word; when that
// leaves the one that shows nothing, the line says so, what was missing and how to choose one.
void tell_nothing_shown(std::span<const BackendEntry> displays, const BackendEntry& started)
{
    std::string missing;
    std::string names;
    for (const BackendEntry& entry : displays) {
        if (entry.suits_unnamed_choice != nullptr && !entry.suits_unnamed_choice()) {
            missing += (missing.empty() ? "" : " and ") + std::string(entry.missing != nullptr ? entry.missing : entry.name);
            names += (names.empty() ? "" : " or ") + std::string(entry.name);
        }
    }
    if (!missing.empty() && started.start == start_headless_backend) {
        std::fprintf(stderr, "%s; showing nothing (\"%s\"); set PCDISPLAY=%s to choose one\n", missing.c_str(),
                     started.name, names.c_str());
    }
}

DisplayBackend& display()
{
    // Starts the PC on first use, and again after replace_display_backend was given nullptr, with
    // the name and table kept from before.
    if (!pc().started) {
        const PcState& state = pc();
        pc_start(state.program_name.c_str(), state.displays);
    }
    return *pc().backend;
}

void take_snapshot()
{
    pc().snapshots.take(frame_buffer.data(), pc().palette);
}

// The console's error reports and bells, passed on to the display.
void tell_display_error_line(std::string_view line)
{
    // The listeners stay registered after pc_stop has ended the display, so a report or a bell can
    // arrive when there is none.
    if (pc().backend != nullptr) {
        pc().backend->show_message(line);
    }
}

void tell_display_bell()
{
    if (pc().backend != nullptr) {
        pc().backend->ring_bell();
    }
}

// The display settings, checked before anything is touched: PCDISPLAY (the display named, nullptr
// for none), PCDISPLAY_ADAPTER and each display's own, whichever display is started.
const BackendEntry* check_display_settings(std::span<const BackendEntry> displays, std::string& adapter)
{
    std::string display_name = setting("PCDISPLAY");
    const BackendEntry* named = nullptr;
    if (!display_name.empty()) {
        named = find_backend(displays, display_name);
        if (named == nullptr) {
            refuse_setting("PCDISPLAY: unknown value \"" + display_name + "\" (takes " + backend_names(displays) + ")");
        }
    }

    adapter = setting("PCDISPLAY_ADAPTER");
    if (!adapter.empty() && adapter != "mono" && adapter != "color") {
        refuse_setting("PCDISPLAY_ADAPTER: unknown value \"" + adapter + "\" (takes mono or color)");
    }

    for (const BackendEntry& display : displays) {
        std::string refusal;
        if (display.check_settings != nullptr && !display.check_settings(refusal)) {
            refuse_setting(refusal);
        }
    }
    return named;
}

// What the display is started with: the program's name, the keys of PCDISPLAY_KEYS; and the
// snapshots' folder of PCDISPLAY_SNAPSHOT opened.
DisplaySettings check_run_settings(PcState& state, const char* program_name)
{
    DisplaySettings settings;
    settings.program_name = program_name != nullptr ? program_name : "";
    state.program_name = settings.program_name;
    settings.keys = setting("PCDISPLAY_KEYS");
    KeyScriptError key_error;
    if (!parse_key_script(settings.keys, &key_error)) {
        refuse_setting(describe_key_script_error(key_error));
    }

    std::string snapshot_folder = setting("PCDISPLAY_SNAPSHOT");
    state.snapshots = SnapshotSeries();
    if (!snapshot_folder.empty()) {
        const Outcome<void> opened = state.snapshots.open(snapshot_folder);
        if (!opened) {
            refuse_setting("PCDISPLAY_SNAPSHOT: cannot create folder \"" + snapshot_folder +
                           "\": " + failure_reason(opened.failure()));
        }
    }
    return settings;
}

// The displays tried in order until one starts, each that cannot saying why; the program ends with
// status 2 when none does. Returns how many were tried.
std::size_t start_first_display(PcState& state, const std::vector<const BackendEntry*>& order,
                                const DisplaySettings& settings)
{
    std::size_t tried = 0;
    for (std::size_t i = 0; i < order.size() && state.backend == nullptr; ++i) {
        StartedDisplay started = order[i]->start(settings);
        ++tried;
        if (started) {
            state.backend = std::move(*started);
        } else {
            const std::string& reason = started.failure().detail;
            std::fprintf(stderr, "display \"%s\" cannot start: %s", order[i]->name,
                         reason.empty() ? "no reason given" : reason.c_str());
            if (i + 1 < order.size()) {
                std::fprintf(stderr, "; trying \"%s\"", order[i + 1]->name);
            }
            std::fprintf(stderr, "\n");
        }
    }
    if (state.backend == nullptr) {
        std::exit(2);
    }
    return tried;
}

}  // namespace

void pc_start(const char* program_name, std::span<const BackendEntry> displays)
{
    PcState& state = pc();
    if (state.started) {
        return;
    }
    state.displays = displays;
    // A write past the limit on the size of files fails with EFBIG, which a save reports, instead
    // of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);

    // Every setting is checked before anything is touched.
    std::string adapter;
    const BackendEntry* named = check_display_settings(displays, adapter);
    const DisplaySettings settings = check_run_settings(state, program_name);

    state.monochrome = adapter == "mono";
    std::vector<const BackendEntry*> order = backend_order(displays, named);
    const std::size_t tried = start_first_display(state, order, settings);
    if (named == nullptr && tried == 1) {
        tell_nothing_shown(displays, *order.front());  // the first tried started: nothing was told yet
    }
    state.started = true;
    set_console_listeners({tell_display_error_line, tell_display_bell});
    state.backend->set_mode(state.mode);
    if (!state.stop_registered) {
        std::atexit(pc_stop);
        state.stop_registered = true;
    }
}

void pc_stop()
{
    PcState& state = pc();
    // Destroying the display is what ends it; a second call finds nothing left and does nothing.
    state.backend.reset();
}

std::unique_ptr<DisplayBackend> replace_display_backend(std::unique_ptr<DisplayBackend> backend)
{
    PcState& state = pc();
    // Passing nullptr marks the PC as not started, so the next read_key or key_pressed starts a
    // display again.
    state.started = backend != nullptr;
    // A scan code left over from the old display must not be read as a key of the new one.
    state.pending_scan.reset();
    // After the swap the parameter holds the former display, whose ownership goes to the caller.
    std::swap(state.backend, backend);
    return backend;
}

std::uint16_t equipment_word()
{
    // Gives 0x31 for the monochrome adapter and 0x21 for colour.
    return static_cast<std::uint16_t>(equipment_diskette | (pc().monochrome ? equipment_monochrome : equipment_colour_80));
}

void bios_set_mode(std::uint8_t mode)
{
    PcState& state = pc();
    // Selecting the mode that is already set clears its screen as well. Each mode clears only its
    // own memory; the other keeps its contents.
    if (mode == mode_cga_320x200) {
        frame_buffer.fill(0);
        state.palette = mode_5_palette;
    } else if (mode == mode_text_80x25) {
        for (std::size_t cell = 0; cell < text_screen_size; cell += text_cell_bytes) {
            text_screen[cell] = text_blank_character;
            text_screen[cell + 1] = text_normal_attribute;
        }
    } else {
        // Leaves before the mode is stored, so an unknown number changes neither the state nor the
        // display.
        return;
    }
    state.mode = mode;
    if (state.backend != nullptr) {
        state.backend->set_mode(mode);
    }
}

std::uint8_t current_video_mode() { return pc().mode; }

// Only stores the colours; the display gets them with the next present, in read_key or
// key_pressed.
void set_palette(const Palette& colours) { pc().palette = colours; }

const Palette& current_palette() { return pc().palette; }

int read_key()
{
    DisplayBackend& backend = display();
    PcState& state = pc();
    // Taken on every call, before the wait, so it records the picture the program had drawn when
    // it asked for a key.
    take_snapshot();
    // The second half of an extended key is returned at once, without presenting or waiting: for
    // UP the first call gives 0 and this one 0x48.
    if (state.pending_scan) {
        int scan = *state.pending_scan;
        state.pending_scan.reset();
        return scan;
    }
    backend.present(frame_buffer.data(), state.palette);
    KeyStroke key = backend.wait_key();
    if (key.is_extended()) {
        state.pending_scan = key.scan;
        return key_extended;
    }
    return key.code;
}

bool key_pressed()
{
    DisplayBackend& backend = display();
    PcState& state = pc();
    // A scan code not yet read counts as a waiting key, and the answer then comes without a delay.
    bool waiting = state.pending_scan.has_value();
    if (!waiting) {
        backend.present(frame_buffer.data(), state.palette);
        waiting = backend.key_waiting(key_poll_ms);
    }
    // Only a yes takes a snapshot, so a loop that polls while no key comes takes none.
    if (waiting) {
        take_snapshot();
    }
    return waiting;
}
