#pragma once
// Tells the user, once each, when the settings file could not be read and was kept aside, and when changes
// to the settings cannot be saved: the program goes on with what it has in memory, but never as if saved.

#include <string>

#include "platform/lifetime.h"

namespace qv {

class Dialogs;
class RunLoop;
class UserDefaults;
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

    static AlertSpec setAsideAlert(const std::string& keptFile);
    static AlertSpec cannotSaveAlert(const std::string& file);

private:
    void tell(AlertSpec alert);
    void saveFailed();

    UserDefaults& defaults_;
    Dialogs* dialogs_;
    RunLoop& runLoop_;
    bool toldSaveFailure_ = false;
    LifetimeScope scope_;
};

}  // namespace app
}  // namespace qv
