#pragma once
// One throw at a time: a window flicked towards a zone with the picker modifier held, or following the
// pointer after the trackpad trigger (sticky mode) until a click. The manager resolves the pointer's
// offset from the throw's origin into a zone, a direct frame or a neighbouring display (ThrowZoneResolver),
// previews the result with the tile overlay showing the application's icon, marks the origin with a dot,
// and on commit hands the captured window and the last previewed result to one of three callbacks. It
// never moves the window itself.
//
// What is previewed is what is committed: every frame shown is the frame a commit would write, gapped
// against the display it lands on.
//
// Main thread only. Everything in accessibility coordinates unless named otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/workspace.h"
#include "settings/shortcut_action.h"
#include "windows/throw_origin_marker.h"
#include "windows/throw_zone_resolver.h"
#include "windows/window_types.h"
#include "windows/window_gaps.h"

namespace qv {

class TileOverlayManager;

// The settings a throw reads on every pointer event; plain values, so reading them allocates nothing.
struct ThrowSettings {
    WindowGaps gaps;
    bool adaptiveTilingEnabled = true;
    AlmostMaximizeFractions almostMaximize;
};

namespace throw_gaps {
// The gap rule of a thrown frame on the visible frame V: edges on V's edges move in by the outer gap,
// the others by half the inner gap, and a side under 100 pt becomes min(100, its ungapped length). A
// side raised to that floor keeps its frame inside V, sliding back from V's right or bottom edge instead
// of reaching past it.
Rect apply(const Rect& frame, const Rect& visible, double innerGap, double outerGap);
}  // namespace throw_gaps

class ThrowToZoneManager {
public:
    using SettingsSource = std::function<ThrowSettings()>;

    static constexpr double kDeadZone = 8;
    static constexpr double kPreviewTolerance = 1;
    static constexpr double kStickyInterval = 1.0 / 60.0;

    struct Services {
        Screens& screens;
        Workspace* workspace = nullptr;  // none: the preview shows no icon
        RunLoop& runLoop;
        PanelFactory& panels;
        TileOverlayManager& overlay;
        SettingsSource settings;
        ThrowOriginMarker::AppearanceModeSource appearanceMode;
    };

    struct CrossDisplay {
        ScreenRef screen;
        Rect frame;
    };

    explicit ThrowToZoneManager(Services services);
    ~ThrowToZoneManager();
    ThrowToZoneManager(const ThrowToZoneManager&) = delete;
    ThrowToZoneManager& operator=(const ThrowToZoneManager&) = delete;

    // Run a zone action on the thrown window, on the throw's display.
    std::function<void(ShortcutAction, const WindowContext&, const ScreenRef&)> onCommit;
    // Move the thrown window to another display, at the given (ungapped) frame.
    std::function<void(const WindowContext&, const ScreenRef&, const Rect&)> onCrossDisplayCommit;
    // Give the thrown window exactly the given frame.
    std::function<void(const WindowContext&, const ScreenRef&, const Rect&)> onDirectFrameCommit;

    void beginThrow(Point point, const WindowContext& context, const ScreenRef& screen,
                    std::vector<Rect> neighborFrames);
    void updateThrow(Point point);
    void commitThrow();
    void cancelThrow();
    void startStickyMode(Point point, const WindowContext& context, const ScreenRef& screen,
                         std::vector<Rect> neighborFrames);
    void confirmStickyThrow(Point point);
    void cancelStickyMode();

    // The frame a result commits (and previews): the adaptive frame for an inner half or quarter, else
    // the result's frame gapped against the display it lands on.
    Rect commitFrame(const ThrowZoneResolver::ResolvedThrow& result) const;

    bool isActive() const { return isActive_; }
    bool isStickyMode() const { return isStickyMode_; }
    Point origin() const { return origin_; }
    const ScreenRef& targetScreen() const { return targetScreen_; }
    const std::optional<ShortcutAction>& currentAction() const { return currentAction_; }
    const std::optional<CrossDisplay>& currentCrossDisplay() const { return currentCrossDisplay_; }
    const Rect& currentPreviewFrame() const { return currentPreviewFrame_; }
    const Rect& currentCommitFrame() const { return currentCommitFrame_; }
    bool currentIsInnerTier1() const { return currentIsInnerTier1_; }
    const Rect& screenFrameAX() const { return screenFrameAX_; }
    const std::optional<AppIcon>& throwAppIcon() const { return throwAppIcon_; }
    bool hasStickyTimer() const { return stickyCursorTimer_ != nullptr; }
    const ThrowOriginMarker& originMarker() const { return marker_; }

private:
    // The maxY of the first display's frame, 0 without displays.
    double primaryMaxY() const;
    void finishThrow();
    void stickyTick();

    Services services_;

    bool isActive_ = false;
    Point origin_;
    std::optional<WindowContext> windowContext_;
    std::optional<AppIcon> throwAppIcon_;
    ScreenRef targetScreen_;
    std::optional<ShortcutAction> currentAction_;
    std::optional<CrossDisplay> currentCrossDisplay_;
    Rect screenFrameAX_;
    Rect windowFrameAX_;
    std::vector<ThrowZoneResolver::ScreenDescriptor> allScreenDescriptors_;
    std::optional<size_t> currentScreenDescriptor_;  // index into allScreenDescriptors_
    std::vector<Rect> cachedNeighborFrames_;
    Rect currentPreviewFrame_;
    Rect currentCommitFrame_;
    bool currentIsInnerTier1_ = false;
    bool isStickyMode_ = false;
    std::unique_ptr<Timer> stickyCursorTimer_;

    ThrowOriginMarker marker_;
    // Last, so that it expires first: a sticky tick still queued finds the manager gone.
    LifetimeScope scope_;
};

}  // namespace qv
