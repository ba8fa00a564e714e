// One frame of the settings panel's accordion while a section of 30 rows opens. Target: under 4 ms a frame.
// Arguments: 0 the card's layout and display list alone; 1 with the paint into an offscreen image at twice
// the point size; 2 the same in the glass look (no shadow); 3 the paint at the point size.
//
// BM_SettingsPanelWindowFrame: the same frame painted by the top-level panel window that shows it on a real
// desktop, with Qt's pool held to one thread (argument 1, as the program holds it) or left to its own count
// (0). Run it on the X11 host at twice the pixels to compare the two:
//   QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 xvfb-run quorvane_bench --benchmark_filter=BM_SettingsPanelWindowFrame

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <QWidget>
#include <QPainter>

#include <memory>

#include "panel/row_drawing.h"
#include "qt_application.h"
#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/notification_center.h"
#include "platform/qt/display_list_painter.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/sim/fixed_screens.h"

namespace {

using namespace qv;

class ThirtyRows final : public panel::SectionBody {
public:
    double height() const override { return 30 * panel::kRowHeight; }
    void draw(DisplayList& out, Point origin, const panel::ThemeEnvironment& env, double opacity) override {
        using T = panel::ThemeRowSpec::Trailing;
        for (int i = 0; i < 30; ++i) {
            panel::ThemeRowSpec row;
            row.title = "Option " + std::to_string(i + 1);
            row.icon = i % 2 ? "macwindow" : "hand.draw";
            row.trailing = i % 3 == 0 ? T::toggle : (i % 3 == 1 ? T::navChevron : T::disclosureChevron);
            row.hasAction = i % 3 != 0;
            row.isOn = i % 2 == 0;
            row.value = i % 3 == 2 ? std::optional<std::string>("12") : std::nullopt;
            panel::drawThemeRow(out, Rect(origin.x, origin.y + i * panel::kRowHeight, 276, panel::kRowHeight), row, env,
                                false, opacity);
        }
    }
};

QGuiApplication& guiApp() { return qv::bench::qtApplication(); }

// The settings panel a third of the way through opening a section of 30 rows, on `panels`.
struct OpeningPanel {
    OpeningPanel(PanelFactory& panels, const Screens& screens, int osMajorVersion) {
        if (osMajorVersion) appearance.setOsMajorVersion(osMajorVersion);
        panel::PanelView::Services v;
        v.runLoop = &loop;
        v.notifications = &center;
        v.screens = &screens;
        v.makeSectionBody = [](panel::PopoverSection) { return std::make_unique<ThirtyRows>(); };
        auto view = std::make_unique<panel::PanelView>(std::move(v));
        root = view.get();
        controller = std::make_unique<panel::PopoverPanelController>(
            panel::PopoverPanelController::Services{&panels, &loop, &screens, &appearance, "Quorvane Settings"},
            std::move(view));
        controller->showPanel(Rect(800, 1092, 22, 25), AppearanceName::system);
        loop.runUntilIdle();
        loop.advance(1.0);
        root->root().toggleSection(panel::PopoverSection::gestures);
        loop.advance(0.1);  // a third of the way through the spring: both bodies mounted, one growing
    }
    // The next frame's content.
    void layOut() {
        controller->handleContentHeight(root->cardHeight(loop.mediaTime()));
        controller->redraw();
    }

    sim::VirtualRunLoop loop;
    NotificationCenter center;
    sim::SimAppearance appearance;
    panel::PanelView* root = nullptr;
    std::unique_ptr<panel::PopoverPanelController> controller;
};

void BM_AccordionOpeningFrame(benchmark::State& state) {
    guiApp();
    sim::FixedScreens screens{Rect(0, 0, 1728, 1117), Rect(0, 0, 1728, 1092)};
    sim::SimPanelFactory panels(1);
    OpeningPanel opening(panels, screens, state.range(0) == 2 ? 26 : 0);  // 26: the glass look, no shadow
    panel::PopoverPanelController& controller = *opening.controller;

    // The panel's own size, as the host paints it.
    const Rect frame = controller.panel()->frame();
    const int scale = state.range(0) == 3 ? 1 : 2;
    QImage image(static_cast<int>(frame.width() * scale), static_cast<int>(frame.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        opening.layOut();
        if (!paint) continue;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        qt::paintDisplayList(painter, controller.panel()->content());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["commands"] = static_cast<double>(controller.panel()->content().size());
}
BENCHMARK(BM_AccordionOpeningFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_SettingsPanelWindowFrame(benchmark::State& state) {
    guiApp();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    pool->setMaxThreadCount(state.range(0) == 1 ? 1 : QThread::idealThreadCount());
    {
        sim::FixedScreens screens{Rect(0, 0, 1728, 1117), Rect(0, 0, 1728, 1092)};
        qt::TopLevelPanelFactory panels(screens);
        OpeningPanel opening(panels, screens, 0);
        QWidget* window = static_cast<qt::TopLevelPanel*>(opening.controller->panel())->window();
        QCoreApplication::processEvents();
        for (auto _ : state) {
            opening.layOut();
            window->repaint();
        }
        state.counters["device pixels"] =
            window->width() * window->height() * window->devicePixelRatioF() * window->devicePixelRatioF();
        state.counters["pool threads"] = pool->maxThreadCount();
    }
    pool->setMaxThreadCount(before);
}
BENCHMARK(BM_SettingsPanelWindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
