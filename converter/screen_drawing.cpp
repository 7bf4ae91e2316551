// ARTSPLIT's own drawing on the frame buffer: pixels, lines, boxes, font text and the title screen.
#include "screen_drawing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "font.h"
#include "pc.h"

// Draws into the frame buffer at two bits a pixel. Past the background fill of the title screen,
// lines, boxes and text all end in plot_pixel, which does the clipping, so their callers may pass
// coordinates that run off the screen. Colour is shared state: lines, boxes and text take it from
// drawing_colour, so it must be set before the call, and draw_title_screen leaves it at 0.
std::int16_t drawing_colour = 3;

const char title_line[] = "ARTSPLIT - Clip Art Splitter";

namespace {

constexpr std::uint8_t all_background = 0xFF;  // four pixels of value 3
constexpr int font_rows = 8;
constexpr std::uint8_t pixel_mask = 0x03;

// Two's-complement wrap to 16 bits, as the integers of the drawing arithmetic behave.
constexpr std::int16_t wrap16(int value)
{
    // The cast through uint16_t keeps the low 16 bits, so 40000 becomes -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

constexpr std::int16_t step_of(std::int16_t d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

constexpr std::int16_t abs16(std::int16_t d) { return d < 0 ? wrap16(-d) : d; }

// The title screen's layout.
constexpr std::int16_t screen_right = screen_width - 1;
constexpr std::int16_t screen_bottom = screen_height - 1;
constexpr std::int16_t centre_x = 159;
constexpr std::int16_t top_band_bottom = 19;
constexpr std::int16_t panel_top = 20;
constexpr std::int16_t panel_bottom = 159;
constexpr std::int16_t bottom_band_top = 160;
constexpr std::int16_t title_y = 6;
constexpr std::int16_t converter_y = 163;
constexpr std::int16_t hotkeys_heading_y = 178;
constexpr std::int16_t hotkeys_y = 190;
// The frame surrounds the clip, whose first row goes to raster 40 (clip_first_raster): a clip of
// 52 rows ends at raster 91, inside 35 to 97.
constexpr std::int16_t frame_left = 100;
constexpr std::int16_t frame_top = 35;
constexpr std::int16_t frame_right = 219;
constexpr std::int16_t frame_bottom = 97;
constexpr std::int16_t prompt_y = 149;

constexpr std::int16_t colour_frame = 1;
constexpr std::int16_t colour_heading = 2;
constexpr std::int16_t colour_ink = 0;

}  // namespace

void plot_pixel(std::int16_t x, std::int16_t y, std::int16_t colour)
{
    // Nothing off the screen is drawn: a pixel there would land in another raster or past the
    // end of the frame buffer.
    if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) {
        return;
    }
    const PixelLocation at = locate_pixel(x, y);
    const auto mask = static_cast<std::uint8_t>(pixel_mask << at.shift);
    // Only the low two bits of the colour count, so 5 draws as 1.
    const auto bits = static_cast<std::uint8_t>((colour & pixel_mask) << at.shift);
    std::uint8_t& byte = frame_buffer[at.offset];
    // Clears this pixel's two bits before setting them; the other three pixels in the byte keep
    // their values.
    byte = static_cast<std::uint8_t>((byte & ~mask) | bits);
}

void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    const std::int16_t dx = wrap16(x2 - x1);
    const std::int16_t dy = wrap16(y2 - y1);
    const std::int16_t sx = step_of(dx);
    const std::int16_t sy = step_of(dy);
    const std::int16_t ax = abs16(dx);
    const std::int16_t ay = abs16(dy);
    std::int16_t x = x1;
    std::int16_t y = y1;
    std::int16_t accumulator = 0;

    // The minor step is tested and taken before each pixel, the major step after it.
    if (ay > ax) {
        // The longer axis moves on every pass and the shorter one whenever the accumulator reaches
        // the longer length. From (0,0) to (4,2) the mirrored loop below plots (0,0), (1,1),
        // (2,1), (3,2), (4,2). The <= makes both ends count, and a line of no length still plots
        // one pixel.
        for (int count = 0; count <= ay; ++count) {
            accumulator = wrap16(accumulator + ax);
            if (accumulator >= ay) {
                accumulator = wrap16(accumulator - ay);
                x = wrap16(x + sx);
            }
            plot_pixel(x, y, drawing_colour);
            y = wrap16(y + sy);
        }
    } else {
        for (int count = 0; count <= ax; ++count) {
            accumulator = wrap16(accumulator + ay);
            if (accumulator >= ax) {
                accumulator = wrap16(accumulator - ax);
                y = wrap16(y + sy);
            }
            plot_pixel(x, y, drawing_colour);
            x = wrap16(x + sx);
        }
    }
}

void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    // Each side runs on from the corner where the last one ended, and x2 and y2 are part of the
    // box.
    draw_line(x1, y1, x2, y1);
    draw_line(x2, y1, x2, y2);
    draw_line(x2, y2, x1, y2);
    draw_line(x1, y2, x1, y1);
}

void draw_text(const char* text, std::int16_t x, std::int16_t y, std::int16_t scale)
{
    std::int16_t row_top = y;
    for (int r = 0; r < font_rows; ++r) {
        // The whole string is drawn one font row at a time, each dot as a square of scale by scale
        // pixels. Pixels between the dots are left as they were, so text can go over a picture.
        for_each_text_dot(text, r, [&](int dot) {
            // The cursor moves on before each dot, so the text begins at x + scale.
            const std::int16_t column = wrap16(x + scale * (dot + 1));
            for (std::int16_t c = 0; c < scale; ++c) {
                for (std::int16_t d = 0; d < scale; ++d) {
                    plot_pixel(wrap16(column + c), wrap16(row_top + d), drawing_colour);
                }
            }
        });
        row_top = wrap16(row_top + scale);
    }
}

void draw_text_centred(const char* text, std::int16_t x, std::int16_t y, std::int16_t scale)
{
    const auto n = static_cast<int>(std::strlen(text) & 0xFFFF);  // the length as a 16-bit count
    const std::int16_t width_in_cells = wrap16(scale * n);
    // Half the width of 8-pixel cells is 4 per cell. The 28 characters of title_line at x 159 give
    // 159 - 112 = 47, and with the one-pixel lead of draw_text the first cell starts at 48.
    draw_text(text, wrap16(x - 4 * width_in_cells), y, scale);
}

std::int16_t draw_title_screen()
{
    // This overwrites the whole frame buffer, so it has to come before any drawing.
    std::fill(frame_buffer.begin(), frame_buffer.end(), all_background);

    drawing_colour = colour_frame;
    draw_box(0, panel_top, screen_right, panel_bottom);
    draw_box(0, 0, screen_right, top_band_bottom);
    draw_box(0, bottom_band_top, screen_right, screen_bottom);

    drawing_colour = colour_heading;
    draw_text_centred(title_line, centre_x, title_y, 1);
    draw_text_centred("DAT/POG/SHP CONVERTER", centre_x, converter_y, 1);

    drawing_colour = colour_ink;
    draw_text_centred("HOTKEYS and OUTPUT FORMATS SUPPORTED", centre_x, hotkeys_heading_y, 1);
    draw_text_centred("B=BASIC C=C P=PCX T=TEXT ESC=EXIT", centre_x, hotkeys_y, 1);
    draw_box(frame_left, frame_top, frame_right, frame_bottom);
    draw_text_centred("press any COLD KEY for the next picture", centre_x, prompt_y, 1);
    return 1;
}
