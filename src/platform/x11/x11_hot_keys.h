#pragma once
// Hot keys on X11: key grabs on the root window, each made in every lock state. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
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
    // Once the connection is open: the root the keys are grabbed on.
    void begin(xcb_window_t root) { root_ = root; }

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

    // Says the keys refused since it was last said, in one line.
    void tellHeldKeys();

    RunLoop& loop_;
    X11Connection& conn_;
    const X11Modifiers& modifiers_;
    // Who hears a press, as the taps and monitors hear their events.
    EventDispatch& dispatch_;
    xcb_window_t root_ = 0;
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
