// The layouts section: the favourites, all built-in layouts and the custom layouts as tiles, their menus,
// runs and recordings.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "layouts/custom_layout_store.h"
#include "panel/theme_palette.h"
#include "platform/keyboard_layout.h"
#include "sections/layouts_section.h"
#include "sections_harness.h"
#include "settings/app_settings.h"
#include "settings/localization.h"
#include "test_paths.h"

namespace qv::test {
namespace {

using panel::PopoverSection;

// Exercises the layouts section from its tiles down to the notifications, settings and stored
// layouts they change. Most checks go through the harness, which finds controls by name, moves a
// simulated pointer and records what is posted and drawn. Tile menus are built straight from the
// services, without opening the section. Two tests use a whole panel instead, because they depend
// on real coordinates and on keyboard focus. Groups have to be opened before their tiles can be
// found, and a tile without a shortcut offers its placeholder only under the pointer or with the
// focus.
class LayoutsSectionTest : public ::testing::Test {
protected:
    SectionsHarness h;
    // Fixed, so that a favourite can refer to the custom layout before it is stored, or without
    // its ever being stored.
    const Uuid id = *Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    // Stores a layout of two full-height slots in fractions of the area: the first is 0.3 wide,
    // the second starts at 0.3 and is 0.7 wide, so together they fill it. Passing nullopt gives a
    // layout without a shortcut.
    void addCustom(std::optional<KeyCombo> hotkey) {
        CustomLayout l;
        l.id = id;
        l.name = "Reading";
        l.slots = {Rect(0, 0, 0.3, 1), Rect(0.3, 0, 0.7, 1)};
        l.hotkey = hotkey;
        h.world.store->add(l);
    }
    // The pointer over the middle of the one tile of that name.
    void hover(const std::string& tile) {
        // ASSERT_TRUE leaves only this helper when the tile is missing; the test itself goes on,
        // with a failure recorded and the pointer unmoved.
        const auto e = h.find({tile});
        ASSERT_TRUE(e) << tile;
        h.body->mouseMoved(Point{e->frame.midX(), e->frame.midY()});
    }
    // The drawn commands of one kind at a corner radius.
    std::vector<DrawCommand> drawn(DrawCommand::Kind kind, double radius, ColorScheme scheme = kLightScheme) const {
        // The radius serves as the tag that tells shapes apart, compared exactly: the tests use 12
        // for a tile's background and 5 for the placeholder's outline.
        std::vector<DrawCommand> out;
        for (const DrawCommand& c : h.frame(scheme))
            if (c.kind == kind && c.radius == radius) out.push_back(c);
        return out;
    }
    // Flattens a tile's menu to its titles, marking disabled items with a suffix. The suffix is
    // added here, so it stays English when the titles are translated.
    std::vector<std::string> menu(const LayoutReference& r, bool inFavorites) {
        std::vector<std::string> out;
        for (const auto& n : sections::layoutTileMenu(h.sections->services(), r, inFavorites))
            out.push_back(n.divider ? "—" : (n.enabled ? n.title : n.title + " (disabled)"));
        return out;
    }
};

TEST_F(LayoutsSectionTest, TheGroupsAndTheirCounts) {
    // The custom layout is not in the store yet. Its reference counts towards the 3 of 9, but only
    // the other two resolve to layouts, hence the 2 below.
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic(),
                                      FavoriteLayoutRef::builtin(WindowLayout::threeColumns),
                                      FavoriteLayoutRef::custom(id)});
    h.open(PopoverSection::layouts);
    EXPECT_EQ(h.value({"Favorites"}), "3 of 9 favorites") << "a favourite whose layout is gone still counts";
    EXPECT_EQ(sections::favoriteReferences(h.sections->services()).size(), 2u);
    EXPECT_EQ(h.value({"All Layouts"}), "23 layouts");
    EXPECT_FALSE(h.has({"Custom Layouts"}));
    EXPECT_EQ(h.find({"All Layouts"})->checked, false);
    h.press({"All Layouts"});
    h.settle();
    EXPECT_EQ(h.findAll({"3 Columns"}).size(), 2u) << "a favourite shows in both groups";
    // Added while the section is open: the custom group, absent until now, has to appear by
    // itself.
    addCustom(std::nullopt);
    h.settle();
    EXPECT_EQ(h.value({"Custom Layouts"}), "1 layout");
    // This id ends in 99, not 01, so it matches nothing in the store although a custom layout
    // exists by now.
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::custom(*Uuid::parse("3F2504E0-4F89-41D3-9A0C-0305E82C3399"))});
    EXPECT_FALSE(h.has({"Favorites"})) << "only a missing layout: no group";
}

TEST_F(LayoutsSectionTest, ClicksRunTheLayout) {
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    addCustom(std::nullopt);
    h.open(PopoverSection::layouts);
    h.press({"Auto"});
    // "Reading" is no favourite, so its tile can be reached only through this group.
    h.press({"Custom Layouts"});
    h.settle();
    h.press({"Reading"});
    ASSERT_EQ(h.posted.size(), 2u);
    // The two kinds of tile post different payloads: a built-in layout sends its action's name, a
    // custom one sends its id under a notification name of its own.
    EXPECT_EQ(h.posted[0].payload, NotificationPayload(notice::Action{"layoutAuto"}));
    EXPECT_EQ(h.posted[1].name, "com.quorvane.executeCustomLayout");
    EXPECT_EQ(h.posted[1].payload, NotificationPayload(notice::Layout{id.uuidString()}));
}

TEST_F(LayoutsSectionTest, TheMenusOfEachKindOfTile) {
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    const auto columns = LayoutReference::builtin(WindowLayout::twoHorizontal);
    EXPECT_EQ(menu(columns, false), std::vector<std::string>{"Add to Favorites"});
    // The shortcut of a built-in layout is kept in the settings under the tile's action, whereas a
    // custom layout carries its own in the store. "Clear Shortcut" and its divider appear only
    // once there is one.
    h.settings().setKeyboardShortcut(*sections::layoutTileAction(columns),
                                     KeyCombo{18, carbon::kControl | carbon::kOption});
    EXPECT_EQ(menu(columns, false), (std::vector<std::string>{"Add to Favorites", "—", "Clear Shortcut"}));
    // As the sole favourite it is both first and last, so neither move is possible.
    EXPECT_EQ(menu(LayoutReference::automatic(), true),
              (std::vector<std::string>{"Move Up (disabled)", "Move Down (disabled)"}));
    addCustom(KeyCombo{40, carbon::kControl | carbon::kShift});
    EXPECT_EQ(menu(LayoutReference::custom(id), false),
              (std::vector<std::string>{"Edit Layout", "Duplicate", "—", "Add to Favorites", "—", "Clear Shortcut", "—",
                                        "Delete"}));
    std::vector<FavoriteLayoutRef> nine;
    // Takes entries 1 to 9 of the list and leaves out entry 0, which gives nine favourites, the
    // maximum. Adding is then replaced by a disabled notice, while "Clear Shortcut" stays.
    for (size_t i = 0; i < 9; ++i) nine.push_back(FavoriteLayoutRef::builtin(allWindowLayouts()[i + 1]));
    h.settings().setUnifiedFavorites(nine);
    EXPECT_EQ(menu(columns, false),
              (std::vector<std::string>{"Favorites are full (max 9) (disabled)", "—", "Clear Shortcut"}));
}

TEST_F(LayoutsSectionTest, DeletingACustomLayoutAsksAndTakesItsFavouriteAlong) {
    addCustom(KeyCombo{40, carbon::kControl | carbon::kShift});
    h.settings().addFavorite(FavoriteLayoutRef::custom(id));
    // Kept in a variable for the whole test, because the iterator found next points into it and
    // its action is run twice.
    const auto items = sections::layoutTileMenu(h.sections->services(), LayoutReference::custom(id), false);
    const auto del = std::find_if(items.begin(), items.end(), [](const auto& n) { return n.title == "Delete"; });
    ASSERT_NE(del, items.end());
    // The answer is queued before the action runs, as the alert takes it during the call. Button 1
    // cancels, so the layout must survive; button 0, queued later, deletes.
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
    // The favourite has to go with the layout; a leftover reference would still count towards the
    // limit of nine.
    for (const auto& f : h.settings().unifiedFavorites()) EXPECT_NE(f, FavoriteLayoutRef::custom(id));
}

TEST_F(LayoutsSectionTest, ATileRecordsItsLayoutsShortcutOneAtATime) {
    addCustom(std::nullopt);
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    h.open(PopoverSection::layouts);
    h.press({"All Layouts"});
    h.press({"Custom Layouts"});
    h.settle();
    // Neither tile has a shortcut, so the pointer must be over it before "Record Shortcut" exists
    // to be pressed.
    hover("2 Columns");
    h.press({"2 Columns", "Record Shortcut"});
    EXPECT_TRUE(h.has({"2 Columns", "Shortcut Recorder"}));
    hover("Reading");
    // Starting here has to end the recording on "2 Columns". The session count of 1 below shows
    // that the first session was closed and not merely hidden.
    h.press({"Reading", "Record Shortcut"});
    EXPECT_FALSE(h.has({"2 Columns", "Shortcut Recorder"}));
    EXPECT_TRUE(h.has({"Reading", "Shortcut Recorder"}));
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 1);
    // The key arrives with event flags, but the stored combination uses Carbon modifiers, so the
    // next check also covers the conversion.
    h.desktop.pressKey(40, eventflags::kControl | eventflags::kShift);
    EXPECT_EQ(h.world.store->layout(id)->hotkey, (KeyCombo{40, carbon::kControl | carbon::kShift}));
    EXPECT_FALSE(h.has({"Reading", "Shortcut Recorder"}));
    EXPECT_EQ(h.value({"Reading"}), "⌃ ⇧ K");
    EXPECT_EQ(h.hotkeys->recordingSessionCount(), 0);
}

TEST_F(LayoutsSectionTest, ATileShowsItsBackgroundAndPlaceholderOnlyUnderThePointer) {
    // With "Auto" as the only favourite, "2 Columns" has a single tile, in "All Layouts", and
    // looking it up by name is unambiguous.
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    h.open(PopoverSection::layouts);
    h.press({"All Layouts"});
    h.settle();
    // Taken before the pointer arrives; the background drawn later must cover exactly this frame.
    const Rect tile = h.find({"2 Columns"})->frame;
    EXPECT_TRUE(drawn(DrawCommand::Kind::fillRoundedRect, 12).empty());
    EXPECT_FALSE(h.has({"2 Columns", "Record Shortcut"})) << "nothing to click where nothing shows";

    for (const ColorScheme scheme : {kLightScheme, kDarkScheme}) {
        hover("2 Columns");
        const auto fills = drawn(DrawCommand::Kind::fillRoundedRect, 12, scheme);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].rect, tile);
        EXPECT_EQ(fills[0].color, panel::themeHoverFill(scheme).toColor());
        // The placeholder: 22 × 13, centred in the 14-pt shortcut row at the tile's foot; its outline a
        // 0.75-pt line in 2-pt dashes 2 pt apart, in the separator colour at 0.55 of the scheme's opacity;
        // a semibold 8-pt plus in the secondary label colour in its middle.
        const auto placeholder = h.find({"2 Columns", "Record Shortcut"});
        ASSERT_TRUE(placeholder);
        // The shortcut row's middle lies 70 below the tile's top. Half the placeholder's height is
        // 6.5, so it runs from 63.5 to 76.5, and half its width, 11, is taken off the tile's
        // middle.
        EXPECT_EQ(placeholder->frame, Rect(tile.midX() - 11, tile.minY() + 70 - 6.5, 22, 13));
        const auto dashes = drawn(DrawCommand::Kind::strokeRoundedRect, 5, scheme);
        ASSERT_EQ(dashes.size(), 1u);
        EXPECT_EQ(dashes[0].rect, placeholder->frame);
        EXPECT_TRUE(dashes[0].isDashed());
        EXPECT_EQ(dashes[0].dash, (std::array<double, 2>{2, 2}));
        EXPECT_EQ(dashes[0].lineWidth, 0.75);
        // In the light scheme the outline's factor is 0.72 × 0.55 = 0.396, in the dark one 0.8 ×
        // 0.55 = 0.44.
        const double schemeOpacity = scheme.dark ? 0.8 : 0.72;
        EXPECT_EQ(dashes[0].color, panel::separatorColor(scheme).faded(schemeOpacity * 0.55).toColor());
        int pluses = 0;
        // Counted and not just found, so that a second plus anywhere in the frame fails the test.
        for (const DrawCommand& c : h.frame(scheme)) {
            if (c.kind != DrawCommand::Kind::symbol || c.text != "plus") continue;
            ++pluses;
            EXPECT_EQ(c.rect, placeholder->frame);
            EXPECT_EQ(c.fontSize, 8);
            EXPECT_EQ(c.fontWeight, panel::themeWeightSemibold);
            EXPECT_EQ(c.color, panel::secondaryLabelColor(scheme).toColor());
        }
        EXPECT_EQ(pluses, 1);
        // Takes the pointer away so that the next scheme, and the checks after the loop, start
        // from a tile at rest.
        h.body->mouseMoved(std::nullopt);
    }
    EXPECT_TRUE(drawn(DrawCommand::Kind::fillRoundedRect, 12).empty());
    EXPECT_FALSE(h.has({"2 Columns", "Record Shortcut"}));
    EXPECT_TRUE(drawn(DrawCommand::Kind::strokeRoundedRect, 5).empty());

    // A click on the placeholder records and runs nothing; the background stays while the tile records.
    hover("2 Columns");
    ASSERT_TRUE(h.press({"2 Columns", "Record Shortcut"}));
    // With the pointer gone, only the recording can keep the background drawn.
    h.body->mouseMoved(std::nullopt);
    EXPECT_TRUE(h.has({"2 Columns", "Shortcut Recorder"}));
    EXPECT_EQ(drawn(DrawCommand::Kind::fillRoundedRect, 12).size(), 1u);
    EXPECT_TRUE(h.posted.empty());
}

TEST_F(LayoutsSectionTest, TheMiniatureBrightensUnderThePointer) {
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic()});
    h.open(PopoverSection::layouts);
    h.press({"All Layouts"});
    h.settle();
    // The miniature's strokes and fills are the drawing in the label colour; their alpha tells its opacity.
    const auto glyphAlpha = [this] {
        const Rect tile = h.find({"2 Columns"})->frame;
        double alpha = 0;
        for (const DrawCommand& c : h.frame())
            if (c.kind != DrawCommand::Kind::text && tile.contains(Point{c.rect.midX(), c.rect.midY()}) &&
                c.rect.maxY() <= tile.minY() + 5 + 28 + 0.5 && c.radius != 12)
                alpha = std::max(alpha, c.color.alpha());
        return alpha;
    };
    const double dim = glyphAlpha();
    hover("2 Columns");
    // The opacity is read after settling, so that a value still on its way is not measured.
    h.settle();
    const double bright = glyphAlpha();
    // The full change is 0.95 / 0.68, about 1.4 times, so a factor of 1.3 leaves some room yet
    // still fails if the glyph does not brighten.
    EXPECT_GT(bright, dim * 1.3) << "0.68 → 0.95";
    h.body->mouseMoved(std::nullopt);
    h.settle();
    EXPECT_DOUBLE_EQ(glyphAlpha(), dim);
}

// The shortcut chip is as wide as its text, and all of it records: the frame that draws it is the frame
// that takes the click.
TEST_F(LayoutsSectionTest, AClickAnywhereOnADrawnChipRecordsAndNeverAppliesTheLayout) {
    const auto columns = LayoutReference::builtin(WindowLayout::twoHorizontal);
    // Four modifiers make the text long enough for the chip to exceed 44 points, which the click
    // near its left end depends on.
    const KeyCombo combo{125, carbon::kControl | carbon::kOption | carbon::kShift | carbon::kCommand};
    // The clicks here go to a panel by coordinates. It has its own harness, so settings and posted
    // notifications are read from p.h and not from the fixture's h.
    SectionsPanel p;
    p.h.settings().setKeyboardShortcut(*sections::layoutTileAction(columns), combo);
    p.open(PopoverSection::layouts);
    const Rect allLayouts = p.find("All Layouts")->frame;
    p.view->mouseDown(PointerPress(Point{allLayouts.midX(), allLayouts.midY()}));
    p.settle();
    // Picks the first chip with a real width and gives an empty optional if there is none, which
    // the assertion after it catches before the frame is used.
    const auto chip = [&p] {
        for (const auto& e : p.view->elements())
            if (e.name == "Record Shortcut" && e.frame.width() > 0) return std::optional(e);
        return std::optional<panel::PanelElement>();
    }();
    ASSERT_TRUE(chip);
    EXPECT_GT(chip->frame.width(), 44) << "as wide as \"" << combo.displayString() << "\"";
    DisplayList list;
    p.view->drawCard(list, p.h.loop.mediaTime(), panel::ThemeEnvironment{});
    const auto text = std::find_if(list.begin(), list.end(), [&](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::text && c.text == combo.displayString();
    });
    ASSERT_NE(text, list.end());
    EXPECT_EQ(text->rect, chip->frame);
    // Its left end, outside the middle 44 points.
    p.view->mouseDown(PointerPress(Point{chip->frame.minX() + 2, chip->frame.midY()}));
    p.view->mouseUp(Point{chip->frame.minX() + 2, chip->frame.midY()});
    EXPECT_TRUE(p.h.posted.empty()) << "the layout was applied";
    EXPECT_TRUE(p.find("Shortcut Recorder"));
    // Above the chip, the tile applies its layout.
    p.view->mouseDown(PointerPress(Point{chip->frame.midX(), chip->frame.minY() - 20}));
    EXPECT_TRUE(p.h.posted.empty()) << "a recording tile runs nothing";
    p.h.desktop.pressKey(53, 0);  // Escape ends the recording
    p.settle();
    ASSERT_FALSE(p.find("Shortcut Recorder"));
    p.view->mouseDown(PointerPress(Point{chip->frame.midX(), chip->frame.minY() - 20}));
    // No mouseUp came before this check, so the layout runs on the press itself.
    ASSERT_EQ(p.h.posted.size(), 1u);
    EXPECT_EQ(p.h.posted[0].payload,
              NotificationPayload(notice::Action{rawValue(*sections::layoutTileAction(columns))}));
}

// The keyboard reaches the placeholder as the pointer does: with the focus on a tile without a shortcut.
TEST_F(LayoutsSectionTest, TheKeyboardFocusOnATileShowsItsPlaceholder) {
    SectionsPanel p;
    p.open(PopoverSection::layouts);
    const Rect allLayouts = p.find("All Layouts")->frame;
    p.view->mouseDown(PointerPress(Point{allLayouts.midX(), allLayouts.midY()}));
    p.settle();
    // Finds the focused control by its key. Elements with an empty key are skipped, since they
    // would match when nothing has the focus; in that case the result is an empty string.
    const auto focusedName = [&p] {
        const auto all = p.view->elements();
        for (const auto& e : all)
            if (!e.key.empty() && e.key == p.view->focusedControl()) return e.name;
        return std::string();
    };
    bool reached = false;
    // The bound of 200 ends the search if Tab never reaches the tile; the assertion below then
    // reports it.
    for (int i = 0; i < 200 && !reached; ++i) {
        p.view->keyDown(keycodes::kTab, 0);
        reached = focusedName() == "2 Columns";
    }
    ASSERT_TRUE(reached);
    EXPECT_TRUE(p.find("Record Shortcut"));
    p.view->keyDown(keycodes::kTab, 0);
    EXPECT_EQ(focusedName(), "Record Shortcut") << "Tab goes on to the placeholder";
    // Space acts on the placeholder and not on its tile: the recorder opens and nothing is posted.
    p.view->keyDown(keycodes::kSpace, 0);
    EXPECT_TRUE(p.find("Shortcut Recorder"));
    EXPECT_TRUE(p.h.posted.empty());
}

TEST_F(LayoutsSectionTest, TheTilesMenuAndControlsSpeakTheInterfaceLanguage) {
    h.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    h.localization->setLanguage(AppLanguage::de);
    addCustom(KeyCombo{40, carbon::kControl | carbon::kShift});
    std::vector<FavoriteLayoutRef> nine;
    for (size_t i = 0; i < 9; ++i) nine.push_back(FavoriteLayoutRef::builtin(allWindowLayouts()[i + 1]));
    h.settings().setUnifiedFavorites(nine);
    EXPECT_EQ(menu(LayoutReference::builtin(WindowLayout::twoHorizontal), false),
              std::vector<std::string>{"Favoriten sind voll (max. 9) (disabled)"});
    // The custom layout is the last of two favourites, so it can move up but not down.
    h.settings().setUnifiedFavorites({FavoriteLayoutRef::automatic(), FavoriteLayoutRef::custom(id)});
    EXPECT_EQ(menu(LayoutReference::custom(id), true),
              (std::vector<std::string>{"Layout bearbeiten", "Duplizieren", "—", "Aus Favoriten entfernen", "Nach oben",
                                        "Nach unten (disabled)", "—", "Kurzbefehl löschen", "—", "Löschen"}));
    EXPECT_EQ(menu(LayoutReference::builtin(WindowLayout::twoHorizontal), false),
              std::vector<std::string>{"Zu Favoriten hinzufügen"});
    h.open(PopoverSection::layouts);
    // The chip is found without hovering because this layout has a shortcut, and its value is the
    // combination itself.
    EXPECT_EQ(h.value({"Reading", "Kurzbefehl aufnehmen"}), "⌃ ⇧ K");
    h.press({"Reading", "Kurzbefehl aufnehmen"});
    EXPECT_TRUE(h.has({"Reading", "Kurzbefehlaufnahme"}));
}

}  // namespace
}  // namespace qv::test
