#pragma once
// The settings as scripts see them: every persisted option under its user-defaults key in its stored form,
// and assignment of a raw stored value through the model (so the option's callbacks fire).

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qv {

class AppSettings;

// {KEY: value, …} for every persisted option, as the model holds it now: sets as sorted arrays of raw
// names, an optional action as its raw value or "", data-valued keys as their JSON document.
nlohmann::json dumpSettings(const AppSettings& settings);

// Reads `value` as the stored value of `key` would be read at start (defaults, repairs, migrations) and
// assigns the result through the option's setter. False, and nothing changed, for a key that is no option.
bool assignSetting(AppSettings& settings, const std::string& key, const nlohmann::json& value);

// Keys whose stored value is a JSON document kept as data.
bool isDataValuedSettingKey(const std::string& key);

}  // namespace qv
