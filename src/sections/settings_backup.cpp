/*
 * Turns the user's configuration into one JSON document and back. Export gathers the parts from
 * the stores the service was given; a store that is absent gives an empty list, so the document
 * has the same shape either way. Import decodes the bytes into a plain value first and writes to
 * the stores only once that has succeeded, in a fixed order: layouts, workspaces, settings with
 * favourites, language. Failures in encoding or decoding leave here as one error type carrying a
 * kind and the underlying message.
 */
#include "sections/settings_backup.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "foundation/app_log.h"
#include "foundation/json_coding.h"
#include "layouts/custom_layout_store.h"
#include "platform/shared/bundle.h"
#include "platform/run_loop.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "workspaces/workspace_store.h"

namespace qv::sections {

namespace {

using nlohmann::json;

// not shown: the error's fixed English description, for its callers and the log; the General section
// tells the user what happened in its own localized texts.
std::string describe(BackupError::Kind kind, long long version) {
    // Only the unsupported version puts `version` into its text; a cancelled choice has an empty
    // description. The return after the switch is reached only by a value outside the enumeration.
    switch (kind) {
        case BackupError::Kind::unsupportedSchemaVersion:
            return "Unsupported backup version " + std::to_string(version) + ". Update Quorvane and try again.";
        case BackupError::Kind::decodeFailed: return "The backup file is not a valid Quorvane export.";
        case BackupError::Kind::encodeFailed: return "Failed to encode your settings.";
        case BackupError::Kind::fileReadFailed: return "Could not read the selected file.";
        case BackupError::Kind::fileWriteFailed: return "Could not write the backup file.";
        case BackupError::Kind::userCancelled: return "";
    }
    return "";
}

// Throws when the key is absent, but a key holding null passes and is left to the caller's type
// check. The reference points into `object`, so the parsed document must stay alive while it is
// used.
const json& required(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw DecodingError(std::string("No value associated with key \"") + key + "\".");
    return *it;
}

}  // namespace

// `underlying` is kept for its own accessor and never becomes part of the description, which
// depends on the kind and version alone.
BackupError::BackupError(Kind kind, std::string underlying, long long version)
    : kind_(kind), underlying_(std::move(underlying)), version_(version), description_(describe(kind, version)) {}

// `settings` must be set, as it is used without a test; the other services may be null.
Data SettingsBackupService::exportSettingsBackup() const {
    try {
        json doc = json::object();
        doc["schemaVersion"] = kBackupSchemaVersion;
        // Without a clock the date is second 0, the start of 2001.
        doc["exportedAt"] = json_coding::isoDateText(s_.now ? s_.now() : 0);
        // Stays empty without a bundle or the entry. The key is written all the same, because
        // decoding refuses a document that lacks it.
        std::string version;
        if (s_.bundle)
            if (auto v = s_.bundle->infoString("CFBundleShortVersionString")) version = *v;
        doc["appVersion"] = version;
        doc["appSettings"] = s_.settings->makeSnapshot().toJson();
        json layouts = json::array();
        if (s_.customLayouts)
            for (const CustomLayout& l : s_.customLayouts->all())
                layouts.push_back(customLayoutToJson(
                    l, [](const Date& d) { return json(json_coding::isoDateText(d.secondsSince2001)); }));
        doc["customLayouts"] = std::move(layouts);
        json spaces = json::array();
        if (s_.workspaces)
            for (const auto& w : s_.workspaces->all())
                spaces.push_back(workspaces::toJson(w, workspaces::DateCoding::iso8601));
        doc["workspaces"] = std::move(spaces);
        doc["favorites"] = s_.settings->unifiedFavorites();
        doc["language"] = s_.localization ? rawValue(s_.localization->language()) : "system";
        // Keys of every object come out sorted: the document type keeps its members ordered by key.
        // Logged as exported by whoever writes it, once it is written: encoded is not yet saved.
        return dataFromString(json_coding::storedText(doc, 2));
    } catch (const BackupError&) {
        // Passed on as it is; the handler below would otherwise wrap it a second time, being an
        // exception too.
        throw;
    } catch (const std::exception& e) {
        throw BackupError(BackupError::Kind::encodeFailed, e.what());
    }
}

SettingsBackup SettingsBackupService::decodeSettingsBackup(const Data& data) const {
    SettingsBackup b;
    try {
        // Malformed text throws here and ends in the general handler below as decodeFailed.
        const json doc = json::parse(stringFromData(data));
        if (!doc.is_object()) throw DecodingError("The data isn't a backup document.");
        const json& version = required(doc, "schemaVersion");
        // Only a JSON integer will do: 1.0 and "1" are both refused.
        if (!version.is_number_integer()) throw DecodingError("schemaVersion is not an integer.");
        const long long v = version.get<long long>();
        // The narrowing cannot alter a result that is returned: the test at the end compares the
        // wide `v` and lets only kBackupSchemaVersion through.
        b.schemaVersion = static_cast<int>(v);
        b.exportedAt = json_coding::isoDateFromText(json_coding::asString(required(doc, "exportedAt"), "exportedAt"));
        b.appVersion = json_coding::asString(required(doc, "appVersion"), "appVersion");
        const json& settings = required(doc, "appSettings");
        if (!settings.is_object()) throw DecodingError("appSettings is not an object.");
        b.appSettings = AppSettingsSnapshot::fromJson(settings, *s_.settings);
        const json& layouts = required(doc, "customLayouts");
        if (!layouts.is_array()) throw DecodingError("customLayouts is not an array.");
        for (const json& l : layouts)
            b.customLayouts.push_back(customLayoutFromJson(
                l, [](const json& d) { return Date{json_coding::isoDateFromText(json_coding::asString(d, "date"))}; }));
        const json& spaces = required(doc, "workspaces");
        if (!spaces.is_array()) throw DecodingError("workspaces is not an array.");
        for (const json& w : spaces)
            b.workspaces.push_back(workspaces::workspaceFromJson(w, workspaces::DateCoding::iso8601));
        const json& favorites = required(doc, "favorites");
        if (!favorites.is_array()) throw DecodingError("favorites is not an array.");
        for (const json& f : favorites) b.favorites.push_back(f.get<FavoriteLayoutRef>());
        // The one optional key: absent or null leaves the language unset, and the import then
        // keeps the current one.
        if (const auto it = doc.find("language"); it != doc.end() && !it->is_null())
            b.language = json_coding::asString(*it, "language");
        // Tested only once the whole document has decoded: a newer file that no longer decodes is no backup.
        if (v != kBackupSchemaVersion) throw BackupError(BackupError::Kind::unsupportedSchemaVersion, "", v);
    } catch (const BackupError&) {
        // Keeps an unsupported version from being reported as decodeFailed by the next handler.
        throw;
    } catch (const std::exception& e) {
        throw BackupError(BackupError::Kind::decodeFailed, e.what());
    }
    return b;
}

ImportSummary SettingsBackupService::applySettingsBackup(const Data& data) {
    // Must stay the first step: it throws on a bad document while the stores are still untouched.
    SettingsBackup b = decodeSettingsBackup(data);
    if (CustomLayoutStore* store = s_.customLayouts) {
        // The whole list is replaced, not merged. The callbacks come after the save, so that
        // whoever listens finds the new list in place, and the hot-key callback runs even if the
        // bindings are the same as before.
        store->setAll(b.customLayouts);
        store->save();
        if (store->onChanged) store->onChanged();
        if (store->onHotkeysChanged) store->onHotkeysChanged();
    }
    if (workspaces::WorkspaceStore* store = s_.workspaces) {
        store->setAll(b.workspaces);
        store->save();
        if (store->onChanged) store->onChanged();
        if (store->onHotkeysChanged) store->onHotkeysChanged();
    }
    // After the layouts, so that favourites of the file's custom layouts stay.
    s_.settings->applySnapshot(b.appSettings, b.favorites);
    // A language name that appLanguageFromRaw does not know is passed over and the import still
    // succeeds.
    if (b.language && s_.localization)
        if (const auto language = appLanguageFromRaw(*b.language)) s_.localization->setLanguage(*language);
    // The counts are those of the decoded file, so they are 2 and 0 for a file with two layouts
    // and no workspaces, even if a store is absent.
    ImportSummary summary{b.schemaVersion, b.exportedAt, b.appVersion, b.customLayouts.size(), b.workspaces.size()};
    AppLog::app().info("Settings backup imported: %ld custom layouts, %ld workspaces.",
                       static_cast<long>(summary.customLayoutCount), static_cast<long>(summary.workspaceCount));
    return summary;
}

// No date removes the entry altogether instead of storing a placeholder, so an absent key stands
// for no remembered export.
void SettingsBackupService::rememberBackupExportDate(std::optional<double> date) {
    if (!s_.defaults) return;
    if (date) s_.defaults->set(kLastExportedAtKey, Date{*date});
    else s_.defaults->removeObject(kLastExportedAtKey);
}

}  // namespace qv::sections
