#pragma once
// A window resized by its own border (a plain drag the system performs, without the program's modifier)
// takes the neighbours that share the moving edge along. The program cannot steer such a drag; it watches:
// a left press on exactly one edge band of a window arms the monitor, which polls the window's frame every
// 16 ms; at the first real size change it finds the coupled neighbours once, and from then on it moves
// them at every change, or, with the coupled-resize preview on, shows where they will go and writes them
// all at the release.
//
// What it sees of the drag comes only through the accessibility interface (the window's frame) and the
// mouse (the press, the release, and whether the left button is still down), as on the real platform.
//
// Main thread only. Accessibility coordinates throughout.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/resize_session.h"
#include "windows/window_gaps.h"

namespace qv {

class WindowManager;

class NativeResizeCouplingMonitor {
public:
    // What the monitor reads of the settings, afresh at each use; plain values, so a poll allocates nothing.
    struct Settings {
        bool nativeResizeCouplingEnabled = true;
        bool smartWindowSnapEnabled = true;
        WindowGaps gaps;
        bool coupledResizePreviewEnabled = true;
    };
    using SettingsSource = std::function<Settings()>;

    struct Services {
        RunLoop& runLoop;
        CoupledResizePreviewManager& previews;
        SettingsSource settings;
        // Whether windows of the application with that bundle identifier are excluded.
        std::function<bool(const std::string& bundleID)> isExcluded;
        // The mouse buttons held now; none: a lost release is not noticed.
        const AppEventMonitors* mouse = nullptr;
    };

    struct PendingFrame {
        ResizeSession::CoupledWindow coupling;
        Rect frame;
    };

    static constexpr double kPollInterval = 0.016;
    static constexpr double kEdgeBand = 30;
    static constexpr double kTitleBarHeight = 28;
    static constexpr double kIgnoredChange = 0.5;
    static constexpr double kMoveTolerance = 1.0;
    static constexpr double kMinimumOverlap = 50;
    static constexpr double kEdgeTolerance = 2;
    static constexpr double kMinimumSide = 100;
    static constexpr double kUnwrittenChange = 0.5;

    explicit NativeResizeCouplingMonitor(Services services);
    ~NativeResizeCouplingMonitor();
    NativeResizeCouplingMonitor(const NativeResizeCouplingMonitor&) = delete;
    NativeResizeCouplingMonitor& operator=(const NativeResizeCouplingMonitor&) = delete;

    void setWindowManager(std::weak_ptr<WindowManager> windowManager) { windowManager_ = std::move(windowManager); }
    // A left press at the point: starts watching when it lies on exactly one edge band of a window.
    void arm(Point point);
    // The release: writes what waits, hides the previews, forgets the press.
    void stop();
    // One poll (the timer's tick).
    void tick();

    // Within 30 pt of exactly one edge of F, inside or outside; never a corner.
    static bool pointIsOnSingleEdge(const Rect& frame, Point point);

    bool isArmed() const { return isArmed_; }
    bool isPolling() const { return pollTimer_ != nullptr; }
    bool couplingsResolved() const { return couplingsResolved_; }
    const Rect& initialFrame() const { return initialFrame_; }
    const std::vector<ResizeSession::CoupledWindow>& couplings() const { return couplings_; }
    const std::vector<PendingFrame>& pendingFrames() const { return pendingFrames_; }

private:
    bool pointIsOnAnyWindowEdge(WindowManager& wm, Point point);
    void startPolling();
    void stopPolling();
    void resolveCouplings(WindowManager& wm, const Settings& settings);
    void applyCouplings(WindowManager& wm, const Rect& current, const Settings& settings);
    void write(WindowManager& wm, const ResizeSession::CoupledWindow& coupling, const Rect& frame);
    void flushPendingFrames();
    bool leftButtonReleased() const;

    Services services_;
    std::weak_ptr<WindowManager> windowManager_;
    std::optional<AXElement> observedElement_;
    int32_t observedPID_ = 0;
    Rect initialFrame_;
    Rect lastObservedFrame_;
    std::vector<ResizeSession::CoupledWindow> couplings_;
    // Per coupling: the frame last written to the neighbour (its original frame before any write). A new
    // frame is compared with this, so a drag back towards the start still reaches the neighbour.
    std::vector<Rect> lastWritten_;
    bool couplingsResolved_ = false;
    std::vector<PendingFrame> pendingFrames_;
    bool isArmed_ = false;
    std::unique_ptr<Timer> pollTimer_;
    // Scratch of one poll, kept so that a poll allocates nothing once warm.
    std::vector<CoupledPreviewSlot> slots_;
    LifetimeScope scope_;
};

}  // namespace qv
