#pragma once
// Notification centres: the program's default centre (its own notifications and the screen-parameters
// change), the workspace centre (activation, launch, termination, Space changes, sleep, wake, session
// switches) and the distributed centre (the system appearance change). Delivery is synchronous on post.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/lifetime.h"

namespace qv {

// What a notification carries besides its name. Each name carries one kind, said beside the name; an observer
// handed another kind (a script's notify step posts any name with any kind) ignores the notification.
namespace notice {
// A workspace notification's application.
struct Application {
    int32_t pid = 0;
    bool operator==(const Application&) const = default;
};
// The program's own requests: an action by its raw value, a custom layout or a workspace by its identifier
// (a UUID's text).
struct Action {
    std::string rawValue;
    bool operator==(const Action&) const = default;
};
struct Layout {
    std::string id;
    bool operator==(const Layout&) const = default;
};
struct Workspace {
    std::string id;
    bool operator==(const Workspace&) const = default;
};
}  // namespace notice

using NotificationPayload =
    std::variant<std::monostate, notice::Application, notice::Action, notice::Layout, notice::Workspace>;

struct Notification {
    std::string name;
    // The posting object's identity where it matters (for instance the process id of a workspace
    // notification's application); 0 when none.
    int64_t object = 0;
    NotificationPayload payload;

    // The payload when it is of kind T; nothing otherwise.
    template <class T>
    const T* payloadAs() const {
        return std::get_if<T>(&payload);
    }
};

class NotificationCenter;

// Removes its observation when destroyed.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter& center, LifetimeScope::Watch centerWatch, uint64_t id)
        : center_(&center), centerWatch_(std::move(centerWatch)), id_(id) {}
    ObserverToken(ObserverToken&& o) noexcept { *this = std::move(o); }
    ObserverToken& operator=(ObserverToken&& o) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }

    void reset();
    explicit operator bool() const { return id_ != 0; }

private:
    NotificationCenter* center_ = nullptr;
    LifetimeScope::Watch centerWatch_;
    uint64_t id_ = 0;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    using Handler = std::function<void(const Notification&)>;

    // An empty name observes every notification.
    [[nodiscard]] ObserverToken addObserver(std::string name, Handler handler);
    void post(const Notification& notification);
    void post(std::string name, NotificationPayload payload = {}, int64_t object = 0);

    void removeObserver(uint64_t id);
    size_t observerCount() const { return observers_.size(); }

private:
    struct Entry {
        uint64_t id;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> observers_;
    uint64_t nextId_ = 1;
    LifetimeScope scope_;
};

// Names the platform posts.
namespace notifications {
inline constexpr const char* kScreenParametersChanged = "NSApplicationDidChangeScreenParametersNotification";
// An application's activation, launch and termination carry it (notice::Application).
inline constexpr const char* kWorkspaceDidActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* kWorkspaceDidLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* kWorkspaceDidTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* kWorkspaceActiveSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* kWorkspaceWillSleep = "NSWorkspaceWillSleepNotification";
inline constexpr const char* kWorkspaceDidWake = "NSWorkspaceDidWakeNotification";
inline constexpr const char* kWorkspaceSessionDidResignActive = "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* kWorkspaceSessionDidBecomeActive = "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* kApplicationDidResignActive = "NSApplicationDidResignActiveNotification";
// A window of the program lost the keyboard; the notification's object is its window number.
inline constexpr const char* kWindowDidResignKey = "NSWindowDidResignKeyNotification";
inline constexpr const char* kInterfaceThemeChanged = "AppleInterfaceThemeChangedNotification";
// The keyboard's layout changed: a key may type, and be named by, another character now.
inline constexpr const char* kKeyboardLayoutChanged = "KeyboardLayoutChangedNotification";
}  // namespace notifications

}  // namespace qv
