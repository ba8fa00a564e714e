#pragma once
// The one Qt application of the benchmark program, offscreen. A widget application, so that the
// benchmarks that paint widgets and those that paint into images can share it.

#include <QApplication>

namespace qv::bench {

inline QApplication& qtApplication() {
    static int argc = 1;
    static char name[] = "quorvane_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace qv::bench
