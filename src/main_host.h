#pragma once
// What the program's two hosts (the simulated desktop's window and `--x11`) share: this machine's
// services (the stored settings behind the single-instance lock, the keyboard layout, the resources, the
// languages, login items, crash reports and updates), and the program built on the installed services
// with its Qt views on the host's panels.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/bundle.h"
#include "platform/crash_reporter.h"
#include "platform/environment.h"
#include "platform/keyboard_layout.h"
#include "platform/login_items.h"
#include "platform/single_instance.h"
#include "platform/sim/sim_services.h"
#include "platform/updater.h"
#include "platform/user_defaults.h"

namespace qv {
class Dialogs;
class RunLoop;
}  // namespace qv
namespace qv::qt {
class PanelPainters;
struct FilePanelTexts;
}

namespace qv::app {

// A save panel's (true) or an open panel's own texts in the program's interface language: with the
// toolkit's translations (ToolkitLanguage) the host's file panels speak the language the program's
// windows speak.
qt::FilePanelTexts localizedFilePanelTexts(bool save);

class MachineServices {
public:
    // Takes the single-instance lock and opens the settings file; without the lock (another copy of the
    // program runs) says so on standard error and in an alert, and `isOpen()` is false. With `memory`, the
    // settings are that object's instead, and no lock is taken.
    MachineServices(RunLoop& runLoop, Dialogs& dialogs, const char* argv0, const char* bundleIdentifier,
                    const char* version, std::unique_ptr<UserDefaults> memory = nullptr);
    bool isOpen() const { return defaults_ != nullptr; }
    UserDefaults& defaults() { return *defaults_; }
    // The options that chose the desktop this run manages, which the launch at login repeats ("--x11").
    void launchAtLoginWith(std::vector<std::string> arguments) { loginItems_.setArguments(std::move(arguments)); }
    // Storage, preferences, login items, keyboard layout, bundle, languages, crash reporter and updater.
    void install(PlatformServices& services);

private:
    std::optional<SingleInstanceLock> instanceLock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<KeyboardLayout> keyboardLayout_;
    DirectoryBundle bundle_;
    EnvironmentSystemLanguages languages_;
    sim::SimPreferencesReader preferences_;  // the simulated system's domains (no other program's on X11)
    XdgAutostartLoginItems loginItems_;
    LocalCrashReporter crashReporter_;
    std::optional<OfflineUpdater> updater_;
};

// The process's one program on the installed services, with the tour's, the layout picker's, the
// layout editor's and the tab bars' views on `host`'s panels.
std::unique_ptr<Program> makeProgramWithViews(const PlatformServices& services, qt::PanelPainters& host);

}  // namespace qv::app
