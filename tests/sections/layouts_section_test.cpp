// The layouts section: the favourites, all built-in layouts and the custom layouts as tiles, their menus,
// runs and recordings.

#include <gtest/gtest.h>

#include "layouts/custom_layout_store.h"
#include "sections/layouts_section.h"
#include "sections_harness.h"
#include "settings/app_settings.h"

namespace qv::test {
namespace {

using panel::PopoverSection;

class LayoutsSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;
    const Uuid id = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    void addCustom(std::optional<KeyCombo> hotkey) {
        CustomLayout l;
        l.id = id;
        l.name = "Reading";
        l.slots = {Rect(0, 0, 0.3, 1), Rect(0.3, 0, 0.7, 1)};
        l.hotkey = hotkey;
        h.world.store->add(l);
    }
    std::vector<std::string> menu(const LayoutReference& r, bool inFavorites) {
        std::vector<std::string> out;
        for (const auto& n : sections::layoutTileMenu(h.sections->services(), r, inFavorites))
            out.push_back(n.divider ? "—" : (n.enabled ? n.title : n.title + " (disabled)"));
        return out;
    }
};

TEST_F(LayoutsSectionTest, TheGroupsAndTheirCounts) {
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic(), FavoriteLayoutRef::builtin(WindowLayout::threeColumns),
                                      FavoriteLayoutRef::custom(id)});
    h.open(PopoverSection::layouts);
    EXPECT_EQ(h.value({"Favorites"}), "3/9") << "a favourite whose layout is gone still counts";
    EXPECT_EQ(sections::favoriteReferences(h.sections->services()).size(), 2u);
    EXPECT_EQ(h.value({"All Layouts"}), "23");
    EXPECT_FALSE(h.has({"Custom Layouts"}));
    EXPECT_EQ(h.find({"All Layouts"})->checked, false);
    h.press({"All Layouts"});
    h.settle();
    EXPECT_EQ(h.findAll({"3 Columns"}).size(), 2u) << "a favourite shows in both groups";
    addCustom(std::nullopt);
    h.settle();
    EXPECT_EQ(h.value({"Custom Layouts"}), "1");
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::custom(*Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3399"))});
    EXPECT_FALSE(h.has({"Favorites"})) << "only a missing layout: no group";
}

TEST_F(LayoutsSectionTest, ClicksRunTheLayout) {
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    addCustom(std::nullopt);
    h.open(PopoverSection::layouts);
    h.press({"Auto"});
    h.press({"Custom Layouts"});
    h.settle();
    h.press({"Reading"});
    ASSERT_EQ(h.posted.size(), 2u);
    EXPECT_EQ(h.posted[0].userInfo, (nlohmann::json{{"action", "layoutAuto"}}));
    EXPECT_EQ(h.posted[1].name, "com.quorvane.executeCustomLayout");
    EXPECT_EQ(h.posted[1].userInfo, (nlohmann::json{{"layoutID", id.uuidString()}}));
}

TEST_F(LayoutsSectionTest, TheMenusOfEachKindOfTile) {
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    const auto columns = LayoutReference::builtin(WindowLayout::twoHorizontal);
    EXPECT_EQ(menu(columns, false), std::vector<std::string>{"Add to Favorites"});
    h.settings().setKeyboardShortcut(*sections::layoutTileAction(columns), KeyCombo{18, carbon::kControl | carbon::kOption});
    EXPECT_EQ(menu(columns, false), (std::vector<std::string>{"Add to Favorites", "—", "Clear Shortcut"}));
    EXPECT_EQ(menu(LayoutReference::automatic(), true), (std::vector<std::string>{"Move Up (disabled)", "Move Down (disabled)"}));
    addCustom(KeyCombo{40, carbon::kControl | carbon::kShift});
    EXPECT_EQ(menu(LayoutReference::custom(id), false),
              (std::vector<std::string>{"Edit Layout", "Duplicate", "—", "Add to Favorites", "—", "Clear Shortcut", "—", "Delete"}));
    std::vector<FavoriteLayoutRef> nine;
    for (size_t i = 0; i < 9; ++i) nine.push_back(FavoriteLayoutRef::builtin(allWindowLayouts()[i + 1]));
    h.settings().setUnifiedFavorites(nine);
    EXPECT_EQ(menu(columns, false), (std::vector<std::string>{"Favorites are full (max 9) (disabled)", "—", "Clear Shortcut"}));
}

TEST_F(LayoutsSectionTest, DeletingACustomLayoutAsksAndTakesItsFavouriteAlong) {
    addCustom(KeyCombo{40, carbon::kControl | carbon::kShift});
    h.settings().addFavorite(FavoriteLayoutRef::custom(id));
    const auto items = sections::layoutTileMenu(h.sections->services(), LayoutReference::custom(id), false);
    const auto del = std::find_if(items.begin(), items.end(), [](const auto& n) { return n.title == "Delete"; });
    ASSERT_NE(del, items.end());
    h.dialogs.queueAlertAnswer(1);
    del->action();
    EXPECT_TRUE(h.world.store->layout(id));
    ASSERT_EQ(h.dialogs.alerts().size(), 1u);
    EXPECT_EQ(h.dialogs.alerts()[0].messageText, "Delete \"Reading\"?");
    EXPECT_EQ(h.dialogs.alerts()[0].cancelButton, 1u) << "Escape keeps the layout";
    EXPECT_EQ(h.dialogs.alerts()[0].informativeText,
              "This layout has a hotkey assigned (⌃ ⇧ K). Deleting will unbind it.\n\nThis action cannot be undone.");
    h.dialogs.queueAlertAnswer(0);
    del->action();
    EXPECT_FALSE(h.world.store->layout(id));
    for (const auto& f : h.settings().unifiedFavorites()) EXPECT_NE(f, FavoriteLayoutRef::custom(id));
}

TEST_F(LayoutsSectionTest, ATileRecordsItsLayoutsShortcutOneAtATime) {
    addCustom(std::nullopt);
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    h.open(PopoverSection::layouts);
    h.press({"All Layouts"});
    h.press({"Custom Layouts"});
    h.settle();
    h.press({"2 Columns", "Record Shortcut"});
    EXPECT_TRUE(h.has({"2 Columns", "Shortcut Recorder"}));
    h.press({"Reading", "Record Shortcut"});
    EXPECT_FALSE(h.has({"2 Columns", "Shortcut Recorder"}));
    EXPECT_TRUE(h.has({"Reading", "Shortcut Recorder"}));
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 1);
    h.desktop.pressKey(40, eventflags::kControl | eventflags::kShift);
    EXPECT_EQ(h.world.store->layout(id)->hotkey, (KeyCombo{40, carbon::kControl | carbon::kShift}));
    EXPECT_FALSE(h.has({"Reading", "Shortcut Recorder"}));
    EXPECT_EQ(h.value({"Reading"}), "⌃ ⇧ K");
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
}

}  // namespace
}  // namespace qv::test
