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
    uint64_t identity = 0;                 // stable while the display stays attached
    Rect frame;                            // screen coordinates
    Rect visibleFrame;                     // without the menu bar and the Dock
    std::optional<uint32_t> displayNumber; // "NSScreenNumber"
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

// The primary screen's height, the pivot of the flip between accessibility and screen coordinates
// (0 without screens).
double primaryScreenHeight(const Screens& screens);
// Accessibility (top-left, y down) ↔ screen (bottom-left, y up) coordinates.
Point toScreenPoint(const Screens& screens, Point axPoint);
Point toAXPoint(const Screens& screens, Point screenPoint);
Rect toScreenRect(const Screens& screens, const Rect& axRect);
Rect toAXRect(const Screens& screens, const Rect& screenRect);

}  // namespace qv
