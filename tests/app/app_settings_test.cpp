// Settings changes reaching the input monitor, the appearance of the program's windows and the icon, and
// crash reporting following the user's consent.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app_test_support.h"
#include "app/settings_panel.h"

namespace qv::apptest {
namespace {

// Launches a simulated program with one 800 by 600 window, changes settings while it runs, and
// reads the effect back from the input monitor's configuration, the status item, the appearance
// and the crash reporter. The optional callback runs after the window is added and before the
// launch, so it is the place for stored values or permissions that the launch itself must see.
// Most tests take a count first, make the change, then compare, which tells a needless restart or
// redraw from none. The last two tests use a bare AppWorld, because they act before the start-up
// has settled or need the Program that start() returns.
struct SettingsWorld {
    AppWorld w;
    explicit SettingsWorld(std::function<void(AppWorld&)> before = {}) {
        w.addWindow(Rect(100, 100, 800, 600));
        // An empty std::function tests false here; calling it would throw std::bad_function_call,
        // so tests without preparation skip the call.
        if (before) before(w);
        w.startAndSettle();
    }
    EventMonitor& monitor() { return w.delegate().eventMonitor(); }
};

TEST(AppSettingsApplied, ModifierKeysReachTheMonitorWithoutARestart) {
    SettingsWorld s;
    const int taps = s.w.desktop.tapCreations();
    // Assigning the keys already in force must not count as a change. If it did, the log line
    // would appear here and the count further down would be 2 instead of 1.
    s.w.settings().setSelectedModifierKeys({ModifierKey::option});  // the same keys again
    EXPECT_FALSE(s.w.logged("Modifier keys updated."));
    s.w.settings().setSelectedModifierKeys({ModifierKey::command, ModifierKey::shift});
    // The configuration holds one mask with the flags of all chosen keys combined by OR, and the
    // earlier Option flag must be gone from it.
    EXPECT_EQ(s.monitor().configuration().modifierFlag, eventflags::kCommand | eventflags::kShift);
    EXPECT_EQ(s.w.count("Modifier keys updated."), 1);
    EXPECT_EQ(s.w.desktop.tapCreations(), taps) << "not restarted";
}

TEST(AppSettingsApplied, ThePickerMaskIsEmptyWhileThePickerIsOff) {
    SettingsWorld s;
    s.w.settings().setLayoutPickerModifierKeys({ModifierKey::control, ModifierKey::shift});
    EXPECT_EQ(s.monitor().configuration().pickerModifierFlag, eventflags::kControl | eventflags::kShift);
    // Switching the picker off clears only the monitor's copy of the mask. The chosen keys stay in
    // the settings, which is why switching it on again brings back Control and Shift without
    // setting them a second time.
    s.w.settings().setLayoutPickerEnabled(false);
    EXPECT_EQ(s.monitor().configuration().pickerModifierFlag, 0u);
    s.w.settings().setLayoutPickerEnabled(true);
    EXPECT_EQ(s.monitor().configuration().pickerModifierFlag, eventflags::kControl | eventflags::kShift);
}

// At launch the picker's keys are copied without regard to the switch, unlike a later change of
// the switch, which empties the mask. The test stores only the switch, so the expected Control and
// Option come from keys it did not choose itself.
TEST(AppSettingsApplied, ThePickerMaskAtLaunchIsWrittenEvenWhenThePickerIsOff) {
    SettingsWorld s([](AppWorld& w) { w.defaults.set(settings_keys::kLayoutPickerEnabled, false); });
    EXPECT_EQ(s.monitor().configuration().pickerModifierFlag, eventflags::kControl | eventflags::kOption);
}

TEST(AppSettingsApplied, TheSwitchesAreCopiedIntoTheMonitor) {
    SettingsWorld s;
    AppSettings& a = s.w.settings();
    a.setThrowToZoneEnabled(false);
    a.setTrackpadThrowToZoneEnabled(false);
    a.setTrackpadLayoutPickerEnabled(false);
    a.setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode::click);
    a.setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode::click);
    // The monitor gets a plain on or off for each swipe-down gesture, derived from whether an
    // action is set: no action gives false for three fingers, and any action, here
    // minimizeAllWindows, gives true for four.
    a.setTrackpadSwipeDownAction(std::nullopt);
    a.setTrackpadFourFingerSwipeDownAction(ShortcutAction::minimizeAllWindows);
    EventMonitor& m = s.monitor();
    EXPECT_FALSE(m.configuration().throwToZoneEnabled);
    EXPECT_FALSE(m.configuration().trackpadThrowToZoneEnabled);
    EXPECT_FALSE(m.configuration().trackpadLayoutPickerEnabled);
    EXPECT_EQ(m.configuration().trackpadThrowToZoneTriggerMode, TrackpadTriggerMode::click);
    EXPECT_EQ(m.configuration().trackpadLayoutPickerTriggerMode, TrackpadTriggerMode::click);
    EXPECT_FALSE(m.configuration().threeFingerSwipeDownEnabled);
    EXPECT_TRUE(m.configuration().fourFingerSwipeDownEnabled);
}

TEST(AppSettingsApplied, OtherSettingsNeitherRestartTheMonitorNorTouchTheIcon) {
    SettingsWorld s;
    const int taps = s.w.desktop.tapCreations();
    // The length of the history is compared, not the icon, because drawing the same icon again
    // would leave the icon equal but the history longer.
    const size_t icons = s.w.statusItem().iconHistory().size();
    s.w.settings().setInnerGap(12);
    s.w.settings().setSnapToEdgesEnabled(false);
    EXPECT_EQ(s.w.desktop.tapCreations(), taps);
    // An unchanged creation count alone would also fit a tap that was removed and never made
    // again, so its presence is checked as well.
    EXPECT_TRUE(s.monitor().hasEventTap());
    EXPECT_EQ(s.w.statusItem().iconHistory().size(), icons);
}

TEST(AppSettingsApplied, SwitchingOffStopsTheMonitorAndForgetsTheWindow) {
    SettingsWorld s;
    // An empty path closes the menu without a choice. Opening the menu is what makes the
    // dispatcher remember the window, and without that there would be nothing for the switch to
    // forget.
    s.w.statusItem().queueMenuChoice({});
    s.w.statusItem().click(MouseButton::right);
    s.w.loop.runUntilIdle();
    ASSERT_TRUE(s.w.delegate().dispatcher().stickyWindowTarget().has_value());
    s.w.settings().setIsEnabled(false);
    EXPECT_TRUE(s.w.logged("Disabling event monitor."));
    EXPECT_FALSE(s.monitor().hasEventTap());
    EXPECT_EQ(s.w.statusItem().icon(), StatusIcon::disabled);
    EXPECT_FALSE(s.w.delegate().dispatcher().stickyWindowTarget().has_value());
    // Switching on again must create the tap and restore the icon within the setter call; the loop
    // is not run in between.
    s.w.settings().setIsEnabled(true);
    EXPECT_TRUE(s.w.logged("Re-enabling event monitor."));
    EXPECT_TRUE(s.monitor().hasEventTap());
    EXPECT_EQ(s.w.statusItem().icon(), StatusIcon::enabled);
}

TEST(AppSettingsApplied, TheChosenAppearanceReachesEveryWindowButTheStatusIcon) {
    SettingsWorld s([](AppWorld& w) { w.desktop.setTrusted(false); });  // the tour is shown
    // The system is made dark first so that the light mode chosen below differs from it. Otherwise
    // the windows and the menu bar would agree and the test could not tell which of the two each
    // one follows.
    s.w.appearance.setSystemDark(true);
    s.w.loop.runUntilIdle();
    ASSERT_EQ(s.w.delegate().statusMenu().menuBarRendering(), app::StatusMenu::MenuBarRendering::tinted);
    // The picker's panel has to exist before the mode changes, since the test is about an
    // appearance reaching windows that are already there.
    s.w.program->layoutPicker().toggle(Point{700, 450}, s.w.desktop.screens().screens().front(), false);
    ASSERT_NE(s.w.program->layoutPicker().pickerPanel(), nullptr);
    s.w.settings().setAppearanceMode(AppearanceMode::light);
    EXPECT_EQ(s.w.appearance.applicationAppearance(), AppearanceName::aqua);
    ASSERT_NE(s.w.delegate().onboardingWindow(), nullptr);
    EXPECT_EQ(s.w.delegate().onboardingWindow()->appearance(), AppearanceName::aqua);
    EXPECT_EQ(s.w.delegate().onboardingWindow()->contentAppearance(), AppearanceName::aqua);
    // The cast of a pointer gives null for another panel type, and the assertion then ends the
    // test before the pointer is used.
    auto* panel = dynamic_cast<app::SettingsPanelController*>(&s.w.delegate().popoverPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->appearance(), AppearanceName::aqua);
    EXPECT_EQ(s.w.program->layoutPicker().pickerPanel()->appearance(), AppearanceName::aqua);
    EXPECT_EQ(s.w.delegate().statusMenu().menuBarRendering(), app::StatusMenu::MenuBarRendering::tinted)
        << "the menu bar stays dark";

    // A system change now only redraws the icon.
    const int sets = s.w.appearance.applicationAppearanceSetCount();
    // Both counts are taken after the mode was set, so the changes it caused are not charged to
    // the system change that follows.
    const size_t icons = s.w.statusItem().iconHistory().size();
    s.w.appearance.setSystemDark(false);
    s.w.loop.runUntilIdle();
    EXPECT_EQ(s.w.appearance.applicationAppearanceSetCount(), sets);
    EXPECT_EQ(s.w.statusItem().iconHistory().size(), icons + 1);
    EXPECT_EQ(s.w.delegate().statusMenu().menuBarRendering(), app::StatusMenu::MenuBarRendering::templateImage);

    // Following the system, a system change applies the appearance again.
    s.w.settings().setAppearanceMode(AppearanceMode::system);
    // Read after the return to following the system, so the set made by that switch is left out
    // and exactly one more belongs to the system change.
    const int following = s.w.appearance.applicationAppearanceSetCount();
    s.w.appearance.setSystemDark(true);
    s.w.loop.runUntilIdle();
    EXPECT_EQ(s.w.appearance.applicationAppearanceSetCount(), following + 1);
    // What is applied is the name for following the system, not the light or dark appearance it
    // currently resolves to.
    EXPECT_EQ(s.w.appearance.applicationAppearance(), AppearanceName::system);
}

TEST(AppSettingsApplied, CrashReportingStartsAndClosesOnceWithTheConsent) {
    SettingsWorld s;
    EXPECT_FALSE(s.w.crashReporter->isEnabled()) << "no consent, nothing started";
    s.w.settings().setIsCrashReportingEnabled(true);
    // A repeated consent and an unrelated setting both pass through the change handling again, and
    // neither may start the reporter a second time.
    s.w.settings().setIsCrashReportingEnabled(true);
    s.w.settings().setInnerGap(4);
    EXPECT_EQ(s.w.crashReporter->startCount(), 1);
    EXPECT_TRUE(s.w.delegate().crashReporterStarted());
    s.w.crashReporter->captureMessage("kept");
    EXPECT_EQ(s.w.crashReporter->storedCount(), 1);

    s.w.settings().setIsCrashReportingEnabled(false);
    // The second withdrawal finds the reporter already closed, so the log line must still be
    // counted once.
    s.w.settings().setIsCrashReportingEnabled(false);
    EXPECT_FALSE(s.w.crashReporter->isEnabled());
    EXPECT_FALSE(s.w.delegate().crashReporterStarted());
    EXPECT_EQ(s.w.count("Crash reporting stopped: the user revoked consent to crash reports."), 1);
}

TEST(AppSettingsApplied, AnUncaughtExceptionInTheProgramLeavesItsReportWhileTheUserConsents) {
    // The consent is stored before the launch so that the reporter is already running when the
    // exception is thrown.
    SettingsWorld s([](AppWorld& w) { w.defaults.set(settings_keys::kIsCrashReportingEnabled, true); });
    const std::filesystem::path folder = s.w.crashReporter->folder();
    // Forked where it stands: the child is this running program, and its report lands where the parent looks.
    GTEST_FLAG_SET(death_test_style, "fast");
    // An exception nothing catches, as one escaping a thread's function.
    EXPECT_DEATH(std::thread([] { throw std::runtime_error("window list went away"); }).join(), "");
    // The death test runs its statement in a child process, so the parent carries on here and can
    // read what the child left on disk.
    std::vector<nlohmann::json> reports;
    // With an error code a folder that does not exist yields an empty iteration instead of an
    // exception, and the test then fails on the number of reports.
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(folder, ec))
        if (f.path().extension() == ".json") reports.push_back(nlohmann::json::parse(std::ifstream(f.path())));
    // An assertion and not an expectation, because the lines below index the first report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["level"], "fatal");
    EXPECT_EQ(reports[0]["message"], "Uncaught exception: window list went away");
}

TEST(AppSettingsApplied, TheConsentGateReadsTheSettingWhenAnEventIsSent) {
    SettingsWorld s([](AppWorld& w) { w.defaults.set(settings_keys::kIsCrashReportingEnabled, true); });
    CrashReporterOptions options;
    // Filling a local options object gives the test the gate itself, so it can be called directly
    // without sending anything.
    s.w.delegate().configureCrashReporter(options);
    EXPECT_EQ(options.endpoint, app::kCrashReportingEndpoint);
    EXPECT_FALSE(options.debug);
    EXPECT_FALSE(options.sendDefaultPii);
    EXPECT_FALSE(options.enableAutoSessionTracking);
    // Calling an empty std::function throws, so the test stops here if no gate was set.
    ASSERT_TRUE(static_cast<bool>(options.beforeSend));
    CrashEvent made{"made before the withdrawal", "error", {}};
    EXPECT_TRUE(options.beforeSend(made));
    s.w.defaults.set(settings_keys::kIsCrashReportingEnabled, false);  // read as stored: the model still consents
    EXPECT_TRUE(options.beforeSend(made));
    // The same function object now answers differently, which shows that it asks the settings at
    // each call and did not keep the consent it was configured with.
    s.w.settings().setIsCrashReportingEnabled(false);
    EXPECT_FALSE(options.beforeSend(made)) << "sent after the withdrawal: dropped";
}

}  // namespace
}  // namespace qv::apptest

namespace qv::apptest {
namespace {

TEST(AppSettingsApplied, SwitchingOffBeforeTheMonitorEverRanShowsTheProgramOff) {
    AppWorld w;
    w.start();  // the permission check is still to come
    ASSERT_EQ(w.statusItem().icon(), StatusIcon::enabled);
    w.settings().setIsEnabled(false);
    EXPECT_EQ(w.statusItem().icon(), StatusIcon::disabled);
    // Start-up work that falls due within this second must neither create a tap nor draw the
    // enabled icon over the disabled one.
    w.loop.advance(1.0);
    EXPECT_FALSE(w.delegate().eventMonitor().hasEventTap());
    EXPECT_EQ(w.statusItem().icon(), StatusIcon::disabled);
}

TEST(AppSettingsApplied, DeletingACustomLayoutDropsItsFavourite) {
    AppWorld w;
    Program& program = w.start();
    CustomLayout layout{Uuid::random(), "Mine", {Rect(0, 0, 1, 1)}, false, std::nullopt, Date{1}, Date{1}};
    program.customLayouts().add(layout);
    const auto favourite = FavoriteLayoutRef::custom(layout.id);
    // Two favourites are stored so that the surviving automatic one shows that only the entry with
    // the deleted layout's id is removed, not the whole list.
    program.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic(), favourite});

    program.customLayouts().deleteLayout(layout.id);
    EXPECT_EQ(program.settings().unifiedFavorites(), std::vector<FavoriteLayoutRef>{FavoriteLayoutRef::automatic()});
}

}  // namespace
}  // namespace qv::apptest
