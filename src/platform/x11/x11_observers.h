#pragma once
// The X11 backend's accessibility observers: what each registered for, and the notifications the model of
// the clients tells them, each delivered on a later turn of the main queue; and the identities of the
// elements they are told of. Private to src/platform/x11.

#include <xcb/xcb.h>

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

// Element identities: the kind in the top bits, the window or process below.
namespace element {
inline constexpr uint64_t kSystemWide = 1;
inline constexpr uint64_t kWindowTag = 1ull << 40;
inline constexpr uint64_t kApplicationTag = 2ull << 40;
inline constexpr uint64_t kCloseButtonTag = 3ull << 40;
inline constexpr uint64_t kTagMask = 0xFFull << 40;
inline AXElement window(xcb_window_t w) { return AXElement{kWindowTag | w}; }
inline AXElement application(int32_t pid) { return AXElement{kApplicationTag | static_cast<uint32_t>(pid)}; }
inline AXElement closeButton(xcb_window_t w) { return AXElement{kCloseButtonTag | w}; }
inline uint64_t tagOf(AXElement e) { return e.id & kTagMask; }
// What an element of a window (or its close button) or of an application names below its kind.
inline xcb_window_t windowOf(AXElement e) { return static_cast<xcb_window_t>(e.id & 0xFFFFFFFFu); }
inline int32_t pidOf(AXElement e) { return static_cast<int32_t>(e.id & 0xFFFFFFFFu); }
}  // namespace element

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
    class Observer;  // the handle create() gives out, which owns its Rec
    struct Rec {
        int32_t pid = 0;
        AXObserverCallback callback;
        std::set<std::pair<uint64_t, std::string>> registrations;
        // Ends with the observer: a delivery still on its way to it is dropped.
        LifetimeScope scope;
    };

    RunLoop& loop_;
    std::vector<Rec*> observers_;  // the live observers' records
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
