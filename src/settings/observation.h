#pragma once
// How views and other readers learn of changes to an observable object's properties: an observer hears
// "will change" before and "did change" after every real change of a property, by the property's name.
// An assignment of an equal value is no change and notifies nobody.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class ObservationPhase { willChange, didChange };

class ObservationRegistrar {
public:
    using Observer = std::function<void(std::string_view property, ObservationPhase phase)>;

    uint64_t addObserver(Observer observer) {
        const uint64_t id = nextId_++;
        observers_.push_back({id, std::move(observer)});
        return id;
    }
    void removeObserver(uint64_t id) {
        std::erase_if(observers_, [id](const Entry& e) { return e.id == id; });
    }
    size_t observerCount() const { return observers_.size(); }

    void willChange(std::string_view property) const { notify(property, ObservationPhase::willChange); }
    void didChange(std::string_view property) const { notify(property, ObservationPhase::didChange); }

    // Runs `mutation` between the two notifications.
    template <typename F>
    void withMutation(std::string_view property, F&& mutation) const {
        willChange(property);
        mutation();
        didChange(property);
    }

private:
    struct Entry {
        uint64_t id;
        Observer observer;
    };
    void notify(std::string_view property, ObservationPhase phase) const {
        // A copy, so an observer may add or remove observers while being told.
        const auto snapshot = observers_;
        for (const auto& e : snapshot) e.observer(property, phase);
    }

    std::vector<Entry> observers_;
    uint64_t nextId_ = 1;
};

}  // namespace qv
