// The borders and small ornaments: an SHP library whose records have several sizes.
#include "clips.h"

#include <cmath>
#include <numbers>

namespace makelib {

namespace {

// Draws border and ornament pictures out of simple shapes and hands them over as named clips. Each
// drawing function makes its own canvas, puts later shapes over earlier ones and returns it,
// sharing no state with the others. Those that follow the picture's edge take their points from
// round_the_edge, which gives a place and a direction of travel, with y growing downwards. Canvas
// widths must stay multiples of 8, because the library writer throws for any other width.
constexpr double pi = std::numbers::pi;

struct Step {
    V at;
    double angle;  // of the way round, radians
};

// Points every spacing pixels round a rectangle inset from the picture's edge, clockwise from the top
// left corner.
std::vector<Step> round_the_edge(const Canvas& c, double inset, double spacing)
{
    const double w = c.width() - 2 * inset;
    const double h = c.height() - 2 * inset;
    const double total = 2 * (w + h);
    // Rounding to a whole count lets the spacing give way, so that the points close the loop
    // evenly. With inset 3.5 and spacing 4.25 on 88 x 52 the way round is 252 pixels, 59.29
    // becomes 59 points and the real step about 4.27.
    const int count = static_cast<int>(std::round(total / spacing));
    const double step = total / count;
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        double t = i * step;
        // Each failed test takes one side's length off t, so the tests must run in this order. On
        // 96 x 60 with inset 6, t = 88 loses 84 and lands 4 pixels down the right side, at (90,
        // 10). The strict comparisons give a point right on a corner to the side that starts
        // there.
        if (t < w) {
            steps.push_back({{inset + t, inset}, 0});
        } else if ((t -= w) < h) {
            steps.push_back({{inset + w, inset + t}, pi / 2});
        } else if ((t -= h) < w) {
            steps.push_back({{inset + w - t, inset + h}, pi});
        } else {
            t -= w;
            steps.push_back({{inset, inset + h - t}, 3 * pi / 2});
        }
    }
    return steps;
}

// Cuts a smaller box out of a larger one. Inset plus width must stay below half of both the
// picture's width and its height, or the inner box turns inside out.
Shape frame_band(const Canvas& c, double inset, double width)
{
    const double w = c.width();
    const double h = c.height();
    return subtract(box({inset, inset}, {w - inset, h - inset}), box({inset + width, inset + width}, {w - inset - width, h - inset - width}));
}

Canvas frame()
{
    Canvas c(88, 52);
    c.stroke(box({1.5, 1.5}, {86.5, 50.5}), 1.4);
    c.stroke(box({5.5, 5.5}, {82.5, 46.5}), 1.0);
    for (V at : {V{3.5, 3.5}, V{84.5, 3.5}, V{3.5, 48.5}, V{84.5, 48.5}}) {
        c.outline(box({at.x - 3.5, at.y - 3.5}, {at.x + 3.5, at.y + 3.5}), 1.0);
        c.fill(box({at.x - 1.5, at.y - 1.5}, {at.x + 1.5, at.y + 1.5}));
    }
    return c;
}

Canvas scalloped_frame()
{
    Canvas c(96, 60);
    std::vector<Shape> scallops;
    for (const Step& s : round_the_edge(c, 6, 8)) {
        scallops.push_back(circle(s.at, 4.5));
    }
    // Circles of radius 4.5 set 8 apart overlap by a pixel, and the band fills the nicks between
    // them. Uniting everything first gives one outline, with no lines where the circles cross.
    const Shape band = unite(unite(scallops), frame_band(c, 4, 4));
    c.outline(band, 1.3);
    c.stroke(box({12.5, 12.5}, {83.5, 47.5}), 1.0);
    for (const Step& s : round_the_edge(c, 6, 8)) {
        c.fill(circle(s.at, 1.2));
    }
    for (V at : {V{6, 6}, V{90, 6}, V{6, 54}, V{90, 54}}) {
        c.outline(star(at, 6, 2.6, 8), 1.1);
        c.fill(circle(at, 1.5));
    }
    return c;
}

Canvas rope_border()
{
    Canvas c(88, 52);
    for (const Step& s : round_the_edge(c, 4, 3.2)) {
        // Adding the side's angle keeps the strands at the same slant of 0.8 radians to the
        // direction of travel on all four sides.
        c.outline(rotate(ellipse(s.at, 3.6, 1.9), s.at, s.angle + 0.8), 1.0);
    }
    c.stroke(box({8.5, 8.5}, {79.5, 43.5}), 1.0);
    return c;
}

Canvas small_stars()
{
    Canvas c(48, 30);
    c.outline(star({24, 15}, 13, 5.2, 5), 1.3);
    c.fill(star({24, 15}, 6, 2.4, 5));
    c.outline(star({7, 9}, 6, 2.4, 5), 1.0);
    c.fill(star({41, 21}, 6, 2.4, 5, 0.3));
    c.fill(circle({8, 25}, 1.2));
    c.fill(circle({40, 5}, 1.2));
    return c;
}

Canvas tiny_heart()
{
    Canvas c(16, 16);
    c.outline(heart({8, 7.5}, 6.4), 1.2);
    c.fill(heart({8, 7.5}, 3.2));
    return c;
}

Canvas tiny_star()
{
    Canvas c(16, 16);
    c.outline(star({8, 8.6}, 7.8, 3.2, 5), 1.1);
    c.fill(circle({8, 8.5}, 1.5));
    return c;
}

Canvas ribbon()
{
    Canvas c(48, 30);
    for (int side : {-1, 1}) {
        const double x = 24 + side * 17.0;
        c.outline(polygon({{x, 9}, {x + side * 6.0, 9}, {x + side * 3.0, 15}, {x + side * 6.0, 21}, {x, 21}}));
        c.fill(polygon({{24 + side * 16.0, 16}, {24 + side * 20.0, 18}, {24 + side * 20.0, 21}}));
    }
    // Comes after the tails, whose inner ends at x = 7 and 41 lie within this box, so that the
    // band passes in front of them.
    c.outline(box({6, 5}, {42, 18}));
    c.stroke(polyline({{9, 8.5}, {39, 8.5}}, 0), 0.8);
    c.stroke(polyline({{9, 14.5}, {39, 14.5}}, 0), 0.8);
    c.fill(lettering("OK", {17, 9.5}, 1.0, 0.7, 8));
    c.fill(star({14, 11.5}, 2.2, 0.9, 5));
    c.fill(star({34, 11.5}, 2.2, 0.9, 5));
    return c;
}

Canvas corner_flourishes()
{
    Canvas c(96, 60);
    for (int corner = 0; corner < 4; ++corner) {
        // The signs mirror one drawing into four corners, with x and y running inwards from each.
        // For corner 3, at (93, 57), p(26, 0) is (67, 57).
        const double sx = corner % 2 == 0 ? 1 : -1;
        const double sy = corner < 2 ? 1 : -1;
        const V at{corner % 2 == 0 ? 3.0 : 93.0, corner < 2 ? 3.0 : 57.0};
        auto p = [&](double x, double y) { return V{at.x + sx * x, at.y + sy * y}; };
        c.fill(polyline({p(0, 0), p(26, 0)}, 1.1));
        c.fill(polyline({p(0, 0), p(0, 18)}, 1.1));
        c.stroke(polyline({p(4, 4), p(18, 4)}, 0), 1.0);
        c.stroke(polyline({p(4, 4), p(4, 12)}, 0), 1.0);
        std::vector<V> curl;
        // The radius falls from 6 by as much as t grows, so t has to stay below 6; at the last
        // point, near 5.3, about 0.7 is left.
        for (double t = 0; t < 1.7 * pi; t += 0.1) {
            const double r = 6 - t * 1.0;
            curl.push_back(p(13 + r * std::cos(t + pi), 12 + r * std::sin(t + pi)));
        }
        c.stroke(polyline(curl, 0), 1.1);
        c.fill(circle(p(26, 0), 2.2));
        c.fill(circle(p(0, 18), 2.2));
        c.outline(circle(p(9, 9), 2.5), 1.0);
    }
    return c;
}

Canvas dots_and_dashes()
{
    Canvas c(88, 52);
    const std::vector<Step> steps = round_the_edge(c, 3.5, 4.25);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (i % 3 == 0) {
            c.fill(circle(s.at, 1.7));
        } else if (i % 3 == 1) {
            const V d{std::cos(s.angle) * 3.2, std::sin(s.angle) * 3.2};
            c.fill(capsule(s.at, {s.at.x + d.x, s.at.y + d.y}, 0.9));
        }
    }
    c.stroke(box({8.5, 8.5}, {79.5, 43.5}), 1.0);
    return c;
}

Canvas waves()
{
    Canvas c(88, 52);
    for (double inset : {3.0, 7.0}) {
        std::vector<V> line;
        for (const Step& s : round_the_edge(c, inset, 0.5)) {
            // The exact comparisons hold because round_the_edge stores these same values. Taking
            // the phase from the picture coordinate, not from the distance walked, keeps the two
            // rings' waves in step along a side.
            const double along = s.angle == 0 || s.angle == pi ? s.at.x : s.at.y;
            const double wave = 1.6 * std::sin(along * 2 * pi / 8);
            // The shift is at right angles to the travel, and a positive wave moves the line
            // inwards on every side: down from the top, left from the right side.
            line.push_back({s.at.x - std::sin(s.angle) * wave, s.at.y + std::cos(s.angle) * wave});
        }
        line.push_back(line.front());
        c.fill(polyline(line, 0.55));
    }
    for (V at : {V{11, 11}, V{77, 11}, V{11, 41}, V{77, 41}}) {
        c.fill(circle(at, 1.5));
    }
    return c;
}

Canvas vine_border()
{
    Canvas c(96, 60);
    std::vector<V> vine;
    const std::vector<Step> steps = round_the_edge(c, 7, 0.5);
    for (const Step& s : steps) {
        const double along = s.angle == 0 || s.angle == pi ? s.at.x : s.at.y;
        const double wave = 2.2 * std::sin(along * 2 * pi / 16);
        vine.push_back({s.at.x - std::sin(s.angle) * wave, s.at.y + std::cos(s.angle) * wave});
    }
    vine.push_back(vine.front());
    c.fill(polyline(vine, 0.6));
    for (std::size_t i = 8; i < vine.size(); i += 16) {
        const V at = vine[i];
        const double out = (i / 16) % 2 == 0 ? 1 : -1;
        // Here out tips the leaf ahead or back, not to the other side of the vine: along the top,
        // a - pi / 2 is about -0.67 or -2.47, and both point upwards. The modulo would take the
        // repeated closing point, one past the last step, back to the first.
        const double a = steps[i % steps.size()].angle + out * 0.9;
        const V leaf{at.x + 3.5 * std::cos(a - pi / 2), at.y + 3.5 * std::sin(a - pi / 2)};
        c.outline(rotate(ellipse(leaf, 3.8, 1.8), leaf, a - pi / 2), 1.0);
    }
    for (V at : {V{7, 7}, V{89, 7}, V{7, 53}, V{89, 53}}) {
        c.outline(unite({circle({at.x - 2.5, at.y}, 2.4), circle({at.x + 2.5, at.y}, 2.4), circle({at.x, at.y - 2.5}, 2.4),
                         circle({at.x, at.y + 2.5}, 2.4)}), 1.0);
        c.fill(circle(at, 1.4));
    }
    return c;
}

Canvas arrow()
{
    Canvas c(48, 30);
    c.outline(polygon({{2, 11}, {30, 11}, {30, 4}, {46, 15}, {30, 26}, {30, 19}, {2, 19}, {7, 15}}), 1.3);
    c.pattern(polygon({{6, 13}, {29, 13}, {29, 17}, {6, 17}}), [](int x, int) { return x % 2 == 0; });
    c.fill(polygon({{33, 10}, {41, 15}, {33, 20}}));
    return c;
}

Canvas joy()
{
    Canvas c(48, 30);
    const double width = lettering_width("JOY", 2.2, 1.7, 14);
    const V origin{(48 - width) / 2 + 1.7, 6};
    c.fill(lettering("JOY", {origin.x + 1.2, origin.y + 1.2}, 2.2, 1.7, 14));
    c.outline(lettering("JOY", origin, 2.2, 1.7, 14), 1.1);
    c.fill(star({4, 4}, 3, 1.2, 5));
    c.fill(star({44, 25}, 3, 1.2, 5));
    return c;
}

Canvas checkered_border()
{
    Canvas c(88, 52);
    // Squares of 3 pixels make two rows in the 6 pixel band. Pixel (3, 0) gives 1 + 0, which is
    // odd, and (3, 3) gives 1 + 1, which is even.
    c.pattern(frame_band(c, 0, 6), [](int x, int y) { return ((x / 3) + (y / 3)) % 2 == 0; });
    c.stroke(box({0.5, 0.5}, {87.5, 51.5}), 1.0);
    c.stroke(box({6.5, 6.5}, {81.5, 45.5}), 1.0);
    return c;
}

Canvas diamond()
{
    Canvas c(16, 16);
    c.outline(polygon({{8, 0.5}, {15.5, 8}, {8, 15.5}, {0.5, 8}}), 1.1);
    c.fill(polygon({{8, 4.5}, {11.5, 8}, {8, 11.5}, {4.5, 8}}));
    return c;
}

Canvas flags()
{
    Canvas c(64, 40);
    std::vector<V> string;
    for (double x = 1; x <= 63; x += 1) {
        string.push_back({x, 4 + 10 * std::sin((x - 1) / 62 * pi)});
    }
    c.stroke(polyline(string, 0), 1.1);
    for (int i = 0; i < 6; ++i) {
        const double x = 6 + i * 9.5;
        // Must stay the same curve as the string above, or the flags come loose from it. The first
        // flag, at x = 6, hangs from y = 6.5.
        const double y = 4 + 10 * std::sin((x - 1) / 62 * pi);
        const Shape flag = polygon({{x - 4, y - 0.5}, {x + 4, y + 0.5}, {x, y + 12}});
        if (i % 2 == 0) {
            c.outline(flag, 1.1);
            c.fill(circle({x, y + 4}, 1.3));
        } else {
            c.pattern(flag, [](int px, int py) { return (px + py) % 2 == 0; });
            c.stroke(flag, 1.0);
        }
    }
    c.fill(lettering("PARTY", {8, 26}, 1.6, 0.8, 10));
    return c;
}

}  // namespace

// Draws every picture anew at each call. The clips go into the library in this order, and the SHP
// format takes records up to 96 x 127.
std::vector<Clip> border_clips()
{
    return {
        {"FRAME", frame()},
        {"BIG FRAME", scalloped_frame()},
        {"ROPE BORDER", rope_border()},
        {"STARS/SMALL", small_stars()},
        {"tiny heart", tiny_heart()},
        {"tiny star", tiny_star()},
        {"RIBBON", ribbon()},
        {"CORNERS", corner_flourishes()},
        {"Dots & Dashes", dots_and_dashes()},
        {"WAVES", waves()},
        {"VINE BORDER", vine_border()},
        {"ARROW", arrow()},
        {"JOY", joy()},
        {"check.border", checkered_border()},
        {"DIAMOND", diamond()},
        {"FLAGS", flags()},
    };
}

}  // namespace makelib
