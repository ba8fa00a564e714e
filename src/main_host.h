#pragma once
// What the program's two hosts (the simulated desktop's window and `--x11`) share: this machine's
// services (the stored settings behind the single-instance lock, the keyboard layout, the resources, the
// languages, login items, crash reports and updates); the host of the program's own windows, one base
// with the desktop window's host and the top-level windows' host; the one function that assembles the
// services from a desktop backend, a host and the machine; and the program run on them with its Qt views.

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
#include "platform/sim/host/desktop_window.h"
#include "platform/x11/host/native_key_convention.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/qt/qt_services.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/shared/single_instance.h"
#include "platform/shared/updater.h"
#include "platform/shared/user_defaults.h"

namespace qv {
class Dialogs;
class RunLoop;
}  // namespace qv
namespace qv::sim {
class SimDesktop;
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

// Where the program's own windows show, and the toolkit's services that go with them: the appearance,
// the cursors, alerts and file panels, the clipboard and the program's application object. Each host
// supplies the panels, the status item, where alerts appear, which window takes the keyboard, and the
// routing of the desktop's input to the program's windows.
class QtHost {
public:
    virtual ~QtHost();
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    virtual PanelFactory& panels() = 0;
    virtual qt::PanelPainters& painters() = 0;
    virtual StatusBar& statusBar() = 0;
    virtual OwnWindowRouting& ownWindows() = 0;
    qt::QtDialogs& dialogs() { return dialogs_; }
    // How a real desktop's keys are written, which the host knows; none where the desktop is simulated
    // and keeps its own.
    virtual const KeyConvention* keyConvention() const { return nullptr; }
    // Sets the host's services: the panels, the status bar, the own-window routing, the appearance, the
    // application, the dialogs, the cursors and the clipboard (the toolkit's, the system's own), and the
    // desktop's key convention where the host has one.
    void install(PlatformServices& services);

protected:
    // `main`: the window the cursors, dialogs and application belong to; none where the program's windows
    // are top-level windows. Key-window changes are posted on `notifications`.
    QtHost(QWidget* main, NotificationCenter& notifications);

    qt::QtAppearance appearance_;
    qt::QtCursors cursors_;
    qt::QtDialogs dialogs_;
    qt::QtClipboard clipboard_;
    qt::QtApplication application_;
};

// The desktop window's base, made before the host's services, which belong to the window.
struct DesktopWindowHolder {
    explicit DesktopWindowHolder(sim::SimDesktop& desktop) : window(desktop) {}
    qt::DesktopWindow window;
};

// The program's windows inside the desktop window, at their simulated places over the simulated desktop:
// alerts appear over the program's key window there, the simulated desktop hears which of the program's
// windows has the keyboard, and a click on another application's window takes the keyboard from them.
class DesktopWindowHost final : private DesktopWindowHolder, public QtHost {
public:
    DesktopWindowHost(sim::SimDesktop& desktop, RunLoop& runLoop, NotificationCenter& notifications);
    qt::DesktopWindow& window() { return DesktopWindowHolder::window; }
    PanelFactory& panels() override { return panels_; }
    qt::PanelPainters& painters() override { return window(); }
    StatusBar& statusBar() override { return statusBar_; }
    OwnWindowRouting& ownWindows() override;

private:
    qt::QtPanelFactory panels_;
    qt::QtStatusBar statusBar_;
    ObserverToken keyWindowObserver_;
};

// The program's windows as top-level windows of a real desktop, its status item in the system tray (or a
// small window of its own): alerts are windows of their own over the active window, the key window takes
// the toolkit's focus, and the desktop's `routing` (which sees the raw input) routes it to them.
class TopLevelHost final : public QtHost {
public:
    TopLevelHost(const Screens& screens, OwnWindowRouting& routing, RunLoop& runLoop, NotificationCenter& notifications);
    PanelFactory& panels() override { return panels_; }
    qt::PanelPainters& painters() override { return panels_; }
    StatusBar& statusBar() override { return statusBar_; }
    OwnWindowRouting& ownWindows() override { return routing_; }
    const KeyConvention* keyConvention() const override { return &keys_; }

private:
    OwnWindowRouting& routing_;
    qt::NativeKeyConvention keys_;
    qt::TopLevelPanelFactory panels_;
    qt::TopLevelStatusBar statusBar_;
};

// The program's services: the desktop's, then this machine's, then the host's (whose clipboard is the
// system's, where a simulated desktop keeps one of its own for runs without a host).
PlatformServices assembleServices(DesktopBackend& backend, MachineServices& machine, QtHost& host);

// Prepares the toolkit's application for the program, on either desktop: its name, the text service, the
// log's subsystem, and its painting held to one thread.
void prepareApplication();

// Qt's raster engine splits a large fill across its global thread pool and waits for the pieces. With the
// machine busy, the hand-offs cost more than they save: a settings panel's frame in the desktop window took
// up to twice as long with a thread per core as with one, and the desktop window's frame hardly fills
// anything that large. In a top-level window on X11 the panel's frame at twice the pixels costs the same
// either way (BM_SettingsPanelWindowFrame), so both desktops keep to the one rule.
void holdPaintingToOneThread();

// The process's one program on the installed services, with the tour's, the layout picker's, the
// layout editor's and the tab bars' views on `host`'s panels.
std::unique_ptr<Program> makeProgramWithViews(const PlatformServices& services, qt::PanelPainters& host);

// The program installed and started on the assembled services, ended when the event loop ends.
class ProgramRun {
public:
    ProgramRun(const PlatformServices& services, QtHost& host);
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
