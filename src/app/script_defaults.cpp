/*
 * Converts a script's JSON value for the defaults: null gives nothing, data-valued keys keep their
 * JSON text as bytes.
 */
#include "app/script_defaults.h"

#include "settings/settings_dump.h"

namespace qv::app {

std::optional<DefaultsValue> defaultsValueFromJson(const std::string& key, const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (isDataValuedSettingKey(key)) return DefaultsValue(dataFromString(value.dump()));
    return DefaultsValue::fromPlainJson(value);
}

}  // namespace qv::app
