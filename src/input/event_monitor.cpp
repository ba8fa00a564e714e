/*
 * Recognises mouse and trackpad gestures by keeping a small set of flags and time stamps between
 * events. handleTapEvent runs inside the tap callback and picks a handler by event kind; the
 * handler updates the flags, queues a callback through post and returns at once whether the event
 * is swallowed or passed. Sticky throws have a split life: the owner of the throw sets and ends
 * them through stickyThrowBegan and throwEnded, while the press handlers only ask for a confirm or
 * cancel. The Escape tap follows the two throw flags, so code that changes one calls
 * updateKeyboardTap afterwards. Taps are destroyed from queued work, not from their own callbacks.
 */
#include "input/event_monitor.h"

#include <algorithm>

#include "settings/settings_enums.h"

#include "foundation/app_log.h"
#include "input/trackpad_monitor.h"
#include "platform/lifetime.h"
#include "settings/app_settings.h"

namespace qv {

namespace {
// Holds a weak reference, so being the current monitor does not keep a monitor alive. The
// function-local static is built on first use, which avoids any dependence on initialisation order
// between source files.
std::weak_ptr<EventMonitor>& currentMonitor() {
    static std::weak_ptr<EventMonitor> current;
    return current;
}
}  // namespace

const char* interruptedGestureName(InterruptedGesture gesture) {
    switch (gesture) {
        case InterruptedGesture::move: return "move";
        case InterruptedGesture::resize: return "resize";
        case InterruptedGesture::throwToZone: return "throwToZone";
        case InterruptedGesture::stickyThrow: return "stickyThrow";
    }
    // Reached only by a value outside the four enumerators; the switch has no default, so a
    // compiler can warn when a new gesture lacks a name.
    return "move";
}

// ---- Creation -------------------------------------------------------------------------------------

EventMonitor::EventMonitor(Services services) : services_(std::move(services)), runLoop_(*services_.runLoop) {}

std::shared_ptr<EventMonitor> EventMonitor::create(Services services) {
    // The constructor is private, so make_shared could not reach it. The trackpad closures are
    // installed afterwards because weak_from_this gives an empty reference until a shared_ptr owns
    // the object.
    std::shared_ptr<EventMonitor> monitor(new EventMonitor(std::move(services)));
    currentMonitor() = monitor;
    monitor->installTrackpadClosures();
    return monitor;
}

bool EventMonitor::isLeftRightComboBound(const AppSettings& settings) {
    const GestureBindings& bindings = settings.mouseGestureBindings();
    const auto found = bindings.find(MouseGesture::leftRightCombo);
    return found != bindings.end() && found->second.has_value();
}

std::shared_ptr<EventMonitor> EventMonitor::current() { return currentMonitor().lock(); }

// A running tap holds a strong reference to the monitor, so by the time this runs the mouse tap is
// already gone and stop only clears what remains.
EventMonitor::~EventMonitor() { stop(); }

// The closures get weak references: the trackpad monitor is shared and may outlive this object,
// and a strong reference would form a cycle through services_.trackpad.
void EventMonitor::installTrackpadClosures() {
    if (!services_.trackpad) return;
    services_.trackpad->onFingerTap = weakBind(weak_from_this(), &EventMonitor::handleFingerTap);
    services_.trackpad->onThreeFingerSwipeDown =
        weakBind(weak_from_this(), [](EventMonitor& self) { self.deliverSwipeDown(3); });
    services_.trackpad->onFourFingerSwipeDown =
        weakBind(weak_from_this(), [](EventMonitor& self) { self.deliverSwipeDown(4); });
}

// ---- The mouse tap ---------------------------------------------------------------------------------

void EventMonitor::start() {
    // A second start is a no-op. After a failed one eventTap_ is still null, so start can be
    // called again, for instance once the permission has been granted.
    if (eventTap_) return;
    std::shared_ptr<EventMonitor> self = shared_from_this();
    // The handler captures a plain pointer because eventTapSelfPtr_ does the owning; that
    // reference has to last as long as the tap, or the handler would call into a destroyed
    // monitor.
    EventMonitor* raw = this;
    std::unique_ptr<EventTap> tap =
        services_.eventTaps
            ? services_.eventTaps->createTap(
                  kMouseEventMask, [raw](EventType type, Event& event) { return raw->handleTapEvent(type, event); })
            : nullptr;
    if (!tap) {
        // The platform says why in its own words (a permission, an extension the server lacks).
        if (!services_.eventTaps) AppLog::input().error("No event tap: the platform offers none.");
        return;
    }
    eventTapSelfPtr_ = std::move(self);
    eventTap_ = std::move(tap);
    eventTap_->setEnabled(true);
    AppLog::input().debug("CGEvent tap started.");
}

void EventMonitor::stop() {
    // Releasing the tap's reference may release the last owner: keep the monitor alive to the end.
    std::shared_ptr<EventMonitor> keepAlive = std::move(eventTapSelfPtr_);
    // A delayed re-enable still waiting must not act on a tap that a later start creates, so it is
    // cancelled before anything else is torn down.
    if (tapReenableWork_) tapReenableWork_->cancel();
    tapReenableWork_.reset();
    recentTapTimeouts_.clear();
    if (eventTap_) eventTap_->setEnabled(false);
    eventTap_.reset();
    stopKeyboardTap();
    resetGestureState();
    AppLog::input().debug("CGEvent tap stopped.");
}

// The two disable notices come before the pause check, so a tap that is switched off while paused
// is still recovered or shut down. Ordinary events reach the recogniser only when not paused.
TapDisposition EventMonitor::handleTapEvent(EventType type, const Event& event) {
    if (type == EventType::tapDisabledByTimeout) {
        // While the tap is off, releases go unseen. Gestures are dropped at once so that none
        // stays open waiting for a button release that was missed.
        resetGestureState();
        runLoop_.async(weakBind(weak_from_this(), &EventMonitor::handleTapTimeout));
        return TapDisposition::pass;
    }
    if (type == EventType::tapDisabledByUserInput) {
        AppLog::input().error("Accessibility permission was revoked by the user. Stopping event tap immediately.");
        // stop destroys the tap, and with it the handler now executing, so the work waits until
        // the callback has returned.
        runLoop_.async(weakBind(weak_from_this(), [](EventMonitor& self) {
            self.stop();
            if (self.onPermissionLost) self.onPermissionLost();
        }));
        return TapDisposition::pass;
    }
    if (isPaused_) return TapDisposition::pass;

    const Point location = event.location;
    // Keeps only the device-independent modifier bits, which are what the configured modifier
    // masks are compared with.
    const uint64_t flags = event.flags & eventflags::kDeviceIndependentMask;
    switch (type) {
        case EventType::leftMouseDown: return handleLeftMouseDown(location, flags, event);
        case EventType::leftMouseUp: return handleLeftMouseUp(location);
        case EventType::rightMouseDown: return handleRightMouseDown(location, flags, event);
        case EventType::rightMouseUp: return handleRightMouseUp();
        case EventType::leftMouseDragged:
            if (isThrowing_) {
                // Drag callbacks run synchronously, so the system waits for them before the event
                // moves on; slow work here can itself cause a tap time-out.
                if (onThrowDrag) onThrowDrag(location);
                return TapDisposition::swallow;
            }
            if (isMoving_) {
                if (onMoveDrag) onMoveDrag(location);
                return TapDisposition::swallow;
            }
            return TapDisposition::pass;
        case EventType::rightMouseDragged:
            if (isResizing_) {
                if (onResizeDrag) onResizeDrag(location);
                return TapDisposition::swallow;
            }
            return TapDisposition::pass;
        case EventType::flagsChanged: return handleFlagsChanged(flags);
        default: return TapDisposition::pass;
    }
}

void EventMonitor::resetGestureState() {
    // The running gestures are noted first, then all state is cleared, and only then are the
    // aborts posted, so a receiver does not find the gesture it is told about still marked as
    // running.
    const bool wasMoving = isMoving_, wasResizing = isResizing_;
    isMoving_ = false;
    isResizing_ = false;
    const bool wasThrowing = isThrowing_;
    isThrowing_ = false;
    // updateKeyboardTap reads the throw flags, so each call has to come after the flag it concerns
    // has been cleared.
    if (wasThrowing) updateKeyboardTap();
    isLeftButtonDown_ = false;
    isRightButtonDown_ = false;
    ignoreNextLeftUp_ = false;
    ignoreNextRightUp_ = false;
    const bool wasSticky = isStickyThrowing_;
    isStickyThrowing_ = false;
    if (wasSticky) updateKeyboardTap();
    lastMultiFingerClickTime_ = 0;
    lastMultiFingerClickCount_ = 0;
    lastFingerTapTime_ = 0;
    lastFingerTapCount_ = 0;
    cancelStickyRetrigger();

    if (wasMoving) postAborted(InterruptedGesture::move);
    if (wasResizing) postAborted(InterruptedGesture::resize);
    if (wasThrowing) postAborted(InterruptedGesture::throwToZone);
    if (wasSticky) postAborted(InterruptedGesture::stickyThrow);
}

void EventMonitor::handleTapTimeout() {
    // Time-outs reported while a delayed re-enable is pending are dropped without being counted.
    if (!eventTap_ || tapReenableWork_) return;
    const double now = runLoop_.mediaTime();
    recentTapTimeouts_.push_back(now);
    // Example: time-outs at 0, 4 and 9 seconds are all within 10 seconds, so the third starts the
    // 5-second back-off. At 0, 4 and 11 the first is 11 seconds old and is removed, leaving two,
    // and the tap is re-enabled at once.
    std::erase_if(recentTapTimeouts_, [now](double t) { return now - t > timeoutBurstWindow; });
    if (static_cast<int>(recentTapTimeouts_.size()) >= timeoutBurstLimit) {
        AppLog::input().error("CGEvent tap timed out %ld times within %lds — backing off %lds before re-enabling.",
                              static_cast<long>(recentTapTimeouts_.size()), static_cast<long>(timeoutBurstWindow),
                              static_cast<long>(tapReenableDelay));
        // Counting starts afresh after a back-off; otherwise the next single time-out could
        // trigger another one.
        recentTapTimeouts_.clear();
        tapReenableWork_ = runLoop_.asyncAfter(tapReenableDelay, weakBind(weak_from_this(), [](EventMonitor& self) {
                                                   // The handle is cleared before re-enabling, because
                                                   // handleTapTimeout ignores every time-out while it
                                                   // is set.
                                                   self.tapReenableWork_.reset();
                                                   self.reenableTapAfterTimeout();
                                               }));
        return;
    }
    reenableTapAfterTimeout();
}

void EventMonitor::reenableTapAfterTimeout() {
    if (!eventTap_) return;
    // A missing accessibility service counts as a lost permission: the tap is stopped, not
    // switched back on blindly.
    if (!services_.accessibility || !services_.accessibility->isProcessTrusted(false)) {
        AppLog::input().error("Accessibility permission appears revoked after tap timeout. Stopping event tap.");
        // stop may release the last owner, yet onPermissionLost is read afterwards, so a local
        // reference spans both.
        std::shared_ptr<EventMonitor> keepAlive = shared_from_this();
        stop();
        if (onPermissionLost) onPermissionLost();
        return;
    }
    AppLog::input().error("Re-enabling CGEvent tap after timeout.");
    eventTap_->setEnabled(true);
}

// ---- The Escape tap --------------------------------------------------------------------------------

void EventMonitor::stickyThrowBegan() {
    // A trackpad trigger alone does not set this flag; the owner does so after accepting the
    // throw. From here on left presses go through the sticky rules and a right press cancels.
    isStickyThrowing_ = true;
    updateKeyboardTap();
}

void EventMonitor::throwEnded(bool sticky) {
    bool& throwing = sticky ? isStickyThrowing_ : isThrowing_;
    // After a normal release handleLeftMouseUp has already cleared isThrowing_, so the owner's
    // later call does nothing. For a sticky throw this call is what clears the flag after a
    // confirm or cancel, so the owner has to make it. When a throw is refused before its release,
    // ignoreNextLeftUp_ stays set and still swallows that release.
    if (!throwing) return;
    throwing = false;
    updateKeyboardTap();
}

void EventMonitor::updateKeyboardTap() {
    // Starting happens at once so that Escape works from the first moment of the throw.
    if (isThrowing_ || isStickyThrowing_) {
        startKeyboardTap();
        return;
    }
    // Stopping is queued because the caller may be the keyboard tap's own handler. The flags are
    // read again when the work runs, so a throw begun in the meantime keeps its tap.
    runLoop_.async(weakBind(weak_from_this(), [](EventMonitor& self) {
        if (!self.isThrowing_ && !self.isStickyThrowing_) self.stopKeyboardTap();
    }));
}

void EventMonitor::startKeyboardTap() {
    if (keyboardTap_) return;
    std::shared_ptr<EventMonitor> self = shared_from_this();
    EventMonitor* raw = this;
    std::unique_ptr<EventTap> tap =
        services_.eventTaps ? services_.eventTaps->createTap(kKeyboardEventMask,
                                                             [raw](EventType type, Event& event) {
                                                                 return raw->handleKeyboardTapEvent(type, event);
                                                             })
                            : nullptr;
    // A failure here does not end the throw; it goes on and can still be finished or cancelled
    // with the mouse.
    if (!tap) {
        AppLog::input().error("Keyboard tap could not be created — Esc cancel unavailable for this gesture.");
        return;
    }
    keyboardTapSelfPtr_ = std::move(self);
    keyboardTap_ = std::move(tap);
    keyboardTap_->setEnabled(true);
    AppLog::input().debug("Gesture-scoped keyboard tap started.");
}

void EventMonitor::stopKeyboardTap() {
    if (!keyboardTap_) return;
    // The tap may hold the last strong reference, so it is moved to a local that outlives the
    // reset of keyboardTap_ and the log call.
    std::shared_ptr<EventMonitor> keepAlive = std::move(keyboardTapSelfPtr_);
    keyboardTap_->setEnabled(false);
    keyboardTap_.reset();
    AppLog::input().debug("Gesture-scoped keyboard tap stopped.");
}

TapDisposition EventMonitor::handleKeyboardTapEvent(EventType type, const Event& event) {
    if (type == EventType::tapDisabledByTimeout) {
        AppLog::input().error("Keyboard tap timed out — Esc cancel unavailable until the next gesture.");
        return TapDisposition::pass;
    }
    if (type != EventType::keyDown) return TapDisposition::pass;
    if (isPaused_ || event.integerValue(EventField::keyboardKeycode) != kEscapeKeyCode) return TapDisposition::pass;
    if (isStickyThrowing_) {
        // Removes a waiting confirm, which would otherwise reach the owner after this cancel.
        // isStickyThrowing_ stays set until the owner calls throwEnded(true).
        cancelStickyRetrigger();
        post(&EventMonitor::onStickyThrowCancel);
        return TapDisposition::swallow;
    }
    if (isThrowing_) {
        isThrowing_ = false;
        updateKeyboardTap();
        ignoreNextLeftUp_ = false;
        post(&EventMonitor::onThrowCancel);
        return TapDisposition::swallow;
    }
    return TapDisposition::pass;
}

// ---- The recogniser --------------------------------------------------------------------------------

bool EventMonitor::pickerGestureHeld(uint64_t flags) const {
    if (!pickerModifierHeld(flags)) return false;
    // Example with move mask 0b11 and picker mask 0b01: holding 0b01 is the picker gesture,
    // holding 0b11 is a move. With the masks the other way round, 0b11 is the picker gesture. With
    // equal masks the picker wins, since neither set is larger.
    const bool moveIsLargerSet = (config_.modifierFlag & config_.pickerModifierFlag) == config_.pickerModifierFlag &&
                                 config_.modifierFlag != config_.pickerModifierFlag;
    return !(moveIsLargerSet && moveModifierHeld(flags));
}

// The numbered rules run in order and the first to claim the press returns, so moving a rule
// changes which gesture wins. Each branch also decides whether the matching release is to be
// swallowed, through ignoreNextLeftUp_.
TapDisposition EventMonitor::handleLeftMouseDown(Point location, uint64_t flags, const Event& event) {
    const double now = runLoop_.mediaTime();

    // 1. Throw start.
    if (config_.throwToZoneEnabled && pickerGestureHeld(flags) && !isPickerOpen()) {
        const bool wasThrowing = isThrowing_;
        isThrowing_ = true;
        if (!wasThrowing) updateKeyboardTap();
        isLeftButtonDown_ = true;
        // A completed throw clears this latch in handleLeftMouseUp. It matters when the owner
        // refuses the throw while the button is still down: the application never saw the press,
        // so it should not see the release.
        ignoreNextLeftUp_ = true;
        post(&EventMonitor::onThrowStart, location);
        return TapDisposition::swallow;
    }

    // 2. How many fingers made the click.
    const int64_t subtype = event.integerValue(EventField::mouseSubtype);
    int64_t fingers = 0;
    double age = now;
    if (services_.trackpad) {
        const TrackpadMonitor::FrameReading reading = services_.trackpad->readLastFrame();
        age = now - reading.lastPeakTimestamp;
        // Example: a peak of three fingers stamped 0.10 seconds ago gives 3; the same peak 0.20
        // seconds ago gives 0 and the press is treated as an ordinary click. Without a trackpad
        // monitor the count also stays 0.
        fingers = age < fingerCountFreshness ? reading.recentPeakFingerCount : 0;
        if (subtype == kMouseSubtypeTouch && age > silentTrackpadAge && services_.trackpad->wantsRunning())
            services_.trackpad->noteTouchSourcedClick();
    }

    // 3. A throw that follows the pointer since a trackpad trigger.
    if (isStickyThrowing_) {
        if (fingers == 4 && config_.trackpadLayoutPickerEnabled) {
            cancelStickyRetrigger();
            post(&EventMonitor::onStickyThrowCancel);
            // Remembered as the first half of a double click: once the owner has ended the sticky
            // throw, another four-finger click within 0.5 seconds can satisfy rule 4 and open the
            // layout picker.
            lastMultiFingerClickTime_ = now;
            lastMultiFingerClickCount_ = 4;
            return TapDisposition::swallow;
        }
        if (fingers == 3 && config_.trackpadThrowToZoneEnabled) {
            // A single three-finger click confirms, a double one cancels, so the first has to
            // wait. Example: a click at 10.0 schedules a confirm for 10.5; a second at 10.3
            // removes it and posts the cancel. Without a second click the confirm uses the place
            // of the first.
            if (!stickyRetriggerLocation_ || now - lastMultiFingerClickTime_ >= trackpadDoubleClickWindow) {
                lastMultiFingerClickTime_ = now;
                lastMultiFingerClickCount_ = 3;
                scheduleStickyRetrigger(location);
                return TapDisposition::swallow;
            }
            cancelStickyRetrigger();
            lastMultiFingerClickTime_ = 0;
            lastMultiFingerClickCount_ = 0;
            post(&EventMonitor::onStickyThrowCancel);
            return TapDisposition::swallow;
        }
        // An ordinary click confirms at once. Other counts, such as five fingers, or three with
        // the trackpad throw turned off, fall through to the general rules below.
        if (fingers <= 2) {
            cancelStickyRetrigger();
            ignoreNextLeftUp_ = true;
            post(&EventMonitor::onStickyThrowConfirm, location);
            return TapDisposition::swallow;
        }
    }

    const bool moveHeld = moveModifierHeld(flags);
    if (fingers < 3) return moveHeld ? modifierLeftPress(location, event) : unclaimedLeftPress(location);

    // 4. Multi-finger click.
    if (moveHeld) return modifierLeftPress(location, event);
    // Both clicks need the same finger count. The memory is cleared first so that a third click
    // cannot pair with the second; if no trackpad gesture claims the pair, the lines below record
    // this click as a new first one.
    if (lastMultiFingerClickCount_ == fingers && now - lastMultiFingerClickTime_ < trackpadDoubleClickWindow) {
        lastMultiFingerClickTime_ = 0;
        lastMultiFingerClickCount_ = 0;
        if (fingers == 4 && config_.trackpadLayoutPickerEnabled &&
            config_.trackpadLayoutPickerTriggerMode == TrackpadTriggerMode::click) {
            ignoreNextLeftUp_ = true;
            post(&EventMonitor::onTrackpadLayoutPicker, location);
            return TapDisposition::swallow;
        }
        if (fingers == 3 && config_.trackpadThrowToZoneEnabled && config_.throwToZoneEnabled &&
            config_.trackpadThrowToZoneTriggerMode == TrackpadTriggerMode::click) {
            ignoreNextLeftUp_ = true;
            post(&EventMonitor::onTrackpadThrowToZone, location);
            return TapDisposition::swallow;
        }
    }
    lastMultiFingerClickTime_ = now;
    lastMultiFingerClickCount_ = fingers;
    // The first click of a possible pair still reaches the application, as its meaning is not yet
    // known.
    return unclaimedLeftPress(location);
}

// 5. A left press with the move modifier.
TapDisposition EventMonitor::modifierLeftPress(Point location, const Event& event) {
    const double now = runLoop_.mediaTime();
    // The system's click count does not tell which button came before, so the previous modified
    // press has to be a left one too. A right press followed by a left press is therefore not a
    // double click.
    const bool isDouble =
        lastClickButton_ == EventType::leftMouseDown && event.integerValue(EventField::mouseClickState) >= 2;
    lastClickButton_ = EventType::leftMouseDown;
    isLeftButtonDown_ = true;
    lastLeftDownTime_ = now;
    // A resize already under way keeps going; the extra press and its release are hidden from the
    // application.
    if (isResizing_) {
        ignoreNextLeftUp_ = true;
        return TapDisposition::swallow;
    }
    // Example: the right button goes down at 5.00 and up at 5.10, the left goes down at 5.30; 0.30
    // is below 0.35, so this is the combination. It is tested before the double click and the
    // move, and so takes precedence over both.
    if (comboBound() && (isRightButtonDown_ || now - lastRightDownTime_ < comboDetectionWindow)) {
        ignoreNextLeftUp_ = true;
        // Only a button that is down has a release to come; a latch on a button already up would
        // swallow the release of the next gesture instead.
        if (isRightButtonDown_) ignoreNextRightUp_ = true;
        post(&EventMonitor::onLeftRightCombo, location);
        return TapDisposition::swallow;
    }
    if (isDouble) {
        post(&EventMonitor::onDoubleLeftClick, location);
        return TapDisposition::swallow;
    }
    isMoving_ = true;
    post(&EventMonitor::onMoveStart, location);
    return TapDisposition::swallow;
}

// 6. A left press the monitor does not claim.
TapDisposition EventMonitor::unclaimedLeftPress(Point location) {
    // A move still marked as running at a new, unclaimed press has missed its own release, so it
    // is ended before the press is reported.
    if (isMoving_) {
        isMoving_ = false;
        post(&EventMonitor::onMoveEnd);
    }
    // Posted for every press passed on this way, since the monitor cannot tell here whether the
    // application will start a resize with it.
    post(&EventMonitor::onPotentialNativeResizeStart, location);
    return TapDisposition::pass;
}

TapDisposition EventMonitor::handleLeftMouseUp(Point location) {
    isLeftButtonDown_ = false;
    // The throw comes before the latch because starting a throw set that latch; clearing it here
    // keeps it from swallowing the release of a later click.
    if (isThrowing_) {
        isThrowing_ = false;
        updateKeyboardTap();
        ignoreNextLeftUp_ = false;
        post(&EventMonitor::onThrowEnd, location);
        return TapDisposition::swallow;
    }
    if (ignoreNextLeftUp_) {
        ignoreNextLeftUp_ = false;
        return TapDisposition::swallow;
    }
    if (isMoving_) {
        isMoving_ = false;
        post(&EventMonitor::onMoveEnd);
        return TapDisposition::swallow;
    }
    post(&EventMonitor::onPotentialNativeResizeEnd);
    return TapDisposition::pass;
}

// Checks run from most to least specific: sticky throw, picker modifier, no move modifier, then
// the presses with the move modifier. Unlike a throw start, the picker toggle is posted whether or
// not the picker is open.
TapDisposition EventMonitor::handleRightMouseDown(Point location, uint64_t flags, const Event& event) {
    const double now = runLoop_.mediaTime();
    if (isStickyThrowing_) {
        cancelStickyRetrigger();
        ignoreNextRightUp_ = true;
        post(&EventMonitor::onStickyThrowCancel);
        return TapDisposition::swallow;
    }
    if (pickerGestureHeld(flags)) {
        ignoreNextRightUp_ = true;
        post(&EventMonitor::onLayoutPickerToggle, location);
        return TapDisposition::swallow;
    }
    if (!moveModifierHeld(flags)) {
        // A right press without the modifier belongs to the application; a resize still marked as
        // running is closed first.
        if (isResizing_) {
            isResizing_ = false;
            post(&EventMonitor::onResizeEnd);
        }
        return TapDisposition::pass;
    }
    const bool isDouble =
        lastClickButton_ == EventType::rightMouseDown && event.integerValue(EventField::mouseClickState) >= 2;
    lastClickButton_ = EventType::rightMouseDown;
    // Button state and press time are recorded only for presses with the move modifier, so a plain
    // right click cannot become half of a combination.
    isRightButtonDown_ = true;
    lastRightDownTime_ = now;
    // The move or throw keeps the pointer; the right press and its release are swallowed so that
    // no context menu opens underneath.
    if (isMoving_ || isThrowing_) {
        ignoreNextRightUp_ = true;
        return TapDisposition::swallow;
    }
    if (comboBound() && (isLeftButtonDown_ || now - lastLeftDownTime_ < comboDetectionWindow)) {
        ignoreNextRightUp_ = true;
        if (isLeftButtonDown_) ignoreNextLeftUp_ = true;
        post(&EventMonitor::onLeftRightCombo, location);
        return TapDisposition::swallow;
    }
    if (isDouble) {
        post(&EventMonitor::onDoubleRightClick, location);
        return TapDisposition::swallow;
    }
    isResizing_ = true;
    post(&EventMonitor::onResizeStart, location);
    return TapDisposition::swallow;
}

TapDisposition EventMonitor::handleRightMouseUp() {
    isRightButtonDown_ = false;
    // The latch is good for one release, and is checked before the resize because it belongs to a
    // press that began none.
    if (ignoreNextRightUp_) {
        ignoreNextRightUp_ = false;
        return TapDisposition::swallow;
    }
    if (isResizing_) {
        isResizing_ = false;
        post(&EventMonitor::onResizeEnd);
        return TapDisposition::swallow;
    }
    return TapDisposition::pass;
}

// Modifier changes are always passed on, so applications keep a correct picture of the keys held.
// Letting go of the move modifier does not end a move or resize; those last until the button is
// released.
TapDisposition EventMonitor::handleFlagsChanged(uint64_t flags) {
    // Uses the plain modifier test, not pickerGestureHeld, so adding the move modifier's keys
    // during a throw does not cancel it. Letting go of any required picker key does.
    if (isThrowing_ && config_.pickerModifierFlag != 0 && !pickerModifierHeld(flags)) {
        isThrowing_ = false;
        updateKeyboardTap();
        ignoreNextLeftUp_ = false;
        post(&EventMonitor::onThrowCancel);
        return TapDisposition::pass;
    }
    if (moveModifierHeld(flags)) {
        // Only the change from not held to held is reported; pressing a further key while the
        // modifier is down posts nothing.
        if (isModifierActive_) return TapDisposition::pass;
        isModifierActive_ = true;
        // The active flag is set even when a gesture suppresses this callback, so
        // onModifierDeactivated can arrive without a matching activation.
        if (!isMoving_ && !isThrowing_ && !isResizing_) post(&EventMonitor::onModifierActivated);
        return TapDisposition::pass;
    }
    if (isModifierActive_) {
        isModifierActive_ = false;
        post(&EventMonitor::onModifierDeactivated);
    }
    return TapDisposition::pass;
}

// ---- Sticky re-click ---------------------------------------------------------------------------------

void EventMonitor::cancelStickyRetrigger() {
    if (stickyRetriggerTimer_) stickyRetriggerTimer_->cancel();
    stickyRetriggerTimer_.reset();
    // The stored location doubles as the sign that a first click is waiting, so it has to go
    // together with the timer.
    stickyRetriggerLocation_.reset();
}

void EventMonitor::scheduleStickyRetrigger(Point location) {
    stickyRetriggerLocation_ = location;
    // The old timer is cancelled before its handle is overwritten; otherwise both would fire and
    // confirm.
    if (stickyRetriggerTimer_) stickyRetriggerTimer_->cancel();
    stickyRetriggerTimer_ =
        runLoop_.asyncAfter(trackpadDoubleClickWindow, weakBind(weak_from_this(), [](EventMonitor& self) {
                                // The owner may have ended the throw while the timer ran, as
                                // throwEnded does not cancel it, so the state is checked again.
                                if (!self.isStickyThrowing_ || !self.stickyRetriggerLocation_) return;
                                // Copied out before the reset below destroys the stored value.
                                const Point point = *self.stickyRetriggerLocation_;
                                self.stickyRetriggerTimer_.reset();
                                self.stickyRetriggerLocation_.reset();
                                self.post(&EventMonitor::onStickyThrowConfirm, point);
                            }));
}

// ---- Trackpad deliveries -----------------------------------------------------------------------------

Point EventMonitor::pointerInDisplayCoordinates() const {
    if (!services_.screens) return {};
    // Trackpad deliveries carry no event location, so the current pointer position is fetched and
    // converted to accessibility coordinates.
    return ScreenSpace::of(*services_.screens).accessibilityPoint(services_.screens->mouseLocation());
}

void EventMonitor::handleFingerTap(int64_t fingers) {
    if (isPaused_ || (fingers != 3 && fingers != 4)) return;
    if (isMoving_ || isResizing_ || isThrowing_ || isStickyThrowing_) return;
    const double now = runLoop_.mediaTime();
    // Example: three-finger taps at 1.0 and 1.3 form a pair, and one at 1.5 starts a new one. A
    // four-finger tap after a three-finger tap also starts over. Taps and clicks keep separate
    // memories, so one of each never makes a pair.
    if (lastFingerTapCount_ != fingers || now - lastFingerTapTime_ >= trackpadDoubleClickWindow) {
        lastFingerTapTime_ = now;
        lastFingerTapCount_ = fingers;
        return;
    }
    lastFingerTapTime_ = 0;
    lastFingerTapCount_ = 0;
    const Point point = pointerInDisplayCoordinates();
    if (fingers == 3) {
        // The throw needs both the trackpad switch and the general throw switch. Click mode is
        // handled by rule 4 of the left press. The callback runs directly here, not through post,
        // because no tap callback is waiting.
        if (config_.trackpadThrowToZoneEnabled && config_.throwToZoneEnabled &&
            config_.trackpadThrowToZoneTriggerMode == TrackpadTriggerMode::tap && onTrackpadThrowToZone)
            onTrackpadThrowToZone(point);
    } else {
        if (config_.trackpadLayoutPickerEnabled &&
            config_.trackpadLayoutPickerTriggerMode == TrackpadTriggerMode::tap && onTrackpadLayoutPicker)
            onTrackpadLayoutPicker(point);
    }
}

void EventMonitor::deliverSwipeDown(int64_t fingers) {
    if (isPaused_) return;
    // Any count other than 3 is treated as four; the installed closures pass only 3 and 4.
    const bool enabled = fingers == 3 ? config_.threeFingerSwipeDownEnabled : config_.fourFingerSwipeDownEnabled;
    if (!enabled || isMoving_ || isResizing_ || isThrowing_ || isStickyThrowing_) return;
    const Point point = pointerInDisplayCoordinates();
    PointCallback& callback = fingers == 3 ? onThreeFingerSwipeDown : onFourFingerSwipeDown;
    if (callback) callback(point);
}

// ---- Posting ---------------------------------------------------------------------------------------

void EventMonitor::post(PointCallback EventMonitor::*callback, Point point) {
    // Captures which member to call, not the function stored in it, so a callback replaced or
    // cleared before the work runs takes effect. The weak reference keeps queued work from
    // prolonging the monitor's life.
    runLoop_.async(weakBind(weak_from_this(), [callback, point](EventMonitor& self) {
        if (self.*callback) (self.*callback)(point);
    }));
}

void EventMonitor::post(Callback EventMonitor::*callback) {
    runLoop_.async(weakBind(weak_from_this(), [callback](EventMonitor& self) {
        if (self.*callback) (self.*callback)();
    }));
}

void EventMonitor::postAborted(InterruptedGesture gesture) {
    runLoop_.async(weakBind(weak_from_this(), [gesture](EventMonitor& self) {
        if (self.onGestureAborted) self.onGestureAborted(gesture);
    }));
}

}  // namespace qv
