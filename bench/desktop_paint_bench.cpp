// One full frame of the desktop window on the demo desktop: the screens, every window with its shadow,
// title bar and name, the Docks, the menu bars and the status item, painted into an offscreen image.
// Argument: the scale in percent (60 is what a screenshot of the demo desktop uses, 100 the largest the
// window shows). Target: under 5 ms a frame, so that a drag in the window keeps up with a 120 Hz display.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "platform/qt/desktop_window.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_application.h"

namespace {

using namespace qv;

void BM_DesktopWindowFrame(benchmark::State& state) {
    qv::bench::qtApplication();
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop(loop);
    sim::makeDemoDesktop(desktop);
    loop.runUntilIdle();
    qt::DesktopWindow window(desktop);
    window.resize(window.sizeForScale(static_cast<double>(state.range(0)) / 100.0));
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        window.QWidget::render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["windows"] = static_cast<double>(desktop.describeWindows().size());
    state.counters["width_px"] = window.width();
}
BENCHMARK(BM_DesktopWindowFrame)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
