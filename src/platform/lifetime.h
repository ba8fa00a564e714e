#pragma once
// Work posted to the run loop and callbacks handed to others belong to the object they serve and are
// dropped with it. Two forms, one idiom:
//   - an object owned through `std::shared_ptr` binds with `weakBind(weak_from_this(), &T::method)`: the
//     callback runs the method while the object lives (keeping it alive for the call) and does nothing after;
//   - any other object keeps a `LifetimeScope` member (a context object) and posts or binds through it:
//     once the scope is destroyed, pending posts are dropped and bound callbacks do nothing.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/run_loop.h"

namespace qv {

// `f(object, args...)` while `weak` still reaches the object; nothing once it is gone.
template <typename T, typename F>
auto weakBind(std::weak_ptr<T> weak, F f) {
    return [weak = std::move(weak), f = std::move(f)](auto&&... args) {
        if (auto self = weak.lock()) std::invoke(f, *self, std::forward<decltype(args)>(args)...);
    };
}

// The same for a callback that answers: `f(object, args...)` while the object lives, `whenGone` afterwards.
template <typename T, typename F, typename R>
auto weakBind(std::weak_ptr<T> weak, F f, R whenGone) {
    return [weak = std::move(weak), f = std::move(f), whenGone = std::move(whenGone)](auto&&... args) -> R {
        if (auto self = weak.lock()) return std::invoke(f, *self, std::forward<decltype(args)>(args)...);
        return whenGone;
    };
}

class LifetimeScope {
public:
    LifetimeScope() = default;
    LifetimeScope(const LifetimeScope&) = delete;
    LifetimeScope& operator=(const LifetimeScope&) = delete;

    // Watches the scope: `expired()` turns true when it is destroyed (a handler may destroy its owner).
    class Watch {
    public:
        Watch() = default;  // of no scope: expired
        bool expired() const { return token_.expired(); }

    private:
        friend class LifetimeScope;
        explicit Watch(std::weak_ptr<const char> token) : token_(std::move(token)) {}
        std::weak_ptr<const char> token_;
    };
    Watch watch() const { return Watch(token_); }

    // `f(args...)` while the scope lives; nothing afterwards.
    template <typename F>
    auto bind(F f) const {
        return [watch = watch(), f = std::move(f)](auto&&... args) {
            if (!watch.expired()) f(std::forward<decltype(args)>(args)...);
        };
    }

    // Ends the scope before it is destroyed, for an owner whose destructor must silence its callbacks before
    // taking its parts down.
    void end() { token_.reset(); }

    // Runs `work` on a later turn of `loop` unless the scope is gone by then.
    void post(RunLoop& loop, std::function<void()> work) const { loop.async(bind(std::move(work))); }
    // The same after `delay` seconds; the returned item can still cancel it.
    WorkItemHandle postAfter(RunLoop& loop, double delay, std::function<void()> work) const {
        return loop.asyncAfter(delay, bind(std::move(work)));
    }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

}  // namespace qv
