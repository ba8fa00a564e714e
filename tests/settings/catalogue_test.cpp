#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "settings/settings_enums.h"
#include "settings/shortcut_action.h"
#include "foundation/tab_bar_types.h"

namespace qv {
namespace {

using A = ShortcutAction;

TEST(ShortcutCatalogue, HasTheFixedDeclarationOrder) {
    const auto& all = allShortcutActions();
    ASSERT_EQ(all.size(), 106u);
    EXPECT_EQ(all.front(), A::centerWindow);
    EXPECT_EQ(all.back(), A::tabGoTo9);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(index(all[i]), i);
    // Landmarks the categories and layout mapping count on.
    struct Landmark {
        size_t index;
        const char* raw;
    };
    for (const Landmark& l : {Landmark{0, "centerWindow"}, Landmark{12, "hideAllAppsAllDisplays"}, Landmark{13, "tileLeft"},
                              Landmark{17, "tileCenterHalf"}, Landmark{23, "tileFirstThird"}, Landmark{59, "tileMaximizeWidth"},
                              Landmark{63, "tileMoveDown"}, Landmark{64, "moveToNextDisplay"},
                              Landmark{66, "layoutTwoHorizontal"}, Landmark{88, "layoutLeftTwoThirdsRightThirds"},
                              Landmark{89, "layoutAuto"}, Landmark{90, "showLayoutPicker"},
                              Landmark{91, "tabGroupOverlapping"}, Landmark{97, "tabGoTo1"}, Landmark{105, "tabGoTo9"}}) {
        EXPECT_STREQ(rawValue(all[l.index]), l.raw) << l.index;
    }
}

TEST(ShortcutCatalogue, RawValuesConvertBackExactly) {
    std::set<std::string> seen;
    for (A a : allShortcutActions()) {
        const std::string raw = rawValue(a);
        EXPECT_TRUE(seen.insert(raw).second) << "duplicate raw value " << raw;
        EXPECT_EQ(shortcutActionFromRaw(raw), a) << raw;
        EXPECT_EQ(localizationKey(a), "shortcut." + raw);
    }
    for (const char* bad : {"", "TileLeft", "tileleft", "tileLeft ", "layout"})
        EXPECT_FALSE(shortcutActionFromRaw(bad).has_value()) << bad;
    EXPECT_EQ(shortcutActionFromRaw("tileLeft"), A::tileLeft);
}

TEST(ShortcutCatalogue, CategoriesFollowTheIndexRanges) {
    std::map<ShortcutCategory, std::pair<size_t, size_t>> ranges;  // first and last index seen
    std::map<ShortcutCategory, size_t> counts;
    for (A a : allShortcutActions()) {
        const auto c = category(a);
        auto [it, inserted] = ranges.emplace(c, std::pair{index(a), index(a)});
        if (!inserted) it->second.second = index(a);
        ++counts[c];
    }
    EXPECT_EQ(ranges[ShortcutCategory::windowActions], (std::pair<size_t, size_t>{0, 12}));
    EXPECT_EQ(ranges[ShortcutCategory::tiling], (std::pair<size_t, size_t>{13, 63}));
    EXPECT_EQ(ranges[ShortcutCategory::displayNavigation], (std::pair<size_t, size_t>{64, 65}));
    EXPECT_EQ(ranges[ShortcutCategory::layouts], (std::pair<size_t, size_t>{66, 90}));
    EXPECT_EQ(ranges[ShortcutCategory::tabs], (std::pair<size_t, size_t>{91, 105}));
    // Contiguous: each category's count fills its range.
    for (const auto& [c, r] : ranges) EXPECT_EQ(counts[c], r.second - r.first + 1) << rawValue(c);
}

TEST(ShortcutCatalogue, TitlesSymbolsAndGlyphsOfSelectedActions) {
    struct Case {
        A action;
        const char* title;
        const char* symbol;
    };
    for (const Case& c : {
             Case{A::centerWindow, "Center Window", "rectangle.center.inset.filled"},
             Case{A::maximizeRestore, "Maximize / Restore", "rectangle.expand.vertical"},
             Case{A::restorePosition, "Restore", "arrow.uturn.backward"},
             Case{A::minimizeAllWindowsAllDisplays, "Minimize on All Displays", "display.2"},
             Case{A::tileCenterHalf, "Center Half", "rectangle.center.inset.filled"},
             Case{A::tileMoveUp, "Move Up", "arrow.up"},
             Case{A::moveToPreviousDisplay, "Move to Previous Display", "rectangle.lefthalf.inset.filled.arrow.left"},
             Case{A::layoutTwoThirdsLeft, "Layout: \u2154 Left + \u2153 Right", "rectangle.split.2x1"},
             Case{A::layoutSixGrid, "Layout: 6 Grid (3\u00D72)", "rectangle.split.3x3"},
             Case{A::layoutSixGridVertical, "Layout: 6 Grid (2\u00D73)", "rectangle.grid.2x2"},
             Case{A::layoutLeftTwoThirdsRightThirds, "Layout: \u2154 Left + 3 Right", "rectangle.split.2x1"},
             Case{A::layoutNineGrid, "Layout: 9 Grid", "square.grid.3x3"},
             Case{A::layoutAuto, "Layout: Auto", "sparkles"},
             Case{A::showLayoutPicker, "Show Layout Picker", "circle.grid.3x3"},
             Case{A::tabDisband, "Disband Tab Group", "rectangle.split.3x1"},
             Case{A::tabGoTo3, "Go to Tab 3", "rectangle.stack"},
         }) {
        EXPECT_STREQ(displayName(c.action), c.title) << rawValue(c.action);
        EXPECT_STREQ(symbolName(c.action), c.symbol) << rawValue(c.action);
    }
}

TEST(ShortcutCatalogue, LocalizedTitleFallsBackToEnglish) {
    // No interface-language manager is installed in this test program: every lookup gives its default.
    EXPECT_EQ(localizedName(A::tabGoTo3), "Go to Tab 3");
    EXPECT_EQ(localizedName(ModifierKey::option), "⌥ Option");
}

TEST(ShortcutCatalogue, SlotGlyphs) {
    auto slotOf = [](A a) -> std::optional<Rect> {
        auto g = glyph(a);
        if (!g || g->kind != SlotGlyph::Content::Kind::slot) return std::nullopt;
        return g->rects.at(0);
    };
    EXPECT_EQ(slotOf(A::centerWindow), Rect(0.132, 0.1355, 0.736, 0.729));
    EXPECT_EQ(slotOf(A::tileCenterTwoThirds), Rect(1.0 / 6, 0, 2.0 / 3, 1));
    EXPECT_EQ(slotOf(A::tileBottomRightNinth), Rect(2.0 / 3, 2.0 / 3, 1.0 / 3, 1.0 / 3));
    EXPECT_EQ(slotOf(A::tileCenterThreeFourths), Rect(0.125, 0, 0.75, 1));
    EXPECT_EQ(slotOf(A::tileMaximizeWidth), Rect(0, 0.35, 1, 0.3));
    // Every tiling action up to maximize width has a slot; the others of the first three categories none.
    for (A a : allShortcutActions()) {
        const size_t i = index(a);
        const bool slot = i == 0 || (i >= 13 && i <= 59);
        const bool layout = i >= 66 && i <= 88;
        const auto g = glyph(a);
        EXPECT_EQ(g.has_value(), slot || layout) << rawValue(a);
        if (layout) {
            ASSERT_TRUE(g.has_value());
            EXPECT_EQ(g->kind, SlotGlyph::Content::Kind::layout);
            EXPECT_EQ(g->rects, slots(*windowLayout(a))) << rawValue(a);
        }
    }
}

TEST(ShortcutCatalogue, LayoutActionsFollowTheBuiltInLayouts) {
    for (WindowLayout l : allWindowLayouts()) {
        const A action = layoutAction(l);
        EXPECT_EQ(index(action), index(l) + 66);
        EXPECT_EQ(windowLayout(action), l);
        EXPECT_TRUE(isLayoutAction(action));
        EXPECT_EQ(category(action), ShortcutCategory::layouts);
        std::string expected = rawValue(l);
        expected[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(expected[0])));
        EXPECT_EQ(std::string(rawValue(action)), "layout" + expected);
    }
    EXPECT_TRUE(isLayoutAction(A::layoutAuto));
    EXPECT_FALSE(windowLayout(A::layoutAuto).has_value());
    EXPECT_FALSE(glyph(A::layoutAuto).has_value());
    EXPECT_FALSE(isLayoutAction(A::showLayoutPicker));
    EXPECT_EQ(category(A::showLayoutPicker), ShortcutCategory::layouts);
    EXPECT_FALSE(windowLayout(A::showLayoutPicker).has_value());
    EXPECT_FALSE(glyph(A::showLayoutPicker).has_value());
    EXPECT_FALSE(isLayoutAction(A::moveToPreviousDisplay));
    EXPECT_FALSE(isLayoutAction(A::tabGroupOverlapping));
}

TEST(ShortcutCatalogue, CombinedCorner) {
    struct Case {
        A a, b;
        std::optional<A> corner;
    };
    for (const Case& c : {Case{A::tileTop, A::tileLeft, A::tileTopLeft}, Case{A::tileLeft, A::tileTop, A::tileTopLeft},
                          Case{A::tileRight, A::tileTop, A::tileTopRight}, Case{A::tileBottom, A::tileLeft, A::tileBottomLeft},
                          Case{A::tileRight, A::tileBottom, A::tileBottomRight}, Case{A::tileLeft, A::tileLeft, std::nullopt},
                          Case{A::tileLeft, A::tileRight, std::nullopt}, Case{A::tileTop, A::tileBottom, std::nullopt},
                          Case{A::tileTopLeft, A::tileBottom, std::nullopt}}) {
        EXPECT_EQ(combinedCorner(c.a, c.b), c.corner) << rawValue(c.a) << " + " << rawValue(c.b);
    }
}

TEST(ShortcutCatalogue, SwipeDownPresets) {
    EXPECT_EQ(swipeDownPresets().size(), 2u);
    EXPECT_TRUE(matchesSwipeDownPreset(A::minimizeWindow, 3));
    EXPECT_FALSE(matchesSwipeDownPreset(A::minimizeWindow, 4));
    EXPECT_TRUE(matchesSwipeDownPreset(A::minimizeAllWindows, 4));
    for (A a : allShortcutActions()) {
        EXPECT_FALSE(matchesSwipeDownPreset(a, 2));
        EXPECT_FALSE(matchesSwipeDownPreset(a, 5));
    }
}

TEST(ShortcutCatalogue, JsonCodingIsTheRawString) {
    EXPECT_EQ(nlohmann::json(A::tileLeft), nlohmann::json("tileLeft"));
    EXPECT_EQ(nlohmann::json("tabGoTo9").get<A>(), A::tabGoTo9);
    EXPECT_THROW(nlohmann::json("TileLeft").get<A>(), DecodingError);
    EXPECT_THROW(nlohmann::json(3).get<A>(), DecodingError);
}

TEST(ShortcutCategories, RawValuesAreTheEnglishTitles) {
    EXPECT_EQ(shortcutCategoryFromRaw("Display"), ShortcutCategory::displayNavigation);
    EXPECT_FALSE(shortcutCategoryFromRaw("displayNavigation").has_value());
    EXPECT_STREQ(rawValue(ShortcutCategory::windowActions), "Window Actions");
    EXPECT_STREQ(rawValue(ShortcutCategory::tabs), "Tabs");
}

TEST(TilingSubgroups, TitlesAndGlyphs) {
    EXPECT_EQ(kAllTilingSubgroups.size(), 7u);
    EXPECT_EQ(englishTitle(TilingSubgroup::halves), "Halves & Quarters");
    EXPECT_EQ(englishTitle(TilingSubgroup::move), "Nudge");
    EXPECT_EQ(localizedName(TilingSubgroup::fullScreen), "Full Screen");
    EXPECT_EQ(tilingSubgroupFromRaw("ninths"), TilingSubgroup::ninths);
    EXPECT_FALSE(tilingSubgroupFromRaw("Ninths").has_value());
    EXPECT_FALSE(glyph(TilingSubgroup::move).has_value());
    EXPECT_EQ(glyph(TilingSubgroup::fullScreen), SlotGlyph::Content::slot(Rect(0, 0, 1, 1)));
    const auto ninths = glyph(TilingSubgroup::ninths);
    ASSERT_TRUE(ninths.has_value());
    ASSERT_EQ(ninths->rects.size(), 9u);
    EXPECT_EQ(ninths->rects[5], Rect(2.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3));  // column 2, row 1
    const auto sixths = glyph(TilingSubgroup::sixths);
    ASSERT_EQ(sixths->rects.size(), 6u);
    EXPECT_EQ(sixths->rects[3], Rect(0, 0.5, 1.0 / 3, 0.5));  // bottom row starts after the top row
    const auto fourths = glyph(TilingSubgroup::fourths);
    EXPECT_EQ(fourths->rects[3], Rect(0.75, 0, 0.25, 1));
}

TEST(SettingsEnums, RawValuesAreExactCaseNames) {
    EXPECT_EQ(modifierKeyFromRaw("fn"), ModifierKey::fn);
    for (const char* bad : {"Fn", "function", ""}) EXPECT_FALSE(modifierKeyFromRaw(bad).has_value()) << bad;
    EXPECT_EQ(appearanceModeFromRaw("dark"), AppearanceMode::dark);
    EXPECT_FALSE(appearanceModeFromRaw("Dark").has_value());
    EXPECT_EQ(otherWindowsBehaviorFromRaw("hideApp"), OtherWindowsBehavior::hideApp);
    EXPECT_EQ(kAllMouseGestures[0], MouseGesture::doubleLeftClick);
    EXPECT_EQ(kAllMouseGestures[1], MouseGesture::doubleRightClick);
    EXPECT_EQ(kAllMouseGestures[2], MouseGesture::leftRightCombo);
}

TEST(TabBarTypes, RawValuesAndLimits) {
    EXPECT_EQ(tabBarPositionFromRaw("bottom"), TabBarPosition::bottom);
    for (const char* bad : {"Top", "", "TOP", " top"}) EXPECT_FALSE(tabBarPositionFromRaw(bad).has_value()) << bad;
    EXPECT_TRUE(isHorizontal(TabBarPosition::top));
    EXPECT_TRUE(isHorizontal(TabBarPosition::bottom));
    EXPECT_FALSE(isHorizontal(TabBarPosition::left));
    EXPECT_EQ(tabYellowButtonBehaviorFromRaw("keepGroupRestoreTogether"), TabYellowButtonBehavior::keepGroupRestoreTogether);
    EXPECT_FALSE(tabYellowButtonBehaviorFromRaw("minimizeanddisband").has_value());
    EXPECT_EQ(tabDisbandPlacementFromRaw("restoreOriginal"), TabDisbandPlacement::restoreOriginal);
    EXPECT_FALSE(tabDisbandPlacementFromRaw("Cascade").has_value());
    for (auto p : kAllTabBarPositions) EXPECT_EQ(tabBarPositionFromRaw(rawValue(p)), p);
    for (auto b : kAllTabYellowButtonBehaviors) EXPECT_EQ(tabYellowButtonBehaviorFromRaw(rawValue(b)), b);
    for (auto p : kAllTabDisbandPlacements) EXPECT_EQ(tabDisbandPlacementFromRaw(rawValue(p)), p);
    EXPECT_NE((TabBarLimit{ResizeEdge::top, 100.0}), (TabBarLimit{ResizeEdge::top, 100.5}));
    EXPECT_EQ((TabBarLimit{ResizeEdge::left, 3.0}), (TabBarLimit{ResizeEdge::left, 3.0}));
}

TEST(SettingsEnums, EnglishTitles) {
    EXPECT_EQ(englishTitle(ModifierKey::shift), "⇧ Shift");
    EXPECT_EQ(englishTitle(ModifierKey::fn), "🌐 Function");
    EXPECT_EQ(englishTitle(ModifierKey::command), "⌘ Command");
    EXPECT_EQ(englishTitle(TrackpadTriggerMode::click), "Double Click");
    EXPECT_EQ(englishTitle(OtherWindowsBehavior::doNothing), "Do nothing");
    EXPECT_EQ(englishTitle(MouseGesture::leftRightCombo), "Left + Right Click");
    EXPECT_EQ(localizedName(AppearanceMode::light), "Light");
}

TEST(SettingsEnums, ModifierMasks) {
    EXPECT_EQ(eventModifierMask({ModifierKey::option}), 0x80000u);
    EXPECT_EQ(eventModifierMask({ModifierKey::control, ModifierKey::option}), 0xC0000u);
    EXPECT_EQ(eventModifierMask({ModifierKey::shift, ModifierKey::fn, ModifierKey::control, ModifierKey::option,
                                 ModifierKey::command}),
              0x20000u | 0x800000u | 0x40000u | 0x80000u | 0x100000u);
    EXPECT_EQ(eventModifierMask({}), 0u);
}

TEST(SettingsEnums, JsonCodedEnumsRefuseOtherStrings) {
    EXPECT_EQ(nlohmann::json("click").get<TrackpadTriggerMode>(), TrackpadTriggerMode::click);
    EXPECT_THROW(nlohmann::json("Click").get<TrackpadTriggerMode>(), DecodingError);
    EXPECT_EQ(nlohmann::json(MouseGesture::doubleRightClick), nlohmann::json("doubleRightClick"));
    EXPECT_THROW(nlohmann::json("minimise").get<OtherWindowsBehavior>(), DecodingError);
}

}  // namespace
}  // namespace qv
