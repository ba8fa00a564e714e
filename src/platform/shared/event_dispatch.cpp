/*
 * Delivers input events to registered taps, monitors and hot-key handlers while letting those
 * callbacks change the registrations. Each run copies the list's shared pointers into a Round,
 * tests a handler's flags just before calling it, and after a callback that lets the round go on
 * checks through a lifetime watch that the dispatcher still exists. Removal therefore has two
 * halves: a flag that running rounds see, and erasure from the list that later rounds copy.
 */
#include "platform/shared/event_dispatch.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {
// A type numbered 64 or above has no bit in the 64-bit mask, so the range is tested first and such
// an event matches no handler.
bool wants(uint64_t mask, EventType type) { return static_cast<uint32_t>(type) < 64 && (mask & eventMaskBit(type)); }
}  // namespace

// The handle shares ownership of its handler with the list, so the flags stay readable after the
// dispatcher is gone. The dispatcher itself is held only by reference and may be used only while
// the watch has not expired.
class EventDispatch::Tap final : public EventTap {
public:
    Tap(EventDispatch& dispatch, std::shared_ptr<Handler> handler)
        : dispatch_(dispatch), watch_(dispatch.lifetime_.watch()), handler_(std::move(handler)) {}
    ~Tap() override {
        // Flagged before it is erased, because a round in progress holds its own pointer and would
        // still call the tap otherwise.
        handler_->removed = true;
        if (!watch_.expired()) dispatch_.removeTap(handler_);
    }
    void setEnabled(bool enabled) override {
        if (handler_->removed || handler_->enabled == enabled) return;
        handler_->enabled = enabled;
        if (!watch_.expired()) dispatch_.tapsChanged();
    }
    bool isEnabled() const override { return !handler_->removed && handler_->enabled; }

private:
    EventDispatch& dispatch_;
    LifetimeScope::Watch watch_;
    std::shared_ptr<Handler> handler_;
};

// Up to 8 handlers go into the inline array and a ninth moves the whole list to the vector. Only
// one of the two is filled, and operator[] picks it by the same size test.
EventDispatch::Round::Round(const Handlers& list) : size_(list.size()) {
    if (size_ <= kInline) std::copy(list.begin(), list.end(), inline_.begin());
    else overflow_ = list;
}

// Flagging the taps makes handles that outlive the dispatcher report themselves disabled and
// ignore setEnabled.
EventDispatch::~EventDispatch() {
    for (auto& t : taps_) t->removed = true;
    for (auto& m : monitors_) m->removed = true;
    for (auto& h : hotKeyHandlers_) h->removed = true;
}

std::unique_ptr<EventTap> EventDispatch::addTap(uint64_t eventMask, TapCallback callback) {
    auto handler = std::make_shared<Handler>();
    handler->token = nextToken_++;
    handler->mask = eventMask;
    handler->tap = std::move(callback);
    // Taps go in at the front and are walked forwards, while monitors are appended and local ones
    // walked backwards; changing one side alone would reverse who hears an event first.
    taps_.insert(taps_.begin(), handler);
    tapsChanged();
    return std::make_unique<Tap>(*this, std::move(handler));
}

void EventDispatch::removeTap(const std::shared_ptr<Handler>& tap) {
    std::erase(taps_, tap);
    tapsChanged();
}

void EventDispatch::tapsChanged() const {
    if (onTapsChange) onTapsChange();
}

uint64_t EventDispatch::addLocalMonitor(uint64_t eventMask, AppEventMonitors::LocalHandler handler) {
    Handler m;
    m.mask = eventMask;
    m.local = std::move(handler);
    return addMonitor(std::move(m));
}

uint64_t EventDispatch::addGlobalMonitor(uint64_t eventMask, AppEventMonitors::GlobalHandler handler) {
    Handler m;
    m.mask = eventMask;
    m.global = std::move(handler);
    return addMonitor(std::move(m));
}

uint64_t EventDispatch::addMonitor(Handler monitor) {
    // Taps, monitors and hot-key handlers draw from one counter, so a token of one kind matches
    // nothing in another kind's list.
    monitor.token = nextToken_++;
    monitors_.push_back(std::make_shared<Handler>(std::move(monitor)));
    return monitors_.back()->token;
}

void EventDispatch::removeMonitor(uint64_t token) {
    for (auto& m : monitors_)
        if (m->token == token) m->removed = true;
    std::erase_if(monitors_, [&](const auto& m) { return m->token == token; });
}

uint64_t EventDispatch::addHotKeyHandler(HotKeys::Handler handler) {
    auto h = std::make_shared<Handler>();
    h->token = nextToken_++;
    h->hotKey = std::move(handler);
    hotKeyHandlers_.push_back(h);
    return h->token;
}

void EventDispatch::removeHotKeyHandler(uint64_t token) {
    for (auto& h : hotKeyHandlers_)
        if (h->token == token) h->removed = true;
    std::erase_if(hotKeyHandlers_, [&](const auto& h) { return h->token == token; });
}

// The event is passed by reference through the whole round, so a tap's change to it is seen by the
// taps after it and by the caller.
TapDisposition EventDispatch::runTaps(EventType type, Event& event) {
    const Round round(taps_);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (size_t i = 0; i < round.size(); ++i) {
        Handler& t = round[i];
        if (t.removed || !t.enabled || !wants(t.mask, type)) continue;
        if (t.tap(type, event) == TapDisposition::swallow) return TapDisposition::swallow;
        // The callback may have destroyed this object. The round and the watch are locals and
        // remain usable, but no member may be touched from here on.
        if (watch.expired()) return TapDisposition::pass;
    }
    return TapDisposition::pass;
}

bool EventDispatch::runLocalMonitors(const Event& event) {
    const Round round(monitors_);
    const LifetimeScope::Watch watch = lifetime_.watch();
    // Counts down without the unsigned index wrapping: three handlers are visited as 2, 1, 0, and
    // an empty round is not entered.
    for (size_t i = round.size(); i-- > 0;) {
        Handler& m = round[i];
        if (m.removed || !m.local || !wants(m.mask, event.type)) continue;
        if (m.local(event)) return true;
        if (watch.expired()) return true;
    }
    return false;
}

void EventDispatch::runGlobalMonitors(const Event& event) {
    const Round round(monitors_);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (size_t i = 0; i < round.size(); ++i) {
        Handler& m = round[i];
        if (m.removed || !m.global || !wants(m.mask, event.type)) continue;
        m.global(event);
        if (watch.expired()) return;
    }
}

void EventDispatch::runHotKeyHandlers(const HotKeyEvent& event) {
    const Round round(hotKeyHandlers_);
    const LifetimeScope::Watch watch = lifetime_.watch();
    // "Not handled" passes the press on.
    for (size_t i = round.size(); i-- > 0;) {
        Handler& h = round[i];
        if (h.removed || !h.hotKey) continue;
        // Any result other than kEventNotHandled ends the round, an error code included.
        if (h.hotKey(event) != oserr::kEventNotHandled) return;
        if (watch.expired()) return;
    }
}

// Masks are not consulted: each enabled tap is told, whatever events it asked for.
void EventDispatch::disableAllTaps(Event event) {
    const Round round(taps_);
    const LifetimeScope::Watch watch = lifetime_.watch();
    for (size_t i = 0; i < round.size(); ++i) {
        Handler& t = round[i];
        if (t.removed || !t.enabled) continue;
        // Cleared before the call, so that a tap which enables itself again from its callback
        // stays enabled.
        t.enabled = false;
        // A fresh copy for each tap keeps one tap's changes from reaching the next.
        Event told = event;
        t.tap(event.type, told);
        if (watch.expired()) return;
    }
    tapsChanged();
}

size_t EventDispatch::enabledTapCount() const {
    return static_cast<size_t>(
        std::count_if(taps_.begin(), taps_.end(), [](const auto& t) { return t->enabled && !t->removed; }));
}

}  // namespace qv
