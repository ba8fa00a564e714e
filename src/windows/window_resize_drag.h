#pragma once
// The interactive resize (the move modifier held, dragged with the right button): the session, the
// display-link pacing of its frames and the writes that put each resolved frame on screen.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "foundation/tab_bar_types.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/drag_overlays.h"
#include "windows/resize_geometry_engine.h"
#include "windows/resize_session.h"
#include "windows/visible_windows.h"
#include "windows/window_access.h"
#include "windows/window_memory.h"
#include "windows/window_settings.h"

namespace qv {

class ResizeDrag final {
public:
    static constexpr double kDisplayLinkMinimumRate = 100;
    static constexpr double kDisplayLinkMaximumRate = 360;
    static constexpr double kResizeWriteTolerance = 1.0;  // a frame that moved less is not written
    static constexpr double kCouplingGrabDistance = 30;   // pointer to moving edge, to couple a neighbour
    static constexpr double kCouplingMinimumOverlap = 50;
    static constexpr double kCouplingEdgeTolerance = 2;
    // How far beyond the active display's visible frame (plus the inner gap) a window is still listed for
    // snapping: more than the acquire and release distances together.
    static constexpr double kNeighbourReach = 24;

    enum class Quadrant { topLeft, topRight, bottomLeft, bottomRight };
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
    static ResizeSession::AxisConstraint axisConstraint(const std::vector<ResizeSession::CoupledWindow>& coupled);

    struct CoupledFrameWrite {
        ResizeSession::CoupledWindow coupling;
        Rect frame;
    };

    // `settings` is read at the start of the resize and whenever a session is made.
    ResizeDrag(WindowAccess& access, WindowMemory& memory, RunLoop& runLoop, const DragOverlays& overlays,
               EnhancedInterfaceSwitch& enhancedUI, WindowSettingsSource settings)
        : access_(access), memory_(memory), runLoop_(runLoop), overlays_(overlays), enhancedUI_(enhancedUI),
          settingsSource_(std::move(settings)) {}
    ~ResizeDrag();
    ResizeDrag(const ResizeDrag&) = delete;
    ResizeDrag& operator=(const ResizeDrag&) = delete;

    // The edge of a window's tab-group bar that the window must not cross, when it is grouped.
    std::function<std::optional<TabBarLimit>(AXElement window)> barLimitOf;
    // The resized window came to rest, with the frame last written.
    std::function<void(AXElement window, const Rect& frame)> onSettled;
    // The resize ended, at the release or because a write failed; `resized` when it wrote a frame.
    std::function<void(bool resized)> onFinished;
    // Standard windows someone listed a moment ago and still holds (the coupling preview's, taken at the
    // modifier press), which the start takes instead of listing its display again; none when there are none.
    std::function<const VisibleWindows*()> listedWindows;

    void begin(Point point, const std::optional<WindowContext>& context);
    void update(Point point);
    void apply(Point point);
    void end();

    bool isRunning() const { return session_.has_value(); }
    const std::optional<ResizeSession>& session() const { return session_; }
    Quadrant quadrant() const { return quadrant_; }
    const std::vector<CoupledFrameWrite>& pendingCoupledFrames() const { return pending_; }
    bool isDisplayLinkActive() const { return displayLinkActive_; }
    ScreenRef displayScreen() const { return displayScreen_.lock(); }
    void displayLinkFired();

    // `listed`: standard windows listed a moment ago that the session may take instead of listing again.
    std::optional<ResizeSession> makeResizeSession(Point mouse, const Rect& windowFrame, const WindowContext& context,
                                                   Quadrant quadrant, std::optional<uint32_t> preferredDisplay,
                                                   const VisibleWindows* listed = nullptr);
    std::vector<ResizeSession::CoupledWindow> findCoupledWindows(const Rect& target, Point mouse,
                                                                 const std::vector<StandardWindow>& windows,
                                                                 ResizeSession::Edge movingHorizontal,
                                                                 ResizeSession::Edge movingVertical,
                                                                 const Rect& visible);
    std::vector<ResizeSession::SnapCandidate> buildSnapCandidates(const Rect& target,
                                                                  const ResizeSession::ScreenDescriptor& display,
                                                                  const std::vector<StandardWindow>& windows,
                                                                  ResizeSession::Edge movingHorizontal,
                                                                  ResizeSession::Edge movingVertical);

private:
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
    void mergePending(const std::vector<ResolvedResizeFrame::CoupledFrame>& frames);
    void flushPending();
    void startDisplayLink();
    void stopDisplayLink();
    void setResizeCursor();
    void reserveScratch();
    WindowSettings currentSettings() const { return settingsSource_ ? settingsSource_() : WindowSettings{}; }
    // The standard windows that meet `area`, the target left out, in the order of one listing: those of
    // `listed` where it holds the area, the rest listed now.
    std::vector<StandardWindow> windowsMeeting(const Rect& area, const WindowContext& target,
                                               const VisibleWindows* listed);

    WindowAccess& access_;
    WindowMemory& memory_;
    RunLoop& runLoop_;
    const DragOverlays& overlays_;
    EnhancedInterfaceSwitch& enhancedUI_;
    WindowSettingsSource settingsSource_;

    const ResizeGeometryEngine engine_{};
    WindowSettings settings_;
    std::optional<ResizeSession> session_;
    Quadrant quadrant_ = Quadrant::bottomRight;
    std::optional<Rect> lastCommitted_;
    std::vector<CoupledFrameWrite> pending_;
    double lastWriteTime_ = 0;  // media clock
    std::unique_ptr<DisplayLink> displayLink_;
    std::optional<Point> pendingMouse_;
    bool displayLinkActive_ = false;
    std::weak_ptr<const Screen> displayScreen_;
    // Reused by every resize frame, so that a frame allocates nothing.
    ResolvedResizeFrame resolvedScratch_;
    std::vector<const ResolvedResizeFrame::CoupledFrame*> beforeScratch_;
    std::vector<const ResolvedResizeFrame::CoupledFrame*> afterScratch_;
    std::vector<ResizeSession::CoupledWindow> survivorScratch_;
    std::vector<CoupledPreviewSlot> previewSlotScratch_;
};

}  // namespace qv
