// `quorvane --x11`: the program on the X11 desktop it is started on. The window manager's clients are the
// windows it manages; its own windows are top-level Qt windows on the same display, and its status item
// sits in the system tray (or in a small window of its own where the desktop has none).

#include "main_x11.h"

#include <QApplication>
#include <QIcon>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "app/workspace_services.h"
#include "main_host.h"
#include "platform/notification_center.h"
#include "platform/qt/desktop_loop_binding.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/key_mapping.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_own_window_system.h"

namespace qv::app {

namespace {
constexpr double kManagerWaitSeconds = 30;
}  // namespace

int runOnX11(int argc, char** argv, const CommandLineOptions& options) {
    const auto environment = [](const char* name) { return std::getenv(name); };
    if (const auto problem = x11SessionProblem(environment)) {
        std::cerr << *problem << "\n";
        return kStartError;
    }
    if (const auto note = x11SessionNote(environment)) std::cerr << *note << "\n";
    // The program's windows must be clients of the same X server as the windows it manages.
    if (!options.toolkitPlatformGiven) setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The toolkit's screen-reader bridge asks the desktop's accessibility switch (org.a11y.Status) once, as
    // the program starts: a screen reader started later (Orca after login) would never find the program.
    // Joined to the accessibility bus from the start, the program is there whenever a reader looks; the bus
    // sends it only the events a reader listens for. A choice of the user's in the environment stands.
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 0);

    qt::QtRunLoop runLoop;
    NotificationCenter notifications;
    std::string error;
    // Started before the window manager (an .xinitrc that ends with it, an autostart entry beside it), the
    // program waits for it a while rather than leave the session without it.
    x11::ManagerWait managerWait{kManagerWaitSeconds, [] {
                                     std::cerr << "quorvane: waiting for an EWMH window manager on the X display "
                                               << std::getenv("DISPLAY") << "\n";
                                 }};
    std::unique_ptr<x11::X11Desktop> desktop =
        x11::X11Desktop::open(runLoop, notifications, error, nullptr, managerWait);
    if (!desktop) {
        std::cerr << "quorvane: " << error << "\n";
        return kStartError;
    }
    QApplication application(argc, argv);
    X11ProgramRun run(runLoop, notifications, *desktop, application, argv[0], options);
    if (!run.isOpen()) return kStartError;
    desktop->dispatch();
    return run.exec();
}

namespace {

// Before the program's windows: the toolkit's side of the program's own, once its application exists.
xcb_connection_t* preparedToolkit(QApplication& application, x11::X11Desktop& desktop) {
    QApplication::setQuitOnLastWindowClosed(false);
    prepareApplication();
    // The desktop's editing keys (Ctrl+A, Ctrl+Z…) in the program's text fields, beside ⌘'s.
    qt::installToolkitEditingKeys();
    if (const QString theme = QIcon::themeName(); !theme.isEmpty()) desktop.setIconTheme(theme.toStdString());
    // What the toolkit does not ask of the server for the program's windows, asked on its connection.
    const auto* toolkitX11 = application.nativeInterface<QNativeInterface::QX11Application>();
    return toolkitX11 ? toolkitX11->connection() : nullptr;
}

}  // namespace

X11ProgramRun::X11ProgramRun(ScheduledRunLoop& runLoop, NotificationCenter& notifications, x11::X11Desktop& desktop,
                             QApplication& application, const char* argv0, const CommandLineOptions& options,
                             std::unique_ptr<UserDefaults> memory)
    : loopBinding_(runLoop, desktop.screens(), notifications, &desktop), toolkit_(application, desktop),
      host_(desktop.screens(), desktop, runLoop, notifications),
      // Given the options, its launch at login starts the same program managing this desktop again.
      machine_(runLoop, host_.dialogs(), preferences_, argv0, options, std::move(memory)) {
    if (!machine_.isOpen()) return;
    host_.followDesktopColors(desktop.themeColorScheme(), desktop.distributedNotifications());
    run_.emplace(assembleServices(desktop, machine_, host_));
}

X11ProgramRun::ToolkitSide::ToolkitSide(QApplication& application, x11::X11Desktop& desktop)
    : ownWindows(preparedToolkit(application, desktop)) {
    installOwnWindowSystem(&ownWindows);
}

X11ProgramRun::~X11ProgramRun() = default;

}  // namespace qv::app
