// The proportions in which a clip's pixels are shown: square, as the clip's bits are; as the PC's
// screen showed them, each pixel 1.2 times as tall as it is wide; or as the 8-bit programs printed
// them, each pixel two dots wide and three tall (176 x 156 dots for 88 x 52).
#pragma once

#include <optional>
#include <string_view>

enum class Proportions { square, screen, printed };

// The device pixels one clip pixel takes each way: whole numbers, so that every clip pixel stays a
// sharp block. The screen's 1.2 is 6 / 5, a clip pixel 5 x 6 device pixels; the printer's 2 x 3.
struct PixelSize {
    int wide = 1;
    int tall = 1;
};

constexpr PixelSize pixel_size(Proportions proportions, int scale = 1)
{
    switch (proportions) {
    case Proportions::screen:
        return {5 * scale, 6 * scale};
    case Proportions::printed:
        return {2 * scale, 3 * scale};
    case Proportions::square:
        break;
    }
    return {scale, scale};
}

// A clip pixel's drawn width and height where one need not be whole (an SVG drawing, a PDF page), in
// square clip pixels: square 1 x 1, screen 1 x 1.2, printed 2 x 3.
struct PixelShape {
    double wide = 1;
    double tall = 1;
};

constexpr PixelShape pixel_shape(Proportions proportions)
{
    switch (proportions) {
    case Proportions::screen:
        return {1, 1.2};
    case Proportions::printed:
        return {2, 3};
    case Proportions::square:
        break;
    }
    return {1, 1};
}

constexpr const char* proportions_name(Proportions proportions)
{
    switch (proportions) {
    case Proportions::screen:
        return "screen";
    case Proportions::printed:
        return "printed";
    case Proportions::square:
        break;
    }
    return "square";
}

constexpr std::optional<Proportions> find_proportions(std::string_view name)
{
    for (Proportions p : {Proportions::square, Proportions::screen, Proportions::printed}) {
        if (name == proportions_name(p)) {
            return p;
        }
    }
    return std::nullopt;
}
