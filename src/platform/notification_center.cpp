/*
 * Delivers notifications synchronously to handlers registered by name, in order of registration;
 * an empty name receives every notification. Registering returns a token that holds the observer's
 * id, and resetting the token removes that observer. Tokens and a running `post` both watch the
 * centre's lifetime scope, so either can outlast the centre without touching it.
 */
#include "platform/notification_center.h"

#include <algorithm>
#include <utility>

namespace qv {

// Gives up its own registration before taking over the other's. Clearing the source's id leaves it
// empty, so its later reset cannot remove the observer; the self-check prevents an assignment to
// itself from dropping the registration.
ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
    if (this != &o) {
        reset();
        center_ = std::exchange(o.center_, nullptr);
        centerWatch_ = std::move(o.centerWatch_);
        id_ = std::exchange(o.id_, 0);
    }
    return *this;
}

// An id of 0 marks an empty token, which makes repeated calls harmless. `center_` is a plain
// pointer, so it is used only while the watch says the centre exists.
void ObserverToken::reset() {
    if (id_ == 0) return;
    if (!centerWatch_.expired()) center_->removeObserver(id_);
    id_ = 0;
    center_ = nullptr;
    centerWatch_ = {};
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::addObserver(std::string name, Handler handler) {
    const uint64_t id = nextId_++;
    // The handler is shared so that a snapshot in `post` can keep it alive after its entry is
    // erased.
    observers_.push_back({id, std::move(name), std::make_shared<Handler>(std::move(handler))});
    return ObserverToken(*this, scope_.watch(), id);
}

void NotificationCenter::removeObserver(uint64_t id) {
    std::erase_if(observers_, [id](const Entry& e) { return e.id == id; });
}

void NotificationCenter::post(const Notification& notification) {
    // Observers may add or remove observers while being notified: deliver to a snapshot, skipping any
    // that were removed meanwhile.
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> targets;
    // Observers added during delivery are not in the snapshot and first hear the next post.
    for (const auto& e : observers_)
        if (e.name.empty() || e.name == notification.name) targets.emplace_back(e.id, e.handler);
    // A handler may also destroy the centre itself; stop delivering then.
    const LifetimeScope::Watch alive = scope_.watch();
    for (auto& [id, handler] : targets) {
        // Must come before `observers_` is read, since that member is gone once a handler has
        // destroyed the centre.
        if (alive.expired()) return;
        const bool stillObserving =
            std::any_of(observers_.begin(), observers_.end(), [id = id](const Entry& e) { return e.id == id; });
        if (stillObserving) (*handler)(notification);
    }
}

void NotificationCenter::post(std::string name, NotificationPayload payload, int64_t object) {
    post(Notification{std::move(name), object, std::move(payload)});
}

}  // namespace qv
