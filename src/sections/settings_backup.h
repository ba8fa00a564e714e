#pragma once
// The settings backup file: one JSON document with the settings snapshot, the favourites, the custom
// layouts, the workspaces and the interface language, written pretty-printed with sorted keys and ISO 8601
// dates. Reading refuses anything that is not a whole document of schema version 1 before a thing
// changes; an import then replaces the lists and the options and cannot fail part-way.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/favorite_layout_ref.h"
#include "layouts/custom_layout.h"
#include "platform/shared/user_defaults.h"
#include "settings/settings_snapshot.h"
#include "workspaces/workspace_model.h"

namespace qv {
class AppSettings;
class Bundle;
class CustomLayoutStore;
class LocalizationManager;
namespace workspaces {
class WorkspaceStore;
}
}  // namespace qv

namespace qv::sections {

inline constexpr const char* kLastExportedAtKey = "settingsBackup.lastExportedAt";
inline constexpr const char* kBackupFileName = "Quorvane-Settings.json";
inline constexpr int kBackupSchemaVersion = 1;

class BackupError : public std::exception {
public:
    enum class Kind {
        unsupportedSchemaVersion,
        decodeFailed,
        encodeFailed,
        fileReadFailed,
        fileWriteFailed,
        userCancelled
    };
    BackupError(Kind kind, std::string underlying, long long version = 0);
    Kind kind() const { return kind_; }
    long long version() const { return version_; }
    const std::string& underlying() const { return underlying_; }
    // The fixed English description the error reports.
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string underlying_;
    long long version_;
    std::string description_;
};

struct SettingsBackup {
    int schemaVersion = kBackupSchemaVersion;
    double exportedAt = 0;  // seconds since 2001-01-01
    std::string appVersion;
    AppSettingsSnapshot appSettings;
    std::vector<CustomLayout> customLayouts;
    std::vector<workspaces::Workspace> workspaces;
    std::vector<FavoriteLayoutRef> favorites;
    std::optional<std::string> language;
};

struct ImportSummary {
    int schemaVersion = 0;
    double exportedAt = 0;
    std::string appVersion;
    size_t customLayoutCount = 0;
    size_t workspaceCount = 0;
};

class SettingsBackupService {
public:
    struct Services {
        AppSettings* settings = nullptr;
        CustomLayoutStore* customLayouts = nullptr;
        workspaces::WorkspaceStore* workspaces = nullptr;
        LocalizationManager* localization = nullptr;
        const Bundle* bundle = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<double()> now;  // seconds since 2001
    };
    explicit SettingsBackupService(Services services) : s_(std::move(services)) {}

    // Throws `BackupError` (encodeFailed).
    Data exportSettingsBackup() const;
    // Throws `BackupError` (decodeFailed, unsupportedSchemaVersion).
    SettingsBackup decodeSettingsBackup(const Data& data) const;
    // Decodes (throwing before anything changes), then applies.
    ImportSummary applySettingsBackup(const Data& data);
    void rememberBackupExportDate(std::optional<double> date);

private:
    Services s_;
};

}  // namespace qv::sections
