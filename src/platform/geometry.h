#pragma once
// Points, sizes and rectangles with the platform's geometry semantics: rectangles are standardised before
// any computation, an empty intersection is the null rectangle, containment is half-open, and edges are
// read through minX…maxY. Window arithmetic throughout the program depends on these exact rules.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace qv {

struct Point {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    static Rect null() {
        const double inf = std::numeric_limits<double>::infinity();
        return Rect(inf, inf, 0, 0);
    }
    static constexpr Rect zero() { return Rect(); }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    Rect standardized() const {
        if (isNull()) return *this;
        Rect r = *this;
        if (r.size.width < 0) {
            r.origin.x += r.size.width;
            r.size.width = -r.size.width;
        }
        if (r.size.height < 0) {
            r.origin.y += r.size.height;
            r.size.height = -r.size.height;
        }
        return r;
    }

    double minX() const {
        const Rect r = standardized();
        return r.origin.x;
    }
    double minY() const {
        const Rect r = standardized();
        return r.origin.y;
    }
    double maxX() const {
        const Rect r = standardized();
        return r.origin.x + r.size.width;
    }
    double maxY() const {
        const Rect r = standardized();
        return r.origin.y + r.size.height;
    }
    double midX() const {
        const Rect r = standardized();
        return r.origin.x + r.size.width / 2;
    }
    double midY() const {
        const Rect r = standardized();
        return r.origin.y + r.size.height / 2;
    }
    double width() const { return std::fabs(size.width); }
    double height() const { return std::fabs(size.height); }
    Point center() const { return {midX(), midY()}; }

    // Half-open: a point on the max edges is outside.
    bool contains(Point p) const {
        if (isNull() || isEmpty()) return false;
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    bool contains(const Rect& other) const {
        if (isNull() || other.isNull()) return false;
        return intersection(other) == other.standardized();
    }

    Rect intersection(const Rect& other) const {
        if (isNull() || other.isNull()) return null();
        const Rect a = standardized(), b = other.standardized();
        if (a.maxX() <= b.minX() || b.maxX() <= a.minX() || a.maxY() <= b.minY() || b.maxY() <= a.minY()) return null();
        const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
        const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    bool intersects(const Rect& other) const { return !intersection(other).isNull(); }

    Rect unionWith(const Rect& other) const {
        if (isNull()) return other.standardized();
        if (other.isNull()) return standardized();
        const double x0 = std::min(minX(), other.minX()), y0 = std::min(minY(), other.minY());
        const double x1 = std::max(maxX(), other.maxX()), y1 = std::max(maxY(), other.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }

    // Positive dx/dy shrink; a rectangle inset past empty becomes null.
    Rect insetBy(double dx, double dy) const {
        if (isNull()) return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        r.size.width -= 2 * dx;
        r.size.height -= 2 * dy;
        if (r.size.width < 0 || r.size.height < 0) return null();
        return r;
    }
    Rect offsetBy(double dx, double dy) const {
        if (isNull()) return *this;
        Rect r = standardized();
        r.origin.x += dx;
        r.origin.y += dy;
        return r;
    }

    bool operator==(const Rect& o) const {
        if (isNull() && o.isNull()) return true;
        return origin == o.origin && size == o.size;
    }
};

// A rectangle or point of a space `height` high with its origin at the bottom left (y upwards), in that
// space with its origin at the top left (y downwards), and back: the flip is its own inverse. A view's
// model, laid out from the bottom left, meets its painter and its accessible nodes here. (Between screen
// and accessibility coordinates, which pivot on the primary screen, the flip is ScreenSpace's.)
inline Rect flippedWithin(const Rect& r, double height) {
    return Rect(r.minX(), height - r.maxY(), r.width(), r.height());
}
inline Point flippedWithin(Point p, double height) { return Point{p.x, height - p.y}; }

std::string describe(Point p);
std::string describe(Size s);
// "{{x, y}, {w, h}}", the form the log lines use.
std::string describe(const Rect& r);

}  // namespace qv
