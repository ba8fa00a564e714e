#include "app/settings_storage_notice.h"

#include "foundation/app_log.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "platform/shared/user_defaults.h"

namespace qv::app {

SettingsStorageNotice::SettingsStorageNotice(UserDefaults& defaults, Dialogs* dialogs, RunLoop& runLoop)
    : defaults_(defaults), dialogs_(dialogs), runLoop_(runLoop) {}

SettingsStorageNotice::~SettingsStorageNotice() { defaults_.onSaveFailed = nullptr; }

AlertSpec SettingsStorageNotice::setAsideAlert(const std::string& keptFile) {
    return {AlertStyle::warning, "Your Settings Could Not Be Read",
            "The settings file could not be read (it was damaged, not a regular file, or too large). It has been "
            "kept as " + keptFile +
                ", and Quorvane has started with its default settings.",
            {"OK"}};
}

AlertSpec SettingsStorageNotice::cannotSaveAlert(const std::string& file, const std::optional<std::string>& reason) {
    const std::string why = reason ? " " + *reason : std::string();
    return {AlertStyle::warning, "Settings Cannot Be Saved",
            (file.empty() ? std::string("Changes to your settings could not be saved.")
                          : "Changes to your settings could not be written to " + file + ".") +
                why +
                " They apply until Quorvane quits, and will be lost then.",
            {"OK"}};
}

AlertSpec SettingsStorageNotice::unreadableListsAlert(const UnreadableLists& lists, const std::string& file) {
    const bool both = lists.customLayoutsKey && lists.workspacesKey;
    const std::string title = both                   ? "Your Custom Layouts and Workspaces Could Not Be Read"
                              : lists.workspacesKey ? "Your Workspaces Could Not Be Read"
                                                    : "Your Custom Layouts Could Not Be Read";
    const std::string where = file.empty() ? std::string("the settings") : file;
    std::string body;
    const auto describe = [&](const char* what, const std::string& key) {
        if (!body.empty()) body += "\n\n";
        body += std::string("Your ") + what + " could not be read, so none are shown. Their data has not been deleted: "
                "it is kept in " + where + " under \"" + key + "\", and nothing is saved over it.";
    };
    if (lists.customLayoutsKey) describe("custom layouts", *lists.customLayoutsKey);
    if (lists.workspacesKey) describe("workspaces", *lists.workspacesKey);
    return {AlertStyle::warning, title, body, {"OK"}};
}

void SettingsStorageNotice::tellUnreadableLists(const UnreadableLists& lists) {
    if (toldUnreadableLists_ || (!lists.customLayoutsKey && !lists.workspacesKey)) return;
    toldUnreadableLists_ = true;
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    tell(unreadableListsAlert(lists, file));
}

void SettingsStorageNotice::start() {
    defaults_.onSaveFailed = scope_.bind([this] { tellSaveFailed(); });
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    if (const auto kept = defaults_.setAsideFile()) tell(setAsideAlert(kept->string()));
    if (!defaults_.savesChanges()) {
        // The unreadable file stays where it is, so nothing will be saved this session.
        toldSaveFailure_ = true;
        tell(cannotSaveAlert(file, defaults_.saveRefusal()));
    }
}

void SettingsStorageNotice::tellSaveFailed() {
    if (toldSaveFailure_) return;
    toldSaveFailure_ = true;
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    tell(cannotSaveAlert(file, defaults_.saveRefusal()));
}

void SettingsStorageNotice::tell(AlertSpec alert) {
    AppLog::app().error("%s %s", alert.messageText, alert.informativeText);
    if (!dialogs_) return;
    scope_.post(runLoop_, [this, alert = std::move(alert)] { dialogs_->runAlert(alert); });
}

}  // namespace qv::app
