// The picture in the terminal's pixels: where it goes on the terminal, and the image of red, green,
// blue and alpha that the pixel module is given to send.
#include "backend_terminal.h"

#include "screen_fit.h"
#include "terminal_screen_writer.h"

namespace {

constexpr int most_pixel_scale = 12;

}  // namespace

std::optional<PixelPlacement> place_pixels(int columns, int rows, int pixel_width, int pixel_height,
                                           PixelProtocol protocol)
{
    if (columns <= 0 || rows < 2 || pixel_width < columns || pixel_height < rows) {
        return std::nullopt;
    }
    PixelPlacement p;
    p.cell_width = pixel_width / columns;
    p.cell_height = pixel_height / rows;
    const int area_width = columns * p.cell_width;
    const int area_height = (rows - 1) * p.cell_height;
    // A terminal may tell any size (up to 65535 pixels a side): the picture stays within 12 steps,
    // 3840 x 2880, which fills a 4K screen, whatever it tells.
    ScreenShape shape = monitor_shape;
    shape.largest_scale = most_pixel_scale;
    ScreenArea fit = fit_screen(area_width, area_height, shape);
    p.width = fit.width;
    p.height = fit.height;
    p.left = fit.x / p.cell_width;
    p.top = fit.y / p.cell_height;
    auto round_up = [](int n, int step) { return (n + step - 1) / step * step; };
    if (protocol == PixelProtocol::sixel) {
        p.image_width = p.width;
        p.image_height = round_up(p.height, 6);
        // The sixels' last pixel rows stay above the status row where they can: a picture that
        // reaches the terminal's last row may scroll it.
        if (p.top > 0 && p.top * p.cell_height + p.image_height > area_height) {
            --p.top;
        }
    } else {
        p.image_width = round_up(p.width, p.cell_width);
        p.image_height = round_up(p.height, p.cell_height);
    }
    p.status_row = p.top + (p.height + p.cell_height - 1) / p.cell_height;
    return p;
}

std::vector<std::uint8_t> pixel_image(const std::uint8_t* frame, const Palette& colours, const PixelPlacement& place)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(place.image_width) *
                                        static_cast<std::size_t>(place.image_height) * 4,
                                    0);
    const ScreenSampling sampling(place.width, place.height);
    for (int y = 0; y < place.image_height; ++y) {
        std::uint8_t* point = image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(place.image_width) * 4;
        for (int x = 0; x < place.image_width; ++x, point += 4) {
            Rgb colour = margin_colour;
            if (x < place.width && y < place.height) {
                colour = colours[static_cast<std::size_t>(sampling.value_at(frame, x, y))];
            }
            point[0] = colour.r;
            point[1] = colour.g;
            point[2] = colour.b;
            point[3] = 255;
        }
    }
    return image;
}
