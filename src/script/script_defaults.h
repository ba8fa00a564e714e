#pragma once
// Turning a script's plain JSON into user-defaults values. Keys the settings model stores as data (a
// JSON document in a data blob) take the document itself; every other key takes a plain value.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/shared/user_defaults.h"

namespace qv::app {

// Nothing when the value has no user-defaults form (null, or an object under a key that is not data).
std::optional<DefaultsValue> defaultsValueFromJson(const std::string& key, const nlohmann::json& value);

}  // namespace qv::app
