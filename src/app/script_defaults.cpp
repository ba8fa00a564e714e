#include "app/script_defaults.h"

#include <array>
#include <string_view>

namespace qv::app {

bool isDataValuedDefaultsKey(const std::string& key) {
    static constexpr std::array<std::string_view, 5> kDataKeys{
        "keyboardShortcuts", "mouseGestureBindings", "unifiedFavorites.v1", "customLayouts.v1", "workspaces.v1"};
    for (auto k : kDataKeys)
        if (k == key) return true;
    return false;
}

std::optional<DefaultsValue> defaultsValueFromJson(const std::string& key, const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (isDataValuedDefaultsKey(key)) return DefaultsValue(dataFromString(value.dump()));
    return DefaultsValue::fromPlainJson(value);
}

}  // namespace qv::app
