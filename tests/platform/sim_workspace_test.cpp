/*
 * Exercises the simulated workspace: launching and reopening applications, activation, hiding and
 * quitting, and the notifications these produce. The fixture installs one application without
 * starting it and records each workspace notification with its process id. Launches and windows
 * appear after delays in virtual time, so tests advance the loop step by step to see the states in
 * between. Calls such as activate and hide take effect immediately, while their notifications
 * arrive only when the loop runs.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

using namespace qv;
using namespace qv::sim;

namespace {

class SimWorkspaceTest : public ::testing::Test {
protected:
    SimWorkspaceTest() {
        // The empty name subscribes to all notifications of this centre. Those without an
        // application payload, such as sleep or a change of Space, are recorded with pid 0.
        token = desktop.workspaceNotifications().addObserver("", [this](const Notification& n) {
            const auto* application = n.payloadAs<notice::Application>();
            posted.emplace_back(n.name, application ? application->pid : 0);
        });
        InstalledApplication notes{"com.example.notes", "Notes", "/Applications/Notes.app", 0xFFFFCC00};
        AppSpec spec;
        // The window delays below count from the end of this one, so after an open request First
        // appears at 0.8 + 0.3 = 1.1 seconds and the other two at 1.3.
        spec.launchDelay = 0.8;
        WindowSpec first;
        first.title = "First";
        first.openDelay = 0.3;
        WindowSpec hidden;
        hidden.title = "Elsewhere";
        // Starts on a Space that is not showing, so the window exists once opened but is not on
        // screen.
        hidden.space = 2;
        hidden.openDelay = 0.5;
        WindowSpec small;
        small.title = "Small";
        small.minimized = true;
        small.openDelay = 0.5;
        spec.windows = {first, hidden, small};
        // Used when the running application is opened again while it has no windows.
        spec.reopenWindow.title = "Reopened";
        desktop.installApp(notes, spec);
    }

    // Drops the process ids, for tests that care only about which notifications came and in what
    // order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& [n, p] : posted) out.push_back(n);
        return out;
    }

    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    // Filled by the observer registered in the constructor, which captures this; the order of the
    // entries is the order of delivery.
    std::vector<std::pair<std::string, int32_t>> posted;
    ObserverToken token;
};

// Follows one launch through virtual time: nothing at 0.7 seconds, a running frontmost process
// without windows at 0.8, one window at 1.1 and three at 1.3. The completion belongs to the
// process start, so a caller cannot count on windows when it runs.
TEST_F(SimWorkspaceTest, OpeningAnInstalledAppLaunchesItAfterItsDelayAndItsWindowsLater) {
    std::optional<RunningApplication> completed;
    bool called = false;
    OpenConfiguration config;
    config.addsToRecentItems = false;
    desktop.workspace().openApplication("/Applications/Notes.app", config,
                                        [&](std::optional<RunningApplication> app, std::optional<std::string> error) {
                                            called = true;
                                            completed = app;
                                            EXPECT_FALSE(error);
                                        });
    // The request is recorded as soon as it is made, with its configuration, before any time has
    // passed.
    ASSERT_EQ(desktop.openRequests().size(), 1u);
    EXPECT_FALSE(desktop.openRequests()[0].configuration.addsToRecentItems);
    loop.advance(0.7);
    EXPECT_FALSE(called);
    EXPECT_TRUE(desktop.workspace().applications("com.example.notes").empty());
    loop.advance(0.1);
    ASSERT_TRUE(called);
    ASSERT_TRUE(completed);
    const int32_t pid = completed->pid;
    EXPECT_EQ(completed->bundleIdentifier, "com.example.notes");
    EXPECT_EQ(completed->bundlePath, "/Applications/Notes.app");
    EXPECT_EQ(desktop.workspace().frontmostApplication()->pid, pid);
    EXPECT_TRUE(desktop.windowsOf(pid).empty());
    loop.advance(0.3);
    EXPECT_EQ(desktop.windowsOf(pid).size(), 1u);
    // Completes the 0.5 seconds that the last two windows need. Both count in windowsOf although
    // one is on another Space and the other is minimized, and neither takes the focus from First.
    loop.advance(0.2);
    ASSERT_EQ(desktop.windowsOf(pid).size(), 3u);
    EXPECT_FALSE(desktop.window(*desktop.windowNumberOf(pid, "Elsewhere"))->onScreen);
    EXPECT_TRUE(desktop.window(*desktop.windowNumberOf(pid, "Small"))->minimized);
    EXPECT_TRUE(desktop.window(*desktop.windowNumberOf(pid, "First"))->focused);
    // Launch comes before activation, and opening the windows adds nothing to this centre.
    EXPECT_EQ(names(), (std::vector<std::string>{notifications::kWorkspaceDidLaunchApplication,
                                                 notifications::kWorkspaceDidActivateApplication}));
    EXPECT_EQ(posted[0].second, pid);
}

// Opening a running application reuses its process and brings up the reopen window only if none is
// left. Asking for a new instance starts a second process instead.
TEST_F(SimWorkspaceTest, ReopeningARunningAppFollowsItsBehaviour) {
    desktop.workspace().openApplication("/Applications/Notes.app", {}, nullptr);
    // Two seconds is past the 1.3 at which the last window opens, so no window is still due when
    // they are all closed below.
    loop.advance(2);
    const int32_t pid = desktop.workspace().applications("com.example.notes").at(0).pid;
    // Closing the last window leaves the process running, which is the state the reopen needs.
    for (uint32_t n : desktop.windowsOf(pid)) desktop.closeWindow(n);
    int completions = 0;
    desktop.workspace().openApplication("/Applications/Notes.app", {},
                                        [&](std::optional<RunningApplication> app, std::optional<std::string>) {
                                            ++completions;
                                            EXPECT_EQ(app->pid, pid);
                                        });
    loop.advance(1);
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(desktop.windowsOf(pid).size(), 1u);
    EXPECT_EQ(desktop.window(desktop.windowsOf(pid)[0])->title, "Reopened");
    // It has a window now, so a second reopen opens none.
    desktop.workspace().openApplication("/Applications/Notes.app", {}, nullptr);
    loop.advance(1);
    EXPECT_EQ(desktop.windowsOf(pid).size(), 1u);
    // A new instance is another process.
    OpenConfiguration fresh;
    // Both processes share the bundle identifier, so a lookup by identifier returns two entries.
    fresh.createsNewApplicationInstance = true;
    desktop.workspace().openApplication("/Applications/Notes.app", fresh, nullptr);
    loop.advance(2);
    EXPECT_EQ(desktop.workspace().applications("com.example.notes").size(), 2u);
}

// A failed open still calls the completion, with an error and no application. An unknown path gets
// a message that names it; setOpenError supplies the message for a path that is installed.
TEST_F(SimWorkspaceTest, OpeningFailsWithALocalizedError) {
    std::vector<std::string> errors;
    auto completion = [&](std::optional<RunningApplication> app, std::optional<std::string> error) {
        EXPECT_FALSE(app);
        // An absent error is stored as an empty string, which fails the comparisons below instead
        // of going unnoticed.
        errors.push_back(error.value_or(""));
    };
    desktop.workspace().openApplication("/Applications/Missing.app", {}, completion);
    desktop.setOpenError("/Applications/Notes.app", "The application is damaged.");
    desktop.workspace().openApplication("/Applications/Notes.app", {}, completion);
    // Longer than the 0.8 second launch delay, so a process started in spite of the error would
    // show up in appPids.
    loop.advance(1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Missing.app"), std::string::npos);
    EXPECT_EQ(errors[1], "The application is damaged.");
    EXPECT_TRUE(desktop.appPids().empty());
}

// Lookups by identifier and by path read the installed catalogue, so they work although nothing
// has been launched; an unknown identifier gives an empty result.
TEST_F(SimWorkspaceTest, CatalogueLookups) {
    EXPECT_EQ(desktop.workspace().urlForApplication("com.example.notes"), "/Applications/Notes.app");
    EXPECT_FALSE(desktop.workspace().urlForApplication("com.example.none"));
    EXPECT_EQ(desktop.workspace().installedApplication("/Applications/Notes.app")->name, "Notes");
    EXPECT_EQ(desktop.workspace().installedApplications().size(), 1u);
}

// launchApp hands out the pid at once, before the application appears, which lets a caller quit a
// launch that is still pending. The loop then runs past the one second delay to show that the
// application does not turn up late.
TEST_F(SimWorkspaceTest, QuittingBeforeTheAppAppearsCancelsTheLaunch) {
    AppSpec spec;
    spec.name = "Slow";
    spec.launchDelay = 1;
    const int32_t pid = desktop.launchApp(spec);
    desktop.quitApp(pid);
    loop.advance(2);
    EXPECT_FALSE(desktop.isRunning(pid));
}

// Return values and state are checked straight after each call, and the notifications are compared
// together at the end.
TEST_F(SimWorkspaceTest, ActivateHideUnhideAndTerminate) {
    AppSpec a;
    a.name = "A";
    a.windows = {WindowSpec{}};
    AppSpec b = a;
    b.name = "B";
    AppSpec agent;
    agent.name = "Agent";
    // An application with this policy cannot be activated, so activate returns false for it just
    // as it does for an unknown pid.
    agent.activationPolicy = ActivationPolicy::prohibited;
    const int32_t pa = desktop.addApp(a), pb = desktop.addApp(b), pagent = desktop.addApp(agent);
    loop.runUntilIdle();
    // Delivers and discards whatever adding the applications queued, so the final comparison
    // covers only the calls below.
    posted.clear();

    Workspace& ws = desktop.workspace();
    EXPECT_TRUE(ws.activate(pb));
    EXPECT_FALSE(ws.activate(pagent));
    EXPECT_FALSE(ws.activate(4242));
    EXPECT_TRUE(ws.application(pb)->isActive);
    EXPECT_TRUE(ws.hide(pb));
    EXPECT_TRUE(ws.application(pb)->isHidden);
    EXPECT_EQ(ws.frontmostApplication()->pid, pa);  // hiding the active app hands activation on
    // Unhiding does not activate: A stays active, and B gets its second activation only once A is
    // terminated.
    EXPECT_TRUE(ws.unhide(pb));
    EXPECT_FALSE(ws.application(pb)->isHidden);
    EXPECT_TRUE(ws.terminate(pa));
    EXPECT_FALSE(ws.application(pa));
    EXPECT_FALSE(ws.terminate(pa));
    loop.runUntilIdle();
    // The sequence is exact, so hiding, unhiding and the refused calls post nothing of their own
    // here. A's activation comes from hiding B, and B's last one follows A's termination.
    EXPECT_EQ(posted, (std::vector<std::pair<std::string, int32_t>>{
                          {notifications::kWorkspaceDidActivateApplication, pb},
                          {notifications::kWorkspaceDidActivateApplication, pa},
                          {notifications::kWorkspaceDidTerminateApplication, pa},
                          {notifications::kWorkspaceDidActivateApplication, pb},
                      }));
}

// An activation asked with no options brings only the application's focused window forward; the user's
// activation brings all its windows, in their order.
TEST_F(SimWorkspaceTest, AnActivationWithNoOptionsBringsOnlyTheFocusedWindowForward) {
    AppSpec a;
    a.windows = {WindowSpec{}, WindowSpec{}};
    a.windows[0].title = "A front";
    a.windows[1].title = "A back";
    AppSpec b;
    b.windows = {WindowSpec{}};
    b.windows[0].title = "B";
    const int32_t pa = desktop.addApp(a);
    const int32_t pb = desktop.addApp(b);
    // describeWindows runs front to back across all applications, so the titles show how their
    // windows interleave.
    const auto order = [&] {
        std::vector<std::string> titles;
        for (const WindowState& w : desktop.describeWindows()) titles.push_back(w.title);
        return titles;
    };
    desktop.activateApp(pb);
    ASSERT_EQ(order(), (std::vector<std::string>{"B", "A front", "A back"}));

    // The stack B, A front, A back becomes A front, B, A back: the process is frontmost although
    // one of its windows remains behind B.
    EXPECT_TRUE(desktop.workspace().activate(pa));
    EXPECT_EQ(order(), (std::vector<std::string>{"A front", "B", "A back"}));
    EXPECT_EQ(desktop.frontmostPid(), pa);

    // The process is already active, yet this still changes the stack, lifting A back over B.
    desktop.activateApp(pa);
    EXPECT_EQ(order(), (std::vector<std::string>{"A front", "A back", "B"}));
}

// The notifications are queued and arrive in the order of the calls, none of them before the loop
// runs.
TEST_F(SimWorkspaceTest, SpaceSleepAndSessionNotifications) {
    desktop.switchSpace(2);
    desktop.switchSpace(2);  // no change, no notification
    desktop.postSleep();
    desktop.postWake();
    desktop.postSessionResignActive();
    desktop.postSessionBecomeActive();
    EXPECT_TRUE(posted.empty());
    loop.runUntilIdle();
    EXPECT_EQ(names(), (std::vector<std::string>{notifications::kWorkspaceActiveSpaceDidChange,
                                                 notifications::kWorkspaceWillSleep, notifications::kWorkspaceDidWake,
                                                 notifications::kWorkspaceSessionDidResignActive,
                                                 notifications::kWorkspaceSessionDidBecomeActive}));
}

// The program's own process cannot be looked up until setOwnProcess has given it a pid; from then
// on it appears as an accessory application.
TEST_F(SimWorkspaceTest, OwnProcessAndUrls) {
    EXPECT_FALSE(desktop.workspace().application(desktop.workspace().ownPid()));
    desktop.setOwnProcess(777, "com.example.quorvane");
    EXPECT_EQ(desktop.workspace().ownPid(), 777);
    auto own = desktop.workspace().application(777);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->activationPolicy, ActivationPolicy::accessory);
    EXPECT_TRUE(desktop.urlOpener().open("x-apple.systempreferences:com.apple.Trackpad-Settings.extension"));
    // Makes later opens report failure. The address is recorded all the same, which is why two are
    // counted below.
    desktop.setUrlOpenResult(false);
    EXPECT_FALSE(desktop.urlOpener().open("https://example.com"));
    EXPECT_EQ(desktop.openedUrls().size(), 2u);
}

// onChange tells a viewer to redraw, and describeWindows supplies what it would draw.
TEST_F(SimWorkspaceTest, DescribeWindowsAndChangeCallback) {
    int changes = 0;
    desktop.onChange = [&] { ++changes; };
    AppSpec a;
    a.bundleIdentifier = "com.example.a";
    a.name = "A";
    WindowSpec w;
    w.title = "One";
    w.frame = Rect(10, 40, 300, 200);
    a.windows = {w};
    const int32_t pid = desktop.addApp(a);
    desktop.activateApp(pid);
    // A lower bound, because adding and activating an application may report more than one change
    // each; the single move at the end must report exactly one.
    EXPECT_GE(changes, 2);
    const auto all = desktop.describeWindows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].pid, pid);
    EXPECT_EQ(all[0].bundleIdentifier, "com.example.a");
    EXPECT_EQ(all[0].title, "One");
    EXPECT_EQ(all[0].frame, Rect(10, 40, 300, 200));
    EXPECT_TRUE(all[0].focused);
    EXPECT_FALSE(all[0].hidden);
    EXPECT_EQ(all[0].space, 1);
    const int before = changes;
    desktop.userMoveWindow(all[0].number, {20, 40});
    EXPECT_EQ(changes, before + 1);
}

// Uses minimum counts apart from the two screens, so the demo can gain applications and windows
// without breaking this test.
TEST(SimDemoTest, DemoDesktopHasTwoScreensAndSeveralAppsWithWindows) {
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    makeDemoDesktop(desktop);
    loop.runUntilIdle();
    EXPECT_EQ(desktop.screens().screens().size(), 2u);
    EXPECT_GE(desktop.appPids().size(), 3u);
    // A set keeps one entry per colour, so its size is the number of distinct colours among the
    // windows.
    std::set<uint32_t> colours;
    for (auto& w : desktop.describeWindows()) colours.insert(w.color);
    EXPECT_GE(colours.size(), 3u);
    EXPECT_TRUE(desktop.workspace().frontmostApplication());
    auto list = desktop.windowServer().copyWindowList(windowlist::kOptionOnScreenOnly, 0);
    EXPECT_GE(list->size(), 4u);
}

}  // namespace
