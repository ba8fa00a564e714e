// The input monitor's callbacks: the modifier drag handed to the window service with the icon that
// shows it, the layout picker from the pointer and the trackpad, trackpad swipes and mouse gestures, and
// the end of every gesture the monitor dropped.

#include "app/app_delegate.h"

#include "app/accessibility_manager.h"
#include "foundation/app_log.h"
#include "input/gesture_conflict_monitor.h"
#include "settings/app_settings.h"

namespace qv::app {

namespace {

// Wires the input monitor, the throw service and the layout picker to the delegate, then turns the
// gestures they report into window work. A gesture arrives at a callback and goes to a handler,
// which looks up the window or screen under the pointer and passes it to the drag service, the
// picker or performAction. The monitor's isPickerOpen flag is kept in step with the picker,
// because throws wait while it is set. The bulk actions named here concern no single window, so
// the swipe and mouse handlers run them with the system-wide context and skip the window lookup.
bool isBulkAction(ShortcutAction action) {
    return action == ShortcutAction::minimizeAllWindows || action == ShortcutAction::hideAllApps ||
           action == ShortcutAction::minimizeAllWindowsAllDisplays || action == ShortcutAction::hideAllAppsAllDisplays;
}

}  // namespace

// The callbacks hold the delegate weakly: a strong reference stored in the monitor would keep the
// delegate alive for as long as the callback stays assigned. One that fires after the delegate is
// gone fails to lock and does nothing. The monitor, throw service and picker are dereferenced here
// unchecked, so they must exist before this runs.
void AppDelegate::wireEventMonitor() {
    EventMonitor& m = *eventMonitor_;
    std::weak_ptr<AppDelegate> weakSelf = weak();
    // Builds a callback from any delegate method that takes just a point. The locked pointer lives
    // until the method returns, so the delegate cannot be destroyed in the middle of the call.
    const auto withPoint = [weakSelf](void (AppDelegate::*method)(Point)) {
        return [weakSelf, method](Point p) {
            if (auto self = weakSelf.lock()) ((*self).*method)(p);
        };
    };

    m.onPermissionLost = [weakSelf] {
        if (auto self = weakSelf.lock()) self->reportPermissionLoss("input", "EventMonitor reported permission loss.");
    };
    // Moves and resizes share three handlers, told apart by the flag. Start, drag and end of one
    // gesture must pass the same value, or the drag service would begin a move and be asked to end
    // a resize.
    m.onMoveStart = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->beginWindowGesture(p, false);
    };
    m.onMoveDrag = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->updateWindowGesture(p, false);
    };
    m.onMoveEnd = [weakSelf] {
        if (auto self = weakSelf.lock()) self->endWindowGesture(false);
    };
    m.onResizeStart = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->beginWindowGesture(p, true);
    };
    m.onResizeDrag = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->updateWindowGesture(p, true);
    };
    m.onResizeEnd = [weakSelf] {
        if (auto self = weakSelf.lock()) self->endWindowGesture(true);
    };
    // These two callbacks bypass the delegate and keep a raw pointer copied now. The coupling
    // monitor must therefore outlive the callbacks, and a later change of the pointer in env_
    // would not reach them.
    NativeResizeCouplingMonitor* coupling = env_.nativeResizeCoupling;
    m.onPotentialNativeResizeStart = [coupling](Point p) { coupling->arm(p); };
    m.onPotentialNativeResizeEnd = [coupling] { coupling->stop(); };
    m.onDoubleLeftClick = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->handleMouseGesture(MouseGesture::doubleLeftClick, p);
    };
    m.onDoubleRightClick = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->handleMouseGesture(MouseGesture::doubleRightClick, p);
    };
    m.onLeftRightCombo = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->handleMouseGesture(MouseGesture::leftRightCombo, p);
    };
    // The preview lasts while the modifier is held. If the monitor is stopped in between,
    // stopEventMonitor ends a preview that is still active.
    m.onModifierActivated = [weakSelf] {
        if (auto self = weakSelf.lock()) self->env_.windowDrag->startCouplingPreview(*self->windowManager_);
    };
    m.onModifierDeactivated = [weakSelf] {
        if (auto self = weakSelf.lock()) self->env_.windowDrag->stopCouplingPreview(*self->windowManager_);
    };
    m.onLayoutPickerToggle = withPoint(&AppDelegate::toggleLayoutPickerAtPoint);
    m.onThrowStart = withPoint(&AppDelegate::beginThrow);
    m.onThrowDrag = withPoint(&AppDelegate::updateThrow);
    m.onThrowEnd = withPoint(&AppDelegate::endThrow);
    m.onThrowCancel = [weakSelf] {
        if (auto self = weakSelf.lock()) self->cancelThrow();
    };
    m.onTrackpadThrowToZone = withPoint(&AppDelegate::handleTrackpadThrowToZone);
    m.onStickyThrowConfirm = withPoint(&AppDelegate::confirmStickyThrow);
    m.onStickyThrowCancel = [weakSelf] {
        if (auto self = weakSelf.lock()) self->cancelStickyThrow();
    };
    // The way back from the throw service: the monitor's throw callbacks feed it pointer
    // positions, and it answers through one of these commits, with either an action to perform or
    // a finished frame to write.
    ThrowToZoneManager& t = *env_.throwToZone;
    t.onCommit = [weakSelf](ShortcutAction action, const WindowManager::WindowContext& context, const ScreenRef& screen) {
        if (auto self = weakSelf.lock()) self->commitThrowToZone(action, context, screen);
    };
    t.onCrossDisplayCommit = [weakSelf](const WindowManager::WindowContext& context, const ScreenRef& screen,
                                        const Rect& frame) {
        if (auto self = weakSelf.lock()) self->commitThrowToDisplay(context, screen, frame);
    };
    t.onDirectFrameCommit = [weakSelf](const WindowManager::WindowContext& context, const ScreenRef& screen,
                                       const Rect& frame) {
        if (auto self = weakSelf.lock()) self->commitThrowFrame(context, screen, frame);
    };
    env_.layoutPicker->onLayoutSelected = [weakSelf](const LayoutReference& reference) {
        if (auto self = weakSelf.lock()) self->applyPickedLayout(reference);
    };
    env_.layoutPicker->onDismissed = [weakSelf] {
        if (auto self = weakSelf.lock()) self->layoutPickerDismissed();
    };

    m.onTrackpadLayoutPicker = withPoint(&AppDelegate::handleTrackpadLayoutPicker);
    // The finger count is all that separates the two swipes; handleTrackpadSwipe picks the
    // configured action and checks for conflicts by it.
    m.onThreeFingerSwipeDown = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->handleTrackpadSwipe(p, 3);
    };
    m.onFourFingerSwipeDown = [weakSelf](Point p) {
        if (auto self = weakSelf.lock()) self->handleTrackpadSwipe(p, 4);
    };
    m.onGestureAborted = [weakSelf](InterruptedGesture gesture) {
        if (auto self = weakSelf.lock()) self->handleGestureAborted(gesture);
    };
}

// ---- Pointer lookups ------------------------------------------------------------------------------

std::optional<WindowManager::WindowContext> AppDelegate::gestureTargetWindow(Point point) {
    // Yields a context only for a window that a gesture may act on. An empty result covers four
    // cases: no window at the point, no context for it, a window of this program, or an excluded
    // application. Callers treat them alike.
    const auto element = windowManager_->windowAtPoint(point);
    if (!element) return std::nullopt;
    auto context = windowManager_->makeWindowContext(*element);
    if (!context) return std::nullopt;
    // Compared by process, so a gesture over the program's own panels never moves or resizes them.
    if (context->pid == env_.workspace->ownPid()) return std::nullopt;
    if (isExcluded(context->bundleID)) {
        AppLog::app().debug("Gesture skipped for blacklisted bundle ID %s.", *context->bundleID);
        return std::nullopt;
    }
    return context;
}

// The point is converted with the same list of screens that is then searched, so both steps see
// one arrangement. The result is null when the point lies on none of them; use screenForGesture
// where a screen is needed.
ScreenRef AppDelegate::screenContainingPoint(Point point) const {
    const auto screens = env_.screens->screens();
    return screenContaining(screens, ScreenSpace::of(screens).screenPoint(point));
}

// Falls back from the screen under the point to the main screen, then to the first in the list.
// Null is left only when there is no main screen and the list is empty, and callers must still
// allow for it.
ScreenRef AppDelegate::screenForGesture(Point point) const {
    if (ScreenRef screen = screenContainingPoint(point)) return screen;
    if (ScreenRef main = env_.screens->mainScreen()) return main;
    const auto screens = env_.screens->screens();
    return screens.empty() ? nullptr : screens.front();
}

// ---- The drag hand-off ----------------------------------------------------------------------------

void AppDelegate::beginWindowGesture(Point point, bool resize) {
    const auto target = gestureTargetWindow(point);
    if (!target) return;
    if (resize) env_.windowDrag->beginResize(*windowManager_, point, *target);
    else env_.windowDrag->beginMove(*windowManager_, point, *target);
    // Set only once a target was found, so a gesture over an excluded window leaves the icon as it
    // was.
    updateMenuBarIcon(resize ? MenuBarIconState::resizing : MenuBarIconState::moving);
}

void AppDelegate::updateWindowGesture(Point point, bool resize) {
    if (resize) env_.windowDrag->updateResize(*windowManager_, point);
    else env_.windowDrag->updateMove(*windowManager_, point);
}

// Also the end of a drag the monitor aborted, so the drag service is closed and the icon restored
// in both cases.
void AppDelegate::endWindowGesture(bool resize) {
    if (resize) env_.windowDrag->endResize(*windowManager_);
    else env_.windowDrag->endMove(*windowManager_);
    // Enabled only while input is really captured: a drag the stopped monitor dropped ends disabled.
    const bool capturing = env_.settings->isEnabled() && eventMonitor_->hasEventTap();
    updateMenuBarIcon(capturing ? MenuBarIconState::enabled : MenuBarIconState::disabled);
}

// Aborted moves and resizes take the normal end path, which also resets the icon. Throws are
// cancelled, not committed, and directly at the service: the monitor dropped the gesture itself
// and needs no throwEnded in return.
void AppDelegate::handleGestureAborted(InterruptedGesture gesture) {
    switch (gesture) {
        case InterruptedGesture::move: endWindowGesture(false); break;
        case InterruptedGesture::resize: endWindowGesture(true); break;
        case InterruptedGesture::throwToZone: env_.throwToZone->cancelThrow(); break;
        case InterruptedGesture::stickyThrow: env_.throwToZone->cancelStickyMode(); break;
    }
}

// ---- Layout picker from the pointer and the trackpad ----------------------------------------------

bool AppDelegate::isDockOverlayBlocking(const std::string& label) {
    // The probe is optional, and without one nothing is blocked. The label serves only the log,
    // naming the gesture that was ignored.
    if (!env_.gestureProbe || !env_.gestureProbe->dockOverlayVisible()) return false;
    AppLog::app().debug("%s ignored: a Dock overlay is on screen.", label);
    return true;
}

void AppDelegate::toggleLayoutPickerAtPoint(Point point) {
    if (!env_.settings->isEnabled() || !env_.settings->layoutPickerEnabled()) return;
    if (!env_.accessibilityManager->isAccessibilityGranted()) return;
    // A second toggle closes the picker. This comes before the Dock and exclusion checks, so an
    // open picker can be closed even while a Dock overlay shows or the pointer is over an excluded
    // application.
    if (env_.layoutPicker->isVisible()) {
        env_.layoutPicker->dismiss(false);
        eventMonitor_->isPickerOpen = false;
        return;
    }
    if (isDockOverlayBlocking("Layout picker")) return;
    // Only an excluded application blocks the picker. An empty desktop, a window without a context
    // or one of the program's own windows does not, which is why gestureTargetWindow is not used
    // here.
    if (const auto element = windowManager_->windowAtPoint(point)) {
        if (const auto context = windowManager_->makeWindowContext(*element); context && isExcluded(context->bundleID)) {
            AppLog::app().debug("Layout picker blocked for blacklisted bundle ID.");
            return;
        }
    }
    env_.layoutPicker->toggle(point, screenForGesture(point), false);
    // With nothing to offer the picker stays closed, and throws must not wait for it.
    eventMonitor_->isPickerOpen = env_.layoutPicker->isVisible();
}

// Goes through the monitor's own toggle callback, so the trackpad gets the same checks and the
// same closing on a second gesture. Both the trackpad switch and the general picker switch must
// therefore be on.
void AppDelegate::handleTrackpadLayoutPicker(Point point) {
    if (!env_.settings->isEnabled() || !env_.settings->trackpadLayoutPickerEnabled()) return;
    if (eventMonitor_->onLayoutPickerToggle) eventMonitor_->onLayoutPickerToggle(point);
}

void AppDelegate::applyPickedLayout(const LayoutReference& reference) {
    // The layout goes to the focused window of the frontmost application, not to the one under the
    // pointer. Without a focused window the system-wide context stands in.
    std::optional<WindowManager::WindowContext> focused = focusedWindowOfFrontmostApplication();
    const WindowManager::WindowContext context = focused ? *focused : windowManager_->systemWideContext();
    // The target is the picker's screen, which may differ from the one the focused window is on.
    const ScreenRef screen = env_.layoutPicker->currentScreen();
    // Built-in and automatic layouts run as ordinary actions on the context. A custom layout is
    // applied by the layout manager from its id and does not use the context.
    switch (reference.kind) {
        case LayoutReference::Kind::builtin: performAction(layoutAction(reference.layout), context, screen); break;
        case LayoutReference::Kind::custom:
            env_.layoutManager->apply(LayoutReference::custom(reference.id), *windowManager_, screen);
            break;
        case LayoutReference::Kind::automatic: performAction(ShortcutAction::layoutAuto, context, screen); break;
    }
}

// Reached through the picker's onDismissed, so the flag is also cleared when the picker closes by
// some way other than the toggle.
void AppDelegate::layoutPickerDismissed() { eventMonitor_->isPickerOpen = false; }

// ---- Trackpad swipes and mouse gestures -----------------------------------------------------------

void AppDelegate::handleTrackpadSwipe(Point point, int fingers) {
    const AppSettings& s = *env_.settings;
    // Three fingers select the first action and any other count the four-finger one. An empty
    // action means the swipe is not bound, and the handler stops before it asks for permission or
    // probes the Dock.
    const std::optional<ShortcutAction> action =
        fingers == 3 ? s.trackpadSwipeDownAction() : s.trackpadFourFingerSwipeDownAction();
    if (!action || !s.isEnabled()) return;
    if (!env_.accessibilityManager->isAccessibilityGranted()) return;
    if (env_.gestureProbe && env_.gestureProbe->appExposeConflict(fingers)) {
        AppLog::app().debug("%ld-finger swipe ignored: App Exposé is bound to the same gesture.", static_cast<long>(fingers));
        return;
    }
    if (env_.gestureProbe && env_.gestureProbe->dockOverlayVisible()) {
        AppLog::app().debug("%ld-finger swipe ignored: a Dock overlay is on screen.", static_cast<long>(fingers));
        return;
    }
    // Tested before the window lookup, so a bulk swipe works over an empty desktop or an excluded
    // application too. The screen may be null if the point lies on no screen.
    if (isBulkAction(*action)) {
        performAction(*action, windowManager_->systemWideContext(), screenContainingPoint(point));
        return;
    }
    if (const auto target = gestureTargetWindow(point)) {
        // No screen is passed here, whereas a mouse gesture passes the one under the pointer.
        performAction(*action, *target, nullptr);
        return;
    }
    // Also reached when there is a window but it belongs to this program or to an excluded
    // application.
    AppLog::app().debug("%ld-finger swipe down: no eligible window under cursor.", static_cast<long>(fingers));
}

void AppDelegate::handleMouseGesture(MouseGesture gesture, Point point) {
    const GestureBindings& bindings = env_.settings->mouseGestureBindings();
    std::optional<ShortcutAction> action;
    // A stored binding wins, and each gesture falls back on its own. If only doubleLeftClick is
    // stored, leftRightCombo still takes its default, and a gesture found in neither map does
    // nothing.
    if (const auto it = bindings.find(gesture); !bindings.empty() && it != bindings.end()) {
        action = it->second;
    } else {
        const auto& defaults = AppSettings::defaultMouseGestureBindings();
        if (const auto d = defaults.find(gesture); d != defaults.end()) action = d->second;
    }
    if (!action) return;
    // Applied to the action finally chosen, so a default is held to the allowed categories just
    // like a stored binding.
    if (AppSettings::mouseGestureAllowedCategories().count(category(*action)) == 0) {
        AppLog::app().debug("Mouse gesture binding rejected — disallowed category for %s.", rawValue(*action));
        return;
    }
    const ScreenRef screen = screenContainingPoint(point);
    if (isBulkAction(*action)) {
        performAction(*action, windowManager_->systemWideContext(), screen);
        return;
    }
    if (const auto target = gestureTargetWindow(point)) performAction(*action, *target, screen);
}

}  // namespace qv::app
