// The launch: the order of the start-up steps, the delay before the permission check that the recorded
// version selects, the version text, the hot-key hand-off and termination.

#include "app_test_support.h"

namespace qv::apptest {
namespace {

using Trace = std::vector<std::string>;

// Records into the trace the steps the launch takes through each service.
struct TracingDefaults final : InMemoryUserDefaults {
    // Null until the test sets it, so values stored as preparation leave no entry in the trace.
    Trace* trace = nullptr;
    void set(const std::string& key, DefaultsValue value) override {
        if (trace) trace->push_back("defaults " + key);
        // The value still has to reach the base class, or the launch would read back old values
        // from the store it has just written to.
        InMemoryUserDefaults::set(key, std::move(value));
    }
};
// Wraps the simulated status bar instead of replacing it, so the launch gets a working status item
// while the moment of its creation is recorded. Both references must outlive this object.
struct TracingStatusBar final : StatusBar {
    Trace& trace;
    sim::SimStatusBar& inner;
    TracingStatusBar(Trace& t, sim::SimStatusBar& s) : trace(t), inner(s) {}
    StatusItem& makeStatusItem() override {
        trace.push_back("statusItem");
        return inner.makeStatusItem();
    }
};
// Keeps the policy so that it can be read back, and ignores activation and termination, which
// therefore leave no entry in the trace.
struct TracingApplication final : Application {
    Trace& trace;
    explicit TracingApplication(Trace& t) : trace(t) {}
    int policy = 0;
    void setActivationPolicy(int p) override {
        policy = p;
        trace.push_back("activationPolicy " + std::to_string(p));
    }
    int activationPolicy() const override { return policy; }
    void activate(bool) override {}
    bool isActive() const override { return false; }
    void terminate() override {}
};
// Start and close flip one flag, so isEnabled() follows the calls as a real reporter would. Only
// the start is traced; a close or a captured message would go unnoticed in the trace.
struct TracingCrashReporter final : CrashReporter {
    Trace& trace;
    explicit TracingCrashReporter(Trace& t) : trace(t) {}
    bool started = false;
    void start(const CrashReporterOptions&) override {
        started = true;
        trace.push_back("crashReporter start");
    }
    void close() override { started = false; }
    bool isEnabled() const override { return started; }
    void captureMessage(const std::string&) override {}
};
// Puts log messages into the same list as the service calls, which fixes where each line is logged
// relative to the steps around it. The rest of the record is dropped.
struct TracingLog final : LogSink {
    Trace& trace;
    explicit TracingLog(Trace& t) : trace(t) {}
    void write(const LogRecord& r) override { trace.push_back("log " + r.message); }
};
// Answers that no window belongs to a group, so the launch proceeds as if there were no tabs.
struct TracingTabGroups final : app::TabGroupManager {
    Trace& trace;
    explicit TracingTabGroups(Trace& t) : trace(t) {}
    void start() override { trace.push_back("tabGroups.start"); }
    std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier&) const override { return std::nullopt; }
    std::optional<app::TabMemberInfo> activeMember(const Uuid&) const override { return std::nullopt; }
};
struct TracingWorkspaceManager final : app::WorkspaceManager {
    Trace& trace;
    // Holds the manager weakly, so keeping it here does not prolong its life. The test can then
    // ask whether the manager handed over still exists after the launch.
    std::weak_ptr<WindowManager> windowManager;
    explicit TracingWorkspaceManager(Trace& t) : trace(t) {}
    void setWindowManager(std::weak_ptr<WindowManager> wm) override {
        windowManager = wm;
        trace.push_back("workspaceManager.windowManager");
    }
    void restoreWorkspace(const app::WorkspaceSummary&, bool, const std::set<Uuid>&) override {}
};
// Records only the hand-over of the window manager; it is never armed, whatever the launch asks of
// it.
struct TracingCoupling final : app::NativeResizeCouplingMonitor {
    Trace& trace;
    explicit TracingCoupling(Trace& t) : trace(t) {}
    void setWindowManager(std::weak_ptr<WindowManager>) override {
        trace.push_back("nativeResizeCoupling.windowManager");
    }
    void arm(Point) override {}
    void stop() override {}
    bool isArmed() const override { return false; }
};
// Records nothing by itself. The factory function in the test adds the entry at the moment the
// overlay is asked for.
struct TracingOverlay final : app::TabBarOverlayManager {
    void redrawBars() override {}
};

TEST(AppStartup, RunsTheStepsInOrderAndChecksThePermissionAfterTheLaunch) {
    AppWorld w;
    // Declared before the objects that refer to it, so it is destroyed after them.
    Trace trace;
    TracingDefaults defaults;
    defaults.set(settings_keys::kHasCompletedOnboarding, true);
    defaults.set(settings_keys::kIsCrashReportingEnabled, true);
    // Differs from the running version 2.1 (57), which selects the path of an update: the version
    // is written again, the line is logged, and the check waits 3.0 seconds.
    defaults.set(app::kLastLaunchedAppVersionKey, std::string("2.0 (40)"));
    // Tracing starts only now, so the three values stored above do not appear as steps of the
    // launch.
    defaults.trace = &trace;
    sim::SimStatusBar simStatusBar(Rect(1256, 875, 24, 25), &w.loop);
    TracingStatusBar statusBar(trace, simStatusBar);
    TracingApplication application(trace);
    TracingCrashReporter crashReporter(trace);
    TracingTabGroups tabGroups(trace);
    TracingWorkspaceManager workspaceManager(trace);
    TracingCoupling coupling(trace);
    TracingOverlay overlay;

    // Starts from the services of the world and replaces four of them. The rest, among them the
    // loop that drives the delayed check, are still those of w, whose own start() is not called
    // here.
    PlatformServices services = w.services();
    services.defaults = &defaults;
    services.statusBar = &statusBar;
    services.application = &application;
    services.crashReporter = &crashReporter;
    // The callback exchanges managers in the environment the delegate works with. It captures by
    // reference, which holds because everything it names is declared before the program and so
    // outlives it.
    Program program(services, Program::Managers::own, [&](AppDelegate::Environment& env) {
        env.tabGroups = &tabGroups;
        env.workspaceManager = &workspaceManager;
        env.nativeResizeCoupling = &coupling;
        // The overlay is supplied by a function and not as a pointer, so its trace entry marks
        // when the launch asks for it, which must be before the tab groups start.
        env.tabBarOverlay = [&]() -> app::TabBarOverlayManager& {
            trace.push_back("tabBarOverlay");
            return overlay;
        };
    });
    // Installed after the program is built and before it starts, so the trace holds the messages
    // of the launch and none from the construction.
    Log::setSink(std::make_shared<TracingLog>(trace));
    program.start();

    // The whole list is compared, so a missing, additional or swapped step fails. The crash
    // reporter, for example, has to start before the status item is made, and the new version is
    // stored before the line about it is logged.
    EXPECT_EQ(trace, (Trace{
                         "defaults NSInitialToolTipDelay",
                         "crashReporter start",
                         "log Crash reporting started: the user consented to crash reports.",
                         "activationPolicy 1",
                         "statusItem",
                         "log TrackpadMonitor started.",
                         "workspaceManager.windowManager",
                         "tabBarOverlay",
                         "tabGroups.start",
                         "nativeResizeCoupling.windowManager",
                         "log Registered 19 global hotkey(s) (0 custom, 0 workspace).",
                         "defaults lastLaunchedAppVersion",
                         "log First launch of 2.1 (57) (previous: 2.0 (40)).",
                     }));

    // What the steps without a trace of their own left behind.
    AppDelegate& d = program.delegate();
    EXPECT_EQ(d.eventMonitor().configuration().modifierFlag, program.settings().modifierFlags());
    EXPECT_TRUE(static_cast<bool>(d.eventMonitor().onMoveStart)) << "the monitor is wired";
    EXPECT_TRUE(static_cast<bool>(program.settings().onSettingsChanged));
    EXPECT_TRUE(static_cast<bool>(program.settings().onShortcutsChanged));
    EXPECT_TRUE(static_cast<bool>(program.hotkeys().onAction));
    EXPECT_TRUE(d.hasSystemAppearanceObserver());
    // Not expired means that the workspace manager was given a window manager that is still alive
    // after the launch, and not an empty pointer.
    EXPECT_FALSE(workspaceManager.windowManager.expired());
    EXPECT_EQ(defaults.number(app::kInitialToolTipDelayKey), 0.8);
    EXPECT_FALSE(d.eventMonitor().hasEventTap()) << "the monitor waits for the permission check";

    // A new version waits 3.0 s before the check.
    w.loop.advance(2.99);
    // The two advances add up to 3.01 seconds, so the check is pinned between 2.99 and 3.01.
    EXPECT_FALSE(d.eventMonitor().hasEventTap());
    w.loop.advance(0.02);
    EXPECT_TRUE(d.eventMonitor().hasEventTap());
    // The log keeps its sink beyond this test, and the tracing one refers to the local trace. It
    // has to be replaced before the trace goes out of scope, or the next message would be written
    // to a destroyed list.
    Log::setSink(w.log);
}

// The delay before the permission check, by what was stored at the last launch.
TEST(AppStartup, TheRecordedVersionSelectsTheDelayOfThePermissionCheck) {
    // The short delay of 0.5 seconds applies in two cases: the stored version equals the running
    // one, or there is neither a stored version nor a completed tour. A completed tour without a
    // stored version counts as an update and waits 3.0 seconds.
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool tourCompleted;
        double delay;
        bool writes;
    } cases[] = {
        {"new installation", std::nullopt, false, 0.5, true},
        {"none stored, tour completed", std::nullopt, true, 3.0, true},
        {"update, tour never completed", std::string("2.0 (40)"), false, 3.0, true},
        {"update", std::string("2.0 (40)"), true, 3.0, true},
        {"same version again", std::string("2.1 (57)"), true, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppWorld w;
        // Removed first so that the rows without a stored version start with none, whatever the
        // world was set up with.
        w.defaults.removeObject(app::kLastLaunchedAppVersionKey);
        if (c.stored) w.defaults.set(app::kLastLaunchedAppVersionKey, *c.stored);
        w.defaults.set(settings_keys::kHasCompletedOnboarding, c.tourCompleted);
        // Taken after the preparation, which may itself count as a write, so that the difference
        // below belongs to the launch alone.
        const int writesBefore = w.defaults.writeCount(app::kLastLaunchedAppVersionKey);
        w.start();
        EXPECT_EQ(w.delegate().postLaunchDelay(), c.delay);
        EXPECT_EQ(w.defaults.string(app::kLastLaunchedAppVersionKey), std::string("2.1 (57)"));
        EXPECT_EQ(w.defaults.writeCount(app::kLastLaunchedAppVersionKey) - writesBefore, c.writes ? 1 : 0);
        // A stored 2.0 (40) gives "previous: 2.0 (40)", and no stored version gives "previous:
        // none".
        const std::string line = "First launch of 2.1 (57) (previous: " + c.stored.value_or("none") + ").";
        // The line is logged exactly when the version is written, so a second launch of the same
        // version neither writes nor logs.
        EXPECT_EQ(w.logged(line), c.writes);

        // For a delay of 0.5 the clock stands at 0.49 here and at 0.51 after the next advance,
        // with the tap expected only at the second.
        w.loop.advance(c.delay - 0.01);
        EXPECT_FALSE(w.delegate().eventMonitor().hasEventTap());
        w.loop.advance(0.02);
        EXPECT_TRUE(w.delegate().eventMonitor().hasEventTap());
    }
}

// Each of the two parts is replaced by a question mark on its own, so a missing short version
// keeps the build number and the other way round.
TEST(AppStartup, MissingVersionTextsAreRecordedAsQuestionMarks) {
    struct Case {
        bool shortVersion, build;
        const char* text;
    } cases[] = {{false, true, "? (57)"}, {false, false, "? (?)"}, {true, false, "2.1 (?)"}};
    for (const Case& c : cases) {
        AppWorld w;
        if (!c.shortVersion) w.bundle.setInfoString("CFBundleShortVersionString", std::nullopt);
        if (!c.build) w.bundle.setInfoString("CFBundleVersion", std::nullopt);
        w.start();
        EXPECT_EQ(w.defaults.string(app::kLastLaunchedAppVersionKey), std::string(c.text));
    }
    AppWorld empty;
    empty.bundle.setInfoString("CFBundleShortVersionString", std::string());
    empty.start();
    EXPECT_EQ(empty.defaults.string(app::kLastLaunchedAppVersionKey), std::string("? (57)"))
        << "an empty short version counts as missing";
}

TEST(AppStartup, TheTooltipDelayIsWrittenAtEveryLaunch) {
    AppWorld w;
    // A different value is stored first, to show that the launch overwrites it and does not merely
    // fill in a missing one.
    w.defaults.set(app::kInitialToolTipDelayKey, 2.0);
    w.start();
    EXPECT_EQ(w.defaults.number(app::kInitialToolTipDelayKey), 0.8);
}

TEST(AppStartup, TheStatusItemShowsTheSwitchAndTheProgramHasNoDockIcon) {
    AppWorld on;
    on.start();
    EXPECT_EQ(on.statusItem().icon(), StatusIcon::enabled);
    EXPECT_EQ(on.application.activationPolicy(), static_cast<int>(ActivationPolicy::accessory));

    // A second world is needed because the switch must be stored before the launch for the first
    // icon to show it.
    AppWorld off;
    off.defaults.set(settings_keys::kIsEnabled, false);
    off.start();
    EXPECT_EQ(off.statusItem().icon(), StatusIcon::disabled);
}

TEST(AppStartup, EveryHotKeyIsReRegisteredWhenABindingChanges) {
    AppWorld w;
    w.start();
    HotkeyManager& hotkeys = w.program->hotkeys();
    const size_t before = w.desktop.registeredHotKeys().size();
    // At launch the registered keys are exactly the default shortcuts, which makes the differences
    // below easy to trace.
    ASSERT_EQ(before, AppSettings::defaultKeyboardShortcuts().size());

    w.settings().setKeyboardShortcut(ShortcutAction::tileFullScreen, KeyCombo{3, carbon::kControl | carbon::kOption});
    // One more in total shows two things: the action had no key before, and the earlier
    // registrations were released before the new set was made. Had they been kept, the count would
    // be about twice as high.
    EXPECT_EQ(w.desktop.registeredHotKeys().size(), before + 1);

    // A custom layout's hot key is registered with the shortcuts.
    CustomLayout layout;
    layout.id = Uuid::random();
    layout.name = "Mine";
    layout.slots = {Rect(0, 0, 1, 1)};
    w.program->customLayouts().add(layout);
    // The key is given to a layout by its id, so the layout is added first.
    w.program->customLayouts().setHotkey(KeyCombo{5, carbon::kControl | carbon::kOption}, layout.id);
    EXPECT_EQ(w.desktop.registeredHotKeys().size(), before + 2);
    EXPECT_EQ(hotkeys.pendingCustomLayouts().size(), 1u);

    // While a shortcut recorder listens the new set waits for the end of recording.
    hotkeys.suspendForRecording();
    // The change arrives while the keys are suspended. It must update the pending set at once but
    // register nothing, so that no hot key takes the keystrokes meant for the recorder.
    w.settings().setKeyboardShortcut(ShortcutAction::tileFullScreen, std::nullopt);
    EXPECT_EQ(w.desktop.registeredHotKeys().size(), 0u);
    EXPECT_EQ(hotkeys.pendingShortcuts().count(ShortcutAction::tileFullScreen), 0u);
    hotkeys.resumeAfterRecording();
    // Before the recording there were two more than the defaults. The removed shortcut takes one
    // away and the custom layout's key remains, which leaves one more.
    EXPECT_EQ(w.desktop.registeredHotKeys().size(), before + 1);
}

TEST(AppStartup, TerminationRemovesTheAppearanceObserverOnly) {
    AppWorld w;
    w.startAndSettle();
    ASSERT_TRUE(w.delegate().hasSystemAppearanceObserver());
    w.program->terminate();
    EXPECT_FALSE(w.delegate().hasSystemAppearanceObserver());
    EXPECT_TRUE(w.delegate().eventMonitor().hasEventTap()) << "nothing else is stopped";
    // Counted after the termination, so any redraw it caused itself is not mistaken for a reaction
    // to the appearance change.
    const size_t redraws = w.statusItem().iconHistory().size();
    w.appearance.setSystemDark(true);
    // Draining the loop gives a late redraw the chance to show up before the count is compared.
    w.loop.runUntilIdle();
    EXPECT_EQ(w.statusItem().iconHistory().size(), redraws) << "the appearance change is no longer heard";
}

TEST(AppStartup, StoredListsThatCannotBeReadAreToldOnceWithWhereTheyAreKept) {
    // Well-formed JSON whose only record has an id that is no identifier, so the failure lies in
    // reading the record and not in parsing the text.
    const std::string unreadable = R"([{"id": "not a record"}])";
    struct Case {
        const char* label;
        bool layouts, workspaces;
        const char* title;
        std::vector<std::string> keys;  // named in the text
    };
    const Case cases[] = {
        {"workspaces", false, true, "Your Workspaces Could Not Be Read", {"workspaces.v1.corrupt-backup"}},
        {"custom layouts", true, false, "Your Custom Layouts Could Not Be Read", {"customLayouts.v1"}},
        {"both",
         true,
         true,
         "Your Custom Layouts and Workspaces Could Not Be Read",
         {"customLayouts.v1", "workspaces.v1.corrupt-backup"}},
        {"neither", false, false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AppWorld w;
        // Stored before the launch, since that is when the lists are read.
        if (c.layouts) w.defaults.set("customLayouts.v1", dataFromString(unreadable));
        if (c.workspaces) w.defaults.set("workspaces.v1", dataFromString(unreadable));
        w.startAndSettle();
        // A null title marks the row in which both lists are readable; no alert may appear, and
        // the remaining checks do not apply.
        if (!c.title) {
            EXPECT_TRUE(w.dialogs.alerts().empty());
            continue;
        }
        ASSERT_EQ(w.dialogs.alerts().size(), 1u);
        const AlertSpec& alert = w.dialogs.alerts()[0];
        EXPECT_EQ(alert.messageText, c.title);
        // The key is searched for together with its quotation marks, so a longer key that merely
        // begins the same way does not satisfy the check. The stored bytes are then looked up
        // under the last key of the row, which for the row with both lists is the backup of the
        // workspaces.
        for (const std::string& key : c.keys)
            EXPECT_NE(alert.informativeText.find("\"" + key + "\""), std::string::npos) << key;
        // Where it is kept holds the stored bytes.
        EXPECT_EQ(w.defaults.data(c.keys.back()), dataFromString(unreadable));
        // A change saves the lists; the user is not told again.
        CustomLayout layout;
        layout.id = Uuid::random();
        layout.name = "After";
        layout.slots = {Rect(0, 0, 1, 1)};
        w.program->customLayouts().add(layout);
        // Leaves time for a delayed save and for a second alert that might follow it.
        w.loop.advance(5);
        EXPECT_EQ(w.dialogs.alerts().size(), 1u);
    }
}

}  // namespace
}  // namespace qv::apptest
