/*
 * Checks how slots, given as fractions of a target rectangle, are counted as undersized and turned
 * when that helps. Each table case runs both functions on the same slots and target, so the count
 * and the chosen orientation are tested together. A separate test follows three slots through the
 * swap of axes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "windows/slot_orientation.h"

using qv::Rect;

TEST(SlotOrientation, Cases) {
    const double third = 1.0 / 3;
    const std::vector<Rect> halves = {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)};
    const std::vector<Rect> rows = {Rect(0, 0, 1, 0.5), Rect(0, 0.5, 1, 0.5)};
    const std::vector<Rect> columns = {Rect(0, 0, third, 1), Rect(third, 0, third, 1), Rect(2 * third, 0, third, 1)};
    const std::vector<Rect> columnRows = {Rect(0, 0, 1, third), Rect(0, third, 1, third), Rect(0, 2 * third, 1, third)};
    struct Case {
        const char* name;
        std::vector<Rect> slots;
        Rect target;
        int undersized;
        std::vector<Rect> expected;
    };
    // A slot is undersized below 400 wide or 300 high. Halves on 700 x 1200 are 350 wide, so both
    // count; as rows they are 700 x 600 and neither does. On 900 x 800 columns are 300 wide and
    // rows 266.7 high: three undersized either way, and the given layout stays.
    const Case cases[] = {
        {"empty layout", {}, Rect(0, 0, 700, 1200), 0, {}},
        {"halves on a tall target become rows", halves, Rect(0, 0, 700, 1200), 2, rows},
        {"three columns on a square become rows", columns, Rect(0, 0, 900, 900), 3, columnRows},
        {"a tie keeps the columns", columns, Rect(0, 0, 900, 800), 3, columns},
        {"nothing undersized: unchanged", halves, Rect(0, 0, 1600, 900), 0, halves},
        {"exactly 400 x 300 is not undersized",
         {Rect(0, 0, 0.5, 0.5)},
         Rect(100, 100, 800, 600),
         0,
         {Rect(0, 0, 0.5, 0.5)}},
        {"more undersized when turned: unchanged",
         {Rect(0, 0, 1, 0.4)},
         Rect(0, 0, 1000, 800),
         0,
         {Rect(0, 0, 1, 0.4)}},
        {"399.9 wide is undersized", {Rect(0, 0, 0.3999, 1)}, Rect(0, 0, 1000, 1000), 1, {Rect(0, 0, 1, 0.3999)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qv::countUndersizedSlots(c.slots, c.target), c.undersized) << c.name;
        EXPECT_EQ(qv::bestOrientedSlots(c.slots, c.target), c.expected) << c.name;
    }
}

TEST(SlotOrientation, TransposeKeepsOrderAndValues) {
    const std::vector<Rect> slots = {Rect(0, 0, 0.25, 1), Rect(0.25, 0, 0.25, 1), Rect(0.5, 0, 0.5, 0.5)};
    // At this size the first two slots are 250 wide; turned, they are 1000 x 500, and the count
    // drops from 2 to 0.
    const auto turned = qv::bestOrientedSlots(slots, Rect(0, 0, 1000, 2000));
    ASSERT_EQ(turned.size(), 3u);
    EXPECT_EQ(turned[0], Rect(0, 0, 1, 0.25));
    EXPECT_EQ(turned[1], Rect(0, 0.25, 1, 0.25));
    EXPECT_EQ(turned[2], Rect(0, 0.5, 0.5, 0.5));
}
