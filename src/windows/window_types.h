#pragma once
// The values the window service hands out and keeps: a captured window, a window's stable key, the
// per-window memory's records and the window lists' entries.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"

namespace qv {

// The captured target of an action: a snapshot taken when the context was made, never refreshed.
struct WindowContext {
    AXElement element;
    int32_t pid = 0;
    std::string title;                    // empty when "AXTitle" is unreadable or not text
    std::optional<std::string> bundleID;  // of the running application with that pid
    std::optional<Point> origin;          // "AXPosition", accessibility coordinates
    std::optional<Size> size;             // "AXSize"

    // origin and size together, when both were readable.
    std::optional<Rect> frame() const {
        if (!origin || !size) return std::nullopt;
        return Rect(*origin, *size);
    }
};

// The stable key of a window: owner process and window-server number (never 0 when valid).
struct WindowIdentifier {
    int32_t pid = 0;
    uint32_t windowID = 0;
    bool operator==(const WindowIdentifier&) const = default;
    // "pid:windowID", the identity text of a list item.
    std::string identityText() const;
};
struct WindowIdentifierHash {
    size_t operator()(const WindowIdentifier& id) const noexcept {
        return std::hash<uint64_t>{}((static_cast<uint64_t>(static_cast<uint32_t>(id.pid)) << 32) | id.windowID);
    }
};

struct MaximizeSession {
    Rect restoreFrame;       // the frame before maximizing
    uint32_t displayID = 0;  // the display it was maximized on
    Rect maximizedFrame;     // the frame it was given
    bool operator==(const MaximizeSession&) const = default;
};

// The last two frames the program gave a window.
struct PositionHistory {
    std::optional<Rect> recent;
    std::optional<Rect> previous;
    bool operator==(const PositionHistory&) const = default;
};

// A visible standard window: element, owner and accessibility frame, with its window-server number when
// it was identified by one (0 otherwise) and its place in its application's window list when it was listed.
struct StandardWindow {
    AXElement element;
    int32_t pid = 0;
    Rect frame;
    uint32_t number = 0;
    size_t place = 0;
};

// An entry of the window server's list: owner and bounds (accessibility coordinates).
struct OwnedFrame {
    int32_t pid = 0;
    Rect frame;
    bool operator==(const OwnedFrame&) const = default;
};

}  // namespace qv

template <>
struct std::hash<qv::WindowIdentifier> {
    size_t operator()(const qv::WindowIdentifier& id) const noexcept { return qv::WindowIdentifierHash{}(id); }
};
