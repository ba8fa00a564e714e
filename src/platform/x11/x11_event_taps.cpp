// The event taps and the program's monitors on X11.

#include "platform/x11/x11_event_taps.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

#include "platform/log.h"
#include "platform/x11/x11_input_log.h"
#include "platform/x11/x11_modifiers.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_raw_events.h"

namespace qv::x11 {

// ------------------------------------------------------------------------------------------ event taps

class X11EventTaps::Tap final : public EventTap {
public:
    Tap(X11EventTaps& taps, uint64_t id) : taps_(taps), id_(id), watch_(taps.lifetime_.watch()) {}
    ~Tap() override {
        if (watch_.expired()) return;
        taps_.tapRecs_.erase(id_);
        taps_.changed();
    }
    void setEnabled(bool enabled) override {
        if (watch_.expired()) return;
        auto it = taps_.tapRecs_.find(id_);
        if (it == taps_.tapRecs_.end()) return;
        it->second.enabled = enabled;
        taps_.changed();
    }
    bool isEnabled() const override {
        if (watch_.expired()) return false;
        auto it = taps_.tapRecs_.find(id_);
        return it != taps_.tapRecs_.end() && it->second.enabled;
    }

private:
    X11EventTaps& taps_;
    uint64_t id_;
    LifetimeScope::Watch watch_;
};

std::unique_ptr<EventTap> X11EventTaps::createTap(uint64_t eventMask, TapCallback callback) {
    if (!callback) return nullptr;
    if (!rawEvents_.available()) {
        // No permission is asked for on X: only the extension that carries raw input can be missing.
        inputLog().error("No event tap: the X server has no XInput 2 extension, so modifier drags and mouse "
                         "gestures are off.");
        return nullptr;
    }
    const uint64_t id = nextTap_++;
    tapRecs_[id] = TapRec{eventMask, std::move(callback), true};
    rawEvents_.select();
    changed();
    return std::make_unique<Tap>(*this, id);
}

bool X11EventTaps::anyEnabled() const {
    return std::any_of(tapRecs_.begin(), tapRecs_.end(), [](const auto& t) { return t.second.enabled; });
}

void X11EventTaps::deliver(EventType type, Event& event) {
    const uint64_t bit = eventMaskBit(type);
    std::vector<TapCallback> callbacks;
    for (const auto& [id, t] : tapRecs_)
        if (t.enabled && (t.mask & bit)) callbacks.push_back(t.callback);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (const TapCallback& cb : callbacks) {
        cb(type, event);
        if (watch.expired()) return;
    }
}

// ------------------------------------------------------------------------------------------- monitors

uint64_t X11Monitors::addLocalMonitor(uint64_t eventMask, LocalHandler handler) {
    // The program's own windows are the host's: it hands their events in (X11Desktop::deliverToOwnWindow).
    const uint64_t token = nextMonitor_++;
    localMonitors_[token] = {eventMask, std::move(handler)};
    return token;
}

uint64_t X11Monitors::addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) {
    const uint64_t token = nextMonitor_++;
    globalMonitors_[token] = {eventMask, std::move(handler)};
    rawEvents_.select();
    return token;
}

void X11Monitors::removeMonitor(uint64_t token) {
    globalMonitors_.erase(token);
    localMonitors_.erase(token);
}

uint64_t X11Monitors::currentModifierFlags() const {
    return flagsForXModifiers(pointer_.pointerNow().mask);
}

std::optional<uint32_t> X11Monitors::pressedMouseButtons() const {
    const uint16_t mask = pointer_.pointerNow().mask;
    uint32_t buttons = 0;
    if (mask & XCB_BUTTON_MASK_1) buttons |= mousebuttons::kLeft;
    if (mask & XCB_BUTTON_MASK_3) buttons |= mousebuttons::kRight;
    return buttons;
}

void X11Monitors::deliverGlobal(Event& event) {
    const uint64_t bit = eventMaskBit(event.type);
    std::vector<AppEventMonitors::GlobalHandler> monitors;
    for (const auto& [token, m] : globalMonitors_)
        if (m.first & bit) monitors.push_back(m.second);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (const auto& m : monitors) {
        m(event);
        if (watch.expired()) return;
    }
}

bool X11Monitors::deliverLocal(Event& event) {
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

}  // namespace qv::x11
