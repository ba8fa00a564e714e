// The settings panel's toggle.

#include "app/app_delegate.h"

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "app/updater_manager.h"
#include "input/gesture_conflict_monitor.h"
#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_reference.h"
#include "platform/shared/bundle.h"
#include "settings/app_settings.h"

namespace qv::app {

// ---- Settings panel -------------------------------------------------------------------------------

void AppDelegate::hidePopoverForMenu() { popoverPanel().hidePanel(false); }

// Closes the panel if it is showing, otherwise opens it at the status item; without an item
// nothing happens.
void AppDelegate::togglePopover() {
    StatusItem* statusItem = statusMenu_->statusItem();
    if (!statusItem) return;
    if (isPopoverVisible()) {
        panelPresenter_->closeFromToggle();
        return;
    }
    // Must come before the activation below: once this program is frontmost, the window the user
    // was working in can no longer be found as the focused one, and actions from the panel need
    // it.
    dispatcher_->setLastFocusedContext(dispatcher_->captureTargetContext());
    if (env_.platform.application) env_.platform.application->activate(true);
    applyAppearance();
    if (env_.managers.gestureConflicts) env_.managers.gestureConflicts->refresh();
    panelPresenter_->show(*statusItem, appearanceForMode());
}

}  // namespace qv::app
