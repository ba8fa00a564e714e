#pragma once
// The workspaces subsystem as the shell sees it: its store and manager behind the shell's interfaces,
// the settings they read, the toast they show and the tab groups they capture and rebuild.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell_services.h"
#include "workspaces/restore_toast.h"
#include "workspaces/tab_group_service.h"
#include "workspaces/workspace_preview.h"
#include "workspaces/workspace_manager.h"
#include "workspaces/workspace_store.h"

namespace qv {
class AppSettings;
}

namespace qv::app {

class WorkspaceStoreAdapter final : public WorkspaceListPort {
public:
    explicit WorkspaceStoreAdapter(workspaces::WorkspaceStore& store);
    std::vector<WorkspaceSummary> all() const override;
    std::optional<WorkspaceSummary> workspace(const Uuid& id) const override;

private:
    workspaces::WorkspaceStore& store_;
};

class WorkspaceManagerAdapter final : public WorkspaceRestorePort {
public:
    WorkspaceManagerAdapter(std::shared_ptr<workspaces::WorkspaceManager> manager,
                            const workspaces::WorkspaceStore& store)
        : manager_(std::move(manager)), store_(store) {}
    void setWindowManager(std::weak_ptr<WindowManager> windowManager) override;
    // Restores the stored workspace of that identifier, as it is stored now.
    void restoreWorkspace(const WorkspaceSummary& workspace, bool chainStep, const std::set<Uuid>& visited) override;

private:
    std::shared_ptr<workspaces::WorkspaceManager> manager_;
    const workspaces::WorkspaceStore& store_;
};

// The restore toast behind the shell's interface (the shell also shows its tab-group notices in it).
class RestoreToastAdapter final : public ToastPort {
public:
    RestoreToastAdapter(PanelFactory* panels, RunLoop& runLoop, const Screens& screens)
        : toast_(panels, runLoop, screens) {}
    void showRestoreToast(const std::string& title, const std::string& body) override {
        toast_.showRestoreToast(title, body);
    }
    // The title and body while the toast is up.
    const std::optional<std::pair<std::string, std::string>>& shown() const { return toast_.shown(); }
    workspaces::WorkspaceRestoreToastManager& toast() { return toast_; }

private:
    workspaces::WorkspaceRestoreToastManager toast_;
};

// The hover preview behind the shell's interface, counting the hides the shell asks for.
class WorkspacePreviewAdapter final : public WorkspacePreviewPort {
public:
    explicit WorkspacePreviewAdapter(workspaces::WorkspacePreviewManager::Services services)
        : preview_(std::move(services)) {}
    void hide() override {
        ++hideCount_;
        preview_.hide();
    }
    int hideCount() const { return hideCount_; }
    workspaces::WorkspacePreviewManager& preview() { return preview_; }

private:
    workspaces::WorkspacePreviewManager preview_;
    int hideCount_ = 0;
};

// The settings the workspaces read, from the settings model at the moment they are asked for.
workspaces::WorkspaceSettings workspaceSettings(const AppSettings& settings);
// The icon of the first running application with that identifier when it shows a picture, else of the
// installed one, else the running one's tile.
std::optional<AppIcon> appIcon(const Workspace& workspace, const std::string& bundleID);
// The preview's appearance: the settings' choice, the system's when it follows the system.
bool previewIsDark(const AppSettings& settings, const Appearance* appearance);

}  // namespace qv::app
