#pragma once
// A settings world for tests: in-memory defaults, a login-item fake, a custom-layout store on a fixed
// clock, and the settings built from them on demand (after the test has put its stored values in place).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "layouts/custom_layout_store.h"
#include "platform/log.h"
#include "platform/shared/login_items.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"

namespace qv::testing {

// The system's login-item registration, with failures on demand.
class FakeLoginItems final : public LoginItems {
public:
    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<std::string> failure;  // when set, register and unregister fail with this description
    int registerCalls = 0;
    int unregisterCalls = 0;

    LoginItemStatus status() const override { return current; }
    std::optional<std::string> registerItem() override {
        ++registerCalls;
        if (failure) return failure;
        current = LoginItemStatus::enabled;
        return std::nullopt;
    }
    std::optional<std::string> unregisterItem() override {
        ++unregisterCalls;
        if (failure) return failure;
        current = LoginItemStatus::notRegistered;
        return std::nullopt;
    }
};

inline void storeJson(UserDefaults& defaults, const std::string& key, const nlohmann::json& value) {
    defaults.set(key, dataFromString(value.dump()));
}

inline std::optional<nlohmann::json> storedJson(const UserDefaults& defaults, const std::string& key) {
    auto data = defaults.data(key);
    if (!data) return std::nullopt;
    return nlohmann::json::parse(data->begin(), data->end());
}

struct SettingsWorld {
    InMemoryUserDefaults defaults;
    FakeLoginItems loginItems;
    double now = 700000000.0;
    std::unique_ptr<CustomLayoutStore> store;
    std::unique_ptr<AppSettings> settings;
    int settingsChanged = 0;
    int shortcutsChanged = 0;

    CustomLayoutStore& startStore() {
        store = std::make_unique<CustomLayoutStore>(defaults, [this] { return now; });
        // The program wires the same event: a deleted layout leaves the favourites.
        store->onLayoutDeleted = [this](const Uuid& id) {
            if (settings) settings->removeFavorite(FavoriteLayoutRef::custom(id));
        };
        return *store;
    }

    // Builds the store (unless a test built it already) and the settings, and counts their callbacks.
    AppSettings& start() {
        if (!store) startStore();
        settings = std::make_unique<AppSettings>(defaults, loginItems, *store);
        settings->onSettingsChanged = [this] { ++settingsChanged; };
        settings->onShortcutsChanged = [this] { ++shortcutsChanged; };
        return *settings;
    }
};

// Installs a capturing log sink for the life of the object.
class LogCapture {
public:
    LogCapture() : previous_(Log::sink()), sink_(std::make_shared<CapturingLogSink>()) { Log::setSink(sink_); }
    ~LogCapture() { Log::setSink(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const CapturingLogSink& sink() const { return *sink_; }
    size_t count(std::string_view category, LogLevel level) const {
        size_t n = 0;
        for (const auto& r : sink_->records())
            if (r.category == category && r.level == level) ++n;
        return n;
    }

private:
    std::shared_ptr<LogSink> previous_;
    std::shared_ptr<CapturingLogSink> sink_;
};

// Records every observer notification as "property:will" / "property:did".
struct ObservationLog {
    std::vector<std::string> events;
    void attach(ObservationRegistrar& registrar) {
        registrar.addObserver([this](std::string_view property, ObservationPhase phase) {
            events.push_back(std::string(property) + (phase == ObservationPhase::willChange ? ":will" : ":did"));
        });
    }
};

}  // namespace qv::testing
