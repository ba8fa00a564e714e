#pragma once
// The X11 backend's accessibility observers: what each registered for, and the notifications the model of
// the clients tells them, each delivered on a later turn of the main queue. Private to src/platform/x11.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/accessibility.h"
#include "platform/lifetime.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

class X11Observers {
public:
    explicit X11Observers(RunLoop& loop) : loop_(loop) {}
    ~X11Observers();
    X11Observers(const X11Observers&) = delete;
    X11Observers& operator=(const X11Observers&) = delete;

    // An observer of the application `pid`.
    AXError create(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out);
    // Tells the observers of `pid` registered for the element, or for the whole application, of a notification.
    void notify(int32_t pid, uint64_t elementId, const char* notification);

private:
    friend class X11Observer;
    struct Rec {
        int32_t pid = 0;
        AXObserverCallback callback;
        std::set<std::pair<uint64_t, std::string>> registrations;
        bool alive = true;
    };

    RunLoop& loop_;
    std::vector<std::shared_ptr<Rec>> observers_;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
