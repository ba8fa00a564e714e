/*
 * Follows the tab-group manager's callbacks to keep a list of the groups that would show a bar,
 * from construction until destruction. The manager is held by reference and must outlive this
 * object.
 */
#include "app/pending_services.h"

#include <algorithm>

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "layouts/custom_layout_store.h"
#include "foundation/window_layout.h"
#include "settings/app_settings.h"

namespace qv::app {

// ---------------------------------------------------------------------------------------- tab groups

PendingTabBarOverlayManager::PendingTabBarOverlayManager(qv::TabGroupManager& manager) : manager_(manager) {
    manager_.setOverlay(this);
    manager_.onGroupCreated = [this](const TabGroupRef& group) { shown_.push_back(group->id()); };
    manager_.onGroupChanged = [this](const TabGroupRef& group) {
        // A group already listed keeps its place and is not added twice; one first heard of
        // through a change joins at the end.
        if (std::find(shown_.begin(), shown_.end(), group->id()) == shown_.end()) shown_.push_back(group->id());
    };
    manager_.onGroupDisbanded = [this](const TabGroupRef& group) {
        shown_.erase(std::remove(shown_.begin(), shown_.end(), group->id()), shown_.end());
    };
}

PendingTabBarOverlayManager::~PendingTabBarOverlayManager() {
    // The manager's callbacks (wrapped by its start) still hold this overlay: they must not reach it.
    manager_.setOverlay(nullptr);
    // These callbacks capture this object, so they are cleared before it goes.
    manager_.onGroupCreated = nullptr;
    manager_.onGroupChanged = nullptr;
    manager_.onGroupDisbanded = nullptr;
}

}  // namespace qv::app
