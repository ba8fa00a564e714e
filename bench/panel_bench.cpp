// One frame of the settings panel's accordion while a section of 30 rows opens. Target: under 4 ms a frame.
// Arguments: 0 the card's layout and display list alone; 1 with the paint into an offscreen image at twice
// the point size; 2 the same in the glass look (no shadow); 3 the paint at the point size.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "panel/kit_drawing.h"
#include "qt_application.h"
#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/notification_center.h"
#include "platform/qt/display_list_painter.h"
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

void BM_AccordionOpeningFrame(benchmark::State& state) {
    guiApp();
    sim::VirtualRunLoop loop;
    NotificationCenter center;
    sim::FixedScreens screens{Rect(0, 0, 1728, 1117), Rect(0, 0, 1728, 1092)};
    sim::SimPanelFactory panels(1);
    sim::SimAppearance appearance;
    if (state.range(0) == 2) appearance.setOsMajorVersion(26);  // the glass look: no shadow
    panel::PanelView::Services v;
    v.runLoop = &loop;
    v.notifications = &center;
    v.screens = &screens;
    v.makeSectionBody = [](panel::PopoverSection) { return std::make_unique<ThirtyRows>(); };
    auto view = std::make_unique<panel::PanelView>(std::move(v));
    panel::PanelView& root = *view;
    panel::PopoverPanelController controller({&panels, &loop, &screens, &appearance, "Quorvane Settings"}, std::move(view));
    controller.showPanel(Rect(800, 1092, 22, 25), AppearanceName::system);
    loop.runUntilIdle();
    loop.advance(1.0);
    root.root().toggleSection(panel::PopoverSection::gestures);
    loop.advance(0.1);  // a third of the way through the spring: both bodies mounted, one growing

    // The panel's own size, as the host paints it.
    const Rect frame = controller.panel()->frame();
    const int scale = state.range(0) == 3 ? 1 : 2;
    QImage image(static_cast<int>(frame.width() * scale), static_cast<int>(frame.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const bool paint = state.range(0) != 0;
    for (auto _ : state) {
        controller.handleContentHeight(root.cardHeight(loop.mediaTime()));
        controller.redraw();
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

}  // namespace
