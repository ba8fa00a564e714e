#pragma once
// What the program's two runs (the simulated desktop's window and `--x11`) share: this machine's services
// (the stored settings behind the single-instance lock, the keyboard layout, the resources, the languages,
// login items, crash reports and updates); the one function that assembles the services from a desktop
// backend, a host and the machine; and the program run on them with its Qt views. Each host of the
// program's own windows lives beside its parts (platform/sim/host, platform/x11/host), on the base they
// share (platform/qt/qt_host.h), so this header includes neither backend.

#include <QApplication>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "app/views/toolkit_language.h"
#include "platform/shared/bundle.h"
#include "platform/shared/crash_reporter.h"
#include "platform/desktop_backend.h"
#include "platform/environment.h"
#include "platform/keyboard_layout.h"
#include "platform/shared/login_items.h"
#include "platform/notification_center.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/qt_services.h"
#include "platform/shared/single_instance.h"
#include "platform/shared/updater.h"
#include "platform/shared/user_defaults.h"

namespace qv {
class Dialogs;
class RunLoop;
}  // namespace qv
namespace qv::app {

// A save panel's (true) or an open panel's own texts in the program's interface language: with the
// toolkit's translations (ToolkitLanguage) the host's file panels speak the language the program's
// windows speak.
qt::FilePanelTexts localizedFilePanelTexts(bool save);

class MachineServices {
public:
    // Takes the single-instance lock and opens the settings file; without the lock (another copy of the
    // program runs) says so on standard error and in an alert, and `isOpen()` is false. With `memory`, the
    // settings are that object's instead, and no lock is taken. The launch at login repeats the `options` that
    // chose the desktop this run manages.
    // `preferences`: the other programs' domains, as the desktop keeps them.
    MachineServices(RunLoop& runLoop, Dialogs& dialogs, PreferencesReader& preferences, const char* argv0,
                    const CommandLineOptions& options, std::unique_ptr<UserDefaults> memory = nullptr);
    bool isOpen() const { return defaults_ != nullptr; }
    UserDefaults& defaults() { return *defaults_; }
    // Storage, preferences, login items, keyboard layout, bundle, languages, crash reporter and updater.
    void install(PlatformServices& services);

private:
    PreferencesReader& preferences_;
    std::optional<SingleInstanceLock> instanceLock_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<KeyboardLayout> keyboardLayout_;
    DirectoryBundle bundle_;
    EnvironmentSystemLanguages languages_;
    XdgAutostartLoginItems loginItems_;
    LocalCrashReporter crashReporter_;
    std::optional<OfflineUpdater> updater_;
};

// The program's services: the desktop's, then this machine's, then the host's (whose clipboard is the
// system's, where a simulated desktop keeps one of its own for runs without a host).
PlatformServices assembleServices(DesktopBackend& backend, MachineServices& machine, qt::QtHost& host);

// Prepares the toolkit's application for the program, on either desktop: its name, the text service, the
// log's subsystem, and its painting held to one thread.
void prepareApplication();

// Qt's raster engine splits a large fill across its global thread pool and waits for the pieces. With the
// machine busy, the hand-offs cost more than they save: a settings panel's frame in the desktop window took
// up to twice as long with a thread per core as with one, and the desktop window's frame hardly fills
// anything that large. In a top-level window on X11 the panel's frame at twice the pixels costs the same
// either way (BM_SettingsPanelWindowFrame), so both desktops keep to the one rule.
void holdPaintingToOneThread();

// The process's one program on the installed services, with the tour's and the layout editor's views on
// its panels (the picker and the tab bars draw display lists of their own).
std::unique_ptr<Program> makeProgramWithViews(const PlatformServices& services);

// The program installed and started on the assembled services, ended when the event loop ends.
class ProgramRun {
public:
    explicit ProgramRun(const PlatformServices& services);
    ~ProgramRun();
    Program& program() { return *program_; }
    // Runs the event loop; its exit status.
    int exec();

private:
    std::unique_ptr<Program> program_;
    // The toolkit's own texts (the file panels') in the interface language, through changes of it.
    std::optional<ToolkitLanguage> toolkitLanguage_;
    QMetaObject::Connection endAtQuit_;
};

}  // namespace qv::app
