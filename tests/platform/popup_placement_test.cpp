#include <gtest/gtest.h>

#include "platform/shared/popup_placement.h"

namespace qv {
namespace {

// A 1920 × 1080 monitor (bottom-left origin) and the visible frames a band on each edge leaves.
const Rect kMonitor(0, 0, 1920, 1080);

TEST(PopupPlacementTest, APopUpOpensFromTheButtonsEdgeTowardTheInsideOfTheScreen) {
    struct Case {
        const char* where;
        Rect button, visible;
        PopupEdge edge;
    };
    const Case cases[] = {
        {"menu bar", Rect(1800, 1058, 22, 22), Rect(0, 0, 1920, 1056), PopupEdge::below},
        {"top tray", Rect(1860, 1054, 24, 24), Rect(0, 0, 1920, 1054), PopupEdge::below},
        {"bottom tray", Rect(1860, 2, 24, 24), Rect(0, 26, 1920, 1054), PopupEdge::above},
        {"left tray", Rect(4, 500, 24, 24), Rect(32, 0, 1888, 1080), PopupEdge::right},
        {"right tray", Rect(1892, 500, 24, 24), Rect(0, 0, 1888, 1080), PopupEdge::left},
        // A tray that keeps no band: the nearest edge of the monitor says.
        {"unreserved bottom", Rect(900, 3, 24, 24), kMonitor, PopupEdge::above},
        {"unreserved top", Rect(900, 1053, 24, 24), kMonitor, PopupEdge::below},
        {"unreserved right", Rect(1894, 500, 24, 24), kMonitor, PopupEdge::left},
        {"unreserved top-left corner", Rect(0, 1056, 24, 24), kMonitor, PopupEdge::below},
    };
    for (const Case& c : cases) EXPECT_EQ(popupEdge(c.button, kMonitor, c.visible), c.edge) << c.where;
}

TEST(PopupPlacementTest, ThePopUpLiesWhollyInTheVisibleFrameOnTheButtonsInnerSide) {
    struct Case {
        const char* where;
        Rect button, visible;
        PopupEdge edge;
        double gap;
        bool centred;
        Rect frame;
    };
    const Size size{308, 628};
    const Case cases[] = {
        // Above a bottom tray at the right end: pushed left, its bottom on the tray's top.
        {"bottom tray", Rect(1880, 1, 24, 24), Rect(0, 26, 1920, 1054), PopupEdge::above, 0, true,
         Rect(1612, 26, 308, 628)},
        {"bottom tray, left-aligned", Rect(100, 1, 24, 24), Rect(0, 26, 1920, 1054), PopupEdge::above, 4, false,
         Rect(100, 29, 308, 628)},
        {"top tray", Rect(1880, 1056, 24, 24), Rect(0, 0, 1920, 1054), PopupEdge::below, 0, true,
         Rect(1612, 426, 308, 628)},
        {"left tray", Rect(4, 10, 24, 24), Rect(32, 0, 1888, 1080), PopupEdge::right, 0, true, Rect(32, 0, 308, 628)},
        // Its top in line with the button's would reach under the screen.
        {"right tray", Rect(1892, 500, 24, 24), Rect(0, 0, 1888, 1080), PopupEdge::left, 0, false,
         Rect(1580, 0, 308, 628)},
    };
    for (const Case& c : cases) {
        const Rect f = popupFrame(c.button, size, c.edge, c.visible, c.gap, c.centred);
        EXPECT_EQ(f, c.frame) << c.where;
        EXPECT_TRUE(c.visible.contains(f)) << c.where;
    }
}

TEST(PopupPlacementTest, APopUpTallerThanTheRoomOnItsSideIsCutToIt) {
    // A short visible frame: the pop-up keeps to it.
    const Rect visible(0, 26, 1920, 400);
    const Rect above = popupFrame(Rect(900, 1, 24, 24), Size{200, 900}, PopupEdge::above, visible, 6, false);
    EXPECT_EQ(above, Rect(900, 31, 200, 395));
    const Rect below = popupFrame(Rect(900, 300, 24, 24), Size{200, 900}, PopupEdge::below, visible, 6, false);
    EXPECT_EQ(below, Rect(900, 26, 200, 268));
    const Rect beside = popupFrame(Rect(0, 300, 24, 24), Size{200, 900}, PopupEdge::right, visible, 0, true);
    EXPECT_EQ(beside, Rect(24, 26, 200, 400));
}

}  // namespace
}  // namespace qv
