// Minimizing one window, hiding its application, and Minimize All / Hide All with their undo.

#include <algorithm>
#include <functional>

#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using Ctx = WindowManager::WindowContext;

// The platform's workspace, except that the listed applications refuse to hide.
class RefusingWorkspace final : public Workspace {
public:
    // The wrapped workspace is held by reference and not owned, so it has to outlive this object.
    explicit RefusingWorkspace(Workspace& inner) : inner_(inner) {}
    // Read again at every hide() call, so a test may add process numbers after the manager has
    // been built on this workspace.
    std::set<int32_t> refuseHide;

    std::vector<RunningApplication> runningApplications() const override { return inner_.runningApplications(); }
    std::optional<RunningApplication> application(int32_t pid) const override { return inner_.application(pid); }
    std::optional<RunningApplication> frontmostApplication() const override { return inner_.frontmostApplication(); }
    int32_t ownPid() const override { return inner_.ownPid(); }
    bool activate(int32_t pid, bool ignoring) override { return inner_.activate(pid, ignoring); }
    // A listed process gets false without the call reaching the inner workspace, so the simulated
    // application really stays visible. Every other process number is passed on.
    bool hide(int32_t pid) override { return refuseHide.count(pid) ? false : inner_.hide(pid); }
    bool unhide(int32_t pid) override { return inner_.unhide(pid); }
    bool terminate(int32_t pid) override { return inner_.terminate(pid); }
    void openApplication(const std::string& path, const OpenConfiguration& c, OpenCompletion done) override {
        inner_.openApplication(path, c, std::move(done));
    }
    std::optional<std::string> urlForApplication(const std::string& b) const override {
        return inner_.urlForApplication(b);
    }
    std::optional<InstalledApplication> installedApplication(const std::string& p) const override {
        return inner_.installedApplication(p);
    }
    std::vector<InstalledApplication> installedApplications() const override { return inner_.installedApplications(); }

private:
    Workspace& inner_;
};

// Fixture for acting on single windows and applications. It builds applications with chosen
// windows on one screen and reads the outcome from the simulated desktop itself, not from what the
// manager reports.
class WindowMinimizeTest : public WindowManagerTest {
protected:
    void SetUp() override {
        WindowManagerTest::SetUp();
        useOneScreen();
    }

    // Adds an application with the given windows and returns its process number. Without a bundle
    // identifier the manager's log lines name the application as <unknown>. Callers go by the
    // returned number, because most of them leave `pid` at 0.
    int32_t app(std::optional<std::string> bundle, std::vector<sim::WindowSpec> windows, int32_t pid = 0) {
        sim::AppSpec spec;
        spec.pid = pid;
        spec.bundleIdentifier = std::move(bundle);
        spec.windows = std::move(windows);
        const int32_t created = desktop.addApp(spec);
        // Lets the work queued by the new application run out, so that a test starts from a
        // settled desktop.
        loop.runUntilIdle();
        return created;
    }
    static sim::WindowSpec window(const Rect& frame, std::string title = "Document") {
        sim::WindowSpec w;
        w.frame = frame;
        w.title = std::move(title);
        return w;
    }
    // The window must exist on the desktop, because the lookup is dereferenced unchecked.
    bool minimized(uint32_t w) const { return desktop.window(w)->minimized; }
    // Asks the desktop's own workspace even when a test has set workspaceOverride, so it shows the
    // real state after a refused hide. The process must be running: the optional is dereferenced
    // unchecked.
    bool hidden(int32_t pid) { return desktop.workspace().application(pid)->isHidden; }
    // Counts attempts, not successes: a refused write is in the accessibility log too, which is
    // why the case with the refused write expects 1 while the skipped ones expect 0.
    int minimizedWrites() const {
        int n = 0;
        for (const auto& e : desktop.axLog())
            if (e.name == ax::kMinimized) ++n;
        return n;
    }
};

// ----- one window

struct MinimizeCase {
    const char* name;
    // Puts the window into the state under test after its context has been made; null leaves the
    // window as it was created.
    std::function<void(sim::SimDesktop&, uint32_t)> prepare;
    std::optional<std::string> bundle;
    std::string title;
    bool result;
    // The one window log line the call must leave, whether it minimized, skipped or failed.
    const char* line;
    // Expected attempts to write the minimized attribute: 0 means the call gave up before writing.
    int writes;
};

// Each row runs one minimizeWindow call. Only standard windows qualify, and for Finder the title
// decides: an empty one is taken for the desktop and skipped, while "Downloads" is minimized like
// any other window.
TEST_F(WindowMinimizeTest, MinimizeWindowRules) {
    const MinimizeCase cases[] = {
        {"a standard window", nullptr, "com.example.editor", "Notes", true,
         "Minimized window 'Notes' (com.example.editor).", 1},
        {"no bundle identifier", nullptr, std::nullopt, "Notes", true, "Minimized window 'Notes' (<unknown>).", 1},
        {"a dialog",
         [](sim::SimDesktop& d, uint32_t w) {
             // Makes the subrole read succeed with the dialog value while the role stays AXWindow,
             // so the subrole alone causes the refusal.
             d.windowFaults(w).reads[ax::kSubrole] = {ax::kSuccess, AXValue(std::string(ax::kSubroleDialog))};
         },
         "com.example.editor", "Notes", false,
         "Minimize skipped: role=AXWindow subrole=AXDialog is not a standard window.", 0},
        {"an unreadable subrole",
         [](sim::SimDesktop& d, uint32_t w) { d.windowFaults(w).missing.insert(ax::kSubrole); }, "com.example.editor",
         "Notes", false, "Minimize skipped: role=AXWindow subrole=<none> is not a standard window.", 0},
        {"a subrole that is not text",
         [](sim::SimDesktop& d, uint32_t w) {
             d.windowFaults(w).reads[ax::kSubrole] = {ax::kSuccess, AXValue(int64_t{3})};
             d.windowFaults(w).missing.insert(ax::kRole);
         },
         "com.example.editor", "Notes", false, "Minimize skipped: role=<none> subrole=<none> is not a standard window.",
         0},
        {"the untitled desktop window", nullptr, "com.apple.finder", "", false,
         "Minimize skipped: untitled Finder window — treating as the desktop.", 0},
        {"a titled window of the desktop's owner", nullptr, "com.apple.finder", "Downloads", true,
         "Minimized window 'Downloads' (com.apple.finder).", 1},
        {"already minimized", [](sim::SimDesktop& d, uint32_t w) { d.setMinimized(w, true); }, "com.example.editor",
         "Notes", false, "Minimize skipped: window is already minimized.", 0},
        {"minimized state unreadable but settable",
         [](sim::SimDesktop& d, uint32_t w) {
             // A failed read of the state does not stop the action: the window is taken as not
             // minimized, and the write goes ahead because the attribute is still settable.
             d.windowFaults(w).reads[ax::kMinimized] = {ax::kFailure, std::nullopt};
         },
         "com.example.editor", "Notes", true, "Minimized window 'Notes' (com.example.editor).", 1},
        {"not settable", [](sim::SimDesktop& d, uint32_t w) { d.windowFaults(w).notSettable.insert(ax::kMinimized); },
         "com.example.editor", "Notes", false, "Minimize skipped: AXMinimized is not settable on this window.", 0},
        {"the write is refused",
         [](sim::SimDesktop& d, uint32_t w) { d.windowFaults(w).refusedWrites[ax::kMinimized] = ax::kFailure; },
         "com.example.editor", "Notes", false, "Minimize failed with AXError -25200.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager lives on through all the cases; only the applications of the previous case
        // are removed.
        clearDesktop();
        const int32_t pid = app(c.bundle, {window(Rect(100, 100, 800, 600), c.title)});
        const uint32_t w = desktop.windowsOf(pid).front();
        // Made before the faults are installed, so that they act on the reads of minimizeWindow
        // and not on the making of the context.
        const Ctx ctx = context(w);
        if (c.prepare) c.prepare(desktop, w);
        // Taken after prepare: the window that is already minimized gives false and yet must still
        // be minimized afterwards, which the check on `c.result || before` allows for.
        const bool before = minimized(w);
        // Drops what the setup has logged, so the line and write counts below belong to the one
        // call.
        resetRecords();
        EXPECT_EQ(manager().minimizeWindow(ctx), c.result);
        // Comparing the whole list also proves that no second line was logged.
        EXPECT_EQ(windowLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(minimizedWrites(), c.writes);
        EXPECT_EQ(minimized(w), c.result || before);
        // Minimizing must leave no history in the window memory, whether it succeeded or not.
        EXPECT_FALSE(manager().memory().hasHistory());
    }
}

TEST_F(WindowMinimizeTest, HideAppHidesTheWholeApplication) {
    const int32_t pid = app("com.example.editor", {window(Rect(100, 100, 800, 600)), window(Rect(300, 300, 400, 300))});
    resetRecords();
    // The context of the second window is enough: hiding works on the process that owns the
    // window.
    EXPECT_TRUE(manager().hideApp(context(desktop.windowsOf(pid).back())));
    EXPECT_TRUE(hidden(pid));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Hid app com.example.editor."});

    // An application without a bundle identifier can still be hidden; only its name in the log
    // line changes.
    const int32_t anonymous = app(std::nullopt, {window(Rect(100, 100, 800, 600))});
    resetRecords();
    EXPECT_TRUE(manager().hideApp(context(desktop.windowsOf(anonymous).front())));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Hid app <unknown>."});
}

TEST_F(WindowMinimizeTest, HideAppOfAQuitOrRefusingApplicationReturnsFalse) {
    RefusingWorkspace refusing(desktop.workspace());
    // The manager picks its workspace when it is built, and the context() call below builds it, so
    // the override has to be in place by here.
    workspaceOverride = &refusing;
    const int32_t stubborn = app("com.example.stubborn", {window(Rect(100, 100, 800, 600))});
    refusing.refuseHide.insert(stubborn);
    resetRecords();
    EXPECT_FALSE(manager().hideApp(context(desktop.windowsOf(stubborn).front())));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Hide refused by com.example.stubborn."});

    const int32_t gone = app("com.example.gone", {window(Rect(100, 100, 800, 600))});
    // Taken while the application still runs; the hide then meets a context whose process is gone,
    // which gives false and a "skipped" line instead of a "refused" one.
    const Ctx ctx = context(desktop.windowsOf(gone).front());
    desktop.quitApp(gone);
    loop.runUntilIdle();
    resetRecords();
    EXPECT_FALSE(manager().hideApp(ctx));
    EXPECT_EQ(windowLines(),
              std::vector<std::string>{"Hide skipped: no running application for PID " + std::to_string(gone) + "."});
}

// ----- Minimize All

class WindowBulkTest : public WindowMinimizeTest {
protected:
    void SetUp() override {
        WindowMinimizeTest::SetUp();
        // Replaces the single screen of the base fixture by two side by side. Display 2 begins at
        // x = 1440, so the music window at x = 1600 lies on it and the others lie on display 1.
        desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
        loop.runUntilIdle();
        editor =
            app("com.example.editor", {window(Rect(100, 100, 600, 400), "E1"), window(Rect(300, 300, 600, 400), "E2")});
        mail = app("com.example.mail", {window(Rect(200, 150, 500, 500), "M1")});
        music = app("com.example.music", {window(Rect(1600, 100, 600, 400), "P1")});  // on display 2
        e1 = desktop.windowsOf(editor)[0];
        e2 = desktop.windowsOf(editor)[1];
        m1 = desktop.windowsOf(mail)[0];
        p1 = desktop.windowsOf(music)[0];
    }
    // Looks the screen up in the current list at each call and gives null for a display that is
    // not connected.
    ScreenRef screen(uint32_t display) {
        for (const auto& s : desktop.screens().screens())
            if (s->displayNumber == display) return s;
        return nullptr;
    }
    int32_t editor = 0, mail = 0, music = 0;
    uint32_t e1 = 0, e2 = 0, m1 = 0, p1 = 0;
};

TEST_F(WindowBulkTest, MinimizeAllOnADisplayAndItsUndo) {
    resetRecords();
    // The first press minimizes and stores a session for the display; the same call with a session
    // present undoes it.
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_TRUE(minimized(e1) && minimized(e2) && minimized(m1));
    EXPECT_FALSE(minimized(p1));
    EXPECT_EQ(minimizedWrites(), 3);
    EXPECT_TRUE(logged("Minimize All minimized 3 windows on display 1."));
    // An assertion, because the next line dereferences the session.
    ASSERT_TRUE(manager().bulk().minimizeSession(1));
    EXPECT_EQ(manager().bulk().minimizeSession(1)->windows.size(), 3u);

    resetRecords();
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_FALSE(minimized(e1) || minimized(e2) || minimized(m1));
    EXPECT_TRUE(logged("Minimize All restored 3 windows on display 1."));
    EXPECT_FALSE(manager().bulk().hasDisplaySessions());
    // The undo may only write false: a true here would mean that it minimized something again.
    for (const auto& e : desktop.axLog())
        if (e.name == ax::kMinimized) {
            EXPECT_EQ(e.value, AXValue(false));
        }
}

TEST_F(WindowBulkTest, WindowsRestoredByHandAreSkippedAndAThirdPressMinimizesAgain) {
    manager().toggleMinimizeAllOnDisplay(screen(1));
    // Restored behind the manager's back, so the session still lists three windows when the undo
    // runs. Only the two still minimized are written and counted.
    desktop.setMinimized(e2, false);
    resetRecords();
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_TRUE(logged("Minimize All restored 2 windows on display 1."));
    EXPECT_EQ(minimizedWrites(), 2);
    // The undo used up the session, so this press starts anew and takes e2 along again.
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_TRUE(minimized(e1) && minimized(e2) && minimized(m1));
}

TEST_F(WindowBulkTest, OwnAndExcludedWindowsStayAndAnEmptyDisplayStoresNothing) {
    // 999 is the number the base fixture registers as the program's own process, which makes this
    // a window of the program itself.
    const int32_t own = app("com.quorvane.app", {window(Rect(500, 500, 300, 200), "Own")}, 999);
    // The manager's settings source returns this member at each call, so the exclusion applies
    // from the next action on.
    settings.blacklistedBundleIDs = {"com.example.mail"};
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_TRUE(minimized(e1) && minimized(e2));
    EXPECT_FALSE(minimized(m1));
    EXPECT_FALSE(minimized(desktop.windowsOf(own).front()));
    EXPECT_TRUE(logged("Minimize All minimized 2 windows on display 1."));

    // Hide All leaves out the same two applications as Minimize All.
    manager().toggleHideAllOnDisplay(screen(1));
    EXPECT_FALSE(hidden(mail));
    EXPECT_FALSE(desktop.window(desktop.windowsOf(own).front())->hidden);

    // p1 is the only window on display 2, so once it is minimized nothing there is eligible.
    desktop.setMinimized(p1, true);
    // Pressed twice because a stored empty session would turn the second press into an undo with a
    // different log line.
    for (int press = 0; press < 2; ++press) {
        resetRecords();
        manager().toggleMinimizeAllOnDisplay(screen(2));
        EXPECT_EQ(windowLines(), std::vector<std::string>{"Minimize All found no eligible windows on display 2."});
        EXPECT_FALSE(manager().bulk().minimizeSession(2));
    }
}

TEST_F(WindowBulkTest, TheAllDisplaysSessionIsIndependentOfTheDisplaySessions) {
    manager().toggleMinimizeAllOnDisplay(screen(1));
    resetRecords();
    // The three windows on display 1 are already minimized, so this session holds p1 alone and its
    // undo brings back p1 alone, leaving the session of display 1 in place.
    manager().toggleMinimizeAllOnAllDisplays();
    EXPECT_TRUE(minimized(p1));
    EXPECT_TRUE(logged("Minimize All minimized 1 windows on all displays."));
    resetRecords();
    manager().toggleMinimizeAllOnAllDisplays();
    EXPECT_FALSE(minimized(p1));
    EXPECT_TRUE(minimized(e1) && minimized(e2) && minimized(m1));
    EXPECT_TRUE(logged("Minimize All restored 1 windows on all displays."));
    EXPECT_FALSE(manager().bulk().allDisplaysMinimizeSession());
    EXPECT_TRUE(manager().bulk().minimizeSession(1));
}

TEST_F(WindowBulkTest, ThePreviouslyFocusedWindowIsRaisedOnlyWhenItWasMinimizedAndCameBack) {
    desktop.focusWindow(mail, m1);
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_EQ(manager().bulk().minimizeSession(1)->previouslyFocusedWindow, desktop.windowElement(m1));
    resetRecords();
    manager().toggleMinimizeAllOnDisplay(screen(1));
    ASSERT_FALSE(desktop.axLog().empty());
    // The raise has to be the last entry, after the writes that bring the windows back.
    EXPECT_EQ(desktop.axLog().back().name, ax::kActionRaise);
    EXPECT_EQ(desktop.axLog().back().element, desktop.windowElement(m1));

    // The focused window lies on the other display: not part of the session, nothing raised.
    desktop.focusWindow(music, p1);
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_FALSE(manager().bulk().minimizeSession(1)->previouslyFocusedWindow);
    resetRecords();
    manager().toggleMinimizeAllOnDisplay(screen(1));
    for (const auto& e : desktop.axLog()) EXPECT_NE(e.name, ax::kActionRaise);
}

TEST_F(WindowBulkTest, TheFocusedWindowIsNotRaisedWhenItStaysMinimized) {
    desktop.focusWindow(mail, m1);
    manager().toggleMinimizeAllOnDisplay(screen(1));
    // Set between the two presses: minimizing m1 worked, and only its restore is refused. That
    // leaves 2 of 3 windows restored and the focused one still down, so there is nothing to raise.
    desktop.windowFaults(m1).refusedWrites[ax::kMinimized] = ax::kFailure;
    resetRecords();
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_TRUE(logged("Minimize All restored 2 windows on display 1."));
    for (const auto& e : desktop.axLog()) EXPECT_NE(e.name, ax::kActionRaise);
    EXPECT_FALSE(manager().bulk().hasDisplaySessions());  // the session is consumed whatever the undo achieved
}

// A display is returned only if exactly one has a session for that action; none or several give
// null.
TEST_F(WindowBulkTest, HasBulkSessionNamesTheOneDisplayWithASession) {
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::minimizeAllWindows), nullptr);
    manager().toggleMinimizeAllOnDisplay(screen(1));
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::minimizeAllWindows), screen(1));
    // Sessions are kept apart by action and by scope: one display's minimize session answers
    // neither for Hide All nor for the variant covering all displays.
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::hideAllApps), nullptr);
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::minimizeAllWindowsAllDisplays), nullptr);
    manager().toggleMinimizeAllOnDisplay(screen(2));
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::minimizeAllWindows), nullptr);  // two displays

    manager().toggleMinimizeAllOnDisplay(screen(2));  // undone: display 1 alone again
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::minimizeAllWindows), screen(1));
    // The music application is visible again after the undo above, so there is something to hide
    // on display 2.
    manager().toggleHideAllOnDisplay(screen(2));
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::hideAllApps), screen(2));
    // The display is disconnected: nothing to return.
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1)});
    loop.runUntilIdle();
    EXPECT_EQ(manager().hasBulkSession(ShortcutAction::hideAllApps), nullptr);
}

// ----- Hide All

TEST_F(WindowBulkTest, HideAllHidesEachApplicationOnceAndUndoesIt) {
    resetRecords();
    // The editor has two windows on this display but is hidden and counted once: three windows
    // make 2 applications.
    manager().toggleHideAllOnDisplay(screen(1));
    EXPECT_TRUE(hidden(editor) && hidden(mail));
    EXPECT_FALSE(hidden(music));
    EXPECT_TRUE(logged("Hide All hid 2 apps from display 1."));
    ASSERT_TRUE(manager().bulk().hideSession(1));
    ASSERT_EQ(manager().bulk().hideSession(1)->size(), 2u);
    // The identity pairs process number and bundle identifier, so the undo can notice when a
    // number has passed to another application.
    EXPECT_EQ((*manager().bulk().hideSession(1))[0], (WindowManager::HiddenAppIdentity{editor, "com.example.editor"}));

    resetRecords();
    manager().toggleHideAllOnDisplay(screen(1));
    EXPECT_FALSE(hidden(editor) || hidden(mail));
    EXPECT_TRUE(logged("Hide All restored 2 apps from display 1."));
    EXPECT_FALSE(manager().bulk().hasDisplaySessions());
}

TEST_F(WindowBulkTest, HideAllRestoreSkipsQuitReplacedAndAlreadyShownApplications) {
    // Of the three hidden here, mail quits and music is shown by hand before the undo, which
    // leaves the editor as the 1 restored.
    manager().toggleHideAllOnAllDisplays();
    EXPECT_TRUE(logged("Hide All hid 3 apps from all displays."));
    desktop.quitApp(mail);
    desktop.unhideApp(music);
    // Lets the quit be processed before the same process number is given out again.
    loop.runUntilIdle();
    // The mail's process number now belongs to another application.
    sim::AppSpec impostor;
    impostor.pid = mail;
    impostor.bundleIdentifier = "com.example.impostor";
    // Starts hidden, so that a mistaken unhide by process number alone would be visible in the
    // check below.
    impostor.hidden = true;
    desktop.addApp(impostor);
    loop.runUntilIdle();

    resetRecords();
    manager().toggleHideAllOnAllDisplays();
    EXPECT_TRUE(logged("Hide All restored 1 apps from all displays."));
    EXPECT_FALSE(hidden(editor));
    EXPECT_TRUE(hidden(mail));  // the impostor stays hidden
    EXPECT_FALSE(manager().bulk().allDisplaysHideSession());
}

TEST_F(WindowBulkTest, HideAllWithNothingToHideStoresNothing) {
    RefusingWorkspace refusing(desktop.workspace());
    workspaceOverride = &refusing;
    // Music is the only application on display 2, so its refusal leaves nothing hidden; that ends
    // like an empty display, with the same line and no session.
    refusing.refuseHide = {music};
    resetRecords();
    manager().toggleHideAllOnDisplay(screen(2));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Hide All found no eligible apps on display 2."});
    EXPECT_FALSE(manager().bulk().hideSession(2));
    // A refusal does not stop the rest: the other two are hidden, and the count leaves out the one
    // that refused.
    manager().toggleHideAllOnAllDisplays();
    EXPECT_TRUE(logged("Hide All hid 2 apps from all displays."));
    EXPECT_TRUE(hidden(editor) && hidden(mail));
}

TEST_F(WindowBulkTest, AScreenWithoutDisplayNumberDoesNothing) {
    Screen anonymous = *screen(1);
    // Bulk sessions are looked up by display number, so a screen without one offers nothing to
    // store a session under.
    anonymous.displayNumber.reset();
    const auto ref = std::make_shared<const Screen>(anonymous);
    resetRecords();
    manager().toggleMinimizeAllOnDisplay(ref);
    manager().toggleHideAllOnDisplay(ref);
    // Both calls must return before touching any window: no accessibility write or action, and no
    // log line either.
    EXPECT_TRUE(desktop.axLog().empty());
    EXPECT_TRUE(windowLines().empty());
    EXPECT_FALSE(hidden(editor));
}

}  // namespace
}  // namespace qv::testing
