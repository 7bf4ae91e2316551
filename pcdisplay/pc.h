// The emulated PC: video modes, the CGA frame buffer, the text screen and the keyboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc_layout.h"

// ---- Video modes -------------------------------------------------------------------------------

inline constexpr std::uint8_t mode_text_80x25 = 3;
inline constexpr std::uint8_t mode_cga_320x200 = 5;

// Bits 4 and 5 of the equipment word: the initial video mode. Both set means monochrome.
inline constexpr std::uint16_t equipment_video_mask = 0x30;
inline constexpr std::uint16_t equipment_monochrome = 0x30;
inline constexpr std::uint16_t equipment_colour_80 = 0x20;

extern std::array<std::uint8_t, frame_buffer_size> frame_buffer;
extern std::array<std::uint8_t, text_screen_size> text_screen;

// Where a pixel lives in the frame buffer: its byte, and how far its two bits are shifted left
// (6 for the leftmost pixel of a byte, 0 for the rightmost).
struct PixelLocation {
    std::size_t offset;
    int shift;
};

// Offset of the first byte of raster y (0 to 199) in the interleaved frame buffer.
constexpr std::size_t raster_offset(int y)
{
    return frame_bank_size * static_cast<std::size_t>(y & 1) + raster_bytes * static_cast<std::size_t>(y >> 1);
}

// The one mapping from a screen pixel (x 0-319, y 0-199) to its frame-buffer bits.
constexpr PixelLocation locate_pixel(int x, int y)
{
    return {raster_offset(y) + static_cast<std::size_t>(x >> 2), 6 - 2 * (x & 3)};
}

// The colours shown for pixel values 0 to 3, as 8-bit red, green and blue.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::array<Rgb, 4>;

// Converts a 6-bit colour level (0-63) of the adapter's palette registers to 8 bits.
constexpr std::uint8_t level_6_to_8(int level) { return static_cast<std::uint8_t>((level * 255 + 31) / 63); }

// The colours that selecting mode 5 gives, before any program chooses its own.
inline constexpr Palette mode_5_palette{{
    {0, 0, 0},        // 0: black
    {85, 255, 255},   // 1: light cyan
    {255, 85, 85},    // 2: light red
    {255, 255, 255},  // 3: white
}};

// ---- Start-up ----------------------------------------------------------------------------------

struct BackendEntry;

// Reads the display settings (PCDISPLAY, PCDISPLAY_KEYS, PCDISPLAY_SNAPSHOT, PCDISPLAY_ADAPTER,
// PCDISPLAY_TERMINAL) and starts one of the displays of the program's table (standard_displays() in
// displays.h, or one of its own): the one PCDISPLAY names, or the first that starts of those that
// suit an unnamed choice. A setting with a value it does not take gets one line on standard error
// and the program ends at once, with status 2; so it ends too when no display starts, each having said
// why in a line of its own (the project's table ends with headless, which always starts). Every
// program calls this first; later calls do nothing.
void pc_start(const char* program_name, std::span<const BackendEntry> displays);

// Ends the display (gives the terminal back, closes the window). Runs by itself at exit.
void pc_stop();

// ---- BIOS services -----------------------------------------------------------------------------

// The BIOS equipment list word.
std::uint16_t equipment_word();

// Selects mode 5 (320 x 200, four colours) or mode 3 (80 x 25 text) and clears the screen. Mode 5 also
// restores its own palette. Other mode numbers are ignored.
void bios_set_mode(std::uint8_t mode);

// The mode last selected; mode 3 at start.
std::uint8_t current_video_mode();

// Sets the four colours shown in mode 5, as a program does through the adapter's palette registers.
void set_palette(const Palette& colours);
const Palette& current_palette();

// Waits for a key and returns its code, not echoed. An extended key gives 0 and then, at the next
// call, its scan code.
int read_key();

// True when a key is waiting; the key is left for the next reader. Waits a short while for one
// before it answers no, so that a loop around it does not keep a processor busy.
bool key_pressed();
