/*
 * Decides which application a window counts as, and filters a process's windows by that decision.
 * The window's own application wins where the workspace can name one; otherwise the process's
 * identifier is used.
 */
#include "workspaces/window_applications.h"

#include "windows/window_access.h"
#include "workspaces/ax_reads.h"

namespace qv::workspaces {

std::optional<std::string> windowBundle(const qv::Workspace& workspace, WindowAccess& access,
                                        const RunningApplication& app, AXElement window) {
    // Asked only where it can differ: elsewhere the number would cost a lookup and tell nothing new.
    if (!workspace.windowsNameTheirApplications()) return app.bundleIdentifier;
    const auto number = access.knownWindowNumber(window);
    // A window without a known number can't be looked up, so it counts as its process's
    // application.
    if (!number) return app.bundleIdentifier;
    const auto own = workspace.windowApplication(app.pid, *number);
    return own ? own->bundleIdentifier : app.bundleIdentifier;
}

std::vector<AXElement> windowsOfBundle(Accessibility& ax, const qv::Workspace& workspace, WindowAccess& access,
                                       const RunningApplication& app, const std::string& bundle) {
    std::vector<AXElement> windows = ax_reads::appWindows(ax, app.pid);
    // Here all windows are returned without comparing `bundle` to the process's identifier.
    if (!workspace.windowsNameTheirApplications()) return windows;
    // A window for which no identifier is found differs from any `bundle` and is dropped.
    std::erase_if(windows, [&](AXElement w) { return windowBundle(workspace, access, app, w) != bundle; });
    return windows;
}

}  // namespace qv::workspaces
