/*
 * Turns a pointer position into the outcome of a pill drag, without keeping state. verdict
 * classifies each position using dropTargetGroup and nearSourceBar; insertionIndex and detachFrame
 * then give the place for a drop into a bar and for a window taken out.
 */
#include "tabgroups/pill_drop_geometry.h"

#include <algorithm>

namespace qv::pilldrop {
namespace {
Rect grown(const Rect& r, double by) { return r.insetBy(-by, -by); }
}  // namespace

std::optional<Uuid> dropTargetGroup(Point p, const Uuid& excluded, const std::vector<BarFrame>& bars) {
    for (const BarFrame& bar : bars) {
        if (bar.group == excluded || !bar.visible) continue;
        if (grown(bar.frame, kTargetMargin).contains(p)) return bar.group;
    }
    return std::nullopt;
}

bool nearSourceBar(Point p, const Rect& sourceBarFrame) { return grown(sourceBarFrame, kReorderMargin).contains(p); }

PillDragDisposition verdict(Point p, const Uuid& source, const std::optional<Rect>& sourceBarFrame,
                            const std::vector<BarFrame>& bars) {
    if (auto target = dropTargetGroup(p, source, bars)) return PillDragDisposition::crossBar(*target);
    if (!sourceBarFrame || nearSourceBar(p, *sourceBarFrame)) return PillDragDisposition::reorder();
    return PillDragDisposition::detach();
}

int insertionIndex(Point p, const Rect& targetBarFrame, bool horizontalBar, const std::map<int, Rect>& pillFrames,
                   int memberCount, double scale) {
    if (pillFrames.empty()) return memberCount;
    // Pill frames run from the bar's top-left corner downwards, so a vertical bar measures from its top.
    const double local = (horizontalBar ? p.x - targetBarFrame.minX() : targetBarFrame.maxY() - p.y) / scale;
    for (int k = 0; k < memberCount; ++k) {
        const auto it = pillFrames.find(k);
        // A pill with no recorded frame cannot be chosen, but it still counts in the indexes after
        // it.
        if (it == pillFrames.end()) continue;
        const double middle = horizontalBar ? it->second.midX() : it->second.midY();
        if (middle > local) return k;
    }
    return memberCount;
}

bool pointerInRect(Point p, const Rect& r) {
    // With y up the top edge is maxY. Of two screens stacked edge to edge, a point on the shared
    // edge belongs to the lower one alone.
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

Rect detachFrame(Point p, Size size, const std::vector<ScreenRef>& screens, const ScreenRef& mainScreen) {
    const double w = size.width, h = size.height;
    double x = p.x - w / 2;
    // The origin is the bottom edge, so subtracting the height puts the top edge at the pointer.
    double y = p.y - h;
    ScreenRef screen;
    for (const ScreenRef& s : screens)
        if (s && pointerInRect(p, s->frame)) {
            screen = s;
            break;
        }
    if (!screen) screen = mainScreen;
    if (screen) {
        const Rect& v = screen->visibleFrame;
        // The inner max keeps the upper limit from falling below the lower one: in a frame from 0
        // to 1000, a width of 1200 gives a limit of 0, not -200, and x becomes 0.
        x = std::min(std::max(x, v.minX()), std::max(v.minX(), v.maxX() - w));
        y = std::min(std::max(y, v.minY()), std::max(v.minY(), v.maxY() - h));
    }
    return Rect(x, y, w, h);
}

}  // namespace qv::pilldrop
