// The dispatcher's creation and wiring, the dispatch, the hot-key handlers with the arrow combination, the
// quick actions from the menu and the panel with their focus follow-up, and the program's own
// notifications.

#include "app/action_dispatcher.h"

#include "app/accessibility_manager.h"
#include "app/app_delegate.h"
#include "app/panel_presenter.h"
#include "foundation/app_log.h"
#include "input/hotkey_manager.h"
#include "layouts/custom_layout_store.h"
#include "platform/lifetime.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "windows/tile_action.h"

namespace qv::app {

namespace {

namespace pn = program_notifications;

constexpr double kAutoTabFollowUpDelay = 0.05;
constexpr double kMinimizeHideCheckDelay = 0.25;
constexpr double kWorkspaceRestoreDelay = 0.1;
constexpr double kEditorPresentDelay = 0.15;

// These four act on whole displays. They run without a focused window, pass by the tab group and
// may have a session that decides the display.
bool isBulkAction(ShortcutAction action) {
    return action == ShortcutAction::minimizeAllWindows || action == ShortcutAction::hideAllApps ||
           action == ShortcutAction::minimizeAllWindowsAllDisplays || action == ShortcutAction::hideAllAppsAllDisplays;
}

bool isTabAction(ShortcutAction action) { return category(action) == ShortcutCategory::tabs; }

bool isArrowTile(ShortcutAction action) {
    return action == ShortcutAction::tileLeft || action == ShortcutAction::tileRight ||
           action == ShortcutAction::tileTop || action == ShortcutAction::tileBottom;
}

// The two arrows whose pairing with this one makes a corner.
std::pair<ShortcutAction, ShortcutAction> perpendicularPartners(ShortcutAction action) {
    // Left and right pair with top and bottom, and the reverse. Callers pass only the four arrow
    // tiles, so whatever reaches the second return is top or bottom.
    if (action == ShortcutAction::tileLeft || action == ShortcutAction::tileRight)
        return {ShortcutAction::tileTop, ShortcutAction::tileBottom};
    return {ShortcutAction::tileLeft, ShortcutAction::tileRight};
}

// The identifier a payload of kind T carries; nothing when the notification carries another kind or the
// text is not a UUID.
template <class T>
std::optional<Uuid> identifierFrom(const Notification& notification) {
    const T* named = notification.payloadAs<T>();
    if (!named) return std::nullopt;
    return Uuid::parse(named->id);
}

}  // namespace

// ---- Creation and wiring --------------------------------------------------------------------------

std::shared_ptr<ActionDispatcher> ActionDispatcher::create(Services services) {
    return std::shared_ptr<ActionDispatcher>(new ActionDispatcher(services));
}

ActionDispatcher::ActionDispatcher(Services services)
    : env_(services.env), windowManager_(services.windowManager), eventMonitor_(services.eventMonitor),
      statusMenu_(services.statusMenu), panel_(services.panel) {}

ActionDispatcher::~ActionDispatcher() {
    // The dispatcher can go away without a call to tearDown, so a waiting arrow's timer is
    // cancelled here as well.
    if (directionalTimer_) directionalTimer_->cancel();
}

// Shortcuts, custom layouts and workspaces each report changed keys to the same full refresh,
// while a pressed key comes back through one of three callbacks according to what it is bound to.
// The callbacks hold the dispatcher weakly, so they do not keep it alive.
void ActionDispatcher::wireHotkeys() {
    env_.managers.settings->onShortcutsChanged = weakBind(weak(), &ActionDispatcher::refreshHotkeyRegistrations);
    env_.managers.hotkeys->onAction = weakBind(weak(), &ActionDispatcher::handleHotkeyAction);
    env_.managers.hotkeys->onCustomLayoutAction = weakBind(weak(), &ActionDispatcher::applyCustomLayout);
    env_.managers.hotkeys->onWorkspaceAction = weakBind(weak(), &ActionDispatcher::restoreWorkspaceFromHotkey);
    env_.managers.customLayouts->onHotkeysChanged = weakBind(weak(), &ActionDispatcher::refreshHotkeyRegistrations);
    env_.workspaceStore->onHotkeysChanged = weakBind(weak(), &ActionDispatcher::refreshHotkeyRegistrations);
}

// Hands over the complete set of combinations from all three sources, whichever of them changed.
// Layouts and workspaces without a key are left out, so taking a key away is expressed by its
// absence from the list.
void ActionDispatcher::refreshHotkeyRegistrations() {
    std::vector<HotkeyManager::IdentifiedCombo> customLayouts;
    for (const CustomLayout& layout : env_.managers.customLayouts->all())
        if (layout.hotkey) customLayouts.push_back({layout.id, *layout.hotkey});
    std::vector<HotkeyManager::IdentifiedCombo> workspaces;
    for (const WorkspaceSummary& workspace : env_.workspaceStore->all())
        if (workspace.hotkey) workspaces.push_back({workspace.id, *workspace.hotkey});
    env_.managers.hotkeys->applyPendingRegistrations(env_.managers.settings->keyboardShortcuts(),
                                                     std::move(customLayouts), std::move(workspaces));
}

void ActionDispatcher::observeProgramNotifications() {
    observe(pn::kExecuteQuickAction, &ActionDispatcher::runQuickAction);
    observe(pn::kExecuteCustomLayout, &ActionDispatcher::applyCustomLayoutFromNotification);
    observe(pn::kOpenCustomLayoutEditor, &ActionDispatcher::openCustomLayoutEditor);
    observe(pn::kEditCustomLayout, &ActionDispatcher::editCustomLayout);
    observe(pn::kExecuteWorkspace, &ActionDispatcher::restoreWorkspaceFromNotification);
    observe(pn::kClosePopoverPanel, &ActionDispatcher::closePopoverPanelFromNotification);
    observe(notifications::kScreenParametersChanged, &ActionDispatcher::invalidateFrameDependentState);
}

void ActionDispatcher::observe(const char* name, void (ActionDispatcher::*handler)(const Notification&)) {
    programObservers_.push_back(env_.platform.notifications->addObserver(name, weakBind(weak(), handler)));
}

void ActionDispatcher::observe(const char* name, void (ActionDispatcher::*handler)()) {
    // The handler wants no payload, so a small adapter takes the notification and drops it. The
    // member pointer is captured by value because the observer outlives this call.
    programObservers_.push_back(env_.platform.notifications->addObserver(
        name, weakBind(weak(), [handler](ActionDispatcher& self, const Notification&) { (self.*handler)(); })));
}

// An arrow still waiting for its partner is dropped here without being carried out. The pending
// action is cleared along with the timer so that a later flush would find nothing to run.
void ActionDispatcher::tearDown() {
    if (directionalTimer_) directionalTimer_->cancel();
    directionalTimer_.reset();
    pendingDirectionalAction_.reset();
    programObservers_.clear();
}

std::string ActionDispatcher::localized(std::string_view key, std::string_view englishDefault) const {
    if (env_.managers.localization) return env_.managers.localization->localizedString(key, englishDefault);
    return std::string(englishDefault);
}

bool ActionDispatcher::isExcluded(const std::optional<std::string>& bundleID) const {
    // A window whose application has no bundle ID cannot be on the list and counts as not
    // excluded.
    return bundleID && env_.managers.settings->isBlacklisted(*bundleID);
}

SettingsPanelPort& ActionDispatcher::popoverPanel() { return panel_.panel(); }

// ---- Screens --------------------------------------------------------------------------------------

Point ActionDispatcher::pointerLocation() const {
    // The screens report the pointer in screen coordinates, while the window manager is given
    // accessibility coordinates, hence the conversion.
    return ScreenSpace::of(*env_.platform.screens).accessibilityPoint(env_.platform.screens->mouseLocation());
}

ScreenRef ActionDispatcher::screenOfWindow(const std::optional<WindowManager::WindowContext>& context) const {
    // Without a window, or with one whose position or size is unknown, the main display stands in.
    // Callers rely on this to pass an empty context.
    if (!context || !context->origin || !context->size) return env_.platform.screens->mainScreen();
    const auto screens = env_.platform.screens->screens();
    // The context holds an accessibility frame and must be converted before it is compared with
    // the displays. The largest share wins: a window 1000 wide that starts at x 1000 and crosses a
    // border at 1440 has 440 on the left display and 560 on the right, so the right one is chosen.
    const ScreenRect window = ScreenSpace::of(screens).toScreen(AXRect(Rect(*context->origin, *context->size)));
    ScreenRef best = screenWithLargestOverlap(screens, window);
    return best ? best : env_.platform.screens->mainScreen();
}

ScreenRef ActionDispatcher::screenUnderPointer() const {
    const Point p = env_.platform.screens->mouseLocation();
    const auto screens = env_.platform.screens->screens();
    // The display that holds the pointer comes first, then the main one, then the first in the
    // list. The result is null only when there is no main display and the list is empty, so
    // callers still have to test it.
    if (ScreenRef inside = screenContaining(screens, p)) return inside;
    if (ScreenRef main = env_.platform.screens->mainScreen()) return main;
    return screens.empty() ? nullptr : screens.front();
}

// ---- Dispatcher -----------------------------------------------------------------------------------

void ActionDispatcher::performAction(ShortcutAction action, const WindowManager::WindowContext& context,
                                     const ScreenRef& screen) {
    WindowManager& wm = windowManager_;
    const Point pointer = pointerLocation();

    // The tab group is asked first for everything but bulk actions. When it returns true the
    // action counts as dealt with, and neither the switch nor the auto-tab follow-up below runs.
    if (!isBulkAction(action) && env_.windowTabs->applyActionToTabGroup(wm, action, context, screen)) return;

    // Set by the actions that give the window a new tile, centred or maximised frame, after which
    // it may lie over another window. Steps, display moves, minimising, hiding and layouts leave
    // it false.
    bool followUp = false;
    switch (action) {
        case ShortcutAction::centerWindow:
            wm.centerWindow(context, pointer);
            followUp = true;
            break;
        case ShortcutAction::maximizeRestore:
            wm.toggleMaximize(context, pointer);
            followUp = true;
            break;
        case ShortcutAction::makeLarger: wm.resizeStep(context, true); break;
        case ShortcutAction::makeSmaller: wm.resizeStep(context, false); break;
        case ShortcutAction::almostMaximize:
            wm.almostMaximize(context, pointer);
            followUp = true;
            break;
        case ShortcutAction::customResize: wm.customResize(context, pointer); break;
        case ShortcutAction::restorePosition: wm.restorePosition(context); break;
        case ShortcutAction::minimizeWindow: wm.minimizeWindow(context); break;
        case ShortcutAction::hideApp: wm.hideApp(context); break;
        case ShortcutAction::minimizeAllWindows:
        case ShortcutAction::hideAllApps: {
            // A display passed in is taken as it is. Otherwise the context's window decides, but a
            // process ID of 0 or a missing frame leaves no window to locate, and the pointer's
            // display is used.
            ScreenRef display = screen;
            if (!display) {
                if (context.pid != 0 && context.origin && context.size) display = screenOfWindow(context);
                else display = screenUnderPointer();
            }
            if (!display) break;
            if (action == ShortcutAction::minimizeAllWindows) wm.toggleMinimizeAllOnDisplay(display);
            else wm.toggleHideAllOnDisplay(display);
            break;
        }
        case ShortcutAction::minimizeAllWindowsAllDisplays: wm.toggleMinimizeAllOnAllDisplays(); break;
        case ShortcutAction::hideAllAppsAllDisplays: wm.toggleHideAllOnAllDisplays(); break;
        case ShortcutAction::tileCenterHalf:
            wm.applyTileAction(action, context);
            followUp = true;
            break;
        case ShortcutAction::tileMoveLeft:
        case ShortcutAction::tileMoveRight:
        case ShortcutAction::tileMoveUp:
        case ShortcutAction::tileMoveDown: wm.moveWindowStep(action, context); break;
        case ShortcutAction::moveToNextDisplay: wm.moveToDisplay(false, context); break;
        case ShortcutAction::moveToPreviousDisplay: wm.moveToDisplay(true, context); break;
        case ShortcutAction::layoutAuto: env_.layoutManager->apply(LayoutReference::automatic(), wm, screen); break;
        case ShortcutAction::showLayoutPicker: showLayoutPicker(); break;
        case ShortcutAction::tabGroupOverlapping:
            showTabGroupOutcomeToast(env_.windowTabs->performTabAction(wm, context));
            break;
        default:
            // The order matters: a tile zone is tried first, then a built-in layout, then a tab
            // action. Whatever is left is treated as an extended tile, so a new action that is
            // none of these needs a case of its own above.
            if (const auto zone = tileZoneForAction(action)) {
                wm.performTileAction(*zone, context);
                followUp = true;
            } else if (const auto layout = windowLayout(action)) {
                env_.layoutManager->apply(LayoutReference::builtin(*layout), wm, screen);
            } else if (isTabAction(action)) {
                env_.windowTabs->runTabAction(wm, action, context);
            } else {
                // The extended tiles: thirds, fourths, sixths, ninths, blocks, rows, maximize height and width.
                wm.applyTileAction(action, context);
                followUp = true;
            }
            break;
    }
    // The settings can exempt single actions from automatic tabbing; for those the window is moved
    // and nothing further is scheduled.
    if (followUp && !env_.managers.settings->isTabActionExcluded(action)) scheduleAutoTabFollowUp(context.element);
}

void ActionDispatcher::scheduleAutoTabFollowUp(AXElement element) {
    // Only the element is captured. The frame in the action's context dates from before the move,
    // so the follow-up reads position and size again after the delay.
    env_.platform.runLoop->asyncAfter(
        kAutoTabFollowUpDelay, weakBind(weak(), [element](ActionDispatcher& self) { self.autoTabFollowUp(element); }));
}

void ActionDispatcher::autoTabFollowUp(AXElement element) {
    const auto origin = windowManager_.readPosition(element);
    const auto size = windowManager_.readSizeAttribute(ax::kSize, element);
    // A window that can no longer be read, for example because it was closed during the delay, is
    // left alone.
    if (!origin || !size) return;
    env_.windowTabs->autoTabIfOverlapping(windowManager_, element, Rect(*origin, *size));
}

void ActionDispatcher::showTabGroupOutcomeToast(TabGroupOutcome outcome) {
    std::string title, body;
    switch (outcome) {
        // Success shows nothing; the other outcomes fill in a title and a body and go on to the
        // toast after the switch.
        case TabGroupOutcome::done: return;
        case TabGroupOutcome::nothingToGroup:
            title = localized("toast.tabGroup.nothingToGroup.title", "No windows to group");
            body =
                localized("toast.tabGroup.nothingToGroup.body", "Place another window over this one, then try again.");
            break;
        case TabGroupOutcome::tabbingDisabled:
            title = localized("toast.tabGroup.disabled.title", "Tab Groups are turned off");
            body = localized("toast.tabGroup.disabled.body", "Turn on Tab Groups in Quorvane to group windows.");
            break;
        case TabGroupOutcome::appExcluded:
            title = localized("toast.tabGroup.excluded.title", "This app can't be grouped");
            body = localized("toast.tabGroup.excluded.body", "It's excluded from Tab Groups.");
            break;
    }
    env_.toasts->showRestoreToast(title, body);
}

// ---- Hot keys -------------------------------------------------------------------------------------

std::optional<WindowManager::WindowContext> ActionDispatcher::focusedWindowOfFrontmostApplication() {
    const auto front = env_.platform.workspace->frontmostApplication();
    if (!front) return std::nullopt;
    // The result can be empty even with an application in front, when that application has no
    // focused window. Each caller decides whether this ends the action or only changes the
    // display.
    return windowManager_.focusedWindowContext(front->pid);
}

void ActionDispatcher::handleHotkeyAction(ShortcutAction action) {
    if (!env_.managers.settings->isEnabled()) return;
    // Handled before the focus check because the picker can open with no focused window, on the
    // display under the pointer.
    if (action == ShortcutAction::showLayoutPicker) {
        showLayoutPicker();
        return;
    }
    if (isBulkAction(action)) {
        if (!env_.managers.accessibilityManager->isAccessibilityGranted()) return;
        const auto focused = focusedWindowOfFrontmostApplication();
        // Despite its name the call yields a display, or null when no session exists. It takes
        // precedence over the focused window, so the second press of a toggle goes to the display
        // where the session is, even if the focus has since moved to another one.
        ScreenRef screen = windowManager_.hasBulkSession(action);
        if (!screen && focused) screen = screenOfWindow(focused);
        if (!screen) screen = screenUnderPointer();
        // With no focused window the bulk action still runs, on the system-wide context and the
        // display found above.
        performAction(action, focused ? *focused : windowManager_.systemWideContext(), screen);
        return;
    }
    // From here on the action concerns one window, so a missing focus or an excluded application
    // ends it with nothing but a log line.
    const auto focused = focusedWindowOfFrontmostApplication();
    if (!focused) {
        AppLog::app().debug("Hotkey '%s' ignored — no focused window.", rawValue(action));
        return;
    }
    if (isExcluded(focused->bundleID)) {
        AppLog::app().debug("Hotkey '%s' skipped for blacklisted bundle ID %s.", rawValue(action), *focused->bundleID);
        return;
    }
    if (isArrowTile(action)) {
        const auto [first, second] = perpendicularPartners(action);
        const ShortcutMap& shortcuts = env_.managers.settings->keyboardShortcuts();
        // An arrow has to wait only if a perpendicular one has a key. With left bound but neither
        // top nor bottom, no corner can be formed and left runs at once in the call below.
        if (shortcuts.count(first) > 0 || shortcuts.count(second) > 0) {
            handleDirectionalAction(action, *focused);
            return;
        }
    }
    performAction(action, *focused, nullptr);
}

// Holds an arrow back for arrowComboWindow_ so that a second one can turn it into a corner. Left
// followed in time by top finds left pending, and combinedCorner gives the corner to apply in
// place of both. If no partner comes, the timer carries out the single arrow.
void ActionDispatcher::handleDirectionalAction(ShortcutAction action, const WindowManager::WindowContext& context) {
    const double now = env_.platform.runLoop->mediaTime();
    if (pendingDirectionalAction_ && now - pendingDirectionalAction_->timestamp < arrowComboWindow_) {
        if (const auto corner = combinedCorner(pendingDirectionalAction_->action, action)) {
            if (directionalTimer_) directionalTimer_->cancel();
            directionalTimer_.reset();
            // Moving the value out leaves the optional engaged, so the reset is what marks that
            // nothing is waiting. Both come before performAction, which then starts with a clean
            // state.
            const PendingDirectionalAction pending = std::move(*pendingDirectionalAction_);
            pendingDirectionalAction_.reset();
            // If the corner of left and top has its own key, left is carried out now and control
            // goes on past the block, where top begins a wait of its own.
            if (env_.managers.settings->keyboardShortcuts().count(*corner) > 0) {
                // The corner has a key of its own: the first arrow was meant alone.
                performAction(pending.action, pending.context, nullptr);
            } else {
                // The corner goes to the window that was focused at the second press, not to the
                // one stored with the first.
                performAction(*corner, context, nullptr);
                return;
            }
        }
    }
    if (directionalTimer_) directionalTimer_->cancel();
    // An arrow that forms no corner with the waiting one takes its place: left followed quickly by
    // right ends as right alone. The old timer is cancelled first so that it cannot cut the new
    // wait short.
    pendingDirectionalAction_ = PendingDirectionalAction{action, context, now};
    directionalTimer_ = env_.platform.runLoop->asyncAfter(
        arrowComboWindow_, weakBind(weak(), &ActionDispatcher::flushPendingDirectionalAction));
}

void ActionDispatcher::flushPendingDirectionalAction() {
    if (!pendingDirectionalAction_) return;
    // The context was taken when the key was pressed, so a change of focus during the wait does
    // not send the action to another window.
    const PendingDirectionalAction pending = std::move(*pendingDirectionalAction_);
    pendingDirectionalAction_.reset();
    directionalTimer_.reset();
    performAction(pending.action, pending.context, nullptr);
}

void ActionDispatcher::showLayoutPicker() {
    if (!env_.managers.settings->layoutPickerEnabled()) return;
    // A visible picker is closed before the permission is looked at, so the same key can dismiss
    // it even after the permission has gone.
    if (env_.layoutPicker->isVisible()) {
        env_.layoutPicker->dismiss(false);
        return;
    }
    if (!env_.managers.accessibilityManager->isAccessibilityGranted()) return;
    if (isDockOverlayBlocking("Layout picker hotkey")) return;

    const auto screens = env_.platform.screens->screens();
    const ScreenSpace space = ScreenSpace::of(screens);
    ScreenRef screen;
    const auto focused = focusedWindowOfFrontmostApplication();
    if (focused && focused->origin && focused->size) {
        // The window's centre picks the display: an origin x of 100 and a width of 800 give 100 +
        // 0.5 × 800 = 500. The point is in accessibility coordinates and is converted before the
        // lookup.
        const Point centre{focused->origin->x + 0.5 * focused->size->width,
                           focused->origin->y + 0.5 * focused->size->height};
        screen = screenContaining(screens, space.screenPoint(centre));
    } else {
        screen = screenContaining(screens, env_.platform.screens->mouseLocation());
    }
    // The centre of a window pushed far over an edge may lie on no display at all, so the main one
    // and then the first in the list are tried.
    if (!screen) screen = env_.platform.screens->mainScreen();
    if (!screen && !screens.empty()) screen = screens.front();
    if (!screen) return;

    const Rect v = screen->visibleFrame;
    // The picker is given the middle of the visible frame, converted back from screen to
    // accessibility coordinates.
    env_.layoutPicker->toggle(space.accessibilityPoint(Point{v.midX(), v.midY()}), screen, true);
}

void ActionDispatcher::applyCustomLayout(const Uuid& identifier) {
    if (!env_.managers.settings->isEnabled()) return;
    const auto focused = focusedWindowOfFrontmostApplication();
    // A missing focused window does not stop the layout; screenOfWindow then gives the main
    // display. No single window is the target, so the exclusion list is not consulted here.
    env_.layoutManager->apply(LayoutReference::custom(identifier), windowManager_, screenOfWindow(focused));
}

void ActionDispatcher::restoreWorkspaceFromHotkey(const Uuid& identifier) {
    if (!env_.managers.settings->isEnabled()) return;
    // Without the permission the key opens the system's privacy settings, if a URL opener exists,
    // and restores nothing.
    if (!env_.managers.accessibilityManager->isAccessibilityGranted()) {
        if (env_.platform.urlOpener) env_.platform.urlOpener->open(kAccessibilityPrivacyURL);
        return;
    }
    const auto workspace = env_.workspaceStore->workspace(identifier);
    // A key may still arrive for a workspace the store does not have; it is ignored.
    if (!workspace) return;
    env_.workspaceManager->restoreWorkspace(*workspace, false, {});
}

// ---- Quick actions --------------------------------------------------------------------------------

std::optional<WindowManager::WindowContext> ActionDispatcher::resolveQuickActionTarget() {
    // Works on the remembered window and does not ask which one has the focus now. A window that
    // passes validation is remembered again with its fresh context; one that fails is forgotten,
    // and the caller gets nothing.
    if (lastFocusedContext_) {
        if (auto fresh = windowManager_.validatedWindowContext(lastFocusedContext_->element, lastFocusedContext_->pid,
                                                               lastFocusedContext_->bundleID)) {
            rememberStickyWindowTarget(*fresh);
            return fresh;
        }
    }
    clearStickyWindowTarget();
    return std::nullopt;
}

void ActionDispatcher::runQuickAction(const Notification& notification) {
    const auto* requested = notification.payloadAs<notice::Action>();
    if (!requested) return;
    const auto action = shortcutActionFromRaw(requested->rawValue);
    // A raw value that names no known action is ignored, and the panel stays open.
    if (!action) return;
    if (!env_.managers.settings->isEnabled()) return;

    // The target is settled before the panel is hidden, so hiding it cannot influence which window
    // is chosen.
    const auto target = resolveQuickActionTarget();
    popoverPanel().hidePanel(false);

    // Layouts and bulk actions need a display and not a window. A bulk session's display comes
    // first, then the target's; with no target screenOfWindow gives the main one, where the
    // hot-key path would use the pointer.
    if (isLayoutAction(*action) || isBulkAction(*action)) {
        ScreenRef screen;
        if (isBulkAction(*action)) screen = windowManager_.hasBulkSession(*action);
        if (!screen) screen = screenOfWindow(target);
        performAction(*action, target ? *target : windowManager_.systemWideContext(), screen);
        // The remembered window may itself have just been minimised or hidden, so it is no longer
        // kept as the target.
        if (isBulkAction(*action)) clearStickyWindowTarget();
        return;
    }
    if (!target) {
        AppLog::app().debug("Quick action '%s' ignored — no focused window.", rawValue(*action));
        return;
    }
    if (isExcluded(target->bundleID)) return;
    // Looked up before the action runs, because a tab action can take the window out of its group
    // and the follow-up still needs to know which group it was.
    std::optional<Uuid> group;
    if (isTabAction(*action))
        if (const auto id = windowManager_.windowIdentifier(target->element))
            group = env_.tabGroups->groupForWindow(*id);
    performAction(*action, *target, nullptr);
    quickActionFollowUp(*action, *target, group);
}

void ActionDispatcher::quickActionFollowUp(ShortcutAction action, const WindowManager::WindowContext& context,
                                           const std::optional<Uuid>& group) {
    // The window is meant to disappear, so it is forgotten and not focused again. The delayed
    // check finds out whether it really went.
    if (action == ShortcutAction::minimizeWindow || action == ShortcutAction::hideApp) {
        clearStickyWindowTarget();
        scheduleMinimizeHideCheck(action, context);
        return;
    }
    if (action == ShortcutAction::showLayoutPicker) return;
    if (!isTabAction(action)) {
        focusWindow(context);
        return;
    }
    // After a tab switch the group's active member may be another window than the one acted on,
    // and that member gets the focus. A detached window has left the group, so it skips this and
    // is focused itself, as is a window whose group no longer has an active member.
    if (group && action != ShortcutAction::tabDetach) {
        if (const auto member = env_.tabGroups->activeMember(*group)) {
            if (auto fresh = windowManager_.validatedWindowContext(member->element, member->pid, member->bundleID))
                focusWindow(*fresh);
            else clearStickyWindowTarget();
            return;
        }
    }
    if (auto fresh = windowManager_.validatedWindowContext(context.element, context.pid, context.bundleID))
        focusWindow(*fresh);
    else clearStickyWindowTarget();
}

void ActionDispatcher::scheduleMinimizeHideCheck(ShortcutAction action, const WindowManager::WindowContext& context) {
    env_.platform.runLoop->asyncAfter(kMinimizeHideCheckDelay,
                                      weakBind(weak(), [action, context](ActionDispatcher& self) {
                                          self.refocusAfterMinimizeOrHide(action, context);
                                      }));
}

void ActionDispatcher::refocusAfterMinimizeOrHide(ShortcutAction action, const WindowManager::WindowContext& context) {
    if (action == ShortcutAction::hideApp) {
        const auto app = env_.platform.workspace->application(context.pid);
        // A hidden application needs nothing more. If it is still showing, the hide did not take
        // effect and the focus goes back to its window.
        if (app && app->isHidden) return;
        focusWindow(context);
        return;
    }
    if (action != ShortcutAction::minimizeWindow) return;
    // A state that cannot be read counts as not minimised. The window is then handed to
    // focusWindow, which validates it again before touching it.
    if (!windowManager_.isMinimized(context.element).value_or(false)) {
        focusWindow(context);
        return;
    }
    const auto now = windowManager_.focusedWindowContext(context.pid);
    // Once the window is minimised, the focus passes to the window its application now reports.
    // Reporting the same window, a minimised one or none leaves the focus as it is.
    if (!now || now->element == context.element) return;
    if (windowManager_.isMinimized(now->element).value_or(false)) return;
    focusWindow(*now);
}

void ActionDispatcher::focusWindow(const WindowManager::WindowContext& context) {
    auto fresh = windowManager_.validatedWindowContext(context.element, context.pid, context.bundleID);
    // Each refusal also forgets the remembered window, so the next quick action does not aim at
    // one that is gone, minimised, hidden or excluded.
    const auto refuse = [this] { clearStickyWindowTarget(); };
    if (!fresh) return refuse();
    if (windowManager_.isMinimized(fresh->element).value_or(false)) return refuse();
    const auto app = env_.platform.workspace->application(fresh->pid);
    if (app && app->isHidden) return refuse();
    if (isExcluded(fresh->bundleID)) return refuse();
    // Only a window that passed every check is remembered. It is raised and given the focus within
    // its application before the application is activated; if the application is not found, that
    // last step is left out.
    rememberStickyWindowTarget(*fresh);
    env_.platform.accessibility->performAction(fresh->element, ax::kActionRaise);
    env_.platform.accessibility->setAttributeValue(fresh->element, ax::kFocused, AXValue(true));
    if (app) env_.platform.workspace->activate(fresh->pid, false);
}

// ---- Program notifications ------------------------------------------------------------------------

void ActionDispatcher::applyCustomLayoutFromNotification(const Notification& notification) {
    if (!env_.managers.settings->isEnabled()) return;
    const auto identifier = identifierFrom<notice::Layout>(notification);
    if (!identifier) return;
    // Target and display are read before the panel is hidden. With no target the layout goes to
    // the main display.
    const auto target = resolveQuickActionTarget();
    const ScreenRef screen = screenOfWindow(target);
    popoverPanel().hidePanel(false);
    env_.layoutManager->apply(LayoutReference::custom(*identifier), windowManager_, screen);
}

void ActionDispatcher::restoreWorkspaceFromNotification(const Notification& notification) {
    if (!env_.managers.settings->isEnabled()) return;
    const auto identifier = identifierFrom<notice::Workspace>(notification);
    if (!identifier) return;
    const auto workspace = env_.workspaceStore->workspace(*identifier);
    if (!workspace) return;
    // Checked after the lookup, so a request for an unknown workspace does not open the privacy
    // settings. The panel and the preview stay open when the permission is missing.
    if (!env_.managers.accessibilityManager->isAccessibilityGranted()) {
        if (env_.platform.urlOpener) env_.platform.urlOpener->open(kAccessibilityPrivacyURL);
        return;
    }
    clearStickyWindowTarget();
    env_.workspacePreview->hide();
    popoverPanel().hidePanel(false);
    // The delegate, not the manager, is held weakly: the services it reaches go with the program.
    const WorkspaceSummary value = *workspace;
    // The restore uses the copy made above, so editing or deleting the workspace during the delay
    // does not affect it.
    env_.platform.runLoop->asyncAfter(kWorkspaceRestoreDelay, weakBind(weak(), [value](ActionDispatcher& self) {
                                          self.env_.workspaceManager->restoreWorkspace(value, false, {});
                                      }));
}

void ActionDispatcher::closePopoverPanelFromNotification() {
    clearStickyWindowTarget();
    popoverPanel().hidePanel(false);
}

namespace {
// The main display, or else the first in the list; null when there is none, which is passed on to
// the editor.
ScreenRef editorScreen(const Screens& screens) {
    if (ScreenRef main = screens.mainScreen()) return main;
    const auto list = screens.screens();
    return list.empty() ? nullptr : list.front();
}
}  // namespace

void ActionDispatcher::openCustomLayoutEditor() {
    clearStickyWindowTarget();
    popoverPanel().hidePanel(false);
    // The display is chosen at the time of the request and kept through the delay. The empty
    // layout passed to the editor means that no existing one is being edited.
    const ScreenRef screen = editorScreen(*env_.platform.screens);
    env_.platform.runLoop->asyncAfter(kEditorPresentDelay, weakBind(weak(), [screen](ActionDispatcher& self) {
                                          self.env_.customLayoutEditor->present(std::nullopt, screen);
                                      }));
}

void ActionDispatcher::editCustomLayout(const Notification& notification) {
    const auto identifier = identifierFrom<notice::Layout>(notification);
    if (!identifier) return;
    const auto layout = env_.managers.customLayouts->layout(*identifier);
    // An unknown layout ends the request before the panel is hidden or the target forgotten.
    if (!layout) return;
    clearStickyWindowTarget();
    popoverPanel().hidePanel(false);
    const ScreenRef screen = editorScreen(*env_.platform.screens);
    // Copied into the delayed call, so the editor opens with the layout as it was when requested.
    const CustomLayout value = *layout;
    env_.platform.runLoop->asyncAfter(kEditorPresentDelay, weakBind(weak(), [value, screen](ActionDispatcher& self) {
                                          self.env_.customLayoutEditor->present(value, screen);
                                      }));
}

// Frames worked out for the old arrangement of displays need not fit the new one. The window
// manager is told of the change first, then the last layout state is cleared so that nothing
// builds on it.
void ActionDispatcher::invalidateFrameDependentState() {
    windowManager_.handleDisplayReconfiguration();
    env_.layoutManager->setLastLayoutState(std::nullopt);
    AppLog::app().debug("Screen parameters changed — invalidated frame-dependent state.");
}

}  // namespace qv::app
