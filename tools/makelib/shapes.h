// Drawing clip art: shapes given by their signed distance, painted onto a one-bit canvas.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace makelib {

struct V {
    double x, y;
};

// A shape: the signed distance of a point from its edge, negative inside.
using Shape = std::function<double(V)>;

Shape circle(V centre, double radius);
Shape ellipse(V centre, double rx, double ry);
Shape box(V top_left, V bottom_right);
Shape rounded_box(V top_left, V bottom_right, double radius);
Shape capsule(V from, V to, double radius);
Shape polygon(std::vector<V> points);
Shape polyline(std::vector<V> points, double radius);
// A band of the given half width along an arc of a circle, angles in radians from the +x axis
// turning towards +y (downwards on the screen), from a0 to a1.
Shape arc(V centre, double radius, double a0, double a1, double half_width);
Shape star(V centre, double outer, double inner, int points, double turn = 0.0);
Shape heart(V centre, double size);

Shape unite(Shape a, Shape b);
Shape unite(std::vector<Shape> shapes);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape rotate(Shape s, V centre, double angle);
Shape shift(Shape s, V by);
Shape scale(Shape s, V centre, double factor);

// Block lettering of our own design: strokes on a grid 4 wide and 6 high, cell units wide each.
// Returns the strokes of the text as one shape, its first letter's top left at origin.
Shape lettering(const std::string& text, V origin, double unit, double stroke, double advance);
double lettering_width(const std::string& text, double unit, double stroke, double advance);

// A one-bit picture: ink or background for each pixel, pixel (x, y) sampled at its centre.
class Canvas {
public:
    Canvas(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool ink(int x, int y) const;
    void set(int x, int y, bool ink);

    void fill(const Shape& s);                          // ink inside
    void erase(const Shape& s);                         // background inside
    void outline(const Shape& s, double line = 1.3);    // background inside, a line of ink at the edge
    void stroke(const Shape& s, double width);          // ink on both sides of the edge
    // Inside the shape, ink where the pattern says so and background elsewhere.
    void pattern(const Shape& s, const std::function<bool(int, int)>& ink_at);

private:
    template <typename Paint>
    void paint(const Shape& s, Paint paint_pixel);

    int width_;
    int height_;
    std::vector<bool> pixels_;
};

}  // namespace makelib
