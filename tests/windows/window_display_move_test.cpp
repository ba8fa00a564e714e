// Moving a window to the next or previous display.

#include "foundation/rect_comparison.h"
#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

class WindowDisplayMoveTest : public WindowManagerTest {};

struct DisplayMoveCase {
    const char* name;
    // In these rectangles y grows upwards, while window frames count downwards from the top of the
    // first screen. The screen at y 900 thus lies above the first one, and a window on it has a y
    // such as -800.
    std::vector<Rect> screens;  // screen coordinates, in the system's order
    Rect window;
    bool previous;
    Rect expected;
};

// The left and bottom distances are scaled by the ratio of the visible frames, then the result is
// shrunk and pushed inside the target. For the portrait case, x is 1440 + 100 / 1440 * 900 =
// 1502.5. The window's bottom is 200 above the visible bottom, which scales to 200 / 875 * 1575 =
// 360, so its top is 900 - 360 - 600 = -60. Measuring from the top edge would give a different y.
TEST_F(WindowDisplayMoveTest, TheWindowKeepsItsRelativePlaceAndFitsTheTargetVisibleFrame) {
    const DisplayMoveCase cases[] = {
        {"a quarter across stays a quarter across",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900)},
         Rect(360, 100, 720, 600),
         false,
         Rect(1800, 100, 720, 600)},
        {"larger than the target: shrunk and placed at its left and bottom edges",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 1024, 768)},
         Rect(100, 100, 1200, 800),
         false,
         Rect(1440, 157, 1024, 743)},
        {"hanging off the left edge lands flush with the target's left edge",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900)},
         Rect(-200, 100, 800, 600),
         false,
         Rect(1440, 100, 800, 600)},
        {"previous from the first of three wraps to the last",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900), Rect(2880, 0, 1440, 900)},
         Rect(100, 100, 800, 600),
         true,
         Rect(2980, 100, 800, 600)},
        {"next from the last of three wraps to the first",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 1440, 900), Rect(2880, 0, 1440, 900)},
         Rect(2980, 100, 800, 600),
         false,
         Rect(100, 100, 800, 600)},
        {"the order is by left edge, not the system's order",
         {Rect(0, 0, 1440, 900), Rect(2880, 0, 1440, 900), Rect(1440, 0, 1440, 900)},
         Rect(100, 100, 800, 600),
         false,
         Rect(1540, 100, 800, 600)},
        {"stacked displays: the upper one comes first, so next goes down",
         {Rect(0, 0, 1440, 900), Rect(0, 900, 1440, 900)},
         Rect(100, -800, 800, 600),
         false,
         Rect(100, 100, 800, 600)},
        {"stacked displays: next from the lower one wraps up",
         {Rect(0, 0, 1440, 900), Rect(0, 900, 1440, 900)},
         Rect(100, 100, 800, 600),
         false,
         Rect(100, -800, 800, 600)},
        {"onto a portrait display",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 900, 1600)},
         Rect(100, 100, 800, 600),
         false,
         Rect(1502.5, -60, 800, 600)},
        {"off a portrait display, kept inside the shorter target",
         {Rect(0, 0, 1440, 900), Rect(1440, 0, 900, 1600)},
         Rect(1500, -600, 800, 1200),
         true,
         Rect(96, 25, 800, 875)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Screen> screens;
        for (size_t i = 0; i < c.screens.size(); ++i)
            screens.push_back(screenAt(c.screens[i], static_cast<uint32_t>(i + 1)));
        desktop.setScreens(screens);
        loop.runUntilIdle();
        // Drops the window of the previous case, so each case starts with one window on its own
        // screens.
        clearDesktop();
        const uint32_t w = addWindow(c.window);
        // The computed frame is checked apart from the move, so a failure shows whether the
        // arithmetic or the writing went wrong. It depends on the frame passed in, not on a live
        // window.
        const auto computed = manager().frameOnAdjacentDisplay(c.window, c.previous);
        ASSERT_TRUE(computed);
        EXPECT_TRUE(approximatelyEquals(*computed, c.expected, 1e-9)) << describe(*computed);
        manager().moveToDisplay(c.previous, context(w));
        EXPECT_TRUE(approximatelyEquals(frameOf(w), c.expected, 1e-9)) << describe(frameOf(w));
    }
}

TEST_F(WindowDisplayMoveTest, AMoveWritesRaisesFocusesActivatesAndRecords) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    int32_t pid = 0;
    const uint32_t w = addWindow(Rect(100, 100, 800, 600), "Document", "com.example.editor", &pid);
    addWindow(Rect(200, 200, 300, 300), "Other", "com.example.other");  // frontmost
    // Gives the window a maximize session and a recorded frame, so the checks below can show that
    // the move ends the first and pushes the second into the previous slot.
    manager().toggleMaximize(context(w), {0, 0});
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));
    ASSERT_TRUE(manager().memory().maximizeSession(id));

    resetRecords();
    manager().moveToDisplay(false, context(w));
    // The size is written although it does not change, as both displays have a visible frame of
    // 1440 by 875. Raise and focus come after the geometry.
    EXPECT_EQ(writes(),
              (std::vector<Write>{
                  pos(1440, 25), size(1440, 875), {ax::kActionRaise, std::nullopt}, {ax::kFocused, AXValue(true)}}));
    // The other window was added last and its application was in front, so this holds only if the
    // move activates the window's own application.
    EXPECT_EQ(desktop.frontmostPid(), pid);
    EXPECT_TRUE(desktop.window(w)->focused);
    EXPECT_FALSE(manager().memory().maximizeSession(id));
    EXPECT_EQ(manager().memory().history(id).recent, Rect(1440, 25, 1440, 875));
    EXPECT_EQ(manager().memory().history(id).previous, Rect(0, 25, 1440, 875));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Window moved to next display."});

    resetRecords();
    manager().moveToDisplay(true, context(w));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Window moved to previous display."});
}

TEST_F(WindowDisplayMoveTest, RefusedWritesAreNotDetected) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    // Only the position is refused. The size written equals the current one, so the window stays
    // exactly where it was.
    desktop.windowFaults(w).refusedWrites[ax::kPosition] = ax::kCannotComplete;
    resetRecords();
    manager().moveToDisplay(false, context(w));
    EXPECT_EQ(frameOf(w), Rect(100, 100, 800, 600));
    EXPECT_EQ(writes().size(), 4u);  // position, size, raise, focus all the same
    const auto id = *manager().windowIdentifier(desktop.windowElement(w));
    // The history takes the requested frame, x 1440 + 100 = 1540, not the one the window really
    // has, and the log line is the same as for a move that worked.
    EXPECT_EQ(manager().memory().history(id).recent, Rect(1540, 100, 800, 600));
    EXPECT_EQ(windowLines(), std::vector<std::string>{"Window moved to next display."});
}

TEST_F(WindowDisplayMoveTest, ASingleDisplayOrAWindowWithoutGeometryIsSkipped) {
    useOneScreen();
    const uint32_t w = addWindow(Rect(100, 100, 800, 600));
    resetRecords();
    manager().moveToDisplay(false, context(w));
    // The direct query reports the lack of a second display through an empty result and logs
    // nothing, so the two lines expected at the end come from the two moveToDisplay calls.
    EXPECT_FALSE(manager().frameOnAdjacentDisplay(Rect(100, 100, 800, 600), true));

    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    // Two displays are present now, so the skip is due to the system-wide context, which has no
    // window geometry. The records are not reset in between, so the checks below cover both
    // attempts.
    manager().moveToDisplay(true, manager().systemWideContext());
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(windowLines(),
              (std::vector<std::string>{"moveToDisplay skipped — single display or no window geometry.",
                                        "moveToDisplay skipped — single display or no window geometry."}));
}

}  // namespace
}  // namespace qv::testing
