// The settings panel as the Qt host paints it: light and dark, with a section open on its rows,
// and in the middle of its opening animation at a fixed virtual time. The pictures are written to
// QV_SCREENSHOT_DIR (or the test program's own folder) as panel-*.png; pixel probes check what they show.

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>

#include "panel/row_drawing.h"
#include "panel/rows.h"
#include "panel/panel_view.h"
#include "panel/popover_panel_controller.h"
#include "platform/qt/display_list_painter.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/sim/fixed_screens.h"
#include "qt_test_support.h"

namespace qv::test {
namespace {

// A section body of kit rows: switches, a switch with its group open on a slider, a hairline, a menu and
// a navigation row.
struct SampleState {
    bool snap = true;
    bool tiling = false;
    bool gaps = true;
    bool gapsOpen = true;
    double inner = 10;
    std::string mode = "Apply layout";
};

std::unique_ptr<panel::SectionBody> sampleRows(RunLoop& loop, SampleState& s) {
    using namespace panel;
    RowItems gapItems;
    SliderSpec spec;
    spec.lower = 6;
    spec.upper = 40;
    spec.defaultValue = 10;
    gapItems.push_back(makeSliderRow(
        {"Inner Gap", "square.split.2x2"}, [&s] { return s.inner; }, [&s](double v) { s.inner = v; }, spec));
    RowItems nested;
    nested.push_back(makeNestedGroup(std::move(gapItems)));
    RowItems items;
    items.push_back(makeToggleRow(
        {"Snap to Screen Edges", "rectangle.split.2x1"}, [&s] { return s.snap; }, [&s](bool v) { s.snap = v; }));
    items.push_back(makeToggleRow(
        {"Tile by Dragging", "rectangle.dashed"}, [&s] { return s.tiling; }, [&s](bool v) { s.tiling = v; }));
    items.push_back(makeToggleDisclosureRow(
        {"Gaps", "rectangle.on.rectangle"}, [] { return std::optional<std::string>("14 · 8"); },
        [&s] { return s.gaps; }, [&s](bool v) { s.gaps = v; }, [&s] { return s.gapsOpen; },
        [&s] { s.gapsOpen = !s.gapsOpen; }));
    items.push_back(makeRevealGroup(
        loop, [&s] { return s.gaps && s.gapsOpen; }, std::move(nested)));
    items.push_back(makeHairline());
    items.push_back(makeMenuRow({"Restore", "rectangle.on.rectangle"}, [&s] { return s.mode; }, {}));
    items.push_back(makeNavRow({"Edit Custom Layouts", "rectangle.3.group.fill"}, nullptr, [] {}));
    return std::make_unique<RowStack>(loop, std::move(items));
}

class PanelRender : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        panel::PanelView::Services v;
        v.runLoop = &loop;
        v.notifications = &center;
        v.screens = &screens;
        v.makeSectionBody = [this](panel::PopoverSection s) -> std::unique_ptr<panel::SectionBody> {
            if (s == panel::PopoverSection::gestures) return sampleRows(loop, sample);
            return nullptr;
        };
        auto view = std::make_unique<panel::PanelView>(std::move(v));
        viewPtr = view.get();
        controller = std::make_unique<panel::PopoverPanelController>(
            panel::PopoverPanelController::Services{&panels, &loop, &screens, &appearance, "Quorvane Settings"},
            std::move(view));
    }

    QImage paint() {
        const Panel& p = *controller->panel();
        QImage image(static_cast<int>(p.frame().width() * 2), static_cast<int>(p.frame().height() * 2),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(120, 130, 150));  // a desktop behind the translucent card
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        qt::paintDisplayList(painter, p.content());
        painter.end();
        return image;
    }
    void save(const QImage& image, const char* name) {
        const std::filesystem::path& folder = pictureFolder();
        EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string()), "PNG"));
    }
    // A pixel at card coordinates (points).
    static QColor at(const QImage& image, double x, double y) {
        return image.pixelColor(int((x + 12) * 2), int((y + 8) * 2));
    }
    void show() {
        controller->showPanel(Rect(700, 875, 22, 25), AppearanceName::system);
        loop.runUntilIdle();
        loop.advance(1.0);
    }

    sim::VirtualRunLoop loop;
    SampleState sample;
    NotificationCenter center;
    sim::FixedScreens screens{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875)};
    sim::SimPanelFactory panels{1};
    sim::SimAppearance appearance;
    panel::PanelView* viewPtr = nullptr;
    std::unique_ptr<panel::PopoverPanelController> controller;
};

TEST_F(PanelRender, LightAndDark) {
    show();
    const QImage light = paint();
    save(light, "panel-light.png");
    appearance.setSystemDark(true);
    controller->setAppearance(AppearanceName::system);
    const QImage dark = paint();
    save(dark, "panel-dark.png");
    // The card's fill beside the gear: light against dark.
    const double footer = viewPtr->cardHeight(loop.mediaTime()) - 18;
    EXPECT_GT(at(light, 40, footer).lightness(), 200);
    EXPECT_LT(at(dark, 40, footer).lightness(), 80);
    // The header's switch is on: its track is the accent blue in both.
    for (const QImage* image : {&light, &dark}) {
        const QColor track = at(*image, 247, 23);
        EXPECT_GT(track.blue(), track.red() + 80);
    }
}

TEST_F(PanelRender, ASectionOpenOnRowsOfTheKit) {
    show();
    viewPtr->root().toggleSection(panel::PopoverSection::gestures);
    loop.advance(1.0);
    const QImage image = paint();
    save(image, "panel-gestures-open.png");
    EXPECT_EQ(controller->panel()->frame().height(), viewPtr->cardHeight(loop.mediaTime()) + 24);
}

TEST_F(PanelRender, HalfwayThroughOpening) {
    controller->showPanel(Rect(700, 875, 22, 25), AppearanceName::system);
    loop.runUntilIdle();
    loop.advance(0.04);
    controller->redraw();
    const QImage opening = paint();
    save(opening, "panel-opening.png");
    const auto look = controller->chromeLook(loop.mediaTime());
    EXPECT_GT(look.opacity, 0.2);
    EXPECT_LT(look.opacity, 0.95);
    // Mid-animation the card is still scaled towards the button and shifted up.
    EXPECT_LT(look.scale, 1.0);
    EXPECT_LT(look.offsetY, 0.0);
}

}  // namespace
}  // namespace qv::test
