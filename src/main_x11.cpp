// `quorvane --x11`: the program on the X11 desktop it is started on. The window manager's clients are the
// windows it manages; its own windows are top-level Qt windows on the same display, and its status item
// sits in the system tray (or in a small window of its own where the desktop has none).

#include "main_x11.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "app/program.h"
#include "layouts/views/layout_picker_views.h"
#include "tabgroups/views/tab_bar_views.h"
#include "app/app_delegate.h"
#include "app/workspace_services.h"
#include "platform/bundle.h"
#include "platform/crash_reporter.h"
#include "platform/environment.h"
#include "platform/keyboard_layout.h"
#include "platform/log.h"
#include "platform/login_items.h"
#include "platform/notification_center.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/top_level_windows.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "platform/single_instance.h"
#include "platform/sim/sim_services.h"
#include "platform/updater.h"
#include "platform/user_defaults.h"
#include "platform/x11/x11_desktop.h"
#include "settings/app_settings.h"

namespace qv::app {

namespace {

std::filesystem::path selfPath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::absolute(argv0) : self;
}

}  // namespace

int runOnX11(int argc, char** argv, const CommandLineOptions& options, const char* bundleIdentifier, const char* version) {
    if (const auto problem = x11SessionProblem([](const char* name) { return std::getenv(name); })) {
        std::cerr << *problem << "\n";
        return kStartError;
    }
    // The program's windows must be clients of the same X server as the windows it manages.
    if (!options.toolkitPlatformGiven) setenv("QT_QPA_PLATFORM", "xcb", 1);

    qt::QtRunLoop runLoop;
    NotificationCenter notifications;
    std::string error;
    std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::open(runLoop, notifications, error);
    if (!desktop) {
        std::cerr << "quorvane: " << error << "\n";
        return kStartError;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The views lay their text out by the fonts that paint it.
    qt::installQtTextMetrics();
    Log::setSubsystem(bundleIdentifier);
    desktop->onHotKeyTaken = [](const std::string& shortcut) {
        std::cerr << "quorvane: the shortcut " << shortcut << " is taken by another program\n";
    };

    QSocketNotifier readable(desktop->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&desktop] { desktop->dispatch(); });

    // Two copies would rewrite one defaults file in turn, each over the other's changes.
    const auto file = FileUserDefaults::defaultLocation();
    SingleInstanceLock instanceLock(SingleInstanceLock::lockFileFor(file));
    if (instanceLock.outcome() == SingleInstanceLock::Outcome::heldElsewhere) {
        std::cerr << "quorvane: " << alreadyRunningMessage() << "\n";
        return kStartError;
    }
    FileUserDefaults defaults(file);
    std::unique_ptr<KeyboardLayout> keyboardLayout = makeXkbKeyboardLayout();
    if (!keyboardLayout) keyboardLayout = std::make_unique<UsKeyboardLayout>();
    DirectoryBundle bundle(QV_RESOURCES_DIR, bundleIdentifier, version);
    EnvironmentSystemLanguages languages;
    sim::SimPreferencesReader preferences;  // no other program's domains to read here
    XdgAutostartLoginItems loginItems(selfPath(argv[0]));
    LocalCrashReporter crashReporter;
    qt::QtDialogs dialogs;
    qt::QtClipboard clipboard;
    OfflineUpdater updater(defaults, runLoop, {}, &dialogs);
    NotificationCenter distributed;
    qt::QtCursors cursors;
    qt::QtAppearance appearance;
    qt::QtApplication app(nullptr, &notifications);

    PlatformServices services;
    services.runLoop = &runLoop;
    services.notifications = &notifications;
    services.distributedNotifications = &distributed;
    desktop->install(services);
    qt::TopLevelPanelFactory panels(*services.screens);
    qt::TopLevelStatusBar statusBar(*services.screens, &runLoop, true);
    services.defaults = &defaults;
    services.preferences = &preferences;
    services.loginItems = &loginItems;
    services.keyboardLayout = keyboardLayout.get();
    services.bundle = &bundle;
    services.languages = &languages;
    services.cursors = &cursors;
    services.crashReporter = &crashReporter;
    services.updater = &updater;
    services.panels = &panels;
    services.statusBar = &statusBar;
    services.appearance = &appearance;
    services.application = &app;
    services.dialogs = &dialogs;
    services.clipboard = &clipboard;
    installPlatform(services);

    Program program(services, Program::Managers::shared);
    layouts_views::installPickerViews(panels, program.layoutPicker(), program.customLayouts());
    if (qv::TabBarOverlayManager* bars = program.tabBarOverlay().bars()) {
        AppSettings* settings = &program.settings();
        const Appearance* look = services.appearance;
        tabgroups_views::installTabBarViews(panels, *bars, *services.workspace,
                                            [settings, look] { return previewIsDark(*settings, look); });
    }

    // The move and picker gestures' presses come to the program before the window under the pointer.
    AppSettings& settings = program.settings();
    auto grab = [&desktop, &settings] {
        desktop->setPointerGrabModifiers({settings.modifierFlags(), settings.layoutPickerModifierFlags()});
    };
    const uint64_t grabObserver = settings.observation().addObserver([grab](std::string_view, ObservationPhase phase) {
        if (phase == ObservationPhase::didChange) grab();
    });
    grab();
    program.start();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&program] { program.terminate(); });
    desktop->dispatch();
    const int status = QApplication::exec();
    settings.observation().removeObserver(grabObserver);
    installPlatform(PlatformServices{});
    return status;
}

}  // namespace qv::app
