// `quorvane`: the program on the simulated desktop, in the desktop window. The simulated desktop is what
// the window-control logic touches, the desktop window shows it and holds the program's own windows, the
// clock and the dialogs, and this machine keeps the settings.

#include "main_sim.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/program.h"
#include "main_host.h"
#include "platform/notification_center.h"
#include "platform/product.h"
#include "platform/sim/host/desktop_frame.h"
#include "platform/qt/desktop_loop_binding.h"
#include "platform/sim/host/desktop_window_host.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"

namespace qv::app {

namespace {

// A picture of the desktop window is taken once the permission check has run.
constexpr int kSettledMs = 1000;

void exitWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::cerr << message.toStdString() << "\n";
    if (type != QtFatalMsg) return;
    std::cerr << noDisplayMessage();
    std::_Exit(kStartError);
}

// The desktop window's zoom, kept beside the program's settings but apart from them: it is how this
// simulator is shown, not a setting of the program.
qt::DesktopFrame::ZoomStore desktopZoomStore(const std::filesystem::path& file) {
    if (file.empty()) {
        // Nowhere private to keep it: each start opens at its first size.
        qt::DesktopFrame::ZoomStore none;
        none.load = []() -> std::optional<std::optional<double>> { return std::nullopt; };
        none.save = [](std::optional<double>) {};
        return none;
    }
    auto settings = std::make_shared<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    qt::DesktopFrame::ZoomStore store;
    store.load = [settings]() -> std::optional<std::optional<double>> {
        const QVariant kept = settings->value(QStringLiteral("zoom"));
        if (!kept.isValid()) return std::nullopt;
        if (kept.toString() == QLatin1String("fit")) return std::optional<double>{};
        bool ok = false;
        const double zoom = kept.toDouble(&ok);
        if (!ok || !std::isfinite(zoom)) return std::nullopt;
        return std::optional<double>{zoom};
    };
    store.save = [settings](std::optional<double> zoom) {
        settings->setValue(QStringLiteral("zoom"), zoom ? QVariant(*zoom) : QVariant(QStringLiteral("fit")));
    };
    return store;
}

// A screenshot run must look the same whatever the user has set, so it keeps its settings in memory, as a
// returning user launches this version: no first-launch tour over the desktop.
std::unique_ptr<UserDefaults> screenshotDefaults() {
    auto memory = std::make_unique<InMemoryUserDefaults>();
    memory->set("hasCompletedOnboarding", true);
    memory->set(kLastLaunchedAppVersionKey, std::string(product::kVersion) + " (" + product::kBuild + ")");
    return memory;
}

// The desktop window at a zoom a person can read: one point per pixel when the primary simulated screen
// fits the host's screen, the rest reached by scrolling or the View menu's zoom. A screenshot shows the
// whole desktop, at most 2000 pixels wide, without the frame around it.
void showDesktopWindow(qt::DesktopWindow& window, sim::SimDesktop& desktop, bool screenshot,
                       std::optional<qt::DesktopFrame>& frame) {
    if (screenshot) {
        const double width = window.viewport().desktopBounds().width();
        window.resize(window.viewport().sizeForScale(std::min(1.0, 2000.0 / std::max(1.0, width))));
        window.show();
        return;
    }
    const auto settings = FileUserDefaults::defaultLocation();
    frame.emplace(window, desktopZoomStore(settings ? settings->parent_path() / "desktop-window.ini" : ""));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 800);
    const auto screens = desktop.screens().screens();
    const Size primary = screens.empty() ? Size{} : screens.front()->frame.size;
    frame->openWithin(available, primary.width, primary.height);
    frame->show();
    window.setFocus(Qt::ActiveWindowFocusReason);
}

// Saves the picture; on failure says so and ends the run with status 1.
bool saveShot(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::cerr << "quorvane: could not write " << path.toStdString() << "\n";
    QCoreApplication::exit(1);
    return false;
}

// The status item's context menu, opened once start-up has settled; with a screenshot, the picture is
// taken while the menu is open, and the run ends.
void openMenuWhenSettled(qt::DesktopWindow& window, Program& program, const std::optional<std::string>& screenshot) {
    auto* item = dynamic_cast<qt::QtStatusItem*>(program.delegate().statusMenu().statusItem());
    if (item && screenshot) {
        const QString path = QString::fromStdString(*screenshot);
        item->onMenuShown = [&window, path](QMenu& menu) {
            QImage image = window.render();
            {
                QPainter painter(&image);
                painter.drawPixmap(window.mapFromGlobal(menu.pos()), menu.grab());
            }
            const bool saved = saveShot(image, path);
            menu.close();
            if (saved) QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        };
    }
    QTimer::singleShot(kSettledMs, &window, [&program] { program.delegate().statusMenu().showStatusContextMenu(); });
}

// A picture of the desktop window once start-up has settled, and the run ends.
void shootWhenSettled(qt::DesktopWindow& window, const std::string& screenshot) {
    const QString path = QString::fromStdString(screenshot);
    QTimer::singleShot(kSettledMs, &window, [&window, path] {
        if (saveShot(window.render(), path)) QCoreApplication::quit();
    });
}

}  // namespace

int runOnSimDesktop(int argc, char** argv, const CommandLineOptions& options) {
    if (!hasDisplay(options, [](const char* name) { return std::getenv(name); })) {
        std::cerr << noDisplayMessage();
        return kStartError;
    }
    // A display that is named but cannot be opened ends in the toolkit's fatal message and an abort: say
    // what the program needs instead, and end without a core dump.
    qInstallMessageHandler(exitWithoutDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    prepareApplication();

    qt::QtRunLoop runLoop;
    NotificationCenter notifications;
    sim::SimDesktop desktop(runLoop, &notifications);
    sim::makeDemoDesktop(desktop);
    qt::DesktopLoopBinding loopBinding(runLoop, desktop.screens(), notifications);
    qt::DesktopWindowHost host(desktop, runLoop, notifications);
    qt::DesktopWindow& window = host.window();

    // The simulated system's domains: other programs' settings it holds for the program to read.
    sim::SimPreferencesReader preferences;
    MachineServices machine(runLoop, host.dialogs(), preferences, argv[0], options,
                            options.screenshot ? screenshotDefaults() : nullptr);
    if (!machine.isOpen()) return kStartError;
    ProgramRun run(assembleServices(desktop, machine, host));

    std::optional<qt::DesktopFrame> frame;
    showDesktopWindow(window, desktop, options.screenshot.has_value(), frame);
    if (options.menuOpen) openMenuWhenSettled(window, run.program(), options.screenshot);
    else if (options.screenshot) shootWhenSettled(window, *options.screenshot);
    return run.exec();
}

}  // namespace qv::app
