// One frame of each view, painted into an offscreen image as the host paints it: the
// layout picker (its ring and its preview, while the pointer moves between two items), the custom-layout
// editor (canvas, toolbar and hints; whole, while a slot is dragged, and the first as it opens), a tab bar
// (the hover moving from pill to pill) and the restore toast.
// Target: under 4 ms a frame at twice the point size and at the point size (a 120 Hz frame is 8.3 ms;
// the rest is the host's); the editor's opening frame states its own. First argument: device pixels per
// point (1 or 2).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>

#include "layouts/custom_layout_editor.h"
#include "layouts/layout_picker_drawing.h"
#include "picker_world.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/display_list_changes.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/symbols.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/sim/fixed_screens.h"
#include "qt_application.h"
#include "tabgroups/tab_bar_view.h"
#include "tabgroups/tab_bar_drawing.h"
#include "workspaces/restore_toast.h"

namespace {

using namespace qv;

QImage deviceImage(Size points, double scale) {
    QImage image(int(std::ceil(points.width * scale)), int(std::ceil(points.height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

// Second argument: the ring's look, 0 classic (a frosted disc) or 1 glass (surfaces that grow under the
// pointer: each frame is a step of that animation, 1/120 s on).
void BM_PickerFrame(benchmark::State& state) {
    bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    const bool glass = state.range(1) == 1;
    bench::PickerWorld world(glass ? 26 : 15);
    LayoutPickerPanel& ring = *world.picker.pickerPanel();
    const Point a = LayoutPickerPanel::itemCenter(2, 9), b = LayoutPickerPanel::itemCenter(7, 9);
    QImage ringImage = deviceImage({LayoutPickerPanel::kPanelSize, LayoutPickerPanel::kPanelSize}, scale);
    const Size previewSize{720, 450};
    QImage previewImage = deviceImage(previewSize, scale);
    const CustomLayoutStore* store = &world.store;
    const LayoutSlotsLookup slots = [store](const LayoutReference& layout) { return layout.slots(*store); };
    DisplayList list;
    bool flip = false;
    for (auto _ : state) {
        // Each frame the selection moves: the ring's highlight and the preview's slots change.
        ring.updateHover(flip ? a : b);
        flip = !flip;
        if (glass) world.loop.advance(1.0 / 120);
        ringImage.fill(Qt::transparent);
        {
            QPainter p(&ringImage);
            p.setRenderHint(QPainter::Antialiasing);
            list.clear();
            drawPickerRing(list, ring, slots);
            qt::paintDisplayList(p, list);
        }
        previewImage.fill(Qt::transparent);
        if (const LayoutPreviewPanel* preview = world.picker.previewPanel()) {
            QPainter p(&previewImage);
            p.setRenderHint(QPainter::Antialiasing);
            list.clear();
            drawPickerPreview(list, *preview, previewSize);
            qt::paintDisplayList(p, list);
        }
        benchmark::DoNotOptimize(ringImage.constBits());
        benchmark::DoNotOptimize(previewImage.constBits());
    }
    state.counters["glass"] = ring.variant() == LayoutPickerPanel::Variant::glass;
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_PickerFrame)->ArgsProduct({{1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

// The editor over a 1440 × 900 display, with the slots `draw` makes drawn by pointer on its canvas; its
// panel's display list is what a host paints.
struct EditorWorld {
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    sim::FixedScreens screens{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875)};
    sim::SimDialogs dialogs;
    sim::VirtualRunLoop loop;
    sim::SimPanelFactory panels{1, &screens};
    std::shared_ptr<CustomLayoutEditorWindow> editor;

    EditorWorld() {
        CustomLayoutEditorWindow::Services services;
        services.runLoop = &loop;
        services.screens = &screens;
        services.store = &store;
        services.dialogs = &dialogs;
        services.panels = &panels;
        editor = CustomLayoutEditorWindow::create(services);
        editor->present(std::nullopt, nullptr);
    }
    const DisplayList& drawn() const { return editor->panel()->content(); }
    // Paints the panel's list over `image`, or only what reaches `region` (clearing it first, as a window's
    // backing store does).
    void paint(QImage& image, const QRegion& region = {}) const {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        if (!region.isEmpty()) {
            p.setClipRegion(region);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : region) p.fillRect(r, Qt::transparent);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        qt::paintDisplayList(p, drawn());
    }
    SlotCanvas& canvas() { return *editor->canvas(); }
    // A point of the canvas at fractions of its width and height.
    Point at(double x, double y) {
        const Rect area = canvas().bounds();
        return Point{area.minX() + area.width() * x, area.minY() + area.height() * y};
    }
    void draw(double x0, double y0, double x1, double y1) {
        canvas().mouseDown(at(x0, y0));
        canvas().mouseDragged(at(x1, y1));
        canvas().mouseUp(at(x1, y1));
    }
};

// The editor over a whole display with three slots drawn; each frame the pointer hovers another slot.
void BM_EditorFrame(benchmark::State& state) {
    bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    EditorWorld world;
    world.draw(0.02, 0.02, 0.48, 0.98);
    world.draw(0.52, 0.02, 0.98, 0.48);
    world.draw(0.52, 0.52, 0.98, 0.98);
    world.loop.advance(1);
    QImage image = deviceImage({1440, 900}, scale);
    bool flip = false;
    const auto frame = [&] {
        world.canvas().mouseMoved(world.at(flip ? 0.25 : 0.75, 0.75));
        flip = !flip;
        image.fill(Qt::transparent);
        world.paint(image);
        benchmark::DoNotOptimize(image.constBits());
    };
    frame();  // the kept images are made once, as for the window's first frame (BM_EditorOpeningFrame)
    for (auto _ : state) frame();
    state.counters["slots"] = double(world.canvas().slots().size());
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_EditorFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The editor's first frame as it opens over a whole display with three slots: the backdrop, the slots'
// images and the canvas's picture are made, none kept from before (the frames above paint from them). It
// is not one of the frames of a movement: its own target is under 100 ms at twice the point size, the
// time within which a window that opens still seems to open at once.
void BM_EditorOpeningFrame(benchmark::State& state) {
    bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    QImage image = deviceImage({1440, 900}, scale);
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<EditorWorld>();
        world->draw(0.02, 0.02, 0.48, 0.98);
        world->draw(0.52, 0.02, 0.98, 0.48);
        world->draw(0.52, 0.52, 0.98, 0.98);
        world->loop.advance(1);
        qt::forgetCachedLayers();
        image.fill(Qt::transparent);
        state.ResumeTiming();
        world->paint(image);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["target_ms"] = 100;
}
BENCHMARK(BM_EditorOpeningFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A slot dragged across the editor, two percent a frame to and fro: each frame repaints only where the
// panel's list changed (the slot's old and new place with its shadow and handles, and its info label), as
// the hosts find it, clearing it first as a window's backing store does. The full frame is BM_EditorFrame.
void BM_EditorDragFrame(benchmark::State& state) {
    bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    EditorWorld world;
    world.draw(0.04, 0.1, 0.36, 0.7);
    world.draw(0.56, 0.52, 0.96, 0.96);
    world.draw(0.56, 0.04, 0.96, 0.48);
    world.loop.advance(1);
    SlotCanvas& canvas = world.canvas();
    auto at = [&](double x, double y) { return world.at(x, y); };
    QImage image = deviceImage({1440, 900}, scale);
    image.fill(Qt::transparent);
    world.paint(image);
    // Held on the first slot's middle, then dragged.
    canvas.mouseDown(at(0.2, 0.4));
    DisplayList shown = world.drawn();
    bool flip = false;
    double repainted = 0;
    for (auto _ : state) {
        canvas.mouseDragged(at(flip ? 0.2 : 0.22, 0.4));
        flip = !flip;
        QRegion damage;
        for (const QRectF& r : qt::changedAreas(shown, world.drawn()))
            damage += QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale)
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1);
        shown = world.drawn();
        if (damage.isEmpty()) {
            state.SkipWithError("the drag repainted nothing");
            break;
        }
        // The region in the image's points, as its painter counts them.
        QRegion points;
        for (const QRect& r : damage)
            points += QRectF(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale).toAlignedRect();
        world.paint(image, points);
        repainted = 0;
        for (const QRect& r : damage) repainted += double(r.width()) * r.height() / (1440.0 * 900.0 * scale * scale);
        benchmark::DoNotOptimize(image.constBits());
    }
    canvas.mouseUp(at(0.2, 0.4));
    state.counters["repainted"] = repainted;  // of the whole view
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_EditorDragFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A top bar of six pills across 900 pt; each frame the pointer hovers another pill.
void BM_TabBarFrame(benchmark::State& state) {
    bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    sim::VirtualRunLoop loop;
    TabBarContent content;
    content.groupID = Uuid::random();
    content.position = TabBarPosition::top;
    for (int i = 0; i < 6; ++i)
        content.items.push_back(
            TabBarItem{{100 + i, uint32_t(10 + i)}, "Document " + std::to_string(i + 1), std::nullopt});
    content.activeIndex = 2;
    TabBarView view(content, TabBarActions{}, loop);
    const Size size{900, content.barThickness};
    view.setSize(size);
    const AppIconLookup icons = [](const std::string&) { return std::optional<AppIcon>(); };
    DisplayList list;
    QImage image = deviceImage(size, scale);
    int pill = 0;
    for (auto _ : state) {
        view.mouseMoved({size.width * (double(pill) + 0.5) / 6, size.height / 2});
        pill = (pill + 1) % 6;
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        list.clear();
        drawTabBar(list, view, TabBarLook{}, icons);
        qt::paintDisplayList(p, list);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_TabBarFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The toast while it fades: its display list (laid out once per text) painted at the fade's alpha.
void BM_ToastFrame(benchmark::State& state) {
    bench::qtApplication();
    qt::ensureFontsLoaded();
    const double scale = double(state.range(0));
    const workspaces::ToastLayout layout = workspaces::WorkspaceRestoreToastManager::layout(
        "Workspace restored with gaps",
        "2 windows could not be placed: Mail is not running, and Notes refused the size.");
    const DisplayList list = workspaces::WorkspaceRestoreToastManager::draw(layout);
    QImage image = deviceImage(layout.size, scale);
    int64_t frame = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(double(frame++ % 20 + 1) / 20);
        qt::paintDisplayList(p, list);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["commands"] = double(list.size());
    state.counters["target_ms"] = 4;
}
BENCHMARK(BM_ToastFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
