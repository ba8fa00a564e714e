#include "platform/workspace.h"

namespace qv {

std::vector<RunningApplication> Workspace::applications(const std::string& bundleIdentifier) const {
    std::vector<RunningApplication> out;
    for (auto& app : runningApplications())
        if (app.bundleIdentifier == bundleIdentifier) out.push_back(app);
    return out;
}

}  // namespace qv
