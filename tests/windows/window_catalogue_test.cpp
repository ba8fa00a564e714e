// Every single-window action of the catalogue, run through the window manager on one window of a
// two-screen desktop: the frame it ends with and the accessibility writes and actions it made, in order.

#include <set>

#include "foundation/rect_comparison.h"
#include "windows/tile_action.h"
#include "windows/window_test_support.h"

namespace qv::testing {
namespace {

using Ctx = WindowManager::WindowContext;

// The window-manager operation behind each single-window action (what the dispatcher will call).
void run(WindowManager& m, ShortcutAction action, const Ctx& c, Point pointer) {
    // The context must carry a position and size, as the frame is dereferenced unchecked. The
    // per-display operations find their screen from this frame and its own origin, not from the
    // pointer.
    const Rect F = *c.frame();
    switch (action) {
        // Centring uses the visible frame, not the whole screen: x is (1440 - 800) / 2 = 320 and y
        // is 25 + (875 - 600) / 2 = 162.5. The size stays, so the table expects a position write
        // alone.
        case ShortcutAction::centerWindow: m.centerWindow(c, pointer); return;
        case ShortcutAction::maximizeRestore: m.toggleMaximize(c, pointer); return;
        // By the table, a step is 5 percent of the visible frame on each axis and keeps the
        // centre. Larger gives 800 + 72 = 872 by 600 + 43.75 = 643.75, with the origin moved back
        // by half of that to 64, 78.125; smaller mirrors it.
        case ShortcutAction::makeLarger: m.resizeStep(c, true); return;
        case ShortcutAction::makeSmaller: m.resizeStep(c, false); return;
        // Expected at 80 percent of the visible frame, centred: 1152 by 700 at x 144 and y 25 +
        // 87.5 = 112.5.
        case ShortcutAction::almostMaximize: m.almostMaximize(c, pointer); return;
        // Ends at 60 percent of the visible frame, 864 by 525, with the top left corner kept. The
        // size is written before the position here, while the table's other resizing rows have the
        // position first.
        case ShortcutAction::customResize: m.customResize(c, pointer); return;
        case ShortcutAction::restorePosition: m.restorePosition(c); return;
        case ShortcutAction::minimizeWindow: m.minimizeWindow(c); return;
        case ShortcutAction::hideApp: m.hideApp(c); return;
        // With one window on the desktop the bulk operations leave the same trace as the single
        // ones: one minimize write, or a hide that logs nothing.
        case ShortcutAction::minimizeAllWindows: m.toggleMinimizeAllOnDisplay(m.screenForWindow(F, F.origin)); return;
        case ShortcutAction::hideAllApps: m.toggleHideAllOnDisplay(m.screenForWindow(F, F.origin)); return;
        case ShortcutAction::minimizeAllWindowsAllDisplays: m.toggleMinimizeAllOnAllDisplays(); return;
        case ShortcutAction::hideAllAppsAllDisplays: m.toggleHideAllOnAllDisplays(); return;
        // The size is kept. A horizontal step is 5 percent of 1440, so x 100 becomes 28 or 172;
        // the vertical 43.75 is cut to 43, so y becomes 57 or 143.
        case ShortcutAction::tileMoveLeft:
        case ShortcutAction::tileMoveRight:
        case ShortcutAction::tileMoveUp:
        case ShortcutAction::tileMoveDown: m.moveWindowStep(action, c); return;
        case ShortcutAction::moveToNextDisplay: m.moveToDisplay(false, c); return;
        case ShortcutAction::moveToPreviousDisplay: m.moveToDisplay(true, c); return;
        default: break;
    }
    // An action of another category that has no case above fails here. The assertion leaves run,
    // not the test, so the caller's expectations are still checked afterwards.
    ASSERT_EQ(category(action), ShortcutCategory::tiling) << rawValue(action);
    // Zone edges fall on whole points and the last row takes the remainder: a height of 875 splits
    // into 437 and 438, or into 291, 291 and 293. A block of two rows is therefore 582 high from
    // the top but 584 from the middle row.
    if (const auto zone = tileZoneForAction(action)) m.performTileAction(*zone, c);
    else m.applyTileAction(action, c);
}

// P position, S size, M minimized, R raise, F focused.
std::string shape(const std::vector<sim::AXLogEntry>& log) {
    std::string out;
    for (const auto& e : log) {
        // A name not listed becomes a question mark instead of being dropped. No row contains one,
        // so an unexpected call fails the comparison.
        if (e.name == ax::kPosition) out += 'P';
        else if (e.name == ax::kSize) out += 'S';
        else if (e.name == ax::kMinimized) out += 'M';
        else if (e.name == ax::kActionRaise) out += 'R';
        else if (e.name == ax::kFocused) out += 'F';
        else out += '?';
    }
    return out;
}

// Rows are brace-initialised in member order, and a row that stops after the frame gets both flags
// as false. Swapping the two flags would still compile and silently turn minimized rows into
// hidden ones.
struct Expect {
    ShortcutAction action;
    // Compared with the result of shape(); empty where the action logs nothing, as for hiding.
    const char* calls;
    Rect frame;  // the window's frame afterwards (unchanged for minimize and hide)
    bool minimized = false;
    bool hidden = false;
};

// gtest finds this through argument-dependent lookup, so it must stay in the namespace of Expect.
// Without it a failing case would print the raw bytes of the struct.
void PrintTo(const Expect& e, std::ostream* os) { *os << rawValue(e.action); }

constexpr Rect F0(100, 100, 800, 600);

// The numbers rest on a visible frame of 1440 by 875 at 0, 25: the 1440 by 900 screen less 25
// points at the top.
const Expect kCatalogue[] = {
    {ShortcutAction::centerWindow, "P", Rect(320, 162.5, 800, 600)},
    {ShortcutAction::maximizeRestore, "PS", Rect(0, 25, 1440, 875)},
    {ShortcutAction::makeLarger, "PS", Rect(64, 78.125, 872, 643.75)},
    {ShortcutAction::makeSmaller, "PS", Rect(136, 121.875, 728, 556.25)},
    {ShortcutAction::almostMaximize, "PS", Rect(144, 112.5, 1152, 700)},
    {ShortcutAction::customResize, "SP", Rect(100, 100, 864, 525)},
    {ShortcutAction::restorePosition, "", F0},  // nothing recorded yet
    {ShortcutAction::minimizeWindow, "M", F0, true},
    {ShortcutAction::hideApp, "", F0, false, true},
    {ShortcutAction::minimizeAllWindows, "M", F0, true},
    {ShortcutAction::hideAllApps, "", F0, false, true},
    {ShortcutAction::minimizeAllWindowsAllDisplays, "M", F0, true},
    {ShortcutAction::hideAllAppsAllDisplays, "", F0, false, true},
    {ShortcutAction::tileLeft, "PS", Rect(0, 25, 720, 875)},
    {ShortcutAction::tileRight, "PS", Rect(720, 25, 720, 875)},
    {ShortcutAction::tileTop, "PS", Rect(0, 25, 1440, 437)},
    {ShortcutAction::tileBottom, "PS", Rect(0, 462, 1440, 438)},
    {ShortcutAction::tileCenterHalf, "PS", Rect(360, 25, 720, 875)},
    {ShortcutAction::tileTopLeft, "PS", Rect(0, 25, 720, 437)},
    {ShortcutAction::tileTopRight, "PS", Rect(720, 25, 720, 437)},
    {ShortcutAction::tileBottomLeft, "PS", Rect(0, 462, 720, 438)},
    {ShortcutAction::tileBottomRight, "PS", Rect(720, 462, 720, 438)},
    {ShortcutAction::tileFullScreen, "PS", Rect(0, 25, 1440, 875)},
    {ShortcutAction::tileFirstThird, "PS", Rect(0, 25, 480, 875)},
    {ShortcutAction::tileCenterThird, "PS", Rect(480, 25, 480, 875)},
    {ShortcutAction::tileLastThird, "PS", Rect(960, 25, 480, 875)},
    {ShortcutAction::tileFirstTwoThirds, "PS", Rect(0, 25, 960, 875)},
    {ShortcutAction::tileCenterTwoThirds, "PS", Rect(240, 25, 960, 875)},
    {ShortcutAction::tileLastTwoThirds, "PS", Rect(480, 25, 960, 875)},
    {ShortcutAction::tileFirstFourth, "PS", Rect(0, 25, 360, 875)},
    {ShortcutAction::tileSecondFourth, "PS", Rect(360, 25, 360, 875)},
    {ShortcutAction::tileThirdFourth, "PS", Rect(720, 25, 360, 875)},
    {ShortcutAction::tileLastFourth, "PS", Rect(1080, 25, 360, 875)},
    {ShortcutAction::tileFirstThreeFourths, "PS", Rect(0, 25, 1080, 875)},
    {ShortcutAction::tileCenterThreeFourths, "PS", Rect(180, 25, 1080, 875)},
    {ShortcutAction::tileLastThreeFourths, "PS", Rect(360, 25, 1080, 875)},
    {ShortcutAction::tileTopLeftSixth, "PS", Rect(0, 25, 480, 437)},
    {ShortcutAction::tileTopCenterSixth, "PS", Rect(480, 25, 480, 437)},
    {ShortcutAction::tileTopRightSixth, "PS", Rect(960, 25, 480, 437)},
    {ShortcutAction::tileBottomLeftSixth, "PS", Rect(0, 462, 480, 438)},
    {ShortcutAction::tileBottomCenterSixth, "PS", Rect(480, 462, 480, 438)},
    {ShortcutAction::tileBottomRightSixth, "PS", Rect(960, 462, 480, 438)},
    {ShortcutAction::tileTopLeftNinth, "PS", Rect(0, 25, 480, 291)},
    {ShortcutAction::tileTopCenterNinth, "PS", Rect(480, 25, 480, 291)},
    {ShortcutAction::tileTopRightNinth, "PS", Rect(960, 25, 480, 291)},
    {ShortcutAction::tileMiddleLeftNinth, "PS", Rect(0, 316, 480, 291)},
    {ShortcutAction::tileCenterNinth, "PS", Rect(480, 316, 480, 291)},
    {ShortcutAction::tileMiddleRightNinth, "PS", Rect(960, 316, 480, 291)},
    {ShortcutAction::tileBottomLeftNinth, "PS", Rect(0, 607, 480, 293)},
    {ShortcutAction::tileBottomCenterNinth, "PS", Rect(480, 607, 480, 293)},
    {ShortcutAction::tileBottomRightNinth, "PS", Rect(960, 607, 480, 293)},
    {ShortcutAction::tileTopLeftBlock, "PS", Rect(0, 25, 960, 582)},
    {ShortcutAction::tileTopRightBlock, "PS", Rect(480, 25, 960, 582)},
    {ShortcutAction::tileBottomLeftBlock, "PS", Rect(0, 316, 960, 584)},
    {ShortcutAction::tileBottomRightBlock, "PS", Rect(480, 316, 960, 584)},
    {ShortcutAction::tileTopRowThird, "PS", Rect(0, 25, 1440, 291)},
    {ShortcutAction::tileMiddleRowThird, "PS", Rect(0, 316, 1440, 291)},
    {ShortcutAction::tileBottomRowThird, "PS", Rect(0, 607, 1440, 293)},
    {ShortcutAction::tileMaximizeHeight, "PS", Rect(100, 25, 800, 875)},
    {ShortcutAction::tileMaximizeWidth, "PS", Rect(0, 100, 1440, 600)},
    {ShortcutAction::tileMoveLeft, "P", Rect(28, 100, 800, 600)},
    {ShortcutAction::tileMoveRight, "P", Rect(172, 100, 800, 600)},
    {ShortcutAction::tileMoveUp, "P", Rect(100, 57, 800, 600)},
    {ShortcutAction::tileMoveDown, "P", Rect(100, 143, 800, 600)},
    // Two displays: next and previous both lead to the other one.
    {ShortcutAction::moveToNextDisplay, "PSRF", Rect(1540, 100, 800, 600)},
    {ShortcutAction::moveToPreviousDisplay, "PSRF", Rect(1540, 100, 800, 600)},
};

TEST(WindowCatalogue, TheTableCoversEverySingleWindowAction) {
    std::set<ShortcutAction> covered;
    for (const auto& e : kCatalogue) covered.insert(e.action);
    for (ShortcutAction a : allShortcutActions()) {
        const auto cat = category(a);
        const bool singleWindow = cat == ShortcutCategory::windowActions || cat == ShortcutCategory::tiling ||
                                  cat == ShortcutCategory::displayNavigation;
        // The comparison works both ways: a single-window action without a row fails, and so does
        // a row whose action belongs to another category.
        EXPECT_EQ(covered.count(a) == 1, singleWindow) << rawValue(a);
    }
}

// The base fixture already derives from gtest's test class, so only the parameter interface is
// added; TestWithParam would bring in that class a second time.
class WindowCatalogueTest : public WindowManagerTest, public ::testing::WithParamInterface<Expect> {};

TEST_P(WindowCatalogueTest, RunsOnAWindowOfTheFirstScreen) {
    const Expect& e = GetParam();
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    int32_t pid = 0;
    const uint32_t w = addWindow(F0, "Document", "com.example.editor", &pid);
    // Creating the window must not count, so the records start empty just before the action.
    resetRecords();

    // The pointer is at the centre of the window, on the first screen.
    run(manager(), e.action, context(w), {500, 400});

    EXPECT_EQ(shape(desktop.axLog()), e.calls);
    const auto state = desktop.window(w);
    ASSERT_TRUE(state);
    // Display moves keep proportions through divisions, so allow for rounding in the last digits.
    EXPECT_TRUE(approximatelyEquals(state->frame, e.frame, 1e-9)) << describe(state->frame);
    EXPECT_EQ(state->minimized, e.minimized);
    // Hiding leaves no log entry and no change of frame, so this flag alone shows that it
    // happened.
    EXPECT_EQ(state->hidden, e.hidden);
    // The log also holds calls that were refused, so matching letters alone would not prove that
    // the writes took effect.
    for (const auto& entry : desktop.axLog()) EXPECT_EQ(entry.result, ax::kSuccess) << entry.name;
}

INSTANTIATE_TEST_SUITE_P(AllActions, WindowCatalogueTest, ::testing::ValuesIn(kCatalogue),
                         [](const ::testing::TestParamInfo<Expect>& info) {
                             // The raw value becomes part of the test name, which gtest limits to
                             // letters, digits and underscores and requires to be unique. An
                             // action listed twice, which the set in the coverage test would hide,
                             // is therefore stopped here.
                             return std::string(rawValue(info.param.action));
                         });

}  // namespace
}  // namespace qv::testing
