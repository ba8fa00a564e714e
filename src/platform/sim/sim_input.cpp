// The event source of the simulated desktop: injected mouse, modifier and key events pass the session
// taps (newest first, any may swallow), then reach the program's own windows, a hot-key handler, or the
// application under the pointer or in focus, as the window server would route them.

#include <algorithm>

#include "platform/log.h"
#include "platform/sim/sim_state.h"

namespace qv::sim {

// Turns injected input into deliveries, window drags and hot-key presses. The entry points of
// SimDesktop record pointer, button or modifier state, build an Event and offer it to the taps;
// what is not swallowed goes to deliverMouse or deliverKey. A mouse press sets up shared state
// (the capturing window and an edge or title drag) that later drags read and the release clears.
// The program's own windows have a separate capture, and the two are checked against each other
// before routing. Key combinations are compared in hot-key modifier bits, so event flags are
// translated first.
uint32_t carbonModifiers(uint64_t flags) {
    uint32_t m = 0;
    if (flags & eventflags::kCommand) m |= hotkeymods::kCommand;
    if (flags & eventflags::kShift) m |= hotkeymods::kShift;
    if (flags & eventflags::kOption) m |= hotkeymods::kOption;
    if (flags & eventflags::kControl) m |= hotkeymods::kControl;
    if (flags & eventflags::kFunction) m |= hotkeymods::kFunction;
    return m;
}

// The key code is the index into the table, so an entry without a character must stay as an empty
// string to keep later ones in place. Code 36 gives "\r"; codes from 54 up fall past the end and
// give "".
const char* charactersForKeyCode(uint16_t keyCode) {
    // The US layout's characters for the keys the program names; other keys carry none.
    static constexpr const char* kTable[] = {
        "a",  "s", "d", "f",    "h",  "g",    "z", "x", "c", "v", "",   "b", "q", "w", "e", "r",  // 0-15
        "y",  "t", "1", "2",    "3",  "4",    "6", "5", "=", "9", "7",  "-", "8", "0", "]", "o",  // 16-31
        "u",  "[", "i", "p",    "\r", "l",    "j", "'", "k", ";", "\\", ",", "/", "n", "m", ".",  // 32-47
        "\t", " ", "`", "\x7f", "",   "\x1b",                                                     // 48-53
    };
    if (keyCode < std::size(kTable)) return kTable[keyCode];
    return "";
}

namespace {

bool isMouseDown(EventType t) {
    return t == EventType::leftMouseDown || t == EventType::rightMouseDown || t == EventType::otherMouseDown;
}
bool isMouseUp(EventType t) {
    return t == EventType::leftMouseUp || t == EventType::rightMouseUp || t == EventType::otherMouseUp;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

std::unique_ptr<EventTap> SimEventTaps::createTap(uint64_t eventMask, TapCallback callback) {
    if (!callback) return nullptr;
    // Trust is tested when a tap is created. Taps that exist when it is revoked are switched off
    // by setTrusted instead.
    if (!s_.trusted) {
        // The simulated system's refusal, as a program there hears of it.
        Logger("input").error("CGEvent tap could not be created. Accessibility permission is likely missing.");
        return nullptr;
    }
    // Counted after both refusals, so tapCreations() leaves out requests that got no tap.
    ++s_.tapCreations;
    return s_.dispatch.addTap(eventMask, std::move(callback));
}

uint64_t SimAppEventMonitors::addLocalMonitor(uint64_t eventMask, LocalHandler handler) {
    return s_.dispatch.addLocalMonitor(eventMask, std::move(handler));
}

uint64_t SimAppEventMonitors::addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) {
    return s_.dispatch.addGlobalMonitor(eventMask, std::move(handler));
}

void SimAppEventMonitors::removeMonitor(uint64_t token) { s_.dispatch.removeMonitor(token); }

// flagsChanged sets these flags. Flags passed along with a mouse or key event do not show up here.
uint64_t SimAppEventMonitors::currentModifierFlags() const { return s_.heldFlags; }

// The optional is engaged even with no button down; the value is then 0.
std::optional<uint32_t> SimAppEventMonitors::pressedMouseButtons() const { return s_.heldButtons; }

namespace {
// Expects a grip with at least one edge set, which edgeGripAt ensures; an empty one would come out
// as the up-down cursor.
CursorKind cursorForEdges(const SimDesktop::State::EdgeDrag& grip) {
    const bool horizontal = grip.left || grip.right, vertical = grip.top || grip.bottom;
    // Equal left and top flags mean top-left (both set) or bottom-right (neither set), which share
    // a diagonal. Top-right has top without left and takes the other one.
    if (horizontal && vertical)
        return (grip.left == grip.top) ? CursorKind::resizeNorthWestSouthEast : CursorKind::resizeNorthEastSouthWest;
    return horizontal ? CursorKind::resizeLeftRight : CursorKind::resizeUpDown;
}
}  // namespace

std::optional<CursorKind> SimDesktop::edgeCursorAt(Point p) const {
    // A drag keeps its cursor even when the pointer runs ahead of an edge held back by a size limit.
    if (s_->edgeDrag) return cursorForEdges(*s_->edgeDrag);
    // A button held without an edge drag, as while a title bar is dragged, must not bring up a
    // resize cursor when the pointer crosses an edge.
    if (s_->heldButtons) return std::nullopt;
    const auto grip = s_->edgeGripAt(p);
    if (!grip) return std::nullopt;
    return cursorForEdges(grip->second);
}

// Walks the windows front to back, and the first one on screen whose enlarged frame holds the
// point settles the answer. A point well inside that window ends the search with nothing, so an
// edge covered by it cannot be grabbed from above.
std::optional<std::pair<uint32_t, SimDesktop::State::EdgeDrag>> SimDesktop::State::edgeGripAt(Point p) const {
    for (uint32_t n : zorder) {
        const WindowRec& w = windows.at(n);
        if (!onScreen(w)) continue;
        const Rect f = w.frame;
        // A negative inset grows the frame, which lets a press just outside the border still
        // count.
        if (!f.insetBy(-kEdgeGripOutside, -kEdgeGripOutside).contains(p)) continue;
        EdgeDrag grip;
        grip.left = p.x >= f.minX() - kEdgeGripOutside && p.x <= f.minX() + kEdgeGripInside;
        // Left wins over right, and top over bottom below, when a window is so small that the
        // bands overlap. A grip therefore never holds two opposite edges, which dragEdge could not
        // keep one of in place.
        grip.right = !grip.left && p.x >= f.maxX() - kEdgeGripInside && p.x <= f.maxX() + kEdgeGripOutside;
        grip.top = p.y >= f.minY() - kEdgeGripOutside && p.y <= f.minY() + kEdgeGripInside;
        grip.bottom = !grip.top && p.y >= f.maxY() - kEdgeGripInside && p.y <= f.maxY() + kEdgeGripOutside;
        if (!grip.left && !grip.right && !grip.top && !grip.bottom) return std::nullopt;  // inside, off the edges
        // The frame and pointer at the press are kept because dragEdge measures the whole drag
        // from them.
        grip.startFrame = f;
        grip.startPointer = p;
        return std::make_pair(n, grip);
    }
    return std::nullopt;
}

void SimDesktop::State::runGlobalMonitors(const Event& event) {
    // Without a test set, the event goes straight on to the global monitors.
    if (ownWindowEventTest && ownWindowEventTest(event)) return;
    dispatch.runGlobalMonitors(event);
}

// Records which of the program's windows the pointer is over, 0 for none, and tells the one it
// left. A window that is no longer listed by its source gets no exit call.
void SimDesktop::State::moveOwnHover(uint32_t number) {
    if (ownHover == number) return;
    const uint32_t left = ownHover;
    // Stored before the handler runs, so a nested call with the same number returns at once.
    ownHover = number;
    if (!left) return;
    std::function<void()> exited;
    for (auto& src : ownSources) {
        if (!src.source) continue;
        for (auto& e : src.source())
            if (e.info.number == left && e.mouseExitHandler) exited = std::move(e.mouseExitHandler);
    }
    // Called after the look-up: the handler may close windows and with them change the sources.
    if (exited) exited();
}

// Offers the event to the program's windows and returns true when one took it, which ends the
// routing in deliverMouse.
bool SimDesktop::State::deliverToOwnWindow(Event& event) {
    const EventType type = event.type;
    // While an application's window holds the mouse, its drag goes on even across a panel of the
    // program.
    if (ownSources.empty() || captureWindow != 0) return false;
    // After a press on one of the program's windows, drags and the release are matched by window
    // number instead of location, so they reach it even when the pointer has left its bounds.
    const bool follows = ownCapture && !isMouseDown(type) && type != EventType::mouseMoved;
    for (auto& src : ownSources) {
        if (!src.source) continue;
        for (auto& e : src.source()) {
            if (!e.mouseHandler || !e.info.isOnScreen) continue;
            const uint32_t number = e.info.number.value_or(0);
            if (follows ? number != ownCapture : !(e.info.bounds && e.info.bounds->contains(event.location))) continue;
            event.windowNumber = number;
            // The window left behind hears of the exit before the new one receives the move.
            if (type == EventType::mouseMoved) moveOwnHover(number);
            if (isMouseDown(type)) ownCapture = number;
            if (isMouseUp(type)) ownCapture = 0;
            deliveries.push_back({ownPid, number, event});
            // Local monitors see the event first, and one that consumes it keeps it from the
            // window's handler. The delivery is recorded either way.
            if (!dispatch.runLocalMonitors(event)) e.mouseHandler(event);
            return true;
        }
    }
    if (follows) ownCapture = 0;  // the panel went away mid-drag
    return false;
}

bool SimDesktop::State::deliverToDock(Event& event) {
    const EventType type = event.type;
    // Other events pass through to what lies beneath. A release that ends an application window's
    // drag must also pass, because deliverMouse clears the capture.
    if ((type != EventType::leftMouseDown && type != EventType::leftMouseUp) || captureWindow != 0) return false;
    for (const Dock& dock : docks()) {
        if (!dock.frame.contains(event.location)) continue;
        event.windowNumber = 0;
        // Recorded for pid 0, the desktop. A click between two tiles is taken here as well, though
        // it activates nothing.
        deliveries.push_back({0, 0, event});
        runGlobalMonitors(event);
        for (const DockTile& tile : dock.tiles)
            if (type == EventType::leftMouseDown && tile.frame.contains(event.location)) activate(tile.pid);
        commit();
        return true;
    }
    return false;
}

// Starts a capture for a press of any button, while activation, raising and dragging are left to
// the left one. A target of 0 means the press hit no window and leaves nothing captured.
void SimDesktop::State::pressWindow(uint32_t target, int32_t pid, const std::optional<EdgeDrag>& grip,
                                    const Event& event) {
    captureWindow = target;
    capturePid = pid;
    titleDrag = false;
    edgeDrag.reset();
    if (target && event.type == EventType::leftMouseDown) {
        WindowRec& w = windows.at(target);
        if (activePid != pid) {
            activate(pid);
        } else if (ownKeyWindow) {
            // The program's window has the keyboard over the front application: a click in that
            // application's window activates it again, and so takes the keyboard back.
            activate(pid);
            lastActivePid.reset();
        }
        bringToFront(target);
        // An edge grip goes before the title bar, since the top edge's band reaches into it.
        // Without a grip, a window whose top is at y = 90 starts a title drag for presses above y
        // = 118.
        if (grip) edgeDrag = grip;
        else titleDrag = event.location.y < w.frame.minY() + kTitleBarHeight;
        dragLast = event.location;
    }
    commit();
}

// Works out the frame from the start of the drag, not from the previous step, so an edge stopped
// by a limit meets the pointer again when it comes back. edgeDrag must be set.
void SimDesktop::State::dragEdge(WindowRec& w, Point pointer) {
    const EdgeDrag& d = *edgeDrag;
    const Rect f = d.startFrame;
    const double dx = pointer.x - d.startPointer.x, dy = pointer.y - d.startPointer.y;
    // At least one point remains in each direction, even for a window without a minimum size.
    const double minW = std::max(w.minSize.width, 1.0), minH = std::max(w.minSize.height, 1.0);
    // The maximum is raised to the minimum when it is smaller, because std::clamp needs its lower
    // bound not to exceed the upper. 1e9 serves as no limit.
    const double maxW = w.maxSize ? std::max(w.maxSize->width, minW) : 1e9;
    const double maxH = w.maxSize ? std::max(w.maxSize->height, minH) : 1e9;
    double minX = f.minX(), maxX = f.maxX(), minY = f.minY(), maxY = f.maxY();
    // The grabbed edge follows the pointer as far as the size limits let it; the opposite edge stays.
    if (d.left) minX = std::clamp(f.minX() + dx, maxX - maxW, maxX - minW);
    // With x from 80 to 600 and a minimum width of 300, moving the pointer 400 to the left asks
    // for 200 and gets 380.
    if (d.right) maxX = std::clamp(f.maxX() + dx, minX + minW, minX + maxW);
    if (d.top) minY = std::clamp(f.minY() + dy, maxY - maxH, maxY - minH);
    if (d.bottom) maxY = std::clamp(f.maxY() + dy, minY + minH, minY + maxH);
    setFrame(w, Rect(minX, minY, maxX - minX, maxY - minY), false);
    commit();
}

// Moves the window by the step since the last drag event, unlike dragEdge, which measures from the
// press.
void SimDesktop::State::dragTitle(WindowRec& w, Point pointer) {
    const double dx = pointer.x - dragLast.x, dy = pointer.y - dragLast.y;
    // Follows the pointer even when the menu bar holds the window back, so the next step is again
    // measured from pointer to pointer.
    dragLast = pointer;
    Rect next = w.frame.offsetBy(dx, dy);
    // The window server keeps a dragged title bar below the menu bar of the display under the pointer.
    for (const ScreenRef& sc : screens) {
        // Screen frames have y up and the pointer has y down, hence the converted frame.
        if (!screenFrameAX(*sc).contains(pointer)) continue;
        const double menuBarBottom = visibleFrameAX(*sc).minY();
        // With a menu bar 25 points high at the top of the primary screen, a window dragged to y =
        // 10 is put at y = 25.
        if (next.minY() < menuBarBottom) next.origin.y = menuBarBottom;
        break;
    }
    setFrame(w, next, false);
    commit();
}

void SimDesktop::State::deliverMouse(Event& event) {
    const EventType type = event.type;
    // The program's own windows that take the mouse come first (they float above the applications); one
    // that took a press keeps the drags and the release.
    if (deliverToOwnWindow(event)) return;
    // No window of the program took this move, so the pointer is over none of them and the last
    // one hovered gets its exit call.
    if (type == EventType::mouseMoved) moveOwnHover(0);
    // The Dock floats above the applications' windows: a press on a tile brings its application forward,
    // shown again when it was hidden.
    if (deliverToDock(event)) return;

    // Drags and the release go to the window that took the press, as the window server captures the mouse.
    uint32_t target = 0;
    int32_t pid = 0;
    // The captured window may have closed during the drag; win() then finds nothing and the event
    // goes to whatever is under the pointer. A new press is routed by location too.
    const bool captured = captureWindow && win(captureWindow) && !isMouseDown(type) && type != EventType::mouseMoved;
    if (captured) {
        target = captureWindow;
        pid = capturePid;
    } else {
        target = windowAt(event.location);
        pid = target ? windows.at(target).pid : 0;
    }
    // A press on a window's edge goes to that window, also just outside it.
    std::optional<EdgeDrag> grip;
    if (type == EventType::leftMouseDown && !captured) {
        // Replaces the window found by location: just outside an edge, that would be the window
        // behind or none at all.
        if (const auto edge = edgeGripAt(event.location)) {
            target = edge->first;
            pid = windows.at(target).pid;
            grip = edge->second;
        }
    }
    // In the event itself this field names a window of the program. The application's window is
    // recorded in the Delivery.
    event.windowNumber = 0;
    // Recorded and shown to the monitors before the press changes activation or stacking.
    deliveries.push_back({pid, target, event});
    runGlobalMonitors(event);

    if (isMouseDown(type)) {
        pressWindow(target, pid, grip, event);
    } else if (type == EventType::leftMouseDragged && edgeDrag && captured) {
        dragEdge(windows.at(target), event.location);
    } else if (type == EventType::leftMouseDragged && titleDrag && captured) {
        dragTitle(windows.at(target), event.location);
    } else if (isMouseUp(type)) {
        // Does not depend on captured, so the state is cleared even when the window closed before
        // the release.
        captureWindow = 0;
        capturePid = 0;
        titleDrag = false;
        edgeDrag.reset();
    }
}

// Tries hot keys, then local monitors, then the program's key window, and last the focused window
// of the active application. Modifier changes skip the hot-key step.
void SimDesktop::State::deliverKey(Event& event) {
    if (event.type == EventType::keyDown || event.type == EventType::keyUp) {
        // Flags that carbonModifiers does not translate drop out here and cannot spoil a match.
        const std::pair<uint32_t, uint32_t> combo{event.keyCode, carbonModifiers(event.flags)};
        if (event.type == EventType::keyDown) {
            for (auto& [ref, key] : hotKeyRegistry) {
                // The modifiers must match exactly: a hot key on Command alone does not fire when
                // Shift is held too.
                if (key.keyCode != combo.first || key.modifiers != combo.second) continue;
                hotKeySwallowUp = true;
                hotKeyDownCode = event.keyCode;
                // Repeats are swallowed without another post, so holding the key fires the hot key
                // once.
                if (!event.isRepeat) postHotKey(key);
                return;
            }
            // A combination held elsewhere disappears without reaching the program or an
            // application. The program's own registrations have been checked before it.
            if (systemHotKeys.count(combo)) {
                hotKeySwallowUp = true;
                hotKeyDownCode = event.keyCode;
                return;
            }
        } else if (hotKeySwallowUp && event.keyCode == hotKeyDownCode) {
            // Matched by key code alone, so the release is swallowed even if the modifiers were
            // let go first.
            hotKeySwallowUp = false;
            return;
        }
    }
    event.windowNumber = ownKeyWindow;
    if (dispatch.runLocalMonitors(event)) return;
    if (ownKeyWindow) {
        deliveries.push_back({ownPid, ownKeyWindow, event});
        // Keys typed into the program's own window return here and do not reach the global
        // monitors.
        return;
    }
    const int32_t pid = activePid.value_or(0);
    uint32_t focused = 0;
    if (const AppRec* a = activePid ? app(*activePid) : nullptr) focused = focusedWindow(*a);
    deliveries.push_back({pid, focused, event});
    runGlobalMonitors(event);
}

void SimDesktop::State::postHotKey(const RegisteredHotKey& key) {
    // The answer is fixed at the moment of the press. A failed read gives the handlers an event
    // without an identifier instead of no event.
    const std::optional<EventHotKeyID> id = hotKeyIDReadFails ? std::nullopt : std::optional(key.id);
    // Posted to the run loop, so handlers run after the key event has been dealt with and can
    // register or unregister without disturbing the loop over the registry in deliverKey.
    post(0, [this, id] { dispatch.runHotKeyHandlers(HotKeyEvent{id}); });
}

// ---------------------------------------------------------------------------------------------------
// Hot keys

uint64_t SimHotKeys::installHandler(Handler handler) { return s_.dispatch.addHotKeyHandler(std::move(handler)); }

void SimHotKeys::removeHandler(uint64_t token) { s_.dispatch.removeHotKeyHandler(token); }

OSStatus SimHotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) {
    // Cleared first, so a refused registration leaves the caller with 0.
    ref = 0;
    ++s_.hotKeyRegisterCalls;
    if (s_.systemHotKeys.count({keyCode, modifiers})) return oserr::kEventHotKeyExists;
    for (auto& [r, key] : s_.hotKeyRegistry)
        if (key.keyCode == keyCode && key.modifiers == modifiers) return oserr::kEventHotKeyExists;
    // Reports success but stores nothing: the reference stays 0 and the combination will not fire.
    if (s_.hotKeyMode == HotKeyRegistrationMode::nullRef) return oserr::kNoErr;
    ref = s_.nextHotKeyRef++;
    s_.hotKeyRegistry[ref] = RegisteredHotKey{ref, keyCode, modifiers, id};
    return oserr::kNoErr;
}

OSStatus SimHotKeys::unregisterHotKey(HotKeyRef ref) {
    ++s_.hotKeyUnregisterCalls;
    // An unknown or already removed reference is reported as invalid, yet the call has been
    // counted.
    if (!s_.hotKeyRegistry.erase(ref)) return oserr::kEventHotKeyInvalid;
    return oserr::kNoErr;
}

// ---------------------------------------------------------------------------------------------------
// SimDesktop: input

namespace {

// Switches every enabled tap off and tells each why, as the window server does.
void disableAllTaps(SimDesktop::State& s, EventType reason) {
    Event e;
    e.type = reason;
    e.location = s.pointer;
    e.flags = s.heldFlags;
    e.timestamp = s.loop.mediaTime();
    s.dispatch.disableAllTaps(e);
}

}  // namespace

void SimDesktop::setTrusted(bool trusted, bool disableTaps) {
    State& s = *s_;
    // Taken before the field is overwritten. Taps are told when trust is actually lost, not when
    // false is set a second time.
    const bool revoked = s.trusted && !trusted;
    s.trusted = trusted;
    if (revoked && disableTaps) disableAllTaps(s, EventType::tapDisabledByUserInput);
    s.commit();
}

void SimDesktop::disableTapsByTimeout() { disableAllTaps(*s_, EventType::tapDisabledByTimeout); }

void SimDesktop::mouse(EventType type, Point location, uint64_t flags, int64_t clickCount) {
    State& s = *s_;
    // Set before the taps run, so the pointer moves even when the event is swallowed.
    s.pointer = location;
    // The button state is the hardware's: it changes whatever a tap does with the event.
    if (type == EventType::leftMouseDown) s.heldButtons |= mousebuttons::kLeft;
    if (type == EventType::leftMouseUp) s.heldButtons &= ~mousebuttons::kLeft;
    if (type == EventType::rightMouseDown) s.heldButtons |= mousebuttons::kRight;
    if (type == EventType::rightMouseUp) s.heldButtons &= ~mousebuttons::kRight;
    Event e;
    e.type = type;
    e.location = location;
    e.flags = flags;
    e.clickState = type == EventType::mouseMoved ? 0 : clickCount;
    // The simulated mouse has three buttons: its other button is the middle one.
    switch (type) {
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::rightMouseDragged: e.buttonNumber = 1; break;
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged: e.buttonNumber = 2; break;
        default: break;
    }
    e.timestamp = s.loop.mediaTime();
    if (s.dispatch.runTaps(type, e) == TapDisposition::swallow) {
        // The view still has to repaint, because the pointer and the buttons have changed.
        if (onChange) onChange();
        return;
    }
    s.deliverMouse(e);
    if (onChange) onChange();
}

void SimDesktop::flagsChanged(uint64_t flags) {
    State& s = *s_;
    // Stored ahead of the taps, so swallowing the event does not hide the modifier state from
    // currentModifierFlags.
    s.heldFlags = flags;
    Event e;
    e.type = EventType::flagsChanged;
    e.location = s.pointer;
    e.flags = flags;
    e.timestamp = s.loop.mediaTime();
    if (s.dispatch.runTaps(EventType::flagsChanged, e) == TapDisposition::swallow) return;
    s.deliverKey(e);
}

void SimDesktop::keyEvent(EventType type, uint16_t keyCode, uint64_t flags, bool isRepeat,
                          const std::string& characters) {
    State& s = *s_;
    Event e;
    e.type = type;
    e.location = s.pointer;
    e.flags = flags;
    e.keyCode = keyCode;
    e.isRepeat = isRepeat;
    e.timestamp = s.loop.mediaTime();
    e.charactersIgnoringModifiers = charactersForKeyCode(keyCode);
    // A key release carries no typed text, whatever the caller passed.
    if (type == EventType::keyDown) e.characters = characters;
    if (s.dispatch.runTaps(type, e) == TapDisposition::swallow) return;
    s.deliverKey(e);
}

// Both halves carry the same flags, and heldModifiers() stays as it was. For a registered
// combination the release is swallowed along with the press.
void SimDesktop::pressKey(uint16_t keyCode, uint64_t flags) {
    keyEvent(EventType::keyDown, keyCode, flags);
    keyEvent(EventType::keyUp, keyCode, flags);
}

uint64_t SimDesktop::heldModifiers() const { return s_->heldFlags; }
// A reference to the live list: later input appends to it and clearDeliveries empties it, so copy
// what must be kept.
const std::vector<Delivery>& SimDesktop::deliveries() const { return s_->deliveries; }
void SimDesktop::clearDeliveries() { s_->deliveries.clear(); }
size_t SimDesktop::activeTapCount() const { return s_->dispatch.enabledTapCount(); }
int SimDesktop::tapCreations() const { return s_->tapCreations; }

// Takes hot-key modifier bits, not event flags. It blocks later registrations, while a combination
// the program already holds keeps firing.
void SimDesktop::holdSystemHotKey(uint32_t keyCode, uint32_t modifiers) {
    s_->systemHotKeys.insert({keyCode, modifiers});
}
void SimDesktop::releaseSystemHotKey(uint32_t keyCode, uint32_t modifiers) {
    s_->systemHotKeys.erase({keyCode, modifiers});
}
void SimDesktop::setHotKeyRegistrationMode(HotKeyRegistrationMode mode) { s_->hotKeyMode = mode; }
void SimDesktop::setHotKeyIDReadFails(bool fails) { s_->hotKeyIDReadFails = fails; }

// Returns copies of the current registrations. Those accepted in nullRef mode are absent, since
// they were not stored.
std::vector<RegisteredHotKey> SimDesktop::registeredHotKeys() const {
    std::vector<RegisteredHotKey> out;
    for (auto& [ref, key] : s_->hotKeyRegistry) out.push_back(key);
    return out;
}

// Counts calls, including the refused ones, so it can exceed the number of registered keys.
int SimDesktop::hotKeyRegistrations() const { return s_->hotKeyRegisterCalls; }
int SimDesktop::hotKeyUnregistrations() const { return s_->hotKeyUnregisterCalls; }

}  // namespace qv::sim
