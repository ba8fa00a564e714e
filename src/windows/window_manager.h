#pragma once
// The one service through which the program reads and changes other applications' windows: it finds
// windows (focused, under a point, in the visible lists), captures them as contexts, identifies them by
// process and window number, converts between accessibility coordinates (top-left origin, y down) and
// screen coordinates (bottom-left origin, y up), runs every single-window action (centre, maximize and
// restore, almost maximize, custom resize, size and move steps, extended tiles, zone tiles with size
// cycling, restore position, minimize and hide, moves between displays, Minimize All and Hide All) and
// keeps the per-window state those actions share. It also runs the live drags: the modifier-drag move
// (snapping, tile zones and the drop) and the interactive resize (sessions, display-link pacing, coupled
// neighbours), and the coupling preview shown while the move modifier is held.
//
// Main thread only. Accessibility failures are logged with their codes (category "window") and end the
// operation; nothing here throws.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <set>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "settings/shortcut_action.h"
#include "foundation/tab_bar_types.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/resize_geometry_engine.h"
#include "windows/resize_session.h"
#include "windows/tile_cycle.h"
#include "windows/tile_zone.h"

namespace qv {

class AppSettings;
class TileOverlayManager;
class CursorManager;

class WindowManager final {
public:
    // ----- record types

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
        Rect restoreFrame;        // the frame before maximizing
        uint32_t displayID = 0;   // the display it was maximized on
        Rect maximizedFrame;      // the frame it was given
    };

    // The last two frames the program gave a window.
    struct PositionHistory {
        std::optional<Rect> recent;
        std::optional<Rect> previous;
    };

    using TileState = qv::TileState;

    struct MinimizeAllSession {
        std::vector<AXElement> windows;                    // in the order they were minimized
        std::optional<AXElement> previouslyFocusedWindow;  // only when it is one of `windows`
    };

    struct HiddenAppIdentity {
        int32_t pid = 0;
        std::optional<std::string> bundleID;
        bool operator==(const HiddenAppIdentity&) const = default;
    };

    enum class Quadrant { topLeft, topRight, bottomLeft, bottomRight };

    // A visible standard window: element, owner and accessibility frame.
    struct StandardWindow {
        AXElement element;
        int32_t pid = 0;
        Rect frame;
    };

    // An entry of the window server's list: owner and bounds (accessibility coordinates).
    struct OwnedFrame {
        int32_t pid = 0;
        Rect frame;
        bool operator==(const OwnedFrame&) const = default;
    };

    struct CoupledFrameWrite {
        ResizeSession::CoupledWindow coupling;
        Rect frame;
    };

    struct PreviewAXWindow {
        AXElement element;
        int32_t pid = 0;
        Rect frame;
    };


    // The settings the window actions read, taken afresh at every action.
    struct Settings {
        bool windowGapsEnabled = false;
        double innerGap = 0;
        double outerGap = 0;
        double almostMaximizeWidthPercent = 0.8;
        double almostMaximizeHeightPercent = 0.8;
        double customResizeWidthPercent = 0.6;
        double customResizeHeightPercent = 0.6;
        bool adaptiveTilingEnabled = true;
        bool tileSizeCyclingEnabled = true;
        std::set<std::string> blacklistedBundleIDs;  // the excluded applications
        // The live drags.
        bool snapToEdgesEnabled = true;
        bool smartWindowSnapEnabled = true;
        bool windowTilingEnabled = true;
        bool coupledResizePreviewEnabled = true;
    };
    using SettingsSource = std::function<Settings()>;

    // The window actions' settings as the settings model holds them now.
    static Settings settingsFrom(const AppSettings& settings);
    // A source that reads the settings model afresh at every action; the model must outlive the manager.
    static SettingsSource readingFrom(const AppSettings& settings) {
        return [&settings] { return settingsFrom(settings); };
    }

    // ----- constants

    // The attribute through which minimum sizes are read.
    static constexpr const char* minimumSizeAttribute = "AXMinimumSize";
    // The bundle identifier whose untitled window stands for the desktop.
    static constexpr const char* kDesktopOwnerBundleID = "com.apple.finder";
    static constexpr double kDefaultRefreshInterval = 1.0 / 60.0;
    static constexpr float kElementAtPointTimeout = 0.25f;
    static constexpr int kParentWalkLimit = 20;
    static constexpr double kWindowListMatchTolerance = 10.0;
    static constexpr double kSameFrameTolerance = 1.0;     // history slots, maximize match
    static constexpr double kTileStaleTolerance = 3.0;     // a tiled window still on its tile
    static constexpr double kStepFraction = 0.05;          // size and move steps
    static constexpr double kMinimumStepSide = 100;        // size step
    static constexpr double kSmallestMoveStep = 20;
    static constexpr double kLargestMoveStep = 80;
    // Live drags.
    static constexpr double kMoveSnapDistance = 8;
    static constexpr double kTileAdaptiveTolerance = 0.5;  // a dropped tile counts as adaptive beyond it
    static constexpr Size kUnknownWindowSize{100, 100};    // the start screen of a window without a size
    static constexpr float kEnhancedUITimeout = 0.2f;
    static constexpr double kDisplayLinkMinimumRate = 100;
    static constexpr double kDisplayLinkMaximumRate = 360;
    static constexpr double kResizeWriteTolerance = 1.0;   // a frame that moved less is not written
    static constexpr double kCouplingGrabDistance = 30;    // pointer to moving edge, to couple a neighbour
    static constexpr double kCouplingMinimumOverlap = 50;
    static constexpr double kCouplingEdgeTolerance = 2;
    static constexpr double kCouplingPreviewInterval = 0.05;
    static constexpr double kCouplingPreviewHysteresis = 2;
    static constexpr double kCouplingLineMinimumLength = 50;

    // ----- construction

    // Settings default to those of `Settings{}` when no source is given.
    WindowManager(Accessibility& accessibility, WindowServer& windowServer, Screens& screens, Workspace& workspace,
                  RunLoop& runLoop, SettingsSource settings = {});
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Called while the display configuration is reset, to forget the frames the tab groups' members had
    // before they were grouped (the groups themselves stay).
    std::function<void()> onForgetPreGroupFrames;

    // ----- window access

    std::optional<Point> readPosition(AXElement element);
    // "AXSize" or "AXMinimumSize".
    std::optional<Size> readSizeAttribute(const std::string& attribute, AXElement element);
    std::optional<bool> isMinimized(AXElement element);
    std::optional<WindowContext> makeWindowContext(AXElement element);
    std::optional<WindowContext> focusedWindowContext(int32_t pid);
    // A context captured earlier, checked against the live window and captured afresh.
    std::optional<WindowContext> validatedWindowContext(AXElement element, int32_t expectedPID,
                                                        const std::optional<std::string>& expectedBundleID);
    std::optional<WindowIdentifier> windowIdentifier(AXElement element);
    std::optional<AXElement> windowAtPoint(Point point);
    // Position then size, one attempt each, results ignored.
    void writeFrame(AXElement element, const Rect& frame);

    // Standard-window tests: strict needs "AXSubrole" = "AXStandardWindow"; lenient fails only a subrole
    // that reads as some other text.
    bool isStandardWindowStrict(AXElement element);
    bool isStandardWindowLenient(AXElement element);

    // The system-wide element, its messaging timeout set once.
    AXElement systemWideElement();
    // The shared context that names no window (system-wide element, pid 0, no frame); what the dispatcher
    // passes when no window is focused or none is needed.
    const WindowContext& systemWideContext();
    const WindowContext& placeholder() { return systemWideContext(); }

    // ----- window lists and screen descriptors

    std::vector<StandardWindow> standardWindows(AXElement exclude, const std::optional<Rect>& bounds = std::nullopt);
    std::vector<OwnedFrame> onScreenAppWindows();
    std::vector<OwnedFrame> previewWindowFrames();
    std::vector<Rect> onScreenWindowList();
    std::optional<ResizeSession::ScreenDescriptor> screenDescriptor(const ScreenRef& screen);

    // ----- coordinate and screen helpers

    ScreenSpace screenSpace() const;
    ScreenRect screenRect(const AXRect& rect) const;
    AXRect accessibilityRect(const ScreenRect& rect) const;
    // The screen holding the largest part of the frame, else the one under the fallback point, else the first.
    ScreenRef screenForFrame(const ScreenRect& frame, Point fallbackAXPoint);
    // The same for a window's accessibility frame.
    ScreenRef screenForWindow(const Rect& axFrame, Point fallbackAXPoint);
    ScreenRef screenAtPoint(Point axPoint);

    // ----- refresh pacing

    double minRefreshInterval();
    // The interval that paces live writes on one display: its own minimum refresh interval, or
    // minRefreshInterval() when there is no display or it reports none (0 or less).
    double pacingInterval(const ScreenRef& screen);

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
    void cycleTileSize(const WindowIdentifier& identifier, const TileState& state, TileZone zone,
                       const WindowContext& context, bool useAdaptive, const Rect& frame, const Rect& visible,
                       double innerGap, double outerGap);
    static Rect cycleStepFrame(TileCycleStep step, const Rect& adaptive, TileZone zone, const Rect& plain,
                               const Rect& visible, double innerGap, double outerGap);

    bool minimizeWindow(const WindowContext& context);
    bool hideApp(const WindowContext& context);

    void moveToDisplay(bool previous, const WindowContext& context);
    std::optional<Rect> frameOnAdjacentDisplay(const Rect& frame, bool previous);

    // ----- position history

    void recordFrame(AXElement element, const Rect& frame);
    void recordPosition(const WindowIdentifier& identifier, const Rect& frame, bool replaceRecent);
    std::optional<TileState> tileStateIfCurrent(const WindowIdentifier& identifier, const Rect& frame);
    void restorePosition(const WindowContext& context);

    // ----- display reconfiguration

    void handleDisplayReconfiguration();

    // ----- Minimize All and Hide All

    void toggleMinimizeAllOnDisplay(const ScreenRef& screen);
    void toggleHideAllOnDisplay(const ScreenRef& screen);
    void toggleMinimizeAllOnAllDisplays();
    void toggleHideAllOnAllDisplays();
    ScreenRef hasBulkSession(ShortcutAction action);
    std::optional<MinimizeAllSession> minimizeAllWindows(const std::optional<Rect>& visibleFrame,
                                                         const std::string& label);
    void restoreMinimizedWindows(const std::vector<AXElement>& windows,
                                 const std::optional<AXElement>& previouslyFocusedWindow, const std::string& label);
    std::optional<std::vector<HiddenAppIdentity>> hideAllApps(const std::optional<Rect>& visibleFrame,
                                                              const std::string& label);
    void unhideHiddenApps(const std::vector<HiddenAppIdentity>& apps, const std::string& label);

    // ----- live drag move (the move modifier held, dragged with the left button)

    // The tab group of a window, as the move and the resize see it: the group's outer frame and its bar.
    struct TabGroupGeometry {
        Rect frame;
        TabBarPosition barPosition = TabBarPosition::top;
        double barThickness = 0;
    };
    // The edge a grouped window must not cross: the side of the content frame under the bar.
    static TabBarLimit tabBarLimit(const TabGroupGeometry& group);

    void beginMove(const std::optional<WindowContext>& context, Point point);
    void updateMove(Point point);
    void endMove();
    // The proposed origin snapped to the screens' visible frames and the cached neighbours (8 pt).
    Point snapMoveOrigin(Point origin, Size size);
    void updateMoveTileZone(Point point);
    // Applies the zone under the pointer and hides the overlay; whether the drop was handled.
    bool applyActiveTileZone();
    // The bands of the zone hit test for a visible frame: hEdge, vEdge, cW, cH.
    static TileZoneBands moveTileBands(const Rect& visible);

    // ----- enhanced interface and display-link pacing

    void disableEnhancedUserInterface(AXElement window);
    void restoreEnhancedUserInterface();
    void startResizeDisplayLink();
    void stopResizeDisplayLink();
    void displayLinkFired();

    // ----- interactive resize (the move modifier held, dragged with the right button)

    // The active horizontal, fixed horizontal, active vertical and fixed vertical edge of a grab quadrant.
    struct QuadrantEdges {
        ResizeSession::Edge activeHorizontal;
        ResizeSession::Edge fixedHorizontal;
        ResizeSession::Edge activeVertical;
        ResizeSession::Edge fixedVertical;
        bool operator==(const QuadrantEdges&) const = default;
    };
    static QuadrantEdges edgesForQuadrant(Quadrant quadrant);
    static Quadrant quadrantOf(const Rect& frame, Point point);
    static const char* quadrantName(Quadrant quadrant);

    void beginResize(Point point, const std::optional<WindowContext>& context);
    void updateResize(Point point);
    void applyResize(Point point);
    void endResize();

    std::optional<ResizeSession> makeResizeSession(Point mouse, const Rect& windowFrame, const WindowContext& context,
                                                   Quadrant quadrant, std::optional<uint32_t> preferredDisplay);
    std::vector<ResizeSession::ScreenDescriptor> availableScreenDescriptors();
    std::vector<ResizeSession::CoupledWindow> findCoupledWindows(const Rect& target, Point mouse,
                                                                 const std::vector<StandardWindow>& windows,
                                                                 ResizeSession::Edge movingHorizontal,
                                                                 ResizeSession::Edge movingVertical);
    std::vector<ResizeSession::SnapCandidate> buildSnapCandidates(const Rect& target,
                                                                  const ResizeSession::ScreenDescriptor& display,
                                                                  const std::vector<StandardWindow>& windows,
                                                                  ResizeSession::Edge movingHorizontal,
                                                                  ResizeSession::Edge movingVertical);
    static ResizeSession::AxisConstraint axisConstraint(const std::vector<ResizeSession::CoupledWindow>& coupled);
    ScreenRef screenForDisplayID(uint32_t displayID);

    // The outcome of one write pass: success with the coupled windows that stay coupled, or the error of
    // the target's failed write.
    struct WritePassResult {
        bool succeeded = true;
        AXError error = ax::kSuccess;
        const std::vector<ResizeSession::CoupledWindow>* survivors = nullptr;  // valid until the next pass
    };
    WritePassResult writeResolvedFrames(const ResolvedResizeFrame& resolved, const ResizeSession& session);
    void writeCoupledFrame(const ResolvedResizeFrame::CoupledFrame& coupled,
                           std::vector<ResizeSession::CoupledWindow>& survivors);
    void mergePendingCoupledFrames(const std::vector<ResolvedResizeFrame::CoupledFrame>& frames);
    void flushPendingCoupledFrames();

    // ----- coupling preview (the move modifier held, no button)

    // A neighbour sharing an edge with the window under the pointer; `edge` is the neighbour's own edge.
    struct CouplingNeighbour {
        Rect frame;
        ResizeSession::Edge edge = ResizeSession::Edge::left;
        bool operator==(const CouplingNeighbour&) const = default;
    };
    // A stretch of a line, [start, end].
    struct Segment {
        double start = 0;
        double end = 0;
        bool operator==(const Segment&) const = default;
    };

    void startCouplingPreview();
    void stopCouplingPreview();
    void refreshCouplingPreview();
    void couplingPreviewTick();
    std::vector<CouplingNeighbour> couplingNeighbours(const Rect& target, Point pointer,
                                                      ResizeSession::Edge activeHorizontal,
                                                      ResizeSession::Edge activeVertical,
                                                      const std::vector<PreviewAXWindow>& candidates);
    std::vector<CouplingPreviewManager::CouplingLine> couplingLines(const CouplingNeighbour& neighbour, const Rect& target,
                                                   const std::vector<Rect>& group);
    static std::vector<Segment> uncoveredSegments(Segment span, std::vector<Segment> covered);

    // ----- the overlays, hooks and settings of the live drags

    // The overlays and cursors the drags draw with; each one left null is the program's shared instance.
    struct DragOverlays {
        TileOverlayManager* tileOverlay = nullptr;
        CursorManager* cursors = nullptr;
        CouplingPreviewManager* couplingLines = nullptr;
        CoupledResizePreviewManager* coupledPreviews = nullptr;
    };
    void setDragOverlays(const DragOverlays& overlays) { overlays_ = overlays; }
    // Expires when the manager is destroyed.
    std::weak_ptr<const bool> lifetime() const { return lifetime_; }

    // The tab group of a window, when it has one.
    std::function<std::optional<TabGroupGeometry>(const WindowIdentifier&)> tabGroupOfWindow;
    // A moved window came to rest without a tile (its tab group may let it go), with its frame.
    std::function<void(AXElement window, const Rect& frame)> onMovedWindowSettled;
    // A resized window came to rest, with the frame last written.
    std::function<void(AXElement window, const Rect& frame)> onResizedWindowSettled;
    // Groups a window that now lies on another one, while auto-tab on overlap is on.
    std::function<void(AXElement window, const Rect& frame)> autoTabIfOverlapping;

    // ----- stored state (main thread)

    std::unordered_map<WindowIdentifier, MaximizeSession, WindowIdentifierHash> maximizeSessions;
    std::unordered_map<WindowIdentifier, PositionHistory, WindowIdentifierHash> positionHistory;
    std::unordered_map<WindowIdentifier, Rect, WindowIdentifierHash> savedFrames;
    std::unordered_map<uint32_t, MinimizeAllSession> minimizeAllSessions;
    std::unordered_map<uint32_t, std::vector<HiddenAppIdentity>> hideAllSessions;
    std::optional<MinimizeAllSession> allDisplaysMinimizeSession;
    std::optional<std::vector<HiddenAppIdentity>> allDisplaysHideSession;
    // The running drag move or resize.
    std::optional<AXElement> targetWindow;
    Point dragStartMouse;
    Point dragStartWindowOrigin;
    std::vector<Rect> cachedOtherWindows;  // neighbour frames for snapping during a move
    std::optional<TabBarLimit> moveTabBarLimit;
    ScreenRef moveStartScreen;
    int32_t moveTargetPID = 0;
    std::optional<TileZone> activeTileZone;
    std::optional<ResizeSession::ScreenDescriptor> moveTileScreen;
    std::unordered_map<WindowIdentifier, TileState, WindowIdentifierHash> tiledWindows;
    const ResizeGeometryEngine resizeGeometryEngine{};
    std::optional<ResizeSession> resizeSession;
    Quadrant resizeQuadrant = Quadrant::bottomRight;
    std::optional<Rect> lastCommittedResizeFrame;
    std::vector<CoupledFrameWrite> pendingCoupledFrames;
    bool enhancedUIWasActive = false;
    int32_t enhancedUITargetPID = 0;
    // (minRefreshInterval: computed on first read, see minRefreshInterval())
    double lastAXUpdateTime = 0;  // media clock
    std::unique_ptr<DisplayLink> activeDisplayLink;
    std::optional<Point> pendingMousePosition;
    bool isDisplayLinkActive = false;
    std::weak_ptr<const Screen> resizeDisplayScreen;
    std::unique_ptr<Timer> couplingPreviewTimer;
    std::vector<OwnedFrame> cachedPreviewWindowFrames;
    std::vector<PreviewAXWindow> cachedPreviewAXWindows;
    std::optional<Point> lastPreviewMousePosition;
    bool isCouplingPreviewActive = false;

    // A drag move runs (a target and no resize session).
    bool isMoveRunning() const { return targetWindow.has_value() && !resizeSession.has_value(); }

    // ----- platform

    Accessibility& accessibility() { return ax_; }
    WindowServer& windowServer() { return windowServer_; }
    Screens& screens() { return screens_; }
    Workspace& workspace() { return workspace_; }
    RunLoop& runLoop() { return runLoop_; }
    Settings settings() const;

private:
    // Sets "AXPosition" or "AXSize"; a value that cannot be created is not sent and counts as -25200.
    AXError writePosition(AXElement element, Point origin);
    AXError writeSize(AXElement element, Size size);
    std::optional<std::string> readString(AXElement element, const char* attribute);
    std::optional<AXElement> enclosingWindow(AXElement element);
    std::optional<AXElement> windowContainingPoint(AXElement hit, Point point);
    bool windowNumberLookupAvailable();
    double computeMinRefreshInterval() const;
    std::optional<WindowContext> resolveTarget(const std::optional<WindowContext>& context, Point point);
    void applyTilePlan(const TilePlan& plan, const std::optional<WindowIdentifier>& identifier,
                       const WindowContext& context, const Rect& frame);

    // The live drags.
    TileOverlayManager& tileOverlay();
    CursorManager& cursorManager();
    CouplingPreviewManager& couplingLineOverlay();
    CoupledResizePreviewManager& coupledPreviews();
    // The gesture that runs now, ended before another one starts.
    void endRunningGesture();
    // The screens and their visible frames (accessibility coordinates), taken at the start of a drag so
    // that drag events read no screen list.
    void captureDragScreens();
    ScreenRef dragScreenAtPoint(Point axPoint) const;
    std::optional<TabBarLimit> tabBarLimitOf(AXElement window);
    void raiseAndFocus(AXElement window, int32_t pid);
    void fillCouplingPreviewCaches();
    void setResizeCursor();
    void reserveResizeScratch();

    struct DragScreen {
        ScreenRef screen;
        Rect axVisibleFrame; // accessibility coordinates
    };
    std::vector<ScreenRef> dragScreenList_;
    std::vector<DragScreen> dragScreens_;
    ScreenSpace dragSpace_;
    Settings dragSettings_;
    DragOverlays overlays_;
    // Reused by every resize frame, so that a frame allocates nothing.
    ResolvedResizeFrame resolvedScratch_;
    std::vector<const ResolvedResizeFrame::CoupledFrame*> beforeScratch_;
    std::vector<const ResolvedResizeFrame::CoupledFrame*> afterScratch_;
    std::vector<ResizeSession::CoupledWindow> survivorScratch_;
    std::vector<CoupledPreviewSlot> previewSlotScratch_;
    // Expires with the manager: work it posted finds it gone.
    std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);

    Accessibility& ax_;
    WindowServer& windowServer_;
    Screens& screens_;
    Workspace& workspace_;
    RunLoop& runLoop_;
    SettingsSource settingsSource_;

    std::optional<double> minRefreshInterval_;
    std::optional<AXElement> systemWideElement_;
    std::optional<WindowContext> systemWideContext_;
    std::optional<bool> windowNumberLookup_;  // resolved once
};

}  // namespace qv

template <>
struct std::hash<qv::WindowManager::WindowIdentifier> {
    size_t operator()(const qv::WindowManager::WindowIdentifier& id) const noexcept {
        return qv::WindowManager::WindowIdentifierHash{}(id);
    }
};
