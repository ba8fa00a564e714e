// One frame of the game's panel while a piece moves: the game drawn into its display list and painted
// into an offscreen image of the panel's size. Target: under 4 ms a frame at twice the point size.
// Argument: device pixels per point (1 or 2).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "platform/environment.h"
#include "platform/notification_center.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/symbols.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "qt_application.h"
#include "tilefall/tilefall_window.h"

namespace {

using namespace qv;

void BM_GameFrame(benchmark::State& state) {
    qv::bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    sim::VirtualRunLoop loop;
    NotificationCenter center;
    sim::SimDesktop desktop(loop, &center);
    PlatformServices platform;
    desktop.install(platform);
    sim::SimPanelFactory panels(1, &desktop.screens());
    sim::SimApplication application(&center);
    TilefallWindow::Services s;
    s.runLoop = &loop;
    s.notifications = &center;
    s.screens = &desktop.screens();
    s.application = &application;
    s.monitors = platform.appEventMonitors;
    s.panels = &panels;
    s.localize = [](std::string_view, std::string_view english) { return std::string(english); };
    s.makeRandom = tilefallRandomMaker(7);
    auto window = TilefallWindow::create(std::move(s));
    window->present();
    loop.advance(2);  // a few rows fallen

    const Rect frame = window->panel()->frame();
    QImage image(int(frame.width() * scale), int(frame.height() * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    int64_t step = 0;
    for (auto _ : state) {
        // Left and right by turns: each frame the piece stands somewhere else.
        window->game()->move(step++ % 2 ? 1 : -1);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        qt::paintDisplayList(painter, window->panel()->content());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["commands"] = static_cast<double>(window->panel()->content().size());
    state.counters["target_ms"] = 4;
    window->close();
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
