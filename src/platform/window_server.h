#pragma once
// The window server's list of windows, front to back. Entries may lack any field, and the whole call can
// fail.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace qv {

struct WindowInfo {
    std::optional<uint32_t> number;        // "kCGWindowNumber"
    std::optional<int32_t> ownerPID;       // "kCGWindowOwnerPID"
    std::optional<std::string> ownerName;  // "kCGWindowOwnerName"
    std::optional<int32_t> layer;          // "kCGWindowLayer"
    std::optional<Rect> bounds;            // "kCGWindowBounds", accessibility coordinates
    std::optional<double> alpha;           // "kCGWindowAlpha"
    std::optional<std::string> name;       // "kCGWindowName"
    bool isOnScreen = true;                // "kCGWindowIsOnscreen"
};

namespace windowlist {
inline constexpr uint32_t kOptionAll = 0;
inline constexpr uint32_t kOptionOnScreenOnly = 1 << 0;
inline constexpr uint32_t kOptionOnScreenAboveWindow = 1 << 1;
inline constexpr uint32_t kOptionOnScreenBelowWindow = 1 << 2;
// With above or below: the window itself too. Alone with a window: that window only (with
// kOptionOnScreenOnly, only when it is on screen), read without listing the others.
inline constexpr uint32_t kOptionIncludingWindow = 1 << 3;
inline constexpr uint32_t kOptionExcludeDesktopElements = 1 << 4;
inline constexpr uint32_t kNullWindowID = 0;
inline constexpr int32_t kDockWindowLevel = 20;
}  // namespace windowlist

class WindowServer {
public:
    virtual ~WindowServer() = default;
    // Nothing when the list is unavailable.
    virtual std::optional<std::vector<WindowInfo>> copyWindowList(uint32_t options, uint32_t relativeToWindow) = 0;
    // The level of the Dock's windows.
    virtual int32_t dockWindowLevel() const { return windowlist::kDockWindowLevel; }
    // What a user calls the title-bar button that minimizes a window: its colour, where the system draws
    // every window's title bar with the same three coloured buttons, or its purpose, where each window
    // manager draws the button its own way.
    enum class MinimizeButtonName { yellowButton, minimizeButton };
    virtual MinimizeButtonName minimizeButtonName() const { return MinimizeButtonName::yellowButton; }
};

}  // namespace qv
