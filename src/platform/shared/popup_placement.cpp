/*
 * Decides on which side of a button a popup opens and computes its rectangle inside the visible
 * part of the screen. popupEdge() picks the side and popupFrame() takes it as an argument, so a
 * caller may also choose its own. Both count y upwards: "below" means smaller y, and maxY is a
 * rectangle's top.
 */
#include "platform/shared/popup_placement.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qv {

namespace {

// Within half a point: a button on the visible frame's edge is outside it.
constexpr double kEdgeSlack = 0.5;

// std::clamp is undefined when the lower bound exceeds the upper; raising the upper one makes such
// a range yield the lower bound.
double clampInto(double value, double lower, double upper) { return std::clamp(value, lower, std::max(lower, upper)); }

}  // namespace

// A button outside the visible frame sits in a bar at that edge, and the popup opens away from it.
// Otherwise the nearest screen edge decides: on a 1600 by 1000 screen, a button 10 from the top
// and 70 from the right opens below.
PopupEdge popupEdge(const Rect& button, const Rect& screenFrame, const Rect& visibleFrame) {
    const Rect b = button.standardized(), v = visibleFrame.standardized(), f = screenFrame.standardized();
    if (b.minY() >= v.maxY() - kEdgeSlack) return PopupEdge::below;
    if (b.maxY() <= v.minY() + kEdgeSlack) return PopupEdge::above;
    if (b.maxX() <= v.minX() + kEdgeSlack) return PopupEdge::right;
    if (b.minX() >= v.maxX() - kEdgeSlack) return PopupEdge::left;
    const std::array<std::pair<double, PopupEdge>, 4> distances{{
        {f.maxY() - b.maxY(), PopupEdge::below},
        {b.minY() - f.minY(), PopupEdge::above},
        {b.minX() - f.minX(), PopupEdge::right},
        {f.maxX() - b.maxX(), PopupEdge::left},
    }};
    // The first of equal distances wins: the order above.
    return std::min_element(distances.begin(), distances.end(),
                            [](const auto& a, const auto& c) { return a.first < c.first; })
        ->second;
}

Rect popupFrame(const Rect& button, Size size, PopupEdge edge, const Rect& visible, double gap, bool centred) {
    const Rect b = button.standardized(), v = visible.standardized();
    const double w = std::min(size.width, v.width());
    double h = std::min(size.height, v.height());
    switch (edge) {
        case PopupEdge::below:
        case PopupEdge::above: {
            const double x = clampInto(centred ? b.midX() - w / 2 : b.minX(), v.minX(), v.maxX() - w);
            if (edge == PopupEdge::below) {
                // The popup hangs from this line and is shortened to the room under it. With the
                // visible frame from 0 to 900, a button at 500 and a gap of 4, top is 496 and a
                // height of 600 becomes 496.
                const double top = clampInto(b.minY() - gap, v.minY(), v.maxY());
                h = std::min(h, top - v.minY());
                return Rect(x, top - h, w, h);
            }
            const double bottom = clampInto(b.maxY() + gap, v.minY(), v.maxY());
            h = std::min(h, v.maxY() - bottom);
            return Rect(x, bottom, w, h);
        }
        case PopupEdge::right:
        case PopupEdge::left: {
            const double x = edge == PopupEdge::right ? clampInto(b.maxX() + gap, v.minX(), v.maxX() - w)
                                                      : clampInto(b.minX() - gap - w, v.minX(), v.maxX() - w);
            // Beside the button the popup slides to fit instead of shrinking further. Uncentred,
            // its top lines up with the button's top until the visible frame pushes it.
            const double y = clampInto(centred ? b.midY() - h / 2 : b.maxY() - h, v.minY(), v.maxY() - h);
            return Rect(x, y, w, h);
        }
    }
    return Rect(b.minX(), b.minY() - h, w, h);
}

}  // namespace qv
