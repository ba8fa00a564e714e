// Input on X11: hot keys as key grabs on the root window, the event tap as XInput 2 raw events with a
// passive grab of the gesture modifiers and buttons, and the program's global monitors on the same stream.

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/x11/x11_input.h"

namespace qv::x11 {

namespace {

Logger& inputLog() {
    static Logger logger("input");
    return logger;
}

// Caps Lock and Num Lock change the state a key or button arrives with: every grab is made with each
// combination of them, and neither takes part in matching.
constexpr uint16_t kLock = XCB_MOD_MASK_LOCK;
constexpr uint16_t kMatchedModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

const char* keyName(uint16_t keyCode) {
    using namespace keycodes;
    switch (keyCode) {
        case kLeftArrow: return "Left";
        case kRightArrow: return "Right";
        case kUpArrow: return "Up";
        case kDownArrow: return "Down";
        case kReturn: return "Return";
        case kKeypadEnter: return "Enter";
        case kSpace: return "Space";
        case kTab: return "Tab";
        case kEscape: return "Escape";
        case kDelete: return "BackSpace";
        case kForwardDelete: return "Delete";
        case kHome: return "Home";
        case kEnd: return "End";
        case kPageUp: return "Page_Up";
        case kPageDown: return "Page_Down";
        case kF1: return "F1";
        case kF2: return "F2";
        case kF3: return "F3";
        case kF4: return "F4";
        case kF5: return "F5";
        case kF6: return "F6";
        case kF7: return "F7";
        case kF8: return "F8";
        case kF9: return "F9";
        case kF10: return "F10";
        case kF11: return "F11";
        case kF12: return "F12";
        default: return nullptr;
    }
}

// Shift, Control, Alt, Super, Caps Lock and Num Lock, by their evdev codes.
bool isModifierKey(xcb_keycode_t keycode) {
    static constexpr std::array<int, 10> kModifierCodes = {42, 54, 29, 97, 56, 100, 125, 126, 58, 69};
    return std::find(kModifierCodes.begin(), kModifierCodes.end(), int(keycode) - 8) != kModifierCodes.end();
}

}  // namespace

uint16_t xModifiersForFlags(uint64_t flags) {
    uint16_t m = 0;
    if (flags & eventflags::kShift) m |= XCB_MOD_MASK_SHIFT;
    if (flags & eventflags::kControl) m |= XCB_MOD_MASK_CONTROL;
    if (flags & eventflags::kOption) m |= XCB_MOD_MASK_1;
    if (flags & eventflags::kCommand) m |= XCB_MOD_MASK_4;
    return m;
}

uint64_t flagsForXModifiers(uint16_t state) {
    uint64_t f = 0;
    if (state & XCB_MOD_MASK_SHIFT) f |= eventflags::kShift;
    if (state & XCB_MOD_MASK_LOCK) f |= eventflags::kAlphaShift;
    if (state & XCB_MOD_MASK_CONTROL) f |= eventflags::kControl;
    if (state & XCB_MOD_MASK_1) f |= eventflags::kOption;
    if (state & XCB_MOD_MASK_4) f |= eventflags::kCommand;
    return f;
}

uint16_t xModifiersForHotKey(uint32_t mods) {
    uint16_t m = 0;
    if (mods & hotkeymods::kShift) m |= XCB_MOD_MASK_SHIFT;
    if (mods & hotkeymods::kControl) m |= XCB_MOD_MASK_CONTROL;
    if (mods & hotkeymods::kOption) m |= XCB_MOD_MASK_1;
    if (mods & hotkeymods::kCommand) m |= XCB_MOD_MASK_4;
    return m;
}

std::string shortcutText(uint16_t keyCode, uint32_t mods) {
    std::string text;
    if (mods & hotkeymods::kControl) text += "Ctrl+";
    if (mods & hotkeymods::kOption) text += "Alt+";
    if (mods & hotkeymods::kShift) text += "Shift+";
    if (mods & hotkeymods::kCommand) text += "Super+";
    if (const char* name = keyName(keyCode)) return text + name;
    static const std::unique_ptr<KeyboardLayout> us = std::make_unique<UsKeyboardLayout>();
    std::string ch = us->characterForKeyCode(keyCode).value_or("key " + std::to_string(keyCode));
    for (char& c : ch)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text + ch;
}

uint64_t X11Input::flagsFromState(uint16_t state) const { return flagsForXModifiers(state); }

std::array<uint16_t, 4> X11Input::lockVariants() const {
    return {0, kLock, numLockMask_, static_cast<uint16_t>(kLock | numLockMask_)};
}

void X11Input::readNumLockModifier() {
    // The modifier Num Lock sets is the one whose keys include the key that types Num_Lock.
    constexpr xcb_keysym_t kNumLockSym = 0xff7f;
    xcb_connection_t* c = conn_.xcb();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const uint8_t first = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    auto mapCookie = xcb_get_keyboard_mapping(c, first, count);
    auto modCookie = xcb_get_modifier_mapping(c);
    Reply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(c, mapCookie, nullptr));
    Reply<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(c, modCookie, nullptr));
    if (!map || !mods || !map->keysyms_per_keycode) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int symCount = xcb_get_keyboard_mapping_keysyms_length(map.get());
    std::set<xcb_keycode_t> numLockKeys;
    for (int i = 0; i < symCount; ++i)
        if (syms[i] == kNumLockSym) numLockKeys.insert(static_cast<xcb_keycode_t>(first + i / map->keysyms_per_keycode));
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mods.get());
    const int perModifier = mods->keycodes_per_modifier;
    for (int m = 0; m < 8; ++m)
        for (int k = 0; k < perModifier; ++k) {
            const xcb_keycode_t key = keys[m * perModifier + k];
            if (!key) continue;
            modifierOfKey_[key] = static_cast<uint16_t>(1u << m);
            if (numLockKeys.count(key)) numLockMask_ = static_cast<uint16_t>(1u << m);
        }
}

uint16_t X11Input::stateAfterKey(xcb_keycode_t keycode, uint16_t before, bool press) const {
    const uint16_t bit = modifierOfKey_[keycode];
    if (!bit) return before;
    // A lock turns on or off as its key goes down.
    if (bit == kLock || bit == numLockMask_) return press ? static_cast<uint16_t>(before ^ bit) : before;
    if (press) return static_cast<uint16_t>(before | bit);
    // Another key of the same modifier still down (both Control keys) holds it.
    for (size_t other = 0; other < keysDown_.size(); ++other)
        if (keysDown_[other] && other != keycode && modifierOfKey_[other] == bit) return before;
    return static_cast<uint16_t>(before & ~bit);
}

void X11Input::take(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            // The state is the one before the event: a modifier key's own bit changes with it.
            const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(event);
            keysDown_[e->detail] = type == XCB_KEY_PRESS;
            notePointer(Point{double(e->root_x), double(e->root_y)}, stateAfterKey(e->detail, e->state, type == XCB_KEY_PRESS));
            return;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // The state is the one before the event; the button's own bit changes with it.
            const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
            const uint16_t bit = e->detail >= 1 && e->detail <= 5 ? uint16_t(XCB_BUTTON_MASK_1 << (e->detail - 1)) : 0;
            const uint16_t mask = type == XCB_BUTTON_PRESS ? uint16_t(e->state | bit) : uint16_t(e->state & ~bit);
            notePointer(Point{double(e->root_x), double(e->root_y)}, mask);
            return;
        }
        case XCB_MOTION_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
            notePointer(Point{double(e->root_x), double(e->root_y)}, e->state);
            return;
        }
        case XCB_GE_GENERIC: {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (!xinputOpcode_ || ge->extension != xinputOpcode_) return;
            // While the program's grab is active its core events report the pointer; otherwise a raw motion
            // says the pointer moved, and the next read asks again. A key or a button changes no more than
            // the modifiers and buttons, which follow from the last answer: a chord of several keys costs
            // one query, not one per key.
            switch (ge->event_type) {
                case XCB_INPUT_RAW_KEY_PRESS:
                case XCB_INPUT_RAW_KEY_RELEASE: {
                    const auto* k = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
                    const bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
                    const auto keycode = static_cast<xcb_keycode_t>(k->detail);
                    keysDown_[keycode] = press;
                    if (pointer_) pointer_->mask = stateAfterKey(keycode, pointer_->mask, press);
                    return;
                }
                case XCB_INPUT_RAW_BUTTON_PRESS:
                case XCB_INPUT_RAW_BUTTON_RELEASE: {
                    const auto* b = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                    if (!pointer_ || b->detail < 1 || b->detail > 5) return;
                    const auto bit = static_cast<uint16_t>(XCB_BUTTON_MASK_1 << (b->detail - 1));
                    pointer_->mask = ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS ? uint16_t(pointer_->mask | bit)
                                                                                 : uint16_t(pointer_->mask & ~bit);
                    return;
                }
                case XCB_INPUT_RAW_MOTION:
                    if (!grabbedButton_) pointer_.reset();
                    return;
                default: pointer_.reset(); return;
            }
        }
        default: return;
    }
}

bool X11Input::handle(const xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & 0x7F;
    // A drag's motion held back is told before whatever the pointer or the keys did after it.
    if (grabbedMotion_ && type >= XCB_KEY_PRESS && type <= XCB_BUTTON_RELEASE) flushMotion();
    switch (type) {
        case XCB_KEY_PRESS: handleKeyPress(reinterpret_cast<const xcb_key_press_event_t*>(event)); return true;
        case XCB_KEY_RELEASE: handleKeyRelease(reinterpret_cast<const xcb_key_release_event_t*>(event)); return true;
        case XCB_BUTTON_PRESS: handleGrabbedPress(reinterpret_cast<const xcb_button_press_event_t*>(event)); return true;
        case XCB_BUTTON_RELEASE:
            handleGrabbedRelease(reinterpret_cast<const xcb_button_release_event_t*>(event));
            return true;
        case XCB_MOTION_NOTIFY: handleGrabbedMotion(reinterpret_cast<const xcb_motion_notify_event_t*>(event)); return true;
        case XCB_GE_GENERIC: {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (!xinputOpcode_ || ge->extension != xinputOpcode_) return false;
            handleRaw(ge->event_type, event);
            return true;
        }
        default: return false;
    }
}

void X11Input::begin(xcb_window_t rootWindow, uint8_t opcode) {
    root_ = rootWindow;
    xinputOpcode_ = opcode;
    readNumLockModifier();
}

void X11Input::setPointerGrabModifiers(std::vector<uint64_t> flagSets) {
    grabModifierSets_ = std::move(flagSets);
    updatePointerGrabs();
}

// ------------------------------------------------------------------------------------------- the pointer

X11Input::PointerState X11Input::pointerNow() {
    if (!pointer_) {
        Reply<xcb_query_pointer_reply_t> r(xcb_query_pointer_reply(conn_.xcb(), xcb_query_pointer(conn_.xcb(), root_), nullptr));
        conn_.countPointerQuery();
        postDrain();
        if (!r) return {};
        notePointer(Point{double(r->root_x), double(r->root_y)}, r->mask);
    }
    return *pointer_;
}

void X11Input::notePointer(Point rootPoint, uint16_t mask) {
    pointer_ = PointerState{rootPoint, mask};
    if (xiSelected_ || pointerExpiryPosted_) return;
    // Nothing would tell of the next move: the answer holds for this turn only.
    pointerExpiryPosted_ = true;
    lifetime_.post(loop_, [this] {
        pointerExpiryPosted_ = false;
        if (!xiSelected_) pointer_.reset();
    });
}

// ------------------------------------------------------------------------------------------- hot keys

uint64_t X11HotKeys::installHandler(Handler handler) {
    const uint64_t token = s_.nextHotKeyHandler_++;
    s_.hotKeyHandlers_[token] = std::move(handler);
    return token;
}

void X11HotKeys::removeHandler(uint64_t token) { s_.hotKeyHandlers_.erase(token); }

namespace {

// How X names a modifier bit of a hot key, for the log.
const char* modifierName(uint16_t bit) {
    switch (bit) {
        case XCB_MOD_MASK_SHIFT: return "Shift";
        case XCB_MOD_MASK_CONTROL: return "Ctrl";
        case XCB_MOD_MASK_1: return "Alt";
        case XCB_MOD_MASK_4: return "Super";
    }
    return "modifier";
}

}  // namespace

OSStatus X11HotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) {
    ref = 0;
    const int evdev = evdevCodeForKeyCode(static_cast<uint16_t>(keyCode));
    if (evdev < 0) return oserr::kParamErr;
    const auto keycode = static_cast<xcb_keycode_t>(evdev + 8);
    const uint16_t mods = xModifiersForHotKey(modifiers);
    for (const auto& [r, rec] : s_.hotKeyRecs_)
        if (rec.keycode == keycode && rec.xModifiers == mods) return oserr::kEventHotKeyExists;
    const auto variants = s_.lockVariants();
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (size_t i = 0; i < variants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(s_.conn_.xcb(), 1, s_.root_, static_cast<uint16_t>(mods | variants[i]), keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // A client that grabs a modifier's own key (a window manager's menu on Super alone) takes the keyboard
    // as that key goes down, and the combination's key never reaches the program: held as well. The test
    // grabs go out with the combination's and are taken down at once.
    struct ModifierProbe {
        xcb_keycode_t key;
        uint16_t bit;
        std::array<xcb_void_cookie_t, 4> cookies;
    };
    std::vector<ModifierProbe> probes;
    for (unsigned k = 0; k < s_.modifierOfKey_.size(); ++k) {
        const uint16_t bit = s_.modifierOfKey_[k];
        if (!bit || !(mods & bit)) continue;
        ModifierProbe probe{static_cast<xcb_keycode_t>(k), bit, {}};
        for (size_t i = 0; i < variants.size(); ++i)
            probe.cookies[i] = xcb_grab_key_checked(s_.conn_.xcb(), 1, s_.root_, variants[i], probe.key, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC);
        probes.push_back(probe);
    }
    bool taken = false;
    for (xcb_void_cookie_t cookie : cookies)
        if (Reply<xcb_generic_error_t> error{xcb_request_check(s_.conn_.xcb(), cookie)}) taken = true;
    std::optional<uint16_t> heldModifier;
    for (const ModifierProbe& probe : probes) {
        for (xcb_void_cookie_t cookie : probe.cookies)
            if (Reply<xcb_generic_error_t> error{xcb_request_check(s_.conn_.xcb(), cookie)}) heldModifier = probe.bit;
        for (uint16_t lock : variants) xcb_ungrab_key(s_.conn_.xcb(), probe.key, s_.root_, lock);
    }
    s_.postDrain();
    if (taken || heldModifier) {
        for (uint16_t lock : variants) xcb_ungrab_key(s_.conn_.xcb(), keycode, s_.root_, static_cast<uint16_t>(mods | lock));
        s_.flush();
        const std::string shortcut = shortcutText(static_cast<uint16_t>(keyCode), modifiers);
        // X says only that another client grabs the key, never which one: the log names the key.
        if (s_.refusalsLogged_.insert({keycode, mods}).second) {
            if (taken)
                inputLog().error("%{public}s is grabbed by another X client (XGrabKey on keycode %d: BadAccess); it stays "
                                 "with that client.",
                                 shortcut, static_cast<int>(keycode));
            else
                inputLog().error("%{public}s cannot reach the program: another X client grabs the %{public}s key itself "
                                 "(XGrabKey: BadAccess) and takes the keyboard whenever it is pressed.",
                                 shortcut, modifierName(*heldModifier));
        }
        if (s_.onHotKeyTaken) s_.onHotKeyTaken(shortcut);
        return oserr::kEventHotKeyExists;
    }
    ref = s_.nextHotKey_++;
    s_.hotKeyRecs_[ref] = X11Input::HotKeyRec{keycode, mods, id};
    return oserr::kNoErr;
}

OSStatus X11HotKeys::unregisterHotKey(HotKeyRef ref) {
    auto it = s_.hotKeyRecs_.find(ref);
    if (it == s_.hotKeyRecs_.end()) return oserr::kEventHotKeyInvalid;
    for (uint16_t lock : s_.lockVariants())
        xcb_ungrab_key(s_.conn_.xcb(), it->second.keycode, s_.root_, static_cast<uint16_t>(it->second.xModifiers | lock));
    s_.flush();
    s_.hotKeyRecs_.erase(it);
    return oserr::kNoErr;
}

void X11Input::handleKeyPress(const xcb_key_press_event_t* e) {
    // The press that starts the grab came as a raw event too; the ones after it come only here.
    if (keyGrabKey_)
        deliverKey(e->detail, true, PointerState{Point{double(e->root_x), double(e->root_y)},
                                                 stateAfterKey(e->detail, e->state, true)});
    else
        keyGrabKey_ = e->detail;
    runHotKey(e->detail, e->state);
}

void X11Input::handleKeyRelease(const xcb_key_release_event_t* e) {
    if (!keyGrabKey_) return;
    // A modifier let go before the hot key's own key is known by this event alone; without it the program
    // would take the modifier for still held.
    deliverKey(e->detail, false, PointerState{Point{double(e->root_x), double(e->root_y)},
                                              stateAfterKey(e->detail, e->state, false)});
    if (e->detail == *keyGrabKey_) keyGrabKey_.reset();
}

bool X11Input::runHotKey(xcb_keycode_t keycode, uint16_t state) {
    const uint16_t mods = state & kMatchedModifiers;
    for (const auto& [ref, rec] : hotKeyRecs_) {
        if (rec.keycode != keycode || rec.xModifiers != mods) continue;
        const HotKeyEvent event{rec.id};
        // The newest handler is asked first; "not handled" passes the press on.
        std::vector<HotKeys::Handler> handlers;
        for (const auto& [token, h] : hotKeyHandlers_) handlers.push_back(h);
        for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
            if (*it && (*it)(event) != oserr::kEventNotHandled) break;
        return true;
    }
    return false;
}

bool X11Input::deliverToOwnWindow(Event& event) {
    // A hot key reaches one of the program's windows only while that window holds the keyboard grabbed,
    // which stops the server from running key grabs: it is still the hot key's, as anywhere else.
    if (event.type == EventType::keyDown || event.type == EventType::keyUp) {
        const int evdev = evdevCodeForKeyCode(event.keyCode);
        const auto keycode = static_cast<xcb_keycode_t>(evdev + 8);
        if (evdev >= 0 && event.type == EventType::keyDown && !event.isRepeat &&
            runHotKey(keycode, xModifiersForFlags(event.flags))) {
            hotKeyDownOnOwnWindow_ = keycode;
            return true;
        }
        if (evdev >= 0 && hotKeyDownOnOwnWindow_ == keycode) {
            if (event.type == EventType::keyUp) hotKeyDownOnOwnWindow_.reset();
            return true;
        }
    }
    // Newest first, like nested handlers: the innermost sees the event first, and a monitor that consumes
    // it stops the others. A monitor may remove others (or itself) while it runs.
    const uint64_t bit = eventMaskBit(event.type);
    std::vector<uint64_t> tokens;
    for (auto it = localMonitors_.rbegin(); it != localMonitors_.rend(); ++it)
        if (it->second.first & bit) tokens.push_back(it->first);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (uint64_t token : tokens) {
        const auto it = localMonitors_.find(token);
        if (it == localMonitors_.end()) continue;
        const AppEventMonitors::LocalHandler handler = it->second.second;
        if (handler && handler(event)) return true;
        if (watch.expired()) return true;
    }
    return false;
}

// ------------------------------------------------------------------------------------------ event tap

class X11Tap final : public EventTap {
public:
    X11Tap(X11Input& s, uint64_t id) : s_(s), id_(id), watch_(s.lifetime_.watch()) {}
    ~X11Tap() override {
        if (watch_.expired()) return;
        s_.tapRecs_.erase(id_);
        s_.updatePointerGrabs();
    }
    void setEnabled(bool enabled) override {
        if (watch_.expired()) return;
        auto it = s_.tapRecs_.find(id_);
        if (it == s_.tapRecs_.end()) return;
        it->second.enabled = enabled;
        s_.updatePointerGrabs();
    }
    bool isEnabled() const override {
        if (watch_.expired()) return false;
        auto it = s_.tapRecs_.find(id_);
        return it != s_.tapRecs_.end() && it->second.enabled;
    }

private:
    X11Input& s_;
    uint64_t id_;
    LifetimeScope::Watch watch_;
};

std::unique_ptr<EventTap> X11EventTaps::createTap(uint64_t eventMask, TapCallback callback) {
    if (!callback) return nullptr;
    if (!s_.xinputOpcode_) {
        inputLog().error("The X server has no XInput 2: no event tap.");
        return nullptr;
    }
    const uint64_t id = s_.nextTap_++;
    s_.tapRecs_[id] = X11Input::TapRec{eventMask, std::move(callback), true};
    s_.selectRawEvents();
    s_.updatePointerGrabs();
    return std::make_unique<X11Tap>(s_, id);
}

bool X11Input::anyTapEnabled() const {
    return std::any_of(tapRecs_.begin(), tapRecs_.end(), [](const auto& t) { return t.second.enabled; });
}

void X11Input::selectRawEvents() {
    if (xiSelected_ || !xinputOpcode_) return;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    xcb_input_xi_select_events(conn_.xcb(), root_, 1, &mask.head);
    flush();
    xiSelected_ = true;
}

void X11Input::updatePointerGrabs() {
    std::vector<std::pair<uint16_t, uint8_t>> wanted;
    if (anyTapEnabled())
        for (uint64_t flags : grabModifierSets_) {
            const uint16_t mods = xModifiersForFlags(flags);
            if (!mods) continue;  // a bare button belongs to the window under it
            for (uint8_t button : {uint8_t{1}, uint8_t{3}}) wanted.emplace_back(mods, button);
        }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted == grabbed_) return;
    for (auto [mods, button] : grabbed_)
        for (uint16_t lock : lockVariants())
            xcb_ungrab_button(conn_.xcb(), button, root_, static_cast<uint16_t>(mods | lock));
    struct Asked {
        uint16_t mods;
        uint8_t button;
        std::array<xcb_void_cookie_t, 4> cookies;
    };
    std::vector<Asked> asked;
    for (auto [mods, button] : wanted) {
        Asked a{mods, button, {}};
        const auto variants = lockVariants();
        for (size_t i = 0; i < variants.size(); ++i)
            a.cookies[i] = xcb_grab_button_checked(
                conn_.xcb(), 0, root_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, button, static_cast<uint16_t>(mods | variants[i]));
        asked.push_back(a);
    }
    // The first answer waits for all of them: one round trip for the whole set. A press another client
    // already grabs on the root (a window manager that keeps Alt-drags for itself) goes to that client, and
    // the program's drag never starts: the log says so once, in X's terms.
    for (const Asked& a : asked) {
        bool held = false;
        for (xcb_void_cookie_t cookie : a.cookies)
            if (Reply<xcb_generic_error_t> error{xcb_request_check(conn_.xcb(), cookie)}) held = true;
        if (!held || !heldPressesLogged_.insert({a.mods, a.button}).second) continue;
        std::string press;
        for (uint16_t bit : {uint16_t(XCB_MOD_MASK_CONTROL), uint16_t(XCB_MOD_MASK_1), uint16_t(XCB_MOD_MASK_SHIFT),
                             uint16_t(XCB_MOD_MASK_4)})
            if (a.mods & bit) press += std::string(modifierName(bit)) + "+";
        inputLog().error("%{public}sbutton %d is grabbed by another X client (XGrabButton on the root: BadAccess); "
                         "that client keeps the drag, and the program's drag with it does not start.",
                         press, static_cast<int>(a.button));
    }
    if (!asked.empty()) postDrain();
    grabbed_ = std::move(wanted);
    flush();
}

bool X11Input::isGrabbedPress(uint8_t button, uint16_t state) const {
    const uint16_t mods = state & kMatchedModifiers;
    return std::any_of(grabbed_.begin(), grabbed_.end(), [&](const auto& g) { return g.first == mods && g.second == button; });
}

void X11Input::deliverTap(EventType type, Event& event) {
    event.type = type;
    const uint64_t bit = eventMaskBit(type);
    std::vector<TapCallback> callbacks;
    for (const auto& [id, t] : tapRecs_)
        if (t.enabled && (t.mask & bit)) callbacks.push_back(t.callback);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (const TapCallback& cb : callbacks) {
        cb(type, event);
        if (watch.expired()) return;
    }
    // Global monitors watch what goes to other programs.
    if (isOwnWindowEvent_ && isOwnWindowEvent_(event)) return;
    std::vector<AppEventMonitors::GlobalHandler> monitors;
    for (const auto& [token, m] : globalMonitors_)
        if (m.first & bit) monitors.push_back(m.second);
    for (const auto& m : monitors) {
        m(event);
        if (watch.expired()) return;
    }
}

void X11Input::flushMotion() {
    if (grabbedMotion_) {
        const PointerState m = *grabbedMotion_;
        grabbedMotion_.reset();
        Event ev;
        ev.location = m.root;
        ev.flags = flagsFromState(m.mask);
        ev.timestamp = loop_.mediaTime();
        ev.buttonNumber = grabbedButton_ == 1 ? 0 : grabbedButton_ == 3 ? 1 : 2;
        const EventType type = grabbedButton_ == 1   ? EventType::leftMouseDragged
                               : grabbedButton_ == 3 ? EventType::rightMouseDragged
                                                    : EventType::otherMouseDragged;
        deliverTap(type, ev);
        return;
    }
    if (!motionPending_) return;
    motionPending_ = false;
    const PointerState p = pointerNow();
    Event ev;
    ev.location = p.root;
    ev.flags = flagsFromState(p.mask);
    ev.timestamp = loop_.mediaTime();
    clicks_.moved(ev.location);
    EventType type = EventType::mouseMoved;
    if (buttonsDown_ & 1) {
        type = EventType::leftMouseDragged;
    } else if (buttonsDown_ & 4) {
        type = EventType::rightMouseDragged;
        ev.buttonNumber = 1;
    } else if (buttonsDown_ & 2) {
        type = EventType::otherMouseDragged;
        ev.buttonNumber = 2;
    }
    deliverTap(type, ev);
}

int64_t ClickCounter::press(uint8_t button, Point at, double now) {
    const bool again = lastButton_ == button && now - lastTime_ < 0.5 && !strayed_ && near(at);
    count_ = again ? count_ + 1 : 1;
    lastTime_ = now;
    lastButton_ = button;
    lastPoint_ = at;
    strayed_ = false;
    return count_;
}

void ClickCounter::moved(Point at) {
    if (!near(at)) strayed_ = true;
}

void X11Input::handleGrabbedPress(const xcb_button_press_event_t* e) {
    // A press of a grabbed modifier and button: the program's before anyone else's.
    if (e->detail < 1 || e->detail > 3) return;  // the wheel, turned while a grab holds
    Event ev;
    ev.location = Point{static_cast<double>(e->root_x), static_cast<double>(e->root_y)};
    ev.flags = flagsFromState(e->state);
    ev.buttonNumber = e->detail == 1 ? 0 : e->detail == 3 ? 1 : 2;
    ev.timestamp = loop_.mediaTime();
    ev.clickState = clicks_.press(e->detail, ev.location, ev.timestamp);
    buttonsDown_ |= static_cast<uint8_t>(1u << (e->detail - 1));
    // A second button pressed while the first one's grab holds comes here too; the grab, and the
    // drag it reports, stay the first button's until every button is up.
    if (!grabbedButtons_) grabbedButton_ = e->detail;
    grabbedButtons_ |= static_cast<uint8_t>(1u << (e->detail - 1));
    const EventType t = e->detail == 1   ? EventType::leftMouseDown
                        : e->detail == 3 ? EventType::rightMouseDown
                                         : EventType::otherMouseDown;
    deliverTap(t, ev);
}

void X11Input::handleGrabbedMotion(const xcb_motion_notify_event_t* e) {
    if (!grabbedButtons_) return;
    motionPending_ = false;  // this position is newer than any raw motion before it
    const Point at{static_cast<double>(e->root_x), static_cast<double>(e->root_y)};
    clicks_.moved(at);
    // The window follows the latest: every motion before it in this dispatch would be written over at once.
    grabbedMotion_ = PointerState{at, e->state};
}

void X11Input::handleGrabbedRelease(const xcb_button_release_event_t* e) {
    if (e->detail < 1 || e->detail > 3) return;
    const auto bit = static_cast<uint8_t>(1u << (e->detail - 1));
    if (!(grabbedButtons_ & bit)) return;
    grabbedButtons_ &= static_cast<uint8_t>(~bit);
    buttonsDown_ &= static_cast<uint8_t>(~bit);
    // The grab ends with the last button up; a drag goes on with a button still held.
    if (!grabbedButtons_)
        grabbedButton_ = 0;
    else if (e->detail == grabbedButton_)
        grabbedButton_ = (grabbedButtons_ & 1) ? 1 : (grabbedButtons_ & 4) ? 3 : 2;
    Event ev;
    ev.location = Point{static_cast<double>(e->root_x), static_cast<double>(e->root_y)};
    ev.flags = flagsFromState(e->state);
    ev.timestamp = loop_.mediaTime();
    ev.clickState = clicks_.count();
    clicks_.moved(ev.location);
    ev.buttonNumber = e->detail == 1 ? 0 : e->detail == 3 ? 1 : 2;
    const EventType type = e->detail == 1   ? EventType::leftMouseUp
                           : e->detail == 3 ? EventType::rightMouseUp
                                            : EventType::otherMouseUp;
    deliverTap(type, ev);
}

void X11Input::handleRaw(uint16_t type, const void* raw) {
    // While a grab of the program's is active, its core events report the pointer.
    if (grabbedButtons_ && type != XCB_INPUT_RAW_KEY_PRESS && type != XCB_INPUT_RAW_KEY_RELEASE) return;
    if (type == XCB_INPUT_RAW_MOTION) {
        motionPending_ = true;  // many motions in a row become one event with the latest position
        return;
    }
    flushMotion();
    if (type == XCB_INPUT_RAW_BUTTON_PRESS || type == XCB_INPUT_RAW_BUTTON_RELEASE) {
        const auto* e = static_cast<const xcb_input_raw_button_press_event_t*>(raw);
        const uint32_t button = e->detail;
        if (button > 3) return;  // the wheel's buttons and beyond
        const bool press = type == XCB_INPUT_RAW_BUTTON_PRESS;
        // Another client's warp moves the pointer without a raw motion, so a press with no motion since the
        // last position known may be somewhere else: it asks where the pointer is (one query, as a press
        // after a motion costs), and its release takes that answer. A press one of the program's grabs takes
        // comes again as the grab's own button event, which says where and with which modifiers, and which
        // the server sends with the raw one: taken in first (what has come, without waiting), it answers.
        if (press) {
            pointer_.reset();
            const xcb_timestamp_t time = e->time;
            conn_.waitForEvent(0.0, [&](const xcb_generic_event_t* event) {
                if ((event->response_type & 0x7F) != XCB_BUTTON_PRESS) return false;
                const auto* grabbed = reinterpret_cast<const xcb_button_press_event_t*>(event);
                return grabbed->detail == button && grabbed->time == time;
            });
        }
        const PointerState p = pointerNow();
        const uint16_t stateBefore = p.mask;
        if (press) {
            // A grabbed press arrives as the grab's own button event, with the state it began with.
            if (isGrabbedPress(static_cast<uint8_t>(button), stateBefore)) return;
            buttonsDown_ |= static_cast<uint8_t>(1u << (button - 1));
        } else {
            buttonsDown_ &= static_cast<uint8_t>(~(1u << (button - 1)));
        }
        Event ev;
        ev.location = p.root;
        ev.flags = flagsFromState(p.mask);
        ev.buttonNumber = button == 1 ? 0 : button == 3 ? 1 : 2;
        ev.timestamp = loop_.mediaTime();
        ev.clickState = press ? clicks_.press(static_cast<uint8_t>(button), ev.location, ev.timestamp) : clicks_.count();
        if (!press) clicks_.moved(ev.location);
        EventType t;
        if (button == 1) t = press ? EventType::leftMouseDown : EventType::leftMouseUp;
        else if (button == 3) t = press ? EventType::rightMouseDown : EventType::rightMouseUp;
        else t = press ? EventType::otherMouseDown : EventType::otherMouseUp;
        deliverTap(t, ev);
        return;
    }
    if (type == XCB_INPUT_RAW_KEY_PRESS || type == XCB_INPUT_RAW_KEY_RELEASE) {
        const auto* e = static_cast<const xcb_input_raw_key_press_event_t*>(raw);
        // The server sends raw key events only while no grab of the program's holds the keyboard: should
        // the grab's last release have been missed, this says it is over.
        keyGrabKey_.reset();
        deliverKey(static_cast<xcb_keycode_t>(e->detail), type == XCB_INPUT_RAW_KEY_PRESS, pointerNow());
    }
}

void X11Input::deliverKey(xcb_keycode_t keycode, bool press, const PointerState& p) {
    Event ev;
    ev.location = p.root;
    ev.flags = flagsFromState(p.mask);
    ev.timestamp = loop_.mediaTime();
    // Modifier keys change the flags; others are key downs and ups.
    if (isModifierKey(keycode)) {
        deliverTap(EventType::flagsChanged, ev);
        return;
    }
    const std::optional<uint16_t> code = keyCodeForEvdevCode(int(keycode) - 8);
    if (!code) return;
    ev.keyCode = *code;
    deliverTap(press ? EventType::keyDown : EventType::keyUp, ev);
}

// ------------------------------------------------------------------------------------------- monitors

uint64_t X11Monitors::addLocalMonitor(uint64_t eventMask, LocalHandler handler) {
    // The program's own windows are the host's: it hands their events in (X11Desktop::deliverToOwnWindow).
    const uint64_t token = s_.nextMonitor_++;
    s_.localMonitors_[token] = {eventMask, std::move(handler)};
    return token;
}

uint64_t X11Monitors::addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) {
    const uint64_t token = s_.nextMonitor_++;
    s_.globalMonitors_[token] = {eventMask, std::move(handler)};
    s_.selectRawEvents();
    return token;
}

void X11Monitors::removeMonitor(uint64_t token) {
    s_.globalMonitors_.erase(token);
    s_.localMonitors_.erase(token);
}

uint64_t X11Monitors::currentModifierFlags() const {
    return flagsForXModifiers(s_.pointerNow().mask);
}

std::optional<uint32_t> X11Monitors::pressedMouseButtons() const {
    const uint16_t mask = s_.pointerNow().mask;
    uint32_t buttons = 0;
    if (mask & XCB_BUTTON_MASK_1) buttons |= mousebuttons::kLeft;
    if (mask & XCB_BUTTON_MASK_3) buttons |= mousebuttons::kRight;
    return buttons;
}

}  // namespace qv::x11
