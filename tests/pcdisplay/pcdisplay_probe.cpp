// A small program on the emulated PC for the tests: runs the actions named on its command line in
// order and prints what each gives, one line each.
#include "backend.h"
#include "console.h"
#include "displays.h"
#include "pc.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The value is a colour number from 0 to 3; set_pixel does not mask it, so a larger one would
// spill into other bits. The table below must stay equal to drawn_pixels in
// headless_contract_test.cpp, which checks the frame against its own copy.
struct DrawnPixel {
    int x, y, value;
};

// Lopsided on purpose: ink in both banks, at both ends of a raster, and never mirrored.
constexpr DrawnPixel drawn_pixels[] = {
    {0, 0, 1}, {319, 0, 2}, {0, 1, 3}, {1, 1, 2}, {100, 50, 2}, {101, 51, 3}, {318, 199, 1}, {319, 199, 3},
};

// A byte holds several pixels, so the two bits at the shift are cleared before the new value goes
// in and the neighbours are kept. With shift 6 and value 2, 0xFF becomes 0x3F and then 0xBF.
void set_pixel(int x, int y, int value)
{
    PixelLocation where = locate_pixel(x, y);
    std::uint8_t& byte = frame_buffer[where.offset];
    byte = static_cast<std::uint8_t>((byte & ~(3 << where.shift)) | (value << where.shift));
}

// The files mapped into this process (its program and every shared library), each once, in order.
std::vector<std::string> mapped_files()
{
    std::vector<std::string> files;
    std::set<std::string> seen;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // address perms offset device inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device, inode, path;
        fields >> address >> perms >> offset >> device >> inode >> path;
        // Anonymous mappings have no path, and entries such as [heap] do not begin with a slash. A
        // library is mapped in several pieces; insert reports true only for the first, while the
        // vector keeps the order.
        if (!path.empty() && path.front() == '/' && seen.insert(path).second) {
            files.push_back(path);
        }
    }
    return files;
}

const char* line_outcome(LineInput outcome)
{
    switch (outcome) {
    case LineInput::ok: return "ok";
    case LineInput::end_of_input: return "end";
    case LineInput::too_long: return "too_long";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> actions(argv + 1, argv + argc);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        const std::string& action = actions[i];
        // Takes the next word as the action's operand and moves i past it, so the loop does not
        // run it as an action. At the end of the line it gives an empty string.
        auto argument = [&] { return i + 1 < actions.size() ? actions[++i] : std::string(); };
        if (action == "start") {
            pc_start("pcdisplay_probe", standard_displays());
            put_line("started");
        } else if (action == "mode5") {
            bios_set_mode(mode_cga_320x200);
        } else if (action == "mode3") {
            bios_set_mode(mode_text_80x25);
        } else if (action == "draw") {
            for (const DrawnPixel& pixel : drawn_pixels) {
                set_pixel(pixel.x, pixel.y, pixel.value);
            }
        } else if (action == "fill") {
            // Base 0 lets the operand be written as 0xAA or 170; the cast keeps the low byte.
            frame_buffer.fill(static_cast<std::uint8_t>(std::strtol(argument().c_str(), nullptr, 0)));
        } else if (action == "palette") {
            // The snapshot test holds the same four colours as its chosen palette, so change both
            // together.
            set_palette({{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}}});
        } else if (action == "equipment") {
            put_formatted("equipment 0x%04x\n", equipment_word());
        } else if (action == "key") {
            put_formatted("key %d\n", read_key());
        } else if (action == "pressed") {
            put_formatted("pressed %d\n", key_pressed() ? 1 : 0);
        } else if (action == "readline") {
            std::size_t size = std::strtoul(argument().c_str(), nullptr, 10);
            // The extra byte gives a valid pointer even for size 0, and the X filling makes bytes
            // that read_line leaves alone visible. For size 0 the buffer is not printed, as it may
            // hold no terminator.
            std::vector<char> buffer(size + 1, 'X');
            LineInput outcome = read_line(buffer.data(), size);
            put_formatted("line %s [%s]\n", line_outcome(outcome), size > 0 ? buffer.data() : "");
        } else if (action == "run") {
            int result = run_command(argument().c_str());
            put_formatted("result %d\n", result);
        } else if (action == "bell") {
            // No newline follows, so a test can see whether the bell falls between the two words.
            put_formatted("before");
            sound_bell();
            put_line("after");
        } else if (action == "ring") {
            sound_bell();
        } else if (action == "maps") {
            for (const std::string& file : mapped_files()) {
                put_formatted("mapped %s\n", file.c_str());
            }
        } else if (action == "vanish") {
            std::_Exit(0);  // nothing that waits in a buffer goes out
        } else if (action == "error") {
            put_formatted("pending output ");
            // Set after the output call, which could itself change errno.
            errno = ENOENT;
            report_error(argument().c_str());
        } else {
            // The actions before the unknown one have already run by now.
            std::fprintf(stderr, "pcdisplay_probe: unknown action %s\n", action.c_str());
            return 1;
        }
    }
    return 0;
}
