// Hot keys on X11 as key grabs on the root window.

#include "platform/x11/x11_hot_keys.h"

#include <xcb/xinput.h>

#include <array>
#include <cstdlib>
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
    // The XInput 2 grab first, then the core ones: the newer, a core grab is the one a press activates.
    const KeyGrabs grabs = grabKey(keycode, mods, variants);
    // A client that grabs a modifier's own key (a window manager's menu on Super alone) takes the keyboard
    // as that key goes down, and the combination's key never reaches the program: held as well. The test
    // grabs go out with the combination's and are taken down at once.
    struct ModifierProbe {
        xcb_keycode_t key;
        uint16_t bit;
        KeyGrabs grabs;
    };
    std::vector<ModifierProbe> probes;
    for (unsigned k = 0; k < X11Modifiers::kKeyCodes; ++k) {
        const uint16_t bit = modifiers_.modifierOf(static_cast<xcb_keycode_t>(k));
        if (!bit || !(mods & bit)) continue;
        probes.push_back({static_cast<xcb_keycode_t>(k), bit, grabKey(static_cast<xcb_keycode_t>(k), 0, variants)});
    }
    const bool taken = refused(grabs);
    std::optional<uint16_t> heldModifier;
    for (const ModifierProbe& probe : probes) {
        if (refused(probe.grabs)) heldModifier = probe.bit;
        ungrab(probe.key, 0);
    }
    conn_.postDrain();
    if (taken || heldModifier) {
        ungrab(keycode, mods);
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

// Another client's XInput 2 grab of a key (a window manager of mutter's line grabs its keys so) does not clash
// with a core grab of it, nor a core one with an XInput 2 one, and the server hands a press to the newest
// passive grab that matches, of either kind. So each key is held by both: the XInput 2 grab fails for the
// lock states another client holds that way (its reply lists them), the core grabs for those held by core
// grabs, and a client that asks for the key later is refused it whichever way it asks, as a window manager
// started after the program is. The XInput 2 grab delivers nothing: the core grab made after it is the one a
// press activates, and the press reaches the dispatcher as the core event it reads.
X11HotKeys::KeyGrabs X11HotKeys::grabKey(xcb_keycode_t keycode, uint16_t mods,
                                         const std::array<uint16_t, 4>& variants) {
    KeyGrabs grabs;
    if (xinput2_) {
        std::array<uint32_t, 4> states{};
        for (size_t i = 0; i < variants.size(); ++i) states[i] = static_cast<uint16_t>(mods | variants[i]);
        const uint32_t deliverNothing = 0;
        grabs.xinput = xcb_input_xi_passive_grab_device(
            conn_.xcb(), XCB_CURRENT_TIME, root_, XCB_CURSOR_NONE, keycode, XCB_INPUT_DEVICE_ALL_MASTER,
            static_cast<uint16_t>(states.size()), 1, XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
            XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &deliverNothing, states.data());
    }
    for (size_t i = 0; i < variants.size(); ++i)
        grabs.core[i] = xcb_grab_key_checked(conn_.xcb(), 1, root_, static_cast<uint16_t>(mods | variants[i]), keycode,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    return grabs;
}

bool X11HotKeys::refused(const KeyGrabs& grabs) {
    bool refused = false;
    for (xcb_void_cookie_t cookie : grabs.core)
        if (Reply<xcb_generic_error_t> error{xcb_request_check(conn_.xcb(), cookie)}) refused = true;
    if (grabs.xinput) {
        xcb_generic_error_t* failure = nullptr;
        Reply<xcb_input_xi_passive_grab_device_reply_t> reply(
            xcb_input_xi_passive_grab_device_reply(conn_.xcb(), *grabs.xinput, &failure));
        // A server that refuses the request outright holds nothing of another client's: the core grabs speak.
        std::free(failure);
        if (reply && reply->num_modifiers > 0) refused = true;
    }
    return refused;
}

void X11HotKeys::ungrab(xcb_keycode_t keycode, uint16_t mods) {
    const auto variants = modifiers_.lockVariants();
    if (xinput2_) {
        std::array<uint32_t, 4> states{};
        for (size_t i = 0; i < variants.size(); ++i) states[i] = static_cast<uint16_t>(mods | variants[i]);
        xcb_input_xi_passive_ungrab_device(conn_.xcb(), root_, keycode, XCB_INPUT_DEVICE_ALL_MASTER,
                                           static_cast<uint16_t>(states.size()), XCB_INPUT_GRAB_TYPE_KEYCODE,
                                           states.data());
    }
    for (uint16_t lock : variants) xcb_ungrab_key(conn_.xcb(), keycode, root_, static_cast<uint16_t>(mods | lock));
}

void X11HotKeys::tellHeldKeys() {
    std::string keys;
    for (const std::string& key : heldUntold_) keys += (keys.empty() ? "" : ", ") + key;
    heldUntold_.clear();
    inputLog().info(
        "The desktop keeps %{public}s: another X client grabs them (BadAccess), so they stay with "
        "it and the settings show them as Reserved.",
        keys);
}

OSStatus X11HotKeys::unregisterHotKey(HotKeyRef ref) {
    auto it = hotKeyRecs_.find(ref);
    if (it == hotKeyRecs_.end()) return oserr::kEventHotKeyInvalid;
    ungrab(it->second.keycode, it->second.xModifiers);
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
