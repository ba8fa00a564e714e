// Accessibility observers on X11: registrations by element and notification, delivered later.

#include "platform/x11/x11_observers.h"

#include <algorithm>

namespace qv::x11 {

// The backend's list holds a plain pointer to rec_, so the record must stay at one address from
// construction until the destructor takes it out.
class X11Observers::Observer final : public AXObserver {
public:
    Observer(X11Observers& s, int32_t pid, AXObserverCallback callback) : s_(s), owner_(s.lifetime_.watch()) {
        rec_.pid = pid;
        rec_.callback = std::move(callback);
        s_.observers_.push_back(&rec_);
    }
    ~Observer() override {
        // An observer may be given up after the backend that made it.
        if (!owner_.expired()) std::erase(s_.observers_, &rec_);
    }
    AXError addNotification(AXElement element, const std::string& notification) override {
        if (!element) return ax::kIllegalArgument;
        // The element and notification form one key: the same pair again changes nothing and is
        // reported, while another notification on that element is a new registration.
        if (!rec_.registrations.insert({element.id, notification}).second) return ax::kNotificationAlreadyRegistered;
        return ax::kSuccess;
    }
    AXError removeNotification(AXElement element, const std::string& notification) override {
        if (!rec_.registrations.erase({element.id, notification})) return ax::kNotificationNotRegistered;
        return ax::kSuccess;
    }

private:
    X11Observers& s_;
    LifetimeScope::Watch owner_;
    X11Observers::Rec rec_;
};

// Observers still held elsewhere see their watch expire and leave observers_ alone when they are
// destroyed.
X11Observers::~X11Observers() { lifetime_.end(); }

// `out` is emptied before the arguments are checked, so a refused call also gives up the observer
// it held.
AXError X11Observers::create(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) {
    out.reset();
    if (pid <= 0 || !callback) return ax::kIllegalArgument;
    out = std::make_unique<Observer>(*this, pid, std::move(callback));
    return ax::kSuccess;
}

// A registration on the application's element hears the notification for any element of that pid,
// and the callback is given the element it happened on, not the application. An observer
// registered on both still gets one delivery, as the two are tested together.
void X11Observers::notify(int32_t pid, uint64_t elementId, const char* notification) {
    if (!pid) return;
    const AXElement app = element::application(pid);
    for (Rec* o : observers_) {
        if (o->pid != pid) continue;
        const auto& r = o->registrations;
        if (!r.count({elementId, notification}) && !r.count({app.id, notification})) continue;
        // Delivery comes after this call has returned, when the caller's characters may be gone,
        // so the closure carries its own string.
        const std::string name = notification;
        // The callback is copied before it runs: it may give up its own observer.
        lifetime_.post(loop_, o->scope.bind([o, elementId, name] {
            const AXObserverCallback callback = o->callback;
            callback(AXElement{elementId}, name);
        }));
    }
}

}  // namespace qv::x11
