#pragma once
// The displays in system order (the first is the primary and anchors every coordinate flip), with
// frames in screen coordinates (origin at the primary's bottom-left, y upwards). A change of the
// configuration is posted as notifications::kScreenParametersChanged on the default centre.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace qv {

struct Screen {
    uint64_t identity = 0;                  // stable while the display stays attached
    Rect frame;                             // screen coordinates
    Rect visibleFrame;                      // without the menu bar and the Dock
    std::optional<uint32_t> displayNumber;  // "NSScreenNumber"
    double minimumRefreshInterval = 1.0 / 60.0;
    double backingScaleFactor = 2.0;
    std::string localizedName;
};
using ScreenRef = std::shared_ptr<const Screen>;

class Screens {
public:
    virtual ~Screens() = default;
    virtual std::vector<ScreenRef> screens() const = 0;
    // The primary screen's frame, or nothing without screens. Coordinate flips ask for it on every
    // frame of a drag, so implementations answer without copying the list.
    virtual std::optional<Rect> primaryFrame() const {
        const auto all = screens();
        if (all.empty()) return std::nullopt;
        return all.front()->frame;
    }
    // The screen of the key window, or nothing.
    virtual ScreenRef mainScreen() const = 0;
    virtual uint32_t mainDisplayID() const = 0;
    // The pointer in screen coordinates.
    virtual Point mouseLocation() const = 0;
};

// A rectangle in accessibility coordinates: origin at the top-left corner of the primary screen, y down.
// Windows' positions, the window server's bounds and the pointer as the accessibility API sees it.
struct AXRect {
    Rect rect;
    constexpr AXRect() = default;
    constexpr explicit AXRect(const Rect& r) : rect(r) {}
    bool operator==(const AXRect&) const = default;
};

// A rectangle in screen coordinates: origin at the bottom-left corner of the primary screen, y up.
// Screen frames, visible frames and the program's own panels.
struct ScreenRect {
    Rect rect;
    constexpr ScreenRect() = default;
    constexpr explicit ScreenRect(const Rect& r) : rect(r) {}
    bool operator==(const ScreenRect&) const = default;
};

// The one flip between the two spaces. It pivots on the primary screen's height: the primary screen's
// frame always starts at (0, 0) (the simulated desktop refuses any other), so x never shifts.
class ScreenSpace {
public:
    // No screens: the pivot is 0.
    constexpr ScreenSpace() = default;
    constexpr explicit ScreenSpace(double primaryHeight) : primaryHeight_(primaryHeight) {}
    // The configuration as it stands now.
    static ScreenSpace of(const Screens& screens);
    static ScreenSpace of(const std::vector<ScreenRef>& screens);

    double primaryHeight() const { return primaryHeight_; }
    ScreenRect toScreen(const AXRect& r) const { return ScreenRect(flip(r.rect)); }
    AXRect toAccessibility(const ScreenRect& r) const { return AXRect(flip(r.rect)); }
    Point screenPoint(Point axPoint) const { return {axPoint.x, primaryHeight_ - axPoint.y}; }
    Point accessibilityPoint(Point screenPoint) const { return {screenPoint.x, primaryHeight_ - screenPoint.y}; }
    // A screen's visible frame, where windows are placed, in accessibility coordinates.
    AXRect visibleFrame(const Screen& screen) const { return toAccessibility(ScreenRect(screen.visibleFrame)); }

private:
    Rect flip(const Rect& r) const {
        const Rect s = r.standardized();
        return Rect(s.minX(), primaryHeight_ - s.maxY(), s.width(), s.height());
    }
    double primaryHeight_ = 0;
};

// Whether the first screen of a configuration (the primary) starts at (0, 0), as on the real platform;
// an empty configuration passes.
bool primaryStartsAtOrigin(const std::vector<Screen>& screens);

// Screen searches, all in screen coordinates and over the screens in system order.
// The first screen that contains the point, or none.
ScreenRef screenContaining(const std::vector<ScreenRef>& screens, Point screenPoint);
// The screen that contains the point, else the nearest one (none without screens).
ScreenRef screenNearest(const std::vector<ScreenRef>& screens, Point screenPoint);
// The screen that holds the largest part of the rectangle, or none when it overlaps no screen.
ScreenRef screenWithLargestOverlap(const std::vector<ScreenRef>& screens, const ScreenRect& rect);
// The screen a window's frame belongs to: the one with the largest part of it, else the first (the earlier
// screen wins a tie); none without screens.
ScreenRef screenForAccessibilityFrame(const std::vector<ScreenRef>& screens, const AXRect& frame);

}  // namespace qv
