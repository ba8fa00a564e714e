// A hover update of the layout picker with nine favourites open: the ring's hit test, the new selection's
// highlight and growth, and the preview laid out from the slot assignments cached at the opening (no
// window is read). Painting is not part of it. The pointer alternates between two items, so every
// update changes the selection.
//
// Target per update on a developer machine (Release): under 50 µs.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "layouts/custom_layout_store.h"
#include "layouts/layout_manager.h"
#include "layouts/layout_picker_manager.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/user_defaults.h"
#include "qt_application.h"
#include "settings/app_settings.h"

namespace {

using namespace qv;

struct PickerBenchWorld {
    explicit PickerBenchWorld(int osMajor) {
        bench::qtApplication();  // the ring lays its badges out with the text service
        desktop.setOwnProcess(999, std::string("com.quorvane.app"));
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        for (int i = 0; i < 6; ++i) {
            sim::AppSpec app;
            app.bundleIdentifier = "com.example.app" + std::to_string(i);
            app.name = "App " + std::to_string(i);
            sim::WindowSpec w;
            w.title = "Window";
            w.frame = Rect(40.0 * i, 60.0 + 30 * i, 700, 500);
            app.windows.push_back(w);
            desktop.addApp(app);
        }
        loop.runUntilIdle();
        appearance.setOsMajorVersion(osMajor);
        std::vector<FavoriteLayoutRef> favourites;
        for (size_t i = 0; i < 8; ++i) favourites.push_back(FavoriteLayoutRef::builtin(allWindowLayouts()[i + 14]));
        favourites.push_back(FavoriteLayoutRef::automatic());
        settings.setUnifiedFavorites(favourites);
        picker.toggle(Point{700, 450}, desktop.screens().screens().front(), false);
        loop.advance(1);
    }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    InMemoryUserDefaults defaults;
    sim::SimLoginItems loginItems;
    CustomLayoutStore store{defaults, [] { return 0.0; }};
    AppSettings settings{defaults, loginItems, store};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    sim::SimAppearance appearance;
    LayoutManager layouts{LayoutManager::Services{desktop.accessibility(), desktop.windowServer(), desktop.screens(),
                                                  desktop.workspace(), store, {}}};
    LayoutPickerManager picker{LayoutPickerManager::Services{settings, store, layouts, desktop.screens(), loop, &panels,
                                                             &desktop.appEventMonitors(), &desktop.workspaceNotifications(),
                                                             &desktop.workspace(), std::string("com.quorvane.app"),
                                                             &appearance}};
};

void hoverUpdate(benchmark::State& state, int osMajor) {
    PickerBenchWorld world(osMajor);
    LayoutPickerPanel& ring = *world.picker.pickerPanel();
    const Point a = LayoutPickerPanel::itemCenter(2, 9), b = LayoutPickerPanel::itemCenter(7, 9);
    bool flip = false;
    for (auto _ : state) {
        ring.updateHover(flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(world.picker.selectedIndex());
    }
    if (!world.picker.previewPanel() || world.picker.previewPanel()->slots().empty()) state.SkipWithError("no preview");
}

void BM_PickerHoverClassic(benchmark::State& state) { hoverUpdate(state, 15); }
void BM_PickerHoverGlass(benchmark::State& state) { hoverUpdate(state, 26); }

}  // namespace

BENCHMARK(BM_PickerHoverClassic);
BENCHMARK(BM_PickerHoverGlass);
