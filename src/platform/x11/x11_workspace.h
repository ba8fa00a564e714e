/*
 * Running applications are derived from the process ids of the model's client windows, installed
 * ones from the desktop entries. openApplication joins the two: it finds the entry for a path,
 * activates the process of a client that belongs to it, and otherwise spawns the entry's command.
 */
#pragma once
// The X11 backend's running and installed applications as the workspace facility, over the client model,
// the applications and the running applications the clients make (x11_workspace.cpp). Private to
// src/platform/x11.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/shared/desktop_applications.h"
#include "platform/lifetime.h"
#include "platform/workspace.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

class X11ClientModel;
class X11RunningApps;

class X11Workspace final : public Workspace {
public:
    // The four parts are held by reference and not owned, so they must outlive the workspace.
    X11Workspace(RunLoop& loop, X11ClientModel& model, DesktopApplications& apps, X11RunningApps& running)
        : loop_(loop), model_(model), apps_(apps), running_(running) {
        // Takes over the single onChanged slot of apps_. The outer callback is looked up at each
        // call, so it may be set or replaced after construction.
        apps_.onChanged = lifetime_.bind([this] {
            if (onInstalledApplicationsChanged) onInstalledApplicationsChanged();
        });
    }
    bool picksApplicationsByName() const override { return true; }
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> application(int32_t pid) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> applications(const std::string& bundleIdentifier) const override;
    bool windowsNameTheirApplications() const override { return true; }
    std::optional<RunningApplication> windowApplication(int32_t pid, uint32_t windowNumber) const override;
    int32_t ownPid() const override;
    bool activate(int32_t pid, bool ignoringOtherApps) override;
    bool hide(int32_t pid) override;
    bool unhide(int32_t pid) override;
    // True means the request was made, not that the process has ended. The program's own pid is
    // refused.
    bool terminate(int32_t pid) override;
    void openApplication(const std::string& path, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<InstalledApplication> installedApplication(const std::string& path) const override;
    std::vector<InstalledApplication> installedApplications() const override;
    void setNamesLanguage(const std::string& languageCode) override;

private:
    RunLoop& loop_;
    X11ClientModel& model_;
    DesktopApplications& apps_;
    X11RunningApps& running_;
    // Also guards the onChanged handler, which captures this. Declared last, it is destroyed
    // first.
    LifetimeScope lifetime_;  // the completions of openApplication, posted to a later turn
};

}  // namespace qv::x11
