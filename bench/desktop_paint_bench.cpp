// The desktop window on the demo desktop: the screens, every window with its shadow, title bar and name,
// the Docks, the menu bars and the status item, painted into an offscreen image. Target: under 4 ms a
// frame at twice the point size and at the point size, so that a drag in the window keeps up with a 120 Hz
// display. First argument: the scale in percent (60 is what a screenshot of the demo desktop uses, 100 the
// largest the window shows). Second: device pixels per point (1 or 2). At 2 the window is rendered into an
// image of twice its pixels while it keeps its own pixel ratio of 1, as the offscreen platform gives it:
// it makes its cached wallpaper, shadows and kept picture for the pixels it is drawn into, as on a 2x
// screen. One paint before the timed ones makes them.
//
// BM_DesktopWindowFrame is the whole window shown again with nothing in it changed (uncovered, scrolled
// back, a hosted view gone): a copy of the kept picture. Its third argument: the threads Qt's raster
// engine may split a large fill across — 0 leaves Qt's own pool (one thread per core), 1 holds it to one
// thread, as the program does. BM_DesktopWindowRedraw is the whole desktop drawn afresh, as a change of the
// screens, the zoom or the window's size asks for.
//
// The window draws a large repaint in bands on several threads and copies a large picture in bands too,
// so every benchmark here reports the wall time of a frame (UseRealTime): the main thread's processor
// time would leave out the other threads' work. Where a benchmark has a "threads" argument it is the most
// threads the window may spread a frame over (1: the main thread alone); elsewhere it is the window's own
// choice. The processor time column shows the main thread's share only.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <vector>

#include "platform/sim/host/desktop_look.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_application.h"

namespace {

using namespace qv;

// The most threads the window spreads a frame over, for one benchmark (0: the window's own choice).
class PaintThreads {
public:
    explicit PaintThreads(int64_t threads) { qt::DesktopWindow::setPaintThreads(static_cast<int>(threads)); }
    ~PaintThreads() { qt::DesktopWindow::setPaintThreads(0); }
    PaintThreads(const PaintThreads&) = delete;
    PaintThreads& operator=(const PaintThreads&) = delete;
};

// Holds Qt's thread pool to a number of threads for one benchmark, then gives it back its own.
class PoolThreads {
public:
    explicit PoolThreads(int64_t threads) : before_(QThreadPool::globalInstance()->maxThreadCount()) {
        if (threads > 0) QThreadPool::globalInstance()->setMaxThreadCount(static_cast<int>(threads));
    }
    ~PoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(before_); }
    PoolThreads(const PoolThreads&) = delete;
    PoolThreads& operator=(const PoolThreads&) = delete;

private:
    int before_;
};

// The demo desktop in its window at a scale, and an image of the window's size to paint into.
struct DemoDesktopWindow {
    DemoDesktopWindow(double scale, double ratio) : desktop(loop), window(populated(desktop, loop)) {
        window.resize(window.viewport().sizeForScale(scale));
        image = QImage(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
    }
    static sim::SimDesktop& populated(sim::SimDesktop& desktop, sim::VirtualRunLoop& loop) {
        sim::makeDemoDesktop(desktop);
        loop.runUntilIdle();
        return desktop;
    }
    // The whole window.
    void paint() {
        QPainter painter(&image);
        window.QWidget::render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Only what differs from the look `before`, as the window's own repaint does; returns the pixels
    // repainted.
    double paintChanges(const qt::DesktopLook& before) {
        const QRegion damaged = qt::damagedArea(before, window.look(), window.rect());
        QPainter painter(&image);
        window.QWidget::render(&painter, damaged.boundingRect().topLeft(), damaged);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        double pixels = 0;
        for (const QRect& r : damaged) pixels += static_cast<double>(r.width()) * r.height();
        return pixels;
    }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop;
    qt::DesktopWindow window;
    QImage image;
};

void BM_DesktopWindowFrame(benchmark::State& state) {
    qv::bench::qtApplication();
    const PoolThreads pool(state.range(2));
    DemoDesktopWindow demo(static_cast<double>(state.range(0)) / 100.0, static_cast<double>(state.range(1)));
    demo.paint();  // the wallpapers, shadows and kept picture are made once, as for the window's first frame
    for (auto _ : state) demo.paint();
    state.counters["windows"] = static_cast<double>(demo.desktop.describeWindows().size());
    state.counters["width_px"] = demo.image.width();
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_DesktopWindowFrame)
    ->ArgsProduct({{60, 100}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each frame a screen is renamed back and forth, which the window cannot narrow down: everything is drawn.
// Arguments: the scale in percent, device pixels per point, threads.
void BM_DesktopWindowRedraw(benchmark::State& state) {
    qv::bench::qtApplication();
    const PoolThreads pool(1);
    const PaintThreads threads(state.range(2));
    DemoDesktopWindow demo(static_cast<double>(state.range(0)) / 100.0, static_cast<double>(state.range(1)));
    sim::SimDesktop& desktop = demo.desktop;
    demo.paint();
    std::vector<Screen> screens;
    for (const ScreenRef& s : desktop.screens().screens()) screens.push_back(*s);
    const std::string name = screens.front().localizedName;
    int64_t step = 0;
    for (auto _ : state) {
        screens.front().localizedName = step++ % 2 ? name : name + " ";
        desktop.setScreens(screens);
        demo.paint();
    }
    state.counters["width_px"] = demo.image.width();
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_DesktopWindowRedraw)
    ->ArgsProduct({{60, 100}, {1, 2}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One step of a window dragged across the demo desktop: the move, the comparison of what the window shows
// before and after, and the paint of only the part that changed. Target: under 4 ms. Arguments: the scale
// in percent, device pixels per point.
void BM_DesktopWindowDragFrame(benchmark::State& state) {
    qv::bench::qtApplication();
    const PoolThreads pool(1);
    DemoDesktopWindow demo(static_cast<double>(state.range(0)) / 100.0, static_cast<double>(state.range(1)));
    sim::SimDesktop& desktop = demo.desktop;
    qt::DesktopWindow& window = demo.window;
    demo.paint();
    uint32_t dragged = 0;
    Rect start;
    for (const sim::WindowState& w : desktop.describeWindows())
        if (w.title == "Ideas") {
            dragged = w.number;
            start = w.frame;
        }
    int64_t step = 0;
    double pixels = 0;
    for (auto _ : state) {
        const qt::DesktopLook before = window.look();
        // Back and forth along a short diagonal, as a hand drags.
        const double d = static_cast<double>(step++ % 20);
        desktop.userMoveWindow(dragged, {start.minX() + 6 * d, start.minY() + 4 * d});
        pixels += demo.paintChanges(before);
    }
    state.counters["damaged_px"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
    state.counters["width_px"] = demo.image.width();
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_DesktopWindowDragFrame)->ArgsProduct({{60, 100}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The window's part of a frame of a view hosted above it that draws translucently (the tour's looping clip,
// ten frames a second): the window paints beneath the view's rectangle first, with nothing of its own
// changed. Target: under 4 ms, as every frame. Arguments: the scale in percent, device pixels per point.
void BM_DesktopWindowBeneathHostedView(benchmark::State& state) {
    qv::bench::qtApplication();
    const PoolThreads pool(1);
    DemoDesktopWindow demo(static_cast<double>(state.range(0)) / 100.0, static_cast<double>(state.range(1)));
    qt::DesktopWindow& window = demo.window;
    QImage& image = demo.image;
    demo.paint();
    // The tour's window, 720 × 520 points, in the middle of the primary screen.
    const QRect view = window.viewport().axRectToWidget(Rect(600, 340, 720, 520)).toAlignedRect();
    for (auto _ : state) {
        QPainter painter(&image);
        window.QWidget::render(&painter, view.topLeft(), QRegion(view));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width_px"] = image.width();
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_DesktopWindowBeneathHostedView)
    ->ArgsProduct({{60, 100}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Another application brought to the front, as a click on one of its windows does: its windows come
// forward, the focus moves and the menu bars name it; the paint of the part that changed. Target: under
// 4 ms. Arguments: the scale in percent, device pixels per point, threads. Each window's shadows are made
// in a round of the applications before the timed ones, as after the first minutes of use.
void BM_DesktopWindowAppSwitchFrame(benchmark::State& state) {
    qv::bench::qtApplication();
    const PoolThreads pool(1);
    const PaintThreads threads(state.range(2));
    DemoDesktopWindow demo(static_cast<double>(state.range(0)) / 100.0, static_cast<double>(state.range(1)));
    sim::SimDesktop& desktop = demo.desktop;
    qt::DesktopWindow& window = demo.window;
    demo.paint();
    const std::vector<int32_t> pids = desktop.appPids();
    // One round of the applications before the timed ones: each window's shadow is made once for each
    // of its looks, focused and not, and kept.
    for (const int32_t pid : pids) {
        desktop.activateApp(pid);
        demo.paint();
    }
    int64_t step = 0;
    double pixels = 0;
    for (auto _ : state) {
        const qt::DesktopLook before = window.look();
        desktop.activateApp(pids[static_cast<size_t>(step++) % pids.size()]);
        pixels += demo.paintChanges(before);
    }
    state.counters["damaged_px"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
    state.counters["width_px"] = demo.image.width();
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_DesktopWindowAppSwitchFrame)
    ->ArgsProduct({{60, 100}, {1, 2}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
