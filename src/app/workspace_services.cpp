/*
 * Puts the workspace store and manager behind the shell's interfaces, and supplies the settings,
 * icons and light or dark choice the workspaces use. The shell handles summaries of identifier,
 * name and hotkey, and a restore goes back to the store by identifier for the full workspace.
 * Hotkey changes travel the other way, from the store's callback to the adapter's own.
 */
#include "app/workspace_services.h"

#include "settings/app_settings.h"
#include "windows/window_gaps.h"

namespace qv::app {

namespace {
WorkspaceSummary summary(const workspaces::Workspace& w) { return {w.id, w.name, w.hotkey}; }
}  // namespace

WorkspaceStoreAdapter::WorkspaceStoreAdapter(workspaces::WorkspaceStore& store) : store_(store) {
    // The store's callback holds this adapter, so the adapter must live as long as the store can
    // report a change.
    store_.onHotkeysChanged = [this] {
        if (onHotkeysChanged) onHotkeysChanged();
    };
}

std::vector<WorkspaceSummary> WorkspaceStoreAdapter::all() const {
    std::vector<WorkspaceSummary> out;
    for (const auto& w : store_.all()) out.push_back(summary(w));
    return out;
}

std::optional<WorkspaceSummary> WorkspaceStoreAdapter::workspace(const Uuid& id) const {
    if (const auto w = store_.workspace(id)) return summary(*w);
    return std::nullopt;
}

void WorkspaceManagerAdapter::setWindowManager(std::weak_ptr<WindowManager> windowManager) {
    manager_->setWindowManager(std::move(windowManager));
}

void WorkspaceManagerAdapter::restoreWorkspace(const WorkspaceSummary& workspace, bool, const std::set<Uuid>&) {
    // A workspace deleted since its summary was made is no longer found, and then nothing is
    // restored.
    if (const auto stored = store_.workspace(workspace.id)) manager_->restoreWorkspace(*stored);
}

workspaces::WorkspaceSettings workspaceSettings(const AppSettings& settings) {
    workspaces::WorkspaceSettings s;
    const WindowGaps gaps = WindowGaps::from(settings);
    s.gaps = {gaps.activeInner(), gaps.activeOuter()};
    s.tabbingEnabled = settings.tabbingEnabled();
    s.blacklistedBundleIDs = settings.blacklistedBundleIDs();
    return s;
}

std::optional<AppIcon> appIcon(const Workspace& workspace, const std::string& bundleID) {
    const auto running = workspace.applications(bundleID);
    // A running application whose window names no installed one carries no picture of its own; the
    // installed application's file has one (an X11 client's icon is its desktop entry's).
    if (!running.empty() && running.front().iconPath) return running.front().icon();
    if (const auto location = workspace.urlForApplication(bundleID))
        if (const auto installed = workspace.installedApplication(*location)) return installed->icon();
    // Reached by a running application without an icon path when no installed one is found either.
    // Nothing is returned only if the application is neither running nor installed.
    if (!running.empty()) return running.front().icon();
    return std::nullopt;
}

bool previewIsDark(const AppSettings& settings, const Appearance* appearance) {
    switch (settings.appearanceMode()) {
        case AppearanceMode::light: return false;
        case AppearanceMode::dark: return true;
        // Without an appearance service, following the system means light.
        default: return appearance && appearance->systemIsDark();
    }
}

}  // namespace qv::app
