#pragma once
// The coupling preview: while the move modifier is held without a button, lines mark the edges the window
// under the pointer shares with the neighbours a resize grabbed there would drag along. The window lists
// are taken when the preview starts and after every drag; each 50 ms step works on them alone.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/run_loop.h"
#include "platform/lifetime.h"
#include "windows/coupling_preview_manager.h"
#include "windows/drag_overlays.h"
#include "windows/resize_session.h"
#include "windows/visible_windows.h"
#include "windows/window_access.h"
#include "windows/window_settings.h"

namespace qv {

class CouplingPreview final {
public:
    static constexpr double kInterval = 0.05;
    static constexpr double kHysteresis = 2;
    static constexpr double kLineMinimumLength = 50;

    // A neighbour sharing an edge with the window under the pointer; `edge` is the neighbour's own edge.
    struct Neighbour {
        Rect frame;
        ResizeSession::Edge edge = ResizeSession::Edge::left;
        bool operator==(const Neighbour&) const = default;
    };
    // A stretch of a line, [start, end].
    struct Segment {
        double start = 0;
        double end = 0;
        bool operator==(const Segment&) const = default;
    };

    CouplingPreview(WindowAccess& access, RunLoop& runLoop, const DragOverlays& overlays, WindowSettingsSource settings)
        : access_(access), runLoop_(runLoop), overlays_(overlays), settingsSource_(std::move(settings)),
          windows_(access) {}
    ~CouplingPreview();
    CouplingPreview(const CouplingPreview&) = delete;
    CouplingPreview& operator=(const CouplingPreview&) = delete;

    // Whether a live drag runs now: the preview draws nothing meanwhile.
    std::function<bool()> isDragRunning;

    void start();
    void stop();
    // After a drag: the next step draws again, from lists taken again when the drag changed a frame (one
    // that left every window where it was leaves them true).
    void refresh(bool framesChanged);
    // The display arrangement changed: the lists are dropped until the next refresh.
    void forgetWindows();
    void tick();

    bool isActive() const { return active_; }
    bool hasTimer() const { return timer_ != nullptr; }
    bool hasWindows() const { return !windowFrames_.empty() || !windows_.empty(); }
    // The standard windows listed since the start or the last drag, when they are still current (a drag
    // since then leaves them to be taken again at the next step).
    const VisibleWindows* currentWindows() const { return active_ && !stale_ ? &windows_ : nullptr; }

    std::vector<Neighbour> neighbours(const Rect& target, Point pointer, ResizeSession::Edge activeHorizontal,
                                      ResizeSession::Edge activeVertical, const std::vector<StandardWindow>& candidates,
                                      const Rect& visible) const;
    std::vector<CouplingPreviewManager::CouplingLine> lines(const Neighbour& neighbour, const Rect& target,
                                                            const std::vector<Rect>& group) const;
    static std::vector<Segment> uncoveredSegments(Segment span, std::vector<Segment> covered);

private:
    void fillCaches();
    // The display under the pointer, listed now.
    Point pointer() const;
    WindowSettings settings() const { return settingsSource_ ? settingsSource_() : WindowSettings{}; }
    bool dragRunning() const { return isDragRunning && isDragRunning(); }

    WindowAccess& access_;
    RunLoop& runLoop_;
    const DragOverlays& overlays_;
    WindowSettingsSource settingsSource_;

    std::unique_ptr<Timer> timer_;
    std::vector<OwnedFrame> windowFrames_;  // the window server's list, front to back
    VisibleWindows windows_;                // the standard windows of the displays reached so far
    bool stale_ = false;                    // a drag ended since the lists were taken
    std::optional<Point> lastMouse_;
    bool active_ = false;
    // Expires with the preview: work it posted finds it gone.
    // Last, so that it expires first: fades and ticks still pending find the owner gone.
    LifetimeScope scope_;
};

}  // namespace qv
