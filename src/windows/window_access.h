#pragma once
// Reading and writing other applications' windows: capturing them as contexts, identifying them, finding
// the one under a point, listing the visible ones, and placing windows and points on the screens through
// the one flip between accessibility and screen coordinates. Holds nothing about any window's state; it
// only remembers answers that never change while the program runs (the system-wide element, whether
// window numbers can be read, the number of each window element it has identified) and the displays'
// fastest refresh interval until the configuration changes.
//
// Main thread only. Every call here is a round trip to another process on the real platform: callers
// read what their action needs and no more.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "windows/resize_session.h"
#include "windows/window_plans.h"
#include "windows/window_types.h"

namespace qv {

class WindowAccess final {
public:
    // The attribute through which minimum sizes are read.
    static constexpr const char* minimumSizeAttribute = "AXMinimumSize";
    static constexpr double kDefaultRefreshInterval = 1.0 / 60.0;
    static constexpr float kElementAtPointTimeout = 0.25f;
    static constexpr int kParentWalkLimit = 20;
    static constexpr double kWindowListMatchTolerance = 10.0;

    WindowAccess(Accessibility& accessibility, WindowServer& windowServer, Screens& screens, Workspace& workspace)
        : ax_(accessibility), windowServer_(windowServer), screens_(screens), workspace_(workspace) {}
    WindowAccess(const WindowAccess&) = delete;
    WindowAccess& operator=(const WindowAccess&) = delete;

    Accessibility& accessibility() { return ax_; }
    WindowServer& windowServer() { return windowServer_; }
    Screens& screens() { return screens_; }
    Workspace& workspace() { return workspace_; }

    // ----- attributes

    std::optional<Point> readPosition(AXElement element);
    // "AXSize" or "AXMinimumSize".
    std::optional<Size> readSizeAttribute(const std::string& attribute, AXElement element);
    std::optional<std::string> readString(AXElement element, const char* attribute);
    std::optional<bool> isMinimized(AXElement element);
    // Sets "AXPosition" or "AXSize"; a value that cannot be created is not sent and counts as -25200.
    AXError writePosition(AXElement element, Point origin);
    AXError writeSize(AXElement element, Size size);
    // The errors of one frame write. Where the platform writes a frame whole, both are that one write's.
    struct FrameWrite {
        AXError position = ax::kSuccess;
        AXError size = ax::kSuccess;
        bool succeeded() const { return position == ax::kSuccess && size == ax::kSuccess; }
        // The error that stopped the write: the position's when both failed in one write.
        AXError firstError(WriteOrder order) const {
            if (position != ax::kSuccess && (order != WriteOrder::sizeThenPosition || size == ax::kSuccess))
                return position;
            return size;
        }
    };
    // Position and size: one write where the platform takes a frame whole, else the two in `order`
    // (positionOnly writes the position alone), the second one left out after a failed first one when
    // `stopAfterFailure`.
    FrameWrite writeFrame(AXElement element, const Rect& frame, WriteOrder order = WriteOrder::positionThenSize,
                          bool stopAfterFailure = false);
    // Raises the window, focuses it and activates its application.
    void raiseAndFocus(AXElement window, int32_t pid);

    // Standard-window tests: strict needs "AXSubrole" = "AXStandardWindow"; lenient fails only a subrole
    // that reads as some other text.
    bool isStandardWindowStrict(AXElement element);
    bool isStandardWindowLenient(AXElement element);

    // ----- contexts and identity

    std::optional<WindowContext> makeWindowContext(AXElement element);
    std::optional<WindowContext> focusedWindowContext(int32_t pid);
    // A context captured earlier, checked against the live window and captured afresh.
    std::optional<WindowContext> validatedWindowContext(AXElement element, int32_t expectedPID,
                                                        const std::optional<std::string>& expectedBundleID);
    std::optional<WindowIdentifier> windowIdentifier(AXElement element);
    // A window's number through the lookup, remembered per element: an element keeps its number for its
    // whole life, so each window costs the lookup once. None without the lookup or when it fails.
    std::optional<uint32_t> knownWindowNumber(AXElement window);
    // Forgets the numbers learned so far: each window costs the lookup again.
    void forgetWindowNumbers() { windowNumbers_.clear(); }
    std::optional<AXElement> windowAtPoint(Point point);
    // The given context, else the window under the point captured now.
    std::optional<WindowContext> contextOrWindowAt(const std::optional<WindowContext>& context, Point point);

    // The system-wide element, its messaging timeout set once.
    AXElement systemWideElement();
    // The shared context that names no window (system-wide element, pid 0, no frame).
    const WindowContext& systemWideContext();

    // ----- window lists

    // Where the frames of the listed windows come from: read through accessibility ("AXPosition",
    // "AXSize"), or taken from the window server's list for callers that only need to know which windows
    // are there (two round trips fewer per window).
    enum class FrameSource { accessibility, windowList };
    // The visible standard windows, nothing excluded when `exclude` is no window. The window server's list
    // is taken first and decides which applications and windows are read at all: a window it does not show
    // (or, with `bounds`, shows away from them) costs no attribute read once its number is known.
    std::vector<StandardWindow> standardWindows(AXElement exclude, const std::optional<Rect>& bounds = std::nullopt,
                                                FrameSource frames = FrameSource::accessibility);
    // The same for the windows whose frame holds `core` whole: a window the window server shows without
    // covering it costs no attribute read once its number is known.
    std::vector<StandardWindow> standardWindowsHolding(AXElement exclude, const Rect& core,
                                                       FrameSource frames = FrameSource::accessibility);
    // Puts windows gathered by several listings in the order one listing gives: by application, then by
    // the application's window list. No round trip.
    void sortInListOrder(std::vector<StandardWindow>& windows);
    std::vector<OwnedFrame> onScreenAppWindows();
    std::vector<OwnedFrame> previewWindowFrames();
    std::vector<Rect> onScreenWindowList();

    // ----- screens and coordinates

    ScreenSpace screenSpace() const { return ScreenSpace::of(screens_); }
    ScreenRect screenRect(const AXRect& rect) const { return screenSpace().toScreen(rect); }
    AXRect accessibilityRect(const ScreenRect& rect) const { return screenSpace().toAccessibility(rect); }
    // The screen holding the largest part of the frame, else the one under the fallback point, else the first.
    ScreenRef screenForFrame(const ScreenRect& frame, Point fallbackAXPoint);
    // The same for a window's accessibility frame.
    ScreenRef screenForWindow(const Rect& axFrame, Point fallbackAXPoint);
    // The screen that contains the point, else the nearest one.
    ScreenRef screenAtPoint(Point axPoint);
    ScreenRef screenForDisplayID(uint32_t displayID);
    // A display's number and visible frame in accessibility coordinates; none without a display number.
    std::optional<ResizeSession::ScreenDescriptor> screenDescriptor(const ScreenRef& screen);
    std::vector<ResizeSession::ScreenDescriptor> availableScreenDescriptors();

    // ----- refresh pacing

    // The fastest display's refresh interval, computed on first use and again after forgetDisplays().
    double minRefreshInterval();
    // The interval that paces live writes on one display: its own minimum refresh interval, or
    // minRefreshInterval() when there is no display or it reports none (0 or less).
    double pacingInterval(const ScreenRef& screen);
    // The configuration changed: the refresh interval is taken again.
    void displaysChanged();

private:
    // The part of the desktop a listing asks for: all of it, the windows that meet a rectangle, or the
    // windows that hold one whole.
    struct ListedArea {
        std::optional<Rect> rect;
        bool whole = false;
        // Whether a window with this frame, grown by `slack` on every side, is asked for.
        bool admits(const Rect& frame, double slack) const;
    };
    std::vector<StandardWindow> listStandardWindows(AXElement exclude, const ListedArea& area, FrameSource frames);
    std::optional<AXElement> enclosingWindow(AXElement element);
    std::optional<AXElement> windowContainingPoint(AXElement hit, Point point);
    bool windowNumberLookupAvailable();
    bool frameWriteAvailable();
    double computeMinRefreshInterval() const;

    Accessibility& ax_;
    WindowServer& windowServer_;
    Screens& screens_;
    Workspace& workspace_;

    std::optional<double> minRefreshInterval_;
    std::optional<AXElement> systemWideElement_;
    std::optional<WindowContext> systemWideContext_;
    std::optional<bool> windowNumberLookup_;  // resolved once
    std::optional<bool> frameWrite_;          // resolved once
    std::unordered_map<AXElement, uint32_t> windowNumbers_;
    static constexpr size_t kWindowNumberMemory = 8192;  // past this the memory starts afresh
};

}  // namespace qv
