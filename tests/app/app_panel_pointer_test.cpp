// The settings panel under the mouse and the keyboard as the program runs it: a right click opens a
// control's context menu and runs nothing, a menu row opens its menu at the row, a click or the arrows and
// Return take a choice, and Escape or a click outside closes the menu alone. Every menu shown is the
// program's last menu. While the panel shows it has the keyboard, and the Menu key or Shift-F10 opens the
// focused control's context menu.

#include "app_test_support.h"
#include "app/settings_panel.h"
#include "panel/row_drawing.h"
#include "platform/keyboard_layout.h"
#include "settings/app_settings.h"
#include "settings/localization.h"

namespace qv::apptest {
namespace {

struct PanelPointerWorld {
    AppWorld w;
    uint32_t window = 0;

    PanelPointerWorld() {
        window = w.addWindow(Rect(100, 100, 800, 600), "A");
        w.startAndSettle();
        w.openSettingsPanel();
    }
    panel::PanelView& view() { return w.settingsPanel().view(); }
    // The one shown element with this name and role (a closed menu's entries have no frame and do not count).
    panel::PanelElement element(const std::string& name, const std::string& role = {}) {
        std::optional<panel::PanelElement> found;
        for (const auto& e : view().elements()) {
            if (e.name != name || (!role.empty() && e.role != role)) continue;
            if (e.frame.width() <= 0 || e.frame.height() <= 0) continue;
            EXPECT_FALSE(found) << "two elements named " << name;
            found = e;
        }
        EXPECT_TRUE(found) << "no " << name;
        return found.value_or(panel::PanelElement{});
    }
    Point screenPoint(const Rect& cardFrame) {
        const sim::SimPanel* shown = w.shownPanel("popoverPanel");
        EXPECT_NE(shown, nullptr);
        const Rect ax = ScreenSpace::of(w.desktop.screens()).toAccessibility(ScreenRect(shown->frame())).rect;
        return {ax.minX() + 12 + cardFrame.midX(), ax.minY() + 8 + cardFrame.midY()};
    }
    void click(const Rect& cardFrame, bool right = false) {
        const Point at = screenPoint(cardFrame);
        w.desktop.mouse(right ? EventType::rightMouseDown : EventType::leftMouseDown, at);
        w.desktop.mouse(right ? EventType::rightMouseUp : EventType::leftMouseUp, at);
        w.loop.advance(0.5);
    }
    void click(const std::string& name, bool right = false) { click(element(name).frame, right); }
    std::vector<std::string> lastMenuTitles() {
        std::vector<std::string> out;
        if (const auto& menu = w.delegate().lastMenuShown())
            for (const MenuItem& item : menu->items) out.push_back(item.separator ? "-" : item.title);
        return out;
    }
};

TEST(PanelPointer, ARightClickOnAnActionRowOpensItsShortcutMenuAndDoesNotRunTheAction) {
    PanelPointerWorld p;
    p.click("Window Actions");
    p.click("Size & Position");
    const Rect before = p.w.frameOf(p.window);
    int quickActions = 0;
    const auto token = p.w.desktop.notifications().addObserver("com.quorvane.executeQuickAction",
                                                               [&](const Notification&) { ++quickActions; });
    p.click("Center Window", true);
    EXPECT_EQ(quickActions, 0);
    EXPECT_EQ(p.w.frameOf(p.window), before) << "a right click must not centre the window";
    ASSERT_TRUE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.lastMenuTitles(), std::vector<std::string>{"Clear Shortcut"});
    // The open menu is the one element named by its row; its item has a frame and takes a click.
    EXPECT_EQ(p.element("Center Window", "menu").role, "menu");
    p.click("Clear Shortcut");
    EXPECT_FALSE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.w.program->settings().keyboardShortcuts().count(ShortcutAction::centerWindow), 0u);
    EXPECT_EQ(quickActions, 0);
    // A left click on the row runs it.
    p.click("Center Window");
    EXPECT_EQ(quickActions, 1);
}

TEST(PanelPointer, ARightClickOnALayoutTileOpensItsMenuAndDoesNotTile) {
    PanelPointerWorld p;
    p.click("Layouts");
    const Rect before = p.w.frameOf(p.window);
    int layoutsApplied = 0;
    const auto token = p.w.desktop.notifications().addObserver("", [&](const Notification& n) {
        if (n.name.find("Layout") != std::string::npos || n.name.find("layout") != std::string::npos) ++layoutsApplied;
    });
    std::optional<Rect> tile;
    for (const auto& e : p.view().elements())
        if (e.name == "2 Columns" && e.frame.height() > 0 && !tile) tile = e.frame;
    ASSERT_TRUE(tile);
    p.click(*tile, true);
    p.w.loop.advance(1);
    EXPECT_EQ(p.w.frameOf(p.window), before) << "a right click must not apply the layout";
    EXPECT_EQ(layoutsApplied, 0);
    ASSERT_TRUE(p.view().openMenu().isOpen());
    const auto titles = p.lastMenuTitles();
    EXPECT_TRUE(std::find(titles.begin(), titles.end(), "Remove from Favorites") != titles.end() ||
                std::find(titles.begin(), titles.end(), "Add to Favorites") != titles.end());
}

TEST(PanelPointer, AMenuRowOpensByMouseTakesAChoiceAndClosesByEscapeOrAClickOutside) {
    PanelPointerWorld p;
    p.click("Settings");
    p.click("Language", false);
    ASSERT_TRUE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.view().openMenu().title(), "Language");
    const Rect row = p.element("Language", "popUpButton").frame;
    EXPECT_GE(p.view().openMenu().levels().front().frame.minY(), row.maxY() - 0.001) << "opens under its row";

    // Escape closes the menu and leaves the panel open.
    p.w.desktop.pressKey(53);
    p.w.loop.advance(0.5);
    EXPECT_FALSE(p.view().openMenu().isOpen());
    EXPECT_TRUE(p.w.delegate().isPopoverVisible());

    // A click outside the menu, on another row, closes it and does nothing else.
    p.click("Language");
    ASSERT_TRUE(p.view().openMenu().isOpen());
    const auto switchBefore = p.element("Launch at Login").checked;
    p.click(panel::themeRowSwitchFrame(p.element("Launch at Login").frame));  // on its switch
    EXPECT_FALSE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.element("Launch at Login").checked, switchBefore) << "the click that closed the menu switched nothing";

    // A click on a choice takes it.
    p.click("Language");
    p.click("Deutsch", false);
    EXPECT_FALSE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.w.program->localization().language(), AppLanguage::de);
}

TEST(PanelKeyboard, TheShownPanelHasTheKeyboardAndItsMenuMovesByTheArrows) {
    PanelPointerWorld p;
    const auto keyDownsToApps = [&p] {
        int n = 0;
        for (const auto& d : p.w.desktop.deliveries())
            if (d.event.type == EventType::keyDown && d.pid != p.w.desktop.workspace().ownPid()) ++n;
        return n;
    };
    p.click("Settings");
    p.click("Language");
    ASSERT_TRUE(p.view().openMenu().isOpen());
    const auto& items = p.view().openMenu().items();
    size_t deutsch = items.size();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].title == "Deutsch") deutsch = i;
    ASSERT_LT(deutsch, items.size());
    p.w.desktop.clearDeliveries();
    // Opened by the pointer, nothing is highlighted: Down starts at the first item.
    for (size_t i = 0; i <= deutsch; ++i) p.w.press(keycodes::kDownArrow, 0);
    EXPECT_EQ(p.view().openMenu().highlighted(), (std::vector<size_t>{deutsch}));
    p.w.press(keycodes::kReturn, 0);
    p.w.loop.advance(0.5);
    EXPECT_FALSE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.w.program->localization().language(), AppLanguage::de);
    // A key the panel does not answer neither closes it nor reaches the application in front.
    p.w.press(keycodes::kA, 0);
    p.w.loop.advance(0.5);
    EXPECT_TRUE(p.w.delegate().isPopoverVisible());
    EXPECT_EQ(keyDownsToApps(), 0) << "the panel had the keyboard";
    // Closed, it has the keyboard no more: keys go to the application in front again.
    p.w.press(keycodes::kEscape, 0);
    p.w.loop.advance(0.5);
    ASSERT_FALSE(p.w.delegate().isPopoverVisible());
    p.w.press(keycodes::kA, 0);
    EXPECT_EQ(keyDownsToApps(), 1);
}

TEST(PanelKeyboard, TheMenuKeyOpensTheFocusedRowsMenuAtItAndEscapeClosesItAloneLeavingTheFocus) {
    PanelPointerWorld p;
    p.click("Window Actions");
    p.click("Size & Position");
    int quickActions = 0;
    const auto token = p.w.desktop.notifications().addObserver("com.quorvane.executeQuickAction",
                                                               [&](const Notification&) { ++quickActions; });
    // Tab to the row, as a person without a pointer reaches it.
    std::string rowKey;
    for (int i = 0; i < 60; ++i) {
        p.w.press(keycodes::kTab, 0);
        const auto focused = p.view().focusedControl();
        for (const auto& e : p.view().elements())
            if (!e.key.empty() && e.key == focused && e.name == "Center Window" && e.role == "button") rowKey = focused;
        if (!rowKey.empty()) break;
    }
    ASSERT_FALSE(rowKey.empty()) << "Tab reaches the Center Window row";
    struct Case {
        const char* what;
        uint16_t key;
        uint64_t flags;
    };
    for (const Case& c :
         {Case{"the Menu key", keycodes::kContextMenu, 0}, Case{"Shift-F10", keycodes::kF10, eventflags::kShift}}) {
        p.w.press(c.key, c.flags);
        p.w.loop.advance(0.2);
        ASSERT_TRUE(p.view().openMenu().isOpen()) << c.what;
        EXPECT_EQ(p.view().openMenu().title(), "Center Window") << c.what;
        EXPECT_EQ(p.lastMenuTitles(), std::vector<std::string>{"Clear Shortcut"}) << c.what;
        EXPECT_EQ(p.view().openMenu().highlighted(), (std::vector<size_t>{0})) << c.what;
        // The open menu is listed under its row, where it shows: under or over the row, a small gap apart
        // that keeps the row's focus ring in sight.
        const Rect row = p.element("Center Window", "button").frame;
        const Rect menu = p.element("Center Window", "menu").frame;
        const double gap = menu.minY() >= row.midY() ? menu.minY() - row.maxY() : row.minY() - menu.maxY();
        EXPECT_GT(gap, 1) << c.what;
        EXPECT_LE(gap, 4) << c.what;
        // Escape closes the menu alone: the panel stays and the row keeps the keyboard.
        p.w.press(keycodes::kEscape, 0);
        p.w.loop.advance(0.2);
        EXPECT_FALSE(p.view().openMenu().isOpen()) << c.what;
        EXPECT_TRUE(p.w.delegate().isPopoverVisible()) << c.what;
        EXPECT_EQ(p.view().focusedControl(), rowKey) << c.what;
        EXPECT_TRUE(p.view().focusRingShown()) << c.what;
    }
    EXPECT_EQ(quickActions, 0) << "opening the menu runs nothing";
    // Opened again, Return takes the highlighted item.
    p.w.press(keycodes::kContextMenu, 0);
    p.w.press(keycodes::kReturn, 0);
    p.w.loop.advance(0.5);
    EXPECT_FALSE(p.view().openMenu().isOpen());
    EXPECT_EQ(p.w.program->settings().keyboardShortcuts().count(ShortcutAction::centerWindow), 0u);
    EXPECT_EQ(quickActions, 0);
    EXPECT_EQ(p.view().focusedControl(), rowKey);
}

TEST(PanelKeyboard, AFocusedTileScrolledPartlyAwayComesBackIntoViewBeforeItsMenuOpensUnderIt) {
    PanelPointerWorld p;
    // A low screen: the section is taller than the panel shows.
    p.w.desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 560), 1)});
    p.w.loop.advance(0.5);
    if (!p.w.delegate().isPopoverVisible()) p.w.openSettingsPanel();
    p.click("Layouts");
    const auto section = panel::PopoverSection::layouts;
    // A control's identity as the panel keeps its focus: its key, else its names from the top down.
    const auto identity = [](const std::vector<panel::PanelElement>& list, size_t index) {
        if (!list[index].key.empty()) return list[index].key;
        std::string names;
        for (int i = static_cast<int>(index); i >= 0; i = list[static_cast<size_t>(i)].parent)
            names = list[static_cast<size_t>(i)].name + (names.empty() ? "" : "/" + names);
        return names;
    };
    // Whether the focused control, or a control around it, has a context menu.
    const auto focusHasMenu = [&p, &identity] {
        const auto list = p.view().elements();
        for (size_t i = 0; i < list.size(); ++i) {
            if (identity(list, i) != p.view().focusedControl()) continue;
            for (int k = static_cast<int>(i); k >= 0; k = list[static_cast<size_t>(k)].parent)
                if (list[static_cast<size_t>(k)].menu && list[static_cast<size_t>(k)].role != "popUpButton")
                    return true;
        }
        return false;
    };
    // Tab on until the focus reaches a tile low enough that the section scrolls to show it.
    std::string focused;
    for (int i = 0; i < 120 && !(p.view().chamberScrollOffset(section) > 0 && focusHasMenu()); ++i) {
        p.w.press(keycodes::kTab, 0);
        focused = p.view().focusedControl();
    }
    ASSERT_GT(p.view().chamberScrollOffset(section), 0) << "the section is taller than the panel shows";
    ASSERT_TRUE(focusHasMenu()) << focused;
    // The focused control's frame as the panel shows it (cut to the part the section shows).
    const auto shown = [&p, &focused, &identity] {
        const auto list = p.view().elements();
        for (size_t i = 0; i < list.size(); ++i)
            if (identity(list, i) == focused) return list[i].frame;
        return Rect();
    };
    const Rect whole = shown();
    ASSERT_GT(whole.height(), 0) << focused;
    // Home scrolls the section back to its top, cutting the control.
    p.w.press(keycodes::kHome, 0);
    p.w.loop.advance(0.2);
    ASSERT_EQ(p.view().chamberScrollOffset(section), 0);
    ASSERT_LT(shown().height(), whole.height()) << focused << " is cut by the section's edge";
    p.w.press(keycodes::kContextMenu, 0);
    p.w.loop.advance(0.2);
    ASSERT_TRUE(p.view().openMenu().isOpen()) << "[" << focused << "]";
    const Rect revealed = shown();
    EXPECT_EQ(revealed.height(), whole.height()) << "shown whole again";
    const Rect menu = p.view().openMenu().levels().front().frame;
    // Under or over it, a small gap apart that keeps its focus ring in sight.
    const double gap = menu.minY() >= revealed.midY() ? menu.minY() - revealed.maxY() : revealed.minY() - menu.maxY();
    EXPECT_GT(gap, 1) << focused;
    EXPECT_LE(gap, 8) << focused;
}

}  // namespace
}  // namespace qv::apptest
