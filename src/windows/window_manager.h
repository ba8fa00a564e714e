#pragma once
// The one service through which the rest of the program reads and changes other applications' windows.
// It runs every single-window action (centre, maximize and restore, almost maximize, custom resize, size
// and move steps, extended tiles, zone tiles with size cycling, restore position, minimize and hide,
// moves between displays, Minimize All and Hide All) and the live drags, over the parts that hold their
// own state:
//
//   WindowAccess      reading, writing and finding windows; screens and the coordinate flip (stateless)
//   WindowMemory      position history, maximize sessions, saved frames and tile states
//   MoveDrag          the modifier-drag move with snapping and tile zones
//   ResizeDrag        the interactive resize, its session, pacing and coupled neighbours
//   CouplingPreview   the lines shown while the move modifier is held
//   MinimizeHideAll   Minimize All and Hide All
//
// The single-window actions plan their frame with the pure functions of window_plans.h and write it
// through one apply (see applyFrame).
//
// Main thread only. Accessibility failures are logged with their codes (category "window") and end the
// operation; nothing here throws.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "settings/shortcut_action.h"
#include "foundation/tab_bar_types.h"
#include "windows/drag_overlays.h"
#include "windows/minimize_hide_all.h"
#include "windows/resize_session.h"
#include "windows/tile_cycle.h"
#include "windows/tile_zone.h"
#include "windows/window_access.h"
#include "windows/window_coupling_preview.h"
#include "windows/window_memory.h"
#include "windows/window_move_drag.h"
#include "windows/window_plans.h"
#include "windows/window_resize_drag.h"
#include "windows/window_settings.h"
#include "windows/window_types.h"

namespace qv {

class WindowManager final {
public:
    using WindowContext = qv::WindowContext;
    using WindowIdentifier = qv::WindowIdentifier;
    using WindowIdentifierHash = qv::WindowIdentifierHash;
    using MaximizeSession = qv::MaximizeSession;
    using PositionHistory = qv::PositionHistory;
    using TileState = qv::TileState;
    using StandardWindow = qv::StandardWindow;
    using OwnedFrame = qv::OwnedFrame;
    using Settings = WindowSettings;
    using SettingsSource = WindowSettingsSource;
    using Quadrant = ResizeDrag::Quadrant;
    using QuadrantEdges = ResizeDrag::QuadrantEdges;
    using MinimizeAllSession = MinimizeHideAll::MinimizeAllSession;
    using HiddenAppIdentity = MinimizeHideAll::HiddenAppIdentity;

    // The window actions' settings as the settings model holds them now.
    static Settings settingsFrom(const AppSettings& settings) { return WindowSettings::from(settings); }
    // A source that reads the settings model afresh at every action; the model must outlive the manager.
    static SettingsSource readingFrom(const AppSettings& settings) {
        return [&settings] { return WindowSettings::from(settings); };
    }

    // Settings default to those of `Settings{}` when no source is given.
    WindowManager(Accessibility& accessibility, WindowServer& windowServer, Screens& screens, Workspace& workspace,
                  RunLoop& runLoop, SettingsSource settings = {});
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // ----- the parts

    WindowAccess& access() { return access_; }
    const WindowMemory& memory() const { return memory_; }
    WindowMemory& memory() { return memory_; }
    const MoveDrag& move() const { return move_; }
    const ResizeDrag& resize() const { return resize_; }
    ResizeDrag& resize() { return resize_; }
    const CouplingPreview& couplingPreview() const { return coupling_; }
    CouplingPreview& couplingPreview() { return coupling_; }
    const MinimizeHideAll& bulk() const { return bulk_; }
    const EnhancedInterfaceSwitch& enhancedInterface() const { return enhancedUI_; }

    // ----- hooks the shell wires

    // Called while the display configuration is reset: the tab groups forget the frames their members had
    // before they were grouped, and those of a display that went away come whole onto the primary one (the
    // groups themselves stay).
    std::function<void()> onDisplaysChanged;
    // The tab group of a window, as the move and the resize see it: the group's outer frame and its bar.
    struct TabGroupGeometry {
        Rect frame;
        TabBarPosition barPosition = TabBarPosition::top;
        double barThickness = 0;
    };
    // The edge a grouped window must not cross: the side of the content frame under the bar.
    static TabBarLimit tabBarLimit(const TabGroupGeometry& group);
    // The tab group of a window, when it has one.
    std::function<std::optional<TabGroupGeometry>(const WindowIdentifier&)> tabGroupOfWindow;
    // A moved window came to rest without a tile (its tab group may let it go), with its frame.
    std::function<void(AXElement window, const Rect& frame)> onMovedWindowSettled;
    // A resized window came to rest, with the frame last written.
    std::function<void(AXElement window, const Rect& frame)> onResizedWindowSettled;
    // Groups a window that now lies on another one, while auto-tab on overlap is on.
    std::function<void(AXElement window, const Rect& frame)> autoTabIfOverlapping;

    // ----- window access

    std::optional<Point> readPosition(AXElement element) { return access_.readPosition(element); }
    std::optional<Size> readSizeAttribute(const std::string& attribute, AXElement element) {
        return access_.readSizeAttribute(attribute, element);
    }
    std::optional<bool> isMinimized(AXElement element) { return access_.isMinimized(element); }
    std::optional<WindowContext> makeWindowContext(AXElement element) { return access_.makeWindowContext(element); }
    std::optional<WindowContext> focusedWindowContext(int32_t pid) { return access_.focusedWindowContext(pid); }
    std::optional<WindowContext> validatedWindowContext(AXElement element, int32_t expectedPID,
                                                        const std::optional<std::string>& expectedBundleID) {
        return access_.validatedWindowContext(element, expectedPID, expectedBundleID);
    }
    std::optional<WindowIdentifier> windowIdentifier(AXElement element) { return access_.windowIdentifier(element); }
    std::optional<AXElement> windowAtPoint(Point point) { return access_.windowAtPoint(point); }
    void writeFrame(AXElement element, const Rect& frame) { access_.writeFrame(element, frame); }
    const WindowContext& systemWideContext() { return access_.systemWideContext(); }
    const WindowContext& placeholder() { return access_.systemWideContext(); }
    std::vector<StandardWindow> standardWindows(AXElement exclude, const std::optional<Rect>& bounds = std::nullopt) {
        return access_.standardWindows(exclude, bounds);
    }
    std::vector<StandardWindow> standardWindowsHolding(AXElement exclude, const Rect& core) {
        return access_.standardWindowsHolding(exclude, core);
    }
    ScreenRef screenForWindow(const Rect& axFrame, Point fallbackAXPoint) {
        return access_.screenForWindow(axFrame, fallbackAXPoint);
    }
    ScreenRef screenAtPoint(Point axPoint) { return access_.screenAtPoint(axPoint); }
    double minRefreshInterval() { return access_.minRefreshInterval(); }
    double pacingInterval(const ScreenRef& screen) { return access_.pacingInterval(screen); }

    // ----- single-window actions

    void centerWindow(const std::optional<WindowContext>& context, Point point);
    void toggleMaximize(const std::optional<WindowContext>& context, Point point);
    void almostMaximize(const std::optional<WindowContext>& context, Point point);
    void customResize(const std::optional<WindowContext>& context, Point point);
    void resizeStep(const WindowContext& context, bool larger);
    void moveWindowStep(ShortcutAction action, const WindowContext& context);
    void applyTileAction(ShortcutAction action, const WindowContext& context);
    // The frame of an extended tile action in the visible frame V (accessibility coordinates), with the
    // gap settings; none for every action that is not an extended tile.
    std::optional<Rect> tileActionFrame(ShortcutAction action, const Rect& frame, const Rect& visible);
    void performTileAction(TileZone zone, const WindowContext& context);
    void moveToDisplay(bool previous, const WindowContext& context);
    std::optional<Rect> frameOnAdjacentDisplay(const Rect& frame, bool previous);
    void restorePosition(const WindowContext& context);

    bool minimizeWindow(const WindowContext& context) { return bulk_.minimizeWindow(context); }
    bool hideApp(const WindowContext& context) { return bulk_.hideApp(context); }

    // ----- position history

    // Records a frame the program gave the window (nothing for a window without identity).
    void recordFrame(AXElement element, const Rect& frame);
    void recordPosition(const WindowIdentifier& identifier, const Rect& frame, bool replaceRecent) {
        memory_.recordPosition(identifier, frame, replaceRecent);
    }

    // ----- display reconfiguration

    void handleDisplayReconfiguration();

    // ----- Minimize All and Hide All

    void toggleMinimizeAllOnDisplay(const ScreenRef& screen) { bulk_.toggleMinimizeAllOnDisplay(screen); }
    void toggleHideAllOnDisplay(const ScreenRef& screen) { bulk_.toggleHideAllOnDisplay(screen); }
    void toggleMinimizeAllOnAllDisplays() { bulk_.toggleMinimizeAllOnAllDisplays(); }
    void toggleHideAllOnAllDisplays() { bulk_.toggleHideAllOnAllDisplays(); }
    ScreenRef hasBulkSession(ShortcutAction action) { return bulk_.hasBulkSession(action); }

    // ----- live drags

    void beginMove(const std::optional<WindowContext>& context, Point point);
    void updateMove(Point point) { move_.update(point); }
    void endMove() { move_.end(); }
    void beginResize(Point point, const std::optional<WindowContext>& context);
    void updateResize(Point point) { resize_.update(point); }
    void endResize() { resize_.end(); }
    void displayLinkFired() { resize_.displayLinkFired(); }
    // A drag move runs (a target and no resize session).
    bool isMoveRunning() const { return move_.isRunning() && !resize_.isRunning(); }
    bool isResizeRunning() const { return resize_.isRunning(); }

    void startCouplingPreview() { coupling_.start(); }
    void stopCouplingPreview() { coupling_.stop(); }
    bool isCouplingPreviewActive() const { return coupling_.isActive(); }

    // The overlays and cursors the drags draw with; each one left null is the program's shared instance.
    void setDragOverlays(const DragOverlays& overlays) { overlays_ = overlays; }
    // Expires when the manager is destroyed.
    LifetimeScope::Watch lifetime() const { return scope_.watch(); }

    // ----- platform

    Accessibility& accessibility() { return access_.accessibility(); }
    WindowServer& windowServer() { return access_.windowServer(); }
    Screens& screens() { return access_.screens(); }
    Workspace& workspace() { return access_.workspace(); }
    RunLoop& runLoop() { return runLoop_; }
    Settings settings() const;

private:
    // What every single-window action reads first: the target, its frame, its screen and the screen's
    // visible frame in both spaces, and the display's descriptor when it has a number.
    struct ActionTarget {
        WindowContext context;
        Rect frame;  // accessibility coordinates
        ScreenRef screen;
        ScreenRect visible;
        AXRect axVisible;
        std::optional<ResizeSession::ScreenDescriptor> display;
    };
    // The opening of every single-window action: the context given (else the window under `point`, which
    // is also where a window on no screen belongs), with a frame, on a screen. `ifNoFrame` runs when there
    // is no window or it has no frame.
    std::optional<ActionTarget> openAction(const std::optional<WindowContext>& context, Point point,
                                           const std::function<void()>& ifNoFrame = {});
    // The same for a context without a point: a window on no screen belongs where its origin is.
    std::optional<ActionTarget> openAction(const WindowContext& context, const std::function<void()>& ifNoFrame = {});
    // Writes a planned frame by the one policy of window_plans.h; `name` opens the failure's log line.
    // Returns whether every write went through.
    bool applyFrame(const WindowContext& context, const FramePlan& plan, const char* name,
                    std::optional<WindowIdentifier> identifier = std::nullopt);
    void applyTilePlan(const TilePlan& plan, const std::optional<WindowIdentifier>& identifier,
                       const WindowContext& context, const Rect& frame);
    std::optional<TabBarLimit> tabBarLimitOf(AXElement window);
    // The gesture that runs now, ended before another one starts.
    void endRunningGesture();
    void afterDrag(bool framesChanged);

    RunLoop& runLoop_;
    SettingsSource settingsSource_;
    WindowAccess access_;
    WindowMemory memory_;
    DragOverlays overlays_;
    EnhancedInterfaceSwitch enhancedUI_;
    MoveDrag move_;
    ResizeDrag resize_;
    CouplingPreview coupling_;
    MinimizeHideAll bulk_;
    // Last, so that it expires first: whoever watches the manager finds it gone.
    LifetimeScope scope_;
};

}  // namespace qv
