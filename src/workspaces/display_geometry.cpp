/*
 * Turns screens into roles relative to the first one listed, and window frames into descriptions
 * that can be carried to another display and back. Capturing stores fractions of the visible frame
 * plus an anchor per side: an inner gap to a neighbour, an outer gap to the display edge, or
 * fixed. Resolving scales the fractions, pulls anchored sides to the gaps passed in and clamps the
 * result. Nothing is kept between calls, so roles are comparable only when derived from the same
 * screen list.
 */
#include "workspaces/display_geometry.h"

#include <algorithm>
#include <cmath>

#include "windows/tile_zone.h"

namespace qv::workspaces {

namespace {

// Negative when the two are apart, which the minimum-overlap tests then reject along with small
// overlaps.
double verticalOverlap(const Rect& a, const Rect& b) {
    return std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
}
double horizontalOverlap(const Rect& a, const Rect& b) {
    return std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
}

// Windows sharing less than this along the facing sides are not neighbours, both in capture and in
// resolve.
constexpr double kMinimumOverlap = 30;
// Used by capture only; resolve searches within a much shorter reach derived from the inner gap.
constexpr double kNeighbourReach = 800;
// Floor for a width or height computed from two anchored sides, which could otherwise come out
// tiny or negative.
constexpr double kMinimumLength = 40;

}  // namespace

// The larger centre offset picks the axis, and a tie goes to left or right. Screen frames have y
// growing upwards here, so a positive dy is above, whereas in the window rectangles below the top
// is minY.
SecondaryPosition secondaryPosition(const Screen& screen, const Screen& reference) {
    const double dx = screen.frame.midX() - reference.frame.midX();
    const double dy = screen.frame.midY() - reference.frame.midY();
    if (std::abs(dx) >= std::abs(dy)) return dx >= 0 ? SecondaryPosition::right : SecondaryPosition::left;
    return dy >= 0 ? SecondaryPosition::above : SecondaryPosition::below;
}

// The index counts the earlier screens on the same side of the primary. For a list of primary,
// right, left, right, the last screen gets right with index 1, so the list order decides the role.
DisplayRole displayRole(const ScreenRef& screen, const std::vector<ScreenRef>& screens) {
    if (screens.empty() || screen == screens.front()) return DisplayRole::primary();
    const Screen& first = *screens.front();
    const SecondaryPosition position = secondaryPosition(*screen, first);
    int64_t index = 0;
    for (size_t i = 1; i < screens.size(); ++i) {
        if (screens[i] == screen) break;
        if (secondaryPosition(*screens[i], first) == position) ++index;
    }
    return DisplayRole::secondary(position, index);
}

std::vector<DisplayDescriptor> topologyDescriptors(const std::vector<ScreenRef>& screens) {
    std::vector<DisplayDescriptor> out;
    out.reserve(screens.size());
    for (const auto& s : screens) out.push_back({displayRole(s, screens), s->frame.size});
    return out;
}

bool topologyMatches(const std::vector<DisplayDescriptor>& current, const TopologyFingerprint& captured) {
    if (current.size() != captured.displays.size()) return false;
    const auto contains = [](const std::vector<DisplayDescriptor>& list, const DisplayDescriptor& d) {
        return std::find(list.begin(), list.end(), d) != list.end();
    };
    for (const auto& d : current)
        if (!contains(captured.displays, d)) return false;
    // The equal counts and the first loop are not enough: current {A, A} against captured {A, B}
    // passes both and fails only here.
    for (const auto& d : captured.displays)
        if (!contains(current, d)) return false;
    return true;
}

ScreenRef screenForDisplayRole(const DisplayRole& role, size_t capturedDisplayCount, bool strict,
                               const std::vector<ScreenRef>& screens) {
    if (screens.empty()) return nullptr;
    for (const auto& s : screens)
        if (displayRole(s, screens) == role) return s;
    // The fallback to the primary applies only when displays have gone since the capture. With as
    // many or more screens than then, an unmatched role gives null even when not strict.
    if (!strict && screens.size() < capturedDisplayCount) return screens.front();
    return nullptr;
}

// A rectangle already inside is returned unchanged. Otherwise the size is cut first and the
// position shifted after, so the result fits: in bounds from 0 to 1000, x 900 with width 300
// becomes x 700, and x -100 with width 1200 becomes x 0 with width 1000.
Rect clampRectIntoBounds(const Rect& r, const Rect& b) {
    if (r.minX() >= b.minX() && r.maxX() <= b.maxX() && r.minY() >= b.minY() && r.maxY() <= b.maxY()) return r;
    const double width = std::min(r.width(), b.width());
    const double height = std::min(r.height(), b.height());
    const double x = r.minX() < b.minX() ? b.minX() : r.minX() + width > b.maxX() ? b.maxX() - width : r.minX();
    const double y = r.minY() < b.minY() ? b.minY() : r.minY() + height > b.maxY() ? b.maxY() - height : r.minY();
    return Rect(x, y, width, height);
}

// The frame and the neighbours must be in the coordinates of ScreenSpace's visible frame, and the
// neighbours must not include the window itself.
RelativeFrame captureRelativeFrame(const Rect& f, const Screen& screen, const std::vector<Rect>& neighbours,
                                   const std::vector<ScreenRef>& screens, EffectiveGaps gaps) {
    const Rect V = ScreenSpace::of(screens).visibleFrame(screen).rect;
    // The nearest qualifying neighbour's distance on one side, if any.
    const auto nearest = [&](auto overlap, auto distance) -> std::optional<double> {
        std::optional<double> best;
        for (const Rect& n : neighbours) {
            if (overlap(f, n) < kMinimumOverlap) continue;
            const double d = distance(n);
            // A touching or overlapping window is no neighbour on this side, so another window or
            // the display edge decides the anchor.
            if (d <= 0 || d >= kNeighbourReach) continue;
            if (!best || d < *best) best = d;
        }
        return best;
    };
    // Half the gap, but at least 3: an inner gap of 10 accepts distances from 5 to 15, a gap of 4
    // accepts 1 to 7.
    const double innerTolerance = std::max(0.5 * gaps.inner, 3.0);
    const double outerTolerance = std::max(0.5 * gaps.outer, 3.0);
    const auto anchor = [&](std::optional<double> neighbourDistance, double edgeDistance) {
        // A neighbour takes precedence over the display edge: when its distance does not fit the
        // inner gap the side is fixed, even if the edge lies exactly one outer gap away.
        if (neighbourDistance)
            return std::abs(*neighbourDistance - gaps.inner) <= innerTolerance ? GapAnchor::gapOf(GapKind::inner)
                                                                               : GapAnchor::fixed();
        return std::abs(edgeDistance - gaps.outer) <= outerTolerance ? GapAnchor::gapOf(GapKind::outer)
                                                                     : GapAnchor::fixed();
    };

    RelativeFrame rf;
    rf.leftAnchor =
        anchor(nearest(verticalOverlap, [&](const Rect& n) { return f.minX() - n.maxX(); }), f.minX() - V.minX());
    rf.rightAnchor =
        anchor(nearest(verticalOverlap, [&](const Rect& n) { return n.minX() - f.maxX(); }), V.maxX() - f.maxX());
    rf.topAnchor =
        anchor(nearest(horizontalOverlap, [&](const Rect& n) { return f.minY() - n.maxY(); }), f.minY() - V.minY());
    rf.bottomAnchor =
        anchor(nearest(horizontalOverlap, [&](const Rect& n) { return n.minY() - f.maxY(); }), V.maxY() - f.maxY());
    // The divisor is at least 1, so an empty visible frame cannot cause a division by zero.
    rf.x = (f.minX() - V.minX()) / std::max(1.0, V.width());
    rf.y = (f.minY() - V.minY()) / std::max(1.0, V.height());
    rf.width = f.width() / std::max(1.0, V.width());
    rf.height = f.height() / std::max(1.0, V.height());
    return rf;
}

Rect resolveRelativeFrame(const RelativeFrame& rf, const Screen& screen, const std::vector<Rect>& neighbours,
                          Size capturedSize, const std::vector<ScreenRef>& screens, EffectiveGaps gaps) {
    const Rect V = ScreenSpace::of(screens).visibleFrame(screen).rect;
    // An inner gap of 10 gives a reach of 40; gaps up to 8 give 32.
    const double reach = std::max(32.0, 4 * gaps.inner);
    // The frame by fractions alone. A side keeps this place when it is fixed or when its inner
    // anchor finds no neighbour.
    const Rect P(V.minX() + V.width() * rf.x, V.minY() + V.height() * rf.y, V.width() * rf.width,
                 V.height() * rf.height);

    const auto isInner = [](const GapAnchor& a) { return a.gap == GapKind::inner; };
    const auto isOuter = [](const GapAnchor& a) { return a.gap == GapKind::outer; };

    std::optional<double> left, right;
    if (isOuter(rf.leftAnchor)) {
        left = V.minX() + gaps.outer;
    } else if (isInner(rf.leftAnchor)) {
        std::optional<double> best;
        for (const Rect& n : neighbours) {
            const double d = P.minX() - n.maxX();
            // An overlap of up to 2 is still accepted, unlike in capture.
            if (d < -2 || d > reach || verticalOverlap(P, n) < kMinimumOverlap) continue;
            if (!best || n.maxX() > *best) best = n.maxX();
        }
        if (best) left = *best + gaps.inner;
    }
    if (isOuter(rf.rightAnchor)) {
        right = V.maxX() - gaps.outer;
    } else if (isInner(rf.rightAnchor)) {
        std::optional<double> best;
        for (const Rect& n : neighbours) {
            const double d = n.minX() - P.maxX();
            if (d < -2 || d > reach || verticalOverlap(P, n) < kMinimumOverlap) continue;
            if (!best || n.minX() < *best) best = n.minX();
        }
        if (best) right = *best - gaps.inner;
    }
    double x = P.minX(), width = P.width();
    // Two anchored sides set the width; one only moves the frame and keeps its width. With a
    // visible frame from 0 to 1000 and outer gaps of 10 on both sides, x is 10 and the width 980.
    if (left && right) {
        x = *left;
        width = std::max(*right - *left, kMinimumLength);
    } else if (left) {
        x = *left;
    } else if (right) {
        x = *right - P.width();
    }

    // The vertical pass must follow the horizontal one: it measures overlap with the x and width
    // just resolved, so it finds the windows above and below the place the frame will really take.
    const Rect R(x, P.minY(), width, P.height());
    std::optional<double> top, bottom;
    if (isOuter(rf.topAnchor)) {
        top = V.minY() + gaps.outer;
    } else if (isInner(rf.topAnchor)) {
        std::optional<double> best;
        for (const Rect& n : neighbours) {
            const double d = R.minY() - n.maxY();
            if (d < -2 || d > reach || horizontalOverlap(R, n) < kMinimumOverlap) continue;
            if (!best || n.maxY() > *best) best = n.maxY();
        }
        if (best) top = *best + gaps.inner;
    }
    if (isOuter(rf.bottomAnchor)) {
        bottom = V.maxY() - gaps.outer;
    } else if (isInner(rf.bottomAnchor)) {
        std::optional<double> best;
        for (const Rect& n : neighbours) {
            const double d = n.minY() - R.maxY();
            if (d < -2 || d > reach || horizontalOverlap(R, n) < kMinimumOverlap) continue;
            if (!best || n.minY() < *best) best = n.minY();
        }
        if (best) bottom = *best - gaps.inner;
    }
    double y = P.minY(), height = P.height();
    if (top && bottom) {
        y = *top;
        height = std::max(*bottom - *top, kMinimumLength);
    } else if (top) {
        y = *top;
    } else if (bottom) {
        y = *bottom - P.height();
    }

    // When the orientation changes, a scaled side can become very narrow, so width and height are
    // raised to at least 400 and 300, or to the visible frame's own size if that is smaller.
    const bool capturedPortrait = isPortraitFrame(Rect(Point{0, 0}, capturedSize));
    const bool targetPortrait = isPortraitFrame(V);
    if (capturedPortrait != targetPortrait) {
        const double minWidth = std::min(V.width(), 400.0), minHeight = std::min(V.height(), 300.0);
        if (width <= minWidth) width = minWidth;
        if (height <= minHeight) height = minHeight;
    }
    // Raising a size leaves x and y alone, so the frame may now pass the right or bottom edge; the
    // clamp moves it back.
    return clampRectIntoBounds(Rect(x, y, width, height), V);
}

}  // namespace qv::workspaces
