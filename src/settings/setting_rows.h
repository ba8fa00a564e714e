#pragma once
// The settings table as the loops over every option see it: one row per persisted option, in the order in
// which loading and a backup import walk them. The rows are built from the typed options of
// `AppSettings` (the settings' own sources); adding an option adds one row there.

#include <functional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qv {

class AppSettings;
class UserDefaults;

struct SettingRow {
    const char* key;
    // The stored value is a JSON document kept as data.
    bool storedAsData;
    // The backup file's settings carry the option.
    bool inBackup;
    // At start: the field takes what the loading rule makes of the store; nothing is written or called.
    std::function<void(AppSettings&, const UserDefaults&)> load;
    // What the loading rule makes of the store, through the option's setter.
    std::function<void(AppSettings&, const UserDefaults&)> assignStored;
    // The default, through the option's setter (the resets name the options they cover, in their order).
    std::function<void(AppSettings&)> resetToDefault;
    // The value in its stored form, as scripts see it.
    std::function<nlohmann::json(const AppSettings&)> dump;
    // The backup file's form of the value (rows in the backup only).
    std::function<nlohmann::json(const AppSettings&)> backup;
    // An imported value checked for its type (throws `DecodingError`), in the backup file's form.
    std::function<nlohmann::json(const nlohmann::json&)> checkBackup;
    // A checked imported value, validated and assigned through the setter (or ignored when unusable).
    std::function<void(AppSettings&, const nlohmann::json&)> applyBackup;
};

const std::vector<SettingRow>& settingRows();
const SettingRow* findSettingRow(std::string_view key);

}  // namespace qv
