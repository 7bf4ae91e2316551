// ARTSPLIT's own drawing on the frame buffer: pixels, lines, boxes, font text and the title screen.
#pragma once

#include <cstdint>

// The one current colour (0 to 3) of draw_line and draw_text.
extern std::int16_t drawing_colour;

// The top line of the title screen and the first usage line: names the program, at most 40 characters.
extern const char title_line[];

void plot_pixel(std::int16_t x, std::int16_t y, std::int16_t colour);
void draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void draw_box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void draw_text(const char* text, std::int16_t x, std::int16_t y, std::int16_t scale);
void draw_text_centred(const char* text, std::int16_t x, std::int16_t y, std::int16_t scale);
std::int16_t draw_title_screen();
