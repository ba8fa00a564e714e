#pragma once
// One workspace restore, from the chosen workspace and adaptation mode to the report: plans every target
// frame, minimizes or hides the other applications' windows when asked, re-opens or launches the
// workspace's applications, waits for their windows (a 0.25 s watcher per application, given up 12.0 s
// after the start), pairs windows with records, places them, presses "New Window" where windows are
// missing, and completes at the latest after 15.0 s. All waiting is timers and deferred work on the main
// queue; durations use the monotonic clock. Posted work holds the coordinator weakly.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/run_loop.h"
#include "windows/window_manager.h"
#include "workspaces/restore_engine.h"
#include "workspaces/restore_report.h"
#include "workspaces/workspace_model.h"

namespace qv::workspaces {

class WorkspaceRestoreCoordinator final : public std::enable_shared_from_this<WorkspaceRestoreCoordinator> {
public:
    static constexpr double kAppsOnlyCompletionDelay = 0.05;
    static constexpr double kWatcherStartDelay = 0.2;
    static constexpr double kWatcherInterval = 0.25;
    static constexpr double kPerAppLimit = 12.0;
    static constexpr double kGlobalTimeout = 15.0;
    static constexpr double kReopenSettleTime = 1.5;
    static constexpr double kPressSpacing = 0.25;
    // On-screen bounds within this many points on every side count as the same window.
    static constexpr double kBoundsTolerance = 2.0;

    struct Environment {
        EffectiveGaps gaps;
        std::optional<std::string> ownBundleID;
    };

    WorkspaceRestoreCoordinator(Workspace workspace, std::shared_ptr<WindowManager> windowManager,
                                AdaptationMode effectiveMode, std::optional<std::string> requestedWorkspaceName,
                                Environment environment);
    ~WorkspaceRestoreCoordinator();
    WorkspaceRestoreCoordinator(const WorkspaceRestoreCoordinator&) = delete;
    WorkspaceRestoreCoordinator& operator=(const WorkspaceRestoreCoordinator&) = delete;

    // Called at most once, on a later turn of the main queue than the completion.
    std::function<void(const RestoreReport&)> onCompleted;

    void beginRestore();
    // Stops without a report.
    void cancelRestore();

    // The frame this restore wrote to each window it placed (the last one when a window was placed twice).
    const std::unordered_map<AXElement, Rect>& placedFrames() const { return placedFrames_; }
    const Workspace& workspace() const { return workspace_; }
    AdaptationMode effectiveMode() const { return effectiveMode_; }
    const std::optional<std::string>& requestedWorkspaceName() const { return requestedWorkspaceName_; }

private:
    using Bundle = std::string;

    Accessibility& ax() { return windowManager_->accessibility(); }
    qv::Workspace& platformWorkspace() { return windowManager_->workspace(); }
    RunLoop& runLoop() { return windowManager_->runLoop(); }
    double now() { return runLoop().mediaTime(); }

    void applyOtherWindowsBehavior(const std::set<Bundle>& workspaceBundles);
    std::vector<std::pair<RunningApplication, AXElement>> otherWindows(const std::set<Bundle>& workspaceBundles);
    void launchMissingApps(const std::vector<Bundle>& bundles);
    void startBundleWatcher();
    void bundleWatcherTick(const Bundle& bundle);
    void stopBundleWatcher(const Bundle& bundle);
    void matchAndApplyForBundle(const Bundle& bundle);
    // `mayBeMinimized` false when the window was just read as not minimized: then there is nothing to undo.
    void applyPlannedFrame(size_t recordIndex, AXElement window, bool mayBeMinimized = true);
    void requestAdditionalWindow(const Bundle& bundle);
    void completeRestore(const std::string& reason);
    void stopTimers();
    std::vector<WindowShortfall> buildShortfalls();
    std::vector<SkippedRecord> buildSkippedRecords();
    std::string appDisplayName(const Bundle& bundle);
    // What the restore asks of a window it does not move, in one round trip: whether it is a standard
    // window and not minimized, and its frame when readable.
    struct WindowLook {
        bool standardShown = false;
        std::optional<Rect> frame;
    };
    WindowLook lookAt(AXElement window);
    // Standard, not minimized, with a readable frame that matches one of `bounds` (or any, when empty).
    bool isVisibleStandardWindow(AXElement window, const std::vector<Rect>& bounds);

    const Workspace workspace_;
    const std::shared_ptr<WindowManager> windowManager_;
    const AdaptationMode effectiveMode_;
    const std::optional<std::string> requestedWorkspaceName_;
    const Environment environment_;

    std::map<size_t, restore_engine::PlannedFrame> planByRecordIndex_;
    // Ordered maps: the bundles are visited in one fixed order, so a restore runs the same way every time.
    std::map<Bundle, std::vector<size_t>> pendingByBundle_;
    std::map<Bundle, long long> expectedCountByBundle_;
    std::map<Bundle, long long> restoredCountByBundle_;
    std::map<Bundle, long long> requestedAdditionalWindowsByBundle_;
    std::set<Bundle> menuWalkUnsupportedBundles_;
    std::map<Bundle, double> lastSpawnAttemptByBundle_;
    std::set<Bundle> freshlyLaunchedBundles_;
    std::map<Bundle, double> openerRequestedAt_;
    std::map<Bundle, std::unordered_set<AXElement>> consumedWindowsByBundle_;
    std::map<Bundle, std::unique_ptr<Timer>> watchers_;
    WorkItemHandle globalTimer_;
    WorkItemHandle startWork_;
    std::vector<Bundle> missingBundleIDs_;
    double startedAt_ = 0;
    bool didComplete_ = false;
    std::map<Bundle, long long> skippedDisplayRecordsByBundle_;
    bool compressedToPrimary_ = false;
    std::vector<Rect> onScreenBounds_;
    std::unordered_map<AXElement, Rect> placedFrames_;
};

}  // namespace qv::workspaces
