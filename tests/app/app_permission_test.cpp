// The accessibility permission: missing at launch and granted later, revoked while the program runs, and
// the state the icon and the tour show in each case.

#include "app_test_support.h"

namespace qv::apptest {
namespace {

// Follows a new user from a launch without the permission to a running monitor. The clock is moved
// in exact steps, because the test also pins the moment at which the grant is noticed.
TEST(AppPermission, MissingAtLaunchOpensTheTourAndTheGrantStartsTheMonitorWithinTwoSeconds) {
    AppWorld w;
    // An untouched AppWorld counts as a returning user. Taking the key away makes this launch a
    // first one.
    w.defaults.removeObject(settings_keys::kHasCompletedOnboarding);
    w.desktop.setTrusted(false);
    w.start();
    w.loop.advance(0.5);

    AppDelegate& d = w.delegate();
    ASSERT_NE(d.onboardingWindow(), nullptr);
    EXPECT_TRUE(d.onboardingWindow()->isVisible());
    EXPECT_EQ(d.onboardingWindow()->view().mode(), OnboardingMode::firstLaunch);
    EXPECT_TRUE(w.logged("Accessibility permission missing; presenting onboarding."));
    EXPECT_TRUE(d.isWaitingForPermission());
    EXPECT_FALSE(d.eventMonitor().hasEventTap());
    EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::disabled) << "nothing is captured without the permission";
    // The setting and the icon are separate: the icon shows whether events are captured, so it can
    // be disabled while the setting stays on.
    EXPECT_TRUE(w.settings().isEnabled()) << "the program stays switched on";
    // Zero creations means the tap was not even attempted, which is stronger than an attempt that
    // failed.
    EXPECT_EQ(w.desktop.tapCreations(), 0);

    // The wait asks every 2.0 s, silently.
    w.loop.advance(4.0);
    EXPECT_FALSE(d.eventMonitor().hasEventTap());
    w.desktop.setTrusted(true);
    // Measured from the start, the wait begins by 0.5 s and ticks at about 2.5 and 4.5 s. The
    // grant comes just after the second of these, so nothing has changed at 6.4 s and the tick at
    // 6.5 s starts the monitor.
    w.loop.advance(1.9);
    EXPECT_FALSE(d.eventMonitor().hasEventTap()) << "the next tick is 2.0 s after the last";
    w.loop.advance(0.1);
    EXPECT_TRUE(d.eventMonitor().hasEventTap());
    EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::enabled);
    EXPECT_FALSE(d.isWaitingForPermission());
    EXPECT_TRUE(w.logged("Accessibility permission granted during polling; starting event monitor."));
    // The wait for a grant has ended and the watch for a loss has taken its place.
    EXPECT_TRUE(w.program->accessibilityManager().isPolling()) << "the revocation poll runs from then on";
}

// The completed-tour key is left in place here, and that alone separates this launch from a first
// one: the same missing permission opens the tour in permissionRevoked mode instead of
// firstLaunch.
TEST(AppPermission, MissingAfterTheTourWasCompletedOpensItAtThePermissionStep) {
    AppWorld w;
    w.desktop.setTrusted(false);
    w.startAndSettle();
    ASSERT_NE(w.delegate().onboardingWindow(), nullptr);
    EXPECT_EQ(w.delegate().onboardingWindow()->view().mode(), OnboardingMode::permissionRevoked);
}

TEST(AppPermission, GrantedAtLaunchStartsTheMonitorAndOpensNoTourForAReturningUser) {
    AppWorld w;
    w.startAndSettle();
    AppDelegate& d = w.delegate();
    EXPECT_TRUE(d.eventMonitor().hasEventTap());
    EXPECT_EQ(d.onboardingWindow(), nullptr);
    EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::enabled);
    EXPECT_TRUE(w.program->accessibilityManager().isPolling());
    EXPECT_FALSE(d.isWaitingForPermission());
}

TEST(AppPermission, WhereEveryProcessIsTrustedNothingPollsAndAnIdleProgramSleeps) {
    // A platform whose trust is no one's to take back (X11): nothing can revoke it, so nothing asks again.
    for (const bool returning : {true, false}) {
        SCOPED_TRACE(returning ? "a returning user" : "a new user, on the tour");
        AppWorld w;
        // For the new user the tour is on screen during the idle minute, so this case also shows
        // that an open tour needs no timer.
        if (!returning) w.defaults.removeObject(settings_keys::kHasCompletedOnboarding);
        w.desktop.setTrustGrantedByUser(false);
        w.startAndSettle();
        EXPECT_TRUE(w.delegate().eventMonitor().hasEventTap());
        EXPECT_FALSE(w.program->accessibilityManager().isPolling());
        // Read after the launch has settled. A poll every 2.0 s would add about 30 wakes over the
        // 60 s that follow, so even one forgotten timer shows.
        const uint64_t wakes = w.loop.wakeCount();
        w.loop.advance(60.0);
        EXPECT_EQ(w.loop.wakeCount(), wakes) << "a still program wakes for nothing";
    }
}

TEST(AppPermission, GrantedAtLaunchForANewUserOpensTheFirstStep) {
    AppWorld w;
    w.defaults.removeObject(settings_keys::kHasCompletedOnboarding);
    w.startAndSettle();
    ASSERT_NE(w.delegate().onboardingWindow(), nullptr);
    EXPECT_EQ(w.delegate().onboardingWindow()->view().mode(), OnboardingMode::firstLaunch);
    EXPECT_TRUE(w.logged("First-launch onboarding tour requested."));
    // The open tour does not hold the monitor back: with the permission there, capture starts at
    // launch for a new user too.
    EXPECT_TRUE(w.delegate().eventMonitor().hasEventTap());
}

TEST(AppPermission, ASwitchedOffProgramKeepsTheMonitorStoppedAndItsIcon) {
    AppWorld w;
    w.defaults.set(settings_keys::kIsEnabled, false);
    w.startAndSettle();
    EXPECT_FALSE(w.delegate().eventMonitor().hasEventTap());
    // Compares the whole history and not just the last icon, so a brief enabled icon during the
    // launch would fail the test.
    EXPECT_EQ(w.statusItem().iconHistory(), std::vector<StatusIcon>{StatusIcon::disabled});
}

// The loss, found by the revocation poll or reported by the monitor, in a table.
TEST(AppPermission, ALossSwitchesTheProgramOffShowsItAndWaitsForThePermission) {
    struct Case {
        const char* name;
        // Passed to setTrusted below. When true the event tap reports the loss itself; when false
        // the loss stays silent until the revocation poll comes round.
        bool tapReportsIt;
        const char* log;
        const char* category;
    } cases[] = {
        {"revocation poll", false, "Accessibility permission revocation detected via polling.", "app"},
        {"event monitor", true, "EventMonitor reported permission loss.", "input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppWorld w;
        // Consent has to be stored before the start, as the single crash report expected below
        // depends on it.
        w.defaults.set(settings_keys::kIsCrashReportingEnabled, true);
        // The menu needs a window in front, or there would be no sticky target whose clearing can
        // be checked.
        w.addWindow(Rect(100, 100, 800, 600));
        w.startAndSettle();
        AppDelegate& d = w.delegate();
        ASSERT_TRUE(d.eventMonitor().hasEventTap());
        // The window is remembered as the target of the menu and the panel.
        w.statusItem().queueMenuChoice({});
        w.statusItem().click(MouseButton::right);
        w.loop.runUntilIdle();
        ASSERT_TRUE(d.dispatcher().stickyWindowTarget().has_value());

        // Drops the records of the launch, so a match below can only come from the loss.
        w.log->clear();
        w.desktop.setTrusted(false, c.tapReportsIt);
        // A silent loss needs one full poll interval of 2.0 s. A loss reported by the tap needs no
        // time to pass, only the pending work that runUntilIdle carries out.
        w.loop.advance(c.tapReportsIt ? 0.0 : 2.0);
        w.loop.runUntilIdle();

        bool loggedInCategory = false;
        // Finding the message is not enough: it must also be in the expected category and at error
        // level. If it occurs more than once, the last record decides.
        for (const auto& r : w.log->records())
            if (r.message == c.log) loggedInCategory = r.category == c.category && r.level == LogLevel::Error;
        EXPECT_TRUE(loggedInCategory) << c.log;
        EXPECT_FALSE(d.eventMonitor().hasEventTap());
        // Unlike a permission missing at launch, a loss turns the setting itself off and stores
        // that, so the grant further down does not resume capture.
        EXPECT_FALSE(w.settings().isEnabled());
        EXPECT_EQ(w.defaults.boolean(settings_keys::kIsEnabled), false) << "stored";
        EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::disabled);
        EXPECT_EQ(w.statusItem().icon(), StatusIcon::disabled);
        EXPECT_FALSE(d.dispatcher().stickyWindowTarget().has_value());
        ASSERT_NE(d.onboardingWindow(), nullptr);
        EXPECT_EQ(d.onboardingWindow()->view().mode(), OnboardingMode::permissionRevoked);
        EXPECT_TRUE(d.isWaitingForPermission());
        EXPECT_EQ(w.crashReporter->storedCount(), 1) << "the loss is reported while the user consents";

        // The permission returns: the program stays off until the user switches it on.
        w.desktop.setTrusted(true);
        // One interval lets the wait see the grant and end. The monitor stays stopped because the
        // setting is now off.
        w.loop.advance(2.0);
        EXPECT_FALSE(d.isWaitingForPermission());
        EXPECT_FALSE(d.eventMonitor().hasEventTap());
        EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::disabled);
        // The item is queued by its title before the click, so the program is switched on through
        // the menu, as a user would do it, and not by writing the setting.
        w.statusItem().queueMenuChoice({"Enable Quorvane"});
        w.statusItem().click(MouseButton::right);
        w.loop.runUntilIdle();
        EXPECT_TRUE(w.settings().isEnabled());
        EXPECT_TRUE(d.eventMonitor().hasEventTap());
        EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::enabled);
    }
}

// Both detectors fire for one loss, so its handling runs twice. The second run must replace the
// running wait and reuse the tour already on screen.
TEST(AppPermission, ALossReportedTwiceReplacesTheWaitInsteadOfDoublingIt) {
    AppWorld w;
    w.startAndSettle();
    w.desktop.setTrusted(false);  // the tap reports it at once
    w.loop.runUntilIdle();
    // The revocation poll is still running after the tap's report and logs its own message, which
    // is what makes this a double report.
    w.loop.advance(2.0);  // and the revocation poll again
    EXPECT_EQ(w.count("EventMonitor reported permission loss."), 1);
    EXPECT_EQ(w.count("Accessibility permission revocation detected via polling."), 1);
    ASSERT_TRUE(w.delegate().isWaitingForPermission());

    // One wait: granting the permission is seen once, not once per loss.
    w.desktop.setTrusted(true);
    // Two full intervals of the wait. A second wait left running would log the grant again within
    // this time and make the count 2.
    w.loop.advance(4.0);
    EXPECT_EQ(w.count("Accessibility permission granted during polling; starting event monitor."), 1);
    EXPECT_EQ(w.panels->panelsWithIdentifier("onboarding").size(), 1u) << "the visible tour is reused";
}

TEST(AppPermission, SwitchingOnWithoutThePermissionShowsThatNothingIsCapturedUntilItArrives) {
    AppWorld w;
    w.defaults.set(settings_keys::kIsEnabled, false);
    w.desktop.setTrusted(false);
    w.startAndSettle();
    AppDelegate& d = w.delegate();
    // The wait runs from launch even though the program is switched off, so a later grant is
    // noticed in either state.
    ASSERT_TRUE(d.isWaitingForPermission());

    // The change takes effect within this call: the log is read straight after it, without running
    // the loop. The tap cannot be created, and the icon must report that and not the setting.
    w.settings().setIsEnabled(true);
    EXPECT_TRUE(w.logged("Re-enabling event monitor."));
    EXPECT_TRUE(w.logged("CGEvent tap could not be created. Accessibility permission is likely missing."));
    EXPECT_FALSE(d.eventMonitor().hasEventTap());
    EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::disabled);

    w.desktop.setTrusted(true);
    w.loop.advance(2.0);
    // The grant starts the monitor here because the setting is on. After a loss the same grant
    // leaves it stopped, since the loss turned the setting off.
    EXPECT_TRUE(d.eventMonitor().hasEventTap());
    EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::enabled);
}

// The permission was there at launch, so no wait exists yet. The failed start of the monitor has
// to begin one, or a later grant would go unnoticed.
TEST(AppPermission, SwitchingOnWhileTheLossIsNotYetNoticedStartsTheWait) {
    AppWorld w;
    w.defaults.set(settings_keys::kIsEnabled, false);
    w.startAndSettle();
    AppDelegate& d = w.delegate();
    ASSERT_FALSE(d.isWaitingForPermission());
    w.desktop.setTrusted(false, false);  // no tap runs to report it
    // The loop is not run after this, so the revocation poll has had no chance to find the loss.
    // The wait checked below can only come from switching on.
    w.settings().setIsEnabled(true);
    EXPECT_EQ(d.statusMenu().currentMenuBarIconState(), Icon::disabled);
    EXPECT_TRUE(d.isWaitingForPermission());
}

TEST(AppPermission, NoCheckEverAsksTheSystemToPrompt) {
    // Stands between the program and the simulated accessibility service. Calls are passed
    // straight through, except the trust check, where requests to prompt are counted.
    struct PromptWatch final : Accessibility {
        Accessibility& inner;
        int prompts = 0;
        explicit PromptWatch(Accessibility& a) : inner(a) {}
        AXElement systemWide() override { return inner.systemWide(); }
        AXElement application(int32_t pid) override { return inner.application(pid); }
        AXError copyAttributeValue(AXElement e, const std::string& a, std::optional<AXValue>& out) override {
            return inner.copyAttributeValue(e, a, out);
        }
        AXError copyMultipleAttributeValues(AXElement e, std::span<const std::string> a,
                                            std::vector<AXAttributeResult>& out) override {
            return inner.copyMultipleAttributeValues(e, a, out);
        }
        AXError setAttributeValue(AXElement e, const std::string& a, const AXValue& v) override {
            return inner.setAttributeValue(e, a, v);
        }
        AXError isAttributeSettable(AXElement e, const std::string& a, bool& s) override {
            return inner.isAttributeSettable(e, a, s);
        }
        AXError performAction(AXElement e, const std::string& a) override { return inner.performAction(e, a); }
        AXError copyElementAtPosition(AXElement r, float x, float y, AXElement& out) override {
            return inner.copyElementAtPosition(r, x, y, out);
        }
        AXError getPid(AXElement e, int32_t& pid) override { return inner.getPid(e, pid); }
        AXError setMessagingTimeout(AXElement e, float s) override { return inner.setMessagingTimeout(e, s); }
        std::optional<AXValue> createValue(Point p) override { return inner.createValue(p); }
        std::optional<AXValue> createValue(Size s) override { return inner.createValue(s); }
        bool hasWindowNumberLookup() const override { return inner.hasWindowNumberLookup(); }
        AXError windowNumber(AXElement e, uint32_t& n) override { return inner.windowNumber(e, n); }
        // The request is counted but not passed on: the inner service is asked with false, so the
        // answer is the current trust and the simulation is never told to prompt.
        bool isProcessTrusted(bool prompt) override {
            if (prompt) ++prompts;
            return inner.isProcessTrusted(false);
        }
        AXError createObserver(int32_t pid, AXObserverCallback cb, std::unique_ptr<AXObserver>& out) override {
            return inner.createObserver(pid, std::move(cb), out);
        }
    };
    AppWorld w;
    // The order of the locals matters: the watch refers to the desktop inside w, and the program
    // uses the watch. They are destroyed in reverse, so the program ends first.
    PromptWatch watch(w.desktop.accessibility());
    w.desktop.setTrusted(false);
    PlatformServices services = w.services();
    // Replaced before the program is built. The world's own program is not started in this test;
    // it supplies only the services, the desktop and the clock.
    services.accessibility = &watch;
    Program program(services, Program::Managers::own);
    program.start();
    // Three spans of 10 s cover waiting for the grant, running with it and losing it again. With
    // checks every 2.0 s, each span has time for several of them.
    w.loop.advance(10.0);
    w.desktop.setTrusted(true);
    w.loop.advance(10.0);
    w.desktop.setTrusted(false);
    w.loop.advance(10.0);
    EXPECT_EQ(watch.prompts, 0);
    // Guards against an empty success, since a program that checked nothing would also count zero
    // prompts. A renewed wait means the last loss was noticed.
    EXPECT_TRUE(program.delegate().isWaitingForPermission()) << "the checks did run";
}

}  // namespace
}  // namespace qv::apptest
