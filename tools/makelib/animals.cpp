// The animal clips: a DAT library of 88 x 52 pictures.
#include "clips.h"

#include <cmath>
#include <numbers>

namespace makelib {

namespace {

// Angles in this file are radians, so turns are written as parts of pi or as small decimals.
// Coordinates are canvas units with y growing downward: ears have the smaller y, feet lie near 50.
// Each picture function starts a new 88 x 52 canvas and paints from far to near, so the order of
// its calls is part of the drawing.
constexpr double pi = std::numbers::pi;

// Draws three whiskers on each side, starting 3 units from the nose and 1.2 apart, and ending
// spread apart. A spread above 1.2 makes them fan out; 1.2 exactly keeps them parallel. For cat(),
// with r = 11, the length is 9.9, so the right-hand whiskers run from x = 47 to 56.9.
void whiskers(Canvas& c, V nose, double spread, double length)
{
    for (int side : {-1, 1}) {
        for (int k = -1; k <= 1; ++k) {
            const V from{nose.x + side * 3.0, nose.y + 1.0 + k * 1.2};
            const V to{nose.x + side * (3.0 + length), nose.y + 1.0 + k * spread};
            c.stroke(capsule(from, to, 0.0), 0.9);
        }
    }
}

// A cat's face: round head, pointed ears, slit eyes, nose and whiskers.
void cat_face(Canvas& c, V at, double r)
{
    // The ears come before the head, whose circle overlaps their lower corners. Their tips rise
    // 1.35 r above the centre, so the caller must leave that much room: at y = 17 with r = 11 the
    // tip is at 2.15, just under the top edge.
    for (int side : {-1, 1}) {
        const Shape ear = polygon({{at.x + side * r * 0.95, at.y - r * 0.2}, {at.x + side * r * 0.9, at.y - r * 1.35},
                                   {at.x + side * r * 0.2, at.y - r * 0.8}});
        c.outline(ear);
        c.fill(polygon({{at.x + side * r * 0.8, at.y - r * 0.45}, {at.x + side * r * 0.8, at.y - r * 1.05},
                        {at.x + side * r * 0.45, at.y - r * 0.8}}));
    }
    c.outline(circle(at, r));
    for (int side : {-1, 1}) {
        c.fill(ellipse({at.x + side * r * 0.38, at.y - r * 0.1}, r * 0.14, r * 0.24));
    }
    // The nose and mouth keep one size whatever r is; only their place moves with the head. The
    // whiskers do grow with r.
    const V nose{at.x, at.y + r * 0.25};
    c.fill(polygon({{nose.x - 1.8, nose.y - 1}, {nose.x + 1.8, nose.y - 1}, {nose.x, nose.y + 1.2}}));
    // Each mouth arc is centred 1.6 to one side of the nose and has a radius of 1.6, so the two
    // meet right under it. Change the offset and the radius together.
    c.stroke(arc({nose.x - 1.6, nose.y + 1.4}, 1.6, 0, pi * 0.9, 0), 0.9);
    c.stroke(arc({nose.x + 1.6, nose.y + 1.4}, 1.6, pi * 0.1, pi, 0), 0.9);
    whiskers(c, nose, 1.8, r * 0.9);
}

// A dog's face: round head, floppy dark ears, big nose, tongue.
void dog_face(Canvas& c, V at, double r)
{
    // Multiplying both the offset and the angle by side makes the two ears mirror images. They are
    // filled before the head is drawn over their inner edges.
    for (int side : {-1, 1}) {
        c.fill(rotate(ellipse({at.x + side * r * 0.95, at.y + r * 0.1}, r * 0.32, r * 0.7), {at.x + side * r * 0.95, at.y},
                      side * 0.35));
    }
    c.outline(circle(at, r));
    c.outline(ellipse({at.x, at.y + r * 0.45}, r * 0.5, r * 0.38));
    for (int side : {-1, 1}) {
        c.outline(circle({at.x + side * r * 0.38, at.y - r * 0.22}, r * 0.17), 1.0);
        // The pupils sit at 0.33 r while the eye rings sit at 0.38 r, so both look slightly
        // towards the nose.
        c.fill(circle({at.x + side * r * 0.33, at.y - r * 0.2}, r * 0.09));
    }
    c.fill(ellipse({at.x, at.y + r * 0.25}, r * 0.22, r * 0.14));
    c.stroke(capsule({at.x, at.y + r * 0.35}, {at.x, at.y + r * 0.55}, 0), 1.0);
    // The tongue is an ellipse from 0.56 r to 1.0 r below the centre, and the box cuts off what
    // lies above 0.62 r. With r = 15 that trims 0.9 units from the top and leaves a flat edge
    // under the mouth.
    c.outline(intersect(ellipse({at.x + 1, at.y + r * 0.78}, r * 0.16, r * 0.22), box({at.x - r, at.y + r * 0.62}, {at.x + r, at.y + r * 2})), 1.0);
}

// The face is drawn after the body and legs, since its chin reaches y = 28, below the body's top
// at 24. The bow comes last, with its knot at 28.5, right at the chin.
Canvas cat()
{
    Canvas c(88, 52);
    c.outline(polyline({{54, 46}, {64, 45}, {71, 39}, {73, 31}, {70, 25}}, 2.3));
    c.outline(ellipse({44, 37}, 15, 13));
    c.outline(ellipse({38, 48.5}, 4.5, 2.6), 1.0);
    c.outline(ellipse({50, 48.5}, 4.5, 2.6), 1.0);
    c.stroke(capsule({41, 36}, {40, 46}, 0), 1.0);
    c.stroke(capsule({47, 36}, {48, 46}, 0), 1.0);
    cat_face(c, {44, 17}, 11);
    // A bow at the neck.
    c.outline(polygon({{44, 28.5}, {38, 25.5}, {38, 31.5}}), 1.0);
    c.outline(polygon({{44, 28.5}, {50, 25.5}, {50, 31.5}}), 1.0);
    c.fill(circle({44, 28.5}, 1.5));
    return c;
}

Canvas big_dog()
{
    Canvas c(88, 52);
    c.outline(polyline({{66, 26}, {74, 20}, {79, 12}}, 2.2));  // tail
    c.outline(rounded_box({58, 32}, {64, 50}, 2.5));            // far legs
    c.outline(rounded_box({30, 32}, {36, 50}, 2.5));
    c.outline(rounded_box({26, 20}, {70, 38}, 8));              // body
    c.fill(ellipse({54, 27}, 5, 3.5));
    c.fill(ellipse({44, 33}, 3, 2));
    c.fill(ellipse({62, 33}, 2.5, 2));
    c.outline(rounded_box({36, 33}, {42, 50}, 2.5));            // near legs
    c.outline(rounded_box({64, 33}, {70, 50}, 2.5));
    c.outline(rounded_box({4, 15}, {22, 27}, 5));               // snout
    c.outline(circle({22, 14}, 10));                             // head
    // Opens the head into the snout by removing the left edge of the head circle where it crosses
    // the snout, from about (12, 16) to (16, 22). It has to follow both outlines and come before
    // the mouth line, which runs through the same box.
    c.erase(box({12, 16}, {16, 25}));
    c.fill(rotate(ellipse({27, 17}, 4, 8.5), {27, 12}, -0.35));  // ear
    c.fill(ellipse({6, 17.5}, 2.6, 2.2));                        // nose
    c.fill(circle({17, 11}, 1.7));                               // eye
    c.stroke(polyline({{6, 23}, {11, 24.5}, {16, 23.5}}, 0), 1.0);
    c.pattern(rounded_box({26, 21}, {33, 27}, 1), [](int x, int y) { return (x + y) % 3 == 0; });  // collar
    c.fill(circle({30, 29}, 1.8));
    return c;
}

Canvas songbird()
{
    Canvas c(88, 52);
    c.fill(polyline({{2, 45}, {40, 43}, {86, 40}}, 1.8));  // branch
    c.fill(polyline({{64, 41}, {72, 34}, {78, 32}}, 1.0));
    c.outline(rotate(ellipse({78, 30}, 5, 2.5), {78, 30}, -0.5), 1.0);
    c.outline(rotate(ellipse({20, 40}, 5, 2.3), {20, 40}, 0.6), 1.0);
    c.outline(polygon({{32, 30}, {10, 36}, {12, 41}, {35, 35}}));  // tail
    c.stroke(capsule({14, 37}, {32, 32}, 0), 0.9);
    c.outline(ellipse({42, 28}, 15, 10));
    c.pattern(intersect(ellipse({46, 31}, 9, 6), circle({46, 31}, 9)), [](int x, int y) { return x % 3 == 0 && y % 3 == 0; });
    c.outline(circle({56, 18}, 8));
    // The beak's base is at x = 62.5, while the head's edge at those heights is about 63.4, so the
    // two join without a gap.
    c.fill(polygon({{62.5, 15}, {72, 18.5}, {62.5, 21}}));
    c.fill(circle({58, 16}, 1.6));
    c.outline(rotate(ellipse({38, 26}, 11, 5.5), {38, 26}, -0.25));
    c.stroke(arc({44, 34}, 9, pi * 1.05, pi * 1.5, 0), 0.9);
    c.stroke(arc({44, 36}, 9, pi * 1.05, pi * 1.45, 0), 0.9);
    // The legs start inside the body, whose lowest point is y = 38, and end at 43, on the branch.
    // Moving the bird or the branch means moving these ends too.
    c.stroke(capsule({42, 37.5}, {41, 43}, 0), 1.2);
    c.stroke(capsule({48, 37.5}, {49, 43}, 0), 1.2);
    return c;
}

// The far wing and tail are painted before the body, and the near wing after it, which puts the
// body between the wings.
Canvas dove()
{
    Canvas c(88, 52);
    c.outline(polygon({{30, 24}, {12, 4}, {6, 8}, {10, 13}, {8, 16}, {14, 20}, {14, 24}, {26, 30}}));  // far wing
    c.outline(polygon({{26, 30}, {6, 34}, {8, 38}, {5, 42}, {28, 36}}));   // tail
    c.outline(ellipse({40, 30}, 16, 7));
    c.outline(circle({58, 26}, 6.5));
    c.fill(polygon({{63.5, 24}, {70, 26}, {63.5, 28}}));
    c.fill(circle({59, 24.5}, 1.3));
    c.outline(polygon({{36, 27}, {48, 4}, {54, 6}, {52, 11}, {56, 13}, {50, 18}, {52, 21}, {44, 30}}));  // near wing
    c.stroke(capsule({40, 26}, {49, 10}, 0), 0.9);
    // An olive twig in the beak.
    c.stroke(polyline({{68, 26}, {76, 32}, {82, 40}}, 0), 1.1);
    // Three pairs of leaves step down the twig by 4 across and 5 down, at (72, 27), (76, 32) and
    // (80, 37). Both leaves of a pair turn about the same point, by different angles, so they
    // spread to either side.
    for (int i = 0; i < 3; ++i) {
        const V at{72.0 + i * 4.0, 27.0 + i * 5.0};
        c.fill(rotate(ellipse({at.x + 2.5, at.y}, 3, 1.3), at, -0.4));
        c.fill(rotate(ellipse({at.x - 1.5, at.y + 3}, 3, 1.3), at, 0.8));
    }
    return c;
}

Canvas fish()
{
    Canvas c(88, 52);
    c.outline(polygon({{58, 26}, {80, 10}, {76, 26}, {80, 42}}));  // tail
    c.stroke(capsule({64, 26}, {77, 16}, 0), 0.9);
    c.stroke(capsule({64, 26}, {77, 36}, 0), 0.9);
    c.outline(polygon({{30, 14}, {38, 4}, {52, 8}, {54, 15}}));   // top fin
    c.outline(polygon({{38, 38}, {46, 47}, {52, 38}}));
    c.outline(ellipse({38, 26}, 25, 14));
    // The area for the scales is an ellipse 2 units smaller each way than the body, which keeps
    // them off the outline. The box starts it at x = 30, to the right of the gill, which reaches x
    // = 28, so the face stays plain.
    const Shape body_rear = intersect(ellipse({38, 26}, 23, 12), box({30, 0}, {88, 52}));
    c.pattern(body_rear, [](int x, int y) {
        // Scales repeat every 6 pixels across and every 4 down, with odd rows shifted by 3 as in
        // brickwork. At y = 23 the row is 5: x = 40 gives cx = 1 and is part of a scale's edge,
        // while x = 39 gives 0 and is the gap. Two rows up, at y = 21, x = 39 is the single dot.
        const int row = y / 4;
        const int cx = (x + (row % 2) * 3) % 6;
        return y % 4 == 3 ? (cx >= 1 && cx <= 4) : (cx == 0 && y % 4 == 1);
    });
    c.stroke(arc({14, 26}, 14, -0.6, 0.6, 0), 1.1);   // gill
    c.outline(circle({22, 22}, 3.6), 1.0);
    c.fill(circle({23, 22}, 1.6));
    c.stroke(arc({12, 30}, 3, -0.3, 1.2, 0), 1.0);    // mouth
    c.outline(circle({8, 14}, 2.5), 1.0);
    c.outline(circle({5, 7}, 1.8), 1.0);
    c.outline(circle({9, 2}, 1.3), 1.0);
    return c;
}

Canvas butterfly()
{
    Canvas c(88, 52);
    for (int side : {-1, 1}) {
        // The side is needed as a double: with an int, sums such as 44 + side * 17 would be
        // narrowing conversions inside the braces of a point and would not compile. The wings
        // mirror about x = 44, the middle of the canvas.
        const double s = side;
        c.outline(rotate(ellipse({44 + s * 17, 19}, 17, 12), {44 + s * 17, 19}, s * -0.35));
        c.outline(rotate(ellipse({44 + s * 13, 38}, 11, 8), {44 + s * 13, 38}, s * 0.4));
        c.fill(circle({44 + s * 20, 16}, 4.5));
        // Turns the filled spot into a ring, so it must come after the fill.
        c.erase(circle({44 + s * 20, 16}, 2));
        c.fill(circle({44 + s * 10, 24}, 2.3));
        c.fill(circle({44 + s * 29, 10}, 1.6));
        c.pattern(circle({44 + s * 14, 40}, 4.5), [](int x, int y) { return (x + y) % 2 == 0; });
        c.stroke(polyline({{44 + s * 2, 6}, {44 + s * 7, 1}, {44 + s * 11, 1}}, 0), 1.0);
        c.fill(circle({44 + s * 11, 1.5}, 1.5));
    }
    // The body follows the wings and covers the line at x = 44 where they meet.
    c.fill(capsule({44, 10}, {44, 45}, 3));
    c.fill(circle({44, 8}, 3.6));
    c.pattern(capsule({44, 14}, {44, 44}, 2), [](int, int y) { return y % 3 != 0; });
    return c;
}

Canvas cat_and_dog()
{
    Canvas c(88, 52);
    // The two heads span x = 8 to 36 and 51 to 81. The cat's whiskers reach 37.6, so there is
    // still room between them for the dog's near ear.
    cat_face(c, {22, 31}, 14);
    dog_face(c, {66, 28}, 15);
    return c;
}

Canvas cat_and_mouse()
{
    Canvas c(88, 52);
    // At this size the whiskers end at x = 42.4, just short of the mouse's tail, which starts at
    // 46. The mouse's own whiskers end at 88, the canvas edge, so neither animal has much room to
    // grow.
    cat_face(c, {25, 28}, 16);
    // The mouse runs off to the right, its tail curling behind it.
    c.stroke(polyline({{58, 44}, {52, 46}, {48, 44}, {46, 40}, {50, 37}}, 0), 1.1);
    c.outline(ellipse({68, 42}, 10, 6));
    c.outline(polygon({{74, 38}, {86, 44}, {74, 47}}));
    c.outline(circle({72, 34}, 4.5));
    c.erase(circle({72, 34}, 2.4));
    c.fill(circle({85, 44}, 1.2));
    c.fill(circle({78, 42}, 1.0));
    c.stroke(capsule({84, 45}, {88, 43}, 0), 0.8);
    c.stroke(capsule({84, 45}, {88, 47}, 0), 0.8);
    // A fright mark above it.
    c.fill(capsule({68, 14}, {68, 25}, 1.5));
    c.fill(circle({68, 29}, 1.6));
    return c;
}

Canvas elephant()
{
    Canvas c(88, 52);
    c.stroke(polyline({{72, 22}, {78, 30}, {79, 36}}, 0), 1.2);  // tail
    c.fill(polygon({{77, 35}, {81, 35}, {79, 39}}));
    c.outline(rounded_box({62, 30}, {70, 50}, 2.5));  // far legs
    c.outline(rounded_box({36, 30}, {44, 50}, 2.5));
    c.outline(ellipse({52, 25}, 22, 15));
    c.outline(rounded_box({46, 32}, {54, 50}, 2.5));  // near legs
    c.outline(rounded_box({66, 32}, {74, 50}, 2.5));
    // These x values are the left edges of the two near legs. The toe line keeps 1 unit clear of
    // each side of the 8-unit leg and must move with it.
    for (double x : {46.0, 66.0}) {
        c.stroke(capsule({x + 1, 48}, {x + 7, 48}, 0), 0.9);
    }
    // The trunk's root at (18, 22) lies within the head circle, which is drawn afterwards and so
    // covers the joint.
    c.outline(polyline({{18, 22}, {12, 30}, {10, 40}, {12, 47}, {16, 47}}, 3.2));  // trunk
    for (double y : {30.0, 35.0, 40.0}) {
        c.stroke(capsule({8, y}, {13, y + 1}, 0), 0.8);
    }
    c.outline(circle({24, 17}, 11));
    c.outline(polygon({{16, 26}, {10, 29}, {18, 29}}), 1.0);  // tusk
    c.outline(rotate(ellipse({34, 19}, 8, 11), {34, 19}, 0.15));
    c.stroke(arc({31, 19}, 6, -1.2, 1.2, 0), 0.9);
    c.fill(circle({20, 13}, 1.6));
    return c;
}

Canvas owl()
{
    Canvas c(88, 52);
    c.fill(polyline({{4, 47}, {50, 46}, {86, 48}}, 2.0));
    c.fill(polyline({{64, 47}, {72, 41}, {80, 40}}, 1.0));
    c.outline(polygon({{32, 10}, {30, 0}, {38, 6}}));
    c.outline(polygon({{56, 10}, {58, 0}, {50, 6}}));
    c.outline(ellipse({44, 26}, 16, 19));
    // Small feathers, each three pixels wide with one pixel below as a point: at y = 32 the test
    // holds for x = 41, 42 and 43, and at y = 33 only for 42.
    c.pattern(ellipse({44, 33}, 9, 9), [](int x, int y) { return (y % 4 == 0 && x % 4 != 0) || (y % 4 == 1 && x % 4 == 2); });
    for (double side : {-1.0, 1.0}) {
        c.outline(rotate(ellipse({44 + side * 13.5, 30}, 5, 11), {44 + side * 13.5, 30}, side * -0.2));
        c.outline(circle({44 + side * 6.5, 17}, 6.2));
        c.fill(circle({44 + side * 6, 17.5}, 3));
        // The offset is multiplied by side, so both glints lean towards the beak instead of
        // falling on the same side of each eye. They are erased from the filled pupils, so they
        // come after them.
        c.erase(circle({44 + side * 5.2, 16.5}, 0.9));
        c.stroke(capsule({44 + side * 3, 44}, {44 + side * 3, 47}, 0), 1.4);
    }
    c.fill(polygon({{41.5, 21}, {46.5, 21}, {44, 27}}));
    return c;
}

Canvas rabbit()
{
    Canvas c(88, 52);
    c.fill(polyline({{2, 50.5}, {86, 50.5}}, 1.0));
    for (double x : {10.0, 16.0, 74.0, 80.0}) {  // grass
        c.stroke(polyline({{x - 2, 44}, {x, 50}, {x + 2, 43}}, 0), 1.0);
    }
    c.outline(circle({66, 38}, 5.5));
    // Marks one pixel in seven along a row and shifts by 3 on the next, (0, 0) being followed by
    // (3, 1), which gives an even speckle without visible columns.
    c.pattern(circle({66, 38}, 4.2), [](int x, int y) { return (x * 3 + y * 5) % 7 == 0; });
    c.outline(ellipse({50, 36}, 16, 12));
    c.outline(ellipse({49, 46}, 10, 3.5));
    c.outline(rotate(ellipse({35, 8}, 3.6, 10), {35, 16}, -0.35));  // far ear
    c.outline(rotate(ellipse({28, 8}, 3.6, 10.5), {30, 16}, -0.1));
    // The inner ear uses the same pivot and angle as the outer ear above, so it stays aligned.
    // Change both calls together.
    c.fill(rotate(ellipse({28, 7}, 1.3, 7), {30, 16}, -0.1));
    c.outline(ellipse({30, 25}, 10, 8.5));
    c.outline(ellipse({34, 44}, 4, 3), 1.0);  // front paw
    c.fill(circle({26, 23}, 1.7));
    c.erase(circle({25.5, 22.5}, 0.6));
    c.fill(circle({20.5, 27}, 1.2));
    c.stroke(capsule({19, 28}, {10, 26}, 0), 0.8);
    c.stroke(capsule({19, 29}, {10, 30}, 0), 0.8);
    return c;
}

Canvas turtle()
{
    Canvas c(88, 52);
    c.fill(polyline({{2, 49}, {86, 49}}, 0.8));
    c.outline(polygon({{14, 40}, {6, 42}, {14, 43}}), 1.0);  // tail
    for (double x : {22.0, 56.0}) {
        c.outline(rounded_box({x, 36}, {x + 9, 48}, 3));
    }
    c.outline(capsule({62, 36}, {72, 28}, 4.5));
    c.outline(ellipse({75, 27}, 7, 5.5));
    c.fill(circle({77, 25}, 1.4));
    c.stroke(arc({77, 28}, 3, 0.3, 1.4, 0), 0.9);
    // The shell is the upper half of an ellipse, cut flat at its centre height, y = 38. The legs
    // and neck are already drawn, so the shell goes over their upper ends, and the rim that
    // follows, from y = 36 to 41, hides the flat cut.
    const Shape shell = intersect(ellipse({40, 38}, 27, 26), box({0, 0}, {88, 38}));
    c.outline(shell);
    c.outline(rounded_box({10, 36}, {70, 41}, 2), 1.1);
    c.outline(polygon({{33, 22}, {47, 22}, {51, 30}, {47, 37}, {33, 37}, {29, 30}}), 1.1);
    // These five seams run between the central plate and the shell's edge, and stop just inside
    // it.
    c.stroke(polyline({{33, 22}, {30, 15}}, 0), 1.1);
    c.stroke(polyline({{47, 22}, {50, 15}}, 0), 1.1);
    c.stroke(polyline({{29, 30}, {16, 30}}, 0), 1.1);
    c.stroke(polyline({{51, 30}, {64, 30}}, 0), 1.1);
    c.stroke(polyline({{40, 13}, {40, 22}}, 0), 1.1);
    c.pattern(polygon({{35, 24}, {45, 24}, {48, 30}, {45, 35}, {35, 35}, {32, 30}}), [](int x, int y) { return (x + y) % 4 == 0; });
    return c;
}

Canvas snail()
{
    Canvas c(88, 52);
    c.fill(polyline({{2, 49.5}, {86, 49.5}}, 0.8));
    c.outline(polyline({{12, 44}, {60, 44}, {70, 43}, {74, 34}}, 4.5));
    c.stroke(polyline({{72, 31}, {69, 20}}, 0), 1.1);
    c.stroke(polyline({{76, 31}, {80, 21}}, 0), 1.1);
    c.fill(circle({69, 19}, 2));
    c.fill(circle({80.5, 20}, 2));
    c.fill(circle({76, 35}, 1.2));
    c.stroke(arc({75, 38}, 3, 0.2, 1.5, 0), 0.9);
    c.outline(circle({40, 26}, 16));
    std::vector<V> spiral;
    // The radius grows by 1.05 per radian, about 6.6 units between turns, for a little over two
    // turns. It ends below 1 + 13.2 * 1.05, about 14.9, inside the shell's radius of 16; a longer
    // range or a faster growth would run over the outline.
    for (double t = 0; t < 4.2 * pi; t += 0.12) {
        const double r = 1.0 + t * 1.05;
        spiral.push_back({40 + r * std::cos(t), 26 + r * std::sin(t)});
    }
    c.fill(polyline(spiral, 0.75));
    return c;
}

Canvas duck()
{
    Canvas c(88, 52);
    const Shape above_water = box({0, 0}, {88, 40});
    // Body and tail are joined before the outline is taken, so no line shows between them. The
    // body would reach y = 44; the cut at 40 makes the duck sit in the water.
    c.outline(intersect(unite(ellipse({42, 34}, 22, 10), polygon({{22, 30}, {12, 22}, {24, 38}})), above_water));
    c.outline(capsule({58, 30}, {62, 18}, 5));
    c.outline(circle({62, 14}, 8));
    c.outline(polygon({{68, 12}, {80, 14}, {80, 16}, {68, 19}}));
    c.stroke(capsule({69, 15.5}, {79, 15}, 0), 0.9);
    c.fill(circle({64, 12}, 1.6));
    c.outline(intersect(ellipse({40, 31}, 13, 6), above_water));
    for (double k : {0.0, 3.0, 6.0}) {
        c.stroke(arc({22 + k, 31}, 9, -0.5, 0.5, 0), 0.9);
    }
    // Each wave row lies 4 units lower and is 4 units shorter at both ends. Adding row to the
    // sine's angle shifts the crests so that the rows don't line up. The lowest row swings 1.2
    // around y = 50 and so stays within the 52 rows of the canvas.
    for (int row = 0; row < 3; ++row) {
        std::vector<V> wave;
        for (double x = 2 + row * 4; x < 86 - row * 4; x += 1) {
            wave.push_back({x, 42.0 + row * 4 + 1.2 * std::sin(x * 0.55 + row)});
        }
        c.fill(polyline(wave, 0.55));
    }
    return c;
}

Canvas sleeping_kitten()
{
    Canvas c(88, 52);
    c.outline(ellipse({48, 36}, 22, 12));
    c.outline(polyline({{68, 40}, {62, 47}, {44, 49}, {28, 46}}, 2.6));  // tail around the front
    for (int side : {-1, 1}) {
        c.outline(polygon({{30 + side * 8.0, 30}, {30 + side * 8.5, 19}, {30 + side * 2.0, 25}}));
    }
    c.outline(circle({30, 33}, 9.5));
    c.stroke(arc({26, 32}, 2.4, 0.2, pi - 0.2, 0), 1.0);
    c.stroke(arc({34, 32}, 2.4, 0.2, pi - 0.2, 0), 1.0);
    c.fill(polygon({{28.5, 36}, {31.5, 36}, {30, 37.5}}));
    // A spread of 1.2 equals the gap at the roots, so these whiskers lie parallel, unlike those of
    // cat_face.
    whiskers(c, {30, 36}, 1.2, 7);
    // The three letters get smaller and thinner towards the right.
    c.fill(lettering("Z", {60, 4}, 1.8, 0.9, 0));
    c.fill(lettering("Z", {72, 10}, 1.2, 0.8, 0));
    c.fill(lettering("Z", {80, 2}, 0.9, 0.7, 0));
    return c;
}

}  // namespace

// Draws all the pictures anew on each call and returns them by value, in this order. Names are not
// keys: BIRD stands for both songbird and dove. They also mix upper and lower case, and one holds
// a slash, so a name can't always serve as a file name unchanged. The longest has 15 characters.
std::vector<Clip> animal_clips()
{
    return {
        {"CAT", cat()},
        {"BIG DOG", big_dog()},
        {"BIRD", songbird()},
        {"fish", fish()},
        {"Butterfly", butterfly()},
        {"CAT/DOG", cat_and_dog()},
        {"CAT & MOUSE", cat_and_mouse()},
        {"ELEPHANT", elephant()},
        {"BIRD", dove()},
        {"owl", owl()},
        {"Rabbit", rabbit()},
        {"TURTLE", turtle()},
        {"SNAIL", snail()},
        {"DUCK", duck()},
        {"SLEEPING KITTEN", sleeping_kitten()},
    };
}

}  // namespace makelib
