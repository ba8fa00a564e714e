// Hot keys on X11 as key grabs on the root window.

#include "platform/x11/x11_hot_keys.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/keyboard_layout.h"
#include "platform/log.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_input_log.h"
#include "platform/x11/x11_modifiers.h"

namespace qv::x11 {

namespace {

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

// The shortcut text of a key code and hot-key modifiers as X11 users read it: "Ctrl+Alt+Left".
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

}  // namespace

uint64_t X11HotKeys::installHandler(Handler handler) { return dispatch_.addHotKeyHandler(std::move(handler)); }

void X11HotKeys::removeHandler(uint64_t token) { dispatch_.removeHotKeyHandler(token); }

OSStatus X11HotKeys::registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) {
    ref = 0;
    const int evdev = evdevCodeForKeyCode(static_cast<uint16_t>(keyCode));
    if (evdev < 0) return oserr::kParamErr;
    const auto keycode = static_cast<xcb_keycode_t>(evdev + 8);
    const uint16_t mods = xModifiersForHotKey(modifiers);
    for (const auto& [r, rec] : hotKeyRecs_)
        if (rec.keycode == keycode && rec.xModifiers == mods) return oserr::kEventHotKeyExists;
    const auto variants = modifiers_.lockVariants();
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (size_t i = 0; i < variants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(conn_.xcb(), 1, root_, static_cast<uint16_t>(mods | variants[i]), keycode,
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
    for (unsigned k = 0; k < X11Modifiers::kKeyCodes; ++k) {
        const uint16_t bit = modifiers_.modifierOf(static_cast<xcb_keycode_t>(k));
        if (!bit || !(mods & bit)) continue;
        ModifierProbe probe{static_cast<xcb_keycode_t>(k), bit, {}};
        for (size_t i = 0; i < variants.size(); ++i)
            probe.cookies[i] = xcb_grab_key_checked(conn_.xcb(), 1, root_, variants[i], probe.key, XCB_GRAB_MODE_ASYNC,
                                                    XCB_GRAB_MODE_ASYNC);
        probes.push_back(probe);
    }
    bool taken = false;
    for (xcb_void_cookie_t cookie : cookies)
        if (Reply<xcb_generic_error_t> error{xcb_request_check(conn_.xcb(), cookie)}) taken = true;
    std::optional<uint16_t> heldModifier;
    for (const ModifierProbe& probe : probes) {
        for (xcb_void_cookie_t cookie : probe.cookies)
            if (Reply<xcb_generic_error_t> error{xcb_request_check(conn_.xcb(), cookie)}) heldModifier = probe.bit;
        for (uint16_t lock : variants) xcb_ungrab_key(conn_.xcb(), probe.key, root_, lock);
    }
    conn_.postDrain();
    if (taken || heldModifier) {
        for (uint16_t lock : variants) xcb_ungrab_key(conn_.xcb(), keycode, root_, static_cast<uint16_t>(mods | lock));
        conn_.flush();
        const std::string shortcut = shortcutText(static_cast<uint16_t>(keyCode), modifiers);
        // X says only that another client grabs the key, never which one: the log names the key. A desktop
        // keeping keys for itself is how it is set up, not a fault of either program (the README lists what
        // each keeps): said at info level, every key held in one line.
        if (refusalsLogged_.insert({keycode, mods}).second) {
            if (heldUntold_.empty()) scope_.post(loop_, [this] { tellHeldKeys(); });
            heldUntold_.push_back(taken ? shortcut
                                        : shortcut + " (the " + std::string(modifierName(*heldModifier)) +
                                              " key itself is grabbed)");
        }
        if (onHotKeyTaken) onHotKeyTaken(shortcut);
        return oserr::kEventHotKeyExists;
    }
    ref = nextHotKey_++;
    hotKeyRecs_[ref] = HotKeyRec{keycode, mods, id};
    return oserr::kNoErr;
}

void X11HotKeys::tellHeldKeys() {
    std::string keys;
    for (const std::string& key : heldUntold_) keys += (keys.empty() ? "" : ", ") + key;
    heldUntold_.clear();
    inputLog().info(
        "The desktop keeps %{public}s: another X client grabs them (XGrabKey: BadAccess), so they stay with "
        "it and the settings show them as Reserved.",
        keys);
}

OSStatus X11HotKeys::unregisterHotKey(HotKeyRef ref) {
    auto it = hotKeyRecs_.find(ref);
    if (it == hotKeyRecs_.end()) return oserr::kEventHotKeyInvalid;
    for (uint16_t lock : modifiers_.lockVariants())
        xcb_ungrab_key(conn_.xcb(), it->second.keycode, root_, static_cast<uint16_t>(it->second.xModifiers | lock));
    conn_.flush();
    hotKeyRecs_.erase(it);
    return oserr::kNoErr;
}

bool X11HotKeys::run(xcb_keycode_t keycode, uint16_t state) {
    const uint16_t mods = state & kMatchedModifiers;
    for (const auto& [ref, rec] : hotKeyRecs_) {
        if (rec.keycode != keycode || rec.xModifiers != mods) continue;
        dispatch_.runHotKeyHandlers(HotKeyEvent{rec.id});
        return true;
    }
    return false;
}

}  // namespace qv::x11
