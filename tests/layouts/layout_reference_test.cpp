/*
 * Checks that a layout reference, be it built-in, custom or automatic, gives the right names,
 * slots and rotation order, and that it works as a value. The custom cases go through a store held
 * by the fixture: a test adds a layout, keeps its id and has the reference look that id up again.
 * Name shortening and the built-in slot orders are also tested alone, without a store.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "layouts/custom_layout_store.h"
#include "layouts/layout_reference.h"
#include "settings/shortcut_action.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using R = LayoutReference;
using W = WindowLayout;

class LayoutReferenceTest : public ::testing::Test {
protected:
    // Stores a layout under a fresh random id and returns the record, so that a test can refer to
    // it by id even when its name is empty.
    CustomLayout addLayout(const std::string& name, std::vector<Rect> slots) {
        CustomLayout l{Uuid::random(), name, std::move(slots), false, std::nullopt, Date{1}, Date{1}};
        store.add(l);
        return l;
    }
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 1.0; }};
};

TEST_F(LayoutReferenceTest, Names) {
    EXPECT_EQ(R::builtin(W::fourColumns).displayName(store), "Layout: 4 Columns");
    EXPECT_EQ(R::builtin(W::fourColumns).shortDisplayName(store), "4 Columns");
    EXPECT_EQ(R::builtin(W::twoThirdsLeft).shortDisplayName(store), "\u2154 Left + \u2153 Right");
    for (W l : allWindowLayouts()) EXPECT_EQ(R::builtin(l).displayName(store), displayName(layoutAction(l)));

    const auto named = addLayout("Work: left", {Rect(0, 0, 1, 1)});
    EXPECT_EQ(R::custom(named.id).displayName(store), "Work: left");
    EXPECT_EQ(R::custom(named.id).shortDisplayName(store), "Work: left");  // custom names keep their colon
    // An empty name is returned as it is. The fallback name is for an id the store doesn't hold,
    // as the next two checks show.
    const auto unnamed = addLayout("", {Rect(0, 0, 1, 1)});
    EXPECT_EQ(R::custom(unnamed.id).displayName(store), "");
    EXPECT_EQ(R::custom(Uuid::random()).displayName(store), "Custom Layout");
    EXPECT_EQ(R::custom(Uuid::random()).shortDisplayName(store), "Custom Layout");
    EXPECT_EQ(R::automatic().displayName(store), "Auto");
    EXPECT_EQ(R::automatic().shortDisplayName(store), "Auto");
}

TEST(ShortenedLayoutName, CutsAfterTheFirstColon) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // A full-width colon cuts as well as an ASCII one, and only the first colon counts: "a: b: c"
    // gives "b: c". Tabs, ideographic spaces and no-break spaces are trimmed from the rest, but a
    // newline stays. If nothing is left after trimming, the whole name comes back unchanged.
    for (const Case& c : {Case{"Layout: 4 Columns", "4 Columns"}, Case{"布局\uFF1A 4 列", "4 列"},
                          Case{"Layout:\t 2 Rows \t", "2 Rows"}, Case{"Layout 2 Rows", "Layout 2 Rows"},
                          Case{"Layout:", "Layout:"}, Case{"Layout:   ", "Layout:   "}, Case{"a: b: c", "b: c"},
                          Case{"Layout:\u3000Wide\u00A0", "Wide"}, Case{"Layout: x\n", "x\n"}, Case{"", ""}}) {
        EXPECT_EQ(shortenedLayoutName(c.name), c.expected) << c.name;
    }
}

TEST_F(LayoutReferenceTest, SlotsAndRotationOrder) {
    EXPECT_EQ(R::builtin(W::fourGrid).slots(store), slots(W::fourGrid));
    EXPECT_FALSE(R::automatic().slots(store).has_value());
    EXPECT_FALSE(R::automatic().slotOrder(store).has_value());
    const Uuid gone = Uuid::random();
    EXPECT_FALSE(R::custom(gone).slots(store).has_value());
    EXPECT_FALSE(R::custom(gone).slotOrder(store).has_value());

    // A built-in layout with three slots keeps its fixed order; a custom layout of the same shape is ordered
    // by angle.
    EXPECT_EQ(R::builtin(W::threeLeftWide).slotOrder(store), (std::vector<int>{0, 1, 2}));
    const auto same = addLayout("Same", slots(W::threeLeftWide));
    EXPECT_EQ(R::custom(same.id).slots(store), slots(W::threeLeftWide));
    // The same cycle as the built-in order, 0 to 1 to 2 and back to 0, but begun at slot 1.
    EXPECT_EQ(R::custom(same.id).slotOrder(store), (std::vector<int>{1, 2, 0}));
}

TEST(BuiltinSlotOrder, FixedClockwiseTablesAndIdentity) {
    // Each list gives slot indices in the order they are visited: nineGrid goes round eight slots
    // and ends at 4. A layout absent from the map must have the plain order 0, 1, 2 and so on.
    const std::map<W, std::vector<int>> fixed = {{W::threeRightWide, {0, 2, 1}},
                                                 {W::fourGrid, {0, 1, 3, 2}},
                                                 {W::threeRowsTopWide, {0, 2, 1}},
                                                 {W::threeRowsBottomWide, {0, 1, 2}},
                                                 {W::sixGrid, {0, 1, 2, 5, 4, 3}},
                                                 {W::sixGridVertical, {0, 1, 3, 5, 4, 2}},
                                                 {W::leftHalfRightThirds, {0, 1, 2, 3}},
                                                 {W::rightHalfLeftThirds, {0, 3, 2, 1}},
                                                 {W::topHalfBottomThirds, {0, 3, 2, 1}},
                                                 {W::bottomHalfTopThirds, {0, 1, 2, 3}},
                                                 {W::nineGrid, {0, 1, 2, 5, 8, 7, 6, 3, 4}},
                                                 {W::leftTwoThirdsRightThirds, {0, 1, 2, 3}}};
    for (W l : allWindowLayouts()) {
        const auto order = builtinSlotOrder(l);
        // Checked first, because the identity loop below runs over the order itself and would pass
        // one that is too short.
        ASSERT_EQ(order.size(), slots(l).size()) << rawValue(l);
        if (auto it = fixed.find(l); it != fixed.end()) {
            EXPECT_EQ(order, it->second) << rawValue(l);
        } else {
            for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], static_cast<int>(i)) << rawValue(l);
        }
    }
}

TEST(LayoutReferenceValue, EqualityHashingAndFavourites) {
    const Uuid id = Uuid::random();
    EXPECT_EQ(R::custom(id), R::custom(id));
    EXPECT_NE(R::custom(id), R::custom(Uuid::random()));
    EXPECT_NE(R::builtin(W::fourGrid), R::builtin(W::sixGrid));
    EXPECT_NE(R::automatic(), R::custom(id));
    std::unordered_set<R> set{R::builtin(W::fourGrid), R::builtin(W::fourGrid), R::custom(id), R::automatic()};
    EXPECT_EQ(set.size(), 3u);
    for (const R& r : {R::builtin(W::nineGrid), R::custom(id), R::automatic()})
        EXPECT_EQ(toLayoutReference(toFavoriteLayoutRef(r)), r);
    // The round trip above would also pass if both conversions changed the id in matching ways, so
    // one direction is pinned here.
    EXPECT_EQ(toFavoriteLayoutRef(R::custom(id)), FavoriteLayoutRef::custom(id));
}

}  // namespace
}  // namespace qv
