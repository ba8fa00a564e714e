#include "app/settings_storage_notice.h"

#include "foundation/app_log.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "platform/user_defaults.h"

namespace qv::app {

SettingsStorageNotice::SettingsStorageNotice(UserDefaults& defaults, Dialogs* dialogs, RunLoop& runLoop)
    : defaults_(defaults), dialogs_(dialogs), runLoop_(runLoop) {}

SettingsStorageNotice::~SettingsStorageNotice() { defaults_.onSaveFailed = nullptr; }

AlertSpec SettingsStorageNotice::setAsideAlert(const std::string& keptFile) {
    return {AlertStyle::warning, "Your Settings Could Not Be Read",
            "The settings file was damaged. It has been kept as " + keptFile +
                ", and Quorvane has started with its default settings.",
            {"OK"}};
}

AlertSpec SettingsStorageNotice::cannotSaveAlert(const std::string& file) {
    return {AlertStyle::warning, "Settings Cannot Be Saved",
            "Changes to your settings could not be written to " + file +
                ". They apply until Quorvane quits, and will be lost then.",
            {"OK"}};
}

void SettingsStorageNotice::start() {
    defaults_.onSaveFailed = scope_.bind([this] { saveFailed(); });
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    if (const auto kept = defaults_.setAsideFile()) tell(setAsideAlert(kept->string()));
    if (!defaults_.savesChanges()) {
        // The unreadable file stays where it is, so nothing will be saved this session.
        toldSaveFailure_ = true;
        tell(cannotSaveAlert(file));
    }
}

void SettingsStorageNotice::saveFailed() {
    if (toldSaveFailure_) return;
    toldSaveFailure_ = true;
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    tell(cannotSaveAlert(file));
}

void SettingsStorageNotice::tell(AlertSpec alert) {
    AppLog::app().error("%s %s", alert.messageText, alert.informativeText);
    if (!dialogs_) return;
    scope_.post(runLoop_, [this, alert = std::move(alert)] { dialogs_->runAlert(alert); });
}

}  // namespace qv::app
