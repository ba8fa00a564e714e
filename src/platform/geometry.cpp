#include "platform/geometry.h"

#include <cstdio>

namespace qv {

namespace {
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Built by appending: gcc 12 reports a false -Wrestrict on chains of operator+ at -O3.
std::string pair(const std::string& a, const std::string& b) {
    std::string out;
    out.reserve(a.size() + b.size() + 4);
    out.append("{").append(a).append(", ").append(b).append("}");
    return out;
}
}  // namespace

std::string describe(Point p) { return pair(number(p.x), number(p.y)); }
std::string describe(Size s) { return pair(number(s.width), number(s.height)); }
std::string describe(const Rect& r) { return pair(describe(r.origin), describe(r.size)); }

}  // namespace qv
