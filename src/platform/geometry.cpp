#include "platform/geometry.h"

#include <cstdio>

namespace qv {

namespace {
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

std::string describe(Point p) { return "{" + number(p.x) + ", " + number(p.y) + "}"; }
std::string describe(Size s) { return "{" + number(s.width) + ", " + number(s.height) + "}"; }
std::string describe(const Rect& r) { return "{" + describe(r.origin) + ", " + describe(r.size) + "}"; }

}  // namespace qv
