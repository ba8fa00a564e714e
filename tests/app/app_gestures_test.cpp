// The input monitor's gestures as the shell takes them: modifier drags handed to the window service with
// the icon showing them, the window a gesture acts on, mouse gestures and trackpad swipes.

#include "app_test_support.h"

namespace qv::apptest {
namespace {

// Starts the program with one editor window. The optional callback runs after the window is added
// and before the start, so defaults, permissions or screens it sets are already in place when the
// program launches.
struct GestureWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;
    explicit GestureWorld(std::function<void(AppWorld&)> before = {}) {
        window = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pid);
        // An empty std::function tests false; calling it would throw, so tests that pass no
        // callback skip this step.
        if (before) before(w);
        w.startAndSettle();
    }
    // Takes the click count as well, because a double click is told by a count of 2 on its second
    // press. The loop is drained, but simulated time moves only when a test advances it.
    void mouse(EventType type, Point at, uint64_t flags = 0, int64_t clicks = 1) {
        w.desktop.mouse(type, at, flags, clicks);
        w.loop.runUntilIdle();
    }
};

TEST(AppGestures, AModifierDragMovesTheWindowWhileTheIconShowsIt) {
    GestureWorld g;
    g.w.desktop.flagsChanged(kOpt);
    g.mouse(EventType::leftMouseDown, Point{400, 300}, kOpt);
    // The icon changes on the press, before the pointer has moved.
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::moving);
    g.mouse(EventType::leftMouseDragged, Point{450, 340}, kOpt);
    // The pointer went 50 right and 40 down, so the origin goes from (100, 100) to (150, 140)
    // while the size stays 800 by 600.
    EXPECT_EQ(g.w.frameOf(g.window), (Rect(150, 140, 800, 600)));
    g.mouse(EventType::leftMouseUp, Point{450, 340}, kOpt);
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::enabled);
    EXPECT_FALSE(g.w.pending().windowDrag->isMoving());
}

TEST(AppGestures, AModifierRightDragResizesTheWindow) {
    GestureWorld g;
    g.w.desktop.flagsChanged(kOpt);
    g.mouse(EventType::rightMouseDown, Point{800, 600}, kOpt);  // the bottom-right quadrant
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::resizing);
    g.mouse(EventType::rightMouseDragged, Point{850, 650}, kOpt);
    g.w.loop.advance(0.02);  // a resize is written at the display's next frame
    // A drag of (50, 50) from the bottom-right quadrant adds to the size only: 800 + 50 by 600 +
    // 50, with the origin still at (100, 100).
    EXPECT_EQ(g.w.frameOf(g.window), (Rect(100, 100, 850, 650)));
    g.mouse(EventType::rightMouseUp, Point{850, 650}, kOpt);
    EXPECT_EQ(g.w.statusItem().icon(), StatusIcon::enabled);
}

TEST(AppGestures, AnExcludedApplicationsWindowIsNotMovedAndTheSkipIsLogged) {
    GestureWorld g([](AppWorld& w) {
        w.defaults.set(settings_keys::kBlacklistedBundleIDs, std::vector<std::string>{"com.example.editor"});
    });
    g.w.desktop.flagsChanged(kOpt);
    g.mouse(EventType::leftMouseDown, Point{400, 300}, kOpt);
    g.mouse(EventType::leftMouseDragged, Point{450, 340}, kOpt);
    g.mouse(EventType::leftMouseUp, Point{450, 340}, kOpt);
    EXPECT_EQ(g.w.frameOf(g.window), (Rect(100, 100, 800, 600)));
    EXPECT_TRUE(g.w.logged("Gesture skipped for blacklisted bundle ID com.example.editor."));
    EXPECT_EQ(g.w.statusItem().iconHistory().back(), StatusIcon::enabled);
    // The last icon alone would not show a brief change to moving and back, so the whole history
    // is searched.
    for (StatusIcon i : g.w.statusItem().iconHistory()) EXPECT_NE(i, StatusIcon::moving);
}

TEST(AppGestures, AWindowWithoutABundleIdentifierIsNeverExcluded) {
    GestureWorld g([](AppWorld& w) {
        // The list holds another application, so the exclusion is in force and the window below is
        // compared with a list that is not empty.
        w.defaults.set(settings_keys::kBlacklistedBundleIDs, std::vector<std::string>{"com.example.other"});
    });
    sim::AppSpec bare;
    sim::WindowSpec spec;
    spec.title = "Bare";
    spec.frame = Rect(900, 500, 300, 200);
    bare.windows.push_back(spec);
    const int32_t barePid = g.w.desktop.addApp(bare);
    const uint32_t bareWindow = g.w.desktop.windowsOf(barePid).front();
    g.w.desktop.focusWindow(barePid, bareWindow);
    g.w.loop.runUntilIdle();
    // The point is inside the bare window, which spans x 900 to 1200 and y 500 to 700, and outside
    // the editor's, which ends at x 900. The process ID checked below therefore shows which window
    // was found.
    const auto target = g.w.delegate().dispatcher().gestureTargetWindow(Point{1000, 600});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->pid, barePid);
}

TEST(AppGestures, TheProgramsOwnPanelIsNeverAGestureTarget) {
    GestureWorld g;
    g.w.statusItem().click(MouseButton::left);
    g.w.loop.runUntilIdle();
    const Rect frame = g.w.shownPanel("popoverPanel")->frame();
    // The panel's frame is in the coordinates of the program's own windows, while the dispatcher
    // takes accessibility points measured from the top left. Without the conversion the point
    // could miss the panel and the test would pass for the wrong reason.
    const Point inside = ScreenSpace::of(g.w.desktop.screens()).accessibilityPoint(Point{frame.midX(), frame.midY()});
    EXPECT_FALSE(g.w.delegate().dispatcher().gestureTargetWindow(inside).has_value());
}

// Covers three states of the binding map: a gesture with no entry falls back to its default, an
// entry with a layout action is refused and logged, and an entry holding no action turns the
// gesture off. The dispatcher is called directly, so recognising the clicks plays no part.
TEST(AppGestures, MouseGesturesRunTheirBindingsOrTheDefaults) {
    GestureWorld g;
    // The map lacks the double left click: the default centres the window.
    g.w.settings().setMouseGestureBindings({{MouseGesture::doubleRightClick, ShortcutAction::layoutTwoHorizontal},
                                            {MouseGesture::leftRightCombo, std::nullopt}});
    g.w.delegate().dispatcher().handleMouseGesture(MouseGesture::doubleLeftClick, Point{400, 300});
    EXPECT_EQ(g.w.frameOf(g.window), centred(Size{800, 600}));

    g.w.delegate().dispatcher().handleMouseGesture(MouseGesture::doubleRightClick, Point{400, 300});
    EXPECT_TRUE(g.w.logged("Mouse gesture binding rejected — disallowed category for layoutTwoHorizontal."));
    // No layout state means the action was refused before a layout was applied, not merely logged.
    EXPECT_FALSE(g.w.program->layoutManager().lastLayoutState());

    // Taken again because the first gesture has already centred the window; the launch frame would
    // no longer match.
    const Rect before = g.w.frameOf(g.window);
    g.w.delegate().dispatcher().handleMouseGesture(MouseGesture::leftRightCombo, Point{400, 300});
    EXPECT_EQ(g.w.frameOf(g.window), before) << "an entry with no action switches the gesture off";
}

// The same default as in the test above, but reached through real events. Both presses are at one
// point, so a move begun by the modifier and the button shifts nothing, and the new frame can only
// come from the double click.
TEST(AppGestures, AModifierDoubleClickWithTheDefaultsCentresTheWindowUnderThePointer) {
    GestureWorld g;
    g.w.desktop.flagsChanged(kOpt);
    g.mouse(EventType::leftMouseDown, Point{400, 300}, kOpt, 1);
    g.mouse(EventType::leftMouseUp, Point{400, 300}, kOpt, 1);
    g.w.loop.advance(0.1);
    g.mouse(EventType::leftMouseDown, Point{400, 300}, kOpt, 2);
    g.mouse(EventType::leftMouseUp, Point{400, 300}, kOpt, 2);
    // Time has to pass before the check, so that work the double click puts off has run.
    g.w.loop.advance(0.6);
    EXPECT_EQ(g.w.frameOf(g.window), centred(Size{800, 600}));
}

TEST(AppGestures, SwipesNeedAnActionAndGiveWayToAppExpose) {
    GestureWorld g;
    g.w.delegate().dispatcher().handleTrackpadSwipe(Point{400, 300}, 4);
    EXPECT_FALSE(g.w.desktop.window(g.window)->minimized) << "no four-finger action";

    // The two swipes get different actions, so a minimized window would point to the three-finger
    // one and a centred window to the four-finger one.
    g.w.settings().setTrackpadSwipeDownAction(ShortcutAction::minimizeWindow);
    g.w.settings().setTrackpadFourFingerSwipeDownAction(ShortcutAction::centerWindow);
    // With these preferences the three-finger swipe is taken by App Exposé and the four-finger one
    // is free. The four-finger key is written in both trackpad domains, so neither can report a
    // conflict for it.
    g.w.preferences.set("com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerVertSwipeGesture", int64_t{2});
    g.w.preferences.set("com.apple.AppleMultitouchTrackpad", "TrackpadFourFingerVertSwipeGesture", int64_t{0});
    g.w.preferences.set("com.apple.driver.AppleBluetoothMultitouch.trackpad", "TrackpadFourFingerVertSwipeGesture",
                        int64_t{0});
    g.w.delegate().dispatcher().handleTrackpadSwipe(Point{400, 300}, 3);
    EXPECT_TRUE(g.w.logged("3-finger swipe ignored: App Exposé is bound to the same gesture."));
    EXPECT_FALSE(g.w.desktop.window(g.window)->minimized);

    g.w.delegate().dispatcher().handleTrackpadSwipe(Point{400, 300}, 4);
    // Centring also shows that the conflict is judged for each finger count: the refused
    // three-finger swipe does not block this one.
    EXPECT_EQ(g.w.frameOf(g.window), centred(Size{800, 600}));

    g.w.delegate().dispatcher().handleTrackpadSwipe(Point{1400, 880}, 4);  // over the desktop
    EXPECT_TRUE(g.w.logged("4-finger swipe down: no eligible window under cursor."));
}

TEST(AppGestures, APointBetweenDisplaysHasNoScreenButAGestureScreen) {
    GestureWorld g;
    // Screen frames are measured upwards from the bottom left and gesture points downwards from
    // the top. The second display is 600 high and shares its bottom edge with the 900 high main
    // one, so in gesture points it covers y 300 to 900. A point at (1600, 100) is thus on neither
    // display, while (1600, 500) is on the second.
    g.w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1000, 600), 2)});
    const Point gap{1600, 100};  // above the shorter second display
    EXPECT_EQ(g.w.delegate().dispatcher().screenContainingPoint(gap), nullptr);
    // A gesture still needs a screen to work with, so this lookup falls back to the main one where
    // the strict lookup gives null.
    EXPECT_EQ(g.w.delegate().dispatcher().screenForGesture(gap), g.w.desktop.screens().mainScreen());
    EXPECT_EQ(g.w.delegate().dispatcher().screenContainingPoint(Point{1600, 500}), g.w.desktop.screens().screens()[1]);
}

}  // namespace
}  // namespace qv::apptest
