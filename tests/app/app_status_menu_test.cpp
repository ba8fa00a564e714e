// The status item's clicks, the context menu in each state of the program, its items' actions, and the
// window that menu actions act on.

#include "app_test_support.h"
#include "app/settings_panel.h"
#include "windows/tile_zone.h"

namespace qv::apptest {
namespace {

// Drives the simulated status item with clicks and queued choices, then checks the menu that was
// built, the window that moved and the window the dispatcher holds on to. MenuWorld launches the
// program with one window, and its open() performs a whole round from click to closed menu. Where
// a tray shows the menu itself, the tests drive the item's host calls step by step instead. Two
// memories matter throughout: lastFocusedContext, which lasts until the menu has closed, and
// stickyWindowTarget, which outlives the menu and is dropped when the program is switched off or
// the window no longer qualifies.
struct MenuWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;

    explicit MenuWorld(std::function<void(AppWorld&)> before = {}) {
        // The window comes first so that the callback and the launch already find it; its process
        // id is written through the last argument.
        window = w.addWindow(Rect(100, 100, 800, 600), "A", "com.example.editor", &pid);
        if (before) before(w);
        w.startAndSettle();
    }
    // Opens the menu with a right click and picks the item at `path` (nothing: closes it without a choice).
    const Menu& open(std::vector<std::string> path = {}) {
        // The choice has to be waiting before the click, because the menu is opened and answered
        // during the click itself.
        w.statusItem().queueMenuChoice(std::move(path));
        w.statusItem().click(MouseButton::right);
        // The action and the forgetting of the captured window may happen a turn after the menu
        // closed, so the loop is drained before a test looks at the result.
        w.loop.runUntilIdle();
        // A reference to the menu held by the status item and not a copy, so read what is needed
        // before opening the menu again.
        return *w.statusItem().lastMenu();
    }
};

// Writes separators as a dash, so one comparison covers the order, the titles and the grouping.
std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.title);
    return out;
}

// Walks down the submenus by title. A missing item is recorded as a failure and an empty static
// item is returned, so the caller can go on without touching a null pointer. The path must not be
// empty, since the failure text names its last element.
const MenuItem& item(const Menu& menu, std::vector<std::string> path) {
    const MenuItem* found = sim::SimStatusItem::findItem(menu, path);
    EXPECT_NE(found, nullptr) << path.back();
    static const MenuItem none;
    return found ? *found : none;
}

TEST(AppStatusMenu, ItsItemsTextsAndRepresentedObjects) {
    MenuWorld m;
    const Menu& menu = m.open();
    EXPECT_FALSE(menu.autoenablesItems);
    EXPECT_EQ(titles(menu.items),
              (std::vector<std::string>{"Enable Quorvane", "-", "Window Actions", "Favorites", "Workspaces", "-",
                                        "Settings\u2026", "Check for Updates\u2026", "-", "Quit Quorvane"}));
    const MenuItem& actions = item(menu, {"Window Actions"});
    EXPECT_EQ(titles(actions.submenu),
              (std::vector<std::string>{"Center Window", "Maximize / Restore", "Almost Maximize", "Restore", "-",
                                        "Move to Next Display"}));
    std::vector<std::string> represented;
    // Separators are left out because they carry no action; the remaining texts are what the menu
    // hands back to name the chosen action.
    for (const MenuItem& i : actions.submenu)
        if (!i.separator) represented.push_back(i.representedObject);
    EXPECT_EQ(represented, (std::vector<std::string>{"centerWindow", "maximizeRestore", "almostMaximize",
                                                     "restorePosition", "moveToNextDisplay"}));
    for (const char* fixed : {"Enable Quorvane", "Settings\u2026", "Check for Updates\u2026", "Quit Quorvane"}) {
        EXPECT_TRUE(item(menu, {fixed}).representedObject.empty()) << fixed;
        EXPECT_TRUE(item(menu, {fixed}).keyEquivalent.empty()) << fixed;
    }
    const MenuItem& workspaces = item(menu, {"Workspaces"});
    // With no workspace stored the submenu is not left empty: it holds one disabled entry that
    // says so.
    ASSERT_EQ(workspaces.submenu.size(), 1u);
    EXPECT_EQ(workspaces.submenu[0].title, "No workspaces yet");
    EXPECT_FALSE(workspaces.submenu[0].enabled);
    EXPECT_FALSE(m.w.statusItem().isHighlighted()) << "the highlight ends with the menu";
}

// Which items can be chosen, by the state of the program, its permission, the window in front and the
// displays.
TEST(AppStatusMenu, ItsItemsAreEnabledByTheProgramsState) {
    // Window actions need a window that may be acted on, so an excluded application or no window
    // in front disables them while favourites and workspaces stay available. Moving to the next
    // display needs a second display as well. Switching the program off or losing the permission
    // disables all of these.
    struct Case {
        const char* name;
        std::function<void(MenuWorld&)> arrange;
        bool checked, actions, favorites, workspaces, nextDisplay;
    } cases[] = {
        {"on, permitted, a window in front", [](MenuWorld&) {}, true, true, true, true, false},
        {"two displays",
         [](MenuWorld& m) {
             m.w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1440, 900), 2)});
         },
         true, true, true, true, true},
        {"switched off", [](MenuWorld& m) { m.w.settings().setIsEnabled(false); }, false, false, false, false, false},
        {"no permission",
         [](MenuWorld& m) {
             m.w.desktop.setTrusted(false, false);
             // The flag of the simulated desktop and the manager's own view are changed
             // separately, so both have to be told.
             m.w.program->accessibilityManager().applyTrustChange(false);
             // This row expects a checked switch with everything else disabled, so the switch is
             // set on explicitly after the change of trust.
             m.w.settings().setIsEnabled(true);
         },
         true, false, false, false, false},
        {"an excluded application in front",
         [](MenuWorld& m) { m.w.settings().setBlacklistedBundleIDs({"com.example.editor"}); }, true, false, true, true,
         false},
        {"no window in front", [](MenuWorld& m) { m.w.desktop.activateApp(kOwnPid); }, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWorld m;
        // Arranged after the launch, so each row also shows that the menu is built from the state
        // at the moment it opens.
        c.arrange(m);
        const Menu& menu = m.open();
        EXPECT_TRUE(item(menu, {"Enable Quorvane"}).enabled);
        EXPECT_EQ(item(menu, {"Enable Quorvane"}).checked, c.checked);
        EXPECT_EQ(item(menu, {"Window Actions"}).enabled, c.actions);
        EXPECT_EQ(item(menu, {"Window Actions", "Center Window"}).enabled, c.actions);
        EXPECT_EQ(item(menu, {"Window Actions", "Move to Next Display"}).enabled, c.nextDisplay);
        EXPECT_EQ(item(menu, {"Favorites"}).enabled, c.favorites);
        EXPECT_EQ(item(menu, {"Workspaces"}).enabled, c.workspaces);
        // These three and the switch itself stay available in every row, so the user can still
        // turn the program on, reach its settings or quit.
        for (const char* fixed : {"Settings\u2026", "Check for Updates\u2026", "Quit Quorvane"})
            EXPECT_TRUE(item(menu, {fixed}).enabled) << fixed;
    }
}

TEST(AppStatusMenu, FavoritesListTheStoredOnesAndSkipDeletedCustomLayouts) {
    MenuWorld m;
    CustomLayout mine;
    mine.id = Uuid::random();
    mine.name = "Mine";
    mine.slots = {Rect(0, 0, 1, 1)};
    m.w.program->customLayouts().add(mine);
    // An id that was never added stands for a deleted layout: the favourite refers to something
    // the list of layouts does not hold.
    const Uuid gone = Uuid::random();
    m.w.settings().setUnifiedFavorites({FavoriteLayoutRef::builtin(WindowLayout::threeColumns),
                                        FavoriteLayoutRef::custom(gone), FavoriteLayoutRef::automatic(),
                                        FavoriteLayoutRef::custom(mine.id)});
    const Menu& menu = m.open();
    const auto& favorites = item(menu, {"Favorites"}).submenu;
    // Four favourites are stored and three are shown. The deleted one leaves no gap, so the
    // automatic layout moves up from third place to second and the order of the rest is kept.
    ASSERT_EQ(favorites.size(), 3u);
    EXPECT_EQ(favorites[0].representedObject, "action:layoutThreeColumns");
    EXPECT_EQ(favorites[0].title,
              LayoutReference::builtin(WindowLayout::threeColumns).shortDisplayName(m.w.program->customLayouts()));
    EXPECT_EQ(favorites[1].representedObject, "action:layoutAuto");
    // The prefix tells the two kinds apart: an action name follows "action:", and the id of a
    // custom layout follows "custom:".
    EXPECT_EQ(favorites[2].representedObject, "custom:" + mine.id.uuidString());
    EXPECT_EQ(favorites[2].title, "Mine");

    // Only deleted layouts left: one disabled placeholder.
    m.w.settings().setUnifiedFavorites({FavoriteLayoutRef::custom(gone)});
    const auto& none = item(m.open(), {"Favorites"}).submenu;
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].title, "Favorites");
    EXPECT_FALSE(none[0].enabled);
    EXPECT_FALSE(static_cast<bool>(none[0].action));
}

TEST(AppStatusMenu, AQuickActionActsOnTheWindowInFrontWhenTheMenuOpened) {
    MenuWorld m;
    m.open({"Window Actions", "Center Window"});
    // The window keeps its size of 800 by 600 and only its position changes.
    EXPECT_EQ(m.w.frameOf(m.window), centred(Size{800, 600}));
    EXPECT_TRUE(m.w.desktop.window(m.window)->focused) << "raised and focused again";
    // One turn after the menu closed the captured window is forgotten.
    EXPECT_FALSE(m.w.delegate().dispatcher().lastFocusedContext().has_value());
    // Unlike the captured context, the remembered window outlives the menu, so it can serve later
    // when the program itself is in front.
    ASSERT_TRUE(m.w.delegate().dispatcher().stickyWindowTarget().has_value());
    EXPECT_EQ(m.w.delegate().dispatcher().stickyWindowTarget()->pid, m.pid);
}

// A desktop's tray that shows the menu itself keeps it open after the program handed it over, for as long
// as the user takes: its items act on the window in front when it opened, whichever level they are on and
// in whichever order the host tells of the click and the closing (one says the menu closed before it says
// which item was clicked, perhaps a turn later, with another window in front by then), and the window is
// forgotten only once the menu closed.
TEST(AppStatusMenu, AMenuTheTrayShowsActsOnTheWindowInFrontWhenItOpenedForAsLongAsItIsOpen) {
    struct Case {
        const char* name;
        // A function and not a fixed list, because the favourite has to be stored in, and its
        // title looked up from, the world in which the row runs.
        std::function<std::vector<std::string>(MenuWorld&)> path;
        Rect expected;
    } cases[] = {
        {"a window action",
         [](MenuWorld&) {
             return std::vector<std::string>{"Window Actions", "Center Window"};
         },
         centred(Size{800, 600})},
        {"a favourite",
         [](MenuWorld& m) {
             m.w.settings().setUnifiedFavorites({FavoriteLayoutRef::builtin(WindowLayout::twoHorizontal)});
             return std::vector<std::string>{
                 "Favorites",
                 LayoutReference::builtin(WindowLayout::twoHorizontal).shortDisplayName(m.w.program->customLayouts())};
         },
         mapSlot(slots(WindowLayout::twoHorizontal)[0], kVisible)},
    };
    enum class Order { clickedThenClosed, closedThenClicked, closedThenClickedATurnLater };
    // Two choices in three orders give six rounds, each with a new world, so a window moved or
    // remembered in one cannot help the next to pass.
    for (const Order order : {Order::clickedThenClosed, Order::closedThenClicked, Order::closedThenClickedATurnLater})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (order == Order::clickedThenClosed ? ", clicked then closed"
                                                : order == Order::closedThenClicked
                                                    ? ", closed then clicked"
                                                    : ", closed, clicked a turn later"));
            MenuWorld m;
            const std::vector<std::string> path = c.path(m);
            auto& tray = m.w.statusItem();
            // From here on the tray shows the menu itself, so a click no longer covers opening,
            // choosing and closing in one call.
            tray.setHostShowsMenus(true);
            tray.hostOpensMenu();
            m.w.loop.advance(5.0);  // the user looks the menu over
            ASSERT_TRUE(tray.isMenuOpen());
            EXPECT_TRUE(tray.isHighlighted());
            EXPECT_TRUE(m.w.delegate().statusMenu().isContextMenuOpen());
            // Opening a submenu makes the tray ask for the menu again. The window captured at the
            // opening must survive that, or the choice below would have no target.
            tray.hostOpensSubmenu();
            if (order == Order::clickedThenClosed) {
                ASSERT_TRUE(tray.hostChooses(path));
            } else {
                tray.hostClosesMenu();
                // The hardest order: the loop runs after the closing and the program itself comes
                // to the front before the click is reported. The choice must still reach the
                // window captured when the menu opened.
                if (order == Order::closedThenClickedATurnLater) {
                    m.w.loop.runUntilIdle();
                    m.w.desktop.activateApp(kOwnPid);
                }
                ASSERT_TRUE(tray.hostClicksAfterClosing(path));
            }
            m.w.loop.runUntilIdle();
            EXPECT_EQ(m.w.frameOf(m.window), c.expected) << "the choice did not act on the window";
            EXPECT_FALSE(tray.isMenuOpen());
            EXPECT_FALSE(tray.isHighlighted());
            EXPECT_FALSE(m.w.delegate().statusMenu().isContextMenuOpen());
            // In all three orders the captured window has to be gone in the end, including the one
            // where the click came after the closing had already been handled.
            EXPECT_FALSE(m.w.delegate().dispatcher().lastFocusedContext().has_value()) << "kept after the menu closed";
        }
}

// The menu a tray shows follows the program while it is open: the tray asks for it again as it opens a
// submenu. A menu closed without a choice forgets the window.
TEST(AppStatusMenu, AMenuTheTrayShowsFollowsTheProgramWhileOpenAndForgetsTheWindowWhenClosed) {
    MenuWorld m;
    auto& tray = m.w.statusItem();
    tray.setHostShowsMenus(true);
    tray.hostOpensMenu();
    ASSERT_TRUE(tray.isMenuOpen());
    EXPECT_TRUE(item(*tray.openMenu(), {"Enable Quorvane"}).checked);
    EXPECT_TRUE(item(*tray.openMenu(), {"Window Actions", "Center Window"}).enabled);

    m.w.settings().setIsEnabled(false);
    // The switch was changed while the menu was open. The open menu shows it once the tray asks
    // again, and opening a submenu is what makes it ask.
    tray.hostOpensSubmenu();
    ASSERT_TRUE(tray.isMenuOpen());
    EXPECT_FALSE(item(*tray.openMenu(), {"Enable Quorvane"}).checked);
    EXPECT_FALSE(item(*tray.openMenu(), {"Window Actions"}).enabled);
    // The item became disabled while the menu was open, so the tray refuses the choice and nothing
    // is run.
    EXPECT_FALSE(tray.hostChooses({"Window Actions", "Center Window"}));

    // The menu ends here without a choice, so the closing alone has to release the captured window
    // and the highlight.
    tray.hostClosesMenu();
    m.w.loop.runUntilIdle();
    EXPECT_FALSE(m.w.delegate().statusMenu().isContextMenuOpen());
    EXPECT_FALSE(tray.isHighlighted());
    EXPECT_FALSE(m.w.delegate().dispatcher().lastFocusedContext().has_value());
}

TEST(AppStatusMenu, FavoritesRunTheirLayouts) {
    MenuWorld m;
    CustomLayout mine;
    mine.id = Uuid::random();
    mine.name = "Mine";
    // The slot is given as fractions of the visible area, so this one covers all of it; that is
    // why the window is expected to fill kVisible when the layout is run below.
    mine.slots = {Rect(0, 0, 1, 1)};
    m.w.program->customLayouts().add(mine);
    m.w.settings().setUnifiedFavorites(
        {FavoriteLayoutRef::builtin(WindowLayout::twoHorizontal), FavoriteLayoutRef::custom(mine.id)});
    const std::string builtinTitle =
        LayoutReference::builtin(WindowLayout::twoHorizontal).shortDisplayName(m.w.program->customLayouts());

    m.open({"Favorites", builtinTitle});
    EXPECT_EQ(m.w.lastLayout(), LayoutReference::builtin(WindowLayout::twoHorizontal));
    // With a single window only the first slot of the layout is filled, and the expected frame is
    // that slot mapped to the visible area.
    EXPECT_EQ(m.w.frameOf(m.window), mapSlot(slots(WindowLayout::twoHorizontal)[0], kVisible));

    m.open({"Favorites", "Mine"});
    EXPECT_EQ(m.w.lastLayout(), LayoutReference::custom(mine.id));
    EXPECT_EQ(m.w.frameOf(m.window), kVisible);
}

TEST(AppStatusMenu, TheSwitchTurnsTheProgramOffAndOn) {
    MenuWorld m;
    m.open();  // remembers the window
    ASSERT_TRUE(m.w.delegate().dispatcher().stickyWindowTarget().has_value());
    m.open({"Enable Quorvane"});
    EXPECT_FALSE(m.w.settings().isEnabled());
    // Checks the stored value as well as the model, since the choice has to hold at the next
    // launch.
    EXPECT_EQ(m.w.defaults.boolean(settings_keys::kIsEnabled), false);
    EXPECT_FALSE(m.w.delegate().eventMonitor().hasEventTap());
    EXPECT_EQ(m.w.statusItem().icon(), StatusIcon::disabled);
    EXPECT_FALSE(m.w.delegate().dispatcher().stickyWindowTarget().has_value());
    // The menu still opens while the program is off, which is the way to switch it on again from
    // here.
    EXPECT_FALSE(item(m.open(), {"Enable Quorvane"}).checked);

    m.open({"Enable Quorvane"});
    EXPECT_TRUE(m.w.settings().isEnabled());
    EXPECT_TRUE(m.w.delegate().eventMonitor().hasEventTap());
    EXPECT_EQ(m.w.statusItem().icon(), StatusIcon::enabled);
}

TEST(AppStatusMenu, SettingsUpdatesAndQuit) {
    MenuWorld m;
    EXPECT_EQ(m.w.updater.startCount(), 0) << "the updater is not touched at launch";
    m.open({"Settings\u2026"});
    EXPECT_TRUE(m.w.delegate().isPopoverVisible());
    auto* panel = dynamic_cast<app::SettingsPanelController*>(&m.w.delegate().popoverPanel());
    ASSERT_NE(panel, nullptr);
    // The panel may still be finishing its opening, so the loop is drained before its open section
    // is read.
    m.w.loop.runUntilIdle();
    EXPECT_EQ(panel->view().root().openSection(), panel::PopoverSection::settings);
    // The general section shows the last check date, which starts the updater.
    EXPECT_EQ(m.w.updater.startCount(), 1);

    m.open({"Check for Updates\u2026"});
    // The settings panel has already started the updater, so asking for a check must reuse it and
    // only raise the number of requests.
    EXPECT_EQ(m.w.updater.startCount(), 1);
    EXPECT_EQ(m.w.updater.checkRequestCount(), 1);
    m.open({"Check for Updates\u2026"});
    // Gives a delayed second start time to happen before the count is checked.
    m.w.loop.advance(1.0);
    EXPECT_EQ(m.w.updater.startCount(), 1) << "created once";
    EXPECT_EQ(m.w.updater.checkRequestCount(), 2);

    EXPECT_FALSE(m.w.application.terminateRequested());
    m.open({"Quit Quorvane"});
    EXPECT_TRUE(m.w.application.terminateRequested());
}

TEST(AppStatusMenu, ClicksAreRoutedByButtonAndControl) {
    MenuWorld m;
    m.w.statusItem().click(MouseButton::left);
    m.w.loop.runUntilIdle();
    EXPECT_TRUE(m.w.delegate().isPopoverVisible());
    // The left click must open the panel alone; the count of menus stays at zero until the
    // Control-click below.
    EXPECT_EQ(m.w.statusItem().menuCount(), 0);
    m.w.statusItem().click(MouseButton::left);
    // The second left click closes the panel with an animation, so its time has to pass before the
    // panel counts as hidden.
    m.w.loop.advance(0.2);
    EXPECT_FALSE(m.w.delegate().isPopoverVisible());

    m.w.statusItem().click(MouseButton::left, eventflags::kControl);
    EXPECT_EQ(m.w.statusItem().menuCount(), 1) << "a Control-click opens the menu";
    m.w.statusItem().click(MouseButton::right);
    EXPECT_EQ(m.w.statusItem().menuCount(), 2);
    EXPECT_FALSE(m.w.delegate().isPopoverVisible());
}

TEST(AppStatusMenu, ASecondClickWhileTheMenuIsOpenIsIgnored) {
    MenuWorld m;
    // The chooser runs in the middle of the first click, while the menu is open, which is the only
    // way to place a second click inside it.
    m.w.statusItem().setMenuChooser([&](sim::SimStatusItem& item) {
        EXPECT_TRUE(m.w.delegate().statusMenu().isContextMenuOpen());
        EXPECT_TRUE(item.isHighlighted());
        item.click(MouseButton::right);
    });
    m.w.statusItem().click(MouseButton::right);
    // A click that was not ignored would have opened another menu and raised the count to 2.
    EXPECT_EQ(m.w.statusItem().menuCount(), 1);
    EXPECT_FALSE(m.w.delegate().statusMenu().isContextMenuOpen());
}

TEST(AppStatusMenu, OpeningTheMenuOverThePanelClosesItAndKeepsItsWindow) {
    MenuWorld m;
    const uint32_t other = m.w.openWindow(m.pid, Rect(600, 400, 500, 300), "B");
    // Window A is focused explicitly after B was opened, so that it is the one the panel captures.
    m.w.desktop.focusWindow(m.pid, m.window);
    m.w.loop.runUntilIdle();
    m.w.statusItem().click(MouseButton::left);  // the panel captures A
    m.w.loop.runUntilIdle();
    ASSERT_TRUE(m.w.delegate().isPopoverVisible());
    m.w.desktop.focusWindow(m.pid, other);  // the same application stays active: the panel stays
    m.w.loop.runUntilIdle();
    ASSERT_TRUE(m.w.delegate().isPopoverVisible());
    // B has the focus by now, but the menu takes over the window the panel captured. A is
    // therefore centred, and B must keep its frame.
    m.open({"Window Actions", "Center Window"});
    EXPECT_FALSE(m.w.delegate().isPopoverVisible()) << "closed at once, without its animation";
    EXPECT_EQ(m.w.frameOf(m.window), centred(Size{800, 600}));
    EXPECT_EQ(m.w.frameOf(other), (Rect(600, 400, 500, 300)));
}

TEST(AppStatusMenu, ItemsWithoutTextDoNothing) {
    MenuWorld m;
    m.w.delegate().statusMenu().runQuickActionFromStatusMenu(std::nullopt);
    // The text has neither the "action:" nor the "custom:" prefix that the favourites in the menu
    // carry, so it names no favourite and is dropped.
    m.w.delegate().statusMenu().runFavoriteFromStatusMenu(std::string("layoutTwoHorizontal"));
    m.w.delegate().statusMenu().restoreWorkspaceFromStatusMenu(std::nullopt);
    m.w.loop.runUntilIdle();
    // Neither a layout was recorded nor a window moved, which covers both traces that an action
    // could have left.
    EXPECT_FALSE(m.w.program->layoutManager().lastLayoutState());
    EXPECT_EQ(m.w.frameOf(m.window), (Rect(100, 100, 800, 600)));
}

// The target window when the program itself is in front, and when the window cannot be a target.
TEST(AppStatusMenu, TheRememberedWindowServesWhileTheProgramIsInFront) {
    MenuWorld m;
    // Opening the menu while the window is in front is what stores it as the remembered target.
    m.open();
    ASSERT_TRUE(m.w.delegate().dispatcher().stickyWindowTarget().has_value());
    // With the program itself in front there is no other window to capture, so the action below
    // can only reach the remembered one.
    m.w.desktop.activateApp(kOwnPid);
    m.w.loop.runUntilIdle();
    m.open({"Window Actions", "Maximize / Restore"});
    EXPECT_EQ(m.w.frameOf(m.window), kVisible);

    // Minimized: no longer a target, and forgotten.
    m.w.desktop.setMinimized(m.window, true);
    // The program is brought to the front again so that the minimized window could be reached only
    // through the memory, and not as the window in front.
    m.w.desktop.activateApp(kOwnPid);
    m.w.loop.runUntilIdle();
    const Menu& menu = m.open();
    EXPECT_FALSE(item(menu, {"Window Actions"}).enabled);
    // The remembered window is checked when the menu is opened, and one that no longer qualifies
    // is dropped, not merely passed over.
    EXPECT_FALSE(m.w.delegate().dispatcher().stickyWindowTarget().has_value());
}

TEST(AppStatusMenu, HiddenExcludedOrOwnWindowsAreNeverRemembered) {
    MenuWorld m;
    AppDelegate& d = m.w.delegate();
    // Taken once while the window still qualifies and used again below, so each refusal comes from
    // the state at the time of the call and not from the context.
    const auto context = m.w.contextOf(m.window);
    d.dispatcher().rememberStickyWindowTarget(context);
    ASSERT_TRUE(d.dispatcher().stickyWindowTarget().has_value());

    m.w.desktop.hideApp(m.pid);
    // Offering a window that does not qualify also clears the one remembered before, so the target
    // is empty afterwards and does not fall back to the earlier value.
    d.dispatcher().rememberStickyWindowTarget(context);
    EXPECT_FALSE(d.dispatcher().stickyWindowTarget().has_value());
    // Shown again before the next check, so that the exclusion is then the only reason for a
    // refusal; the exclusion list is emptied further down for the same purpose.
    m.w.desktop.unhideApp(m.pid);

    m.w.settings().setBlacklistedBundleIDs({"com.example.editor"});
    d.dispatcher().rememberStickyWindowTarget(context);
    EXPECT_FALSE(d.dispatcher().stickyWindowTarget().has_value());
    m.w.settings().setBlacklistedBundleIDs({});

    // A copy in which only the process id differs, so the refusal can come only from the window
    // belonging to the program itself.
    WindowManager::WindowContext own = context;
    own.pid = kOwnPid;
    d.dispatcher().rememberStickyWindowTarget(own);
    EXPECT_FALSE(d.dispatcher().stickyWindowTarget().has_value());
}

}  // namespace
}  // namespace qv::apptest
