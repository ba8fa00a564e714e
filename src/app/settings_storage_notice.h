#pragma once
// Tells the user, once each, when the settings file could not be read and was kept aside, when stored
// custom layouts or workspaces could not be read (their lists start empty, and an empty list must not pass
// for the user's data being gone), and when changes to the settings cannot be saved: the program goes on
// with what it has in memory, but never as if saved.

#include <optional>
#include <string>

#include "platform/lifetime.h"
#include "platform/shared/user_defaults.h"

namespace qv {

class Dialogs;
class RunLoop;
struct AlertSpec;

namespace app {

class SettingsStorageNotice {
public:
    SettingsStorageNotice(UserDefaults& defaults, Dialogs* dialogs, RunLoop& runLoop);
    ~SettingsStorageNotice();
    SettingsStorageNotice(const SettingsStorageNotice&) = delete;
    SettingsStorageNotice& operator=(const SettingsStorageNotice&) = delete;

    // Looks at what the load found and starts listening for failed saves. The alerts come on a later turn
    // of the main queue, never from inside a write.
    void start();

    // Stored lists that the load could not read: the user-defaults key that now holds each one's data.
    struct UnreadableLists {
        std::optional<std::string> customLayoutsKey;
        std::optional<std::string> workspacesKey;
    };
    // Tells, once, of the lists that could not be read; nothing when both were read.
    void tellUnreadableLists(const UnreadableLists& lists);
    // A change that could not be saved (the storage refused it, or a store could not encode its list);
    // told once, as every later change may fail alike.
    void tellSaveFailed();

    // The alerts, in the interface language.
    static AlertSpec setAsideAlert(const std::string& keptFile);
    // `reason`: why the storage refuses changes, when it says.
    static AlertSpec cannotSaveAlert(const std::string& file, const std::optional<SaveRefusal>& reason = std::nullopt);
    // `file`: where the user defaults are kept, empty when they are not in a file.
    static AlertSpec unreadableListsAlert(const UnreadableLists& lists, const std::string& file);

private:
    void tell(AlertSpec alert);

    UserDefaults& defaults_;
    Dialogs* dialogs_;
    RunLoop& runLoop_;
    bool toldSaveFailure_ = false;
    bool toldUnreadableLists_ = false;
    LifetimeScope scope_;
};

}  // namespace app
}  // namespace qv
