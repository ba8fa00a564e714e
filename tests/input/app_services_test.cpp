// The program's loggers, the updater wrapper, and the settings the event monitor reads.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "foundation/app_log.h"
#include "foundation/program_wide.h"
#include "app/updater_manager.h"
#include "input/event_monitor.h"
#include "settings/settings_enums.h"
#include "layouts/custom_layout_store.h"
#include "platform/environment.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "settings/app_settings.h"

namespace qv::test {
namespace {

// The identifier is passed in through a bundle pointer, so the lookup has three ways to fall back:
// no identifier, an empty one, and a null bundle. Each must give the same fixed subsystem.
TEST(AppLog, SubsystemIsTheBundleIdentifierOrTheFallback) {
    sim::SimBundle bundle(std::string("com.example.quorvane"));
    EXPECT_EQ(AppLog::subsystemFor(&bundle), "com.example.quorvane");
    bundle.setIdentifier(std::nullopt);
    EXPECT_EQ(AppLog::subsystemFor(&bundle), "Dalun.Quorvane");
    // An empty string is a present value, so testing only whether the optional is set would return
    // it as the subsystem.
    bundle.setIdentifier(std::string());
    EXPECT_EQ(AppLog::subsystemFor(&bundle), "Dalun.Quorvane");
    EXPECT_EQ(AppLog::subsystemFor(nullptr), "Dalun.Quorvane");
}

// The sink is shared by every logger, including those already made, so one capturing sink sees the
// records of all five in the order they were written.
TEST(AppLog, LoggersWriteTheirCategoryUnderTheProgramsSubsystem) {
    auto sink = std::make_shared<CapturingLogSink>();
    Log::setSink(sink);
    AppLog::app().debug("Registered %ld global hotkey(s) (%ld custom, %ld workspace).", 3L, 1L, 0L);
    AppLog::input().error("dlopen failed for MultitouchSupport: %s", "gone");
    AppLog::settings().debug("s");
    AppLog::window().debug("w");
    AppLog::make("custom").debug("c");
    // The stderr sink goes back before the first check: a failing ASSERT_EQ returns from the test
    // at once, and the capturing sink would stay installed for later tests.
    Log::setSink(std::make_shared<StderrLogSink>());
    // Fatal on a mismatch, because the indices 0 to 4 below would otherwise read past the end of
    // the records.
    ASSERT_EQ(sink->records().size(), 5u);
    EXPECT_EQ(sink->records()[0].message, "Registered 3 global hotkey(s) (1 custom, 0 workspace).");
    EXPECT_EQ(sink->records()[1].category, "input");
    EXPECT_EQ(sink->records()[1].level, LogLevel::Error);
    EXPECT_EQ(sink->records()[2].category, "settings");
    EXPECT_EQ(sink->records()[3].category, "window");
    EXPECT_EQ(sink->records()[4].category, "custom");
    for (const LogRecord& r : sink->records()) EXPECT_EQ(r.subsystem, AppLog::subsystem());
    EXPECT_EQ(AppLog::subsystem(), AppLog::subsystemFor(platform().bundle));
}

TEST(UpdaterManager, SharedReachesOnlyTheInstalledManagerWhichStartsTheUpdaterOnFirstUse) {
    sim::VirtualRunLoop loop;
    sim::SimUpdater updater(loop);
    EXPECT_THROW(UpdaterManager::shared(), std::logic_error) << "no program installed a manager: none is made";
    UpdaterManager manager(updater);
    // Held in an optional so that the installation can be ended by reset() while the manager
    // itself is still alive.
    std::optional<ProgramWide<UpdaterManager>::Installation> installed;
    installed.emplace(manager);
    EXPECT_EQ(&UpdaterManager::shared(), &manager);
    EXPECT_EQ(updater.startCount(), 0) << "nothing touches the updater before its first use";
    EXPECT_FALSE(manager.isStarted());

    // The first call to controller() starts the updater; the second returns the same object
    // without another start, hence a count of 1.
    Updater& fromSettings = UpdaterManager::shared().controller();
    Updater& fromMenu = UpdaterManager::shared().controller();
    EXPECT_EQ(&fromSettings, &fromMenu);
    EXPECT_EQ(updater.startCount(), 1);
    EXPECT_TRUE(UpdaterManager::shared().isStarted());

    fromMenu.checkForUpdates();
    // The check runs on the virtual clock, so the date is read only after its default duration has
    // passed.
    loop.advance(sim::SimUpdater::kDefaultCheckDuration);
    EXPECT_TRUE(fromSettings.lastUpdateCheckDate().has_value());
    fromSettings.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(fromMenu.automaticallyChecksForUpdates());

    installed.reset();
    EXPECT_THROW(UpdaterManager::shared(), std::logic_error) << "the manager left with its program";
}

TEST(UpdaterManager, AFailedStartIsLogged) {
    sim::VirtualRunLoop loop;
    sim::SimUpdater updater(loop);
    // Set before controller() is called, since that first use is when the start happens.
    updater.failStart(std::string("no feed"));
    auto sink = std::make_shared<CapturingLogSink>();
    Log::setSink(sink);
    UpdaterManager manager(updater);
    manager.controller();
    Log::setSink(std::make_shared<StderrLogSink>());
    EXPECT_FALSE(manager.isStarted());
    EXPECT_TRUE(sink->contains("app", "no feed"));
}

TEST(EventMonitorSettings, CombinationIsBoundOnlyWithAnAction) {
    InMemoryUserDefaults defaults;
    sim::SimLoginItems loginItems;
    CustomLayoutStore layouts(defaults, [] { return 0.0; });
    AppSettings settings(defaults, loginItems, layouts);
    // A local copy: each change below reaches the settings only through setMouseGestureBindings.
    GestureBindings bindings = settings.mouseGestureBindings();
    bindings[MouseGesture::leftRightCombo] = ShortcutAction::centerWindow;
    settings.setMouseGestureBindings(bindings);
    EXPECT_TRUE(EventMonitor::isLeftRightComboBound(settings));
    // The key stays in the map with no action, unlike the erase below; both must read as unbound.
    bindings[MouseGesture::leftRightCombo] = std::nullopt;
    settings.setMouseGestureBindings(bindings);
    EXPECT_FALSE(EventMonitor::isLeftRightComboBound(settings));
    bindings.erase(MouseGesture::leftRightCombo);
    settings.setMouseGestureBindings(bindings);
    EXPECT_FALSE(EventMonitor::isLeftRightComboBound(settings));
}

}  // namespace
}  // namespace qv::test
