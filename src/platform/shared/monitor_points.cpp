#include "platform/shared/monitor_points.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

MonitorPoints::MonitorPoints(std::vector<ScaledMonitor> monitors) {
    for (const ScaledMonitor& m : monitors) {
        const double scale = std::isfinite(m.scale) && m.scale > 0 ? m.scale : 1.0;
        monitors_.push_back({m.pixels.standardized(), Point{}, scale});
    }
    layOut();
}

void MonitorPoints::layOut() {
    // The primary monitor keeps its corner's pixels as points at its scale; each other monitor is placed
    // against one already placed whose pixels it touches, edge to edge, its offset along that edge counted
    // in the placed monitor's points. A monitor that touches none lies where its own scale puts its corner.
    const size_t n = monitors_.size();
    std::vector<bool> placed(n, false);
    const auto own = [this](size_t i) {
        Monitor& m = monitors_[i];
        m.origin = Point{m.pixels.minX() / m.scale, m.pixels.minY() / m.scale};
    };
    const auto overlaps = [](double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; };
    // Places `i` against the placed `p` where they touch; whether they do.
    const auto against = [&](size_t i, size_t p) {
        Monitor& m = monitors_[i];
        const Monitor& q = monitors_[p];
        const Rect qp = q.points();
        const Size size = m.points().size;
        const double alongX = qp.minX() + (m.pixels.minX() - q.pixels.minX()) / q.scale;
        const double alongY = qp.minY() + (m.pixels.minY() - q.pixels.minY()) / q.scale;
        if (overlaps(m.pixels.minY(), m.pixels.maxY(), q.pixels.minY(), q.pixels.maxY())) {
            if (m.pixels.minX() == q.pixels.maxX()) m.origin = Point{qp.maxX(), alongY};
            else if (m.pixels.maxX() == q.pixels.minX()) m.origin = Point{qp.minX() - size.width, alongY};
            else return false;
            return true;
        }
        if (overlaps(m.pixels.minX(), m.pixels.maxX(), q.pixels.minX(), q.pixels.maxX())) {
            if (m.pixels.minY() == q.pixels.maxY()) m.origin = Point{alongX, qp.maxY()};
            else if (m.pixels.maxY() == q.pixels.minY()) m.origin = Point{alongX, qp.minY() - size.height};
            else return false;
            return true;
        }
        return false;
    };
    for (size_t first = 0; first < n; ++first) {
        if (placed[first]) continue;
        own(first);
        placed[first] = true;
        // Breadth first from it, in the monitors' order.
        std::vector<size_t> queue{first};
        for (size_t k = 0; k < queue.size(); ++k)
            for (size_t i = 0; i < n; ++i)
                if (!placed[i] && against(i, queue[k])) {
                    placed[i] = true;
                    queue.push_back(i);
                }
    }
}

Rect MonitorPoints::pointsOf(size_t monitor) const { return monitors_[monitor].points(); }

size_t MonitorPoints::monitorOf(const Rect& r, bool inPixels) const {
    const Rect s = r.standardized();
    size_t best = 0;
    double bestArea = 0;
    for (size_t i = 0; i < monitors_.size(); ++i) {
        const Rect area = inPixels ? monitors_[i].pixels : monitors_[i].points();
        const Rect common = area.intersection(s);
        const double a = common.isNull() ? 0 : common.width() * common.height();
        if (a > bestArea) {
            best = i;
            bestArea = a;
        }
    }
    if (bestArea > 0) return best;
    // None holds any of it (a point, a line, or a rectangle off every monitor): the one its middle lies on,
    // else the nearest to it.
    const Point mid{s.midX(), s.midY()};
    double nearest = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < monitors_.size(); ++i) {
        const Rect area = inPixels ? monitors_[i].pixels : monitors_[i].points();
        const double dx = std::max({area.minX() - mid.x, 0.0, mid.x - area.maxX()});
        const double dy = std::max({area.minY() - mid.y, 0.0, mid.y - area.maxY()});
        const double d = dx * dx + dy * dy;
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

Point MonitorPoints::toPoints(Point p) const {
    if (monitors_.empty()) return p;
    const Monitor& m = monitors_[monitorOf(Rect(p, Size{}), true)];
    return Point{m.origin.x + (p.x - m.pixels.minX()) / m.scale, m.origin.y + (p.y - m.pixels.minY()) / m.scale};
}

Point MonitorPoints::toPixels(Point p) const {
    if (monitors_.empty()) return p;
    const Monitor& m = monitors_[monitorOf(Rect(p, Size{}), false)];
    return Point{m.pixels.minX() + (p.x - m.origin.x) * m.scale, m.pixels.minY() + (p.y - m.origin.y) * m.scale};
}

Rect MonitorPoints::toPoints(const Rect& r) const {
    if (monitors_.empty() || r.isNull()) return r;
    const Rect s = r.standardized();
    const Monitor& m = monitors_[monitorOf(s, true)];
    return Rect(m.origin.x + (s.minX() - m.pixels.minX()) / m.scale,
                m.origin.y + (s.minY() - m.pixels.minY()) / m.scale, s.width() / m.scale, s.height() / m.scale);
}

Rect MonitorPoints::toPixels(const Rect& r) const {
    if (monitors_.empty() || r.isNull()) return r;
    const Rect s = r.standardized();
    const Monitor& m = monitors_[monitorOf(s, false)];
    return Rect(m.pixels.minX() + (s.minX() - m.origin.x) * m.scale,
                m.pixels.minY() + (s.minY() - m.origin.y) * m.scale, s.width() * m.scale, s.height() * m.scale);
}

double MonitorPoints::scaleAtPixels(const Rect& pixels) const {
    return monitors_.empty() ? 1.0 : monitors_[monitorOf(pixels, true)].scale;
}

}  // namespace qv
