// Every window action of the catalogue, pressed as a hot key, reaches its operation on the focused window;
// the dispatcher's tab-group attempt, its auto-tab follow-up and its choice of display.

#include "app_test_support.h"
#include "windows/tile_zone.h"

namespace qv::apptest {
namespace {

// Three applications: the focused editor window A on the first display with a viewer window B behind it,
// and a browser window C on the second display to the right.
struct DispatchWorld {
    // Every test starts from this world. The screens and the setting come before the windows, and
    // the recorder is put in place before startAndSettle, so the program starts with the whole
    // scene ready.
    AppWorld w;
    RecordingTabs tabs;
    // The numbers addWindow returns. Tests look the simulated windows up by them and ask for a
    // dispatch context with them.
    uint32_t a = 0, b = 0, c = 0;
    int32_t pidA = 0, pidB = 0, pidC = 0;

    DispatchWorld() {
        // The displays share the edge x = 1440 and have the same size, so a window's x position
        // alone tells which of the two it is on.
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
        // Plain zone frames: the adaptive tile would shape the tile around window B.
        w.defaults.set(settings_keys::kAdaptiveTilingEnabled, false);
        // C covers x from 1600 to 2300, wholly on the second display. A and B stay left of 1440,
        // so an action limited to one display must tell the two groups apart.
        c = w.addWindow(Rect(1600, 100, 700, 500), "C", "com.example.browser", &pidC);
        // B covers x 300 to 900 and y 200 to 600, which lies inside A's 100 to 900 by 100 to 700.
        b = w.addWindow(Rect(300, 200, 600, 400), "B", "com.example.viewer", &pidB);
        a = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pidA);
        // This point is on the first display, so the pointer and the focused window agree by
        // default. Tests where the two must differ move the pointer themselves.
        w.desktop.setPointer(Point{700, 450});
        // The recorder takes the place of real tab groups in the environment. This has to be set
        // before the start below, or the dispatcher's calls would not reach it.
        w.adjust = [this](AppDelegate::Environment& env) { env.windowTabs = &tabs; };
        w.startAndSettle();
    }
};

// Looks at the left edge alone: a frame starting exactly at 1440 counts as second, one that begins
// further left and reaches across does not.
bool onSecondDisplay(const Rect& frame) { return frame.minX() >= 1440; }

// The table pairs each action with a check. The loop at the end then gives each row a new world,
// binds the action, presses the key, and compares both the window result and what the tab recorder
// saw.
TEST(AppDispatcher, EveryHotKeyActionReachesItsOperation) {
    using A = ShortcutAction;
    // Repeats A's frame from DispatchWorld. The larger, smaller and move rows compare against it,
    // so the two must be changed together.
    const Rect original(100, 100, 800, 600);
    // An empty `prepare` is skipped, but `check` is called without a test for emptiness, so a row
    // without one would throw.
    struct Expectation {
        std::function<void(DispatchWorld&)> prepare;
        std::function<void(DispatchWorld&)> check;
    };
    // Copies the rectangle into the returned function, which is stored in the table and runs long
    // after this call has ended.
    const auto frameIs = [](Rect expected) {
        return [expected](DispatchWorld& d) { EXPECT_EQ(d.w.frameOf(d.a), expected); };
    };
    // The expected frame comes from tile_zone itself, so these rows prove that the action reaches
    // the right zone, not that the zone's geometry is right.
    const auto zone = [&](TileZone z) { return frameIs(tile_zone::frame(z, kVisible, 0, 0)); };
    // Asks the window manager for the expected frame from the original rectangle, because the
    // window has already moved when the check runs.
    const auto extended = [&](A action) {
        return [action, original](DispatchWorld& d) {
            const auto expected = d.w.delegate().windowManager().tileActionFrame(action, original, kVisible);
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(d.w.frameOf(d.a), *expected);
        };
    };
    // Compares the layout and display that were recorded, not the resulting window frames, so a
    // change to a layout's geometry leaves these rows alone.
    const auto builtinLayout = [](WindowLayout layout) {
        return [layout](DispatchWorld& d) {
            EXPECT_EQ(d.w.lastLayout(), LayoutReference::builtin(layout));
            EXPECT_TRUE(d.w.lastLayoutOn(d.w.desktop.screens().screens().front())) << "the focused window's display";
        };
    };

    // Keyed by action, so assigning a row again replaces it and the size check further down counts
    // distinct actions.
    std::map<A, Expectation> table;
    table[A::centerWindow] = {{}, frameIs(centred(Size{800, 600}))};
    table[A::maximizeRestore] = {{}, frameIs(kVisible)};
    table[A::makeLarger] = {{}, [&](DispatchWorld& d) {
                                const Rect f = d.w.frameOf(d.a);
                                EXPECT_GT(f.width(), original.width());
                                EXPECT_GT(f.height(), original.height());
                            }};
    table[A::makeSmaller] = {{}, [&](DispatchWorld& d) {
                                 const Rect f = d.w.frameOf(d.a);
                                 EXPECT_LT(f.width(), original.width());
                                 EXPECT_LT(f.height(), original.height());
                             }};
    // The visible frame is 1440 by 875, the display less 25 points at the top, so the result is
    // 1152 by 700.
    table[A::almostMaximize] = {{}, frameIs(centred(Size{1440 * 0.8, 875 * 0.8}))};
    // Sixty per cent of the visible frame is 864 by 525. Just the size is compared; the position
    // is left open.
    table[A::customResize] = {{}, [](DispatchWorld& d) {
                                  EXPECT_EQ(d.w.frameOf(d.a).size, (Size{1440 * 0.6, 875 * 0.6}));
                              }};
    // Restore goes back to the frame the program gave the window before the last one.
    table[A::restorePosition] = {
        [](DispatchWorld& d) {
            // Two tiles in a row: the restore must lead back to the right half, not to the
            // original frame. The 0.1 s lets both delayed auto-tab follow-ups finish before the
            // recorder is cleared, otherwise they would be counted against the restore.
            d.w.delegate().dispatcher().performAction(A::tileRight, d.w.contextOf(d.a), nullptr);
            d.w.delegate().dispatcher().performAction(A::tileLeft, d.w.contextOf(d.a), nullptr);
            d.w.loop.advance(0.1);
        },
        zone(TileZone::rightHalf)};
    // B must stay as it was, which separates this action from the ones that take a whole display.
    table[A::minimizeWindow] = {{}, [](DispatchWorld& d) {
                                    EXPECT_TRUE(d.w.desktop.window(d.a)->minimized);
                                    EXPECT_FALSE(d.w.desktop.window(d.b)->minimized);
                                }};
    table[A::hideApp] = {{}, [](DispatchWorld& d) {
                             EXPECT_TRUE(d.w.desktop.window(d.a)->hidden);
                             EXPECT_FALSE(d.w.desktop.window(d.b)->hidden);
                         }};
    table[A::minimizeAllWindows] = {{}, [](DispatchWorld& d) {
                                        EXPECT_TRUE(d.w.desktop.window(d.a)->minimized);
                                        EXPECT_TRUE(d.w.desktop.window(d.b)->minimized);
                                        EXPECT_FALSE(d.w.desktop.window(d.c)->minimized) << "another display";
                                    }};
    table[A::hideAllApps] = {{}, [](DispatchWorld& d) {
                                 EXPECT_TRUE(d.w.desktop.window(d.a)->hidden);
                                 EXPECT_TRUE(d.w.desktop.window(d.b)->hidden);
                                 EXPECT_FALSE(d.w.desktop.window(d.c)->hidden);
                             }};
    table[A::minimizeAllWindowsAllDisplays] = {{}, [](DispatchWorld& d) {
                                                   for (uint32_t n : {d.a, d.b, d.c})
                                                       EXPECT_TRUE(d.w.desktop.window(n)->minimized);
                                               }};
    table[A::hideAllAppsAllDisplays] = {{}, [](DispatchWorld& d) {
                                            for (uint32_t n : {d.a, d.b, d.c})
                                                EXPECT_TRUE(d.w.desktop.window(n)->hidden);
                                        }};
    table[A::tileLeft] = {{}, zone(TileZone::leftHalf)};
    table[A::tileRight] = {{}, zone(TileZone::rightHalf)};
    table[A::tileTop] = {{}, zone(TileZone::topHalf)};
    table[A::tileBottom] = {{}, zone(TileZone::bottomHalf)};
    table[A::tileTopLeft] = {{}, zone(TileZone::topLeftQuarter)};
    table[A::tileTopRight] = {{}, zone(TileZone::topRightQuarter)};
    table[A::tileBottomLeft] = {{}, zone(TileZone::bottomLeftQuarter)};
    table[A::tileBottomRight] = {{}, zone(TileZone::bottomRightQuarter)};
    table[A::tileFullScreen] = {{}, zone(TileZone::fullScreen)};
    // Fills in the extended tiles by their position in the catalogue. Rows already written by hand
    // are kept, while assignments further down replace a generated row for the same action.
    for (size_t i = index(A::tileCenterHalf); i <= index(A::tileMaximizeWidth); ++i) {
        const A action = allShortcutActions()[i];
        if (!table.count(action)) table[action] = {{}, extended(action)};
    }
    // The four moves are checked for direction alone, so the step length can change without
    // touching this test.
    table[A::tileMoveLeft] = {{}, [&](DispatchWorld& d) { EXPECT_LT(d.w.frameOf(d.a).minX(), original.minX()); }};
    table[A::tileMoveRight] = {{}, [&](DispatchWorld& d) { EXPECT_GT(d.w.frameOf(d.a).minX(), original.minX()); }};
    table[A::tileMoveUp] = {{}, [&](DispatchWorld& d) { EXPECT_LT(d.w.frameOf(d.a).minY(), original.minY()); }};
    table[A::tileMoveDown] = {{}, [&](DispatchWorld& d) { EXPECT_GT(d.w.frameOf(d.a).minY(), original.minY()); }};
    // With two displays, next and previous both lead from the first to the second.
    table[A::moveToNextDisplay] = {{}, [](DispatchWorld& d) { EXPECT_TRUE(onSecondDisplay(d.w.frameOf(d.a))); }};
    table[A::moveToPreviousDisplay] = {{}, [](DispatchWorld& d) { EXPECT_TRUE(onSecondDisplay(d.w.frameOf(d.a))); }};
    for (WindowLayout layout : allWindowLayouts()) table[layoutAction(layout)] = {{}, builtinLayout(layout)};
    // C is on the other display and does not count, which leaves A and B for the automatic choice.
    table[A::layoutAuto] = {{}, [](DispatchWorld& d) {
                                // Two windows on a wide display: two columns.
                                EXPECT_EQ(d.w.lastLayout(), LayoutReference::builtin(WindowLayout::twoHorizontal));
                                EXPECT_TRUE(d.w.lastLayoutOn(d.w.desktop.screens().screens().front()))
                                    << "no screen from a hot key: the layout takes the focused window's";
                            }};
    table[A::showLayoutPicker] = {{}, [](DispatchWorld& d) {
                                      LayoutPickerManager& picker = d.w.program->layoutPicker();
                                      ASSERT_TRUE(picker.isVisible());
                                      const Rect ring = picker.pickerPanel()->window().frame();
                                      const Rect visible = d.w.desktop.screens().screens().front()->visibleFrame;
                                      EXPECT_EQ(ring.center(), visible.center()) << "centred on the screen";
                                      EXPECT_TRUE(d.w.delegate().eventMonitor().isPickerOpen());
                                  }};
    // B does lie behind A, so this toast comes from the recorder's preset outcome and not from a
    // look at the windows.
    table[A::tabGroupOverlapping] = {{}, [](DispatchWorld& d) {
                                         EXPECT_EQ(d.tabs.performCount, 1);
                                         ASSERT_TRUE(d.w.workspaces().toasts->shown().has_value());
                                         EXPECT_EQ(d.w.workspaces().toasts->shown()->first, "No windows to group");
                                     }};
    // The actions from tabNext to the end of the catalogue must arrive at the tab groups
    // unchanged, once each. An action added at the end of the catalogue therefore falls under this
    // rule unless the loop is changed.
    for (size_t i = index(A::tabNext); i < kShortcutActionCount; ++i) {
        const A action = allShortcutActions()[i];
        table[action] = {{}, [action](DispatchWorld& d) { EXPECT_EQ(d.tabs.tabActions, std::vector<A>{action}); }};
    }
    // A new action in the catalogue without a row stops the test here, before the loop could pass
    // over it unnoticed.
    ASSERT_EQ(table.size(), kShortcutActionCount) << "every action of the catalogue has a row";

    // The actions that place a window and so may be followed by auto-tabbing. The range goes by
    // catalogue order, so an action inserted between its two ends joins the set by itself.
    const std::set<A> followedUp = [] {
        std::set<A> s{A::centerWindow, A::maximizeRestore, A::almostMaximize};
        for (size_t i = index(A::tileLeft); i <= index(A::tileMaximizeWidth); ++i) s.insert(allShortcutActions()[i]);
        return s;
    }();
    // These do not act on one focused window, so the dispatcher must not offer them to a tab group
    // first.
    const std::set<A> noGroupAttempt{A::minimizeAllWindows, A::hideAllApps, A::minimizeAllWindowsAllDisplays,
                                     A::hideAllAppsAllDisplays, A::showLayoutPicker};

    for (const auto& [action, expectation] : table) {
        SCOPED_TRACE(rawValue(action));
        // A new world for each row keeps minimized windows, toasts and open pickers from leaking
        // into the next action.
        DispatchWorld d;
        d.w.bindOnly(action);
        if (expectation.prepare) expectation.prepare(d);
        // Clears what `prepare` caused, so the counts below belong to the key press alone.
        d.tabs.groupAttempts.clear();
        d.tabs.autoTabs.clear();
        d.w.press(17);
        // Well past the 50 ms delay of the follow-up, so a missing auto-tab entry means that it
        // was not asked for.
        d.w.loop.advance(0.3);
        expectation.check(d);

        // The other actions are offered to the tab groups exactly once. The recorder declines,
        // which is why the ordinary operation still runs and its check can pass.
        if (noGroupAttempt.count(action)) EXPECT_TRUE(d.tabs.groupAttempts.empty());
        else EXPECT_EQ(d.tabs.groupAttempts, std::vector<A>{action});
        // almostMaximize is excluded from auto-tab by default.
        const bool expectFollowUp = followedUp.count(action) && action != A::almostMaximize;
        EXPECT_EQ(d.tabs.autoTabs.size(), expectFollowUp ? 1u : 0u);
        if (expectFollowUp && !d.tabs.autoTabs.empty()) {
            EXPECT_EQ(d.tabs.autoTabs.front().first, d.w.desktop.windowElement(d.a));
            EXPECT_EQ(d.tabs.autoTabs.front().second, d.w.frameOf(d.a)) << "the frame read back after the action";
        }
    }
}

// Once the group accepts, the window keeps its frame and no follow-up is scheduled; waiting 0.1 s,
// twice the delay, would have shown a late one.
TEST(AppDispatcher, AGroupThatTakesTheActionEndsTheDispatch) {
    DispatchWorld d;
    d.tabs.handles = true;
    d.w.delegate().dispatcher().performAction(ShortcutAction::tileLeft, d.w.contextOf(d.a), nullptr);
    d.w.loop.advance(0.1);
    EXPECT_EQ(d.w.frameOf(d.a), (Rect(100, 100, 800, 600)));
    EXPECT_TRUE(d.tabs.autoTabs.empty());
}

// The two steps add up to 0.06 s and so bracket the delay: nothing at 0.04 s, one entry at 0.06 s.
TEST(AppDispatcher, TheFollowUpRunsAfterFiftyMillisecondsUnlessTheActionIsExcluded) {
    DispatchWorld d;
    d.w.delegate().dispatcher().performAction(ShortcutAction::tileLeft, d.w.contextOf(d.a), nullptr);
    d.w.loop.advance(0.04);
    EXPECT_TRUE(d.tabs.autoTabs.empty());
    d.w.loop.advance(0.02);
    EXPECT_EQ(d.tabs.autoTabs.size(), 1u);

    // Excluding an action drops the follow-up but not the tiling itself. B is used because A is
    // already in the left half, and the count stays at the one entry from before.
    d.w.settings().setTabActionExcluded(true, ShortcutAction::tileLeft);
    d.w.delegate().dispatcher().performAction(ShortcutAction::tileLeft, d.w.contextOf(d.b), nullptr);
    d.w.loop.advance(0.1);
    EXPECT_EQ(d.w.frameOf(d.b), tile_zone::frame(TileZone::leftHalf, kVisible, 0, 0)) << "still tiled";
    EXPECT_EQ(d.tabs.autoTabs.size(), 1u);
}

TEST(AppDispatcher, TheOneDisplayFamilyChoosesItsDisplay) {
    // The screen argument wins over the window's display.
    {
        DispatchWorld d;
        const ScreenRef second = d.w.desktop.screens().screens()[1];
        // The context names A on the first display, yet the windows of the display passed in are
        // minimized.
        d.w.delegate().dispatcher().performAction(ShortcutAction::minimizeAllWindows, d.w.contextOf(d.a), second);
        EXPECT_TRUE(d.w.desktop.window(d.c)->minimized);
        EXPECT_FALSE(d.w.desktop.window(d.a)->minimized);
    }
    // The placeholder context acts on the display under the pointer.
    {
        DispatchWorld d;
        // The system-wide context names no window, so moving the pointer to the second display is
        // what selects C and spares A.
        d.w.desktop.setPointer(Point{2000, 300});
        d.w.delegate().dispatcher().performAction(ShortcutAction::hideAllApps,
                                                  d.w.delegate().windowManager().systemWideContext(), nullptr);
        EXPECT_TRUE(d.w.desktop.window(d.c)->hidden);
        EXPECT_FALSE(d.w.desktop.window(d.a)->hidden);
    }
    // A window straddling both displays equally belongs to the earlier one.
    {
        DispatchWorld d;
        // The changed context covers x 1040 to 1840, 400 points on each side of 1440. The pointer
        // is on the second display to show that it does not break the tie. The real window C has
        // not moved, so it must stay open.
        WindowManager::WindowContext straddling = d.w.contextOf(d.c);
        straddling.origin = Point{1040, 100};
        straddling.size = Size{800, 400};
        d.w.desktop.setPointer(Point{2000, 300});
        d.w.delegate().dispatcher().performAction(ShortcutAction::minimizeAllWindows, straddling, nullptr);
        EXPECT_TRUE(d.w.desktop.window(d.a)->minimized);
        EXPECT_FALSE(d.w.desktop.window(d.c)->minimized);
    }
}

// Three cases end at the main screen: no window at all, a window that touches no display, and a
// pointer outside them all. The cases between show the normal choice on the second display.
TEST(AppDispatcher, ScreenOfWindowAndScreenUnderPointerFallBackToTheMainScreen) {
    DispatchWorld d;
    app::ActionDispatcher& del = d.w.delegate().dispatcher();
    const auto screens = d.w.desktop.screens().screens();
    EXPECT_EQ(del.screenOfWindow(std::nullopt), d.w.desktop.screens().mainScreen());
    WindowManager::WindowContext offscreen = d.w.contextOf(d.a);
    offscreen.origin = Point{-5000, -5000};
    EXPECT_EQ(del.screenOfWindow(offscreen), d.w.desktop.screens().mainScreen());
    EXPECT_EQ(del.screenOfWindow(d.w.contextOf(d.c)), screens[1]);
    d.w.desktop.setPointer(Point{2000, 300});
    EXPECT_EQ(del.screenUnderPointer(), screens[1]);
    d.w.desktop.setPointer(Point{-3000, 300});
    EXPECT_EQ(del.screenUnderPointer(), d.w.desktop.screens().mainScreen());
}

// Each outcome that groups nothing must explain itself with its own title and body. The toast
// still counts as shown after 4.0 s while it fades and is gone at 4.4 s.
TEST(AppDispatcher, TheTabGroupOutcomesShowTheirToasts) {
    struct Case {
        app::TabGroupOutcome outcome;
        const char* title;
        const char* body;
    } cases[] = {
        {app::TabGroupOutcome::nothingToGroup, "No windows to group",
         "Place another window over this one, then try again."},
        {app::TabGroupOutcome::tabbingDisabled, "Tab Groups are turned off",
         "Turn on Tab Groups in Quorvane to group windows."},
        {app::TabGroupOutcome::appExcluded, "This app can't be grouped", "It's excluded from Tab Groups."},
    };
    for (const Case& c : cases) {
        DispatchWorld d;
        d.tabs.outcome = c.outcome;
        d.w.delegate().dispatcher().performAction(ShortcutAction::tabGroupOverlapping, d.w.contextOf(d.a), nullptr);
        ASSERT_TRUE(d.w.workspaces().toasts->shown().has_value());
        EXPECT_EQ(d.w.workspaces().toasts->shown()->first, c.title);
        EXPECT_EQ(d.w.workspaces().toasts->shown()->second, c.body);
        EXPECT_NE(d.w.shownPanel("restoreToast"), nullptr);
        d.w.loop.advance(4.0);
        EXPECT_TRUE(d.w.workspaces().toasts->shown().has_value()) << "fading out";
        d.w.loop.advance(0.4);
        EXPECT_FALSE(d.w.workspaces().toasts->shown().has_value());
    }
    // Success stays silent: a completed grouping shows no toast.
    DispatchWorld done;
    done.tabs.outcome = app::TabGroupOutcome::done;
    done.w.delegate().dispatcher().performAction(ShortcutAction::tabGroupOverlapping, done.w.contextOf(done.a),
                                                 nullptr);
    EXPECT_FALSE(done.w.workspaces().toasts->shown().has_value());
}

}  // namespace
}  // namespace qv::apptest
