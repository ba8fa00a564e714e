#pragma once
// The live drag move: the window follows the pointer while the move modifier is held and the left button
// drags it, snapping to screen edges and neighbouring windows, kept clear of its tab group's bar, with the
// tile zone under the pointer previewed and applied at the drop.
//
// The neighbours and the screens are taken when the drag starts, so that a drag event reads no list.
// Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "foundation/tab_bar_types.h"
#include "windows/drag_overlays.h"
#include "windows/resize_session.h"
#include "windows/tile_zone.h"
#include "windows/visible_windows.h"
#include "windows/window_access.h"
#include "windows/window_memory.h"
#include "windows/window_settings.h"

namespace qv {

class MoveDrag final {
public:
    static constexpr double kSnapDistance = 8;
    static constexpr double kTileAdaptiveTolerance = 0.5;  // a dropped tile counts as adaptive beyond it
    static constexpr Size kUnknownWindowSize{100, 100};    // the start screen of a window without a size

    MoveDrag(WindowAccess& access, WindowMemory& memory, RunLoop& runLoop, const DragOverlays& overlays,
             EnhancedInterfaceSwitch& enhancedUI)
        : access_(access), memory_(memory), runLoop_(runLoop), overlays_(overlays), enhancedUI_(enhancedUI),
          known_(access) {}
    MoveDrag(const MoveDrag&) = delete;
    MoveDrag& operator=(const MoveDrag&) = delete;

    // The dragged window came to rest with its frame; `tiled` when the drop applied a tile zone.
    std::function<void(AXElement window, const Rect& frame, bool tiled)> onEnded;
    // The move ended, at the release or because a write failed; `moved` when it put the window anywhere
    // but where it started.
    std::function<void(bool moved)> onFinished;

    // Standard windows someone listed a moment ago and still holds (the coupling preview's, taken at the
    // modifier press), which the drag start takes over instead of listing again; none when there are none.
    std::function<const VisibleWindows*()> listedWindows;

    // The edge of a window's tab-group bar that the window must not cross, when it is grouped.
    std::function<std::optional<TabBarLimit>(AXElement window)> barLimitOf;

    // Takes the window (the given context, else the one under the point).
    void begin(const std::optional<WindowContext>& context, Point point, const WindowSettings& settings);
    void update(Point point);
    void end();
    // The display arrangement changed under a running drag: screens and neighbours are taken again.
    void displaysChanged();

    bool isRunning() const { return target_.has_value(); }
    std::optional<AXElement> target() const { return target_; }
    int32_t targetPID() const { return targetPID_; }
    ScreenRef startScreen() const { return startScreen_; }
    std::optional<TileZone> activeZone() const { return activeZone_; }
    std::optional<ResizeSession::ScreenDescriptor> zoneScreen() const { return zoneScreen_; }
    // The neighbours' frames the drag snaps to.
    const std::vector<Rect>& neighbours() const { return neighbours_; }

    // The proposed origin snapped to the visible frames (accessibility coordinates) and the neighbours.
    static Point snapOrigin(Point origin, Size size, const std::vector<Rect>& visibleFrames,
                            const std::vector<Rect>& neighbours, const WindowSettings& settings);
    // The bands of the zone hit test for a visible frame: hEdge, vEdge, cW, cH.
    static TileZoneBands tileBands(const Rect& visible);

private:
    void captureScreens();
    // Lists the displays the window's frame (grown by the snap distance) and the pointer reach that are not
    // listed yet, and takes the neighbours again when it did.
    void reachNeighbours(const Rect& frame, Point point);
    void takeNeighbours();
    void captureNeighbours(AXElement window, const Rect& frame, Point point);
    bool wantsNeighbours() const { return settings_.smartWindowSnapEnabled || settings_.windowTilingEnabled; }
    ScreenRef screenAtPoint(Point axPoint) const;
    void updateTileZone(Point point);
    // Moves the window to follow the pointer at `point`; whether the write went through.
    bool moveTo(Point point, double now);
    // Applies the zone under the pointer and hides the overlay; whether the drop was handled.
    bool applyActiveTileZone();
    Rect zoneFrame(TileZone zone, const Rect& visible, bool adaptive) const;
    void recordFrame(AXElement window, const Rect& frame);

    WindowAccess& access_;
    WindowMemory& memory_;
    RunLoop& runLoop_;
    const DragOverlays& overlays_;
    EnhancedInterfaceSwitch& enhancedUI_;

    WindowSettings settings_;
    std::optional<AXElement> target_;
    int32_t targetPID_ = 0;
    Point startMouse_;
    Point startOrigin_;
    bool moved_ = false;
    double lastWriteTime_ = 0;
    // The pointer's latest position, when it came too soon after a write to be written itself: the release
    // writes it, so that the window ends where the pointer let go.
    std::optional<Point> skipped_;
    std::vector<Rect> neighbours_;
    VisibleWindows known_;                  // the standard windows of the displays the drag reached
    std::optional<uint32_t> targetNumber_;  // the dragged window's number, to leave it out of the neighbours
    std::optional<TabBarLimit> barLimit_;
    ScreenRef startScreen_;
    std::optional<TileZone> activeZone_;
    std::optional<ResizeSession::ScreenDescriptor> zoneScreen_;
    // The screens in system order and their visible frames (accessibility coordinates), side by side.
    std::vector<ScreenRef> screens_;
    std::vector<Rect> visibleFrames_;
    ScreenSpace space_;
};

}  // namespace qv
