/*
 * Drives the simulated desktop with mouse, key, modifier, hot key and trackpad input and checks
 * who receives it and what changes on screen. A shared fixture puts two overlapping windows of two
 * applications on a virtual run loop; its tests aim events by coordinate and read the outcome from
 * the delivery log, the window frames or their own callbacks. Input takes effect within the call,
 * except hot key presses, which wait for the loop to run. The trackpad tests do without the
 * fixture, and their contact callbacks run on another thread, so they flush or unregister before
 * reading results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

using namespace qv;
using namespace qv::sim;

namespace {

// Leaves out mouseMoved and the key events, so a tap with this mask never counts plain pointer
// motion. flagsChanged is included because the modifier test taps with the same mask.
constexpr uint64_t kMouseMask = eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseUp) |
                                eventMaskBit(EventType::rightMouseDown) | eventMaskBit(EventType::rightMouseUp) |
                                eventMaskBit(EventType::leftMouseDragged) | eventMaskBit(EventType::rightMouseDragged) |
                                eventMaskBit(EventType::flagsChanged);
constexpr uint64_t kKeyDownMask = eventMaskBit(EventType::keyDown);
constexpr uint16_t kKeyK = 40, kKeyLeft = 123, kKeyEscape = 53;

// A covers x 100 to 500 and y 100 to 400, B covers x 300 to 700 and y 200 to 500, and A is in
// front where they overlap. Tests choose points by this: (150,200) hits only A, (600,450) only B.
// Moving either frame changes what most of the coordinates below mean.
class SimInputTest : public ::testing::Test {
protected:
    SimInputTest() {
        AppSpec front;
        front.name = "Front";
        WindowSpec a;
        a.title = "A";
        a.frame = Rect(100, 100, 400, 300);
        front.windows = {a};
        AppSpec back;
        back.name = "Back";
        WindowSpec b;
        b.title = "B";
        b.frame = Rect(300, 200, 400, 300);
        back.windows = {b};
        frontPid = desktop.addApp(front);
        backPid = desktop.addApp(back);
        // B's application was added last, so A's is activated explicitly; the tests rely on A
        // being in front and holding the key focus.
        desktop.activateApp(frontPid);
        // The lookup returns an optional that is dereferenced unchecked, so the titles here must
        // match those in the window specs above.
        winA = *desktop.windowNumberOf(frontPid, "A");
        winB = *desktop.windowNumberOf(backPid, "B");
        loop.runUntilIdle();
    }

    // Reduces the log to target and type for whole-list comparison. The log is cumulative and no
    // test clears it, so expected counts include each earlier event of the same test.
    std::vector<std::pair<int32_t, EventType>> delivered() const {
        std::vector<std::pair<int32_t, EventType>> out;
        for (auto& d : desktop.deliveries()) out.emplace_back(d.pid, d.event.type);
        return out;
    }

    // Must stay declared before the desktop, which is constructed with a reference to it. Members
    // are destroyed in reverse order, so the loop also outlives the desktop.
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    int32_t frontPid = 0, backPid = 0;
    uint32_t winA = 0, winB = 0;
};

TEST_F(SimInputTest, TapsRunNewestFirstAndASwallowStopsTheRest) {
    std::string order;
    auto older = desktop.eventTaps().createTap(kMouseMask, [&](EventType, Event&) {
        order += "old ";
        return TapDisposition::pass;
    });
    auto newer = desktop.eventTaps().createTap(kMouseMask, [&](EventType t, Event& e) {
        order += "new ";
        // Only the right press with Option is swallowed. Its release passes, which lets the test
        // show that a swallow covers one event and not the rest of the click.
        return t == EventType::rightMouseDown && (e.flags & eventflags::kOption) ? TapDisposition::swallow
                                                                                 : TapDisposition::pass;
    });
    desktop.mouse(EventType::leftMouseDown, {150, 200});
    desktop.mouse(EventType::leftMouseUp, {150, 200});
    desktop.mouse(EventType::rightMouseDown, {600, 450}, eventflags::kOption);
    desktop.mouse(EventType::rightMouseUp, {600, 450}, eventflags::kOption);
    // Four events give three "new old " pairs and one lone "new ": the third event, the right
    // press, stops at the newer tap, so the older one never sees it.
    EXPECT_EQ(order, "new old new old new new old ");
    // The swallowed press never reached the app: its release arrives as an orphan.
    EXPECT_EQ(delivered(), (std::vector<std::pair<int32_t, EventType>>{{frontPid, EventType::leftMouseDown},
                                                                       {frontPid, EventType::leftMouseUp},
                                                                       {backPid, EventType::rightMouseUp}}));
}

TEST_F(SimInputTest, TapsSeeOnlyTheirMaskAndMayRewriteTheEvent) {
    int seen = 0;
    // The callback edits the event in place, and the target window is chosen after the taps have
    // run. (150,200) lies in A, but the rewritten (650,450) lies only in B.
    auto tap = desktop.eventTaps().createTap(eventMaskBit(EventType::leftMouseDown), [&](EventType, Event& e) {
        ++seen;
        e.location = {650, 450};  // redirected onto the window behind
        return TapDisposition::pass;
    });
    desktop.mouse(EventType::mouseMoved, {10, 10});
    desktop.mouse(EventType::leftMouseDown, {150, 200}, 0, 2);
    EXPECT_EQ(seen, 1);
    // The first delivery is the mouse move, which the tap's mask let through unseen; the press is
    // therefore at index 1. Its click count of 2 must survive the rewrite of the location.
    ASSERT_EQ(desktop.deliveries().size(), 2u);
    EXPECT_EQ(desktop.deliveries()[1].pid, backPid);
    EXPECT_EQ(desktop.deliveries()[1].event.clickState, 2);
    tap->setEnabled(false);
    desktop.mouse(EventType::leftMouseDown, {150, 200});
    EXPECT_EQ(seen, 1);
}

TEST_F(SimInputTest, ATapMayRemoveItselfOrAnotherWhileEventsFlow) {
    // Both handles are declared ahead of the callbacks because the second callback captures and
    // resets them. A handle owns its tap: destroying it removes the tap.
    std::unique_ptr<EventTap> first, second;
    int secondCalls = 0;
    second = desktop.eventTaps().createTap(kMouseMask, [&](EventType, Event&) {
        ++secondCalls;
        return TapDisposition::pass;
    });
    // Created last, so it runs first. It destroys its own handle and then still uses its captures
    // to reset the other, which works only if the desktop keeps a running callback alive until it
    // returns. The removed older tap must then be skipped for this same event.
    first = desktop.eventTaps().createTap(kMouseMask, [&](EventType, Event&) {
        first.reset();
        second.reset();
        return TapDisposition::pass;
    });
    desktop.mouse(EventType::leftMouseDown, {150, 200});
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(desktop.activeTapCount(), 0u);
}

TEST_F(SimInputTest, ClickActivatesAndATitleBarDragMovesTheWindow) {
    // B is behind A; a press on its title bar brings it forward and the drag moves it.
    desktop.mouse(EventType::leftMouseDown, {600, 210});
    // The press alone changes the front application; no release or loop run is needed before this
    // holds.
    EXPECT_EQ(desktop.frontmostPid(), backPid);
    EXPECT_TRUE(desktop.window(winB)->focused);
    desktop.mouse(EventType::leftMouseDragged, {620, 230});
    desktop.mouse(EventType::leftMouseDragged, {650, 260});
    desktop.mouse(EventType::leftMouseUp, {650, 260});
    // From the press at (600,210) to (650,260) the pointer travels (50,50), so the origin goes
    // from (300,200) to (350,250) while the size stays.
    EXPECT_EQ(desktop.window(winB)->frame, Rect(350, 250, 400, 300));
    // A drag inside the content does not move it.
    desktop.mouse(EventType::leftMouseDown, {500, 400});
    // The press at (500,400) is 150 below the moved window's top edge, well past the title bar, so
    // this drag belongs to the content.
    desktop.mouse(EventType::leftMouseDragged, {520, 420});
    desktop.mouse(EventType::leftMouseUp, {520, 420});
    EXPECT_EQ(desktop.window(winB)->frame, Rect(350, 250, 400, 300));
}

TEST_F(SimInputTest, WindowEdgesShowTheirResizeCursorAndADragKeepsIt) {
    // A is (100,100 400x300) in front of B (300,200 400x300).
    struct Case {
        Point at;
        std::optional<CursorKind> cursor;
    };
    // The points sit 1 inside an edge, or 3 outside for (97,250), to show that the grab zone
    // reaches to both sides. (300,399), (300,250) and (300,300) also lie on B's left edge at x =
    // 300, but A covers it there, so only A's own edges count.
    const Case cases[] = {
        {{101, 250}, CursorKind::resizeLeftRight},           // A's left edge, just inside
        {{97, 250}, CursorKind::resizeLeftRight},            // and just outside
        {{300, 399}, CursorKind::resizeUpDown},              // A's bottom edge, above B
        {{101, 101}, CursorKind::resizeNorthWestSouthEast},  // top-left corner
        {{499, 399}, CursorKind::resizeNorthWestSouthEast},  // bottom-right corner
        {{499, 101}, CursorKind::resizeNorthEastSouthWest},  // top-right corner
        {{101, 399}, CursorKind::resizeNorthEastSouthWest},  // bottom-left corner
        {{300, 250}, std::nullopt},                          // inside A
        {{300, 300}, std::nullopt},                          // B's top edge, hidden under A
        {{699, 450}, CursorKind::resizeLeftRight},           // B's right edge, where A does not cover it
        {{900, 800}, std::nullopt},                          // the empty desktop
    };
    for (const Case& c : cases) EXPECT_EQ(desktop.edgeCursorAt(c.at), c.cursor) << c.at.x << "," << c.at.y;

    // A right edge pulled with the pointer running far below the window: the pointer is off every edge,
    // and the cursor stays the drag's until the release.
    desktop.mouse(EventType::leftMouseDown, {499, 250});
    // The press was at x = 499 and the pointer is now at 300, so the width becomes 400 - 199 =
    // 201. The downward travel of 350 is ignored, because the drag took hold of the right edge and
    // not a corner.
    desktop.mouse(EventType::leftMouseDragged, {300, 600});
    EXPECT_EQ(desktop.window(winA)->frame, Rect(100, 100, 201, 300));
    EXPECT_EQ(desktop.edgeCursorAt({300, 600}), CursorKind::resizeLeftRight);
    desktop.mouse(EventType::leftMouseUp, {300, 600});
    // With the button up, the cursor depends on position again, and (300,600) is below both
    // windows, whose lowest edge is at y = 500.
    EXPECT_EQ(desktop.edgeCursorAt({300, 600}), std::nullopt);
    // A press inside the window shows no resize cursor while its button is down, even over an edge.
    desktop.mouse(EventType::leftMouseDown, {250, 250});
    // A now ends at x = 301, so x = 299 is within reach of its right edge and would show a resize
    // cursor if no button were down.
    EXPECT_EQ(desktop.edgeCursorAt({299, 250}), std::nullopt);
    desktop.mouse(EventType::leftMouseUp, {250, 250});
}

TEST_F(SimInputTest, ATitleBarDraggedUpwardsStopsBelowTheMenuBar) {
    desktop.mouse(EventType::leftMouseDown, {300, 110});
    desktop.mouse(EventType::leftMouseDragged, {320, 5});  // over the menu bar
    // The pointer moved by (20,-105), which would put the top at -5; it is held at 25 while the
    // horizontal part still applies in full.
    EXPECT_EQ(desktop.window(winA)->frame, Rect(120, 25, 400, 300));
    desktop.mouse(EventType::leftMouseDragged, {340, 60});
    desktop.mouse(EventType::leftMouseUp, {340, 60});
    // Each drag event adds its own step to the current frame: 25 + (60 - 5) = 80. Measured from
    // the press it would be 100 + (60 - 110) = 50. After a stop at the menu bar the pointer
    // therefore no longer holds the title bar at the spot where it was pressed.
    EXPECT_EQ(desktop.window(winA)->frame, Rect(140, 80, 400, 300)) << "it follows the pointer again below";
}

TEST_F(SimInputTest, ADockTileClickBringsItsApplicationForwardAndShowsItWhenHidden) {
    // The last argument is the bottom inset that holds the Dock, checked below as 900 - 64 = 836.
    // The screen has to be set before the Dock is read.
    desktop.setScreens({makeScreen(Rect(0, 0, 1440, 900), 1, 64)});
    desktop.hideApp(backPid);
    loop.runUntilIdle();
    ASSERT_TRUE(desktop.window(winB) && desktop.window(winB)->hidden);
    const auto docks = desktop.docks();
    ASSERT_EQ(docks.size(), 1u);
    ASSERT_EQ(docks[0].tiles.size(), 2u);
    // Tiles follow the order in which the applications were added, not which one is in front, so
    // the second belongs to the back application.
    EXPECT_EQ(docks[0].tiles[1].pid, backPid);
    EXPECT_GE(docks[0].frame.minY(), 900 - 64) << "in the Dock's inset";
    const Point tile{docks[0].tiles[1].frame.midX(), docks[0].tiles[1].frame.midY()};
    desktop.mouse(EventType::leftMouseDown, tile);
    desktop.mouse(EventType::leftMouseUp, tile);
    EXPECT_EQ(desktop.frontmostPid(), backPid);
    EXPECT_FALSE(desktop.window(winB)->hidden);
    // Looks only for deliveries to the front application; it passes with an empty log too, so it
    // says nothing about whether the Dock click is logged elsewhere.
    for (const auto& d : desktop.deliveries()) EXPECT_NE(d.pid, frontPid) << "the click went to a window";
}

TEST_F(SimInputTest, ASwallowedTitleBarPressDoesNotMoveTheWindow) {
    auto tap = desktop.eventTaps().createTap(kMouseMask, [&](EventType t, Event&) {
        // Lets only the release through, so the window would move if the desktop started its title
        // bar drag before asking the taps.
        return t == EventType::leftMouseUp ? TapDisposition::pass : TapDisposition::swallow;
    });
    desktop.mouse(EventType::leftMouseDown, {200, 110});
    desktop.mouse(EventType::leftMouseDragged, {260, 160});
    desktop.mouse(EventType::leftMouseUp, {260, 160});
    EXPECT_EQ(desktop.window(winA)->frame, Rect(100, 100, 400, 300));
    // The one entry is the release; the press and the drag never reached the log.
    EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(SimInputTest, TapsNeedTrustAndRevokingTrustDisablesThem) {
    std::vector<EventType> seen;
    auto tap = desktop.eventTaps().createTap(kMouseMask, [&](EventType t, Event&) {
        seen.push_back(t);
        return TapDisposition::pass;
    });
    ASSERT_TRUE(tap);
    desktop.setTrusted(false);
    // The notice arrives although its type is not in the tap's mask, and it arrives inside
    // setTrusted, without a run of the loop. A tap callback must therefore expect types it did not
    // ask for.
    EXPECT_EQ(seen, (std::vector<EventType>{EventType::tapDisabledByUserInput}));
    EXPECT_FALSE(tap->isEnabled());
    // Without trust, creation yields a null handle, so callers have to test the result before
    // using it.
    EXPECT_FALSE(desktop.eventTaps().createTap(kMouseMask, [](EventType, Event&) { return TapDisposition::pass; }));
    desktop.setTrusted(true);
    // The tap is switched on again by hand, using the handle kept from before; the timeout that
    // follows needs an enabled tap to disable.
    tap->setEnabled(true);
    desktop.disableTapsByTimeout();
    EXPECT_EQ(seen.back(), EventType::tapDisabledByTimeout);
    EXPECT_FALSE(tap->isEnabled());
    // The refused creation is not counted, and enabling an existing tap is not a new creation.
    EXPECT_EQ(desktop.tapCreations(), 1);
}

TEST_F(SimInputTest, KeysReachTheFocusedAppUnlessATapOrALocalMonitorTakesThem) {
    std::vector<uint16_t> tapped;
    // The tap comes before the local monitor, so a key swallowed here is missing from both the
    // monitor's list and the application.
    auto tap = desktop.eventTaps().createTap(kKeyDownMask, [&](EventType, Event& e) {
        tapped.push_back(e.keyCode);
        return e.keyCode == kKeyEscape ? TapDisposition::swallow : TapDisposition::pass;
    });
    std::vector<std::string> local;
    const uint64_t monitor = desktop.appEventMonitors().addLocalMonitor(kKeyDownMask, [&](const Event& e) {
        local.push_back(e.charactersIgnoringModifiers);
        // For a local monitor, returning true means the event is consumed and goes no further;
        // false passes it on.
        return e.keyCode == 1;  // consumes "s"
    });
    // Each pressKey produces a key down and a key up. The down of Escape ends at the tap, the down
    // of "s" at the monitor, and the down of "a" goes all the way.
    desktop.pressKey(kKeyEscape);
    desktop.pressKey(1);
    desktop.pressKey(0, eventflags::kShift);
    EXPECT_EQ(tapped, (std::vector<uint16_t>{kKeyEscape, 1, 0}));
    // The third key was pressed with Shift, yet the monitor reads a lowercase "a", since the text
    // it compares leaves the modifiers out.
    EXPECT_EQ(local, (std::vector<std::string>{"s", "a"}));
    // Key ups are not tapped nor locally monitored here; the app gets them all, and key down "a".
    std::vector<std::pair<EventType, uint16_t>> app;
    for (auto& d : desktop.deliveries()) {
        EXPECT_EQ(d.pid, frontPid);
        EXPECT_EQ(d.windowNumber, winA);
        app.emplace_back(d.event.type, d.event.keyCode);
    }
    EXPECT_EQ(
        app,
        (std::vector<std::pair<EventType, uint16_t>>{
            {EventType::keyUp, kKeyEscape}, {EventType::keyUp, 1}, {EventType::keyDown, 0}, {EventType::keyUp, 0}}));
    // The desktop belongs to the fixture and outlives this function's locals, which the monitor
    // captured by reference, so it must receive no key after they are gone.
    desktop.appEventMonitors().removeMonitor(monitor);
}

TEST_F(SimInputTest, NestedLocalMonitorsRunInnermostFirstAndGlobalMonitorsOnlyObserve) {
    std::string order;
    desktop.appEventMonitors().addLocalMonitor(kKeyDownMask, [&](const Event&) {
        order += "outer ";
        return false;
    });
    const uint64_t inner = desktop.appEventMonitors().addLocalMonitor(kKeyDownMask, [&](const Event&) {
        order += "inner ";
        // The innermost monitor is the one added last. By consuming the key it keeps the outer one
        // from running, so "outer " can appear only after its removal.
        return true;
    });
    int globalDowns = 0;
    // A global monitor's callback returns nothing, so it has no way to stop an event.
    desktop.appEventMonitors().addGlobalMonitor(eventMaskBit(EventType::leftMouseDown),
                                                [&](const Event&) { ++globalDowns; });
    desktop.pressKey(kKeyK);
    desktop.appEventMonitors().removeMonitor(inner);
    desktop.pressKey(kKeyK);
    EXPECT_EQ(order, "inner outer ");
    desktop.mouse(EventType::leftMouseDown, {150, 200});
    auto tap = desktop.eventTaps().createTap(kMouseMask, [](EventType, Event&) { return TapDisposition::swallow; });
    desktop.mouse(EventType::leftMouseDown, {150, 200});
    // Only the first press counts. The second is swallowed by the tap, which shows that taps run
    // ahead of global monitors as well.
    EXPECT_EQ(globalDowns, 1);
}

TEST_F(SimInputTest, FlagsChangesAreTrackedAndTapped) {
    std::vector<uint64_t> flags;
    auto tap = desktop.eventTaps().createTap(kMouseMask, [&](EventType t, Event& e) {
        if (t == EventType::flagsChanged) flags.push_back(e.flags);
        return TapDisposition::pass;
    });
    desktop.flagsChanged(eventflags::kOption);
    EXPECT_EQ(desktop.appEventMonitors().currentModifierFlags(), eventflags::kOption);
    desktop.flagsChanged(0);
    // The release of the last modifier is itself an event with flags 0, so the tap hears two
    // changes.
    EXPECT_EQ(flags, (std::vector<uint64_t>{eventflags::kOption, 0}));
    EXPECT_EQ(desktop.heldModifiers(), 0u);
}

TEST_F(SimInputTest, OwnKeyWindowTakesKeysFromTheFocusedApp) {
    desktop.setOwnProcess(900, "com.example.quorvane");
    // While the program's own window is key, it takes precedence over the focused window of the
    // front application, without a click or an activation.
    desktop.setOwnKeyWindow(4242);
    desktop.pressKey(kKeyK);
    // One pressKey makes two entries, the down and the up.
    ASSERT_EQ(desktop.deliveries().size(), 2u);
    EXPECT_EQ(desktop.deliveries()[0].pid, 900);
    EXPECT_EQ(desktop.deliveries()[0].event.windowNumber, 4242u);
}

TEST_F(SimInputTest, OwnPanelsTakeTheMouseOverThemFromTheApplicationBelow) {
    std::vector<EventType> panelEvents;
    // The source is a callback that the desktop asks for the program's windows, so the entries are
    // built afresh on each request and nothing kept in a returned entry lasts.
    desktop.registerOwnWindowSource([&] {
        OwnWindowEntry e;
        e.info.number = 777;
        e.info.bounds = Rect(120, 120, 100, 30);
        e.info.layer = 0;
        e.mouseHandler = [&](const Event& ev) { panelEvents.push_back(ev.type); };
        return std::vector<OwnWindowEntry>{e};
    });
    // The panel spans (120,120) to (220,150) and lies over A. The press decides the owner of the
    // whole gesture, so the drag and release at (400,300) still go to the panel, while the next
    // press at (300,300) starts anew and goes to A.
    desktop.mouse(EventType::leftMouseDown, {130, 130});
    desktop.mouse(EventType::leftMouseDragged, {400, 300});  // outside the panel: still the panel's drag
    desktop.mouse(EventType::leftMouseUp, {400, 300});
    desktop.mouse(EventType::leftMouseDown, {300, 300});
    EXPECT_EQ(panelEvents,
              (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseDragged, EventType::leftMouseUp}));
    // Events for the program's own panel are logged too, under its own process id, so the three
    // panel events precede the one for A.
    ASSERT_EQ(desktop.deliveries().size(), 4u);
    EXPECT_EQ(desktop.deliveries()[0].pid, desktop.workspace().ownPid());
    EXPECT_EQ(desktop.deliveries()[0].event.windowNumber, 777u);
    EXPECT_EQ(desktop.deliveries()[3].pid, frontPid);
}

TEST_F(SimInputTest, ThePointerMovingOffAnOwnPanelReportsTheExitOnce) {
    std::vector<std::string> heard;
    desktop.registerOwnWindowSource([&] {
        std::vector<OwnWindowEntry> out;
        for (uint32_t number : {777u, 778u}) {
            OwnWindowEntry& e = out.emplace_back();
            e.info.number = number;
            e.info.bounds = number == 777 ? Rect(120, 120, 100, 30) : Rect(120, 200, 100, 30);
            e.info.layer = 0;
            // The number is captured by value because the handlers outlive the loop variable; the
            // list is captured by reference and belongs to the test.
            e.mouseHandler = [&heard, number](const Event& ev) {
                if (ev.type == EventType::mouseMoved) heard.push_back("moved " + std::to_string(number));
            };
            e.mouseExitHandler = [&heard, number] { heard.push_back("exited " + std::to_string(number)); };
        }
        return out;
    });
    desktop.mouse(EventType::mouseMoved, {300, 300});  // over nothing of the program's: no exit
    desktop.mouse(EventType::mouseMoved, {130, 130});
    desktop.mouse(EventType::mouseMoved, {140, 130});
    // Going straight from one panel to the next must report the exit of the old one before the
    // move on the new one.
    desktop.mouse(EventType::mouseMoved, {130, 210});  // straight onto the other panel
    desktop.mouse(EventType::mouseMoved, {400, 400});
    desktop.mouse(EventType::mouseMoved, {410, 400});
    EXPECT_EQ(heard, (std::vector<std::string>{"moved 777", "moved 777", "exited 777", "moved 778", "exited 778"}));

    // A drag that leaves the panel stays the panel's and reports no exit.
    heard.clear();
    desktop.mouse(EventType::mouseMoved, {130, 130});
    desktop.mouse(EventType::leftMouseDown, {130, 130});
    // The handler ignores presses and drags, so an exit would be the only thing that could add a
    // second entry here.
    desktop.mouse(EventType::leftMouseDragged, {400, 400});
    EXPECT_EQ(heard, std::vector<std::string>{"moved 777"});
}

// --- hot keys

class SimHotKeyTest : public SimInputTest {
protected:
    SimHotKeyTest() {
        // Installed first, so it is the last in the chain: a handler added by a test runs before
        // it and must return kEventNotHandled for the press to get here. A failed id read is
        // recorded as -1, which keeps it apart from a real id.
        desktop.hotKeys().installHandler([this](const HotKeyEvent& e) {
            EventHotKeyID id;
            const OSStatus status = e.getHotKeyID(id);
            presses.push_back(status == oserr::kNoErr ? int(id.id) : -1);
            return oserr::kNoErr;
        });
    }
    std::vector<int> presses;
};

TEST_F(SimHotKeyTest, RegistrationOutcomes) {
    desktop.holdSystemHotKey(kKeyK, hotkeymods::kCommand);
    struct Case {
        uint32_t key, mods;
        OSStatus status;
        bool gotRef;
    } cases[] = {
        {kKeyK, hotkeymods::kCommand, oserr::kEventHotKeyExists, false},  // held elsewhere
        {kKeyLeft, hotkeymods::kControl | hotkeymods::kOption, oserr::kNoErr, true},
        {kKeyLeft, hotkeymods::kControl | hotkeymods::kOption, oserr::kEventHotKeyExists, false},  // twice
        {kKeyK, hotkeymods::kCommand | hotkeymods::kShift, oserr::kNoErr, true},
    };
    for (auto& c : cases) {
        // Starts at a nonzero value so that a refused registration has to write 0 into it; leaving
        // it untouched would fail the check below.
        HotKeyRef ref = 99;
        EXPECT_EQ(desktop.hotKeys().registerHotKey(c.key, c.mods, {0x515A5754, 1}, ref), c.status);
        EXPECT_EQ(ref != 0, c.gotRef);
    }
    EXPECT_EQ(desktop.registeredHotKeys().size(), 2u);
    // In this mode the call reports success but hands back a zero reference and adds nothing to
    // the list, so a status of kNoErr alone does not prove that a hot key exists.
    desktop.setHotKeyRegistrationMode(HotKeyRegistrationMode::nullRef);
    HotKeyRef ref = 99;
    EXPECT_EQ(desktop.hotKeys().registerHotKey(kKeyEscape, 0, {1, 2}, ref), oserr::kNoErr);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(desktop.registeredHotKeys().size(), 2u);
    // Attempts are counted, not successes: four from the table, two of them refused, plus the one
    // with the null reference. The unregistration count below likewise includes the call with the
    // unknown reference.
    EXPECT_EQ(desktop.hotKeyRegistrations(), 5);
    EXPECT_EQ(desktop.hotKeys().unregisterHotKey(desktop.registeredHotKeys()[0].ref), oserr::kNoErr);
    EXPECT_EQ(desktop.hotKeys().unregisterHotKey(12345), oserr::kEventHotKeyInvalid);
    EXPECT_EQ(desktop.hotKeyUnregistrations(), 2);
    EXPECT_EQ(desktop.registeredHotKeys().size(), 1u);
}

TEST_F(SimHotKeyTest, ARegisteredComboGoesToTheHandlerOnTheMainQueueNotToTheApp) {
    HotKeyRef ref = 0;
    ASSERT_EQ(desktop.hotKeys().registerHotKey(kKeyLeft, hotkeymods::kControl | hotkeymods::kOption, {7, 42}, ref),
              oserr::kNoErr);
    desktop.pressKey(kKeyLeft, eventflags::kControl | eventflags::kOption);
    // The press is only queued at this point; the handler runs when the loop does. Both halves of
    // the key press are already kept from the application.
    EXPECT_TRUE(presses.empty());
    loop.runUntilIdle();
    EXPECT_EQ(presses, (std::vector<int>{42}));
    EXPECT_TRUE(desktop.deliveries().empty());
    // Another modifier set is an ordinary key for the app.
    desktop.pressKey(kKeyLeft, eventflags::kControl);
    loop.runUntilIdle();
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_EQ(desktop.deliveries().size(), 2u);
    // Unregistered, the combination reaches the app again.
    desktop.hotKeys().unregisterHotKey(ref);
    desktop.pressKey(kKeyLeft, eventflags::kControl | eventflags::kOption);
    loop.runUntilIdle();
    EXPECT_EQ(presses.size(), 1u);
    EXPECT_EQ(desktop.deliveries().size(), 4u);
}

TEST_F(SimHotKeyTest, HandlersChainAndTheIdReadCanFail) {
    std::string order;
    const uint64_t token = desktop.hotKeys().installHandler([&](const HotKeyEvent&) {
        order += "newer ";
        // Declining the press passes it on to the fixture's older handler, which is why both
        // record it.
        return oserr::kEventNotHandled;
    });
    HotKeyRef ref = 0;
    desktop.hotKeys().registerHotKey(kKeyK, hotkeymods::kCommand, {7, 3}, ref);
    desktop.setHotKeyIDReadFails(true);
    // The failing id read does not stop the dispatch: the handlers still run, and it is up to each
    // of them to check the status.
    desktop.pressKey(kKeyK, eventflags::kCommand);
    loop.runUntilIdle();
    EXPECT_EQ(order, "newer ");
    EXPECT_EQ(presses, (std::vector<int>{-1}));
    desktop.hotKeys().removeHandler(token);
    desktop.setHotKeyIDReadFails(false);
    desktop.pressKey(kKeyK, eventflags::kCommand);
    loop.runUntilIdle();
    EXPECT_EQ(order, "newer ");
    EXPECT_EQ(presses, (std::vector<int>{-1, 3}));
}

TEST_F(SimHotKeyTest, AHandlerRemovedByAnEarlierOneOfTheSamePressIsNotCalled) {
    std::vector<std::string> heard;
    const uint64_t older = desktop.hotKeys().installHandler([&](const HotKeyEvent&) {
        heard.push_back("older");
        return oserr::kEventNotHandled;
    });
    desktop.hotKeys().installHandler([&](const HotKeyEvent&) {
        heard.push_back("newer");
        // The removal happens while this press is being dispatched, so the chain must recheck
        // which handlers are still installed before each call. The order here is this handler, the
        // removed one, then the fixture's.
        desktop.hotKeys().removeHandler(older);
        return oserr::kEventNotHandled;
    });
    HotKeyRef ref = 0;
    ASSERT_EQ(desktop.hotKeys().registerHotKey(kKeyK, hotkeymods::kCommand, {7, 3}, ref), oserr::kNoErr);
    desktop.pressKey(kKeyK, eventflags::kCommand);
    loop.runUntilIdle();
    EXPECT_EQ(heard, std::vector<std::string>{"newer"});
    EXPECT_EQ(presses, std::vector<int>{3}) << "the press passes on past the removed handler";
}

TEST_F(SimHotKeyTest, CombinationsHeldByTheSystemNeverReachTheApp) {
    desktop.holdSystemHotKey(48, hotkeymods::kCommand);  // the application switcher
    desktop.pressKey(48, eventflags::kCommand);
    loop.runUntilIdle();
    EXPECT_TRUE(desktop.deliveries().empty());
    EXPECT_TRUE(presses.empty());
    desktop.releaseSystemHotKey(48, hotkeymods::kCommand);
    desktop.pressKey(48, eventflags::kCommand);
    // Once released, the same combination is an ordinary key, and its down and up are delivered
    // without running the loop.
    EXPECT_EQ(desktop.deliveries().size(), 2u);
}

// --- multitouch

TEST(SimMultitouchTest, LoadFailureModes) {
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    struct Case {
        MultitouchLoadMode mode;
        bool loads;
        bool canUnregister;
        const char* errorMentions;
    } cases[] = {
        {MultitouchLoadMode::available, true, true, ""},
        {MultitouchLoadMode::missingFramework, false, true, "MultitouchSupport.framework"},
        {MultitouchLoadMode::missingSymbol, false, true, "MTRegisterContactFrameCallback"},
        {MultitouchLoadMode::missingUnregister, true, false, ""},
    };
    for (auto& c : cases) {
        // The mode takes effect at the next load, so one desktop can go through the whole table.
        desktop.setMultitouchLoadMode(c.mode);
        std::string error;
        EXPECT_EQ(desktop.multitouch().load(error), c.loads);
        // Missing unregistration is not a load error: loading succeeds and only this query tells.
        // A failed load leaves it true, so it cannot stand in for the load result.
        EXPECT_EQ(desktop.multitouch().canUnregister(), c.canUnregister);
        // An empty expected text is found in every string, so for the modes that load, the next
        // check is the one that requires an empty error.
        EXPECT_NE(error.find(c.errorMentions), std::string::npos) << error;
        EXPECT_EQ(error.empty(), c.loads);
    }
    EXPECT_EQ(desktop.multitouchCounts().loads, 4);
}

TEST(SimMultitouchTest, FramesArriveOnAnotherThreadInTheRecordLayout) {
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    EXPECT_TRUE(desktop.multitouch().createDeviceList().empty());
    const MTDeviceRef pad = desktop.addTrackpad();  // appears later
    ASSERT_EQ(desktop.multitouch().createDeviceList(), (std::vector<MTDeviceRef>{pad}));

    struct Frame {
        std::thread::id thread;
        int32_t count;
        int32_t number;
        std::vector<std::tuple<int32_t, float, float>> touches;
    };
    std::mutex mutex;
    std::vector<Frame> frames;
    // The callback runs on another thread and copies the values out of the raw record bytes before
    // it returns. It takes the lock only to append, since the test thread reads the same vector.
    desktop.multitouch().registerContactFrameCallback(
        pad, [&](MTDeviceRef device, const void* data, int32_t count, double, int32_t frame) {
            EXPECT_EQ(device, pad);
            Frame f{std::this_thread::get_id(), count, frame, {}};
            const auto* bytes = static_cast<const uint8_t*>(data);
            for (int32_t i = 0; i < count; ++i) {
                int32_t state;
                float x, y;
                // Record i starts at i * kTouchRecordSize. Copying bytes avoids reading an int or
                // float through a pointer of unsuitable alignment or type.
                std::memcpy(&state, bytes + i * multitouch::kTouchRecordSize + multitouch::kStateOffset, 4);
                std::memcpy(&x, bytes + i * multitouch::kTouchRecordSize + multitouch::kXOffset, 4);
                std::memcpy(&y, bytes + i * multitouch::kTouchRecordSize + multitouch::kYOffset, 4);
                f.touches.emplace_back(state, x, y);
            }
            std::lock_guard lock(mutex);
            frames.push_back(std::move(f));
        });
    desktop.sendTouches(pad, {{0.1f, 0.2f, 4}});  // not started yet: dropped
    // Waiting for pending touches here makes the drop certain: a frame that was merely late would
    // otherwise turn up after the start and raise the count to three.
    desktop.flushTouches();
    EXPECT_EQ(desktop.multitouch().start(pad, 0), 0);
    desktop.sendTouches(pad, {{0.1f, 0.2f, 4}, {0.3f, 0.4f, 7}, {0.5f, 0.6f, 1}});
    desktop.sendTouches(pad, {});
    desktop.flushTouches();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_NE(frames[0].thread, std::this_thread::get_id());
        EXPECT_EQ(frames[0].count, 3);
        // Touches are given as x, y, state but read back as state, x, y, so {0.3, 0.4, 7} becomes
        // (7, 0.3, 0.4).
        EXPECT_EQ(frames[0].touches[1], std::make_tuple(7, 0.3f, 0.4f));
        EXPECT_EQ(frames[0].touches[2], std::make_tuple(1, 0.5f, 0.6f));
        // Lifting all fingers still arrives as a frame, with a count of 0, so a callback must not
        // assume that there is a record to read.
        EXPECT_EQ(frames[1].count, 0);
        EXPECT_GT(frames[1].number, frames[0].number);
    }
    desktop.multitouch().stop(pad);
    desktop.sendTouches(pad, {{0.5f, 0.5f, 4}});
    desktop.flushTouches();
    // The callback refers to the mutex and the vector, which are destroyed before the desktop, so
    // it has to be gone before this function ends.
    desktop.multitouch().unregisterContactFrameCallback(pad);
    auto counts = desktop.multitouchCounts();
    // Only the two frames sent between start and stop count; the one before and the one after were
    // dropped.
    EXPECT_EQ(counts.framesDelivered, 2);
    EXPECT_EQ(counts.starts, 1);
    EXPECT_EQ(counts.stops, 1);
    EXPECT_EQ(counts.registrations, 1);
    EXPECT_EQ(counts.unregistrations, 1);
}

TEST(SimMultitouchTest, UnregisteringWaitsForARunningCallback) {
    VirtualRunLoop loop;
    SimDesktop desktop{loop};
    const MTDeviceRef pad = desktop.addTrackpad();
    std::atomic<bool> inside{false}, release{false};
    int delivered = 0;  // written on the trackpad thread, read after unregistering
    desktop.multitouch().registerContactFrameCallback(pad, [&](MTDeviceRef, const void*, int32_t, double, int32_t) {
        // Tells the test thread that the callback is running, then holds it there until released,
        // so the unregistration is sure to meet a call in progress.
        inside = true;
        while (!release) std::this_thread::yield();
        ++delivered;
    });
    desktop.multitouch().start(pad, 0);
    desktop.sendTouches(pad, {{0.5f, 0.5f, 4}});
    while (!inside) std::this_thread::yield();
    // The release has to come from a third thread, because the test thread is about to block in
    // the unregistration and could not give it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    // Must return only after the running callback has finished. That wait is what allows the plain
    // int to be read next; without it, the count could still be 0 and the read would race with the
    // write.
    desktop.multitouch().unregisterContactFrameCallback(pad);
    EXPECT_EQ(delivered, 1);
    // A std::thread destroyed while still joinable ends the program, so the join has to stay
    // before the end of the function.
    releaser.join();
}

TEST(SimMultitouchTest, BuildContactFrameUsesTheDocumentedOffsets) {
    const auto bytes = SimDesktop::buildContactFrame({{0.25f, 0.75f, 3}, {1.0f, 0.0f, 0}});
    ASSERT_EQ(bytes.size(), 2 * multitouch::kTouchRecordSize);
    int32_t state;
    float x, y;
    // Reads the state from the second record and the position from the first, so that both the
    // record stride and the field offsets are tested.
    std::memcpy(&state, bytes.data() + multitouch::kTouchRecordSize + multitouch::kStateOffset, 4);
    std::memcpy(&x, bytes.data() + multitouch::kXOffset, 4);
    std::memcpy(&y, bytes.data() + multitouch::kYOffset, 4);
    EXPECT_EQ(state, 0);
    // 0.25 and 0.75 are exact in binary floating point, so comparing for equality is sound here.
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.75f);
}

}  // namespace
