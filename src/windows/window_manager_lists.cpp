// The window server's on-screen lists, the visible standard windows and the screen descriptor.

#include <cmath>

#include "windows/window_manager.h"

namespace qv {

namespace {

// Shared by both list readers below, so they start from the same set of windows and differ only in
// their filters.
constexpr uint32_t kOnScreenListOptions =
    windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements;  // 17

// Accepts bounds only if they are present and none of the four numbers is NaN. The later size
// checks would let a NaN origin through, so it has to be caught here.
bool boundsComplete(const std::optional<Rect>& bounds) {
    if (!bounds) return false;
    const Rect& b = *bounds;
    return !std::isnan(b.origin.x) && !std::isnan(b.origin.y) && !std::isnan(b.size.width) &&
           !std::isnan(b.size.height);
}

// Compares the four numbers separately and includes the limit: with a tolerance of 2, x 100
// against 102 passes, while width 800 against 803 fails the whole match.
bool withinTolerance(const Rect& a, const Rect& b, double tolerance) {
    return std::fabs(a.origin.x - b.origin.x) <= tolerance && std::fabs(a.origin.y - b.origin.y) <= tolerance &&
           std::fabs(a.size.width - b.size.width) <= tolerance && std::fabs(a.size.height - b.size.height) <= tolerance;
}

}  // namespace

namespace {

// Keeps the order of the window server's list. A failed copy gives an empty result, which callers
// can't tell from an empty screen.
std::vector<WindowManager::OwnedFrame> ownedFrames(WindowServer& server, double minimumSide) {
    std::vector<WindowManager::OwnedFrame> out;
    const auto list = server.copyWindowList(kOnScreenListOptions, windowlist::kNullWindowID);
    if (!list) return out;
    for (const WindowInfo& info : *list) {
        // Layer 0 is the normal window level, so menus, the Dock and other overlays on higher
        // layers drop out. An entry without owner or layer is dropped too.
        if (!info.ownerPID || !info.layer || *info.layer != 0 || !boundsComplete(info.bounds)) continue;
        const Rect& b = *info.bounds;
        // Both sides must be strictly larger: with a minimum of 50, a 50 by 400 window is dropped
        // and a 51 by 51 one is kept.
        if (!(b.size.width > minimumSide) || !(b.size.height > minimumSide)) continue;
        out.push_back({*info.ownerPID, b});
    }
    return out;
}

}  // namespace

std::vector<WindowManager::OwnedFrame> WindowManager::onScreenAppWindows() { return ownedFrames(windowServer_, 0); }

std::vector<WindowManager::OwnedFrame> WindowManager::previewWindowFrames() { return ownedFrames(windowServer_, 50); }

// Wider than the lists above: it keeps windows on every layer and needs no owner, so overlays are
// included.
std::vector<Rect> WindowManager::onScreenWindowList() {
    std::vector<Rect> out;
    const auto list = windowServer_.copyWindowList(kOnScreenListOptions, windowlist::kNullWindowID);
    if (!list) return out;
    for (const WindowInfo& info : *list) {
        if (!boundsComplete(info.bounds)) continue;
        const Rect& b = *info.bounds;
        if (b.size.width > 0 && b.size.height > 0) out.push_back(b);
    }
    return out;
}

// Walks the applications' accessibility windows and keeps those the window server also shows.
// Without bounds, windows on all displays qualify.
std::vector<WindowManager::StandardWindow> WindowManager::standardWindows(AXElement exclude,
                                                                          const std::optional<Rect>& bounds) {
    std::vector<StandardWindow> out;
    const auto excludedID = windowIdentifier(exclude);
    // Read once before the loop, so all windows are checked against one snapshot. If it comes back
    // empty, the result is empty as well.
    const auto onScreen = onScreenAppWindows();

    for (const RunningApplication& app : workspace_.runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular || app.isHidden) continue;
        std::optional<AXValue> value;
        if (ax_.copyAttributeValue(ax_.application(app.pid), ax::kWindows, value) != ax::kSuccess) continue;
        const auto* windows = axValueAs<std::vector<AXElement>>(value);
        if (!windows) continue;

        for (const AXElement window : *windows) {
            // Identifiers are compared when the excluded element has one; plain element equality
            // is only the fallback. A window whose own identifier can't be read is not excluded.
            if (excludedID) {
                const auto id = windowIdentifier(window);
                if (id && *id == *excludedID) continue;
            } else if (window == exclude) {
                continue;
            }
            if (!isStandardWindowStrict(window)) continue;
            // An unreadable minimized state counts as not minimized.
            if (isMinimized(window).value_or(false)) continue;
            const auto origin = readPosition(window);
            if (!origin) continue;
            const auto size = readSizeAttribute(ax::kSize, window);
            if (!size) continue;
            const Rect frame(*origin, *size);
            // Only what the window server shows counts: this drops windows of other Spaces, also when
            // nothing at all is shown (an empty Space).
            bool shown = false;
            for (const OwnedFrame& entry : onScreen) {
                // The list entries carry no window identifier, so process and frame together stand
                // in for one. The tolerance absorbs small differences between the two sources.
                if (entry.pid == app.pid && withinTolerance(entry.frame, frame, kWindowListMatchTolerance)) {
                    shown = true;
                    break;
                }
            }
            if (!shown) continue;
            // Overlap is enough, so a window straddling two displays belongs to both.
            if (bounds && !frame.intersects(*bounds)) continue;
            out.push_back({window, app.pid, frame});
        }
    }
    return out;
}

std::optional<ResizeSession::ScreenDescriptor> WindowManager::screenDescriptor(const ScreenRef& screen) {
    if (!screen || !screen->displayNumber) return std::nullopt;
    ResizeSession::ScreenDescriptor d;
    d.id = *screen->displayNumber;
    // Converted to accessibility coordinates so that it can be compared directly with the frames
    // gathered in standardWindows.
    d.visibleFrame = accessibilityRect(ScreenRect(screen->visibleFrame)).rect;
    return d;
}

}  // namespace qv
