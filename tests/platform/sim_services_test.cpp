/*
 * Checks the simulated platform services one by one: cursors, panels, the status item and its
 * menus, appearance, application state, dialogs, preferences, login items, bundle data and the
 * updater. Tests share no objects. They typically script an outcome through simulator-only calls
 * such as queued answers or injected failures, call the service as a client would, then compare
 * return values with the recorded history and counters. Where a virtual run loop is involved, time
 * moves only when the test advances it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/notification_center.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/shared/updater.h"
#include "platform/sim/fixed_screens.h"

using namespace qv;
using namespace qv::sim;

namespace {

// The defaults describe a click-through panel at level 3. Tests that send mouse events or hit-test
// must pass false for the last argument.
PanelStyle styleNamed(const std::string& id, int level = 3, bool ignoresMouse = true) {
    PanelStyle s;
    s.identifier = id;
    s.level = level;
    s.ignoresMouseEvents = ignoresMouse;
    return s;
}

// The unchecked downcast holds because the panels here come from a SimPanelFactory. The reference
// is good only while the owning pointer keeps the panel.
SimPanel& asSim(const std::unique_ptr<Panel>& p) { return static_cast<SimPanel&>(*p); }

}  // namespace

// ---------------------------------------------------------------------------------------------- cursors

TEST(SimCursors, PushCoversPopUncoversAndSetReplacesTheTop) {
    SimCursors c;
    EXPECT_EQ(c.current(), CursorKind::arrow);
    c.set(CursorKind::closedHand);
    c.push(CursorKind::pointingHand);
    c.set(CursorKind::crosshair);  // replaces the pushed one, not the one below
    // The stack holds the covered cursors and not the current one, so after one push it has a
    // single entry.
    EXPECT_EQ(c.stack(), std::vector<CursorKind>{CursorKind::closedHand});
    c.pop();
    EXPECT_EQ(c.current(), CursorKind::closedHand);
    EXPECT_TRUE(c.stack().empty());
    // The history also logs the cursor that a pop brings back, which is why closedHand appears
    // twice. The initial arrow is not part of it.
    EXPECT_EQ(c.history(), (std::vector<CursorKind>{CursorKind::closedHand, CursorKind::pointingHand,
                                                    CursorKind::crosshair, CursorKind::closedHand}));

    // An extra pop leaves the cursor and the history alone and only raises the counter, so a test
    // can detect unmatched push and pop calls.
    c.pop();  // nothing pushed: no change, counted
    EXPECT_EQ(c.current(), CursorKind::closedHand);
    EXPECT_EQ(c.unbalancedPops(), 1);
    EXPECT_EQ(c.history().size(), 4u);

    EXPECT_TRUE(c.diagonalResizeAvailable());
    c.setDiagonalResizeAvailable(false);
    EXPECT_FALSE(c.diagonalResizeAvailable());
}

// ----------------------------------------------------------------------------------------------- panels

TEST(SimPanels, NumbersCountUpAndTheFactoryListsOnlyLivePanels) {
    SimPanelFactory factory(4242);
    auto a = factory.makePanel(styleNamed("a"));
    auto b = factory.makePanel(styleNamed("b"));
    auto c = factory.makePanel(styleNamed("c"));
    EXPECT_EQ(a->windowNumber(), SimPanelFactory::kFirstWindowNumber);
    EXPECT_EQ(b->windowNumber(), SimPanelFactory::kFirstWindowNumber + 1);
    // Destroying a panel takes it off the factory's list but leaves a gap in the numbering: d gets
    // first + 3, and a lookup of first + 1 finds nothing.
    b.reset();
    auto d = factory.makePanel(styleNamed("d"));
    EXPECT_EQ(d->windowNumber(), SimPanelFactory::kFirstWindowNumber + 3);  // numbers are never reused
    std::vector<std::string> ids;
    for (auto* p : factory.panels()) ids.push_back(p->identifier());
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(factory.panelWithNumber(c->windowNumber()), &asSim(c));
    EXPECT_EQ(factory.panelWithNumber(SimPanelFactory::kFirstWindowNumber + 1), nullptr);
    // Counts panels ever made, including the destroyed b, so it is 4 while three are alive.
    EXPECT_EQ(factory.madeCount(), 4);
}

TEST(SimPanels, PanelsTakeTheirStyleAndRecordWhatIsSetOnThem) {
    SimPanelFactory factory(1);
    PanelStyle style = styleNamed("bar", 0, false);
    style.hasShadow = true;
    auto p = factory.makePanel(style);
    EXPECT_EQ(p->level(), 0);
    EXPECT_FALSE(p->ignoresMouseEvents());
    EXPECT_TRUE(asSim(p).hasShadow());
    EXPECT_FALSE(p->isVisible());

    // A negative width is normalised: starting at x = 100 and going 50 to the left gives x = 50
    // with width 50. The false is the display flag, which is recorded for the check below.
    p->setFrame(Rect(100, 200, -50, 40), false);
    EXPECT_EQ(p->frame(), Rect(50, 200, 50, 40));
    EXPECT_FALSE(asSim(p).lastFrameDisplayed());
    // Alpha is clamped to the range 0 to 1, so 1.7 becomes 1 and -0.2 becomes 0.
    p->setAlpha(1.7);
    EXPECT_EQ(p->alpha(), 1.0);
    p->setAlpha(-0.2);
    EXPECT_EQ(p->alpha(), 0.0);
    // The change counter goes up once per call, not once per draw command.
    p->setContent({DrawCommand{}, DrawCommand{}});
    EXPECT_EQ(p->content().size(), 2u);
    EXPECT_EQ(asSim(p).contentChangeCount(), 1);
}

// Panel frames count y upwards from the bottom, while the listed bounds count down from the top of
// the 900-high screen. For "first" the top edge is 600 + 100 = 700, giving 900 - 700 = 200; for
// "low" it is 876, giving 24. Using the 876 height for the flip would put "first" at 176.
TEST(SimPanels, WindowInfosListShownPanelsFrontToBackInAccessibilityCoordinates) {
    sim::FixedScreens screens{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)};
    SimPanelFactory factory(777, &screens);
    auto low = factory.makePanel(styleNamed("low", 2));
    auto first = factory.makePanel(styleNamed("first", 3));
    auto second = factory.makePanel(styleNamed("second", 3));
    auto hidden = factory.makePanel(styleNamed("hidden", 25));
    low->setFrame(Rect(0, 0, 1440, 876));
    first->setFrame(Rect(100, 600, 200, 100));  // top edge at y = 700 → 200 from the top
    second->setFrame(Rect(0, 0, 10, 10));
    second->setAlpha(0.5);
    // Level is compared before recency. "low" is ordered front after "second" but stays behind it
    // because 2 is below 3. "hidden" would lead at level 25, but orderOut removes it from the
    // list.
    second->orderFront();
    low->orderFront();
    first->orderFront();  // the most recent of level 3 is in front
    hidden->orderFront();
    hidden->orderOut();

    const auto infos = factory.ownWindowInfos();
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].name, "first");
    EXPECT_EQ(infos[1].name, "second");
    EXPECT_EQ(infos[2].name, "low");
    EXPECT_EQ(infos[0].number, first->windowNumber());
    EXPECT_EQ(infos[0].ownerPID, 777);
    EXPECT_EQ(infos[0].ownerName, "Quorvane");
    EXPECT_EQ(infos[0].layer, 3);
    EXPECT_EQ(infos[0].bounds, Rect(100, 200, 200, 100));
    EXPECT_EQ(infos[1].alpha, 0.5);
    EXPECT_EQ(infos[2].bounds, Rect(0, 24, 1440, 876));
}

// Both sources are called after the factory has died and must then return empty lists, so they
// cannot depend on a bare pointer to it. The surviving panel must likewise accept calls and be
// destroyed without its factory.
TEST(SimPanels, SourcesOutliveTheFactoryAndPanelsOutliveItToo) {
    std::function<std::vector<WindowInfo>()> infos;
    std::function<std::vector<OwnWindowEntry>()> entries;
    std::unique_ptr<Panel> survivor;
    {
        SimPanelFactory factory(1);
        survivor = factory.makePanel(styleNamed("s"));
        survivor->orderFront();
        infos = factory.windowInfoSource();
        entries = factory.ownWindowEntrySource();
        EXPECT_EQ(infos().size(), 1u);
        EXPECT_EQ(entries().size(), 1u);
    }
    EXPECT_TRUE(infos().empty());
    EXPECT_TRUE(entries().empty());
    survivor->orderFront();
    survivor.reset();
}

// The bar's top edge is 800 + 30 = 830, so its accessibility origin is (100, 900 - 830) = (100,
// 70). Handlers subtract that origin: (110, 75) arrives as (10, 5) and (130, 80) as (30, 10).
TEST(SimPanels, EntriesCarryTheStackingHintAndRouteMouseEventsInPanelCoordinates) {
    sim::FixedScreens screens{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 876)};
    SimPanelFactory factory(1, &screens);
    auto bar = factory.makePanel(styleNamed("bar", 0, false));
    auto ghost = factory.makePanel(styleNamed("ghost", 3, true));
    bar->setFrame(Rect(100, 800, 300, 30));  // accessibility top-left: (100, 70)
    // The number of the window to stay below travels in the entry as orderedBelow. A panel without
    // such a request reports 0, as the ghost does.
    bar->orderBelow(4711);
    ghost->orderFront();
    std::vector<std::pair<std::string, Point>> got;
    bar->onMouseDown = [&](const PointerPress& press) { got.emplace_back("down", press.at); };
    bar->onMouseDragged = [&](Point p) { got.emplace_back("drag", p); };
    bar->onMouseUp = [&](Point p) { got.emplace_back("up", p); };

    auto entries = factory.ownWindowEntries();
    ASSERT_EQ(entries.size(), 2u);
    // These are references into the local vector, which must therefore stay alive and unchanged
    // while they are used.
    const OwnWindowEntry& ghostEntry = entries[0];
    const OwnWindowEntry& barEntry = entries[1];
    EXPECT_EQ(ghostEntry.info.name, "ghost");
    EXPECT_FALSE(ghostEntry.mouseHandler);  // click-through
    EXPECT_EQ(ghostEntry.orderedBelow, 0u);
    EXPECT_EQ(barEntry.orderedBelow, 4711u);
    ASSERT_TRUE(barEntry.mouseHandler);

    Event e;
    e.type = EventType::leftMouseDown;
    e.location = {110, 75};
    barEntry.mouseHandler(e);
    e.type = EventType::leftMouseDragged;
    e.location = {130, 80};
    barEntry.mouseHandler(e);
    e.type = EventType::leftMouseUp;
    barEntry.mouseHandler(e);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "down");
    EXPECT_EQ(got[0].second, (Point{10, 5}));
    EXPECT_EQ(got[1].second, (Point{30, 10}));
    EXPECT_EQ(got[2].first, "up");

    // A handler kept past its panel's life does nothing.
    auto handler = barEntry.mouseHandler;
    // The handler was copied before the panel goes, so calling it must notice that the panel no
    // longer exists instead of reaching into it.
    bar.reset();
    handler(e);
    EXPECT_EQ(got.size(), 3u);
}

TEST(SimPanels, HitTestingSkipsHiddenClickThroughAndTransparentPanels) {
    SimPanelFactory factory(1);
    auto back = factory.makePanel(styleNamed("back", 3, false));
    auto front = factory.makePanel(styleNamed("front", 3, false));
    auto overlay = factory.makePanel(styleNamed("overlay", 25, true));
    // Ordering front in this sequence stacks back, front and overlay from bottom to top, with
    // equal frames, so the result of a hit depends only on stacking and on which panels are
    // skipped.
    for (auto* p : {back.get(), front.get(), overlay.get()}) {
        p->setFrame(Rect(0, 0, 100, 100));
        p->orderFront();
    }
    EXPECT_EQ(factory.panelAt({50, 50}), &asSim(front));  // the overlay takes no clicks
    // A fully transparent panel stops taking hits though it is still ordered in, so the click
    // falls through to the one behind it.
    front->setAlpha(0);
    EXPECT_EQ(factory.panelAt({50, 50}), &asSim(back));
    back->orderOut();
    EXPECT_EQ(factory.panelAt({50, 50}), nullptr);
    front->setAlpha(1);
    // Containment is half-open: x from 0 up to but not including 100 counts as inside.
    EXPECT_EQ(factory.panelAt({100, 50}), nullptr);  // the max edge is outside
}

// Unlike the window infos, this list includes panels that are not shown: the toast was never
// ordered front and still appears with visible false. A frame is written as origin pair, then size
// pair.
TEST(SimPanels, DescribeListsEveryLivePanelForTheStatusDump) {
    SimPanelFactory factory(1);
    auto a = factory.makePanel(styleNamed("tileOverlay"));
    auto b = factory.makePanel(styleNamed("toast", 25));
    a->setFrame(Rect(1, 2, 3, 4));
    a->orderFront();
    const auto j = factory.describe();
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["identifier"], "tileOverlay");
    EXPECT_EQ(j[0]["visible"], true);
    EXPECT_EQ(j[0]["frame"], nlohmann::json::parse("[[1,2],[3,4]]"));
    EXPECT_EQ(j[1]["visible"], false);
    EXPECT_EQ(j[1]["level"], 25);
}

// ------------------------------------------------------------------------------------------ status item

namespace {
// The header, the disabled item and the submenu holder carry actions too, so running one by
// mistake leaves a trace in ran. The actions hold a reference to ran, which must outlive the menu.
// Tests address items by index: 1 is Maximize and 4 is Layouts.
Menu sampleMenu(std::vector<std::string>& ran) {
    Menu m;
    MenuItem header;
    header.title = "Window";
    header.isHeader = true;
    header.action = [&ran] { ran.push_back("header"); };
    MenuItem maximize;
    maximize.title = "Maximize";
    maximize.action = [&ran] { ran.push_back("maximize"); };
    MenuItem disabled;
    disabled.title = "Restore";
    disabled.enabled = false;
    disabled.action = [&ran] { ran.push_back("restore"); };
    MenuItem layouts;
    layouts.title = "Layouts";
    MenuItem two;
    two.title = "Two Columns";
    two.action = [&ran] { ran.push_back("two"); };
    layouts.submenu = {two};
    layouts.action = [&ran] { ran.push_back("layouts"); };
    m.items = {header, maximize, MenuItem::separatorItem(), disabled, layouts};
    return m;
}
}  // namespace

TEST(SimStatusItem, AQueuedChoiceRunsItsActionAfterTheMenuClosedAndTrackingEnded) {
    VirtualRunLoop loop;
    SimStatusBar bar(Rect(1000, 876, 24, 24), &loop);
    auto& item = static_cast<SimStatusItem&>(bar.makeStatusItem());
    std::vector<std::string> ran;
    Menu menu = sampleMenu(ran);
    // Both start as true so that the checks below fail if the action never runs.
    bool openDuringAction = true, trackingDuringAction = true;
    menu.items[4].submenu[0].action = [&] {
        ran.push_back("two");
        openDuringAction = item.isMenuOpen();
        trackingDuringAction = loop.isTracking();
    };
    // The choice has to be queued before the menu opens, because popUpMenu returns only after the
    // menu has closed and the action has run.
    item.queueMenuChoice({"Layouts", "Two Columns"});
    item.popUpMenu(menu);
    EXPECT_EQ(ran, std::vector<std::string>{"two"});
    EXPECT_FALSE(openDuringAction);
    EXPECT_FALSE(trackingDuringAction);
    EXPECT_EQ(item.lastChoice(), (std::vector<std::string>{"Layouts", "Two Columns"}));
    EXPECT_EQ(item.menuCount(), 1);
    EXPECT_FALSE(item.isMenuOpen());
    // The last menu stays readable after closing. Its five entries are the top level, separator
    // included and submenu items not.
    EXPECT_EQ(item.lastMenu()->items.size(), 5u);

    // Nothing queued and no chooser: the menu closes without a choice.
    item.popUpMenu(menu);
    EXPECT_EQ(ran.size(), 1u);
    // A menu closed without a choice resets lastChoice, so the earlier path does not linger.
    EXPECT_FALSE(item.lastChoice().has_value());
}

TEST(SimStatusItem, ItemsThatCannotBeChosenRunNothing) {
    SimStatusBar bar(Rect(1000, 876, 24, 24));
    auto& item = static_cast<SimStatusItem&>(bar.makeStatusItem());
    const std::vector<std::vector<std::string>> refused = {
        {"Window"},              // header
        {"Restore"},             // disabled
        {"Layouts"},             // holds a submenu
        {"Nope"},                // absent
        {"Maximize", "Deeper"},  // no such submenu
        {""},                    // the separator has no title to match
    };
    for (const auto& path : refused) {
        std::vector<std::string> ran;
        // Starts as true so that a chooser that was never called fails the check as well.
        bool picked = true;
        // The chooser is set anew on each pass because it refers to that pass's path and result.
        item.setMenuChooser([&](SimStatusItem& open) { picked = open.pick(path); });
        item.popUpMenu(sampleMenu(ran));
        EXPECT_FALSE(picked) << path.front();
        EXPECT_TRUE(ran.empty()) << path.front();
        EXPECT_FALSE(item.lastChoice().has_value());
    }
    // pick works only on an open menu; the same title is a valid choice while one is showing.
    EXPECT_FALSE(item.pick({"Maximize"}));  // no menu open
}

TEST(SimStatusItem, TheChooserSeesTheOpenMenuAndAnActionMayOpenAnotherMenu) {
    SimStatusBar bar(Rect(1000, 876, 24, 24));
    auto& item = static_cast<SimStatusItem&>(bar.makeStatusItem());
    std::vector<std::string> ran;
    Menu first = sampleMenu(ran);
    Menu second = sampleMenu(ran);
    // The action of the first menu queues an answer and opens the second menu from inside itself.
    // That works because the first menu has already closed by the time its action runs.
    first.items[1].action = [&] {
        ran.push_back("maximize");
        item.queueMenuChoice({"Layouts", "Two Columns"});
        item.popUpMenu(second);
    };
    int chooserCalls = 0;
    item.setMenuChooser([&](SimStatusItem& open) {
        ++chooserCalls;
        // ASSERT_NE returns from the lambda alone, not from the test, and compiles here because
        // the lambda returns nothing.
        ASSERT_NE(open.openMenu(), nullptr);
        EXPECT_TRUE(open.isMenuOpen());
        EXPECT_TRUE(open.pick({"Maximize"}));
    });
    item.popUpMenu(first);
    // A queued choice takes precedence over the chooser, which is therefore asked once for two
    // menus. Otherwise the second menu would have run Maximize again.
    EXPECT_EQ(chooserCalls, 1);  // the queued choice answered the second menu
    EXPECT_EQ(ran, (std::vector<std::string>{"maximize", "two"}));
    EXPECT_EQ(item.menuCount(), 2);
}

TEST(SimStatusItem, AutoenabledMenusEnableExactlyTheItemsWithAnAction) {
    SimStatusBar bar(Rect(1000, 876, 24, 24));
    auto& item = static_cast<SimStatusItem&>(bar.makeStatusItem());
    std::vector<std::string> ran;
    Menu menu = sampleMenu(ran);
    // With auto-enabling on, the item's own enabled flag no longer decides. "Restore" is marked
    // disabled but has an action and can be picked; "Inert" has none and is refused.
    menu.autoenablesItems = true;
    MenuItem inert;
    inert.title = "Inert";
    menu.items.push_back(inert);
    std::vector<bool> picks;
    item.setMenuChooser([&](SimStatusItem& open) {
        picks.push_back(open.pick({"Restore"}));
        picks.push_back(open.pick({"Inert"}));
    });
    item.popUpMenu(menu);
    EXPECT_EQ(picks, (std::vector<bool>{true, false}));
    EXPECT_EQ(ran, std::vector<std::string>{"restore"});
}

// Button frames count y upwards, so touching the top of the screen means an equal maxY. The second
// item ends where the first begins, and the bar's item() still returns the first one made.
TEST(SimStatusItem, ClicksReachOnClickAndLaterItemsSitToTheLeft) {
    const Rect screen(0, 0, 1440, 900);
    const Rect frame = SimStatusBar::defaultButtonFrame(screen);
    EXPECT_EQ(frame.maxY(), screen.maxY());
    EXPECT_GE(frame.minY(), screen.maxY() - kMenuBarHeight) << "the button stands in the menu bar";
    EXPECT_TRUE(screen.contains(frame));
    EXPECT_GT(frame.minX(), screen.midX());

    SimStatusBar bar(frame);
    auto& first = static_cast<SimStatusItem&>(bar.makeStatusItem());
    auto& second = static_cast<SimStatusItem&>(bar.makeStatusItem());
    EXPECT_EQ(first.buttonScreenFrame(), frame);
    EXPECT_EQ(second.buttonScreenFrame().maxX(), frame.minX());
    EXPECT_EQ(bar.item(), &first);

    std::vector<std::pair<MouseButton, uint64_t>> clicks;
    first.click();  // no handler yet: nothing happens
    first.onClick = [&](MouseButton b, uint64_t f) { clicks.emplace_back(b, f); };
    first.click(MouseButton::right);
    // The handler receives the modifier flags next to the button, which lets it tell a
    // Control-click from a plain one.
    first.click(MouseButton::left, eventflags::kControl);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].first, MouseButton::right);
    EXPECT_EQ(clicks[1].second, eventflags::kControl);

    first.setIcon(StatusIcon::moving);
    first.setIcon(StatusIcon::enabled);
    EXPECT_EQ(first.iconHistory(), (std::vector<StatusIcon>{StatusIcon::moving, StatusIcon::enabled}));
    first.setToolTip("Quorvane");
    first.setHighlighted(true);
    EXPECT_EQ(first.toolTip(), "Quorvane");
    EXPECT_TRUE(first.isHighlighted());
}

// ----------------------------------------------------------------------------- appearance, application

TEST(SimAppearance, SystemChangesArePostedOnceAndTheOverrideDecidesTheLook) {
    NotificationCenter distributed;
    int posts = 0;
    auto token = distributed.addObserver(notifications::kInterfaceThemeChanged, [&](const Notification&) { ++posts; });
    SimAppearance appearance(&distributed);
    // Of these three calls only the middle one changes the value, so there is one post. The count
    // is checked before the table below, whose cases switch the system look again.
    appearance.setSystemDark(false);  // unchanged
    appearance.setSystemDark(true);
    appearance.setSystemDark(true);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(appearance.systemIsDark());

    struct Case {
        AppearanceName app;
        bool systemDark;
        bool dark;
    };
    // The system setting follows the system look, while aqua stays light on a dark system and
    // darkAqua stays dark on a light one.
    for (const Case& c : {Case{AppearanceName::system, true, true}, Case{AppearanceName::system, false, false},
                          Case{AppearanceName::aqua, true, false}, Case{AppearanceName::darkAqua, false, true}}) {
        appearance.setSystemDark(c.systemDark);
        appearance.setApplicationAppearance(c.app);
        EXPECT_EQ(appearance.effectiveIsDark(), c.dark);
    }
    EXPECT_EQ(appearance.applicationAppearanceSetCount(), 4);

    appearance.setReduceMotion(true);
    appearance.setOsMajorVersion(26);
    EXPECT_TRUE(appearance.reduceMotion());
    EXPECT_FALSE(appearance.reduceTransparency());
    EXPECT_EQ(appearance.osMajorVersion(), 26);
}

TEST(SimApplication, ResigningPostsOnlyWhenActiveAndTerminationIsOnlyRequested) {
    NotificationCenter center;
    int resigned = 0;
    auto token =
        center.addObserver(notifications::kApplicationDidResignActive, [&](const Notification&) { ++resigned; });
    SimApplication app(&center);
    app.resignActive();
    EXPECT_EQ(resigned, 0);
    app.activate(true);
    EXPECT_TRUE(app.isActive());
    EXPECT_EQ(app.lastActivateIgnoredOtherApps(), true);
    app.resignActive();
    EXPECT_EQ(resigned, 1);
    EXPECT_FALSE(app.isActive());

    // The policy is passed as a plain integer, and accessory has the value 1.
    app.setActivationPolicy(static_cast<int>(ActivationPolicy::accessory));
    EXPECT_EQ(app.activationPolicy(), 1);
    EXPECT_FALSE(app.terminateRequested());
    // Termination is only noted as a request, so the test process carries on and can check it.
    app.terminate();
    EXPECT_TRUE(app.terminateRequested());
}

// Going from 7 to 9 makes 7 resign, and losing activation makes 9 resign and routes 0, which
// stands for no key window. The first makeKeyWindow posts no resignation, since there was no key
// window before it.
TEST(SimApplication, TheKeyWindowResignsForAnotherOrWhenTheProgramLosesActivation) {
    NotificationCenter center;
    std::vector<int64_t> resigned;
    // The notification's object field carries the number of the window that lost key status.
    auto token = center.addObserver(notifications::kWindowDidResignKey,
                                    [&](const Notification& n) { resigned.push_back(n.object); });
    SimApplication app(&center);
    std::vector<uint32_t> routed;
    app.onKeyWindowChanged = [&](uint32_t number) { routed.push_back(number); };
    app.activate(true);
    app.makeKeyWindow(7);
    app.makeKeyWindow(7);  // already key: nothing to tell
    EXPECT_EQ(app.keyWindow(), 7u);
    EXPECT_TRUE(resigned.empty());
    app.makeKeyWindow(9);
    EXPECT_EQ(resigned, std::vector<int64_t>{7});
    app.resignActive();
    EXPECT_EQ(app.keyWindow(), 0u);
    EXPECT_EQ(resigned, (std::vector<int64_t>{7, 9}));
    EXPECT_EQ(routed, (std::vector<uint32_t>{7, 9, 0}));
}

// ---------------------------------------------------------------------------------------------- dialogs

TEST(SimDialogs, AnswersComeFromTheQueuesAndUnscriptedDialogsTakeTheSafeAnswer) {
    SimDialogs dialogs;
    int modalRuns = 0;
    dialogs.whileModal = [&] { ++modalRuns; };
    // The queued answer is a zero-based button index, so 1 means "Cancel" and comes back as the
    // first-button code plus 1.
    dialogs.queueAlertAnswer(1);
    dialogs.queueSavePanelAnswer(std::filesystem::path("/tmp/backup.json"));
    // A queued nullopt is a scripted cancel. It returns the same value as an unscripted panel but
    // does not raise the unscripted count.
    dialogs.queueOpenPanelAnswer(std::nullopt);

    AlertSpec alert;
    alert.messageText = "Delete “Focus”?";
    alert.buttons = {"Delete", "Cancel"};
    EXPECT_EQ(dialogs.runAlert(alert), kAlertFirstButtonReturn + 1);
    // With its queue empty an alert returns the first button, here "Delete", whereas a file panel
    // returns no path.
    EXPECT_EQ(dialogs.runAlert(alert), kAlertFirstButtonReturn);  // unscripted: the default button

    FilePanelSpec save;
    save.proposedName = "Quorvane-Settings.json";
    EXPECT_EQ(dialogs.runSavePanel(save), std::filesystem::path("/tmp/backup.json"));
    EXPECT_EQ(dialogs.runSavePanel(save), std::nullopt);  // unscripted: cancelled
    EXPECT_EQ(dialogs.runOpenPanel(FilePanelSpec{}), std::nullopt);

    EXPECT_EQ(dialogs.unscriptedCount(), 2);
    // The modal hook runs once per dialog, scripted or not: two alerts, two save panels and one
    // open panel.
    EXPECT_EQ(modalRuns, 5);
    ASSERT_EQ(dialogs.alerts().size(), 2u);
    EXPECT_EQ(dialogs.alerts()[0].messageText, "Delete “Focus”?");
    EXPECT_EQ(dialogs.savePanels()[1].proposedName, "Quorvane-Settings.json");
    EXPECT_EQ(dialogs.openPanels().size(), 1u);
}

// ------------------------------------------------------------------------------------- storage and info

TEST(SimPreferencesReader, ValuesAndCountersArePerDomain) {
    SimPreferencesReader prefs;
    prefs.set("com.apple.dock", "showAppExposeGestureEnabled", false);
    prefs.set("com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerVertSwipeGesture", 2);
    prefs.synchronize("com.apple.dock");

    EXPECT_EQ(prefs.copyValue("com.apple.dock", "showAppExposeGestureEnabled"), DefaultsValue(false));
    // nullopt means the key is absent, which is different from a stored false as above.
    EXPECT_EQ(prefs.copyValue("com.apple.dock", "absent"), std::nullopt);
    EXPECT_EQ(prefs.copyValue("no.such.domain", "showAppExposeGestureEnabled"), std::nullopt);
    EXPECT_EQ(prefs.copyValue("com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerVertSwipeGesture"),
              DefaultsValue(2));
    prefs.remove("com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerVertSwipeGesture");
    EXPECT_EQ(prefs.copyValue("com.apple.AppleMultitouchTrackpad", "TrackpadThreeFingerVertSwipeGesture"),
              std::nullopt);

    // Lookups that find nothing count as reads too: one of the two in this domain was for an
    // absent key. The total of 5 is two here, two for the trackpad domain and one for the unknown
    // domain.
    EXPECT_EQ(prefs.readCount("com.apple.dock"), 2);
    EXPECT_EQ(prefs.readCount("com.apple.AppleMultitouchTrackpad"), 2);
    EXPECT_EQ(prefs.readCount("never.read"), 0);
    EXPECT_EQ(prefs.synchronizeCount("com.apple.dock"), 1);
    EXPECT_EQ(prefs.synchronizeCount("com.apple.AppleMultitouchTrackpad"), 0);
    EXPECT_EQ(prefs.totalReads(), 5);
}

// A returned string is the error and nullopt means success. A failed call leaves the status as it
// was but is still counted, which gives three registrations and two removals at the end.
TEST(SimLoginItems, FailuresKeepTheStatusAndReturnTheirDescription) {
    SimLoginItems items;
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    items.failRegister("Operation not permitted");
    EXPECT_EQ(items.registerItem(), "Operation not permitted");
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);
    items.failRegister(std::nullopt);
    EXPECT_EQ(items.registerItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);

    items.failUnregister("Busy");
    EXPECT_EQ(items.unregisterItem(), "Busy");
    EXPECT_EQ(items.status(), LoginItemStatus::enabled);
    items.failUnregister(std::nullopt);
    EXPECT_EQ(items.unregisterItem(), std::nullopt);
    EXPECT_EQ(items.status(), LoginItemStatus::notRegistered);

    // Registration can succeed without the item becoming enabled, so callers have to read the
    // status afterwards.
    items.setStatusAfterRegister(LoginItemStatus::requiresApproval);
    items.registerItem();
    EXPECT_EQ(items.status(), LoginItemStatus::requiresApproval);
    EXPECT_EQ(items.registerCount(), 3);
    EXPECT_EQ(items.unregisterCount(), 2);
}

TEST(SimBundle, InfoValuesCanBeSetRemovedAndTheIdentifierCanBeMissing) {
    SimBundle bundle(std::nullopt, "/res", {"Base", "de", "en"});
    EXPECT_EQ(bundle.identifier(), std::nullopt);
    EXPECT_EQ(bundle.infoString("CFBundleIdentifier"), std::nullopt);
    bundle.setVersion("2.3.0", "230");
    EXPECT_EQ(bundle.infoString("CFBundleShortVersionString"), "2.3.0");
    EXPECT_EQ(bundle.infoString("CFBundleVersion"), "230");
    // Passing nullopt removes the key; a later read returns nullopt, not an empty string.
    bundle.setInfoString("CFBundleShortVersionString", std::nullopt);
    EXPECT_EQ(bundle.infoString("CFBundleShortVersionString"), std::nullopt);
    bundle.setIdentifier("com.example.q");
    // The identifier and this info key share one value, so setting the first changes what the
    // second returns.
    EXPECT_EQ(bundle.infoString("CFBundleIdentifier"), "com.example.q");
    EXPECT_EQ(bundle.localizations(), (std::vector<std::string>{"Base", "de", "en"}));
    EXPECT_EQ(bundle.resourcesDirectory(), std::filesystem::path("/res"));

    SimSystemLanguages languages({"de-DE"}, {"de-DE", "en"});
    // The two language lists are independent: emptying the global one leaves the preferred list as
    // it was constructed.
    languages.setGlobalPreferredLanguages({});
    EXPECT_TRUE(languages.globalPreferredLanguages().empty());
    EXPECT_EQ(languages.preferredLanguages(), (std::vector<std::string>{"de-DE", "en"}));
}

// ---------------------------------------------------------------------------------------------- updater

TEST(SimUpdater, ACheckEndsAfterItsDelayReportingTheFeedUnreachable) {
    VirtualRunLoop loop;
    SimUpdater updater(loop, 0.5);
    std::vector<std::optional<std::string>> finished;
    updater.onCheckFinished = [&](std::optional<std::string> error) { finished.push_back(error); };

    updater.checkForUpdates();  // not started: ignored
    EXPECT_FALSE(updater.canCheckForUpdates());
    // The stale text shows that a successful start clears the caller's error string.
    std::string error = "stale";
    ASSERT_TRUE(updater.start(error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(updater.startCount(), 1);

    updater.checkForUpdates();
    updater.checkForUpdates();  // one is under way: ignored
    EXPECT_FALSE(updater.canCheckForUpdates());
    // The check takes 0.5 seconds: nothing is reported at 0.4, and the next 0.2 passes the due
    // time. The recorded date is the loop's start time plus 0.5, the moment the check ended, not
    // the 0.6 the clock has reached.
    loop.advance(0.4);
    EXPECT_TRUE(finished.empty());
    EXPECT_EQ(updater.lastUpdateCheckDate(), std::nullopt);
    loop.advance(0.2);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], std::string(updater::kNoUpdateFeedMessage));
    ASSERT_TRUE(updater.lastUpdateCheckDate().has_value());
    EXPECT_DOUBLE_EQ(*updater.lastUpdateCheckDate(), VirtualRunLoop::kStartAbsoluteTime + 0.5);
    // Counts requests, ignored ones included: one before the start, one that ran and one made
    // while it was running. Only one check finished.
    EXPECT_EQ(updater.checkRequestCount(), 3);
    EXPECT_EQ(updater.checksFinished(), 1);
    EXPECT_TRUE(updater.canCheckForUpdates());

    updater.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
}

TEST(SimUpdater, StartCanFailAndAnUpdaterGoneBeforeItsCheckEndsIsSkipped) {
    VirtualRunLoop loop;
    {
        SimUpdater failing(loop);
        failing.failStart("The updater is not available.");
        std::string error;
        EXPECT_FALSE(failing.start(error));
        EXPECT_EQ(error, "The updater is not available.");
        EXPECT_FALSE(failing.canCheckForUpdates());
    }
    // Declared outside the block because the callback refers to it and the loop runs after the
    // updater is gone.
    bool called = false;
    {
        auto updater = std::make_unique<SimUpdater>(loop);
        std::string error;
        updater->start(error);
        updater->onCheckFinished = [&](std::optional<std::string>) { called = true; };
        updater->checkForUpdates();
    }
    // The updater was destroyed with its check still pending. Advancing the loop past that point
    // must neither call the handler nor touch the dead object.
    loop.advance(5);
    EXPECT_FALSE(called);
}
