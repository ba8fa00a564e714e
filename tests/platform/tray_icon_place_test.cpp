/*
 * Checks how the place of a tray icon is settled from the docks, a place told by the host, the
 * pointer, and where the icon was found before. Each table row goes through trayIconPlace once,
 * and both the chosen point and the frame around it are compared. Inside a dock the frame spans
 * the dock's thickness and is 1 wide along its length; outside every dock it is 1 × 1.
 */
#include <gtest/gtest.h>

#include "platform/shared/tray_icon_place.h"

namespace qv {
namespace {

// A 1920 × 1080 screen, y down: a panel along the bottom, one along the left side.
const Rect kBottomPanel(0, 1050, 1920, 30);
// Ends at y 1050, where the bottom panel begins, so no point lies on both and a row shows which
// dock was picked.
const Rect kSidePanel(0, 0, 40, 1050);
// MATE's two panels, and its top one on a 3840 × 2160 screen at twice the scale.
const Rect kMateTop(0, 0, 1920, 24);
const Rect kMateBottom(0, 1056, 1920, 24);
const Rect kMateTopAt2x(0, 0, 3840, 48);

TEST(TrayIconPlaceTest, TheIconLiesAcrossTheDockThatHoldsWhereItWasFoundAndAToldPlaceNeverBeatsThePointerThatClicked) {
    struct Case {
        const char* what;
        std::vector<Rect> docks;
        // Empty when the host named no place, as in the rows for menus.
        std::optional<Point> told;
        Point pointer;
        // Used when the pointer is on no dock and the told place is absent or lies outside the
        // docks, as with (0, 27) by a key.
        std::optional<Point> before;
        Point at;
        Rect frame;
    };
    // A told place on the pointer's own dock stands if it is near: 1840 against 1800 is kept, but
    // 0 against 3558 gives way to the pointer. With nothing told, the pointer on a dock wins, then
    // the earlier place, then the dock's far end: for the bottom panel x is 0 + 1920 - 1 = 1919
    // and y is 1050 + 30 / 2 = 1065. Without docks the pointer is taken even though an earlier
    // place is known.
    const Case cases[] = {
        {"a click the host tells, the pointer gone (or a key on the panel)",
         {kBottomPanel},
         Point{1800, 1060},
         Point{300, 700},
         std::nullopt,
         Point{1800, 1060},
         Rect(1800, 1050, 1, 30)},
        {"a click on a side panel",
         {kBottomPanel, kSidePanel},
         Point{20, 900},
         Point{20, 900},
         std::nullopt,
         Point{20, 900},
         Rect(0, 900, 40, 1)},
        {"a menu opened by a click: the pointer on the panel",
         {kBottomPanel},
         std::nullopt,
         Point{1750, 1065},
         Point{1800, 1060},
         Point{1750, 1065},
         Rect(1750, 1050, 1, 30)},
        {"a menu opened by a key: where the last click found it",
         {kBottomPanel},
         std::nullopt,
         Point{300, 700},
         Point{1800, 1060},
         Point{1800, 1060},
         Rect(1800, 1050, 1, 30)},
        {"a menu opened by a key before any click: the panel's far end",
         {kBottomPanel},
         std::nullopt,
         Point{300, 700},
         std::nullopt,
         Point{1919, 1065},
         Rect(1919, 1050, 1, 30)},
        {"the same along a side",
         {kSidePanel},
         std::nullopt,
         Point{300, 700},
         std::nullopt,
         Point{20, 1049},
         Rect(0, 1049, 40, 1)},
        {"no docks to tell: the pointer",
         {},
         std::nullopt,
         Point{300, 700},
         Point{1800, 1060},
         Point{300, 700},
         Rect(300, 700, 1, 1)},
        {"told a place no dock holds, nothing found before",
         {kBottomPanel},
         Point{900, 20},
         Point{300, 700},
         std::nullopt,
         Point{900, 20},
         Rect(900, 20, 1, 1)},
        {"the place of the click itself (XFCE)",
         {kBottomPanel},
         Point{1800, 1062},
         Point{1801, 1063},
         std::nullopt,
         Point{1800, 1062},
         Rect(1800, 1050, 1, 30)},
        {"the icon's corner, an icon from the pointer",
         {kBottomPanel},
         Point{1840, 1050},
         Point{1800, 1065},
         Point{300, 1060},
         Point{1840, 1050},
         Rect(1840, 1050, 1, 30)},
        {"(0, y) below the top panel, the pointer on the icon (MATE)",
         {kMateTop, kMateBottom},
         Point{0, 27},
         Point{1779, 12},
         std::nullopt,
         Point{1779, 12},
         Rect(1779, 0, 1, 24)},
        {"(0, y) inside the top panel at 2×, far from the pointer (MATE)",
         {kMateTopAt2x},
         Point{0, 45},
         Point{3558, 24},
         Point{3400, 24},
         Point{3558, 24},
         Rect(3558, 0, 1, 48)},
        {"(0, y) by a key, the pointer elsewhere: where the icon was found",
         {kMateTop, kMateBottom},
         Point{0, 27},
         Point{300, 700},
         Point{1779, 12},
         Point{1779, 12},
         Rect(1779, 0, 1, 24)},
        {"a place on another dock than the one clicked",
         {kBottomPanel, kSidePanel},
         Point{20, 900},
         Point{1800, 1065},
         std::nullopt,
         Point{1800, 1065},
         Rect(1800, 1050, 1, 30)},
        {"a panel that reserves no band: a place beside the pointer",
         {kBottomPanel},
         Point{900, 20},
         Point{905, 10},
         Point{1800, 1060},
         Point{900, 20},
         Rect(900, 20, 1, 1)},
    };
    for (const Case& c : cases) {
        const TrayIconPlace place = trayIconPlace(c.docks, c.told, c.pointer, c.before);
        // The point and the frame are checked apart, since a right point can still come with a
        // frame laid along the wrong axis.
        EXPECT_EQ(place.at, c.at) << c.what;
        EXPECT_EQ(place.frame, c.frame) << c.what;
    }
}

}  // namespace
}  // namespace qv
