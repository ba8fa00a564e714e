// The one rule both kinds of press on X11 (a grabbed one and a raw one) count clicks by: the same button
// again within half a second and within 4 pixels of the press before, the pointer kept within them.

#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/x11_pointer.h"

namespace qv::x11 {
namespace {

TEST(X11ClickCounter, ASecondPressCountsOnlyWithinHalfASecondAndFourPixelsWithTheSameButton) {
    struct Case {
        const char* name;
        uint8_t button;
        Point at;
        double after;  // seconds after the first press
        int64_t count;
    };
    const Case cases[] = {
        {"close and soon", 1, {103, 203}, 0.3, 2},   {"half a second later", 1, {100, 200}, 0.5, 1},
        {"4 pixels across", 1, {104, 200}, 0.1, 1},  {"4 pixels down", 1, {100, 196}, 0.1, 1},
        {"the other button", 3, {100, 200}, 0.1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickCounter clicks;
        ASSERT_EQ(clicks.press(1, {100, 200}, 10.0), 1);
        EXPECT_EQ(clicks.press(c.button, c.at, 10.0 + c.after), c.count);
        // The release carries the count of its press.
        EXPECT_EQ(clicks.count(), c.count);
    }
}

TEST(X11ClickCounter, EachPressIsMeasuredFromThePressBeforeIt) {
    ClickCounter clicks;
    EXPECT_EQ(clicks.press(1, {50, 50}, 1.0), 1);
    EXPECT_EQ(clicks.press(1, {52, 51}, 1.4), 2);
    // Within the rule of the second press, though 0.8 s and 5 pixels from the first.
    EXPECT_EQ(clicks.press(1, {55, 51}, 1.8), 3);
    // A slow press starts again.
    EXPECT_EQ(clicks.press(1, {55, 51}, 2.4), 1);
}

// A modifier drag released and the next one begun at the spot where the first was grabbed: two drags, not
// a double click (which would run the double click's action on the window instead of moving it).
TEST(X11ClickCounter, APressThatDraggedBeginsNoSeries) {
    struct Case {
        const char* name;
        std::vector<Point> between;  // where the pointer went after the first press
        int64_t count;               // of the second press, at the first one's spot
    };
    const Case cases[] = {
        {"kept still", {}, 2},
        {"a hand's tremble", {{102, 201}, {101, 203}}, 2},
        {"released away", {{300, 290}}, 1},
        {"dragged away and back", {{160, 230}, {101, 200}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickCounter clicks;
        ASSERT_EQ(clicks.press(1, {100, 200}, 10.0), 1);
        for (Point p : c.between) clicks.moved(p);
        EXPECT_EQ(clicks.press(1, {100, 200}, 10.3), c.count);
    }
}

}  // namespace
}  // namespace qv::x11
