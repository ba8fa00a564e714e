#pragma once
// The general settings section: launch at login, appearance, interface language, crash reports, updates,
// the Backup & Reset group, the welcome tour and quitting. The backup flows run the platform's save and
// open panels and alerts (scripts and tests answer them) with the program's input handling paused.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "panel/panel_view.h"
#include "sections/section_rows.h"
#include "sections/section_services.h"
#include "sections/settings_backup.h"

namespace qv::sections {

class GeneralSettings {
public:
    explicit GeneralSettings(const SectionServices& services);

    bool backupOpen() const { return backupOpen_; }
    void toggleBackupGroup() { backupOpen_ = !backupOpen_; }
    const std::optional<std::string>& importSummary() const { return importSummary_; }
    // The summary when it came of that row's action (export: true), else nothing: what the row's button says
    // of itself, where the keyboard is back after the file panel.
    std::string summaryOf(bool exporting) const {
        return importSummary_ && summaryFromExport_ == exporting ? *importSummary_ : std::string();
    }

    void exportBackup();
    void restoreBackup();
    void confirmReset();
    void checkForUpdatesNow();
    void refreshLastCheckDate();
    void showTour();
    void quitApplication();

    // "v1.0.0 · Last checked …", or the last-check text alone without a version.
    std::string updateStatusLine() const;
    std::string lastCheckText() const;

    SettingsBackupService& backup() { return backup_; }
    SectionHostRef host() const { return host_; }

private:
    std::optional<std::filesystem::path> runModalPanel(bool save, const FilePanelSpec& spec);
    std::string text(std::string_view key, std::string_view english) const { return services_.text(key, english); }

    const SectionServices& services_;
    SettingsBackupService backup_;
    bool backupOpen_ = false;
    std::optional<std::string> importSummary_;
    bool summaryFromExport_ = false;
    std::optional<double> lastCheckDate_;
    SectionHostRef host_ = std::make_shared<SectionHost>();
    LifetimeScope lifetime_;
};

// Writes `data` to `path` through a temporary file beside it and a rename, so that a failure leaves any
// earlier file whole. Returns false when any step fails. With `defaults`, the temporary's path is kept
// under kExportTemporaryKey while it exists, so that one left by a write that never ended (the program
// killed mid-write) can be found in whatever folder the user chose and removed at the next start.
bool writeFileAtomically(const std::filesystem::path& path, const Data& data, UserDefaults* defaults = nullptr);

inline constexpr const char* kExportTemporaryKey = "settingsBackup.exportTemporaryFile";

// Removes the temporary of an export that never ended, if one was left; returns its path. Only for the
// copy of the program that holds the single-instance lock: no other can be exporting.
std::optional<std::filesystem::path> removeInterruptedExport(UserDefaults& defaults);

// The date of the last update check as the status line shows it, written in the language of
// `languageCode` ("de", "zh-Hans"): today's and yesterday's by name ("today, 8:48 PM", "gestern, 20:48"),
// counted from `now` in the local time zone, others as a medium date with a short time.
std::string formatLastCheckDate(double secondsSince2001, double nowSecondsSince2001, const std::string& languageCode);

std::unique_ptr<panel::SectionBody> makeGeneralSection(const SectionServices& services);

}  // namespace qv::sections
