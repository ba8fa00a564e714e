#pragma once
// The X11 backend's running and installed applications as the workspace facility (x11_workspace.cpp).
// Private to src/platform/x11.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace qv::x11 {

struct X11State;

class X11Workspace final : public Workspace {
public:
    explicit X11Workspace(X11State& s) : s_(s) {}
    bool picksApplicationsByName() const override { return true; }
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> application(int32_t pid) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    int32_t ownPid() const override;
    bool activate(int32_t pid, bool ignoringOtherApps) override;
    bool hide(int32_t pid) override;
    bool unhide(int32_t pid) override;
    bool terminate(int32_t pid) override;
    void openApplication(const std::string& path, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<InstalledApplication> installedApplication(const std::string& path) const override;
    std::vector<InstalledApplication> installedApplications() const override;

private:
    X11State& s_;
};

}  // namespace qv::x11
