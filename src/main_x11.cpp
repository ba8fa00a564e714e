// `quorvane --x11`: the program on the X11 desktop it is started on. The window manager's clients are the
// windows it manages; its own windows are top-level Qt windows on the same display, and its status item
// sits in the system tray (or in a small window of its own where the desktop has none).

#include "main_x11.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/app_delegate.h"
#include "app/program.h"
#include "app/views/toolkit_language.h"
#include "app/workspace_services.h"
#include "main_host.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/qt/top_level_windows.h"
#include "platform/screens.h"
#include "platform/services.h"
#include "platform/x11/x11_desktop.h"

namespace qv::app {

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
    // The desktop's editing keys (Ctrl+A, Ctrl+Z…) in the program's text fields, beside ⌘'s.
    qt::installToolkitEditingKeys();
    Log::setSubsystem(bundleIdentifier);
    if (const QString theme = QIcon::themeName(); !theme.isEmpty()) desktop->setIconTheme(theme.toStdString());

    QSocketNotifier readable(desktop->fileDescriptor(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&desktop] { desktop->dispatch(); });

    qt::QtDialogs dialogs;
    MachineServices machine(runLoop, dialogs, argv[0], bundleIdentifier, version);
    if (!machine.isOpen()) return kStartError;
    machine.launchAtLoginWith({"--x11"});
    qt::QtClipboard clipboard;
    NotificationCenter distributed;
    qt::QtCursors cursors;
    qt::QtAppearance appearance;
    qt::QtApplication app(nullptr, &notifications);
    dialogs.colorScheme = [&appearance] { return ColorScheme{appearance.effectiveIsDark(), appearance.increasedContrast()}; };
    dialogs.filePanelTexts = localizedFilePanelTexts;

    PlatformServices services;
    services.runLoop = &runLoop;
    services.notifications = &notifications;
    services.distributedNotifications = &distributed;
    desktop->install(services);
    machine.install(services);
    qt::TopLevelPanelFactory panels(*services.screens, services.ownWindows);
    qt::TopLevelStatusBar statusBar(*services.screens, &runLoop, true, services.notifications);
    services.cursors = &cursors;
    services.panels = &panels;
    services.statusBar = &statusBar;
    services.appearance = &appearance;
    services.application = &app;
    services.dialogs = &dialogs;
    services.clipboard = &clipboard;
    installPlatform(services);

    // The program's key window takes the focus.
    app.onKeyWindowChanged = [&panels](uint32_t number) { panels.makeKeyWindow(number); };
    app.onActivate = [&panels] { panels.activate(); };

    const std::unique_ptr<Program> owned = makeProgramWithViews(services, panels);
    Program& program = *owned;
    // The toolkit's own texts (the file panels') in the interface language, through changes of it.
    const ToolkitLanguage toolkitLanguage(program.localization());

    program.start();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&program] { program.terminate(); });
    desktop->dispatch();
    const int status = QApplication::exec();
    installPlatform(PlatformServices{});
    return status;
}

}  // namespace qv::app
