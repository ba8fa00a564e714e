// Quick actions from the panel and the menu: they act on the window that was in front before the panel
// or menu opened, and raise and focus a window afterwards.

#include "app_test_support.h"
#include "windows/tile_zone.h"

namespace qv::apptest {
namespace {

// A tab group of the two windows A and B, B shown after any tab action.
struct OneGroup final : app::TabGroupPort {
    // Not owned, and it has to be set before activeMember() is called, which reads window B
    // through it.
    AppWorld* world = nullptr;
    uint32_t a = 0, b = 0;
    // Chosen once per object, so the id that groupForWindow() hands out is the one activeMember()
    // recognises.
    Uuid id = Uuid::random();
    void start() override {}
    std::optional<Uuid> groupForWindow(const WindowManager::WindowIdentifier& w) const override {
        if (w.windowID == a || w.windowID == b) return id;
        return std::nullopt;
    }
    // The answer is B whichever member was acted on, so a test that acts on A can tell focus on
    // the shown tab from focus on the original window.
    std::optional<app::TabMemberInfo> activeMember(const Uuid& group) const override {
        if (group != id) return std::nullopt;
        // The window is looked up at the time of the call and used unchecked, so B must still
        // exist on the desktop.
        const auto state = world->desktop.window(b);
        return app::TabMemberInfo{state->element, state->pid, state->bundleIdentifier};
    }
};

struct QuickWorld {
    AppWorld w;
    RecordingTabs tabs;
    OneGroup group;
    uint32_t a = 0, b = 0;
    int32_t pid = 0;

    QuickWorld() {
        // With adaptive tiling and size cycling off, a tile action gives the plain zone frame the
        // tests compare with.
        w.defaults.set(settings_keys::kAdaptiveTilingEnabled, false);
        w.defaults.set(settings_keys::kTileSizeCyclingEnabled, false);
        // addWindow() fills in the process id that openWindow() needs next, so A has to come
        // first. Both windows then belong to the same application.
        a = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pid);
        b = w.openWindow(pid, Rect(600, 400, 500, 300), "B");
        // B was opened last, so A is brought to the front explicitly; the tests rely on A being
        // the window the panel opens over.
        w.desktop.focusWindow(pid, a);
        group.world = &w;
        group.a = a;
        group.b = b;
        // The hook must be set before startAndSettle(), because the program receives its tab ports
        // through this environment.
        w.adjust = [this](AppDelegate::Environment& env) {
            env.windowTabs = &tabs;
            env.tabGroups = &group;
        };
        w.startAndSettle();
    }
    // The panel opens over the window in front and is left open.
    void openPanel() {
        // A failed assertion here only leaves this helper, and the calling test runs on.
        w.statusItem().click(MouseButton::left);
        w.loop.runUntilIdle();
        ASSERT_TRUE(w.delegate().isPopoverVisible());
    }
    // Counts the raise requests logged for one window since the last resetAXRecords(). Tests reset
    // after opening the panel, so raises made earlier don't count.
    int raises(uint32_t window) const {
        int n = 0;
        for (const auto& e : w.desktop.axLog())
            if (e.kind == sim::AXLogEntry::Kind::action && e.name == ax::kActionRaise && e.windowNumber == window) ++n;
        return n;
    }
};

TEST(AppQuickActions, ActOnTheWindowInFrontWhenThePanelOpenedAndFocusItAgain) {
    QuickWorld q;
    q.openPanel();
    q.w.desktop.resetAXRecords();
    q.w.quickAction(ShortcutAction::tileLeft);
    EXPECT_FALSE(q.w.delegate().isPopoverVisible()) << "hidden at once";
    EXPECT_FALSE(q.w.shownPanel("popoverPanel"));
    EXPECT_EQ(q.w.frameOf(q.a), zoneFrame(TileZone::leftHalf));
    EXPECT_EQ(q.w.frameOf(q.b), (Rect(600, 400, 500, 300)));
    EXPECT_EQ(q.raises(q.a), 1);
    EXPECT_TRUE(q.w.desktop.window(q.a)->focused);
    // The remembered window stays the dispatcher's target after the action; the assertion guards
    // the dereference below.
    ASSERT_TRUE(q.w.delegate().dispatcher().stickyWindowTarget().has_value());
    EXPECT_EQ(q.w.delegate().dispatcher().stickyWindowTarget()->element, q.w.desktop.windowElement(q.a));
}

// Left followed by top could be read as one request for the top left corner. Here each action
// stands alone, so A ends in the full top half.
TEST(AppQuickActions, TwoEdgeTilesInQuickSuccessionRunAsTwoHalves) {
    QuickWorld q;
    q.openPanel();
    q.w.quickAction(ShortcutAction::tileLeft);
    q.openPanel();
    q.w.quickAction(ShortcutAction::tileTop);
    EXPECT_EQ(q.w.frameOf(q.a), zoneFrame(TileZone::topHalf));
    // The second look half a second later would catch a corner tile that was applied with a delay.
    q.w.loop.advance(0.5);
    EXPECT_EQ(q.w.frameOf(q.a), zoneFrame(TileZone::topHalf)) << "never the corner";
}

// B belongs to the same application and is still open, yet the action must not fall back to it
// once A is gone.
TEST(AppQuickActions, AClosedRememberedWindowIsForgottenAndNothingMoves) {
    QuickWorld q;
    q.openPanel();
    q.w.desktop.closeWindow(q.a);
    q.w.loop.runUntilIdle();
    q.w.quickAction(ShortcutAction::tileLeft);
    EXPECT_FALSE(q.w.delegate().isPopoverVisible());
    EXPECT_TRUE(q.w.logged("Quick action 'tileLeft' ignored — no focused window."));
    EXPECT_FALSE(q.w.delegate().dispatcher().stickyWindowTarget().has_value());
    EXPECT_EQ(q.w.frameOf(q.b), (Rect(600, 400, 500, 300)));
}

// The panel is not opened first, so no window was remembered. A layout needs only a screen and
// still runs, unlike a tile action.
TEST(AppQuickActions, ALayoutRunsWithoutARememberedWindowOnTheMainScreen) {
    QuickWorld q;
    q.w.quickAction(ShortcutAction::layoutTwoHorizontal);
    EXPECT_EQ(q.w.lastLayout(), LayoutReference::builtin(WindowLayout::twoHorizontal));
    EXPECT_TRUE(q.w.lastLayoutOn(q.w.desktop.screens().mainScreen()));
    EXPECT_TRUE(q.tabs.groupAttempts.size() == 1) << "layouts go through the dispatcher";
}

// A session of minimized windows runs on the second display while the panel opens over A on the
// first. The action has to end that session, not start another where A is.
TEST(AppQuickActions, MinimizeAllFollowsARunningSessionOnAnotherDisplay) {
    QuickWorld q;
    // The displays sit side by side, the second starting at x = 1440, so the window added at x =
    // 1600 lies on the second.
    q.w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
    int32_t rightPid = 0;
    const uint32_t right = q.w.addWindow(Rect(1600, 100, 600, 400), "R", "com.example.browser", &rightPid);
    const ScreenRef second = q.w.desktop.screens().screens()[1];
    // Going straight to the dispatcher starts the session on the second display without the panel
    // taking part.
    q.w.delegate().dispatcher().performAction(ShortcutAction::minimizeAllWindows, q.w.contextOf(right), second);
    ASSERT_TRUE(q.w.desktop.window(right)->minimized);
    q.w.desktop.focusWindow(q.pid, q.a);
    q.w.loop.runUntilIdle();
    q.openPanel();
    q.w.quickAction(ShortcutAction::minimizeAllWindows);
    EXPECT_FALSE(q.w.desktop.window(right)->minimized) << "the session's display is restored";
    // A would be minimized if the action had begun a session on A's own display.
    EXPECT_FALSE(q.w.desktop.window(q.a)->minimized);
    EXPECT_FALSE(q.w.delegate().dispatcher().stickyWindowTarget().has_value());
}

TEST(AppQuickActions, ARefusedMinimizeFocusesTheSameWindowAQuarterSecondLater) {
    QuickWorld q;
    // The desktop refuses to minimize A, so the action fails while the window stays where it was.
    q.w.desktop.windowFaults(q.a).refusedWrites[ax::kMinimized] = ax::kCannotComplete;
    q.openPanel();
    q.w.desktop.resetAXRecords();
    q.w.quickAction(ShortcutAction::minimizeWindow);
    EXPECT_FALSE(q.w.desktop.window(q.a)->minimized);
    EXPECT_EQ(q.raises(q.a), 0);
    EXPECT_FALSE(q.w.delegate().dispatcher().stickyWindowTarget().has_value());
    // The two steps bracket the quarter second: nothing has been raised at 0.24 s, and one raise
    // is there at 0.26 s.
    q.w.loop.advance(0.24);
    EXPECT_EQ(q.raises(q.a), 0);
    q.w.loop.advance(0.02);
    EXPECT_EQ(q.raises(q.a), 1);
}

// Once A is minimized, the delayed focus goes to the window its application reports at that
// moment, which is B, and not to the remembered one.
TEST(AppQuickActions, AMinimizeThatWorksFocusesTheWindowTheApplicationNowReports) {
    QuickWorld q;
    q.openPanel();
    q.w.desktop.resetAXRecords();
    q.w.quickAction(ShortcutAction::minimizeWindow);
    ASSERT_TRUE(q.w.desktop.window(q.a)->minimized);
    q.w.loop.advance(0.26);
    EXPECT_EQ(q.raises(q.a), 0);
    EXPECT_EQ(q.raises(q.b), 1);
}

// Hiding acts on the whole application, so neither A nor B is a window to focus. The wait of 0.3 s
// runs past the quarter-second delay, and the sum catches a raise of either.
TEST(AppQuickActions, AHideThatWorksFocusesNothing) {
    QuickWorld q;
    q.openPanel();
    q.w.desktop.resetAXRecords();
    q.w.quickAction(ShortcutAction::hideApp);
    ASSERT_TRUE(q.w.desktop.window(q.a)->hidden);
    q.w.loop.advance(0.3);
    EXPECT_EQ(q.raises(q.a) + q.raises(q.b), 0);
}

// Both actions start from A. Next tab focuses B, which the group reports as shown, while detach
// focuses A itself even though the group still names B. Each case gets its own world, so neither
// sees the other's records.
TEST(AppQuickActions, TabActionsFocusTheShownTabOrTheDetachedWindow) {
    {
        QuickWorld q;
        q.openPanel();
        q.w.desktop.resetAXRecords();
        q.w.quickAction(ShortcutAction::tabNext);
        EXPECT_EQ(q.tabs.tabActions, std::vector<ShortcutAction>{ShortcutAction::tabNext});
        EXPECT_EQ(q.raises(q.b), 1);
        EXPECT_EQ(q.raises(q.a), 0);
    }
    {
        QuickWorld q;
        q.openPanel();
        q.w.desktop.resetAXRecords();
        q.w.quickAction(ShortcutAction::tabDetach);
        EXPECT_EQ(q.raises(q.a), 1);
        EXPECT_EQ(q.raises(q.b), 0);
    }
}

TEST(AppQuickActions, AnExcludedApplicationsWindowIsNeitherActedOnNorFocused) {
    QuickWorld q;
    q.w.settings().setBlacklistedBundleIDs({"com.example.editor"});
    q.openPanel();
    // Log and accessibility records are cleared after the panel opened, so what is found below
    // comes from the action alone.
    q.w.log->clear();
    q.w.desktop.resetAXRecords();
    q.w.quickAction(ShortcutAction::centerWindow);
    EXPECT_EQ(q.w.frameOf(q.a), (Rect(100, 100, 800, 600)));
    EXPECT_EQ(q.raises(q.a), 0);
    // An excluded application's window is skipped silently: not even an "ignored" line in the
    // program's category.
    for (const auto& r : q.w.log->records()) EXPECT_NE(r.category, "app") << r.message;
}

TEST(AppQuickActions, IgnoredWhileSwitchedOffOrMalformedAndThePanelStaysOpen) {
    QuickWorld q;
    q.openPanel();
    // Three malformed requests: an unknown action name, a valid name in the wrong kind of payload,
    // and no payload. None may close the panel.
    q.w.post(app::program_notifications::kExecuteQuickAction, notice::Action{"noSuchAction"});
    q.w.post(app::program_notifications::kExecuteQuickAction, notice::Layout{"tileLeft"});
    q.w.post(app::program_notifications::kExecuteQuickAction);
    EXPECT_TRUE(q.w.delegate().isPopoverVisible());
    // Now the request itself is well formed, and only the program's switch keeps it from running.
    q.w.settings().setIsEnabled(false);
    q.w.quickAction(ShortcutAction::tileLeft);
    EXPECT_TRUE(q.w.delegate().isPopoverVisible());
    EXPECT_EQ(q.w.frameOf(q.a), (Rect(100, 100, 800, 600)));
}

}  // namespace
}  // namespace qv::apptest
