// The terminal's colours (the nearest of the 256-colour palette, and whether the terminal takes 24
// bits) and the cells a drawing writes.
#include "terminal_screen_writer.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

// Turns colours into terminal palette codes, reads the terminal's colour hint and decides which
// cells a drawing covers. A colour is matched channel by channel to the colour cube and by its
// average to the grey ramp, and the smaller squared distance wins. The functions keep no state, so
// they may be called in any order.
constexpr std::array<int, 6> cube_levels{0, 95, 135, 175, 215, 255};

int squared_distance(int r, int g, int b, const Rgb& c)
{
    return (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
}

int nearest_cube_step(int level)
{
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(cube_levels[i] - level) < std::abs(cube_levels[best] - level)) {
            best = i;
        }
    }
    return best;
}

}  // namespace

int xterm_256_colour(const Rgb& colour)
{
    int r = nearest_cube_step(colour.r);
    int g = nearest_cube_step(colour.g);
    int b = nearest_cube_step(colour.b);
    Rgb cube{static_cast<std::uint8_t>(cube_levels[r]), static_cast<std::uint8_t>(cube_levels[g]),
             static_cast<std::uint8_t>(cube_levels[b])};
    int cube_code = 16 + 36 * r + 6 * g + b;

    // The grey ramp: codes 232 to 255 are levels 8, 18, ... 238.
    int average = (colour.r + colour.g + colour.b) / 3;
    // Adding 5 rounds to the nearest step: an average of 100 gives 97 / 10 = 9, level 98. An
    // average of 250 would give 24, which the clamp holds at 23.
    int step = std::clamp((average - 8 + 5) / 10, 0, 23);
    auto grey_level = static_cast<std::uint8_t>(8 + 10 * step);
    Rgb grey{grey_level, grey_level, grey_level};

    int to_cube = squared_distance(colour.r, colour.g, colour.b, cube);
    int to_grey = squared_distance(colour.r, colour.g, colour.b, grey);
    // A tie goes to the cube, so pure black stays code 16.
    return to_grey < to_cube ? 232 + step : cube_code;
}

bool wants_true_colour(const char* colorterm)
{
    return colorterm != nullptr && (strcasecmp(colorterm, "truecolor") == 0 || strcasecmp(colorterm, "24bit") == 0);
}

DrawnCells drawn_cells(int columns, int rows, int left, int top, int picture_columns, int picture_rows)
{
    if (static_cast<std::int64_t>(columns) * rows <= terminal_most_cells) {
        return {false, 0, 0, columns, rows};
    }
    // A picture reaching past the right or bottom edge is cut there.
    return {true, left, top, std::min(picture_columns, columns - left), std::min(picture_rows, rows - top)};
}
