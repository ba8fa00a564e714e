#pragma once
// The one Qt application of the benchmark program, offscreen unless QT_QPA_PLATFORM names a host, with the
// text service installed. A widget application, so that the benchmarks that paint widgets and those that
// paint into images can share it.

#include <QApplication>

#include "platform/qt/qt_text_metrics.h"

namespace qv::bench {

inline QApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "quorvane_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Offscreen unless a run names the host to measure on (a benchmark of a top-level window on X11).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* application = new QApplication(argc, argv);
        // The views lay their text out as the host sets it.
        qv::qt::installQtTextMetrics();
        return application;
    }();
    return *app;
}

}  // namespace qv::bench
