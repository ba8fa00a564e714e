/*
 * Connects tab groups to the code that deals in windows and window managers. Lookups go straight
 * to the group manager and come back as plain ids, member details or geometry, with an empty
 * result for a window in no group. Window actions instead pass through a TabWindowActions object,
 * made on first use and kept for the window manager it was built for.
 */
#include "app/tab_group_services.h"

namespace qv::app {

std::optional<Uuid> TabGroupShell::groupForWindow(const WindowManager::WindowIdentifier& window) const {
    if (const TabGroupRef group = manager_.groupForWindow(window)) return group->id();
    return std::nullopt;
}

// An unknown group and a group without an active member give the same empty result. The member's
// element is resolved on each call and not stored here.
std::optional<TabMemberInfo> TabGroupShell::activeMember(const Uuid& id) const {
    const TabGroupRef group = manager_.groupWithID(id);
    const TabMemberRef member = group ? group->activeMember() : nullptr;
    if (!member) return std::nullopt;
    return TabMemberInfo{manager_.resolveMemberElement(member), member->id().pid, member->bundleID()};
}

// A manager at the address of one that is gone is a new manager: the lifetime tells them apart.
TabWindowActions& TabWindowOperations::actions(WindowManager& wm) {
    // Rebuilds on first use, for a different manager, or when the remembered lifetime has expired.
    // Callers use the returned reference at once and do not keep it, because a rebuild destroys
    // the old object.
    if (!actions_ || windowManager_ != &wm || !windowManagerLifetime_ || windowManagerLifetime_->expired()) {
        actions_ = std::make_unique<TabWindowActions>(wm, manager_, settings_);
        windowManager_ = &wm;
        windowManagerLifetime_ = wm.lifetime();
    }
    return *actions_;
}

bool TabWindowOperations::applyActionToTabGroup(WindowManager& wm, ShortcutAction action,
                                                const WindowManager::WindowContext& context, const ScreenRef& screen) {
    return actions(wm).applyActionToTabGroup(action, context, screen);
}

TabGroupOutcome TabWindowOperations::performTabAction(WindowManager& wm, const WindowManager::WindowContext& context) {
    switch (actions(wm).performTabAction(context)) {
        case TabGroupActionOutcome::done: return TabGroupOutcome::done;
        case TabGroupActionOutcome::nothingToGroup: return TabGroupOutcome::nothingToGroup;
        case TabGroupActionOutcome::disabled: return TabGroupOutcome::tabbingDisabled;
        case TabGroupActionOutcome::excluded: return TabGroupOutcome::appExcluded;
    }
    // Reached only by a value outside the four outcomes, which is reported as done.
    return TabGroupOutcome::done;
}

void TabWindowOperations::runTabAction(WindowManager& wm, ShortcutAction action,
                                       const WindowManager::WindowContext& context) {
    actions(wm).runTabAction(action, context);
}

void TabWindowOperations::autoTabIfOverlapping(WindowManager& wm, AXElement element, const Rect& frame) {
    actions(wm).autoTabIfOverlapping(element, frame);
}

// The bar thickness is taken as the group reports it for the screen, alongside the frame and bar
// position.
std::optional<WindowManager::TabGroupGeometry> TabWindowOperations::tabGroupOfWindow(
    const WindowManager::WindowIdentifier& window) {
    const TabGroupRef group = manager_.groupForWindow(window);
    if (!group) return std::nullopt;
    return WindowManager::TabGroupGeometry{group->frame(), group->barPosition(), group->barThicknessOnScreen()};
}

// False means the window belongs to no group and nothing was placed, so the caller can tell it
// apart from a grouped window. Otherwise the frame is handed over for the whole group, not for the
// single window.
bool TabWindowOperations::placeGroupOfWindow(const WindowManager::WindowIdentifier& window, const Rect& frame) {
    const TabGroupRef group = manager_.groupForWindow(window);
    if (!group) return false;
    manager_.adoptGroupFrame(group, frame);
    return true;
}

void TabWindowOperations::followUpAfterMove(WindowManager& wm, AXElement element, const Rect& frame) {
    actions(wm).tabGroupFollowUpAfterMove(element, frame);
}

void TabWindowOperations::followUpAfterResize(WindowManager& wm, AXElement element, const Rect& frame) {
    actions(wm).tabGroupFollowUpAfterResize(element, frame);
}

}  // namespace qv::app
