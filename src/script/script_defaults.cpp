/*
 * Converts one JSON value to a user-defaults value, testing for null first so that it yields
 * nothing even under a data-valued key.
 */
#include "script/script_defaults.h"

#include "foundation/json_coding.h"
#include "settings/settings_dump.h"

namespace qv::app {

std::optional<DefaultsValue> defaultsValueFromJson(const std::string& key, const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (isDataValuedSettingKey(key)) return DefaultsValue(dataFromString(json_coding::storedText(value)));
    return DefaultsValue::fromPlainJson(value);
}

}  // namespace qv::app
