/*
 * Builds the rows of the general settings section and carries out what they trigger: backup export
 * and restore, the reset, update checks, the tour and quitting. makeGeneralSection creates one
 * GeneralSettings, shared by the row closures, which read its state when asked and call its
 * methods when clicked. Export and restore both go through runModalPanel and leave their outcome
 * in one summary string, with a flag telling which of the two set it. An export records its
 * temporary file's path in the defaults while writing, and removeInterruptedExport reads that
 * record back later. The last check date is cached, then formatted through ICU for the status
 * line.
 */
#include "sections/general_section.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <ctime>
#include <system_error>
#include <unistd.h>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include "foundation/app_log.h"
#include "platform/shared/bundle.h"
#include "platform/shared/files.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::sections {

namespace {

// Wait between asking for an update check and reading its date again, as the request itself hands
// back no result to show.
constexpr double kLastCheckRefreshDelay = 1.2;

}  // namespace

// The replacing itself is done by replaceFileDurably, which reports the temporary's path through
// the callback. Without `defaults` the callback does nothing and the write goes ahead unrecorded.
bool writeFileAtomically(const std::filesystem::path& path, const Data& data, UserDefaults* defaults) {
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    bool noted = false;
    const bool ok = replaceFileDurably(path, bytes, [&](const std::filesystem::path& temporary) {
        if (!defaults) return;
        defaults->set(kExportTemporaryKey, temporary.string());
        noted = true;
    });
    // Runs after success and failure alike, so the key outlives the call only if the program dies
    // in between. When no path was recorded the key is left as it was, which keeps an entry from
    // an earlier run for removeInterruptedExport.
    if (noted) defaults->removeObject(kExportTemporaryKey);
    return ok;
}

// Counterpart of the record kept by writeFileAtomically. Nothing is returned when there is no
// entry, when the entry is not usable or when the file could not be removed, so a returned path
// means a file really was deleted.
std::optional<std::filesystem::path> removeInterruptedExport(UserDefaults& defaults) {
    if (!defaults.hasObject(kExportTemporaryKey)) return std::nullopt;
    const auto noted = defaults.string(kExportTemporaryKey);
    // The entry goes before its value is examined: one that fails a check below is dropped at once
    // instead of being tried again at each start.
    defaults.removeObject(kExportTemporaryKey);
    if (!noted) return std::nullopt;
    // The stored path is outside data like any other: only a plain file named as our temporaries are
    // ("<target>.tmp-" and six characters) is removed.
    const std::filesystem::path temporary(*noted);
    if (!targetOfTemporary(temporary)) return std::nullopt;
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link bearing a temporary's name counts
    // as a link and stays. A file already gone is no regular file either and ends here.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(temporary, ec))) return std::nullopt;
    if (!std::filesystem::remove(temporary, ec)) return std::nullopt;
    return temporary;
}

// Tries a day name with a short time first, and falls back to a full date when the day is neither
// today nor yesterday or when ICU fails on the way. Both times are seconds counted from 2001.
std::string formatLastCheckDate(double seconds, double now, const std::string& languageCode) {
    UErrorCode status = U_ZERO_ERROR;
    // An empty code means English, and so does a tag that ICU rejects, through the check that
    // follows.
    icu::Locale locale = icu::Locale::forLanguageTag(languageCode.empty() ? "en" : languageCode, status);
    if (U_FAILURE(status)) locale = icu::Locale::getEnglish();
    // ICU counts milliseconds from 1970: an input of 0 becomes the first instant of 2001 UTC, and
    // an input of 1.5 lies 1500 ms after it.
    const auto toUDate = [](double s) { return (s + kSecondsFrom1970To2001) * 1000.0; };
    // Today and yesterday by the calendar days of the local time zone, counted from `now` (the program's
    // clock), which ICU's own relative formatting would take from the system's instead.
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    std::optional<UDateDirection> relative;
    if (U_SUCCESS(status)) {
        // Identifies a calendar day by year and day of year, so days are compared rather than
        // spans of 24 hours. With `now` at 00:10 on 1 January 2025, a shift of -1 gives {2024,
        // 366}; a check at 23:50 the evening before gives the same pair and counts as yesterday,
        // though only 20 minutes old. Letting the calendar do the shift handles the change of
        // year.
        const auto day = [&calendar, &status](UDate date, int shift) {
            calendar->setTime(date, status);
            if (shift) calendar->add(UCAL_DATE, shift, status);
            return std::pair{calendar->get(UCAL_EXTENDED_YEAR, status), calendar->get(UCAL_DAY_OF_YEAR, status)};
        };
        const auto when = day(toUDate(seconds), 0);
        if (when == day(toUDate(now), 0)) relative = UDAT_DIRECTION_THIS;
        else if (when == day(toUDate(now), -1)) relative = UDAT_DIRECTION_LAST;
        // The pairs mean nothing if a calendar call failed, and two failed ones could even compare
        // equal, so the day name is given up for the full date.
        if (U_FAILURE(status)) relative.reset();
    }
    icu::UnicodeString out;
    if (relative) {
        status = U_ZERO_ERROR;
        // The day name follows other words in the status line, hence the capitalization for the
        // middle of a sentence. The null argument leaves the number format to ICU.
        const icu::RelativeDateTimeFormatter days(locale, nullptr, UDAT_STYLE_LONG,
                                                  UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE, status);
        const std::unique_ptr<icu::DateFormat> time(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        icu::UnicodeString dayText, timeText;
        if (U_SUCCESS(status) && time) {
            // With the absolute day unit, THIS gives the word for today and LAST the one for
            // yesterday. The locale's own pattern then joins day and time, since their order and
            // separator differ between languages.
            days.format(*relative, UDAT_ABSOLUTE_DAY, dayText, status);
            time->format(toUDate(seconds), timeText);
            days.combineDateAndTime(dayText, timeText, out, status);
        }
        // A half-built text is discarded so that the empty check below picks the full date.
        if (U_FAILURE(status)) out.remove();
    }
    // Reached with an empty text both for other days, future ones included, and after an ICU
    // failure. If this formatter cannot be created either, the result is an empty string.
    if (out.isEmpty()) {
        const std::unique_ptr<icu::DateFormat> full(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
        if (full) full->format(toUDate(seconds), out);
    }
    std::string text;
    out.toUTF8String(text);
    return text;
}

// `services` is kept by reference and must outlive this object. The backup service gets its clock
// as a closure over the run loop pointer, which yields 0.0 when there is no run loop.
GeneralSettings::GeneralSettings(const SectionServices& services)
    : services_(services),
      backup_(SettingsBackupService::Services{services.settings, services.customLayouts, services.workspaces,
                                              services.localization, services.bundle, services.defaults,
                                              [rl = services.runLoop] { return rl ? rl->absoluteTime() : 0.0; }}) {
    refreshLastCheckDate();
}

// Shared by export (`save` true) and restore. An empty result means that no file was chosen or
// that there are no dialogs to ask with; the callers stop quietly in both cases.
std::optional<std::filesystem::path> GeneralSettings::runModalPanel(bool save, const FilePanelSpec& spec) {
    if (!services_.dialogs) return std::nullopt;
    // While the panel is up, the program's own drags and gestures must not act on the windows behind it.
    if (services_.pauseInput) services_.pauseInput(true);
    auto url = save ? services_.dialogs->runSavePanel(spec) : services_.dialogs->runOpenPanel(spec);
    // Input resumes as soon as the panel returns, whether or not a file was chosen, and before the
    // caller starts reading or writing.
    if (services_.pauseInput) services_.pauseInput(false);
    return url;
}

// The backup is assembled before the panel opens: a failure is reported without first asking for a
// file name, and what gets written is the state from before the panel.
void GeneralSettings::exportBackup() {
    summaryFromExport_ = true;
    Data data;
    try {
        data = backup_.exportSettingsBackup();
    } catch (const BackupError&) {
        importSummary_ = text("backup.exportFailed", "Could not create the backup.");
        return;
    }
    FilePanelSpec spec;
    spec.title = text("backup.exportTitle", "Export Quorvane Settings");
    spec.allowedExtensions = {"json"};
    spec.proposedName = kBackupFileName;
    spec.canCreateDirectories = true;
    const auto url = runModalPanel(true, spec);
    if (!url) return;
    if (writeFileAtomically(*url, data, services_.defaults)) {
        AppLog::app().info("Settings backup exported (%ld bytes).", static_cast<long>(data.size()));
        // The export date is noted only once the file is in place, so a cancelled or failed export
        // does not count as a backup.
        backup_.rememberBackupExportDate(services_.runLoop ? services_.runLoop->absoluteTime() : 0.0);
        importSummary_ = text("backup.exportSaved", "Backup saved.");
    } else {
        AppLog::app().error("Could not write the settings backup to %s.", url->string());
        importSummary_ = text("backup.exportFailed", "Could not create the backup.");
    }
}

// Goes from choosing to reading, a trial decoding, the confirmation and only then applying.
// Current settings stay untouched until the user has confirmed.
void GeneralSettings::restoreBackup() {
    summaryFromExport_ = false;
    FilePanelSpec spec;
    spec.title = text("backup.importTitle", "Restore Quorvane Settings");
    spec.allowedExtensions = {"json"};
    spec.canChooseDirectories = false;
    spec.canCreateDirectories = false;
    const auto url = runModalPanel(false, spec);
    if (!url) return;
    // The chosen path may name a pipe (the read would wait for a writer for ever) or a device that never
    // ends: only a regular file of a sane size is read, and opening it never waits.
    const FileContents contents = readRegularFile(*url);
    if (!contents.ok()) {
        // Silence here would look like nothing happened: the user is told why the file was not read.
        if (contents.error == FileReadError::tooLarge)
            importSummary_ = text("backup.tooLarge", "The selected file is too large to be a Quorvane backup.");
        else importSummary_ = text("backup.unreadable", "Could not read the selected file.");
        return;
    }
    // The same bytes are checked and later applied, so a change to the file while the alert is
    // open has no effect.
    const Data data(contents.bytes.begin(), contents.bytes.end());
    try {
        // The result is dropped on purpose: this call only rejects an invalid file before the user
        // is asked to confirm replacing anything.
        backup_.decodeSettingsBackup(data);
    } catch (const BackupError&) {
        importSummary_ = text("backup.invalid", "That file is not a valid Quorvane backup.");
        return;
    }
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.messageText = text("backup.confirmTitle", "Restore settings?");
    alert.informativeText =
        text("backup.confirmBody", "This replaces your current settings, custom layouts and workspaces.");
    alert.buttons = {text("backup.confirmRestore", "Restore"), text("common.cancel", "Cancel")};
    // An index into `buttons`, counted from 0: 1 is Cancel. Reordering the buttons means changing
    // this and the comparison with the first button's return value.
    alert.cancelButton = 1;
    // Without dialogs nobody can confirm, so nothing is restored.
    if (!services_.dialogs || services_.dialogs->runAlert(alert) != kAlertFirstButtonReturn) return;
    try {
        backup_.applySettingsBackup(data);
        importSummary_ = text("backup.restored", "Settings restored.");
    } catch (const BackupError&) {
        importSummary_ = text("backup.failed", "Restore failed.");
    }
}

// Resets only on the first button; with no dialogs nothing happens. The alert spells out what is
// and is not affected, so a change in what resetToDefaults covers has to be matched in this text.
void GeneralSettings::confirmReset() {
    AlertSpec alert;
    alert.style = AlertStyle::warning;
    alert.messageText = text("reset.confirmTitle", "Reset settings to defaults?");
    alert.informativeText = text(
        "reset.confirmBody",
        "Every shortcut, gesture and window preference returns to its factory value, including modifier keys, "
        "snapping, gaps and resize percentages. Custom layouts, workspaces, excluded apps and the other options of "
        "this section are not affected.");
    alert.buttons = {text("reset.confirm", "Reset"), text("common.cancel", "Cancel")};
    alert.cancelButton = 1;
    if (!services_.dialogs || services_.dialogs->runAlert(alert) != kAlertFirstButtonReturn) return;
    if (services_.settings) services_.settings->resetToDefaults();
}

void GeneralSettings::checkForUpdatesNow() {
    if (services_.checkForUpdates) services_.checkForUpdates();
    if (!services_.runLoop) return;
    // The callback shares ownership of the host but holds this object by a bare pointer, so it
    // must not run once the object is gone; it is therefore posted through lifetime_.
    SectionHostRef host = host_;
    lifetime_.postAfter(*services_.runLoop, kLastCheckRefreshDelay, [this, host] {
        // The cached date is renewed before the host is told of a change, so that rows asked again
        // in response show the new one.
        refreshLastCheckDate();
        host->changed();
    });
}

// Without a hook, or when it has no date to give, the cache is empty and the status line says
// "Never checked".
void GeneralSettings::refreshLastCheckDate() {
    lastCheckDate_ = services_.lastUpdateCheckDate ? services_.lastUpdateCheckDate() : std::nullopt;
}

void GeneralSettings::showTour() {
    if (services_.notifications) services_.notifications->post(kShowOnboardingTourNotification);
}

void GeneralSettings::quitApplication() {
    if (services_.quit) services_.quit();
}

std::string GeneralSettings::lastCheckText() const {
    if (!lastCheckDate_) return text("updates.neverChecked", "Never checked");
    // With no run loop to give the time, the check's own date stands in for now, and the check
    // then reads as today's.
    const double now = services_.runLoop ? services_.runLoop->absoluteTime() : *lastCheckDate_;
    std::string format = text("updates.lastChecked", "Last checked %@");
    const std::string language = services_.localization ? services_.localization->effectiveLanguageCode() : "en";
    const std::string date = formatLastCheckDate(*lastCheckDate_, now, language);
    // Only the first placeholder is filled in. A translation without one is shown as it stands,
    // without the date.
    if (const size_t at = format.find("%@"); at != std::string::npos) format.replace(at, 2, date);
    return format;
}

std::string GeneralSettings::updateStatusLine() const {
    std::string version;
    if (services_.bundle)
        if (auto v = services_.bundle->infoString("CFBundleShortVersionString")) version = *v;
    // A version that is present but empty is treated like a missing one, so no lone "v" appears.
    if (version.empty()) return lastCheckText();
    return "v" + version + " · " + lastCheckText();
}

// `settings` and the run loop must not be null, as they are used unchecked here; `localization`
// may be. The closures keep `general` alive through the shared pointer but refer to `services` by
// address, so it has to outlive the returned body.
std::unique_ptr<panel::SectionBody> makeGeneralSection(const SectionServices& services) {
    auto general = std::make_shared<GeneralSettings>(services);
    const SectionServices* s = &services;
    AppSettings* settings = services.settings;
    LocalizationManager* localization = services.localization;
    RunLoop& loop = *services.runLoop;
    RowItems items;

    // General.
    items.push_back(panel::makeToggleRow(
        RowBase{"Launch at Login", "arrow.right.to.line.compact"}, [settings] { return settings->launchAtLogin(); },
        [settings](bool on) { settings->setLaunchAtLogin(on); }));
    // The titles of the choices are worked out once, here, while the tick and the row's current
    // value are computed whenever their closures are called.
    std::vector<panel::MenuChoice> appearance;
    for (AppearanceMode mode : kAllAppearanceModes)
        appearance.push_back({localizedName(mode), [settings, mode] { return settings->appearanceMode() == mode; },
                              [settings, mode] { settings->setAppearanceMode(mode); }});
    items.push_back(panel::makeMenuRow(
        RowBase{"Appearance", "circle.lefthalf.filled"},
        [settings] { return localizedName(settings->appearanceMode()); }, std::move(appearance)));
    // Without a localization manager no choice is ticked, choosing one does nothing and the row
    // shows the system language.
    std::vector<panel::MenuChoice> languages;
    for (AppLanguage language : kAllAppLanguages)
        languages.push_back({displayName(language),
                             [localization, language] { return localization && localization->language() == language; },
                             [localization, language] {
                                 if (localization) localization->setLanguage(language);
                             }});
    items.push_back(panel::makeMenuRow(
        RowBase{"Language", "globe"},
        [localization] { return displayName(localization ? localization->language() : AppLanguage::system); },
        std::move(languages)));
    items.push_back(panel::makeToggleRow(
        RowBase{"Share Crash Reports", "shield.checkered"}, [settings] { return settings->isCrashReportingEnabled(); },
        [settings](bool on) { settings->setIsCrashReportingEnabled(on); }));
    items.push_back(panel::makeHairline());

    // Updates.
    items.push_back(panel::makeToggleRow(
        RowBase{"Check Automatically", "clock.arrow.circlepath"},
        [s] { return s->automaticUpdateChecks && s->automaticUpdateChecks(); },
        [s](bool on) {
            // With no hook the switch has no effect, and the getter above reports it as off.
            if (s->setAutomaticUpdateChecks) s->setAutomaticUpdateChecks(on);
        }));
    items.push_back(makeActionRow(RowBase{"Check for Updates", "arrow.triangle.2.circlepath"},
                                  [general] { general->checkForUpdatesNow(); }));
    items.push_back(makeCaption([general] { return general->updateStatusLine(); }));
    items.push_back(panel::makeHairline());

    // Backup & Reset.
    items.push_back(panel::makeDisclosureRow(
        RowBase{"Backup & Reset", "externaldrive"}, nullptr, [general] { return general->backupOpen(); },
        [general] { general->toggleBackupGroup(); }));
    RowItems rows;
    // Both rows draw on the one summary: after an export summaryOf(true) returns its text and
    // summaryOf(false) an empty string, and the other way round after a restore.
    ActionRowOptions exported, restored;
    exported.outcome = [general] { return general->summaryOf(true); };
    restored.outcome = [general] { return general->summaryOf(false); };
    rows.push_back(makeActionRow(
        RowBase{"Export Backup", "square.and.arrow.up"}, [general] { general->exportBackup(); }, std::move(exported)));
    rows.push_back(makeActionRow(
        RowBase{"Restore from Backup", "square.and.arrow.down"}, [general] { general->restoreBackup(); },
        std::move(restored)));
    // Unlike the two outcomes above, the caption shows the summary whichever action left it, and
    // is empty before there is one.
    rows.push_back(makeCaption([general] { return general->importSummary().value_or(""); }));
    rows.push_back(
        makeActionRow(RowBase{"Reset to Defaults", "arrow.counterclockwise"}, [general] { general->confirmReset(); }));
    RowItems nested;
    nested.push_back(panel::makeNestedGroup(std::move(rows)));
    // Opens and closes on the same flag that the disclosure row toggles, so the two cannot
    // disagree.
    items.push_back(panel::makeRevealGroup(
        loop, [general] { return general->backupOpen(); }, std::move(nested)));
    items.push_back(panel::makeHairline());

    // Footer.
    items.push_back(makeActionRow(RowBase{"Welcome Tour", "sparkles"}, [general] { general->showTour(); }));
    items.push_back(makeActionRow(RowBase{"Quit Quorvane", "power"}, [general] { general->quitApplication(); }));

    // The body is given the host that checkForUpdatesNow later notifies; with another one the
    // delayed refresh would not reach these rows. The English labels double as lookup keys and as
    // the English text passed with them, so rewording a label also changes its key.
    return makeSectionBody(loop, std::move(items), general->host(),
                           [s](const std::string& key) { return s->text(key, key); });
}

}  // namespace qv::sections
