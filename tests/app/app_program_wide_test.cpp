// A program-wide manager belongs to the program. The process's one program makes each of its managers
// reachable through `shared()` while it lives and takes them along when it ends, so a program never meets
// one that an earlier program made; programs built with their own managers (tests, script runs) install
// only the language manager every text lookup goes through.

#include <stdexcept>

#include "app/accessibility_manager.h"
#include "app/updater_manager.h"
#include "app_test_support.h"
#include "input/gesture_conflict_monitor.h"
#include "input/hotkey_manager.h"
#include "input/trackpad_monitor.h"
#include "layouts/custom_layout_store.h"
#include "settings/localization.h"
#include "tilefall/tilefall_window.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/coupling_preview_manager.h"
#include "windows/cursor_manager.h"
#include "windows/tile_overlay_manager.h"

namespace qv::apptest {
namespace {

// Each program-wide manager: what `shared()` answers, and the program's own one.
struct Manager {
    // The name labels failures, and the second test also picks the language manager out by it, so
    // renaming the "languages" entry would change which manager that test expects to be installed.
    const char* name;
    // The managers share no base class here, so each is compared by address through an untyped
    // pointer. When no manager is installed the call is expected to throw std::logic_error instead
    // of returning null.
    const void* (*shared)();
    // This may be null for the entries whose program accessor returns a pointer, such as the
    // updater and the game.
    const void* (*owned)(Program&);
};

// The table is built once and holds only names and captureless functions, so it keeps no manager
// alive and serves one program after another. The last four entries reach through the program's
// pending window drag without a null check, so their `owned` may be called only while that drag
// object exists.
const std::vector<Manager>& managers() {
    static const std::vector<Manager> all = {
        {"settings", []() -> const void* { return &AppSettings::shared(); },
         [](Program& p) -> const void* { return &p.settings(); }},
        {"custom layouts", []() -> const void* { return &CustomLayoutStore::shared(); },
         [](Program& p) -> const void* { return &p.customLayouts(); }},
        {"languages", []() -> const void* { return &LocalizationManager::shared(); },
         [](Program& p) -> const void* { return &p.localization(); }},
        {"accessibility", []() -> const void* { return &app::AccessibilityManager::shared(); },
         [](Program& p) -> const void* { return &p.accessibilityManager(); }},
        {"hot keys", []() -> const void* { return &HotkeyManager::shared(); },
         [](Program& p) -> const void* { return &p.hotkeys(); }},
        {"trackpad", []() -> const void* { return &TrackpadMonitor::shared(); },
         [](Program& p) -> const void* { return &p.trackpad(); }},
        {"gesture probe", []() -> const void* { return &SystemGestureProbe::shared(); },
         [](Program& p) -> const void* { return &p.gestureProbe(); }},
        {"gesture conflicts", []() -> const void* { return &GestureConflictMonitor::shared(); },
         [](Program& p) -> const void* { return &p.gestureConflicts(); }},
        {"updater", []() -> const void* { return &UpdaterManager::shared(); },
         [](Program& p) -> const void* { return p.updaterManager(); }},
        {"game", []() -> const void* { return &TilefallWindow::shared(); },
         [](Program& p) -> const void* { return p.tilefall(); }},
        {"tile overlay", []() -> const void* { return &TileOverlayManager::shared(); },
         [](Program& p) -> const void* { return &p.pending().windowDrag->tileOverlay(); }},
        {"cursors", []() -> const void* { return &CursorManager::shared(); },
         [](Program& p) -> const void* { return &p.pending().windowDrag->cursorManager(); }},
        {"coupling lines", []() -> const void* { return &CouplingPreviewManager::shared(); },
         [](Program& p) -> const void* { return &p.pending().windowDrag->couplingLines(); }},
        {"coupled previews", []() -> const void* { return &CoupledResizePreviewManager::shared(); },
         [](Program& p) -> const void* { return &p.pending().windowDrag->coupledPreviews(); }},
    };
    return all;
}

// Each round builds a world and a program, compares both routes to each manager, starts the
// program, and then ends it while the world still lives. A manager left over from round 1 would
// show up as an address mismatch in round 2.
TEST(ProgramWideManagers, TheProcesssProgramInstallsItsOwnAndTakesThemAlong) {
    // Two programs one after the other: the second reaches its own managers, none left by the first.
    for (int round = 1; round <= 2; ++round) {
        AppWorld w;
        {
            // The inner block sets the program's lifetime: its closing brace ends the program, and
            // the throwing checks below depend on that having happened.
            Program program(w.services(), Program::Managers::shared);
            // The comparison runs before start(), so it also shows that constructing the program
            // is enough to install the managers.
            for (const Manager& m : managers()) {
                ASSERT_NE(m.owned(program), nullptr) << m.name;
                EXPECT_EQ(m.shared(), m.owned(program)) << m.name << ", program " << round;
            }
            program.start();
            w.loop.runUntilIdle();
            EXPECT_EQ(w.updater.startCount(), 0) << "the program owns the updater's manager, not a started updater";
            EXPECT_FALSE(UpdaterManager::shared().isStarted());
        }
        // With the program gone, `shared()` has to throw and not hand out a reference to a
        // destroyed object.
        for (const Manager& m : managers())
            EXPECT_THROW(m.shared(), std::logic_error) << m.name << " outlived its program";
    }
}

// The program is built but not started, and its managers stay private to it. Reading `owned` for
// the language entry alone also keeps the test away from the entries that need a window drag.
TEST(ProgramWideManagers, AProgramWithItsOwnManagersInstallsOnlyTheLanguageManager) {
    AppWorld w;
    w.build();
    for (const Manager& m : managers()) {
        // The string_view makes this a comparison of text; comparing the two `const char*` values
        // directly would compare addresses.
        if (std::string_view(m.name) == "languages") EXPECT_EQ(m.shared(), m.owned(*w.program));
        else EXPECT_THROW(m.shared(), std::logic_error) << m.name;
    }
}

// Starting the program leaves the updater alone, and the first call to controller() starts it. Two
// calls stand for two places in the program that use the same updater.
TEST(UpdaterManager, TheUpdaterStartsOnTheFirstUseOfTheProgramsManager) {
    AppWorld w;
    w.startAndSettle();
    UpdaterManager* manager = w.program->updaterManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(w.updater.startCount(), 0);
    Updater& fromSettings = manager->controller();
    Updater& fromMenu = manager->controller();
    EXPECT_EQ(&fromSettings, &fromMenu);
    // Two requests and one start: the second call returned the running updater and did not start
    // it again.
    EXPECT_EQ(w.updater.startCount(), 1);
    EXPECT_TRUE(manager->isStarted());
}

}  // namespace
}  // namespace qv::apptest
