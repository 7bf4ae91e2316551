// Drawing clip art: shapes given by their signed distance, painted onto a one-bit canvas.
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace makelib {

namespace {

double length(V v) { return std::hypot(v.x, v.y); }
V minus(V a, V b) { return {a.x - b.x, a.y - b.y}; }
double dot(V a, V b) { return a.x * b.x + a.y * b.y; }

// Distance from p to the segment a-b.
double segment_distance(V p, V a, V b)
{
    const V pa = minus(p, a);
    const V ba = minus(b, a);
    // A segment whose ends coincide has no direction, so along stays 0 and the result is the
    // distance to a; dividing would give 0/0. The clamp makes points past an end measure to that
    // end: for a (0, 0), b (10, 0) and p (13, 4), along is 1 and the result is 5.
    const double along = dot(ba, ba) > 0 ? std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0) : 0.0;
    return length({pa.x - ba.x * along, pa.y - ba.y * along});
}

}  // namespace

Shape circle(V centre, double radius)
{
    return [=](V p) { return length(minus(p, centre)) - radius; };
}

// Scales the point's distance by a gradient term, which is zero on the edge and right in sign but
// only an estimate of the distance elsewhere. Both radii must be non-zero.
Shape ellipse(V centre, double rx, double ry)
{
    return [=](V p) {
        const V q = minus(p, centre);
        const double k0 = std::hypot(q.x / rx, q.y / ry);
        const double k1 = std::hypot(q.x / (rx * rx), q.y / (ry * ry));
        // At the very centre k1 is 0, so the quotient would be 0/0; the edge is nearest along the
        // shorter radius.
        return k1 > 0 ? k0 * (k0 - 1.0) / k1 : -std::min(rx, ry);
    };
}

Shape box(V top_left, V bottom_right)
{
    return rounded_box(top_left, bottom_right, 0.0);
}

Shape rounded_box(V top_left, V bottom_right, double radius)
{
    const V centre{(top_left.x + bottom_right.x) / 2, (top_left.y + bottom_right.y) / 2};
    // The core rectangle is shrunk by radius and the distance grown back by it, so the outer size
    // stays as given. From (0, 0) to (10, 6) with radius 2, half is (3, 1); at (10, 3) d is (2,
    // -1), outside is 2 and the result 0.
    const V half{(bottom_right.x - top_left.x) / 2 - radius, (bottom_right.y - top_left.y) / 2 - radius};
    return [=](V p) {
        const V d{std::abs(p.x - centre.x) - half.x, std::abs(p.y - centre.y) - half.y};
        const double outside = length({std::max(d.x, 0.0), std::max(d.y, 0.0)});
        // Outside the core the second term is 0; inside it, outside is 0 and the larger, less
        // negative component gives the distance to the nearest side.
        return outside + std::min(std::max(d.x, d.y), 0.0) - radius;
    };
}

Shape capsule(V from, V to, double radius)
{
    return [=](V p) { return segment_distance(p, from, to) - radius; };
}

Shape polygon(std::vector<V> points)
{
    return [points = std::move(points)](V p) {
        double nearest = 1e9;
        bool inside = false;
        // j trails i by one and starts at the last point, so the closing edge is included without
        // repeating the first point. With no points the loop is skipped and everything counts as
        // far outside.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const V a = points[i];
            const V b = points[j];
            nearest = std::min(nearest, segment_distance(p, a, b));
            // Counts the edges crossed by a ray from p towards +x; an odd count means inside,
            // whichever way round the points run. The first test also keeps horizontal edges out,
            // so b.y - a.y is never zero in the division.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
                inside = !inside;
            }
        }
        return inside ? -nearest : nearest;
    };
}

Shape polyline(std::vector<V> points, double radius)
{
    return [points = std::move(points), radius](V p) {
        double nearest = 1e9;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            nearest = std::min(nearest, segment_distance(p, points[i], points[i + 1]));
        }
        // A single point has no segment for the loop above, so it is measured here and becomes a
        // dot. The full stop and the dot of the exclamation mark in glyphs() depend on this.
        if (points.size() == 1) {
            nearest = length(minus(p, points[0]));
        }
        return nearest - radius;
    };
}

Shape arc(V centre, double radius, double a0, double a1, double half_width)
{
    const double span = a1 - a0;
    const V start{centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0)};
    const V end{centre.x + radius * std::cos(a1), centre.y + radius * std::sin(a1)};
    return [=](V p) {
        const V q = minus(p, centre);
        double t = std::atan2(q.y, q.x) - a0;
        // fmod keeps the sign of its argument, so a turn is added and the remainder taken again to
        // bring t to 0 or more. With a0 = 3 and a point at angle -3, t goes from -6 to about 0.28.
        // As t is never negative, a1 must not be less than a0.
        t = std::fmod(std::fmod(t, 2 * std::numbers::pi) + 2 * std::numbers::pi, 2 * std::numbers::pi);
        if (t <= span) {
            return std::abs(length(q) - radius) - half_width;
        }
        // Beyond the span the nearer end point decides, which gives the band round ends.
        return std::min(length(minus(p, start)), length(minus(p, end))) - half_width;
    };
}

Shape star(V centre, double outer, double inner, int points, double turn)
{
    std::vector<V> corners;
    for (int i = 0; i < 2 * points; ++i) {
        // Starts at -pi / 2, straight up on the screen because y grows downwards, and steps half a
        // point at a time. Five points give ten corners 36 degrees apart, with outer and inner
        // radii alternating.
        const double angle = -std::numbers::pi / 2 + turn + i * std::numbers::pi / points;
        const double r = i % 2 == 0 ? outer : inner;
        corners.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    return polygon(corners);
}

Shape heart(V centre, double size)
{
    const double a = 0.5 * size;
    const double r = 0.56 * size;
    const double top = centre.y - 0.28 * size;  // the centres of the two lobes
    const double lower = 2.5;                     // radians: where the sides leave the lobes
    const V left{centre.x - a + r * std::cos(lower), top + r * std::sin(lower)};
    const V right{centre.x + a - r * std::cos(lower), top + r * std::sin(lower)};
    const V point{centre.x, top + 1.18 * size};
    // The lobes overlap in the middle because r is greater than a, and the polygon through their
    // centres fills the space down to the point.
    return unite({circle({centre.x - a, top}, r), circle({centre.x + a, top}, r),
                  polygon({{centre.x - a, top}, {centre.x + a, top}, right, point, left})});
}

Shape unite(Shape a, Shape b)
{
    // The smaller distance wins, so an edge buried in the other shape vanishes: where a is 0 and b
    // is -3 the result is -3, and outline with a line of 1.3 draws no seam there.
    return [a = std::move(a), b = std::move(b)](V p) { return std::min(a(p), b(p)); };
}

Shape unite(std::vector<Shape> shapes)
{
    return [shapes = std::move(shapes)](V p) {
        // With no shapes this start value remains, so the union is empty and fill paints nothing.
        double d = 1e9;
        for (const Shape& s : shapes) {
            d = std::min(d, s(p));
        }
        return d;
    };
}

Shape intersect(Shape a, Shape b)
{
    return [a = std::move(a), b = std::move(b)](V p) { return std::max(a(p), b(p)); };
}

Shape subtract(Shape a, Shape b)
{
    // Negating b swaps its inside and outside. The rim of the hole becomes an edge of the result,
    // so outline follows it too.
    return [a = std::move(a), b = std::move(b)](V p) { return std::max(a(p), -b(p)); };
}

// Turns the point back by angle instead of turning the shape; a positive angle therefore turns the
// shape from +x towards +y, clockwise on the screen.
Shape rotate(Shape s, V centre, double angle)
{
    const double c = std::cos(angle);
    const double n = std::sin(angle);
    return [s = std::move(s), centre, c, n](V p) {
        const V q = minus(p, centre);
        return s({centre.x + c * q.x + n * q.y, centre.y - n * q.x + c * q.y});
    };
}

Shape shift(Shape s, V by)
{
    return [s = std::move(s), by](V p) { return s(minus(p, by)); };
}

Shape scale(Shape s, V centre, double factor)
{
    return [s = std::move(s), centre, factor](V p) {
        // The point is shrunk into the unscaled shape and the answer multiplied back, so it is
        // still a distance in canvas units, as outline and stroke need. For a circle of radius 3
        // and factor 2, a point 8 from the centre gives 2 * (4 - 3) = 2. factor must be positive.
        return factor * s({centre.x + (p.x - centre.x) / factor, centre.y + (p.y - centre.y) / factor});
    };
}

namespace {

using Strokes = std::vector<std::vector<V>>;

// Our block letters, drawn on a grid 4 wide and 6 high, top left at (0, 0).
const std::map<char, Strokes>& glyphs()
{
    // Built once, on the first call. Each letter is a list of strokes and each stroke a run of
    // joined points; closed letters repeat their first point, since polyline does not close
    // itself.
    static const std::map<char, Strokes> table = {
        {'A', {{{0, 6}, {0, 2}, {2, 0}, {4, 2}, {4, 6}}, {{0, 3.6}, {4, 3.6}}}},
        {'B', {{{0, 6}, {0, 0}, {3, 0}, {4, 0.9}, {4, 2.1}, {3, 3}, {0, 3}}, {{3, 3}, {4, 3.9}, {4, 5.1}, {3, 6}, {0, 6}}}},
        {'C', {{{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}}}},
        {'D', {{{0, 0}, {0, 6}, {2.4, 6}, {4, 4.4}, {4, 1.6}, {2.4, 0}, {0, 0}}}},
        {'E', {{{4, 0}, {0, 0}, {0, 6}, {4, 6}}, {{0, 3}, {3, 3}}}},
        {'F', {{{4, 0}, {0, 0}, {0, 6}}, {{0, 3}, {3, 3}}}},
        {'G', {{{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 3.4}, {2.2, 3.4}}}},
        {'H', {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}}},
        {'I', {{{1, 0}, {3, 0}}, {{2, 0}, {2, 6}}, {{1, 6}, {3, 6}}}},
        {'J', {{{4, 0}, {4, 5}, {3, 6}, {1, 6}, {0, 5}}}},
        {'K', {{{0, 0}, {0, 6}}, {{4, 0}, {0, 3.6}}, {{1.3, 2.6}, {4, 6}}}},
        {'L', {{{0, 0}, {0, 6}, {4, 6}}}},
        {'M', {{{0, 6}, {0, 0}, {2, 3}, {4, 0}, {4, 6}}}},
        {'N', {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}},
        {'O', {{{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}}},
        {'P', {{{0, 6}, {0, 0}, {3, 0}, {4, 0.9}, {4, 2.1}, {3, 3}, {0, 3}}}},
        {'Q', {{{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}, {{2.6, 4.6}, {4, 6}}}},
        {'R', {{{0, 6}, {0, 0}, {3, 0}, {4, 0.9}, {4, 2.1}, {3, 3}, {0, 3}}, {{2, 3}, {4, 6}}}},
        {'S', {{{4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5}}}},
        {'T', {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}}},
        {'U', {{{0, 0}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 0}}}},
        {'V', {{{0, 0}, {2, 6}, {4, 0}}}},
        {'W', {{{0, 0}, {1, 6}, {2, 3}, {3, 6}, {4, 0}}}},
        {'X', {{{0, 0}, {4, 6}}, {{4, 0}, {0, 6}}}},
        {'Y', {{{0, 0}, {2, 3}, {4, 0}}, {{2, 3}, {2, 6}}}},
        {'Z', {{{0, 0}, {4, 0}, {0, 6}, {4, 6}}}},
        {'!', {{{2, 0}, {2, 3.8}}, {{2, 5.8}}}},
        {'.', {{{2, 5.8}}}},
        {'&', {{{4, 6}, {1, 2.2}, {1, 0.8}, {1.8, 0}, {2.6, 0.8}, {2.6, 1.8}, {0, 4}, {0, 5.2}, {1, 6}, {2.4, 6}, {4, 3.8}}}},
    };
    return table;
}

}  // namespace

Shape lettering(const std::string& text, V origin, double unit, double stroke, double advance)
{
    std::vector<Shape> parts;
    double x = origin.x;
    for (char c : text) {
        const auto glyph = glyphs().find(c);
        if (glyph != glyphs().end()) {
            for (const std::vector<V>& line : glyph->second) {
                std::vector<V> points;
                for (V v : line) {
                    points.push_back({x + v.x * unit, origin.y + v.y * unit});
                }
                parts.push_back(polyline(points, stroke));
            }
        }
        // Advances for characters without a glyph too, so a space or a lower-case letter leaves a
        // gap.
        x += advance;
    }
    return unite(parts);
}

double lettering_width(const std::string& text, double unit, double stroke, double advance)
{
    // The last letter adds its full cell rather than an advance, and stroke, being a radius,
    // sticks out on both sides. Two letters with unit 2, stroke 1 and advance 11 take 11 + 8 + 2 =
    // 21.
    return text.empty() ? 0 : advance * static_cast<double>(text.size() - 1) + 4 * unit + 2 * stroke;
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), false)
{
}

bool Canvas::ink(int x, int y) const
{
    // The bounds come first so that the index is only formed for a real pixel; anything off the
    // canvas reads as background.
    return x >= 0 && y >= 0 && x < width_ && y < height_ && pixels_[static_cast<std::size_t>(y * width_ + x)];
}

void Canvas::set(int x, int y, bool ink)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
        pixels_[static_cast<std::size_t>(y * width_ + x)] = ink;
    }
}

template <typename Paint>
void Canvas::paint(const Shape& s, Paint paint_pixel)
{
    // Evaluates the shape for every pixel of the canvas, however small the shape is.
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            paint_pixel(x, y, s({x + 0.5, y + 0.5}));
        }
    }
}

void Canvas::fill(const Shape& s)
{
    paint(s, [this](int x, int y, double d) {
        if (d <= 0) {
            set(x, y, true);
        }
    });
}

void Canvas::erase(const Shape& s)
{
    paint(s, [this](int x, int y, double d) {
        if (d <= 0) {
            set(x, y, false);
        }
    });
}

void Canvas::outline(const Shape& s, double line)
{
    paint(s, [this, line](int x, int y, double d) {
        // Relies on d being a distance: with a line of 1.3, a pixel at -0.5 gets ink and one at -2
        // is cleared, while pixels outside keep what they had.
        if (d <= 0) {
            set(x, y, d > -line);
        }
    });
}

void Canvas::stroke(const Shape& s, double width)
{
    paint(s, [this, width](int x, int y, double d) {
        if (std::abs(d) <= width / 2) {
            set(x, y, true);
        }
    });
}

void Canvas::pattern(const Shape& s, const std::function<bool(int, int)>& ink_at)
{
    // ink_at gets canvas coordinates, so the pattern stays fixed to the canvas when the shape
    // moves.
    paint(s, [this, &ink_at](int x, int y, double d) {
        if (d <= 0) {
            set(x, y, ink_at(x, y));
        }
    });
}

}  // namespace makelib
