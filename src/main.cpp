// The program's entry point.
//
//   quorvane                          the program on the simulated desktop, shown in the desktop window
//   quorvane --screenshot FILE        the same; saves a PNG of the desktop window after start-up and quits
//   quorvane --menu-open              opens the status item's context menu once start-up has settled (with
//                                     --screenshot, the PNG shows the open menu)
//   quorvane --headless --script FILE runs a script on the simulated desktop with a virtual clock, without
//                                     any window (see the scripting guide)
//   quorvane --x11                    the program on the X11 desktop it is started on, managing its windows
//   quorvane --script FILE            the same script with the program's windows as real widgets (offscreen
//                                     when there is no display), for `shot`, `ui` and `dump ui` steps

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/program.h"
#include "main_host.h"
#include "main_x11.h"
#include "platform/log.h"
#include "platform/notification_center.h"
#include "platform/product.h"
#include "platform/qt/desktop_frame.h"
#include "platform/qt/desktop_loop_binding.h"
#include "platform/qt/desktop_window.h"
#include "platform/qt/qt_panels.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_status_item.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/user_defaults.h"

#if __has_include("app/script_runner.h")
#include "app/script_runner.h"
#include "app/views/qt_script_views.h"
#include "app/views/toolkit_language.h"
#include "platform/qt/symbols.h"
#define QV_HAVE_SCRIPT_RUNNER 1
#else
#define QV_HAVE_SCRIPT_RUNNER 0
#endif

namespace {

using qv::app::CommandLineOptions;
using qv::app::kUsageError;

// Qt's raster engine splits a large fill across its global thread pool and waits for the pieces. With the
// machine busy, the hand-offs cost more than they save: a settings panel's frame took up to twice as long
// with a thread per core as with one, and the desktop window's frame hardly fills anything that large.
void holdPaintingToOneThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

int runHeadless(int argc, char** argv, const CommandLineOptions& options) {
    if (!options.script) {
        std::cerr << "quorvane: --headless needs --script FILE\n";
        return kUsageError;
    }
#if QV_HAVE_SCRIPT_RUNNER
    // No window opens, but the views still lay their text out as the host sets it: an offscreen
    // application gives the text service its fonts.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    qv::qt::installQtTextMetrics();
    const int status = qv::app::runScriptFile(*options.script, std::cout, std::cerr);
    qv::installTextMetrics(nullptr);
    return status;
#else
    (void)argc, (void)argv;
    std::cerr << "quorvane: this build has no script runner\n";
    return kUsageError;
#endif
}

// A script with the program's windows: the same run as headless, on the Qt host.
int runWithViews(int argc, char** argv, const CommandLineOptions& options) {
#if QV_HAVE_SCRIPT_RUNNER
    const auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return !v || !*v;
    };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(qv::product::kName));
    holdPaintingToOneThread();
    qv::qt::ensureFontsLoaded();
    qv::qt::installQtTextMetrics();
    const int status = qv::app::runScriptFile(*options.script, std::cout, std::cerr, qv::app::makeDefaultProgram,
                                              qv::app::makeQtScriptViews);
    qv::installTextMetrics(nullptr);
    return status;
#else
    (void)argc, (void)argv, (void)options;
    std::cerr << "quorvane: this build has no script runner\n";
    return kUsageError;
#endif
}

void exitWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::cerr << message.toStdString() << "\n";
    if (type != QtFatalMsg) return;
    std::cerr << qv::app::noDisplayMessage();
    std::_Exit(qv::app::kStartError);
}

// The desktop window's zoom, kept beside the program's settings but apart from them: it is how this
// simulator is shown, not a setting of the program.
qv::qt::DesktopFrame::ZoomStore desktopZoomStore(const std::filesystem::path& file) {
    auto settings = std::make_shared<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    qv::qt::DesktopFrame::ZoomStore store;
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


}  // namespace

int main(int argc, char** argv) {
    const auto options = qv::app::parseCommandLine(argc, argv, std::cerr);
    if (!options) {
        qv::app::printUsage(std::cerr);
        return kUsageError;
    }
    if (options->help) {
        qv::app::printUsage(std::cout);
        return 0;
    }
    if (options->headless) return runHeadless(argc, argv, *options);
    if (options->script) return runWithViews(argc, argv, *options);
    if (options->x11) return qv::app::runOnX11(argc, argv, *options);

    if (!qv::app::hasDisplay(*options, [](const char* name) { return std::getenv(name); })) {
        std::cerr << qv::app::noDisplayMessage();
        return qv::app::kStartError;
    }
    // A display that is named but cannot be opened ends in the toolkit's fatal message and an abort: say
    // what the program needs instead, and end without a core dump.
    qInstallMessageHandler(exitWithoutDisplay);
    QApplication application(argc, argv);
    qInstallMessageHandler(nullptr);
    holdPaintingToOneThread();
    qv::app::prepareApplication();

    // The platform: the simulated desktop for everything the window-control logic touches, the desktop
    // window for the program's own windows, the clock and the dialogs, and this machine for storage.
    qv::qt::QtRunLoop runLoop;
    qv::NotificationCenter notifications;
    qv::sim::SimDesktop desktop(runLoop, &notifications);
    qv::sim::makeDemoDesktop(desktop);
    qv::qt::DesktopLoopBinding loopBinding(runLoop, desktop.screens(), notifications);
    qv::app::DesktopWindowHost host(desktop, runLoop, notifications);
    qv::qt::DesktopWindow& window = host.window();

    // A screenshot run must look the same whatever the user has set, so it keeps its settings in memory.
    std::unique_ptr<qv::UserDefaults> memory;
    if (options->screenshot) {
        // As a returning user launches this version: no first-launch tour over the desktop.
        memory = std::make_unique<qv::InMemoryUserDefaults>();
        memory->set("hasCompletedOnboarding", true);
        memory->set(qv::app::kLastLaunchedAppVersionKey,
                    std::string(qv::product::kVersion) + " (" + qv::product::kBuild + ")");
    }
    qv::app::MachineServices machine(runLoop, host.dialogs(), argv[0], *options, std::move(memory));
    if (!machine.isOpen()) return qv::app::kStartError;
    qv::app::ProgramRun run(qv::app::assembleServices(desktop, machine, host), host);
    qv::app::Program& program = run.program();

    // The desktop window at a zoom a person can read: one point per pixel when the primary simulated
    // screen fits the host's screen, the rest reached by scrolling or the View menu's zoom.
    std::optional<qv::qt::DesktopFrame> frame;
    if (options->screenshot) {
        window.resize(window.sizeForScale(std::min(1.0, 2000.0 / std::max(1.0, window.desktopBounds().width()))));
        window.show();
    } else {
        frame.emplace(window, desktopZoomStore(qv::FileUserDefaults::defaultLocation().parent_path() / "desktop-window.ini"));
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize available = screen ? screen->availableGeometry().size() : QSize(1280, 800);
        const auto screens = desktop.screens().screens();
        const qv::Size primary = screens.empty() ? qv::Size{} : screens.front()->frame.size;
        frame->openWithin(available, primary.width, primary.height);
        frame->show();
        window.setFocus(Qt::ActiveWindowFocusReason);
    }

    // The context menu once the permission check has run: the shot is taken while the menu is open.
    constexpr int kSettledMs = 1000;
    if (options->menuOpen) {
        auto* item = dynamic_cast<qv::qt::QtStatusItem*>(program.delegate().statusMenu().statusItem());
        if (item && options->screenshot) {
            const QString path = QString::fromStdString(*options->screenshot);
            item->onMenuShown = [&window, path](QMenu& menu) {
                QImage image = window.render();
                {
                    QPainter painter(&image);
                    painter.drawPixmap(window.mapFromGlobal(menu.pos()), menu.grab());
                }
                if (!image.save(path, "PNG")) {
                    std::cerr << "quorvane: could not write " << path.toStdString() << "\n";
                    menu.close();
                    QCoreApplication::exit(1);
                    return;
                }
                menu.close();
                QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            };
        }
        QTimer::singleShot(kSettledMs, &window, [&program] { program.delegate().statusMenu().showStatusContextMenu(); });
    } else if (options->screenshot) {
        const QString path = QString::fromStdString(*options->screenshot);
        QTimer::singleShot(kSettledMs, &window, [&window, path] {
            if (!window.render().save(path, "PNG")) {
                std::cerr << "quorvane: could not write " << path.toStdString() << "\n";
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::quit();
        });
    }
    return run.exec();
}
