/*
 * Turns the live settings into a portable JSON snapshot and back. An export runs `makeSnapshot`
 * and then `toJson`; an import runs `fromJson`, which checks the form of each value, and then
 * `applySnapshot`, which hands the values to the live settings. The loops walk `settingRows()`, so
 * a row's `inBackup` flag decides what is carried. Favourites travel beside the snapshot as a list
 * of their own.
 */
#include "settings/settings_snapshot.h"

#include "foundation/json_coding.h"
#include "settings/app_settings.h"
#include "settings/setting_rows.h"

namespace qv {

using nlohmann::json;

json AppSettingsSnapshot::toJson() const {
    // The JSON library writes NaN and infinity as null, which `fromJson` would take for an absent
    // key.
    for (const auto& [key, value] : values.items())
        if (value.is_number_float()) json_coding::finite(value.get<double>(), key.c_str());
    return values;
}

AppSettingsSnapshot AppSettingsSnapshot::fromJson(const json& j, const AppSettings& live) {
    if (!j.is_object()) throw DecodingError("Expected an object for the settings.");
    AppSettingsSnapshot s = live.makeSnapshot();
    for (const SettingRow& row : settingRows()) {
        if (!row.inBackup) continue;
        auto it = j.find(row.key);
        if (it == j.end() || it->is_null()) continue;
        s.values[row.key] = row.checkBackup(*it);
    }
    return s;
}

// ---- Between the snapshot and the live settings ---------------------------------------------------------

AppSettingsSnapshot AppSettings::makeSnapshot() const {
    AppSettingsSnapshot s;
    for (const SettingRow& row : settingRows())
        if (row.inBackup) s.values[row.key] = row.backup(*this);
    return s;
}

void AppSettings::applySnapshot(const AppSettingsSnapshot& s, const std::vector<FavoriteLayoutRef>& favorites) {
    for (const SettingRow& row : settingRows()) {
        // The favourites come beside the settings, at their place among the options.
        if (row.key == std::string_view(settings_keys::kUnifiedFavorites)) {
            applyImportedFavorites(favorites);
            continue;
        }
        if (!row.inBackup) continue;
        auto it = s.values.find(row.key);
        if (it != s.values.end() && !it->is_null()) row.applyBackup(*this, *it);
    }
}

// A custom favourite is kept only if its layout already exists, so imported layouts must be in
// place first. An empty result, even from an empty list, becomes the defaults.
void AppSettings::applyImportedFavorites(const std::vector<FavoriteLayoutRef>& favorites) {
    std::vector<FavoriteLayoutRef> kept;
    for (const auto& f : favorites)
        if (f.kind != FavoriteLayoutRef::Kind::custom || customLayouts_.containsLayout(f.id)) kept.push_back(f);
    if (kept.empty())
        for (WindowLayout l : defaultFavoriteLayouts()) kept.push_back(FavoriteLayoutRef::builtin(l));
    setUnifiedFavorites(std::move(kept));
}

}  // namespace qv
