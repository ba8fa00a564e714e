#include "settings/settings_dump.h"

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "settings/setting_rows.h"

namespace qv {

using nlohmann::json;

json dumpSettings(const AppSettings& settings) {
    json out = json::object();
    for (const SettingRow& row : settingRows()) out[row.key] = row.dump(settings);
    return out;
}

namespace {

// The program's store with one key holding the new raw value, read-only: loading rules that fall back to
// legacy keys or look at other keys see them as they would at start.
class OneKeyOverlay final : public UserDefaults {
public:
    OneKeyOverlay(const UserDefaults& store, std::string key, std::optional<DefaultsValue> value)
        : store_(store), key_(std::move(key)), value_(std::move(value)) {}

    std::optional<DefaultsValue> object(const std::string& key) const override {
        return key == key_ ? value_ : store_.object(key);
    }
    void set(const std::string&, DefaultsValue) override {}
    void removeObject(const std::string&) override {}
    std::vector<std::string> keys() const override {
        auto out = store_.keys();
        std::erase(out, key_);
        if (value_) out.push_back(key_);
        return out;
    }

private:
    const UserDefaults& store_;
    std::string key_;
    std::optional<DefaultsValue> value_;
};

}  // namespace

bool assignSetting(AppSettings& settings, const std::string& key, const json& value) {
    const SettingRow* row = findSettingRow(key);
    if (!row) return false;
    std::optional<DefaultsValue> raw;
    if (row->storedAsData) {
        if (!value.is_null()) raw = DefaultsValue(dataFromString(json_coding::storedText(value)));
    } else {
        raw = DefaultsValue::fromPlainJson(value);
    }
    row->assignStored(settings, OneKeyOverlay(settings.defaults(), key, std::move(raw)));
    return true;
}

bool isDataValuedSettingKey(const std::string& key) {
    if (const SettingRow* row = findSettingRow(key)) return row->storedAsData;
    // The stores beside the settings keep their documents as data too.
    return key == "customLayouts.v1" || key == "workspaces.v1";
}

}  // namespace qv
