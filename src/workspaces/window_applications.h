#pragma once
// Which application a window is. On most desktops a window is its process's application; where windows name
// their own (an X11 process shows a suite's start window beside its word processor's, each of another desktop
// entry), each window's own counts, so a capture stores the application the window names and a restore
// launches and places that one.

#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/workspace.h"

namespace qv {
class WindowAccess;
}

namespace qv::workspaces {

// The identifier of the application `window` of `app` belongs to; nothing when neither names one.
std::optional<std::string> windowBundle(const qv::Workspace& workspace, WindowAccess& access,
                                        const RunningApplication& app, AXElement window);
// The windows of `app` (the application's "AXWindows") that belong to `bundle`.
std::vector<AXElement> windowsOfBundle(Accessibility& ax, const qv::Workspace& workspace, WindowAccess& access,
                                       const RunningApplication& app, const std::string& bundle);

}  // namespace qv::workspaces
