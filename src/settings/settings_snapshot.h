#pragma once
// A portable copy of the options the backup file carries, each under its key in the backup file's form:
// enumerations as raw-value strings, sets as string arrays, maps keyed by raw values. Applying one validates
// every value, so a damaged or hand-edited file never puts an unknown case into the settings.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

class AppSettings;

struct AppSettingsSnapshot {
    // Every carried option by its key (a swipe without action as "", a gesture without action as null).
    nlohmann::json values = nlohmann::json::object();

    friend bool operator==(const AppSettingsSnapshot&, const AppSettingsSnapshot&) = default;

    // Every carried key, always. Throws `EncodingError` for a number that is not finite.
    nlohmann::json toJson() const;
    // Lenient key by key: a key that is absent or null takes the value `live` holds now; a value of the
    // wrong JSON type throws `DecodingError`; unknown keys are ignored.
    static AppSettingsSnapshot fromJson(const nlohmann::json& json, const AppSettings& live);
};

}  // namespace qv
