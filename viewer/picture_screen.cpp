// PICSHOW's screen switch and picture put, on the emulated PC's mode 5 frame buffer.
#include "picture_screen.h"

#include <cstdint>
#include <limits>

#include "pc.h"

namespace {

constexpr std::size_t header_bytes = 4;   // width in bits, then height in rows, 16-bit each
constexpr int max_width_bits = 16384;
constexpr int bits_per_pixel = 2;

bool in_drawing_area(int x, int y)
{
    return x >= drawing_area.left && x <= drawing_area.right && y >= drawing_area.top && y <= drawing_area.bottom;
}

// Takes and returns single bits, 0 or 1. The default serves put_xor, as put_picture turns away
// unknown actions beforehand.
int combine(int screen_bit, int picture_bit, int action)
{
    switch (action) {
    case put_or:
        return screen_bit | picture_bit;
    case put_and:
        return screen_bit & picture_bit;
    case put_not:
        return picture_bit ^ 1;
    case put_copy:
        return picture_bit;
    default:
        return screen_bit ^ picture_bit;
    }
}

}  // namespace

int switch_video_mode(int mode)
{
    if (mode == mode_cga_320x200) {
        if ((equipment_word() & equipment_video_mask) == equipment_monochrome) {
            return -1;  // no four-colour graphics mode: the text screen stays
        }
        bios_set_mode(mode_cga_320x200);
        Palette colours{};
        for (std::size_t i = 0; i < colours.size(); ++i) {
            // picture_colours has four entries, so Palette must not hold more.
            colours[i] = {level_6_to_8(picture_colours[i].red), level_6_to_8(picture_colours[i].green),
                          level_6_to_8(picture_colours[i].blue)};
        }
        set_palette(colours);
        return 0;
    }
    if (mode == mode_text_80x25) {
        bios_set_mode(mode_text_80x25);
        return 0;
    }
    return -1;
}

void put_picture(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::size_t size, int action)
{
    // Reading past size gives zero bits, so a cut-off picture leaves the screen unchanged there
    // under put_or but clears it under put_copy.
    auto fetch = [picture, size](std::size_t index) -> int { return index < size ? picture[index] : 0; };

    // Little-endian words taken as signed: 0x8000 and above turn negative and fail the check for
    // less than 1 below.
    const auto w = static_cast<std::int16_t>(fetch(0) | fetch(1) << 8);
    const auto h = static_cast<std::int16_t>(fetch(2) | fetch(3) << 8);

    if (current_video_mode() != mode_cga_320x200 || action < put_or || action > put_xor) {
        return;
    }
    if (w < 1 || w > max_width_bits || h < 1) {
        return;
    }
    // w counts bits, two to a pixel, and an odd last bit is left out: x = 10 and w = 5 give right
    // = 11.
    const int right = x + w / 2 - 1;
    const int bottom = y + h - 1;
    if (!in_drawing_area(x, y) || right < 1 || bottom < 1 || !in_drawing_area(right, bottom)) {
        return;
    }

    // Each row fills whole bytes, so 10 bits take 2.
    const std::size_t row_bytes = static_cast<std::size_t>((w >> 3) + ((w & 7) != 0 ? 1 : 0));
    for (int i = 0; i < h; ++i) {
        const std::size_t row = header_bytes + static_cast<std::size_t>(i) * row_bytes;
        // Goes bit by bit, so an odd width changes only the high bit of its last pixel and leaves
        // the low bit alone.
        for (int k = 0; k < w; ++k) {
            // Bit k of the row is the high (even k) or low (odd k) bit of pixel x + k / 2.
            const int pixel = x + k / bits_per_pixel;
            if (pixel > drawing_area.right) {
                break;  // an odd width's last bit beyond the raster's last pixel is dropped
            }
            // The leftmost bit is the highest of its byte: k = 10 is bit 5 of the row's second
            // byte.
            const int picture_bit = (fetch(row + static_cast<std::size_t>(k / 8)) >> (7 - k % 8)) & 1;
            const PixelLocation where = locate_pixel(pixel, y + i);
            const int shift = where.shift + (k % 2 == 0 ? 1 : 0);
            std::uint8_t& screen = frame_buffer[where.offset];
            const int result = combine((screen >> shift) & 1, picture_bit, action);
            // Clears and rewrites this one bit, which keeps the neighbouring pixels in the same
            // byte.
            screen = static_cast<std::uint8_t>((screen & ~(1 << shift)) | (result << shift));
        }
    }
}

void put_picture(std::int16_t x, std::int16_t y, const std::uint8_t* picture, int action)
{
    // The largest size switches off the bounds test in fetch, so the caller must supply the header
    // and all h rows in full.
    put_picture(x, y, picture, std::numeric_limits<std::size_t>::max(), action);
}
