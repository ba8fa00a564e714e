#pragma once
// Stand-ins for the subsystems that later work builds: each does the least its interface promises
// (tab bars that draw nothing). Every stand-in lives here and only here, so
// that replacing one means replacing one class.
//
// Still standing in: the tab groups' overlay bars and the settings sections.

#include "settings/settings_enums.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/shell_services.h"
#include "tabgroups/tab_group_manager.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"

namespace qv {
class AppSettings;
class CustomLayoutStore;
}  // namespace qv

namespace qv::app {

class AccessibilityManager;

// ---------------------------------------------------------------------------------------- tab groups

// The overlay tab bars until they are drawn: creating it sets the group callbacks of the tab-group
// manager, and it keeps which groups would show a bar and every restack it was asked for.
class PendingTabBarOverlayManager final : public TabBarOverlayManager, public qv::TabBarOverlay {
public:
    explicit PendingTabBarOverlayManager(qv::TabGroupManager& manager);
    ~PendingTabBarOverlayManager() override;
    void restackTabBar(const Uuid& group) override { restacked_.push_back(group); }

    // The groups whose bar is up, in the order they came.
    const std::vector<Uuid>& shownBars() const { return shown_; }
    const std::vector<Uuid>& restacked() const { return restacked_; }

private:
    qv::TabGroupManager& manager_;
    std::vector<Uuid> shown_;
    std::vector<Uuid> restacked_;
};

}  // namespace qv::app
