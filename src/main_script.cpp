// `quorvane --script FILE`: a script on the simulated desktop, headless with a virtual clock, or with the
// program's windows as real widgets for its `shot`, `ui` and `dump ui` steps.

#include "main_script.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <iostream>

#include "main_host.h"
#include "platform/product.h"
#include "platform/qt/qt_text_metrics.h"
#include "platform/kit/text_metrics.h"

#if __has_include("script/script_runner.h")
#include "script/script_runner.h"
#include "script/views/qt_script_views.h"
#include "platform/qt/symbols.h"
#define QV_HAVE_SCRIPT_RUNNER 1
#else
#define QV_HAVE_SCRIPT_RUNNER 0
#endif

namespace qv::app {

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
    qt::installQtTextMetrics();
    const int status = runScriptFile(*options.script, std::cout, std::cerr);
    installTextMetrics(nullptr);
    return status;
#else
    (void)argc, (void)argv;
    std::cerr << "quorvane: this build has no script runner\n";
    return kUsageError;
#endif
}

int runScriptWithViews(int argc, char** argv, const CommandLineOptions& options) {
#if QV_HAVE_SCRIPT_RUNNER
    const auto unset = [](const char* name) {
        const char* v = std::getenv(name);
        return !v || !*v;
    };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(product::kName));
    holdPaintingToOneThread();
    qt::ensureFontsLoaded();
    qt::installQtTextMetrics();
    const int status = runScriptFile(*options.script, std::cout, std::cerr, makeDefaultProgram, makeQtScriptViews);
    installTextMetrics(nullptr);
    return status;
#else
    (void)argc, (void)argv, (void)options;
    std::cerr << "quorvane: this build has no script runner\n";
    return kUsageError;
#endif
}

}  // namespace qv::app
