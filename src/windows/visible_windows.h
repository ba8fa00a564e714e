#pragma once
// The visible standard windows of the displays an interaction has reached so far. Listing every window of
// every display costs several round trips per window; a drag or a preview needs only the displays it
// touches, so each display is listed the first time something reaches it and kept until reset.
//
// Main thread only.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "platform/geometry.h"
#include "windows/window_access.h"
#include "windows/window_types.h"

namespace qv {

class VisibleWindows final {
public:
    explicit VisibleWindows(WindowAccess& access) : access_(access) {}

    // Forgets everything listed and takes the displays' frames (accessibility coordinates) as they are now.
    void reset();
    // Forgets everything, displays included: nothing is listed until the next reset.
    void clear();
    // Takes over what another list holds (same displays, same windows).
    void adopt(const VisibleWindows& other);

    // Lists the displays whose frame meets `area` and that are not listed yet (nothing excluded). Windows
    // that lie on two displays are kept once. Returns whether anything new was listed.
    bool cover(const Rect& area);
    // Whether every display that `area` meets is listed already: arithmetic only, no round trip.
    bool covers(const Rect& area) const;
    // The parts of `area` that no listed display holds (rectangles that do not overlap one another): what a
    // listing of `area` would see beyond the windows held here. Arithmetic only.
    std::vector<Rect> unlistedParts(const Rect& area) const;

    const std::vector<StandardWindow>& windows() const { return windows_; }
    bool empty() const { return windows_.empty(); }

private:
    struct Display {
        Rect frame;
        bool listed = false;
    };

    WindowAccess& access_;
    std::vector<Display> displays_;
    std::vector<StandardWindow> windows_;
    std::unordered_set<AXElement> elements_;  // of windows_
};

}  // namespace qv
