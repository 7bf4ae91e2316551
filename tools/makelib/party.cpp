// The clips for parties and seasons: a POG library of 88 x 52 pictures.
#include "clips.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace makelib {

namespace {

// Draws the party and season pictures, each on its own 88 x 52 canvas, and hands them over as
// named clips. The drawing functions share no state; within one, the order of the calls is what
// sets which shape lies in front. Shapes are functions of a point, built up with unite, subtract,
// intersect and rotate before the canvas draws them. Lines of zero thickness are stroked, as they
// have no area to fill, while lines with a thickness of their own are filled or outlined.
constexpr double pi = std::numbers::pi;

// The shape grown smaller by the given margin all round.
Shape shrink(Shape s, double margin)
{
    // The value is negative inside a shape, so adding the margin pushes points near the edge
    // outside: one at -1.0 becomes 0.3 with a margin of 1.3. The returned function owns the shape
    // it was given and can outlive the caller's.
    return [s = std::move(s), margin](V p) { return s(p) + margin; };
}

void sparkle(Canvas& c, V at, double size)
{
    c.stroke(capsule({at.x - size, at.y}, {at.x + size, at.y}, 0), 1.0);
    c.stroke(capsule({at.x, at.y - size}, {at.x, at.y + size}, 0), 1.0);
}

// Hollow letters with a drop shadow, centred on the line at y.
void bubble_letters(Canvas& c, const std::string& text, double y, double unit, double thick, double advance)
{
    const double width = lettering_width(text, unit, thick, advance);
    // The origin sits one stroke thickness to the right of the centred margin. If the text were 80
    // wide with a thickness of 2.4, the margin would be 4 and the origin 6.4. The shadow below has
    // to be drawn before the letters, which then cover most of it.
    const V origin{(c.width() - width) / 2 + thick, y};
    c.fill(lettering(text, {origin.x + 1.5, origin.y + 1.5}, unit, thick, advance));
    c.outline(lettering(text, origin, unit, thick, advance), 1.2);
}

Canvas house()
{
    Canvas c(88, 52);
    c.fill(polyline({{2, 50.5}, {86, 50.5}}, 1.0));
    c.outline(box({56, 4}, {63, 18}));                      // chimney
    c.outline(circle({64, 2}, 1.8), 1.0);
    c.outline(circle({69, 1}, 1.3), 1.0);
    c.outline(box({20, 20}, {68, 51}));
    const Shape roof = polygon({{12, 23}, {44, 2}, {76, 23}});
    c.outline(roof);
    // Every fourth row is a full line, and between them upright joints come every 6 pixels, moved
    // by 3 from one course to the next. At y = 5 they fall on x = 21 and 27, at y = 9 on x = 24
    // and 30.
    c.pattern(polygon({{18, 21}, {44, 4.5}, {70, 21}}), [](int x, int y) { return y % 4 == 0 || (x + (y / 4) * 3) % 6 == 0; });
    c.outline(rounded_box({38, 33}, {50, 51}, 1.5));
    c.fill(circle({47, 42}, 1.2));
    for (double x : {24.0, 54.0}) {
        c.outline(box({x, 27}, {x + 10, 38}));
        c.stroke(capsule({x + 5, 27}, {x + 5, 38}, 0), 1.0);
        c.stroke(capsule({x, 32.5}, {x + 10, 32.5}, 0), 1.0);
        c.fill(box({x - 1, 38}, {x + 11, 40}));
    }
    for (double x : {6.0, 80.0}) {  // shrubs
        c.outline(unite({circle({x, 46}, 4), circle({x - 3, 48}, 3), circle({x + 3, 48}, 3)}));
    }
    return c;
}

Canvas tree()
{
    Canvas c(88, 52);
    c.fill(polyline({{10, 50.5}, {78, 50.5}}, 1.0));
    c.outline(polygon({{38, 51}, {40, 30}, {48, 30}, {50, 51}}));
    c.stroke(polyline({{42, 34}, {43, 40}, {42, 46}}, 0), 0.9);
    c.stroke(polyline({{46, 36}, {45, 44}}, 0), 0.9);
    const Shape crown = unite({circle({44, 14}, 12), circle({30, 20}, 10), circle({58, 20}, 10), circle({36, 28}, 9),
                               circle({52, 28}, 9), circle({44, 25}, 10)});
    // The crown comes after the trunk and hides its top, which reaches up to y = 30, inside the
    // lower circles.
    c.outline(crown, 1.4);
    for (V at : {V{36, 14}, V{52, 12}, V{28, 24}, V{60, 24}, V{44, 22}, V{38, 31}, V{54, 31}}) {
        c.fill(circle(at, 2.2));
        c.stroke(capsule({at.x, at.y - 2}, {at.x + 1, at.y - 4}, 0), 0.9);
    }
    for (double k : {0.0, 1.0}) {
        c.stroke(arc({44, 18}, 6 + 4 * k, pi * 1.1, pi * 1.5, 0), 0.9);
    }
    return c;
}

Canvas birthday_cake()
{
    Canvas c(88, 52);
    c.outline(ellipse({44, 48}, 36, 3.5));
    c.outline(rounded_box({16, 30}, {72, 48}, 2));
    std::vector<Shape> drips{box({16, 30}, {72, 34})};
    for (double x = 19; x < 72; x += 6) {
        drips.push_back(circle({x, 34}, 2.6));
    }
    // The strip and the round drips are united so that they fill as one piece of icing. The upper
    // tier, drawn next down to y = 31, then overlaps the icing's top edge at 30.
    c.fill(unite(drips));
    for (double x = 20; x < 70; x += 5) {
        c.outline(circle({x, 43}, 1.6), 1.0);
    }
    c.outline(rounded_box({26, 18}, {62, 31}, 2));
    c.pattern(box({27, 24}, {61, 27}), [](int x, int) { return x % 3 != 0; });
    for (double x : {31.0, 42.0, 53.0}) {
        c.outline(box({x, 7}, {x + 4, 18}), 1.0);
        c.stroke(capsule({x, 10}, {x + 4, 8}, 0), 0.9);
        c.stroke(capsule({x, 14}, {x + 4, 12}, 0), 0.9);
        c.fill(unite(circle({x + 2, 4}, 1.8), polygon({{x + 0.3, 3.6}, {x + 2, -1}, {x + 3.7, 3.6}})));
    }
    sparkle(c, {10, 12}, 3);
    sparkle(c, {78, 10}, 3);
    sparkle(c, {70, 22}, 2);
    return c;
}

Canvas gift()
{
    Canvas c(88, 52);
    c.outline(box({18, 22}, {70, 51}));
    c.outline(box({14, 15}, {74, 23}));
    c.pattern(box({39, 15}, {49, 51}), [](int x, int y) { return (x + y) % 3 == 0; });
    c.stroke(box({39, 15}, {49, 51}), 1.0);
    for (int side : {-1, 1}) {
        const V loop{44 + side * 9.0, 8};
        // The loops are 9 wide from the centre and sit 9 to either side, so they meet at x = 44,
        // where the knot drawn last covers the join. Changing the sign of the angle mirrors the
        // tilt.
        c.outline(rotate(ellipse(loop, 9, 5), loop, side * 0.35));
        c.fill(rotate(ellipse({loop.x + side * 1.0, loop.y}, 4, 1.8), loop, side * 0.35));
        // The 44.0 matters: with a plain 44 the sum would be an int, and braces refuse to narrow
        // an int variable to a double.
        c.outline(polygon({{44, 13}, {44.0 + side * 7, 22}, {44.0 + side * 3, 22}}), 1.0);
    }
    c.outline(circle({44, 11}, 3.5));
    for (V at : {V{26, 32}, V{60, 40}, V{28, 44}, V{62, 29}}) {
        c.fill(star(at, 3.2, 1.3, 5));
    }
    return c;
}

Canvas big_star()
{
    Canvas c(88, 52);
    c.outline(star({44, 28}, 25, 10, 5), 1.4);
    c.outline(star({44, 28}, 19, 7.5, 5), 1.2);
    c.pattern(star({44, 28}, 12, 4.8, 5), [](int x, int y) { return (x + y) % 2 == 0; });
    sparkle(c, {12, 10}, 4);
    sparkle(c, {76, 8}, 3);
    sparkle(c, {78, 42}, 4);
    sparkle(c, {10, 44}, 3);
    c.fill(circle({20, 28}, 1.2));
    c.fill(circle({68, 24}, 1.2));
    return c;
}

Canvas hearts()
{
    Canvas c(88, 52);
    c.outline(heart({40, 24}, 20), 1.5);
    c.outline(heart({40, 24}, 14), 1.0);
    c.outline(heart({70, 36}, 9), 1.2);
    c.fill(heart({70, 36}, 5));
    // An arrow through the big heart.
    c.stroke(capsule({8, 42}, {76, 8}, 0), 1.6);
    c.fill(polygon({{80, 6}, {70, 8}, {76, 14}}));
    for (double k : {0.0, 3.0}) {
        // The shaft climbs half a pixel for each pixel across, and k moves the feathers along that
        // slope. They start at (10, 41) and (13, 39.5), both on the shaft.
        c.stroke(capsule({10 + k, 41 - k * 0.5}, {8 + k, 47 - k * 0.5}, 0), 1.0);
        c.stroke(capsule({10 + k, 41 - k * 0.5}, {4 + k, 40 - k * 0.5}, 0), 1.0);
    }
    return c;
}

Canvas balloons()
{
    Canvas c(88, 52);
    const V hand{46, 50};
    for (const auto& [at, rx, ry] : {std::tuple{V{26, 16}, 11.0, 14.0}, std::tuple{V{62, 17}, 11.0, 13.5},
                                     std::tuple{V{44, 12}, 11.0, 12.0}}) {
        const V knot{at.x, at.y + ry};
        std::vector<V> string;
        // The slack past 1 allows for rounding in the repeated additions, so that the last point,
        // at the hand, is not lost.
        for (double t = 0; t <= 1.0001; t += 0.05) {
            // The sideways swing is zero at t = 0 and t = 1, three half waves apart, so the string
            // still starts at the knot and ends at the hand.
            string.push_back({knot.x + (hand.x - knot.x) * t + 1.8 * std::sin(t * 3 * pi),
                              knot.y + (hand.y - knot.y) * t});
        }
        c.stroke(polyline(string, 0), 1.0);
        c.outline(ellipse(at, rx, ry), 1.4);
        c.fill(polygon({{knot.x - 2, knot.y + 2.5}, {knot.x + 2, knot.y + 2.5}, {knot.x, knot.y - 0.5}}));
        c.stroke(arc(at, rx * 0.65, pi * 1.1, pi * 1.45, 0), 1.3);
    }
    // The pattern runs over the highlight that the loop has drawn on this balloon, so the arc is
    // stroked again afterwards.
    c.pattern(ellipse({62, 17}, 9.5, 12), [](int x, int y) { return (x - y) % 4 == 0; });
    c.stroke(arc({62, 17}, 7, pi * 1.1, pi * 1.45, 0), 1.3);
    return c;
}

Canvas happy()
{
    Canvas c(88, 52);
    bubble_letters(c, "HAPPY", 12, 3.2, 2.4, 16.5);
    for (V at : {V{6, 6}, V{82, 8}, V{8, 46}, V{80, 45}}) {
        c.fill(star(at, 4, 1.6, 5));
    }
    std::vector<V> swash;
    for (double x = 10; x <= 78; x += 1) {
        swash.push_back({x, 43 + 2 * std::sin((x - 10) / 68 * 2 * pi)});
    }
    c.fill(polyline(swash, 0.8));
    return c;
}

void holly(Canvas& c, V at, double flip)
{
    for (int k : {-1, 1}) {
        const V leaf{at.x + flip * 5, at.y + k * 4};
        const Shape body = rotate(ellipse(leaf, 6, 2.6), leaf, k * flip * 0.5);
        std::vector<Shape> bites;
        for (int i = -2; i <= 2; ++i) {
            // The bites turn about the leaf's centre by the same angle as its body, or they would
            // miss the edge. They sit 3.2 off the axis with radius 1.3 and so reach in to 1.9,
            // where the leaf is 2.6 deep at its middle: a notch of 0.7.
            bites.push_back(rotate(circle({leaf.x + i * 2.6, leaf.y + 3.2}, 1.3), leaf, k * flip * 0.5));
            bites.push_back(rotate(circle({leaf.x + i * 2.6, leaf.y - 3.2}, 1.3), leaf, k * flip * 0.5));
        }
        c.fill(subtract(body, unite(bites)));
    }
    for (V b : {V{0, 0}, V{-2.2, 2}, V{2.2, 2}}) {
        c.outline(circle({at.x + b.x, at.y + b.y}, 1.8), 1.0);
    }
}

Canvas merry_christmas()
{
    Canvas c(88, 52);
    bubble_letters(c, "MERRY", 3, 2.5, 1.9, 16);
    bubble_letters(c, "XMAS", 29, 2.3, 1.8, 14);
    holly(c, {9, 38}, -1);
    holly(c, {79, 38}, 1);
    return c;
}

Canvas mountains()
{
    Canvas c(88, 52);
    c.outline(circle({70, 10}, 6));
    for (int i = 0; i < 8; ++i) {
        const double a = i * pi / 4;
        c.stroke(capsule({70 + 8 * std::cos(a), 10 + 8 * std::sin(a)}, {70 + 11 * std::cos(a), 10 + 11 * std::sin(a)}, 0), 1.0);
    }
    for (V b : {V{14, 10}, V{22, 6}}) {
        c.stroke(polyline({{b.x - 3, b.y - 1}, {b.x, b.y + 1}, {b.x + 3, b.y - 1}}, 0), 1.0);
    }
    const Shape far = polygon({{40, 51}, {62, 18}, {86, 51}});
    c.outline(far);
    c.pattern(intersect(far, box({0, 30}, {88, 51})), [](int x, int y) { return (x + y) % 4 == 0; });
    const Shape near = polygon({{2, 51}, {30, 8}, {60, 51}});
    c.outline(near);
    // Closer lines than on the far mountain make this one darker. Left of the diagonal x - y is
    // negative, but the remainder is still 0 for multiples of 3, so the lines run on unbroken.
    c.pattern(intersect(near, box({0, 26}, {88, 51})), [](int x, int y) { return (x - y) % 3 == 0; });
    // Snow on the peaks: a clean cap above a jagged line.
    const std::vector<V> snow_line{{16, 30}, {21, 25}, {25, 29}, {30, 23}, {35, 29}, {39, 25}, {44, 30}};
    std::vector<V> cap{{30, 0}};
    cap.insert(cap.end(), snow_line.begin(), snow_line.end());
    // Clears the shading above the jagged line. Shrinking the mountain by 1.3 first keeps the
    // eraser off its outline.
    c.erase(intersect(shrink(near, 1.3), polygon(cap)));
    c.stroke(intersect(polyline(snow_line, 0), near), 1.1);
    const std::vector<V> far_snow{{51, 35}, {55, 31}, {58, 34}, {62, 29}, {66, 34}, {69, 31}, {73, 35}};
    std::vector<V> far_cap{{62, 0}};
    far_cap.insert(far_cap.end(), far_snow.begin(), far_snow.end());
    // The near mountain is taken away as well, so that clearing the far peak cannot touch the one
    // in front.
    c.erase(intersect(subtract(shrink(far, 1.3), near), polygon(far_cap)));
    c.stroke(intersect(subtract(polyline(far_snow, 0), near), far), 1.1);
    c.fill(polyline({{0, 50.5}, {88, 50.5}}, 1.0));
    return c;
}

Canvas candle()
{
    Canvas c(88, 52);
    c.outline(ellipse({44, 47}, 20, 4));
    c.outline(arc({66, 44}, 4, -pi / 2, pi / 2, 1.4), 1.0);
    c.outline(unite({box({37, 20}, {51, 47}), circle({40, 22}, 3), circle({48, 24}, 2.5)}));
    c.stroke(polyline({{37.5, 21}, {44, 18.5}, {50.5, 21}}, 0), 1.0);
    c.stroke(capsule({44, 19}, {44, 15}, 0), 1.0);
    const Shape flame = unite(circle({44, 10}, 3.5), polygon({{40.6, 9.5}, {44, -1}, {47.4, 9.5}}));
    c.outline(flame, 1.1);
    c.fill(ellipse({44, 10}, 1.4, 2.2));
    for (int i = 0; i < 6; ++i) {
        // The angles run from 0.8 pi to 2.2 pi, evenly about 1.5 pi, which is straight up as y
        // grows downwards. That leaves the gap at the bottom, where the candle stands.
        const double a = pi * (0.8 + i * 0.28);
        c.stroke(capsule({44 + 9 * std::cos(a), 8 + 7 * std::sin(a)}, {44 + 13 * std::cos(a), 8 + 10 * std::sin(a)}, 0), 1.0);
    }
    return c;
}

// All measures are fractions of size, counted down from top, so the bell scales as a whole and can
// be turned about the point it hangs from. The rim ends at 1.8 times size.
Shape bell_shape(V top, double size)
{
    const double s = size;
    return unite({circle({top.x, top.y + s * 0.5}, s * 0.5), polygon({{top.x - s * 0.5, top.y + s * 0.5}, {top.x + s * 0.5, top.y + s * 0.5},
                                                                      {top.x + s * 0.9, top.y + s * 1.6}, {top.x - s * 0.9, top.y + s * 1.6}}),
                  rounded_box({top.x - s * 1.05, top.y + s * 1.5}, {top.x + s * 1.05, top.y + s * 1.8}, s * 0.12)});
}

Canvas bells()
{
    Canvas c(88, 52);
    for (int side : {-1, 1}) {
        const V top{44 + side * 15.0, 9};
        const double tilt = side * -0.3;
        // The clapper is drawn first so that the bell hides its upper part. With size 13 the rim
        // ends 23.4 below the top, while the clapper reaches 28. Both turn about the same point by
        // the same tilt and stay together.
        c.outline(rotate(circle({top.x, top.y + 25}, 3), top, tilt));
        c.outline(rotate(bell_shape(top, 13), top, tilt), 1.4);
        c.stroke(rotate(arc({top.x, top.y + 13}, 8, pi * 1.2, pi * 1.75, 0), top, tilt), 1.0);
        for (int k = 0; k < 3; ++k) {  // ringing
            const double x = 44 + side * (34.0 + k * 2.0);
            c.stroke(capsule({x, 24 + k * 6.0}, {x + side * 5.0, 22 + k * 6.0}, 0), 1.0);
        }
    }
    // The ends are the hanging points of the two bells, 44 - 15 and 44 + 15 at y = 9, and have to
    // move with them.
    c.stroke(polyline({{29, 9}, {44, 5}, {59, 9}}, 0), 1.2);
    c.outline(rotate(ellipse({38, 5}, 6, 3.5), {38, 5}, 0.3));
    c.outline(rotate(ellipse({50, 5}, 6, 3.5), {50, 5}, -0.3));
    c.outline(polygon({{44, 6}, {38, 16}, {41, 16}}), 1.0);
    c.outline(polygon({{44, 6}, {50, 16}, {47, 16}}), 1.0);
    c.outline(circle({44, 6}, 2.5));
    return c;
}

Canvas sun_and_moon()
{
    Canvas c(88, 52);
    for (int i = 0; i < 12; ++i) {
        const double a = i * pi / 6;
        c.outline(polygon({{24 + 13 * std::cos(a - 0.18), 26 + 13 * std::sin(a - 0.18)},
                           {24 + 20 * std::cos(a), 26 + 20 * std::sin(a)},
                           {24 + 13 * std::cos(a + 0.18), 26 + 13 * std::sin(a + 0.18)}}), 1.0);
    }
    // Drawn over the rays, whose bases lie on this circle's radius of 13.
    c.outline(circle({24, 26}, 13));
    c.fill(circle({20, 23}, 1.5));
    c.fill(circle({28, 23}, 1.5));
    c.stroke(arc({24, 27}, 5, 0.3, pi - 0.3, 0), 1.1);
    c.outline(subtract(circle({64, 24}, 17), circle({72, 18}, 14)), 1.4);
    c.fill(circle({58, 24}, 1.4));
    c.stroke(arc({56, 30}, 3, 0.3, 1.6, 0), 1.0);
    for (V at : {V{78, 38}, V{82, 12}, V{52, 6}}) {
        c.fill(star(at, 3.5, 1.4, 5));
    }
    return c;
}

Canvas umbrella()
{
    Canvas c(88, 52);
    c.stroke(polyline({{44, 20}, {44, 44}}, 0), 1.6);
    c.stroke(arc({40, 44}, 4, 0, pi, 0), 1.6);
    std::vector<Shape> scallops;
    for (double x = 19; x <= 69; x += 10) {
        scallops.push_back(circle({x, 26.5}, 5));
    }
    // The top of a large circle, cut flat at y = 26 and then notched by the scallops. These are 10
    // apart with radius 5, so they just touch and leave points at x = 24, 34, 44, 54 and 64; the
    // shaded panels below run from point to point.
    const Shape canopy = subtract(intersect(circle({44, 28}, 26), box({0, 0}, {88, 26})), unite(scallops));
    c.outline(canopy, 1.4);
    c.pattern(intersect(canopy, unite({box({24, 0}, {34, 26}), box({54, 0}, {64, 26})})), [](int x, int y) { return (x + y) % 2 == 0; });
    // Stroked a second time because the pattern has run over the edge of the canopy.
    c.stroke(canopy, 1.2);
    c.fill(capsule({44, 1}, {44, 3}, 1.3));
    for (V at : {V{8, 12}, V{14, 30}, V{76, 8}, V{80, 28}, V{6, 44}, V{72, 44}}) {
        c.fill(unite(circle({at.x, at.y + 2}, 1.6), polygon({{at.x - 1.4, at.y + 1.6}, {at.x, at.y - 2.5}, {at.x + 1.4, at.y + 1.6}})));
    }
    return c;
}

Canvas rocket()
{
    Canvas c(88, 52);
    const V centre{44, 26};
    const double tilt = 0.9;
    // The rocket is laid out upright about x = 44, and each part is turned by the same angle about
    // the same centre. A part drawn without r would stand apart from the rest.
    auto r = [&](const Shape& s) { return rotate(s, centre, tilt); };
    c.outline(r(polygon({{44, 34}, {40, 50}, {44, 46}, {48, 50}})), 1.0);  // flame
    c.fill(r(polygon({{44, 36}, {42.5, 44}, {45.5, 44}})));
    for (int side : {-1, 1}) {
        c.outline(r(polygon({{44 + side * 7.0, 22}, {44 + side * 13.0, 34}, {44 + side * 13.0, 38}, {44 + side * 6.0, 33}})));
    }
    c.outline(r(unite(ellipse({44, 20}, 8, 16), box({36, 20}, {52, 34}))), 1.4);
    c.outline(r(circle({44, 16}, 4)), 1.2);
    c.fill(r(circle({44, 16}, 2)));
    // Only the band's shape is turned; the checks go by picture pixels and stay level.
    c.pattern(r(box({37.5, 27}, {50.5, 30})), [](int x, int y) { return (x + y) % 2 == 0; });
    for (V at : {V{10, 8}, V{22, 44}, V{76, 40}, V{80, 6}, V{60, 48}}) {
        c.fill(star(at, 3, 1.2, 5));
    }
    for (V at : {V{30, 6}, V{6, 28}, V{84, 22}}) {
        c.fill(circle(at, 1));
    }
    return c;
}

}  // namespace

// Names may have at most 15 characters, and MERRY CHRISTMAS uses all of them.
std::vector<Clip> party_clips()
{
    return {
        {"HOUSE", house()},
        {"TREE", tree()},
        {"HAPPY.BIRTHDAY", birthday_cake()},
        {"GIFT", gift()},
        {"STAR", big_star()},
        {"HEART", hearts()},
        {"BALLOONS", balloons()},
        {"HAPPY", happy()},
        {"MERRY CHRISTMAS", merry_christmas()},
        {"MOUNTAINS", mountains()},
        {"candle", candle()},
        {"Bell", bells()},
        {"SUN & MOON", sun_and_moon()},
        {"umbrella", umbrella()},
        {"ROCKET", rocket()},
    };
}

}  // namespace makelib
