#include <gtest/gtest.h>

#include "platform/shared/tray_icon_place.h"

namespace qv {
namespace {

// A 1920 × 1080 screen, y down: a panel along the bottom, one along the left side.
const Rect kBottomPanel(0, 1050, 1920, 30);
const Rect kSidePanel(0, 0, 40, 1050);

TEST(TrayIconPlaceTest, TheIconLiesAcrossTheDockThatHoldsWhereItWasFoundAndThePointerCountsOnlyOnADock) {
    struct Case {
        const char* what;
        std::vector<Rect> docks;
        std::optional<Point> told;
        Point pointer;
        std::optional<Point> before;
        Point at;
        Rect frame;
    };
    const Case cases[] = {
        {"a click the host tells, the pointer gone", {kBottomPanel}, Point{1800, 1060}, Point{300, 700}, std::nullopt,
         Point{1800, 1060}, Rect(1800, 1050, 1, 30)},
        {"a click on a side panel", {kBottomPanel, kSidePanel}, Point{20, 900}, Point{20, 900}, std::nullopt,
         Point{20, 900}, Rect(0, 900, 40, 1)},
        {"a menu opened by a click: the pointer on the panel", {kBottomPanel}, std::nullopt, Point{1750, 1065},
         Point{1800, 1060}, Point{1750, 1065}, Rect(1750, 1050, 1, 30)},
        {"a menu opened by a key: where the last click found it", {kBottomPanel}, std::nullopt, Point{300, 700},
         Point{1800, 1060}, Point{1800, 1060}, Rect(1800, 1050, 1, 30)},
        {"a menu opened by a key before any click: the panel's far end", {kBottomPanel}, std::nullopt, Point{300, 700},
         std::nullopt, Point{1919, 1065}, Rect(1919, 1050, 1, 30)},
        {"the same along a side", {kSidePanel}, std::nullopt, Point{300, 700}, std::nullopt, Point{20, 1049},
         Rect(0, 1049, 40, 1)},
        {"no docks to tell: the pointer", {}, std::nullopt, Point{300, 700}, Point{1800, 1060}, Point{300, 700},
         Rect(300, 700, 1, 1)},
        {"told a place no dock holds", {kBottomPanel}, Point{900, 20}, Point{300, 700}, std::nullopt, Point{900, 20},
         Rect(900, 20, 1, 1)},
    };
    for (const Case& c : cases) {
        const TrayIconPlace place = trayIconPlace(c.docks, c.told, c.pointer, c.before);
        EXPECT_EQ(place.at, c.at) << c.what;
        EXPECT_EQ(place.frame, c.frame) << c.what;
    }
}

}  // namespace
}  // namespace qv
