#pragma once
// Notification centres: the program's default centre (its own notifications and the screen-parameters
// change), the workspace centre (activation, launch, termination, Space changes, sleep, wake, session
// switches) and the distributed centre (the system appearance change). Delivery is synchronous on post.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/lifetime.h"

namespace qv {

struct Notification {
    std::string name;
    // The posting object's identity where it matters (for instance the process id of a workspace
    // notification's application); 0 when none.
    int64_t object = 0;
    nlohmann::json userInfo = nlohmann::json::object();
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
    void post(std::string name, nlohmann::json userInfo = nlohmann::json::object(), int64_t object = 0);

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
// userInfo key of workspace notifications: the application's process id.
inline constexpr const char* kWorkspaceApplicationKey = "NSWorkspaceApplicationKey";
}  // namespace notifications

}  // namespace qv
