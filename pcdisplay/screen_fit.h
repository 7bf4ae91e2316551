// What the two pixel displays (the window and the terminal) share: where the 320 x 200 screen goes
// in their drawing area, which screen pixel each shown point samples, and whether the frame or its
// colours changed since they last drew. Header only: the window module compiles it in, and it holds
// nothing of the program's state.
#pragma once

#include "pc.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

// A rectangle of a drawing area: the picture, its top-left corner at (x, y).
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// The shape the screen is shown in, in the drawing area's own units, at scale 1.
struct ScreenShape {
    int width = screen_width;
    int height = screen_height;
    int largest_scale = INT_MAX;   // never shown larger than this many times the shape
};

// A 4:3 monitor: each pixel 1.2 times as tall as wide, 320 x 240 at scale 1.
inline constexpr ScreenShape monitor_shape{screen_width, screen_width * 3 / 4, INT_MAX};

// The screen in an area of width x height: the largest whole scale of the shape that fits (at most
// its largest_scale); smaller than scale 1 only when the area is, then as large as fits in the same
// shape; at least 1 x 1, centred.
inline ScreenArea fit_screen(int width, int height, const ScreenShape& shape)
{
    ScreenArea p;
    int scale = std::min({width / shape.width, height / shape.height, shape.largest_scale});
    if (scale >= 1) {
        p.width = shape.width * scale;
        p.height = shape.height * scale;
    } else if (width * shape.height <= height * shape.width) {
        p.width = width;
        p.height = width * shape.height / shape.width;
    } else {
        p.height = height;
        p.width = height * shape.width / shape.height;
    }
    p.width = std::max(p.width, 1);
    p.height = std::max(p.height, 1);
    p.x = std::max((width - p.width) / 2, 0);
    p.y = std::max((height - p.height) / 2, 0);
    return p;
}

// The screen stretched over a picture of width x height points: each point shows the screen pixel
// nearest to its centre.
class ScreenSampling {
public:
    ScreenSampling(int width, int height) : columns_(static_cast<std::size_t>(std::max(width, 0))),
                                            rows_(static_cast<std::size_t>(std::max(height, 0)))
    {
        for (int x = 0; x < width; ++x) {
            columns_[static_cast<std::size_t>(x)] = (2 * x + 1) * screen_width / (2 * width);
        }
        for (int y = 0; y < height; ++y) {
            rows_[static_cast<std::size_t>(y)] = (2 * y + 1) * screen_height / (2 * height);
        }
    }

    // The screen pixel shown at column x (0 to width - 1) and at row y (0 to height - 1).
    int screen_x(int x) const { return columns_[static_cast<std::size_t>(x)]; }
    int screen_y(int y) const { return rows_[static_cast<std::size_t>(y)]; }

    // The pixel value (0 to 3) of the frame buffer shown at point (x, y) of the picture.
    int value_at(const std::uint8_t* frame, int x, int y) const
    {
        PixelLocation at = locate_pixel(screen_x(x), screen_y(y));
        return (frame[at.offset] >> at.shift) & 3;
    }

private:
    std::vector<int> columns_;
    std::vector<int> rows_;
};

// The frame and colours a display shows, kept so that it draws again only when they change.
class ShownFrame {
public:
    // Back to what a fresh mode 5 shows: every pixel 0, mode 5's own colours.
    void reset()
    {
        frame_.fill(0);
        colours_ = mode_5_palette;
    }

    // Takes the frame and colours; true when they differ from those shown, which they now replace.
    bool update(const std::uint8_t* frame, const Palette& colours)
    {
        if (std::equal(frame_.begin(), frame_.end(), frame) && colours == colours_) {
            return false;
        }
        std::copy(frame, frame + frame_buffer_size, frame_.begin());
        colours_ = colours;
        return true;
    }

    const std::uint8_t* frame() const { return frame_.data(); }
    const Palette& colours() const { return colours_; }

private:
    std::array<std::uint8_t, frame_buffer_size> frame_{};
    Palette colours_{};
};
