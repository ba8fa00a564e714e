#pragma once
// The workspaces' manager: captures the current arrangement, and restores a stored workspace (following
// its fallback chain when the displays differ) through one restore coordinator at a time; on completion
// it keeps the report, re-creates the workspace's tab groups 0.6 s later and shows the toast when
// something fell short. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/run_loop.h"
#include "settings/observation.h"
#include "windows/window_manager.h"
#include "workspaces/display_geometry.h"
#include "workspaces/restore_coordinator.h"
#include "workspaces/restore_report.h"
#include "workspaces/tab_group_service.h"
#include "workspaces/workspace_model.h"
#include "workspaces/workspace_store.h"

namespace qv::workspaces {

// The settings the workspaces read, at the moment they need them.
struct WorkspaceSettings {
    EffectiveGaps gaps;
    bool tabbingEnabled = true;
    std::vector<std::string> blacklistedBundleIDs;
};

struct CaptureResult {
    std::vector<WorkspaceWindowRecord> windows;
    TopologyFingerprint capturedTopology;
    std::vector<TabGroupRecord> tabGroups;
};

class WorkspaceManager final : public std::enable_shared_from_this<WorkspaceManager> {
public:
    static constexpr double kTabGroupRestoreDelay = 0.6;
    static constexpr size_t kMaxFallbacks = 5;

    // `tabGroups` may be null (no tab groups to capture or restore); `ownBundleID` is the program's own.
    WorkspaceManager(const WorkspaceStore& store, RunLoop& runLoop, std::function<WorkspaceSettings()> settings,
                     TabGroupService* tabGroups, std::optional<std::string> ownBundleID);
    ~WorkspaceManager();

    // Shows the restore toast (title, body).
    std::function<void(const std::string&, const std::string&)> onShowToast;

    void setWindowManager(std::weak_ptr<WindowManager> windowManager) { windowManager_ = std::move(windowManager); }

    CaptureResult captureWorkspace();

    void restoreWorkspace(const Workspace& workspace);
    void startRestoreCoordinator(const Workspace& workspace, AdaptationMode mode,
                                 std::optional<std::string> requestedWorkspaceName);

    // Where the windows are that the groups are framed around: the frames a restore wrote (by window), and
    // the place of each window that was in a live group before the groups were dissolved (by identity).
    // A dissolved group leaves its windows at its outer frame, bar strip included, and a group may have
    // moved a window since the restore placed it; neither is where the window belongs.
    struct PlacedWindows {
        std::unordered_map<AXElement, Rect> restored;
        std::unordered_map<WindowManager::WindowIdentifier, Rect> grouped;
    };

    // `restored`: the frames the restore before it wrote.
    void restoreTabGroups(const Workspace& workspace, std::unordered_map<AXElement, Rect> restored = {});
    void restoreTabGroup(const TabGroupRecord& record, const PlacedWindows& placed = {});

    const std::optional<RestoreReport>& lastRestoreReport() const { return lastRestoreReport_; }
    const std::shared_ptr<WorkspaceRestoreCoordinator>& activeCoordinator() const { return activeCoordinator_; }
    ObservationRegistrar& observation() { return observation_; }

private:
    void handleRestoreCompleted(const RestoreReport& report, const WorkspaceRestoreCoordinator* coordinator,
                                const Workspace& workspace);
    void scheduleTabGroupRestore(const Workspace& workspace, std::unordered_map<AXElement, Rect> restored);
    void setLastRestoreReport(RestoreReport report);

    const WorkspaceStore& store_;
    RunLoop& runLoop_;
    std::function<WorkspaceSettings()> settings_;
    TabGroupService* tabGroups_;
    std::optional<std::string> ownBundleID_;
    std::weak_ptr<WindowManager> windowManager_;
    std::optional<RestoreReport> lastRestoreReport_;
    std::shared_ptr<WorkspaceRestoreCoordinator> activeCoordinator_;
    // The pending tab-group step of the last completed restore; a newer restore cancels it.
    WorkItemHandle tabGroupStep_;
    ObservationRegistrar observation_;
};

}  // namespace qv::workspaces
