/*
 * Pins down the fixed tables behind the settings: the shortcut actions with their order, names,
 * titles, symbols and glyphs, and the smaller enumerations. The position of an action is the
 * shared thread, since categories, glyphs and the mapping to window layouts are all checked
 * against index ranges. Inserting an action in the middle therefore shifts many expectations at
 * once. Raw strings are checked in both directions, because a stored name must find its way back
 * to the same value, and near misses must be refused. The tests share no mutable state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "settings/settings_enums.h"
#include "settings/shortcut_action.h"
#include "foundation/tab_bar_types.h"

namespace qv {
namespace {

using A = ShortcutAction;

// Three things are held together: the number of actions, the agreement between index() and the
// position in the list, and the names at chosen positions.
TEST(ShortcutCatalogue, HasTheFixedDeclarationOrder) {
    const auto& all = allShortcutActions();
    // An ASSERT, because the landmarks below index the list up to 105, which a shorter list could
    // not answer.
    ASSERT_EQ(all.size(), 106u);
    EXPECT_EQ(all.front(), A::centerWindow);
    EXPECT_EQ(all.back(), A::tabGoTo9);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(index(all[i]), i);
    // Landmarks the categories and layout mapping count on.
    struct Landmark {
        size_t index;
        const char* raw;
    };
    // Mostly the edges of blocks: 12 and 13 separate window actions from tiling, 63 and 64 tiling
    // from display moves, 88 and 89 the fixed layouts from the automatic one, 90 and 91 layouts
    // from tabs. A new action in front of any of these moves it and fails here with the index
    // printed.
    for (const Landmark& l :
         {Landmark{0, "centerWindow"}, Landmark{12, "hideAllAppsAllDisplays"}, Landmark{13, "tileLeft"},
          Landmark{17, "tileCenterHalf"}, Landmark{23, "tileFirstThird"}, Landmark{59, "tileMaximizeWidth"},
          Landmark{63, "tileMoveDown"}, Landmark{64, "moveToNextDisplay"}, Landmark{66, "layoutTwoHorizontal"},
          Landmark{88, "layoutLeftTwoThirdsRightThirds"}, Landmark{89, "layoutAuto"}, Landmark{90, "showLayoutPicker"},
          Landmark{91, "tabGroupOverlapping"}, Landmark{97, "tabGoTo1"}, Landmark{105, "tabGoTo9"}}) {
        // Compares the characters; a plain equality check on two C strings would compare pointers.
        EXPECT_STREQ(rawValue(all[l.index]), l.raw) << l.index;
    }
}

// Raw names must be unique as well as reversible: with two actions sharing one name, the lookup
// could return only one of them.
TEST(ShortcutCatalogue, RawValuesConvertBackExactly) {
    std::set<std::string> seen;
    for (A a : allShortcutActions()) {
        const std::string raw = rawValue(a);
        // insert() reports false in the second member of its result when the name was already
        // present, which is how a duplicate is found.
        EXPECT_TRUE(seen.insert(raw).second) << "duplicate raw value " << raw;
        EXPECT_EQ(shortcutActionFromRaw(raw), a) << raw;
        EXPECT_EQ(localizationKey(a), "shortcut." + raw);
    }
    // Each string is close to a real name in a different way: empty, wrong first letter, all lower
    // case, trailing space, and a bare prefix. The lookup neither trims nor folds case nor matches
    // partially.
    for (const char* bad : {"", "TileLeft", "tileleft", "tileLeft ", "layout"})
        EXPECT_FALSE(shortcutActionFromRaw(bad).has_value()) << bad;
    EXPECT_EQ(shortcutActionFromRaw("tileLeft"), A::tileLeft);
}

// Walks the actions in index order and records where each category begins and ends, then compares
// with the expected blocks.
TEST(ShortcutCatalogue, CategoriesFollowTheIndexRanges) {
    std::map<ShortcutCategory, std::pair<size_t, size_t>> ranges;  // first and last index seen
    // Needed next to the ranges, since first and last alone cannot show a gap: a category seen
    // only at 13 and 63 would have the right ends but a count of 2 where 51 is due.
    std::map<ShortcutCategory, size_t> counts;
    for (A a : allShortcutActions()) {
        const auto c = category(a);
        // The first action of a category sets both ends of its range. For later ones emplace()
        // changes nothing and returns the existing entry, of which only the last index is moved.
        // This relies on the list being walked in rising index order.
        auto [it, inserted] = ranges.emplace(c, std::pair{index(a), index(a)});
        if (!inserted) it->second.second = index(a);
        ++counts[c];
    }
    // The five blocks hold 13, 51, 2, 25 and 15 actions, which adds up to the 106 of the whole
    // list, so no action falls outside them. A category that never occurred would read as {0, 0}
    // through operator[] and fail for all five expected ranges.
    EXPECT_EQ(ranges[ShortcutCategory::windowActions], (std::pair<size_t, size_t>{0, 12}));
    EXPECT_EQ(ranges[ShortcutCategory::tiling], (std::pair<size_t, size_t>{13, 63}));
    EXPECT_EQ(ranges[ShortcutCategory::displayNavigation], (std::pair<size_t, size_t>{64, 65}));
    EXPECT_EQ(ranges[ShortcutCategory::layouts], (std::pair<size_t, size_t>{66, 90}));
    EXPECT_EQ(ranges[ShortcutCategory::tabs], (std::pair<size_t, size_t>{91, 105}));
    // Contiguous: each category's count fills its range.
    for (const auto& [c, r] : ranges) EXPECT_EQ(counts[c], r.second - r.first + 1) << rawValue(c);
}

// Every action's title, symbol and (for the first three categories) glyph rectangle, row by row.
TEST(ShortcutCatalogue, EveryRowsTitleSymbolAndGlyph) {
    // One expected line of the catalogue. Rows must stand in declaration order, because the loop
    // below takes the row number as the expected index.
    struct Row {
        A action;
        const char* title;
        const char* symbol;
        // Position and size as fractions of the whole area, as x, y, width and height. Without a
        // value, no glyph is expected, but this is checked only for the rows up to index 65.
        std::optional<Rect> slot;
    };
    // Fractions are written as 1.0 / 3 and not 1 / 3, which would be integer division and give 0.
    // The second third starts at 1.0 / 3 and the last at 2.0 / 3, both with a width of 1.0 / 3.
    // Centered slots start at half of what is left over: for two thirds that is (1 - 2/3) / 2 =
    // 1/6.
    const Row rows[] = {
        {A::centerWindow, "Center Window", "rectangle.center.inset.filled", Rect(0.132, 0.1355, 0.736, 0.729)},
        {A::maximizeRestore, "Maximize / Restore", "rectangle.expand.vertical", std::nullopt},
        {A::makeLarger, "Make Larger", "arrow.up.left.and.arrow.down.right", std::nullopt},
        {A::makeSmaller, "Make Smaller", "arrow.down.right.and.arrow.up.left", std::nullopt},
        {A::almostMaximize, "Almost Maximize", "arrow.down.forward.and.arrow.up.backward", std::nullopt},
        {A::customResize, "Custom Resize", "aspectratio", std::nullopt},
        {A::restorePosition, "Restore", "arrow.uturn.backward", std::nullopt},
        {A::minimizeWindow, "Minimize", "minus.rectangle", std::nullopt},
        {A::hideApp, "Hide App", "eye.slash", std::nullopt},
        {A::minimizeAllWindows, "Minimize All Windows", "rectangle.stack", std::nullopt},
        {A::hideAllApps, "Hide All Apps", "eye.slash.fill", std::nullopt},
        {A::minimizeAllWindowsAllDisplays, "Minimize on All Displays", "display.2", std::nullopt},
        {A::hideAllAppsAllDisplays, "Hide on All Displays", "eye.slash.circle.fill", std::nullopt},
        {A::tileLeft, "Tile Left Half", "rectangle.lefthalf.filled", Rect(0, 0, 1.0 / 2, 1)},
        {A::tileRight, "Tile Right Half", "rectangle.righthalf.filled", Rect(1.0 / 2, 0, 1.0 / 2, 1)},
        {A::tileTop, "Tile Top Half", "rectangle.tophalf.filled", Rect(0, 0, 1, 1.0 / 2)},
        {A::tileBottom, "Tile Bottom Half", "rectangle.bottomhalf.filled", Rect(0, 1.0 / 2, 1, 1.0 / 2)},
        {A::tileCenterHalf, "Center Half", "rectangle.center.inset.filled", Rect(1.0 / 4, 0, 1.0 / 2, 1)},
        {A::tileTopLeft, "Tile Top Left", "rectangle.inset.topleft.filled", Rect(0, 0, 1.0 / 2, 1.0 / 2)},
        {A::tileTopRight, "Tile Top Right", "rectangle.inset.topright.filled", Rect(1.0 / 2, 0, 1.0 / 2, 1.0 / 2)},
        {A::tileBottomLeft, "Tile Bottom Left", "rectangle.inset.bottomleft.filled",
         Rect(0, 1.0 / 2, 1.0 / 2, 1.0 / 2)},
        {A::tileBottomRight, "Tile Bottom Right", "rectangle.inset.bottomright.filled",
         Rect(1.0 / 2, 1.0 / 2, 1.0 / 2, 1.0 / 2)},
        {A::tileFullScreen, "Tile Full Screen", "rectangle.fill", Rect(0, 0, 1, 1)},
        {A::tileFirstThird, "First Third", "rectangle.leadingthird.inset.filled", Rect(0, 0, 1.0 / 3, 1)},
        {A::tileCenterThird, "Center Third", "rectangle.center.inset.filled", Rect(1.0 / 3, 0, 1.0 / 3, 1)},
        {A::tileLastThird, "Last Third", "rectangle.trailingthird.inset.filled", Rect(2.0 / 3, 0, 1.0 / 3, 1)},
        {A::tileFirstTwoThirds, "First Two Thirds", "rectangle.leadinghalf.inset.filled", Rect(0, 0, 2.0 / 3, 1)},
        {A::tileCenterTwoThirds, "Center Two Thirds", "rectangle.center.inset.filled", Rect(1.0 / 6, 0, 2.0 / 3, 1)},
        {A::tileLastTwoThirds, "Last Two Thirds", "rectangle.trailinghalf.inset.filled", Rect(1.0 / 3, 0, 2.0 / 3, 1)},
        {A::tileFirstFourth, "First Fourth", "rectangle.leadingthird.inset.filled", Rect(0, 0, 1.0 / 4, 1)},
        {A::tileSecondFourth, "Second Fourth", "rectangle.center.inset.filled", Rect(1.0 / 4, 0, 1.0 / 4, 1)},
        {A::tileThirdFourth, "Third Fourth", "rectangle.center.inset.filled", Rect(1.0 / 2, 0, 1.0 / 4, 1)},
        {A::tileLastFourth, "Last Fourth", "rectangle.trailingthird.inset.filled", Rect(3.0 / 4, 0, 1.0 / 4, 1)},
        {A::tileFirstThreeFourths, "First Three Fourths", "rectangle.leadinghalf.inset.filled", Rect(0, 0, 3.0 / 4, 1)},
        {A::tileCenterThreeFourths, "Center Three Fourths", "rectangle.center.inset.filled",
         Rect(1.0 / 8, 0, 3.0 / 4, 1)},
        {A::tileLastThreeFourths, "Last Three Fourths", "rectangle.trailinghalf.inset.filled",
         Rect(1.0 / 4, 0, 3.0 / 4, 1)},
        {A::tileTopLeftSixth, "Top Left Sixth", "rectangle.inset.topleft.filled", Rect(0, 0, 1.0 / 3, 1.0 / 2)},
        {A::tileTopCenterSixth, "Top Center Sixth", "rectangle.tophalf.filled", Rect(1.0 / 3, 0, 1.0 / 3, 1.0 / 2)},
        {A::tileTopRightSixth, "Top Right Sixth", "rectangle.inset.topright.filled",
         Rect(2.0 / 3, 0, 1.0 / 3, 1.0 / 2)},
        {A::tileBottomLeftSixth, "Bottom Left Sixth", "rectangle.inset.bottomleft.filled",
         Rect(0, 1.0 / 2, 1.0 / 3, 1.0 / 2)},
        {A::tileBottomCenterSixth, "Bottom Center Sixth", "rectangle.bottomhalf.filled",
         Rect(1.0 / 3, 1.0 / 2, 1.0 / 3, 1.0 / 2)},
        {A::tileBottomRightSixth, "Bottom Right Sixth", "rectangle.inset.bottomright.filled",
         Rect(2.0 / 3, 1.0 / 2, 1.0 / 3, 1.0 / 2)},
        {A::tileTopLeftNinth, "Top Left Ninth", "rectangle.inset.topleft.filled", Rect(0, 0, 1.0 / 3, 1.0 / 3)},
        {A::tileTopCenterNinth, "Top Center Ninth", "rectangle.tophalf.filled", Rect(1.0 / 3, 0, 1.0 / 3, 1.0 / 3)},
        {A::tileTopRightNinth, "Top Right Ninth", "rectangle.inset.topright.filled",
         Rect(2.0 / 3, 0, 1.0 / 3, 1.0 / 3)},
        {A::tileMiddleLeftNinth, "Middle Left Ninth", "rectangle.lefthalf.filled", Rect(0, 1.0 / 3, 1.0 / 3, 1.0 / 3)},
        {A::tileCenterNinth, "Center Ninth", "rectangle.center.inset.filled", Rect(1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3)},
        {A::tileMiddleRightNinth, "Middle Right Ninth", "rectangle.righthalf.filled",
         Rect(2.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3)},
        {A::tileBottomLeftNinth, "Bottom Left Ninth", "rectangle.inset.bottomleft.filled",
         Rect(0, 2.0 / 3, 1.0 / 3, 1.0 / 3)},
        {A::tileBottomCenterNinth, "Bottom Center Ninth", "rectangle.bottomhalf.filled",
         Rect(1.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3)},
        {A::tileBottomRightNinth, "Bottom Right Ninth", "rectangle.inset.bottomright.filled",
         Rect(2.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3)},
        {A::tileTopLeftBlock, "Top Left Block", "rectangle.inset.topleft.filled", Rect(0, 0, 2.0 / 3, 2.0 / 3)},
        {A::tileTopRightBlock, "Top Right Block", "rectangle.inset.topright.filled",
         Rect(1.0 / 3, 0, 2.0 / 3, 2.0 / 3)},
        {A::tileBottomLeftBlock, "Bottom Left Block", "rectangle.inset.bottomleft.filled",
         Rect(0, 1.0 / 3, 2.0 / 3, 2.0 / 3)},
        {A::tileBottomRightBlock, "Bottom Right Block", "rectangle.inset.bottomright.filled",
         Rect(1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3)},
        {A::tileTopRowThird, "Top Row Third", "rectangle.tophalf.filled", Rect(0, 0, 1, 1.0 / 3)},
        {A::tileMiddleRowThird, "Middle Row Third", "rectangle.center.inset.filled", Rect(0, 1.0 / 3, 1, 1.0 / 3)},
        {A::tileBottomRowThird, "Bottom Row Third", "rectangle.bottomhalf.filled", Rect(0, 2.0 / 3, 1, 1.0 / 3)},
        {A::tileMaximizeHeight, "Maximize Height", "arrow.up.and.down", Rect(0.35, 0, 0.3, 1)},
        {A::tileMaximizeWidth, "Maximize Width", "arrow.left.and.right", Rect(0, 0.35, 1, 0.3)},
        {A::tileMoveLeft, "Move Left", "arrow.left", std::nullopt},
        {A::tileMoveRight, "Move Right", "arrow.right", std::nullopt},
        {A::tileMoveUp, "Move Up", "arrow.up", std::nullopt},
        {A::tileMoveDown, "Move Down", "arrow.down", std::nullopt},
        {A::moveToNextDisplay, "Move to Next Display", "rectangle.righthalf.inset.filled.arrow.right", std::nullopt},
        {A::moveToPreviousDisplay, "Move to Previous Display", "rectangle.lefthalf.inset.filled.arrow.left",
         std::nullopt},
        {A::layoutTwoHorizontal, "Layout: 2 Columns", "rectangle.split.2x1", std::nullopt},
        {A::layoutTwoVertical, "Layout: 2 Rows", "rectangle.split.1x2", std::nullopt},
        {A::layoutThreeLeftWide, "Layout: Left Wide + 2 Right", "rectangle.split.2x1", std::nullopt},
        {A::layoutThreeRightWide, "Layout: 2 Left + Right Wide", "rectangle.split.2x1", std::nullopt},
        {A::layoutThreeColumns, "Layout: 3 Columns", "rectangle.split.3x1", std::nullopt},
        {A::layoutThreeRows, "Layout: 3 Rows", "rectangle.split.1x2", std::nullopt},
        {A::layoutFourGrid, "Layout: 4 Grid", "rectangle.split.2x2", std::nullopt},
        {A::layoutTwoThirdsLeft, "Layout: \u2154 Left + \u2153 Right", "rectangle.split.2x1", std::nullopt},
        {A::layoutTwoThirdsRight, "Layout: \u2153 Left + \u2154 Right", "rectangle.split.2x1", std::nullopt},
        {A::layoutFiveColumns, "Layout: 5 Columns", "rectangle.split.3x1", std::nullopt},
        {A::layoutFiveRows, "Layout: 5 Rows", "rectangle.split.1x2", std::nullopt},
        {A::layoutCenterFocus, "Layout: Center Focus", "rectangle.split.3x1", std::nullopt},
        {A::layoutThreeRowsTopWide, "Layout: Top Wide + 2 Bottom", "rectangle.split.1x2", std::nullopt},
        {A::layoutThreeRowsBottomWide, "Layout: 2 Top + Bottom Wide", "rectangle.split.1x2", std::nullopt},
        {A::layoutFourColumns, "Layout: 4 Columns", "rectangle.split.3x1", std::nullopt},
        {A::layoutSixGrid, "Layout: 6 Grid (3\u00D72)", "rectangle.split.3x3", std::nullopt},
        {A::layoutSixGridVertical, "Layout: 6 Grid (2\u00D73)", "rectangle.grid.2x2", std::nullopt},
        {A::layoutLeftHalfRightThirds, "Layout: Left + 3 Right", "rectangle.split.2x1", std::nullopt},
        {A::layoutRightHalfLeftThirds, "Layout: 3 Left + Right", "rectangle.split.2x1", std::nullopt},
        {A::layoutTopHalfBottomThirds, "Layout: Top + 3 Bottom", "rectangle.split.1x2", std::nullopt},
        {A::layoutBottomHalfTopThirds, "Layout: 3 Top + Bottom", "rectangle.split.1x2", std::nullopt},
        {A::layoutNineGrid, "Layout: 9 Grid", "square.grid.3x3", std::nullopt},
        {A::layoutLeftTwoThirdsRightThirds, "Layout: \u2154 Left + 3 Right", "rectangle.split.2x1", std::nullopt},
        {A::layoutAuto, "Layout: Auto", "sparkles", std::nullopt},
        {A::showLayoutPicker, "Show Layout Picker", "circle.grid.3x3", std::nullopt},
        {A::tabGroupOverlapping, "Group Overlapping Windows", "rectangle.stack.badge.plus", std::nullopt},
        {A::tabNext, "Next Tab", "arrow.right.to.line.compact", std::nullopt},
        {A::tabPrev, "Previous Tab", "arrow.left.to.line.compact", std::nullopt},
        {A::tabClose, "Close Tab", "xmark", std::nullopt},
        {A::tabDetach, "Detach Tab", "rectangle.portrait.and.arrow.right", std::nullopt},
        {A::tabDisband, "Disband Tab Group", "rectangle.split.3x1", std::nullopt},
        {A::tabGoTo1, "Go to Tab 1", "rectangle.stack", std::nullopt},
        {A::tabGoTo2, "Go to Tab 2", "rectangle.stack", std::nullopt},
        {A::tabGoTo3, "Go to Tab 3", "rectangle.stack", std::nullopt},
        {A::tabGoTo4, "Go to Tab 4", "rectangle.stack", std::nullopt},
        {A::tabGoTo5, "Go to Tab 5", "rectangle.stack", std::nullopt},
        {A::tabGoTo6, "Go to Tab 6", "rectangle.stack", std::nullopt},
        {A::tabGoTo7, "Go to Tab 7", "rectangle.stack", std::nullopt},
        {A::tabGoTo8, "Go to Tab 8", "rectangle.stack", std::nullopt},
        {A::tabGoTo9, "Go to Tab 9", "rectangle.stack", std::nullopt},
    };
    // Guards against an action that was added to the catalogue without a row here; the loop alone
    // runs over the rows and would not notice it.
    ASSERT_EQ(std::size(rows), allShortcutActions().size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        // Adds the name of the action to each failure in this round, which would otherwise show
        // only a loop line shared by 106 rows.
        SCOPED_TRACE(rawValue(r.action));
        // Catches a row in the wrong place as well as a changed enumeration.
        EXPECT_EQ(index(r.action), i);
        EXPECT_STREQ(displayName(r.action), r.title);
        EXPECT_STREQ(symbolName(r.action), r.symbol);
        // 65 is the last index of the display category. The rest of the rows carry no slot even
        // though the fixed layouts do have glyphs, so comparing them here would fail.
        if (i > 65) continue;  // layouts and tabs: SlotGlyphs checks them against the built-in layouts
        const auto g = glyph(r.action);
        // Both sides must agree on whether there is a glyph at all. Once they do, the skip below
        // leaves only rows where both the glyph and the expected slot may be dereferenced.
        ASSERT_EQ(g.has_value(), r.slot.has_value());
        if (!g) continue;
        EXPECT_EQ(g->kind, SlotGlyph::Content::Kind::slot);
        // Exactly one rectangle belongs to a slot glyph, and the size has to hold before the first
        // element is read.
        ASSERT_EQ(g->rects.size(), 1u);
        EXPECT_EQ(g->rects[0], *r.slot);
    }
}

// Checks the fallback for two types, an action and a modifier key, because each has its own
// overload of localizedName.
TEST(ShortcutCatalogue, LocalizedTitleFallsBackToEnglish) {
    // No interface-language manager is installed in this test program: every lookup gives its default.
    EXPECT_EQ(localizedName(A::tabGoTo3), "Go to Tab 3");
    EXPECT_EQ(localizedName(ModifierKey::option), "⌥ Option");
}

// States as index rules what the row table states one by one, and adds the comparison of layout
// glyphs with the layouts themselves.
TEST(ShortcutCatalogue, SlotGlyphs) {
    // Gives no value both for an action without a glyph and for one whose glyph shows a layout, so
    // a wrong kind fails the comparisons below instead of passing as a slot. at(0) throws on an
    // empty list of rectangles.
    auto slotOf = [](A a) -> std::optional<Rect> {
        auto g = glyph(a);
        if (!g || g->kind != SlotGlyph::Content::Kind::slot) return std::nullopt;
        return g->rects.at(0);
    };
    EXPECT_EQ(slotOf(A::centerWindow), Rect(0.132, 0.1355, 0.736, 0.729));
    EXPECT_EQ(slotOf(A::tileCenterTwoThirds), Rect(1.0 / 6, 0, 2.0 / 3, 1));
    EXPECT_EQ(slotOf(A::tileBottomRightNinth), Rect(2.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3));
    // Written in decimals on purpose of comparison with the 1.0 / 8 and 3.0 / 4 of the row table:
    // (1 - 0.75) / 2 = 0.125, and these fractions are exact in binary.
    EXPECT_EQ(slotOf(A::tileCenterThreeFourths), Rect(0.125, 0, 0.75, 1));
    EXPECT_EQ(slotOf(A::tileMaximizeWidth), Rect(0, 0.35, 1, 0.3));
    // Every tiling action up to maximize width has a slot; the others of the first three categories none.
    for (A a : allShortcutActions()) {
        const size_t i = index(a);
        // Index 0 is the centering action, the one window action with a slot. Tiling runs to 63,
        // but 60 to 63 are the four moves, which have no target area to draw and so end the range
        // at 59.
        const bool slot = i == 0 || (i >= 13 && i <= 59);
        // Ends at 88, before the automatic layout at 89 and the picker at 90; both belong to the
        // layouts category but have no fixed rectangles.
        const bool layout = i >= 66 && i <= 88;
        const auto g = glyph(a);
        EXPECT_EQ(g.has_value(), slot || layout) << rawValue(a);
        if (layout) {
            // Stops before the glyph is dereferenced, because the EXPECT above lets the test go on
            // after a mismatch.
            ASSERT_TRUE(g.has_value());
            EXPECT_EQ(g->kind, SlotGlyph::Content::Kind::layout);
            // The glyph must show the very slots of the layout the action stands for, so the
            // picture in the catalogue cannot drift from the real arrangement.
            EXPECT_EQ(g->rects, slots(*windowLayout(a))) << rawValue(a);
        }
    }
}

// The enumeration of layouts and the block of layout actions run in parallel, and every layout is
// checked in both directions. A layout added to one of them alone breaks the pairing.
TEST(ShortcutCatalogue, LayoutActionsFollowTheBuiltInLayouts) {
    for (WindowLayout l : allWindowLayouts()) {
        const A action = layoutAction(l);
        // 66 is where the layout actions begin: the layout with index 0 pairs with action 66, and
        // one with index 22 would pair with action 88.
        EXPECT_EQ(index(action), index(l) + 66);
        EXPECT_EQ(windowLayout(action), l);
        EXPECT_TRUE(isLayoutAction(action));
        EXPECT_EQ(category(action), ShortcutCategory::layouts);
        // Builds the action's name from the layout's: "twoHorizontal" becomes "TwoHorizontal" and,
        // with the prefix, "layoutTwoHorizontal". A new layout has to follow this naming in both
        // enumerations.
        std::string expected = rawValue(l);
        // The cast to unsigned char is required by toupper(), whose behavior is undefined for
        // negative values other than EOF, and plain char may be signed.
        expected[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(expected[0])));
        EXPECT_EQ(std::string(rawValue(action)), "layout" + expected);
    }
    // The automatic layout counts as a layout action although it maps to no fixed layout, so
    // isLayoutAction() being true does not allow windowLayout() to be dereferenced unchecked.
    EXPECT_TRUE(isLayoutAction(A::layoutAuto));
    EXPECT_FALSE(windowLayout(A::layoutAuto).has_value());
    EXPECT_FALSE(glyph(A::layoutAuto).has_value());
    // The picker shares the category but is no layout action; the category therefore cannot stand
    // in for isLayoutAction().
    EXPECT_FALSE(isLayoutAction(A::showLayoutPicker));
    EXPECT_EQ(category(A::showLayoutPicker), ShortcutCategory::layouts);
    EXPECT_FALSE(windowLayout(A::showLayoutPicker).has_value());
    EXPECT_FALSE(glyph(A::showLayoutPicker).has_value());
    // The neighbors just outside the layouts category, at index 65 and 91, which an off-by-one in
    // the range check would let in.
    EXPECT_FALSE(isLayoutAction(A::moveToPreviousDisplay));
    EXPECT_FALSE(isLayoutAction(A::tabGroupOverlapping));
}

// Two halves make a corner only when one is horizontal and the other vertical.
TEST(ShortcutCatalogue, CombinedCorner) {
    struct Case {
        A a, b;
        std::optional<A> corner;
    };
    // Top with left is tried both ways round to show that order does not matter. The same half
    // twice, two opposite halves, and a pair that already contains a corner all give no result.
    for (const Case& c :
         {Case{A::tileTop, A::tileLeft, A::tileTopLeft}, Case{A::tileLeft, A::tileTop, A::tileTopLeft},
          Case{A::tileRight, A::tileTop, A::tileTopRight}, Case{A::tileBottom, A::tileLeft, A::tileBottomLeft},
          Case{A::tileRight, A::tileBottom, A::tileBottomRight}, Case{A::tileLeft, A::tileLeft, std::nullopt},
          Case{A::tileLeft, A::tileRight, std::nullopt}, Case{A::tileTop, A::tileBottom, std::nullopt},
          Case{A::tileTopLeft, A::tileBottom, std::nullopt}}) {
        EXPECT_EQ(combinedCorner(c.a, c.b), c.corner) << rawValue(c.a) << " + " << rawValue(c.b);
    }
}

// A preset ties an action to a number, and both must match: minimizing one window belongs to 3 and
// not to 4.
TEST(ShortcutCatalogue, SwipeDownPresets) {
    EXPECT_EQ(swipeDownPresets().size(), 2u);
    EXPECT_TRUE(matchesSwipeDownPreset(A::minimizeWindow, 3));
    EXPECT_FALSE(matchesSwipeDownPreset(A::minimizeWindow, 4));
    EXPECT_TRUE(matchesSwipeDownPreset(A::minimizeAllWindows, 4));
    // No action at all may match for 2 or 5, the numbers on either side of the two presets,
    // whatever the action is.
    for (A a : allShortcutActions()) {
        EXPECT_FALSE(matchesSwipeDownPreset(a, 2));
        EXPECT_FALSE(matchesSwipeDownPreset(a, 5));
    }
}

// Decoding is stricter than shortcutActionFromRaw(): where that returns no value, get() throws.
// Both a string in the wrong case and a value that is no string end in the same DecodingError, so
// a caller has one type to catch.
TEST(ShortcutCatalogue, JsonCodingIsTheRawString) {
    EXPECT_EQ(nlohmann::json(A::tileLeft), nlohmann::json("tileLeft"));
    EXPECT_EQ(nlohmann::json("tabGoTo9").get<A>(), A::tabGoTo9);
    EXPECT_THROW(nlohmann::json("TileLeft").get<A>(), DecodingError);
    EXPECT_THROW(nlohmann::json(3).get<A>(), DecodingError);
}

// Unlike the actions, a category's raw value is its visible English title and not the name in the
// code: "Display" is accepted and "displayNavigation" is not. Rewording such a title therefore
// changes the raw value too.
TEST(ShortcutCategories, RawValuesAreTheEnglishTitles) {
    EXPECT_EQ(shortcutCategoryFromRaw("Display"), ShortcutCategory::displayNavigation);
    EXPECT_FALSE(shortcutCategoryFromRaw("displayNavigation").has_value());
    EXPECT_STREQ(rawValue(ShortcutCategory::windowActions), "Window Actions");
    EXPECT_STREQ(rawValue(ShortcutCategory::tabs), "Tabs");
}

// Here the title and the raw value are separate again: "ninths" in lower case is the raw form, and
// the title may differ freely from the name, as with move and "Nudge".
TEST(TilingSubgroups, TitlesAndGlyphs) {
    EXPECT_EQ(kAllTilingSubgroups.size(), 7u);
    EXPECT_EQ(englishTitle(TilingSubgroup::halves), "Halves & Quarters");
    EXPECT_EQ(englishTitle(TilingSubgroup::move), "Nudge");
    EXPECT_EQ(localizedName(TilingSubgroup::fullScreen), "Full Screen");
    EXPECT_EQ(tilingSubgroupFromRaw("ninths"), TilingSubgroup::ninths);
    EXPECT_FALSE(tilingSubgroupFromRaw("Ninths").has_value());
    // Moving has no target area, so this subgroup has no glyph, just as the four move actions have
    // none.
    EXPECT_FALSE(glyph(TilingSubgroup::move).has_value());
    EXPECT_EQ(glyph(TilingSubgroup::fullScreen), SlotGlyph::Content::slot(Rect(0, 0, 1, 1)));
    const auto ninths = glyph(TilingSubgroup::ninths);
    ASSERT_TRUE(ninths.has_value());
    // Nine rectangles are listed row by row, so the position is row * 3 + column; position 5 is 1
    // * 3 + 2.
    ASSERT_EQ(ninths->rects.size(), 9u);
    EXPECT_EQ(ninths->rects[5], Rect(2.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3));  // column 2, row 1
    const auto sixths = glyph(TilingSubgroup::sixths);
    // Three columns by two rows: positions 0 to 2 form the top row, and position 3 begins the
    // second at half the height.
    ASSERT_EQ(sixths->rects.size(), 6u);
    EXPECT_EQ(sixths->rects[3], Rect(0, 0.5, 1.0 / 3, 0.5));  // bottom row starts after the top row
    const auto fourths = glyph(TilingSubgroup::fourths);
    // Fourths are four full-height columns, so position 3 starts at 3 * 0.25 = 0.75.
    EXPECT_EQ(fourths->rects[3], Rect(0.75, 0, 0.25, 1));
}

// The lookups are case-sensitive and know only the name used in the code, not the title shown to
// the user.
TEST(SettingsEnums, RawValuesAreExactCaseNames) {
    EXPECT_EQ(modifierKeyFromRaw("fn"), ModifierKey::fn);
    // "function" is refused although the title of this key reads "Function".
    for (const char* bad : {"Fn", "function", ""}) EXPECT_FALSE(modifierKeyFromRaw(bad).has_value()) << bad;
    EXPECT_EQ(appearanceModeFromRaw("dark"), AppearanceMode::dark);
    EXPECT_FALSE(appearanceModeFromRaw("Dark").has_value());
    EXPECT_EQ(otherWindowsBehaviorFromRaw("hideApp"), OtherWindowsBehavior::hideApp);
    // The position in the array is checked as well as the content, so code that lists the gestures
    // by position keeps its order.
    EXPECT_EQ(kAllMouseGestures[0], MouseGesture::doubleLeftClick);
    EXPECT_EQ(kAllMouseGestures[1], MouseGesture::doubleRightClick);
    EXPECT_EQ(kAllMouseGestures[2], MouseGesture::leftRightCombo);
}

// Covers the three string-coded enumerations of the tab bar and the equality of limits.
TEST(TabBarTypes, RawValuesAndLimits) {
    EXPECT_EQ(tabBarPositionFromRaw("bottom"), TabBarPosition::bottom);
    for (const char* bad : {"Top", "", "TOP", " top"}) EXPECT_FALSE(tabBarPositionFromRaw(bad).has_value()) << bad;
    EXPECT_TRUE(isHorizontal(TabBarPosition::top));
    EXPECT_TRUE(isHorizontal(TabBarPosition::bottom));
    EXPECT_FALSE(isHorizontal(TabBarPosition::left));
    EXPECT_EQ(tabYellowButtonBehaviorFromRaw("keepGroupRestoreTogether"),
              TabYellowButtonBehavior::keepGroupRestoreTogether);
    EXPECT_FALSE(tabYellowButtonBehaviorFromRaw("minimizeanddisband").has_value());
    EXPECT_EQ(tabDisbandPlacementFromRaw("restoreOriginal"), TabDisbandPlacement::restoreOriginal);
    EXPECT_FALSE(tabDisbandPlacementFromRaw("Cascade").has_value());
    // These three loops run over the full arrays, so a value added there without a matching raw
    // name fails without a new line in the test.
    for (auto p : kAllTabBarPositions) EXPECT_EQ(tabBarPositionFromRaw(rawValue(p)), p);
    for (auto b : kAllTabYellowButtonBehaviors) EXPECT_EQ(tabYellowButtonBehaviorFromRaw(rawValue(b)), b);
    for (auto p : kAllTabDisbandPlacements) EXPECT_EQ(tabDisbandPlacementFromRaw(rawValue(p)), p);
    // Same edge, different coordinate: equality must look at the coordinate too and must not round
    // away half a point. The extra parentheses keep the comma inside the braces from splitting the
    // macro's arguments.
    EXPECT_NE((TabBarLimit{ResizeEdge::top, 100.0}), (TabBarLimit{ResizeEdge::top, 100.5}));
    EXPECT_EQ((TabBarLimit{ResizeEdge::left, 3.0}), (TabBarLimit{ResizeEdge::left, 3.0}));
}

// Titles are for display and may differ from the raw values: fn reads "Function", and the trigger
// stored as "click" reads "Double Click".
TEST(SettingsEnums, EnglishTitles) {
    EXPECT_EQ(englishTitle(ModifierKey::shift), "⇧ Shift");
    EXPECT_EQ(englishTitle(ModifierKey::fn), "🌐 Function");
    EXPECT_EQ(englishTitle(ModifierKey::command), "⌘ Command");
    EXPECT_EQ(englishTitle(TrackpadTriggerMode::click), "Double Click");
    EXPECT_EQ(englishTitle(OtherWindowsBehavior::doNothing), "Do nothing");
    EXPECT_EQ(englishTitle(MouseGesture::leftRightCombo), "Left + Right Click");
    EXPECT_EQ(localizedName(AppearanceMode::light), "Light");
}

// Each key contributes one bit, and the mask is their union.
TEST(SettingsEnums, ModifierMasks) {
    EXPECT_EQ(eventModifierMask({ModifierKey::option}), 0x80000u);
    // 0x40000 for control and 0x80000 for option combine to 0xC0000.
    EXPECT_EQ(eventModifierMask({ModifierKey::control, ModifierKey::option}), 0xC0000u);
    // All five keys, deliberately out of numeric order. The bits are distinct, so the union is
    // 0x9E0000 and no key hides another.
    EXPECT_EQ(eventModifierMask({ModifierKey::shift, ModifierKey::fn, ModifierKey::control, ModifierKey::option,
                                 ModifierKey::command}),
              0x20000u | 0x800000u | 0x40000u | 0x80000u | 0x100000u);
    // No keys give an empty mask, with no default filled in; the default sets are applied when
    // settings are loaded.
    EXPECT_EQ(eventModifierMask({}), 0u);
}

// In JSON a wrong string throws instead of falling back to a default, which differs from the
// loading of single stored options, where an unknown trigger mode such as "Click" quietly becomes
// "tap".
TEST(SettingsEnums, JsonCodedEnumsRefuseOtherStrings) {
    EXPECT_EQ(nlohmann::json("click").get<TrackpadTriggerMode>(), TrackpadTriggerMode::click);
    EXPECT_THROW(nlohmann::json("Click").get<TrackpadTriggerMode>(), DecodingError);
    EXPECT_EQ(nlohmann::json(MouseGesture::doubleRightClick), nlohmann::json("doubleRightClick"));
    EXPECT_THROW(nlohmann::json("minimise").get<OtherWindowsBehavior>(), DecodingError);
}

}  // namespace
}  // namespace qv
