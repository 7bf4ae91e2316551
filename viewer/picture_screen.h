// PICSHOW's two screen operations: the switch between the graphics and text screens, and the put.
#pragma once

#include <cstddef>
#include <cstdint>

// The ways put_picture combines each picture bit with the screen bit under it.
inline constexpr int put_or = 0;   // screen OR picture
inline constexpr int put_and = 1;  // screen AND picture
inline constexpr int put_not = 2;  // NOT picture
inline constexpr int put_copy = 3; // picture
inline constexpr int put_xor = 4;  // screen XOR picture

// The four colours PICSHOW shows in mode 5, as 6-bit red, green and blue levels.
struct ColourLevels {
    int red, green, blue;
};
inline constexpr ColourLevels picture_colours[4] = {
    {0, 0, 0},     // 0 black
    {21, 63, 63},  // 1 light cyan
    {63, 21, 63},  // 2 light magenta
    {63, 63, 63},  // 3 white
};

// The area in which put_picture may draw: the whole 320 x 200 screen once mode 5 is selected.
struct DrawingArea {
    int left, top, right, bottom;
};
inline constexpr DrawingArea drawing_area = {0, 0, 319, 199};

// Mode 5: on a colour adapter, selects the graphics screen (cleared), PICSHOW's four colours and
// the whole screen as the drawing area; on a monochrome adapter changes nothing and returns -1.
// Mode 3: selects the cleared 80 x 25 text screen. Returns 0, or -1 for a mode it does not know.
int switch_video_mode(int mode);

// Draws the picture (a 4-byte image header, then its rows) with its top-left pixel at (x, y),
// combining its bits with the screen's as action says (put_or .. put_xor). The whole picture is
// drawn, or nothing when it does not lie wholly in the drawing area, the header is not a picture,
// the action is unknown or the screen is not the graphics screen.
// Only the first size bytes of picture are read; header and row bytes beyond them count as zero.
void put_picture(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::size_t size, int action);

// The same for a picture whose header and rows are all there.
void put_picture(std::int16_t x, std::int16_t y, const std::uint8_t* picture, int action);
