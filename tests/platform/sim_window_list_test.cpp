/*
 * Checks what the simulated window server reports about windows and how the simulated desktop
 * models its screens. The window list tests change desktop state (activation, minimizing, Spaces,
 * the program's own panels) and then compare a fresh copy of the list, whose order runs front to
 * back. The screen tests replace the whole screen configuration and look at the coordinate flip,
 * the choice of screen for a window, screen identity and the windows left on a removed display.
 * Desktop state changes at once, but notifications wait for the virtual run loop, so a test has to
 * run the loop before it counts them.
 */
#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

using namespace qv;
using namespace qv::sim;

namespace {

// The usual query for these tests; windows that are minimized, hidden or on another Space drop out
// of it, which kOptionAll would keep.
constexpr uint32_t kOnScreen = windowlist::kOptionOnScreenOnly | windowlist::kOptionExcludeDesktopElements;

// Fields other than title and frame keep their WindowSpec defaults, so the window starts
// unminimized and on Space 1.
WindowSpec listedWindowSpec(std::string title, Rect frame) {
    WindowSpec w;
    w.title = std::move(title);
    w.frame = frame;
    return w;
}

class SimWindowListTest : public ::testing::Test {
protected:
    // The order here is the starting stacking order that the tests rely on: N1, N2, M1. Windows in
    // one spec run front to back, and adding Mail second does not put it in front of Notes,
    // because addApp alone does not activate.
    SimWindowListTest() {
        AppSpec notes;
        notes.name = "Notes";
        notes.windows = {listedWindowSpec("N1", Rect(0, 30, 400, 300)), listedWindowSpec("N2", Rect(50, 60, 400, 300))};
        AppSpec mail;
        mail.name = "Mail";
        mail.windows = {listedWindowSpec("M1", Rect(500, 30, 400, 300))};
        notesPid = desktop.addApp(notes);
        mailPid = desktop.addApp(mail);
    }

    // Reduces a list to its names so that order and membership can be compared in one step. A
    // failed copy is reported and gives an empty vector instead of being dereferenced, and a
    // window without a name shows up as "?".
    std::vector<std::string> listedNames(uint32_t options = kOnScreen) {
        std::vector<std::string> out;
        auto list = desktop.windowServer().copyWindowList(options, windowlist::kNullWindowID);
        EXPECT_TRUE(list);
        if (list)
            for (auto& w : *list) out.push_back(w.name.value_or("?"));
        return out;
    }
    // The result is dereferenced unchecked, so the title must belong to an existing window of that
    // process.
    uint32_t n(int32_t pid, const char* title) { return *desktop.windowNumberOf(pid, title); }

    // Must stay declared before desktop: members are built in declaration order and destroyed in
    // reverse, so the loop exists before the desktop that is given it and outlives it.
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    int32_t notesPid = 0, mailPid = 0;
};

// Activation and raising differ in reach. Activating Mail puts M1 in front of both Notes windows,
// while raising N2 moves that one window and leaves N1 behind M1, giving N2, M1, N1.
TEST_F(SimWindowListTest, ListsOnScreenWindowsFrontToBackWithTheirFields) {
    auto list = desktop.windowServer().copyWindowList(kOnScreen, windowlist::kNullWindowID);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const WindowInfo& first = (*list)[0];
    EXPECT_EQ(first.number, n(notesPid, "N1"));
    EXPECT_EQ(first.ownerPID, notesPid);
    EXPECT_EQ(first.ownerName, "Notes");
    EXPECT_EQ(first.layer, 0);
    EXPECT_EQ(first.bounds, Rect(0, 30, 400, 300));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"N1", "N2", "M1"}));
    desktop.activateApp(mailPid);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"M1", "N1", "N2"}));
    desktop.raiseWindow(n(notesPid, "N2"));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"N2", "M1", "N1"}));
}

// Each case makes one kind of window unavailable on screen and expects it to vanish from the
// on-screen list, while accessibility and the unfiltered list go on reporting it.
TEST_F(SimWindowListTest, LeavesOutMinimizedHiddenAndOtherSpacesWindowsThatAccessibilityStillLists) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> expected;
    } cases[] = {
        {"minimized", [&] { desktop.setMinimized(n(notesPid, "N1"), true); }, {"N2", "M1"}},
        {"hidden app", [&] { desktop.hideApp(notesPid); }, {"M1"}},
        {"other Space", [&] { desktop.moveWindowToSpace(n(mailPid, "M1"), 2); }, {"N1", "N2"}},
        {"switched Space",
         [&] {
             // Both steps are needed: M1 goes to Space 2 and the view follows it, so the Notes
             // windows left on Space 1 are the ones that disappear.
             desktop.moveWindowToSpace(n(mailPid, "M1"), 2);
             desktop.switchSpace(2);
         },
         {"M1"}},
        {"on every Space",
         [&] {
             // Space 0 stands for every Space, so M1 remains listed on Space 3 although neither it
             // nor the Notes windows were ever moved there.
             desktop.moveWindowToSpace(n(mailPid, "M1"), 0);
             desktop.switchSpace(3);
         },
         {"M1"}},
    };
    for (auto& c : cases) {
        // All cases share one desktop, so the state left by the case before is undone first: Space
        // 1 is shown, both apps are unhidden, and each window is restored and put back on Space 1.
        // Activating Notes last brings the stacking back to N1, N2, M1, which the expected lists
        // assume.
        desktop.switchSpace(1);
        for (int32_t pid : {notesPid, mailPid}) {
            desktop.unhideApp(pid);
            for (uint32_t w : desktop.windowsOf(pid)) {
                desktop.setMinimized(w, false);
                desktop.moveWindowToSpace(w, 1);
            }
        }
        desktop.activateApp(notesPid);
        c.change();
        auto names = listedNames();
        // The relative order of what stays is the stacking order.
        EXPECT_EQ(names, c.expected) << c.what;
        // Accessibility must give both Notes windows in every case, even when N1 is minimized, the
        // app is hidden or another Space is showing.
        std::optional<AXValue> windows;
        desktop.accessibility().copyAttributeValue(desktop.accessibility().application(notesPid), ax::kWindows,
                                                   windows);
        EXPECT_EQ(axValueAs<std::vector<AXElement>>(windows)->size(), 2u) << c.what;
        // Without the on-screen filter the count stays at three, whatever the case did.
        auto all = desktop.windowServer().copyWindowList(windowlist::kOptionAll, 0);
        EXPECT_EQ(all->size(), 3u) << c.what;
    }
}

// Covers the two ways a test can disturb the list: making the copy fail altogether, and editing
// the entries through a filter before the caller receives them.
TEST_F(SimWindowListTest, CanFailOrBeMangled) {
    desktop.setWindowListAvailable(false);
    EXPECT_FALSE(desktop.windowServer().copyWindowList(kOnScreen, 0));
    desktop.setWindowListAvailable(true);
    // The filter indexes entries 0 to 2, so it needs at least three windows in the list. Appending
    // list[2] to its own vector is allowed, since push_back copes with an element of the same
    // vector even when it reallocates.
    desktop.setWindowListFilter([](std::vector<WindowInfo>& list) {
        list[0].bounds.reset();
        list[1].number.reset();
        list.push_back(list[2]);  // the same window twice
    });
    auto list = desktop.windowServer().copyWindowList(kOnScreen, 0);
    // Three windows plus the duplicate make four. The number and bounds are optional in an entry,
    // so readers of the list have to cope with their absence as well as with repeats.
    ASSERT_EQ(list->size(), 4u);
    EXPECT_FALSE((*list)[0].bounds);
    EXPECT_FALSE((*list)[1].number);
    EXPECT_EQ((*list)[3].number, (*list)[2].number);
}

// Panels of the program itself come from a registered callback instead of an app. Layer decides
// first, so the overlay on layer 3 precedes every layer 0 window; within layer 0 the orderedBelow
// hint places the tab bar.
TEST_F(SimWindowListTest, ListsTheProgramsOwnPanelsBySourceAndStackingHint) {
    const uint32_t bar = desktop.allocateWindowNumber();
    const uint32_t overlay = desktop.allocateWindowNumber();
    bool barShown = true;
    // The callback is asked again for each list, and it captures barShown by reference, so
    // flipping that flag changes the next list without registering again. The captured locals must
    // outlive the registration.
    const uint64_t token = desktop.registerOwnWindowSource([&] {
        std::vector<OwnWindowEntry> out;
        OwnWindowEntry tabBar;
        tabBar.info.number = bar;
        tabBar.info.name = "tab bar";
        tabBar.info.layer = 0;
        tabBar.info.isOnScreen = barShown;
        // Places the bar directly behind N2 and so ahead of M1; without the hint its position
        // within layer 0 would not be tied to N2.
        tabBar.orderedBelow = n(notesPid, "N2");
        out.push_back(tabBar);
        OwnWindowEntry floating;
        floating.info.number = overlay;
        floating.info.name = "overlay";
        floating.info.layer = 3;
        out.push_back(floating);
        return out;
    });
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"overlay", "N1", "N2", "tab bar", "M1"}));
    barShown = false;
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"overlay", "N1", "N2", "M1"}));
    // The token identifies the source to remove; afterwards the list holds application windows
    // only.
    desktop.unregisterOwnWindowSource(token);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"N1", "N2", "M1"}));
    EXPECT_NE(bar, overlay);
    EXPECT_FALSE(desktop.window(bar));  // numbers are not shared with application windows
}

// Queries relative to N2 in the stack N1, N2, M1. The above and below options leave out N2 itself
// unless kOptionIncludingWindow is added, and that option alone returns just that window.
TEST_F(SimWindowListTest, AboveAndBelowAWindow) {
    const uint32_t n2 = n(notesPid, "N2");
    auto names = [&](uint32_t options) {
        std::vector<std::string> out;
        const auto list = desktop.windowServer().copyWindowList(options, n2);
        for (auto& w : *list) out.push_back(*w.name);
        return out;
    };
    EXPECT_EQ(names(windowlist::kOptionOnScreenAboveWindow), (std::vector<std::string>{"N1"}));
    EXPECT_EQ(names(windowlist::kOptionOnScreenBelowWindow | windowlist::kOptionIncludingWindow),
              (std::vector<std::string>{"N2", "M1"}));
    EXPECT_EQ(names(windowlist::kOptionIncludingWindow), (std::vector<std::string>{"N2"})) << "that window alone";
    // Minimizing N2 separates two rules: asking for the window by number still finds it, but
    // adding the on-screen option filters it out.
    desktop.setMinimized(n2, true);
    EXPECT_EQ(names(windowlist::kOptionIncludingWindow), (std::vector<std::string>{"N2"}));
    EXPECT_EQ(names(windowlist::kOptionIncludingWindow | windowlist::kOptionOnScreenOnly), (std::vector<std::string>{}))
        << "off the screen";
    // An unknown window number gives a valid list with no entries, not a failed copy.
    EXPECT_TRUE(desktop.windowServer().copyWindowList(windowlist::kOptionIncludingWindow, 99999)->empty());
}

// --- screens and coordinates

class SimScreensTest : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
};

// Screen coordinates have y running up, so a bottom dock raises the origin while the menu bar only
// shortens the height. With a dock of 70 and a menu bar of 25, the bottom case has height 900 - 25
// - 70 = 805 starting at y 70; the side cases keep height 875 and lose 70 of width, with x shifted
// only for the left dock.
TEST_F(SimScreensTest, MakeScreenInsetsTheMenuBarAndTheDock) {
    struct Case {
        DockEdge dock;
        Rect visible;
    } cases[] = {
        {DockEdge::bottom, Rect(0, 70, 1440, 805)},
        {DockEdge::left, Rect(70, 0, 1370, 875)},
        {DockEdge::right, Rect(0, 0, 1370, 875)},
    };
    for (auto& c : cases) {
        const Screen s = makeScreen(Rect(0, 0, 1440, 900), 7, 70, c.dock);
        EXPECT_EQ(s.visibleFrame, c.visible);
        EXPECT_EQ(s.displayNumber, 7u);
    }
}

// The flip is y' = primaryHeight - y - height, and applying it twice gives the original, so one
// table serves both directions. The left screen, for example, gives 900 - (-300) - 1080 = 120. The
// height is the primary's even for rectangles on other screens.
TEST_F(SimScreensTest, CoordinatesFlipAroundThePrimaryOnEveryArrangement) {
    // Primary 1440×900; one screen to its left (lower), one above it.
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1), makeScreen(Rect(-1920, -300, 1920, 1080), 2),
                        makeScreen(Rect(200, 900, 1280, 800), 3)});
    const Screens& screens = desktop.screens();
    const ScreenSpace space = ScreenSpace::of(screens);
    EXPECT_EQ(space.primaryHeight(), 900);
    struct Case {
        Rect screenRect;
        Rect axRect;
    } cases[] = {
        {Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 900)},
        {Rect(0, 0, 1440, 875), Rect(0, 25, 1440, 875)},                // visible frame of the primary
        {Rect(-1920, -300, 1920, 1080), Rect(-1920, 120, 1920, 1080)},  // left screen
        {Rect(200, 900, 1280, 800), Rect(200, -800, 1280, 800)},        // screen above: negative y
        {Rect(200, 900, 1280, 775), Rect(200, -775, 1280, 775)},
    };
    for (auto& c : cases) {
        EXPECT_EQ(space.toAccessibility(ScreenRect(c.screenRect)).rect, c.axRect);
        EXPECT_EQ(space.toScreen(AXRect(c.axRect)).rect, c.screenRect);
    }
    // Standardised on the way.
    EXPECT_EQ(space.toScreen(AXRect(Rect(100, 0, -50, 20))).rect, Rect(50, 880, 50, 20));
    // Without screens the flip goes through zero.
    EXPECT_EQ(ScreenSpace().toAccessibility(ScreenRect(Rect(10, 20, 100, 50))).rect, Rect(10, -70, 100, 50));
    // The pointer is set in accessibility coordinates and read back in screen coordinates. A point
    // has no height to subtract, so y becomes 900 - (-50) = 950.
    desktop.setPointer({-100, -50});
    EXPECT_EQ(screens.mouseLocation(), (Point{-100, 950}));
    EXPECT_EQ(space.accessibilityPoint(screens.mouseLocation()), (Point{-100, -50}));
}

// Overlap is measured after flipping into screen coordinates. The first frame spans x 1300 to
// 1700, with 140 on the left screen and 260 on the right; the second has 100 on each, and the tie
// goes to the earlier entry.
TEST(ScreenSearch, AWindowBelongsToTheScreenWithItsLargestPart) {
    const auto screen = [](const Rect& frame, uint32_t number) {
        return std::make_shared<const Screen>(makeScreen(frame, number));
    };
    const ScreenRef left = screen(Rect(0, 0, 1440, 900), 1), right = screen(Rect(1440, 0, 1920, 1080), 2);
    const std::vector<ScreenRef> screens = {left, right};
    struct Case {
        const char* name;
        Rect axFrame;
        ScreenRef expected;
    } cases[] = {
        {"mostly on the right", Rect(1300, 100, 400, 300), right},
        {"an even split goes to the earlier screen", Rect(1340, 100, 200, 300), left},
        {"on no screen: the first", Rect(9000, 9000, 10, 10), left},
        // Accessibility y runs down from the primary's top: this frame lies above it, where only the taller
        // right screen reaches.
        {"flipped before the search", Rect(1400, -150, 100, 100), right},
    };
    // In the last case the y becomes 900 + 150 - 100 = 950, above the left screen's top at 900 but
    // within the right screen's 1080. Unflipped, the frame would touch neither screen and fall
    // back to the first.
    for (const Case& c : cases)
        EXPECT_EQ(screenForAccessibilityFrame(screens, AXRect(c.axFrame)), c.expected) << c.name;
    // With no screens there is no first one to fall back to, so the result is null.
    EXPECT_EQ(screenForAccessibilityFrame({}, AXRect(Rect(0, 0, 10, 10))), nullptr);
}

// The coordinate flip depends on the primary having its origin at (0, 0), so setScreens throws for
// one that is displaced along either axis.
TEST_F(SimScreensTest, APrimaryScreenAwayFromTheOriginIsRefused) {
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1)});
    // The second screen sits at the origin in both attempts and does not help: the first entry is
    // the primary, wherever the others lie.
    for (const Rect& primary : {Rect(1440, 0, 1440, 900), Rect(0, -25, 1440, 900)}) {
        EXPECT_THROW(desktop.setScreens({makeScreen(primary, 1), makeScreen(Rect(0, 0, 800, 600), 2)}),
                     std::invalid_argument);
        // The configuration before stands.
        ASSERT_EQ(desktop.screens().screens().size(), 1u);
        EXPECT_EQ(desktop.screens().screens().front()->frame, Rect(0, 0, 1440, 900));
    }
}

// A screen's identity survives reconfiguration, while its object is replaced only if the screen
// changed. Pointer equality therefore shows an untouched screen, and equal identities on different
// objects show one that moved.
TEST_F(SimScreensTest, ReplacingTheConfigurationNotifiesAndKeepsIdentities) {
    int changes = 0;
    auto token = desktop.notifications().addObserver(notifications::kScreenParametersChanged,
                                                     [&](const Notification&) { ++changes; });
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1), makeScreen(Rect(1440, 0, 1920, 1080), 2)});
    EXPECT_EQ(changes, 0);  // posted on the next turn
    loop.runUntilIdle();
    EXPECT_EQ(changes, 1);
    // Copied by value, so the earlier screens can still be compared after the next setScreens
    // replaces them.
    const auto before = desktop.screens().screens();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_NE(before[0]->identity, before[1]->identity);

    // The second display moves to the left; the first is untouched.
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1), makeScreen(Rect(-1920, 0, 1920, 1080), 2)});
    loop.runUntilIdle();
    EXPECT_EQ(changes, 2);
    const auto after = desktop.screens().screens();
    EXPECT_EQ(after[0], before[0]);  // the same object
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[1]->identity, before[1]->identity);
    EXPECT_EQ(after[1]->frame, Rect(-1920, 0, 1920, 1080));

    // An empty configuration is accepted, unlike a displaced primary; it leaves a flip height of 0
    // and no main screen.
    desktop.setScreens({});
    EXPECT_EQ(ScreenSpace::of(desktop.screens()).primaryHeight(), 0);
    EXPECT_FALSE(desktop.screens().mainScreen());
}

// Near and Far lie on display 2 and must be carried over when it goes; Home is on display 1 and
// must not move.
TEST_F(SimScreensTest, WindowsOfADisplayThatGoesAwayMoveOntoTheMainDisplay) {
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1), makeScreen(Rect(1440, 0, 1920, 1080), 2)});
    AppSpec app;
    app.name = "Notes";
    for (const auto& [title, frame] :
         {std::pair{"Near", Rect(1540, 200, 600, 400)}, std::pair{"Far", Rect(2900, 800, 800, 600)},
          std::pair{"Home", Rect(100, 100, 500, 400)}}) {
        WindowSpec w;
        w.title = title;
        w.frame = frame;
        app.windows.push_back(w);
    }
    const int32_t pid = desktop.addApp(app);
    std::vector<std::string> moved;
    std::unique_ptr<AXObserver> observer;
    ASSERT_EQ(desktop.accessibility().createObserver(
                  pid, [&](AXElement, const std::string& name) { moved.push_back(name); }, observer),
              ax::kSuccess);
    // Registering on the application element covers all its windows, so one observer counts every
    // move. It is in place before the display is removed.
    ASSERT_EQ(observer->addNotification(desktop.accessibility().application(pid), ax::kWindowMoved), ax::kSuccess);

    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1)});
    loop.runUntilIdle();
    // Returns an empty Rect for an unknown title, so a lost window fails the comparison.
    auto frameOf = [&](const std::string& title) {
        for (const WindowState& w : desktop.describeWindows())
            if (w.title == title) return w.frame;
        return Rect();
    };
    // At its offset from its display's corner, from the main display's visible corner, kept inside.
    EXPECT_EQ(frameOf("Near"), Rect(100, 405, 600, 400));
    // In accessibility coordinates display 2 has its top at 900 - 1080 = -180. Near is 100 and 380
    // from that corner, which gives (100, 25 + 380). Far is 1460 and 980 away and would run off
    // the display, so it is held at 1440 - 800 = 640 and 900 - 600 = 300.
    EXPECT_EQ(frameOf("Far"), Rect(640, 300, 800, 600));
    EXPECT_EQ(frameOf("Home"), Rect(100, 100, 500, 400)) << "a window on a remaining display stays";
    EXPECT_EQ(moved.size(), 2u);
}

// The main screen starts as the primary, then follows the focused window to display 2. A pinned
// screen overrides the focus, and the absent setting overrides the pin, yet mainDisplayID still
// reports display 1.
TEST_F(SimScreensTest, MainScreenFollowsTheFocusedWindowOrIsPinnedOrAbsent) {
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1), makeScreen(Rect(1440, 0, 1920, 1080), 2)});
    AppSpec app;
    app.windows = {listedWindowSpec("right", Rect(1600, 100, 500, 400))};
    const int32_t pid = desktop.addApp(app);
    EXPECT_EQ(desktop.screens().mainScreen()->displayNumber, 1u);  // nothing focused yet
    desktop.activateApp(pid);
    EXPECT_EQ(desktop.screens().mainScreen()->displayNumber, 2u);
    desktop.setMainScreen(1);
    EXPECT_EQ(desktop.screens().mainScreen()->displayNumber, 1u);
    desktop.setNoMainScreen(true);
    EXPECT_FALSE(desktop.screens().mainScreen());
    EXPECT_EQ(desktop.screens().mainDisplayID(), 1u);
}

}  // namespace
