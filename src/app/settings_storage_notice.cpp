/*
 * Turns storage trouble (a settings file set aside, unreadable lists, refused saves) into a log
 * line and an alert. `start` hooks the failed-save callback and reports what the load left behind;
 * later failures arrive through `tellSaveFailed`, unreadable lists through `tellUnreadableLists`.
 * Static builders compose the alerts, and `tell` logs them at once and shows them on a later
 * run-loop turn. Two flags keep the failed-save and unreadable-list notices from repeating.
 */
#include "app/settings_storage_notice.h"

#include <vector>

#include "foundation/app_log.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "platform/shared/user_defaults.h"
#include "settings/localization.h"

namespace qv::app {

SettingsStorageNotice::SettingsStorageNotice(UserDefaults& defaults, Dialogs* dialogs, RunLoop& runLoop)
    : defaults_(defaults), dialogs_(dialogs), runLoop_(runLoop) {}

// The callback sits in the defaults, which outlive this object; clearing it keeps them from
// calling into a destroyed notice.
SettingsStorageNotice::~SettingsStorageNotice() { defaults_.onSaveFailed = nullptr; }

namespace {

// A text of the interface language with its "%@" placeholders (or "%1$@", "%2$@"…, which a translation may
// reorder) filled in order.
std::string filled(std::string format, const std::vector<std::string>& values) {
    // Each value fills one placeholder, its numbered one if present, else the first plain "%@"
    // left. With values {"a", "b"}, "%2$@ in %1$@" becomes "b in a", and "%@ in %@" becomes "a in
    // b". A value without a placeholder is dropped, and a number used twice is filled only once.
    for (size_t i = 0; i < values.size(); ++i) {
        const std::string numbered = "%" + std::to_string(i + 1) + "$@";
        if (const size_t at = format.find(numbered); at != std::string::npos)
            format.replace(at, numbered.size(), values[i]);
        else if (const size_t plain = format.find("%@"); plain != std::string::npos)
            format.replace(plain, 2, values[i]);
    }
    return format;
}

std::string ok() { return localized("common.ok", "OK"); }

}  // namespace

AlertSpec SettingsStorageNotice::setAsideAlert(const std::string& keptFile) {
    return {AlertStyle::warning,
            localized("settingsFile.unreadable.title", "Your Settings Could Not Be Read"),
            filled(localized("settingsFile.unreadable.message",
                             "The settings file could not be read (it was damaged, not a regular file, or too large). "
                             "It has been kept as %@, and Quorvane has started with its default settings."),
                   {keptFile}),
            {ok()}};
}

AlertSpec SettingsStorageNotice::cannotSaveAlert(const std::string& file, const std::optional<SaveRefusal>& reason) {
    // The body grows sentence by sentence: that saving failed, then the owner problem if that is
    // the reason, then how long the changes last. Other refusal reasons add no sentence. An empty
    // `file` picks the wording without a path.
    std::string body =
        file.empty() ? localized("settingsFile.cannotSave.message", "Changes to your settings could not be saved.")
                     : filled(localized("settingsFile.cannotSave.messageWithFile",
                                        "Changes to your settings could not be written to %@."),
                              {file});
    // A link or folder of another user's is named in the log; the alert says only what the user can act on.
    if (reason && reason->reason == SaveRefusal::Reason::anotherUsersFile)
        body += " " + (reason->linked()
                           ? filled(localized("settingsFile.cannotSave.linkedToOtherUser",
                                              "The settings file %1$@ links to %2$@, which belongs to another user. "
                                              "Quorvane does not write over another user's file."),
                                    {reason->file.string(), reason->target.string()})
                           : filled(localized("settingsFile.cannotSave.otherUser",
                                              "The settings file %@ belongs to another user. Quorvane does not write "
                                              "over another user's file."),
                                    {reason->target.string()}));
    body +=
        " " + localized("settingsFile.cannotSave.untilQuit", "They apply until Quorvane quits, and will be lost then.");
    return {AlertStyle::warning, localized("settingsFile.cannotSave.title", "Settings Cannot Be Saved"), body, {ok()}};
}

AlertSpec SettingsStorageNotice::unreadableListsAlert(const UnreadableLists& lists, const std::string& file) {
    // The layouts title is also what remains when neither key is set, and the body would then be
    // empty; `tellUnreadableLists` filters that case out beforehand.
    const bool both = lists.customLayoutsKey && lists.workspacesKey;
    const std::string title =
        both ? localized("settingsFile.unreadableLists.bothTitle",
                         "Your Custom Layouts and Workspaces Could Not Be Read")
        : lists.workspacesKey
            ? localized("settingsFile.unreadableLists.workspacesTitle", "Your Workspaces Could Not Be Read")
            : localized("settingsFile.unreadableLists.layoutsTitle", "Your Custom Layouts Could Not Be Read");
    // Stands where the path would, so the sentences below read on when the defaults are not kept
    // in a file.
    const std::string where =
        file.empty() ? localized("settingsFile.unreadableLists.theSettings", "the settings") : file;
    std::string body;
    // Adds one paragraph per list, with a blank line only between two. The order of the values
    // matters: %1$@ is the place, %2$@ the key the data is kept under.
    const auto describe = [&](const std::string& format, const std::string& key) {
        if (!body.empty()) body += "\n\n";
        body += filled(format, {where, key});
    };
    if (lists.customLayoutsKey)
        describe(localized("settingsFile.unreadableLists.layouts",
                           "Your custom layouts could not be read, so none are shown. Their data has not been deleted: "
                           "it is kept in %1$@ under \"%2$@\", and nothing is saved over it."),
                 *lists.customLayoutsKey);
    if (lists.workspacesKey)
        describe(localized("settingsFile.unreadableLists.workspaces",
                           "Your workspaces could not be read, so none are shown. Their data has not been deleted: it "
                           "is kept in %1$@ under \"%2$@\", and nothing is saved over it."),
                 *lists.workspacesKey);
    return {AlertStyle::warning, title, body, {ok()}};
}

void SettingsStorageNotice::tellUnreadableLists(const UnreadableLists& lists) {
    // The empty case returns before the flag is set, so a call with nothing to report does not use
    // up the single notice. After a real one, a later call stays silent even if it names another
    // list.
    if (toldUnreadableLists_ || (!lists.customLayoutsKey && !lists.workspacesKey)) return;
    toldUnreadableLists_ = true;
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    tell(unreadableListsAlert(lists, file));
}

void SettingsStorageNotice::start() {
    // Hooked before the checks below, so a save that fails from here on is reported.
    defaults_.onSaveFailed = scope_.bind([this] { tellSaveFailed(); });
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    // Independent of the next check: one start can tell both, the set-aside file first.
    if (const auto kept = defaults_.setAsideFile()) tell(setAsideAlert(kept->string()));
    if (!defaults_.savesChanges()) {
        // The unreadable file stays where it is, so nothing will be saved this session.
        toldSaveFailure_ = true;
        tell(cannotSaveAlert(file, defaults_.saveRefusal()));
    }
}

void SettingsStorageNotice::tellSaveFailed() {
    // Shares its flag with `start`: if the load already found that nothing can be saved, the
    // failures that follow are not told again.
    if (toldSaveFailure_) return;
    toldSaveFailure_ = true;
    const std::string file = defaults_.storageFile() ? defaults_.storageFile()->string() : std::string();
    tell(cannotSaveAlert(file, defaults_.saveRefusal()));
}

// The log gets the text even when there are no dialogs. The alert is posted because this may run
// inside a failing write, which a dialog must not hold up. The closure takes over the alert, as
// the parameter is gone by then, and goes through `scope_` because it uses `this`.
void SettingsStorageNotice::tell(AlertSpec alert) {
    AppLog::app().error("%s %s", alert.messageText, alert.informativeText);
    if (!dialogs_) return;
    scope_.post(runLoop_, [this, alert = std::move(alert)] { dialogs_->runAlert(alert); });
}

}  // namespace qv::app
