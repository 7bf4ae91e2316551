// The place, the sampling and the change check that the window and the terminal share.
#include "screen_fit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names a size in a failure message, so that a failing row of a table or loop can be told from its
// neighbours.
std::string size_name(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

TEST(ScreenFit, LargestWholeScaleInTheShapeOfA43MonitorCentred)
{
    // Scale s shows the screen as 320 s x 240 s; below scale 1 the largest 4:3 area that fits.
    struct Case {
        // The size of the area to fit into, in points; expected is the x, y, width and height of
        // the picture within it.
        int width, height;
        ScreenArea expected;
    };
    // Scale is the smaller of width / 320 and height / 240, rounded down, and the rest is halved.
    // For 1920 x 1080 that is min(6, 4) = 4, so 1280 x 960 at ((1920 - 1280) / 2, (1080 - 960) /
    // 2) = (320, 60). At 319 x 239 no whole scale fits: the full width would need 239.25 rows, so
    // the height decides and 239 * 4 / 3 rounds down to 318 columns.
    const Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}},
        {1000, 700, {180, 110, 640, 480}},
        {700, 1000, {30, 260, 640, 480}},
        {959, 720, {159, 120, 640, 480}},   // scale 2: (959 - 640) / 2 and (720 - 480) / 2
        {320, 240, {0, 0, 320, 240}},
        {319, 239, {0, 0, 318, 239}},
        {200, 600, {0, 225, 200, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_name(c.width, c.height));
        ScreenArea p = fit_screen(c.width, c.height, monitor_shape);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

TEST(ScreenFit, NeverLargerThanTheShapesLargestScaleNorSmallerThanOnePoint)
{
    struct Case {
        int width, height;
        ScreenShape shape;
        ScreenArea expected;
    };
    // 960 x 600 has room for scale 3 but the shape stops at 2, which leaves (960 - 640) / 2 = 160
    // and (600 - 400) / 2 = 100 around the picture. In a 1 x 1 area three quarters of a row would
    // round down to none, and the height is held at 1.
    const Case cases[] = {
        {800, 500, {320, 200, 1}, {240, 150, 320, 200}},   // room for scale 2, kept at 1
        {800, 500, {320, 200, 2}, {80, 50, 640, 400}},
        {960, 600, {320, 200, 2}, {160, 100, 640, 400}},
        {1, 1, monitor_shape, {0, 0, 1, 1}},
        {2, 300, monitor_shape, {0, 149, 2, 1}},            // 2 x 1.5 rounds down, still one row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_name(c.width, c.height) + " largest scale " + std::to_string(c.shape.largest_scale));
        EXPECT_EQ(fit_screen(c.width, c.height, c.shape), c.expected);
    }
}

// A frame whose pixel values no mirror, flip or swap of the two banks leaves the same.
int lopsided_value(int x, int y) { return (x < 40 && y < 20) ? 3 : (x >= 300 && y % 2 == 1) ? 1 : (x / 10 + y / 5) % 4; }

// Packs lopsided_value into the frame buffer's layout through locate_pixel, so the sampling tests
// rest on that function, whose own results are checked against literal offsets in the FrameBuffer
// tests.
std::vector<std::uint8_t> lopsided_frame()
{
    std::vector<std::uint8_t> frame(frame_buffer_size, 0);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            PixelLocation at = locate_pixel(x, y);
            // Four pixels share a byte, so each is joined with an OR; a plain store would wipe its
            // neighbours. This needs the zeroed buffer and one visit per pixel. Pixel (5, 0) has
            // value 3 at shift 4 and adds 0x30 to byte 1.
            frame[at.offset] = static_cast<std::uint8_t>(frame[at.offset] | (lopsided_value(x, y) << at.shift));
        }
    }
    return frame;
}

TEST(ScreenSampling, EachPointShowsThePixelWhoseShareHoldsItsCentre)
{
    // Each of the screen's columns covers width / 320 points; point x's centre is at x + 1/2. So the
    // pixel shown is the sx with sx * width <= (x + 1/2) * 320 < (sx + 1) * width, and likewise for rows.
    const std::vector<std::uint8_t> frame = lopsided_frame();
    // Enlarged, full size and reduced, with sizes that are no whole multiple of the screen: 960
    // rows give each screen row 4.8 points. At 1 x 1 the single point's centre falls on column 160
    // and row 100.
    const std::pair<int, int> sizes[] = {{320, 200}, {1280, 960}, {640, 480}, {318, 239}, {76, 48}, {35, 22}, {1, 1}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(size_name(width, height));
        ScreenSampling sampling(width, height);
        // Shared by all three loops: the last one stops at ten faults, and is skipped if the
        // mapping loops have already found that many.
        int wrong = 0;
        for (int x = 0; x < width; ++x) {
            int sx = sampling.screen_x(x);
            // Both sides are doubled to keep the half point in whole numbers. For width 640 and x
            // = 3 the middle term is 7 * 320 = 2240, which lies between 2 * 1 * 640 = 1280 and 2 *
            // 2 * 640 = 2560, so sx must be 1.
            if (!(2 * sx * width <= (2 * x + 1) * screen_width && (2 * x + 1) * screen_width < 2 * (sx + 1) * width)) {
                ++wrong;
                ADD_FAILURE() << "column " << x << " shows screen column " << sx;
            }
        }
        for (int y = 0; y < height; ++y) {
            int sy = sampling.screen_y(y);
            if (!(2 * sy * height <= (2 * y + 1) * screen_height && (2 * y + 1) * screen_height < 2 * (sy + 1) * height)) {
                ++wrong;
                ADD_FAILURE() << "row " << y << " shows screen row " << sy;
            }
        }
        for (int y = 0; y < height && wrong < 10; ++y) {
            for (int x = 0; x < width && wrong < 10; ++x) {
                // The columns and rows come from the sampling itself, already checked above, so a
                // mismatch here points at how value_at reads the two bits.
                int expected = lopsided_value(sampling.screen_x(x), sampling.screen_y(y));
                if (sampling.value_at(frame.data(), x, y) != expected) {
                    ++wrong;
                    ADD_FAILURE() << "point " << x << ", " << y << " shows " << sampling.value_at(frame.data(), x, y)
                                  << ", not " << expected;
                }
            }
        }
    }
}

TEST(ScreenSampling, AtFullSizeEveryPointIsItsOwnPixel)
{
    const std::vector<std::uint8_t> frame = lopsided_frame();
    // At 320 x 200 the centre rule gives x + 1/2 rounded down, which is x, so the expected value
    // needs no mapping.
    ScreenSampling sampling(screen_width, screen_height);
    int wrong = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            wrong += sampling.value_at(frame.data(), x, y) != lopsided_value(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ShownFrame, ChangedOnlyWhenAByteOrAColourDiffersFromWhatWasShown)
{
    ShownFrame shown;
    // The state after reset is a zeroed frame in mode_5_palette, which is why the first update
    // with just those reports no change.
    shown.reset();
    std::vector<std::uint8_t> frame(frame_buffer_size, 0);
    Palette colours = mode_5_palette;
    EXPECT_FALSE(shown.update(frame.data(), colours)) << "a fresh mode 5 shows a blank frame in mode 5's colours";

    struct Step {
        const char* what;
        std::size_t byte;       // the byte set to value; frame_buffer_size: none
        std::uint8_t value;
        int colour;             // the colour whose red is set to 1; -1: none
        bool changed;
    };
    // The steps run in order on one frame and one palette, and their changes add up: byte 0 keeps
    // 0x40 until the last step puts 0x00 back. The last byte lies beyond the shown rasters of its
    // bank, yet a change there counts too.
    const Step steps[] = {
        {"the same again", frame_buffer_size, 0, -1, false},
        {"first byte", 0, 0x40, -1, true},
        {"first byte, as shown", frame_buffer_size, 0, -1, false},
        {"first byte of the odd rasters", frame_bank_size, 0x01, -1, true},
        {"last byte", frame_buffer_size - 1, 0x03, -1, true},
        {"a colour", frame_buffer_size, 0, 2, true},
        {"the colour, as shown", frame_buffer_size, 0, -1, false},
        {"the last colour", frame_buffer_size, 0, 3, true},
        {"back to the first byte's old value", 0, 0x00, -1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // frame_buffer_size is one past the last index, so it can stand for no byte at all.
        if (step.byte < frame_buffer_size) {
            frame[step.byte] = step.value;
        }
        if (step.colour >= 0) {
            colours[static_cast<std::size_t>(step.colour)].r = 1;
        }
        EXPECT_EQ(shown.update(frame.data(), colours), step.changed);
        // After each update, changed or not, the kept copy must equal what was passed in, as the
        // next step is compared with it.
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), shown.frame()));
        EXPECT_EQ(shown.colours(), colours);
    }

    shown.reset();
    EXPECT_EQ(shown.colours(), mode_5_palette);
    // The frame still holds 0x01 and 0x03 and two altered colours, so it differs from the blank
    // state that reset brings back.
    EXPECT_TRUE(shown.update(frame.data(), colours)) << "after a reset the last frame is new again";
}

}  // namespace
