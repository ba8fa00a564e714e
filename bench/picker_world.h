/*
 * Builds a complete simulated desktop in one constructor, so a benchmark can take the picker's
 * panels straight after construction. The members are wired to each other by reference or pointer
 * first; the constructor body then fills the desktop, stores the favourites and opens the picker,
 * in that order.
 */
#pragma once
// The layout picker open with nine favourites over six windows on one simulated display, a second after
// the opening: for the benchmarks of its hover update and of its frames.

#include <memory>
#include <string>
#include <vector>

#include "layouts/custom_layout_store.h"
#include "layouts/layout_manager.h"
#include "layouts/layout_picker_manager.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/user_defaults.h"
#include "qt_application.h"
#include "settings/app_settings.h"

namespace qv::bench {

struct PickerWorld {
    explicit PickerWorld(int osMajor) {
        qtApplication();  // the ring lays its badges out with the text service
        desktop.setOwnProcess(999, std::string("com.quorvane.app"));
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        for (int i = 0; i < 6; ++i) {
            sim::AppSpec app;
            app.bundleIdentifier = "com.example.app" + std::to_string(i);
            app.name = "App " + std::to_string(i);
            sim::WindowSpec w;
            w.title = "Window";
            // Each window is offset by 40 across and 30 down: the last (i = 5) is at (200, 210)
            // and ends at (900, 710), inside the display.
            w.frame = Rect(40.0 * i, 60.0 + 30 * i, 700, 500);
            app.windows.push_back(w);
            desktop.addApp(app);
        }
        loop.runUntilIdle();
        appearance.setOsMajorVersion(osMajor);
        std::vector<FavoriteLayoutRef> favourites;
        // Takes entries 14 to 21, so the list must hold at least 22; with the automatic one added
        // below, this makes the nine that callers pass to itemCenter.
        for (size_t i = 0; i < 8; ++i) favourites.push_back(FavoriteLayoutRef::builtin(allWindowLayouts()[i + 14]));
        favourites.push_back(FavoriteLayoutRef::automatic());
        settings.setUnifiedFavorites(favourites);
        picker.toggle(Point{700, 450}, desktop.screens().screens().front(), false);
        loop.advance(1);
    }

    // Declaration order matters: later members take references to earlier ones, and destruction
    // runs in reverse, so the picker goes first and the loop last.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    InMemoryUserDefaults defaults;
    sim::SimLoginItems loginItems;
    CustomLayoutStore store{defaults, [] { return 0.0; }};
    AppSettings settings{defaults, loginItems, store};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    sim::SimAppearance appearance;
    LayoutManager layouts{LayoutManager::Services{
        desktop.accessibility(), desktop.windowServer(), desktop.screens(), desktop.workspace(), store, {}}};
    LayoutPickerManager picker{LayoutPickerManager::Services{
        settings, store, layouts, desktop.screens(), loop, &panels, &desktop.appEventMonitors(),
        &desktop.workspaceNotifications(), &desktop.workspace(), std::string("com.quorvane.app"), &appearance}};
};

}  // namespace qv::bench
