// A small program that shows a known picture on the graphics screen and prints the keys it reads,
// for the tests and the idle benchmark of the real displays.
//
//   display_probe [own-displays | dead-displays] [poll] [palette] [exit] [throw] [crash] [bell] [flood]
//
// own-displays: chooses from a table of its own, two headless displays named "quiet" and "still",
//          instead of the project's displays; "still" has a setting of its own,
//          DISPLAY_PROBE_STILL, which takes "ok" only
// dead-displays: chooses from a table of two displays that never start, "broken" (which says
//          "no such screen") and "mute" (which gives no reason)
// poll:    waits with key_pressed, as a viewer does, before each read_key
// palette: shows the picture in four colours of its own instead of mode 5's
// exit:    ends with exit code 3 after the first key, still in mode 5, as a program failing would
// throw:   after the first key throws an exception that nothing catches, still in mode 5
// crash:   after the first key writes where there is no memory, still in mode 5
// bell:    rings the bell (BEL on standard output) after the line of each key
// flood:   right after "graphics on" writes flood_lines lines "flood NNNNNN" (from 000000) on
//          standard output, far more than a pipe holds
// endless: with flood, makes the file "flooded" once those lines are written and then goes on
//          writing such lines for ever
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>

#include "backend.h"
#include "displays.h"
#include "keys.h"
#include "pc.h"

namespace {

// The colours that "palette" selects: none of them in mode 5's own palette.
const Palette probe_palette{{
    {0, 0, 170},
    {170, 85, 0},
    {85, 255, 85},
    {255, 255, 85},
}};

// A picture that no mirror, flip or bank swap leaves the same, with all four colours on even and
// odd rasters: diagonal bands, a solid block in the top left corner only, and a stripe on the odd
// rasters of the right edge.
int probe_pixel(int x, int y)
{
    if (x < 40 && y < 20) {
        return 3;
    }
    if (x >= 300 && y % 2 == 1) {
        return 1;
    }
    return (x / 10 + y / 5) % 4;
}

void draw_probe_picture()
{
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            PixelLocation at = locate_pixel(x, y);
            frame_buffer[at.offset] = static_cast<std::uint8_t>(
                (frame_buffer[at.offset] & ~(3 << at.shift)) | (probe_pixel(x, y) << at.shift));
        }
    }
}

constexpr int flood_lines = 200000;

// The "still" display's own setting, DISPLAY_PROBE_STILL: unset or "ok".
bool check_still_setting(std::string& refusal)
{
    const char* value = std::getenv("DISPLAY_PROBE_STILL");
    if (value == nullptr || std::strcmp(value, "ok") == 0) {
        return true;
    }
    refusal = std::string("DISPLAY_PROBE_STILL: unknown value \"") + value + "\" (takes ok)";
    return false;
}

const BackendEntry own_displays[] = {
    {"quiet", start_headless_backend, nullptr},
    {"still", start_headless_backend, nullptr, nullptr, check_still_setting},
};

StartedDisplay start_broken(const DisplaySettings&)
{
    return display_not_started("no such screen");
}

StartedDisplay start_mute(const DisplaySettings&)
{
    return display_not_started("");
}

const BackendEntry dead_displays[] = {
    {"broken", start_broken, nullptr},
    {"mute", start_mute, nullptr},
};

// Writes into a page that may not be written: the program's own fault, not a signal sent to it.
void crash()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) {
        *static_cast<volatile char*>(page) = 1;
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    const char* table = argc > 1 ? argv[1] : "";
    pc_start("display_probe", std::strcmp(table, "own-displays") == 0    ? std::span<const BackendEntry>(own_displays)
                              : std::strcmp(table, "dead-displays") == 0 ? std::span<const BackendEntry>(dead_displays)
                                                                         : standard_displays());
    bool poll = false;
    bool own_palette = false;
    bool exit_in_graphics = false;
    bool throw_in_graphics = false;
    bool crash_in_graphics = false;
    bool bell = false;
    bool flood = false;
    bool endless = false;
    for (int i = 1; i < argc; ++i) {
        poll = poll || std::strcmp(argv[i], "poll") == 0;
        own_palette = own_palette || std::strcmp(argv[i], "palette") == 0;
        exit_in_graphics = exit_in_graphics || std::strcmp(argv[i], "exit") == 0;
        throw_in_graphics = throw_in_graphics || std::strcmp(argv[i], "throw") == 0;
        crash_in_graphics = crash_in_graphics || std::strcmp(argv[i], "crash") == 0;
        bell = bell || std::strcmp(argv[i], "bell") == 0;
        flood = flood || std::strcmp(argv[i], "flood") == 0;
        endless = endless || std::strcmp(argv[i], "endless") == 0;
    }

    bios_set_mode(mode_cga_320x200);
    if (own_palette) {
        set_palette(probe_palette);
    }
    draw_probe_picture();
    std::printf("graphics on\n");
    for (int line = 0; flood && line < flood_lines; ++line) {
        std::printf("flood %06d\n", line);
    }
    if (flood && endless) {
        std::fflush(stdout);
        if (std::FILE* flooded = std::fopen("flooded", "w")) {
            std::fclose(flooded);
        }
        for (long line = flood_lines;; ++line) {
            std::printf("flood %06ld\n", line);
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "a message on the error stream\n");

    for (;;) {
        if (poll) {
            while (!key_pressed()) {
            }
        }
        int code = read_key();
        std::printf("key %d", code);
        if (code == key_extended) {
            std::printf(" %d", read_key());
        }
        std::printf("\n");
        if (bell) {
            std::printf("\a");
        }
        std::fflush(stdout);
        if (throw_in_graphics) {
            throw std::runtime_error("thrown in mode 5");
        }
        if (crash_in_graphics) {
            crash();
        }
        if (exit_in_graphics) {
            std::printf("leaving without mode 3\n");  // left in the buffer for exit to flush
            std::exit(3);
        }
        if (code == key_esc) {
            break;
        }
    }

    bios_set_mode(mode_text_80x25);
    std::printf("text again\n");
    return 0;
}
