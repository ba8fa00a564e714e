#pragma once
// Hot keys on X11: key grabs on the root window, each made in every lock state, by the core protocol and by
// XInput 2 alike. Private to src/platform/x11.

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/shared/event_dispatch.h"

namespace qv::x11 {

class X11Connection;
class X11Modifiers;

class X11HotKeys final : public HotKeys {
public:
    X11HotKeys(RunLoop& loop, X11Connection& conn, const X11Modifiers& modifiers, EventDispatch& dispatch)
        : loop_(loop), conn_(conn), modifiers_(modifiers), dispatch_(dispatch) {}
    // Once the connection is open: the root the keys are grabbed on, and whether the server has XInput 2
    // (its version asked on this connection).
    void begin(xcb_window_t root, bool xinput2) {
        root_ = root;
        xinput2_ = xinput2;
    }

    uint64_t installHandler(Handler handler) override;
    void removeHandler(uint64_t token) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) override;
    OSStatus unregisterHotKey(HotKeyRef ref) override;
    bool logsRefusals() const override { return true; }
    bool systemHoldsStandardCommands() const override { return false; }

    // Runs the hot key matching an X key code and modifier state; whether one did.
    bool run(xcb_keycode_t keycode, uint16_t state);

    // Told when a hot key cannot be registered because another client grabs it; the text names it.
    std::function<void(const std::string&)> onHotKeyTaken;

private:
    struct HotKeyRec {
        xcb_keycode_t keycode = 0;
        uint16_t xModifiers = 0;
        EventHotKeyID id;
    };

    // The grabs of one key in every lock state, sent and not yet answered.
    struct KeyGrabs {
        std::optional<xcb_input_xi_passive_grab_device_cookie_t> xinput;
        std::array<xcb_void_cookie_t, 4> core{};
    };
    KeyGrabs grabKey(xcb_keycode_t keycode, uint16_t mods, const std::array<uint16_t, 4>& variants);
    // Whether another client holds the key in some lock state: the answers, waited for.
    bool refused(const KeyGrabs& grabs);
    // Says the keys refused since it was last said, in one line.
    void tellHeldKeys();
    // Lets go of the grabs of `keycode` with `mods` in every lock state, both kinds.
    void ungrab(xcb_keycode_t keycode, uint16_t mods);

    RunLoop& loop_;
    X11Connection& conn_;
    const X11Modifiers& modifiers_;
    // Who hears a press, as the taps and monitors hear their events.
    EventDispatch& dispatch_;
    xcb_window_t root_ = 0;
    bool xinput2_ = false;
    std::map<HotKeyRef, HotKeyRec> hotKeyRecs_;
    HotKeyRef nextHotKey_ = 1;
    // The combinations (keycode, X modifiers) whose refusal is in the log already: said once a run.
    std::set<std::pair<xcb_keycode_t, uint16_t>> refusalsLogged_;
    // Refused and not yet in the log: a desktop's stock bindings hold several of the defaults, which the
    // hot-key manager registers one after the other, and they are said together once it is done.
    std::vector<std::string> heldUntold_;
    LifetimeScope scope_;
};

}  // namespace qv::x11
