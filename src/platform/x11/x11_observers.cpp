// Accessibility observers on X11: registrations by element and notification, delivered later.

#include "platform/x11/x11_observers.h"

#include <algorithm>

namespace qv::x11 {

class X11Observers::Observer final : public AXObserver {
public:
    Observer(X11Observers& s, std::shared_ptr<X11Observers::Rec> rec) : s_(s), rec_(std::move(rec)) {}
    ~Observer() override {
        rec_->alive = false;
        std::erase(s_.observers_, rec_);
    }
    AXError addNotification(AXElement element, const std::string& notification) override {
        if (!element) return ax::kIllegalArgument;
        if (!rec_->registrations.insert({element.id, notification}).second) return ax::kNotificationAlreadyRegistered;
        return ax::kSuccess;
    }
    AXError removeNotification(AXElement element, const std::string& notification) override {
        if (!rec_->registrations.erase({element.id, notification})) return ax::kNotificationNotRegistered;
        return ax::kSuccess;
    }

private:
    X11Observers& s_;
    std::shared_ptr<X11Observers::Rec> rec_;
};

X11Observers::~X11Observers() {
    lifetime_.end();
    for (auto& o : observers_) o->alive = false;
}

AXError X11Observers::create(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) {
    out.reset();
    if (pid <= 0 || !callback) return ax::kIllegalArgument;
    auto rec = std::make_shared<Rec>();
    rec->pid = pid;
    rec->callback = std::move(callback);
    observers_.push_back(rec);
    out = std::make_unique<Observer>(*this, std::move(rec));
    return ax::kSuccess;
}

void X11Observers::notify(int32_t pid, uint64_t elementId, const char* notification) {
    if (!pid) return;
    const AXElement app = element::application(pid);
    for (auto& o : observers_) {
        if (!o->alive || o->pid != pid) continue;
        const auto& r = o->registrations;
        if (!r.count({elementId, notification}) && !r.count({app.id, notification})) continue;
        std::weak_ptr<Rec> weak = o;
        const std::string name = notification;
        lifetime_.post(loop_, [weak, elementId, name] {
            auto rec = weak.lock();
            if (rec && rec->alive && rec->callback) rec->callback(AXElement{elementId}, name);
        });
    }
}

}  // namespace qv::x11
