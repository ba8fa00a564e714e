// The input monitor's callbacks: the modifier drag handed to the window service with the icon that
// shows it, the layout picker from the pointer and the trackpad, trackpad swipes and mouse gestures, and
// the end of every gesture the monitor dropped.

#include "app/action_dispatcher.h"

#include "app/accessibility_manager.h"
#include "app/status_menu.h"
#include "foundation/app_log.h"
#include "input/gesture_conflict_monitor.h"
#include "settings/app_settings.h"

namespace qv::app {

namespace {

// Bulk actions need no window under the pointer, so the swipe and mouse gesture handlers test for
// them before looking for a target and pass the system-wide context. The window lookup, with its
// exclusion check, is then skipped for them.
bool isBulkWindowAction(ShortcutAction action) {
    return action == ShortcutAction::minimizeAllWindows || action == ShortcutAction::hideAllApps ||
           action == ShortcutAction::minimizeAllWindowsAllDisplays || action == ShortcutAction::hideAllAppsAllDisplays;
}

}  // namespace

// Assigns the callbacks on the monitor, the throw port and the layout picker. weak() relies on
// weak_from_this, which is empty until a shared_ptr owns the object, so this cannot run from the
// constructor. Lambdas are used where a handler needs a fixed extra argument, such as the resize
// flag or the finger count; the other handlers are bound directly.
void ActionDispatcher::wireInput() {
    EventMonitor& m = eventMonitor_;

    m.onMoveStart = weakBind(weak(), [](ActionDispatcher& self, Point p) { self.beginWindowGesture(p, false); });
    m.onMoveDrag = weakBind(weak(), [](ActionDispatcher& self, Point p) { self.updateWindowGesture(p, false); });
    m.onMoveEnd = weakBind(weak(), [](ActionDispatcher& self) { self.endWindowGesture(false); });
    m.onResizeStart = weakBind(weak(), [](ActionDispatcher& self, Point p) { self.beginWindowGesture(p, true); });
    m.onResizeDrag = weakBind(weak(), [](ActionDispatcher& self, Point p) { self.updateWindowGesture(p, true); });
    m.onResizeEnd = weakBind(weak(), [](ActionDispatcher& self) { self.endWindowGesture(true); });
    // These two closures capture the port's raw pointer and not the dispatcher, so they do not
    // depend on the dispatcher being alive. The port itself must exist for as long as the monitor
    // can call them.
    NativeResizeCouplingPort* coupling = env_.nativeResizeCoupling;
    m.onPotentialNativeResizeStart = [coupling](Point p) { coupling->arm(p); };
    m.onPotentialNativeResizeEnd = [coupling] { coupling->stop(); };
    m.onDoubleLeftClick = weakBind(
        weak(), [](ActionDispatcher& self, Point p) { self.handleMouseGesture(MouseGesture::doubleLeftClick, p); });
    m.onDoubleRightClick = weakBind(
        weak(), [](ActionDispatcher& self, Point p) { self.handleMouseGesture(MouseGesture::doubleRightClick, p); });
    m.onLeftRightCombo = weakBind(
        weak(), [](ActionDispatcher& self, Point p) { self.handleMouseGesture(MouseGesture::leftRightCombo, p); });
    m.onModifierActivated = weakBind(
        weak(), [](ActionDispatcher& self) { self.env_.windowDrag->startCouplingPreview(self.windowManager_); });
    m.onModifierDeactivated = weakBind(
        weak(), [](ActionDispatcher& self) { self.env_.windowDrag->stopCouplingPreview(self.windowManager_); });
    m.onLayoutPickerToggle = weakBind(weak(), &ActionDispatcher::toggleLayoutPickerAtPoint);
    m.onThrowStart = weakBind(weak(), &ActionDispatcher::beginThrow);
    m.onThrowDrag = weakBind(weak(), &ActionDispatcher::updateThrow);
    m.onThrowEnd = weakBind(weak(), &ActionDispatcher::endThrow);
    m.onThrowCancel = weakBind(weak(), &ActionDispatcher::cancelThrow);
    m.onTrackpadThrowToZone = weakBind(weak(), &ActionDispatcher::handleTrackpadThrowToZone);
    m.onStickyThrowConfirm = weakBind(weak(), &ActionDispatcher::confirmStickyThrow);
    m.onStickyThrowCancel = weakBind(weak(), &ActionDispatcher::cancelStickyThrow);
    // A throw makes a round trip: the monitor's callbacks above drive it, and the throw port hands
    // the resulting commit back to the dispatcher through one of these three.
    ThrowToZonePort& t = *env_.throwToZone;
    t.onCommit = weakBind(weak(), &ActionDispatcher::commitThrowToZone);
    t.onCrossDisplayCommit = weakBind(weak(), &ActionDispatcher::commitThrowToDisplay);
    t.onDirectFrameCommit = weakBind(weak(), &ActionDispatcher::commitThrowFrame);
    env_.layoutPicker->onLayoutSelected = weakBind(weak(), &ActionDispatcher::applyPickedLayout);

    m.onTrackpadLayoutPicker = weakBind(weak(), &ActionDispatcher::handleTrackpadLayoutPicker);
    m.onThreeFingerSwipeDown =
        weakBind(weak(), [](ActionDispatcher& self, Point p) { self.handleTrackpadSwipe(p, 3); });
    m.onFourFingerSwipeDown = weakBind(weak(), [](ActionDispatcher& self, Point p) { self.handleTrackpadSwipe(p, 4); });
    m.onGestureAborted = weakBind(weak(), &ActionDispatcher::handleGestureAborted);
}

// ---- Pointer lookups ------------------------------------------------------------------------------

std::optional<WindowManager::WindowContext> ActionDispatcher::gestureTargetWindow(Point point) {
    // Resolves the window in stages and gives up at the first that fails: an element at the point,
    // a context for it, a foreign process, a bundle ID that is not excluded. Callers take an empty
    // result as "do nothing".
    const auto element = windowManager_.windowAtPoint(point);
    if (!element) return std::nullopt;
    auto context = windowManager_.makeWindowContext(*element);
    if (!context) return std::nullopt;
    // The program's own windows are never gesture targets, so a drag or gesture over one of its
    // panels does not act on that panel.
    if (context->pid == env_.platform.workspace->ownPid()) return std::nullopt;
    if (isExcluded(context->bundleID)) {
        AppLog::app().debug("Gesture skipped for blacklisted bundle ID %s.", *context->bundleID);
        return std::nullopt;
    }
    return context;
}

// The point is converted with a ScreenSpace built from the same screen list that is then searched,
// so both steps agree on the arrangement. The result can be null, which screenForGesture covers
// with fallbacks.
ScreenRef ActionDispatcher::screenContainingPoint(Point point) const {
    const auto screens = env_.platform.screens->screens();
    return screenContaining(screens, ScreenSpace::of(screens).screenPoint(point));
}

// Tries the screen under the point, then the main screen, then the first in the list. The result
// is null only when the list is empty as well, so callers that must place something on a screen
// use this and not screenContainingPoint.
ScreenRef ActionDispatcher::screenForGesture(Point point) const {
    if (ScreenRef screen = screenContainingPoint(point)) return screen;
    if (ScreenRef main = env_.platform.screens->mainScreen()) return main;
    const auto screens = env_.platform.screens->screens();
    return screens.empty() ? nullptr : screens.front();
}

// ---- The drag hand-off ----------------------------------------------------------------------------

void ActionDispatcher::beginWindowGesture(Point point, bool resize) {
    // Without an eligible window neither the drag nor the icon changes. The target is not kept
    // here: later updates pass only the point, so windowDrag has to hold the state of the drag
    // from this call on.
    const auto target = gestureTargetWindow(point);
    if (!target) return;
    if (resize) env_.windowDrag->beginResize(windowManager_, point, *target);
    else env_.windowDrag->beginMove(windowManager_, point, *target);
    statusMenu_.updateMenuBarIcon(resize ? StatusMenu::IconState::resizing : StatusMenu::IconState::moving);
}

void ActionDispatcher::updateWindowGesture(Point point, bool resize) {
    if (resize) env_.windowDrag->updateResize(windowManager_, point);
    else env_.windowDrag->updateMove(windowManager_, point);
}

// Reached from the monitor's normal end callbacks and from handleGestureAborted, so a dropped drag
// also closes in windowDrag and resets the icon set by beginWindowGesture.
void ActionDispatcher::endWindowGesture(bool resize) {
    if (resize) env_.windowDrag->endResize(windowManager_);
    else env_.windowDrag->endMove(windowManager_);
    // Enabled only while input is really captured: a drag the stopped monitor dropped ends disabled.
    const bool capturing = env_.managers.settings->isEnabled() && eventMonitor_.hasEventTap();
    statusMenu_.updateMenuBarIcon(capturing ? StatusMenu::IconState::enabled : StatusMenu::IconState::disabled);
}

// A dropped drag is ended the normal way, while a dropped throw is cancelled directly on its port,
// without passing through the dispatcher's own cancel handlers. There is no default case, so a new
// kind of gesture needs its own branch or it is silently ignored.
void ActionDispatcher::handleGestureAborted(InterruptedGesture gesture) {
    switch (gesture) {
        case InterruptedGesture::move: endWindowGesture(false); break;
        case InterruptedGesture::resize: endWindowGesture(true); break;
        case InterruptedGesture::throwToZone: env_.throwToZone->cancelThrow(); break;
        case InterruptedGesture::stickyThrow: env_.throwToZone->cancelStickyMode(); break;
    }
}

// ---- Layout picker from the pointer and the trackpad ----------------------------------------------

bool ActionDispatcher::isDockOverlayBlocking(const std::string& label) {
    // The probe is optional; without one nothing is reported as blocking. The label serves only
    // the log line.
    if (!env_.managers.gestureProbe || !env_.managers.gestureProbe->dockOverlayVisible()) return false;
    AppLog::app().debug("%s ignored: a Dock overlay is on screen.", label);
    return true;
}

void ActionDispatcher::toggleLayoutPickerAtPoint(Point point) {
    if (!env_.managers.settings->isEnabled() || !env_.managers.settings->layoutPickerEnabled()) return;
    if (!env_.managers.accessibilityManager->isAccessibilityGranted()) return;
    // An open picker is dismissed before the Dock and exclusion checks, so the same gesture can
    // close it even when the pointer is over an excluded app or a Dock overlay is up.
    if (env_.layoutPicker->isVisible()) {
        env_.layoutPicker->dismiss(false);
        return;
    }
    if (isDockOverlayBlocking("Layout picker")) return;
    // Only an excluded app's window blocks the picker. A point over the bare desktop, or over an
    // element that yields no context, still opens it, unlike gestureTargetWindow, which would
    // return nothing there.
    if (const auto element = windowManager_.windowAtPoint(point)) {
        if (const auto context = windowManager_.makeWindowContext(*element); context && isExcluded(context->bundleID)) {
            AppLog::app().debug("Layout picker blocked for blacklisted bundle ID.");
            return;
        }
    }
    env_.layoutPicker->toggle(point, screenForGesture(point), false);
}

// Goes through the monitor's own toggle callback, which wireInput sets to
// toggleLayoutPickerAtPoint. The trackpad gesture therefore needs both its own setting and the
// general layout picker setting, and it also closes an open picker. The callback is tested first
// because it may be unset.
void ActionDispatcher::handleTrackpadLayoutPicker(Point point) {
    if (!env_.managers.settings->isEnabled() || !env_.managers.settings->trackpadLayoutPickerEnabled()) return;
    if (eventMonitor_.onLayoutPickerToggle) eventMonitor_.onLayoutPickerToggle(point);
}

void ActionDispatcher::applyPickedLayout(const LayoutReference& reference) {
    // The focused window gives the action its context, with the system-wide context as the
    // fallback, so a pick still goes ahead when no window has focus.
    std::optional<WindowManager::WindowContext> focused = focusedWindowOfFrontmostApplication();
    const WindowManager::WindowContext context = focused ? *focused : windowManager_.systemWideContext();
    // The layout goes to the screen the picker reports, not to the one under the pointer at the
    // moment of the choice.
    const ScreenRef screen = env_.layoutPicker->currentScreen();
    switch (reference.kind) {
        case LayoutReference::Kind::builtin: performAction(layoutAction(reference.layout), context, screen); break;
        // A custom layout is applied by the layout manager from its identifier. It bypasses
        // performAction, and the context found above plays no part.
        case LayoutReference::Kind::custom:
            env_.layoutManager->apply(LayoutReference::custom(reference.id), windowManager_, screen);
            break;
        case LayoutReference::Kind::automatic: performAction(ShortcutAction::layoutAuto, context, screen); break;
    }
}

// ---- Trackpad swipes and mouse gestures -----------------------------------------------------------

void ActionDispatcher::handleTrackpadSwipe(Point point, int fingers) {
    const AppSettings& s = *env_.managers.settings;
    // Any count other than 3 selects the four-finger setting; wireInput passes only 3 and 4. An
    // unset action means the swipe is unbound, and the handler returns before it queries
    // permission or the probe.
    const std::optional<ShortcutAction> action =
        fingers == 3 ? s.trackpadSwipeDownAction() : s.trackpadFourFingerSwipeDownAction();
    if (!action || !s.isEnabled()) return;
    if (!env_.managers.accessibilityManager->isAccessibilityGranted()) return;
    // The conflict is asked for by finger count, so a system binding on three fingers need not
    // silence the four-finger swipe.
    if (env_.managers.gestureProbe && env_.managers.gestureProbe->appExposeConflict(fingers)) {
        AppLog::app().debug("%ld-finger swipe ignored: App Exposé is bound to the same gesture.",
                            static_cast<long>(fingers));
        return;
    }
    if (env_.managers.gestureProbe && env_.managers.gestureProbe->dockOverlayVisible()) {
        AppLog::app().debug("%ld-finger swipe ignored: a Dock overlay is on screen.", static_cast<long>(fingers));
        return;
    }
    if (isBulkWindowAction(*action)) {
        performAction(*action, windowManager_.systemWideContext(), screenContainingPoint(point));
        return;
    }
    if (const auto target = gestureTargetWindow(point)) {
        // The window alone identifies the target here: no screen is passed, whereas the bulk
        // branch above has no window and passes the screen under the pointer.
        performAction(*action, *target, nullptr);
        return;
    }
    AppLog::app().debug("%ld-finger swipe down: no eligible window under cursor.", static_cast<long>(fingers));
}

void ActionDispatcher::handleMouseGesture(MouseGesture gesture, Point point) {
    const GestureBindings& bindings = env_.managers.settings->mouseGestureBindings();
    std::optional<ShortcutAction> action;
    // The fallback is decided per gesture, not for the whole table. If the user's bindings hold
    // only doubleLeftClick, that entry is used for it, while leftRightCombo still takes its
    // default. A gesture in neither table ends at the check below.
    if (const auto it = bindings.find(gesture); !bindings.empty() && it != bindings.end()) {
        action = it->second;
    } else {
        const auto& defaults = AppSettings::defaultMouseGestureBindings();
        if (const auto d = defaults.find(gesture); d != defaults.end()) action = d->second;
    }
    if (!action) return;
    // The category is checked at the time of use and after the lookup, so it covers stored
    // bindings and defaults alike. An action whose category is not in the allowed set is logged
    // and dropped.
    if (AppSettings::mouseGestureAllowedCategories().count(category(*action)) == 0) {
        AppLog::app().debug("Mouse gesture binding rejected — disallowed category for %s.", rawValue(*action));
        return;
    }
    const ScreenRef screen = screenContainingPoint(point);
    if (isBulkWindowAction(*action)) {
        performAction(*action, windowManager_.systemWideContext(), screen);
        return;
    }
    // With no eligible window under the pointer the gesture does nothing. The screen passed on may
    // be null, since it comes from screenContainingPoint without fallbacks.
    if (const auto target = gestureTargetWindow(point)) performAction(*action, *target, screen);
}

}  // namespace qv::app
