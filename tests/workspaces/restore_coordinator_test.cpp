/*
 * Runs whole workspace restores against a simulated desktop and checks where windows end up, what
 * is logged, what the report holds and which toast is shown. A test opens or installs apps, hands
 * a workspace to the manager and then steps a simulated loop clock, so the exact times passed to
 * advance decide the outcome. Part of a restore happens inside the call itself, such as launch
 * requests and hiding or minimizing other windows. Placement starts 0.2 s later, and apps that are
 * short of windows are watched until the tick at 12.2 s. The report follows on a later loop turn,
 * hence the runUntilIdle before many report checks.
 */
#include <functional>
#include <string>
#include <vector>

#include "workspaces/restore_test_support.h"

namespace qv::workspaces {
namespace {

using Reason = ShortfallReason;

// The records list Inbox before Draft while the app opens them the other way round, so the
// expected frames hold only if windows are paired by title and not by order.
TEST_F(RestoreTest, AllWindowsOpenArePlacedInTheFirstPass) {
    const int32_t notes = desktop.addApp(app("com.example.notes", "Notes", {window("Draft"), window("Inbox")}));
    const int32_t mail = desktop.addApp(app("com.example.mail", "Mail", {window("Mail")}));
    const Workspace w = workspace({record("com.example.notes", "Inbox", 0, 0, 0.5, 1),
                                   record("com.example.mail", "Mail", 0.5, 0, 0.5, 0.5),
                                   record("com.example.notes", "Draft", 0.5, 0.5, 0.5, 0.5)});
    manager->restoreWorkspace(w);
    // Stops 0.01 s short of the 0.2 s start delay. The window must still have its initial frame,
    // which shows that the restore call does not move windows itself.
    loop.advance(0.19);
    EXPECT_EQ(frameOf(notes, "Inbox"), Rect(100, 100, 400, 300));
    loop.advance(0.01);
    EXPECT_EQ(frameOf(notes, "Inbox"), planned(0, 0, 0.5, 1));
    EXPECT_EQ(frameOf(notes, "Draft"), planned(0.5, 0.5, 0.5, 0.5));
    EXPECT_EQ(frameOf(mail, "Mail"), planned(0.5, 0, 0.5, 0.5));
    EXPECT_TRUE(logged("Workspace restore complete (all done)."));
    // The report arrives on the next turn; everything was placed, so no toast.
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_TRUE(manager->lastRestoreReport()->shortfalls.empty());
    // The manager lets go of the coordinator once its report is delivered, so a null coordinator
    // is the sign that no restore is running.
    EXPECT_EQ(manager->activeCoordinator(), nullptr);
    EXPECT_TRUE(toasts.empty());
}

// Checks the order of the writes as well as the result: the window is brought out of the Dock
// first, then moved, then sized.
TEST_F(RestoreTest, MinimizedWindowIsUnminimizedThenMovedAndSized) {
    sim::WindowSpec minimized = window("Draft");
    minimized.minimized = true;
    const int32_t notes = desktop.addApp(app("com.example.notes", "Notes", {minimized}));
    manager->restoreWorkspace(workspace({record("com.example.notes", "Draft", 0.25, 0.25, 0.5, 0.5)}));
    // Clears whatever the restore call itself did to the accessibility log, so the writes
    // collected below come from the placement at 0.2 s alone.
    desktop.resetAXRecords();
    loop.advance(0.3);
    const auto n = *desktop.windowNumberOf(notes, "Draft");
    EXPECT_FALSE(desktop.window(n)->minimized);
    EXPECT_EQ(desktop.window(n)->frame, planned(0.25, 0.25, 0.5, 0.5));
    std::vector<std::string> writes;
    for (const auto& e : desktop.axLog())
        if (e.kind == sim::AXLogEntry::Kind::write) writes.push_back(e.name);
    // Comparing the whole vector also rules out extra writes: a second position write or a
    // repeated un-minimize would fail here.
    EXPECT_EQ(writes, (std::vector<std::string>{ax::kMinimized, ax::kPosition, ax::kSize}));
}

// Each window the restore pairs is read once; the minimize is undone wherever there may be one: a window
// read as plainly not minimized is only moved and sized, one whose state cannot be read, or reads as
// something else, is un-minimized first like a minimized one.
TEST_F(RestoreTest, TheMinimizeIsUndoneWhereverThereMayBeOne) {
    // One kind of minimized state per app. The field unminimized tells whether a write of the
    // minimized attribute is expected before the move.
    struct Case {
        const char* bundle;
        std::function<void(sim::WindowSpec&)> setUp;
        bool unminimized;
    };
    const std::vector<Case> cases = {
        {"com.example.shown", [](sim::WindowSpec&) {}, false},
        {"com.example.minimized", [](sim::WindowSpec& w) { w.minimized = true; }, true},
        {"com.example.unreadable",
         [](sim::WindowSpec& w) {
             // The read fails with an error and gives no value, so the restore cannot know the
             // state and has to assume the window may be minimized.
             w.faults.reads[ax::kMinimized] = sim::ReadOverride{ax::kCannotComplete, std::nullopt};
         },
         true},
        {"com.example.odd",
         [](sim::WindowSpec& w) {
             // The read succeeds but yields a string where a boolean belongs. Success of the call
             // alone must not be taken as "not minimized".
             w.faults.reads[ax::kMinimized] = sim::ReadOverride{ax::kSuccess, std::string("no")};
         },
         true},
    };
    std::vector<WorkspaceWindowRecord> records;
    // Runs parallel to cases: numbers[i] is the window of cases[i]. All windows share the title
    // "Doc", so the log entries can be told apart only by window number.
    std::vector<uint32_t> numbers;
    for (const Case& c : cases) {
        sim::WindowSpec spec = window("Doc");
        c.setUp(spec);
        const int32_t pid = desktop.addApp(app(c.bundle, c.bundle, {spec}));
        numbers.push_back(*desktop.windowNumberOf(pid, "Doc"));
        records.push_back(record(c.bundle, "Doc", 0.25, 0.25, 0.5, 0.5));
    }
    manager->restoreWorkspace(workspace(records));
    desktop.resetAXRecords();
    loop.advance(0.3);
    // Four windows make four combined reads. Reading a window again, for instance once more after
    // un-minimizing it, would raise the count.
    EXPECT_EQ(desktop.axCounts().multipleReads, static_cast<int>(cases.size())) << "one read per window";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].bundle);
        // Holds for all four cases, including the one that was not minimized to begin with; the
        // list of writes below is what tells the two paths apart.
        EXPECT_FALSE(desktop.window(numbers[i])->minimized);
        EXPECT_EQ(desktop.window(numbers[i])->frame, planned(0.25, 0.25, 0.5, 0.5));
        std::vector<std::string> writes;
        for (const auto& e : desktop.axLog())
            if (e.kind == sim::AXLogEntry::Kind::write && e.windowNumber == numbers[i]) writes.push_back(e.name);
        if (cases[i].unminimized)
            EXPECT_EQ(writes, (std::vector<std::string>{ax::kMinimized, ax::kPosition, ax::kSize}));
        else EXPECT_EQ(writes, (std::vector<std::string>{ax::kPosition, ax::kSize}));
    }
}

// Covers both an app that is only installed and one that is running but hidden. The requests and
// the unhiding are checked before the loop moves, so they must happen inside the restore call.
TEST_F(RestoreTest, AppsOnlyLaunchesAndCompletesAfterAFifthOfATenth) {
    install(app("com.example.notes", "Notes", {window("Draft")}));
    const int32_t mail = desktop.addApp(app("com.example.mail", "Mail", {window("Mail")}));
    desktop.hideApp(mail);
    // Mail is already running, but a reopen request needs an application path, so it is installed
    // under the same bundle ID as well.
    install(app("com.example.mail", "Mail"));
    // The Mail record has no title. That is enough here, since an apps-only restore looks at the
    // bundle IDs and leaves windows alone.
    Workspace w =
        workspace({record("com.example.notes", "Draft", 0, 0, 1, 1), record("com.example.mail", {}, 0, 0, 1, 1)});
    w.restoreMode = WorkspaceRestoreMode::appsOnly;
    manager->restoreWorkspace(w);

    ASSERT_EQ(desktop.openRequests().size(), 2u);
    const auto& reopen = desktop.openRequests()[0];  // bundles in identifier order: mail first
    EXPECT_EQ(reopen.path, "/Applications/Mail.app");
    // The running app is reopened in the background and without a second instance, while the app
    // launched from scratch below is allowed to activate.
    EXPECT_FALSE(reopen.configuration.activates);
    EXPECT_FALSE(reopen.configuration.addsToRecentItems);
    EXPECT_FALSE(reopen.configuration.createsNewApplicationInstance);
    const auto& launch = desktop.openRequests()[1];
    EXPECT_TRUE(launch.configuration.activates);
    EXPECT_FALSE(launch.configuration.addsToRecentItems);
    // Mail was hidden before the restore, so this shows that reopening a running app also unhides
    // it.
    EXPECT_FALSE(desktop.appSpec(mail).hidden);

    // Completion is due at 0.05 s. At 0.04 s there must be no report even after pending turns are
    // drained; the next 0.01 s brings it.
    loop.advance(0.04);
    loop.runUntilIdle();
    EXPECT_FALSE(manager->lastRestoreReport());
    loop.advance(0.01);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_TRUE(manager->lastRestoreReport()->shortfalls.empty());
    EXPECT_TRUE(toasts.empty());
    // No window is moved by an apps-only restore.
    loop.advance(2);
    EXPECT_EQ(frameOf(mail, "Mail"), Rect(100, 100, 400, 300));
}

// Two records of one app that is not installed give one missing bundle ID and one toast line, "0
// of 2 windows". The report is there after 0.1 s because an apps-only restore does not wait for
// windows.
TEST_F(RestoreTest, AppsOnlyTellsOfAnApplicationThatIsNotInstalled) {
    Workspace w = workspace({record("com.example.gone", "A", 0, 0, 1, 1), record("com.example.gone", "B", 0, 0, 1, 1)});
    w.restoreMode = WorkspaceRestoreMode::appsOnly;
    manager->restoreWorkspace(w);
    loop.advance(0.1);
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_EQ(manager->lastRestoreReport()->missingBundleIDs, std::vector<std::string>{"com.example.gone"});
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, "\"Work\" partially restored");
    EXPECT_EQ(toasts[0].second,
              "\u2022 com.example.gone: 0 of 2 windows (app not installed)\nOther windows were restored successfully.");
}

// Notes is placed early on, yet the restore stays open for the other app: the report covers all
// apps together and waits for the slowest watcher.
TEST_F(RestoreTest, AMissingAppHoldsTheRestoreUntilItsWatcherGivesUp) {
    desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    manager->restoreWorkspace(
        workspace({record("com.example.notes", "Draft", 0, 0, 1, 1), record("com.example.gone", "X", 0, 0, 1, 1)}));
    EXPECT_TRUE(logged("Workspace restore: bundle ID 'com.example.gone' is not installed."));
    // Just short of the tick at 12.2 s, which is the 0.2 s start delay plus 12 s of waiting. The
    // 0.15 s added below carries the clock to 12.25 s, past that tick.
    loop.advance(12.1);
    loop.runUntilIdle();
    EXPECT_FALSE(manager->lastRestoreReport());
    loop.advance(0.15);  // the tick at 12.2 s
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_TRUE(logged("Workspace restore: timed out waiting for 'com.example.gone' windows."));
    const auto& shortfalls = manager->lastRestoreReport()->shortfalls;
    ASSERT_EQ(shortfalls.size(), 1u);
    // The bundle ID stands in for the display name because no installed or running app supplies
    // one. The two numbers are windows wanted, 1, and windows restored, 0. The reason stays
    // notInstalled although the watcher ended by timing out.
    EXPECT_EQ(shortfalls[0], (WindowShortfall{"com.example.gone", "com.example.gone", 1, 0, Reason::notInstalled}));
    ASSERT_EQ(toasts.size(), 1u);
}

// The app starts with one window and three records ask for it, so two windows must be opened
// through the menu. Pressing before the first window shows up could open one too many, as the
// app's own window would still be on its way.
TEST_F(RestoreTest, FreshlyLaunchedAppIsAskedForMoreWindowsOnlyAfterItsFirstOne) {
    sim::AppSpec spec = app("com.example.notes", "Notes");
    spec.launchDelay = 1.0;
    sim::WindowSpec first = window("Draft");
    first.openDelay = 0.5;
    spec.windows = {first};
    // Windows opened through the menu are titled "Untitled", which neither "Two" nor "Three"
    // matches. The records still have to accept them, or the restore would end with shortfalls.
    spec.menuBar = newWindowMenu("Untitled");
    install(spec);
    manager->restoreWorkspace(workspace({record("com.example.notes", "Draft", 0, 0, 0.5, 1),
                                         record("com.example.notes", "Two", 0.5, 0, 0.5, 0.5),
                                         record("com.example.notes", "Three", 0.5, 0.5, 0.5, 0.5)}));
    // Running at 1.0 s, its window at 1.5 s: no press before a record got a window.
    loop.advance(1.6);
    EXPECT_FALSE(logged("pressed New Window"));
    int presses = 0;
    std::vector<double> pressTimes;
    // Steps by 0.05 s and stamps a press with the start of the step in which its log line first
    // appears. Both presses are stamped the same way, so their distance is exact to within one
    // step.
    for (double t = 1.6; t < 4; t += 0.05) {
        loop.advance(0.05);
        int now = 0;
        for (const auto& r : logs->records())
            if (r.message.find("pressed New Window for 'com.example.notes'") != std::string::npos) ++now;
        if (now > presses) {
            pressTimes.push_back(t);
            presses = now;
        }
    }
    loop.runUntilIdle();
    // Two more windows were needed: two presses, at least 0.25 s apart, then everything was placed.
    ASSERT_EQ(pressTimes.size(), 2u);
    // The small tolerance takes up the rounding error that builds up from adding 0.05 again and
    // again.
    EXPECT_GE(pressTimes[1] - pressTimes[0], 0.25 - 1e-9);
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_TRUE(manager->lastRestoreReport()->shortfalls.empty());
    // The process ID exists only after the launch, so it is looked up here; Notes is the only app
    // on this desktop.
    const int32_t pid = desktop.appPids().back();
    EXPECT_EQ(frameOf(pid, "Draft"), planned(0, 0, 0.5, 1));
    // Three windows, one from the launch and two from presses. A press too many would leave a
    // fourth even if all records were satisfied.
    EXPECT_EQ(desktop.windowsOf(pid).size(), 3u);
}

// An app that is already running may answer the reopen request with a window of its own, so the
// first press has to wait until 1.5 s have passed since that request.
TEST_F(RestoreTest, RunningAppIsPressedNoEarlierThanItsReopenSettles) {
    sim::AppSpec spec = app("com.example.notes", "Notes", {window("Draft")});
    spec.menuBar = newWindowMenu("Untitled");
    const int32_t pid = desktop.addApp(spec);
    // The app is both running and installed: being installed is what makes the reopen request
    // possible, and with it the waiting time under test.
    install(spec);
    const AXElement item = desktop.menuElement(pid, {"File", "New Window"});
    manager->restoreWorkspace(
        workspace({record("com.example.notes", "Draft", 0, 0, 0.5, 1), record("com.example.notes", "B", 0.5, 0, 0.5, 1),
                   record("com.example.notes", "C", 0.5, 0, 0.5, 1)}));
    // Draft has its window since 0.2 s and two records are still open, so a press is wanted by
    // now. Only the reopen delay holds it back, as 1.45 s is less than 1.5 s.
    loop.advance(1.45);
    EXPECT_EQ(desktop.pressCount(item), 0);
    loop.advance(0.25);  // the tick at 1.7 s is the first at least 1.5 s after the reopen request
    EXPECT_EQ(desktop.pressCount(item), 1);
    loop.advance(3);
    loop.runUntilIdle();
    // One press for each of records B and C. The count stays at 2 for the rest of the 3 s, so
    // presses stop once the records have windows.
    EXPECT_EQ(desktop.pressCount(item), 2);
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_TRUE(manager->lastRestoreReport()->shortfalls.empty());
}

// The menu bar offers only Edit > Copy, so the search for a New Window item fails. That result has
// to be remembered: the watcher keeps ticking until 12.2 s and would otherwise log the same line
// on later ticks.
TEST_F(RestoreTest, AnAppWithoutNewWindowItemIsNotPressedAgain) {
    sim::AppSpec spec = app("com.example.notes", "Notes", {window("Draft")});
    sim::MenuItemSpec edit;
    edit.title = "Edit";
    sim::MenuItemSpec copy;
    copy.title = "Copy";
    copy.cmdChar = "C";
    edit.children = {copy};
    spec.menuBar = {edit};
    desktop.addApp(spec);
    manager->restoreWorkspace(workspace(
        {record("com.example.notes", "Draft", 0, 0, 1, 1), record("com.example.notes", "Other", 0, 0, 1, 1)}));
    // Goes past the tick at 12.2 s, where the watcher gives up on the record "Other".
    loop.advance(13);
    loop.runUntilIdle();
    int lines = 0;
    for (const auto& r : logs->records())
        if (r.message.find("has no New Window menu item") != std::string::npos) ++lines;
    EXPECT_EQ(lines, 1);
    ASSERT_TRUE(manager->lastRestoreReport());
    ASSERT_EQ(manager->lastRestoreReport()->shortfalls.size(), 1u);
    EXPECT_EQ(manager->lastRestoreReport()->shortfalls[0].restoredCount, 1);
    // The window the restore moved is on screen now: timed out, not "in another Space".
    EXPECT_EQ(manager->lastRestoreReport()->shortfalls[0].reason, Reason::timedOut);
}

// One of two records gets the window of the new app and the other times out. The report must give
// the plain timeout as the reason, since an app the restore has just launched says nothing about
// windows left on other Spaces.
TEST_F(RestoreTest, ShortfallOfAFreshlyLaunchedAppIsNotCalledAnotherSpace) {
    sim::AppSpec spec = app("com.example.notes", "Notes", {window("Draft")});
    spec.launchDelay = 0.3;
    install(spec);
    manager->restoreWorkspace(
        workspace({record("com.example.notes", "Draft", 0, 0, 1, 1), record("com.example.notes", "Gone", 0, 0, 1, 1)}));
    loop.advance(13);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    ASSERT_EQ(manager->lastRestoreReport()->shortfalls.size(), 1u);
    // Here the numbers are 2 windows wanted and 1 restored, and the toast below turns them into "1
    // of 2 windows".
    EXPECT_EQ(manager->lastRestoreReport()->shortfalls[0],
              (WindowShortfall{"com.example.notes", "Notes", 2, 1, Reason::timedOut}));
    EXPECT_EQ(toasts.at(0).second,
              "\u2022 Notes: 1 of 2 windows (timed out)\nOther windows were restored successfully.");
}

// Neither record is titled "Away", yet one of them is counted as restored: when no title fits, a
// record can still take a window of its app. The other stays open, and the window on Space 2 makes
// onAnotherSpace the reason.
TEST_F(RestoreTest, WindowsOnAnotherSpaceAreReportedSo) {
    sim::WindowSpec away = window("Away");
    away.space = 2;
    desktop.addApp(app("com.example.notes", "Notes", {away}));
    desktop.addApp(app("com.example.mail", "Mail", {window("Mail")}));
    manager->restoreWorkspace(
        workspace({record("com.example.notes", "Here", 0, 0, 1, 1), record("com.example.notes", "There", 0, 0, 1, 1)}));
    loop.advance(13);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    const auto& s = manager->lastRestoreReport()->shortfalls;
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].restoredCount, 1);
    EXPECT_EQ(s[0].reason, Reason::onAnotherSpace);
}

// The first restore is due to start at 0.2 s and is replaced at 0.1 s, so the second one starts at
// 0.3 s. Only the second may move windows, report or show a toast.
TEST_F(RestoreTest, ANewerRestoreSupersedesTheRunningOne) {
    const int32_t notes = desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    manager->restoreWorkspace(workspace({record("com.example.notes", "Draft", 0, 0, 1, 1)}, "First"));
    loop.advance(0.1);
    manager->restoreWorkspace(workspace(
        {record("com.example.notes", "Draft", 0, 0, 0.5, 0.5), record("com.example.gone", {}, 0, 0, 1, 1)}, "Second"));
    // The clock is now at 0.25 s, between the two start times. Had the first restore gone ahead,
    // Draft would fill the screen by now.
    loop.advance(0.15);
    // The first one's start block did nothing.
    EXPECT_EQ(frameOf(notes, "Draft"), Rect(100, 100, 400, 300));
    // At 0.35 s the second start has run. The app that is not installed keeps this restore open
    // until its watcher gives up, which is why 13 s more are needed for the report.
    loop.advance(0.1);
    EXPECT_EQ(frameOf(notes, "Draft"), planned(0, 0, 0.5, 0.5));
    loop.advance(13);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_EQ(manager->lastRestoreReport()->workspaceName, "Second");
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].first, "\"Second\" partially restored");
}

// "More" has no window, so the restore is still waiting when menu tracking begins. The watcher
// cannot end it while its ticks are held, which leaves the global timeout as the only way out.
TEST_F(RestoreTest, TheGlobalTimeoutCompletesWithTheCountsReached) {
    desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    manager->restoreWorkspace(
        workspace({record("com.example.notes", "Draft", 0, 0, 1, 1), record("com.example.notes", "More", 0, 0, 1, 1)}));
    loop.advance(0.3);
    // While a menu is tracked the watchers hold their ticks; the global timeout still fires.
    loop.setTracking(true);
    loop.advance(15);
    loop.runUntilIdle();
    EXPECT_TRUE(logged("Workspace restore complete (global timeout)."));
    ASSERT_TRUE(manager->lastRestoreReport());
    // The window placed at 0.2 s still counts: the timeout reports what has been reached so far
    // instead of starting from zero.
    EXPECT_EQ(manager->lastRestoreReport()->shortfalls.at(0).restoredCount, 1);
    // When tracking ends the held ticks can run again. They find a restore that is already
    // finished and must not complete it a second time, which the count of log lines checks.
    loop.setTracking(false);
    loop.advance(1);
    int completions = 0;
    for (const auto& r : logs->records())
        if (r.message.find("Workspace restore complete") != std::string::npos) ++completions;
    EXPECT_EQ(completions, 1);
}

// "Later" has no window, so the watcher is still waiting. Only 1.3 s have really passed; if
// waiting time were measured by the wall clock, the jump of 3600 s would count as a timeout at
// once.
TEST_F(RestoreTest, DurationsFollowTheMonotonicClock) {
    desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    manager->restoreWorkspace(workspace(
        {record("com.example.notes", "Draft", 0, 0, 1, 1), record("com.example.notes", "Later", 0, 0, 1, 1)}));
    loop.advance(0.3);
    loop.shiftWallClock(3600);  // the user sets the clock an hour ahead
    loop.advance(1);
    EXPECT_FALSE(logged("timed out waiting"));
    EXPECT_FALSE(manager->lastRestoreReport());
}

// Windows that belong to no record are dealt with inside the restore call, so the checks follow
// without moving the loop. Notes is part of the workspace and must be left alone in both modes.
TEST_F(RestoreTest, OtherWindowsAreMinimizedOrTheirAppsHidden) {
    const int32_t notes = desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    const int32_t mail = desktop.addApp(app("com.example.mail", "Mail", {window("A"), window("B")}));
    sim::WindowSpec dialog = window("Dialog");
    // Chat has nothing but a dialog. Dialogs are not minimized, and an app with no other window is
    // not hidden either.
    dialog.subrole = ax::kSubroleDialog;
    const int32_t chat = desktop.addApp(app("com.example.chat", "Chat", {dialog}));
    Workspace w = workspace({record("com.example.notes", "Draft", 0, 0, 1, 1)});
    w.otherWindowsBehavior = OtherWindowsBehavior::minimize;
    manager->restoreWorkspace(w);
    EXPECT_TRUE(desktop.window(*desktop.windowNumberOf(mail, "A"))->minimized);
    EXPECT_TRUE(desktop.window(*desktop.windowNumberOf(mail, "B"))->minimized);
    EXPECT_FALSE(desktop.window(*desktop.windowNumberOf(chat, "Dialog"))->minimized);
    EXPECT_FALSE(desktop.window(*desktop.windowNumberOf(notes, "Draft"))->minimized);
    // Lets the first restore run to its end, so the second call below does not replace one that is
    // still active.
    loop.advance(1);

    // Brings both Mail windows back, as hiding is to be tested on an app with windows on screen
    // and not on one that is already minimized.
    desktop.setMinimized(*desktop.windowNumberOf(mail, "A"), false);
    desktop.setMinimized(*desktop.windowNumberOf(mail, "B"), false);
    w.otherWindowsBehavior = OtherWindowsBehavior::hideApp;
    manager->restoreWorkspace(w);
    EXPECT_TRUE(desktop.appSpec(mail).hidden);
    EXPECT_FALSE(desktop.appSpec(chat).hidden);
    EXPECT_FALSE(desktop.appSpec(notes).hidden);
}

// The number of displays is the same as at capture, so nothing is squeezed onto the primary
// display. The Mail record simply has no place to go, while Notes is restored as usual.
TEST_F(RestoreTest, ARecordNoDisplayCanTakeIsReportedAsSkipped) {
    // Captured on two displays side by side; now two displays stacked: the right-hand role is gone.
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    desktop.addApp(app("com.example.mail", "Mail", {window("Mail")}));
    Workspace w = workspace(
        {record("com.example.notes", "Draft", 0, 0, 1, 1),
         record("com.example.mail", "Mail", 0, 0, 1, 1, DisplayRole::secondary(SecondaryPosition::right, 0))});
    // The workspace has to be built before this change: its topology and the right-hand role
    // belong to the side-by-side layout.
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(0, 900, 1440, 900), 2)});
    loop.runUntilIdle();
    manager->restoreWorkspace(w);
    loop.advance(0.3);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    // A skipped record is listed here and not as a shortfall: no window was waited for, so the
    // report is ready after 0.3 s instead of 12.2 s.
    EXPECT_EQ(manager->lastRestoreReport()->skippedDueToMissingDisplay,
              (std::vector<SkippedRecord>{{"com.example.mail", "Mail", 1}}));
    EXPECT_FALSE(manager->lastRestoreReport()->compressedToPrimary);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(
        toasts[0].second,
        "Skipped (display not connected):\n\u2022 Mail: 1 window skipped\nOther windows were restored successfully.");
}

TEST_F(RestoreTest, CompressionOntoThePrimaryDisplayAloneSaysSomeWindowsCouldNotBeRestoredWithoutATip) {
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    const int32_t mail = desktop.addApp(app("com.example.mail", "Mail", {window("Mail")}));
    Workspace w = workspace(
        {record("com.example.mail", "Mail", 0, 0, 0.5, 0.5, DisplayRole::secondary(SecondaryPosition::right, 0))});
    // One display is left of the two captured, so the smart mapping moves the right-hand record to
    // the primary display instead of skipping it.
    desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
    loop.runUntilIdle();
    manager->restoreWorkspace(w);
    loop.advance(0.3);
    loop.runUntilIdle();
    // The fractions are kept and applied to the primary display, so the upper left quarter there
    // becomes the target.
    EXPECT_EQ(frameOf(mail, "Mail"), planned(0, 0, 0.5, 0.5));
    ASSERT_EQ(toasts.size(), 1u);
    // No list comes before it, so no "other" windows.
    EXPECT_EQ(toasts[0].second, "Some windows couldn't be restored.");
}

TEST_F(RestoreTest, FallbackChainPicksTheFirstMatchingWorkspace) {
    desktop.addApp(app("com.example.notes", "Notes", {window("Draft")}));
    Workspace laptop = workspace({record("com.example.notes", "Draft", 0, 0, 0.5, 0.5)}, "Laptop");
    Workspace desk = workspace({record("com.example.notes", "Draft", 0, 0, 1, 1)}, "Desk");
    // Adds a second display that is not connected, so Desk does not match the current setup and
    // the chain is consulted. Laptop keeps the single display and therefore matches.
    desk.capturedTopology.displays.push_back({DisplayRole::secondary(SecondaryPosition::right, 0), {2560, 1440}});
    desk.adaptationMode = AdaptationMode::fallbackChain;
    // The workspace's own ID and an unknown ID come first. Both must be passed over without ending
    // the search or looping back to Desk.
    desk.fallbackWorkspaceIDs = {desk.id, Uuid::random(), laptop.id};
    // Fallbacks are given by ID and looked up in the store, so both workspaces have to be added
    // before the restore.
    ASSERT_FALSE(store.add(laptop));
    ASSERT_FALSE(store.add(desk));
    manager->restoreWorkspace(desk);
    EXPECT_TRUE(logged("Workspace restore: chain — 'Desk' delegating to 'Laptop'."));
    ASSERT_TRUE(manager->activeCoordinator());
    EXPECT_EQ(manager->activeCoordinator()->workspace().name, "Laptop");
    // The coordinator works on Laptop but keeps the name the user asked for, and the report
    // carries it on.
    EXPECT_EQ(manager->activeCoordinator()->requestedWorkspaceName(), std::optional<std::string>("Desk"));
    loop.advance(0.3);
    loop.runUntilIdle();
    EXPECT_EQ(manager->lastRestoreReport()->requestedWorkspaceName, std::optional<std::string>("Desk"));
    EXPECT_TRUE(toasts.empty());  // a fully successful fallback is not announced

    // Only the first five entries are tried.
    desk.fallbackWorkspaceIDs = {Uuid::random(), Uuid::random(), Uuid::random(),
                                 Uuid::random(), Uuid::random(), laptop.id};
    manager->restoreWorkspace(desk);
    EXPECT_TRUE(logged("no fallback matched for 'Desk', running smart-adapt fallback."));
    EXPECT_EQ(manager->activeCoordinator()->workspace().name, "Desk");
    EXPECT_EQ(manager->activeCoordinator()->effectiveMode(), AdaptationMode::smart);
}

// Without a window manager the call logs an error and returns before a coordinator is created, so
// there is nothing left over to clean up or to time out.
TEST_F(RestoreTest, RestoreRefusesWithoutWindowManager) {
    wm.reset();
    manager->restoreWorkspace(workspace({}));
    EXPECT_TRUE(logged("WorkspaceManager.restore called before WindowManager was injected."));
    EXPECT_EQ(manager->activeCoordinator(), nullptr);
}

// The only record belongs to a display on the left that is not connected, and partialRestore skips
// it. With nothing left to place, the installed app must not be launched just for a record that
// was skipped.
TEST_F(RestoreTest, AnEmptyPlanLaunchesNothingAndCompletesAtTheStart) {
    install(app("com.example.notes", "Notes", {window("Draft")}));
    Workspace w = workspace(
        {record("com.example.notes", "Draft", 0, 0, 1, 1, DisplayRole::secondary(SecondaryPosition::left, 0))});
    w.adaptationMode = AdaptationMode::partialRestore;
    manager->restoreWorkspace(w);
    EXPECT_TRUE(desktop.openRequests().empty());
    // Completion comes at the regular 0.2 s start and not inside the call, so the report is
    // delivered in the same way as for other restores.
    loop.advance(0.2);
    loop.runUntilIdle();
    ASSERT_TRUE(manager->lastRestoreReport());
    EXPECT_EQ(manager->lastRestoreReport()->skippedDueToMissingDisplay.at(0).count, 1);
    // Notes is not running, so the name in the report comes from the installed application.
    EXPECT_EQ(manager->lastRestoreReport()->skippedDueToMissingDisplay.at(0).displayName, "Notes");
}

}  // namespace
}  // namespace qv::workspaces
