// Throw-to-zone end to end: picker-modifier drags and the trackpad's sticky throw through the event tap
// and the multitouch source of the simulated desktop, handed by the shell to the throw manager, with the
// preview and the origin marker it shows and the frames the windows end up with.

#include <tuple>

#include "app_test_support.h"
#include "foundation/rect_comparison.h"
#include "windows/throw_origin_marker.h"
#include "windows/throw_to_zone_manager.h"
#include "windows/throw_zone_resolver.h"
#include "windows/tile_overlay_manager.h"

namespace qv::apptest {
namespace {

// Centred on (500, 400), where most throws start, so the press at that point hits this window. It
// lies clear of the primary's edges, which makes an unwanted move easy to see.
const Rect kThrowStart(100, 100, 800, 600);
// The side display's visible frame, accessibility coordinates: 1920 × 1080 to the right, tops aligned.
const Rect kSideVisible(1440, 25, 1920, 1055);

// One simulated desktop per test, with the handles the tests act through. The constructor's order
// matters: screens, window and trackpad exist before the application starts, so it finds them all
// at launch. Each helper drains the loop after its input, so a test can check state straight after
// a call.
struct ThrowWorld {
    AppWorld w;
    uint32_t window = 0;
    int32_t pid = 0;
    MTDeviceRef pad = 0;

    ThrowWorld() {
        // Screen coordinates count upwards from the primary's bottom edge, so y -180 plus height
        // 1080 puts the side display's top at 900, level with the primary's. In accessibility
        // coordinates both tops are therefore at 0, and the 25 pt strip makes the visible frame
        // start at 25.
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1),
                      sim::makeScreen(Rect(1440, -180, 1920, 1080), 2, 0, sim::DockEdge::bottom, 25, "Side")});
        window = w.addWindow(kThrowStart, "Draft", "com.example.notes", &pid);
        pad = w.desktop.addTrackpad();
        w.startAndSettle();
    }
    // Sends one event, runs what it queued, then moves the clock one frame so that work timed
    // within that frame is done before the next event. The picker modifier is held by default; the
    // sticky throw tests pass 0.
    void mouse(EventType type, Point at, uint64_t flags = kCtrlOpt) {
        w.desktop.mouse(type, at, flags);
        w.loop.runUntilIdle();
        w.loop.advance(kFrame);
    }
    // A picker-modifier drag from `from` by (dx, dy), released unless asked not to.
    void throwBy(Point from, double dx, double dy, bool release = true) {
        // The modifier goes down before the button, since the press has to arrive with it already
        // held to begin a throw.
        w.desktop.flagsChanged(kCtrlOpt);
        mouse(EventType::leftMouseDown, from);
        // Six even steps, the last one at the full offset: dx = 60 drags to 10, 20, 30, 40, 50 and
        // 60 pt from the origin.
        for (int i = 1; i <= 6; ++i) mouse(EventType::leftMouseDragged, {from.x + dx * i / 6, from.y + dy * i / 6});
        // Leaves button and modifier held, with the throw still open at its final offset. The
        // caller can then read the preview, and has to send the button release itself.
        if (!release) return;
        mouse(EventType::leftMouseUp, {from.x + dx, from.y + dy});
        w.desktop.flagsChanged(0);
        w.loop.runUntilIdle();
        w.loop.advance(0.3);
    }
    // Reports the whole set of fingers now on the pad, so an empty vector means all were lifted.
    void touches(std::vector<sim::Touch> fingers) {
        w.desktop.sendTouches(pad, fingers);
        w.desktop.flushTouches();
        w.loop.runUntilIdle();
    }
    // The service is dereferenced unchecked, so this is for use only once the constructor has
    // started the application.
    app::ThrowToZoneService& throws() { return *w.pending().throwToZone; }
    // Null when no such panel is on screen, which is how the tests tell that a preview has gone.
    sim::SimPanel* preview() { return w.shownPanel(TileOverlayManager::kPanelIdentifier); }
    sim::SimPanel* marker() { return w.shownPanel(ThrowOriginMarker::kPanelIdentifier); }
};

TEST(ThrowEndToEnd, ThrowsInEachDirectionAndTierLandWhereTheyWerePreviewed) {
    const Point from{500, 400};
    struct Case {
        const char* name;
        double dx, dy;
        // The frame in accessibility coordinates, where y grows downwards and a negative dy is a
        // throw upwards. The distance from the origin picks the tier: 30 pt gives the full screen,
        // 60 to about 99 (-70, -70) the halves and quarters, 150 to about 170 (120, -120) the
        // thirds and sixths, and 300 the other display. The odd height of 875 is split into 437
        // above and 438 below, so the lower zones start at 25 + 437 = 462 and end at 900. The side
        // display keeps the size and scales the offset: x = 1440 + 100 × 1920 / 1440 ≈ 1573.3 and
        // y = 25 + 75 × 1055 / 875 ≈ 115.4.
        Rect expected;
    } cases[] = {
        {"short up: full screen", 0, -30, kVisible},
        {"inner right: right half", 60, 0, Rect(720, 25, 720, 875)},
        {"inner left: left half", -60, 0, Rect(0, 25, 720, 875)},
        {"inner ring up-left: top-left quarter", -70, -70, Rect(0, 25, 720, 437)},
        {"inner ring down-right: bottom-right quarter", 50, 50, Rect(720, 462, 720, 438)},
        {"outer ring left: first third", -150, 0, Rect(0, 25, 480, 875)},
        {"outer ring down: bottom centre sixth", 0, 150, Rect(480, 462, 480, 438)},
        {"outer ring up-right: top right sixth", 120, -120, Rect(960, 25, 480, 437)},
        {"long right: the side display, same relative place", 300, 0,
         Rect(kSideVisible.minX() + kSideVisible.width() * 100 / 1440,
              kSideVisible.minY() + kSideVisible.height() * 75 / 875, 800, 600)},
    };
    ThrowWorld g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the window back under the press point: after the right half it spans x
        // 720 to 1440 and no longer holds (500, 400). The side display case also derives its place
        // from this frame.
        g.w.desktop.userResizeWindow(g.window, kThrowStart);
        g.w.loop.runUntilIdle();
        g.throwBy(from, c.dx, c.dy, false);
        ASSERT_NE(g.preview(), nullptr);
        // Read before the release, while the throw is still open; the landing is compared with it
        // below.
        const Rect shown = g.throws().manager().currentPreviewFrame();
        g.mouse(EventType::leftMouseUp, {from.x + c.dx, from.y + c.dy});
        g.w.desktop.flagsChanged(0);
        g.w.loop.runUntilIdle();
        g.w.loop.advance(0.3);
        const Rect landed = g.w.frameOf(g.window);
        // Half a point of tolerance lets a fractional target such as x ≈ 1573.3 land on a whole
        // point.
        EXPECT_NEAR(landed.minX(), c.expected.minX(), 0.5);
        EXPECT_NEAR(landed.minY(), c.expected.minY(), 0.5);
        EXPECT_NEAR(landed.width(), c.expected.width(), 0.5);
        EXPECT_NEAR(landed.height(), c.expected.height(), 0.5);
        EXPECT_TRUE(approximatelyEquals(landed, shown, 0.5))
            << "landed " << describe(landed) << ", previewed " << describe(shown);
        // The service and the event monitor each keep their own state of the throw, and both have
        // to be back at rest before the next case begins.
        EXPECT_FALSE(g.throws().isActive());
        EXPECT_FALSE(g.w.delegate().eventMonitor().isThrowing());
    }
}

TEST(ThrowEndToEnd, ThePreviewAndTheMarkerShowDuringTheThrowAndFadeAfterIt) {
    ThrowWorld g;
    g.throwBy({500, 400}, 60, 0, false);
    g.w.loop.advance(0.2);  // the fades in
    sim::SimPanel* preview = g.preview();
    sim::SimPanel* marker = g.marker();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(marker, nullptr);
    // The zone (720, 25, 720, 875) inset by 6 is (726, 31, 708, 863). Panels use screen
    // coordinates, so y is flipped: 900 - (31 + 863) = 6.
    EXPECT_EQ(preview->frame(), Rect(726, 6, 708, 863)) << "the right half, 6 pt inside, screen coordinates";
    // A 28 pt square centred on the press point rather than on the pointer, which is at x = 560 by
    // now. With y flipped, its origin is (486, 486).
    EXPECT_EQ(marker->frame(), Rect(500 - 14, (900 - 400) - 14, 28, 28));
    EXPECT_EQ(marker->alpha(), 1.0);
    // The marker has to stay visible when a preview covers the origin, as the full-screen one
    // does.
    EXPECT_GT(marker->level(), preview->level());
    g.mouse(EventType::leftMouseUp, {560, 400});
    g.w.loop.advance(0.3);
    EXPECT_EQ(g.preview(), nullptr);
    EXPECT_EQ(g.marker(), nullptr);
}

TEST(ThrowEndToEnd, EscapeOrReleasingTheModifierCancelsAndTheWindowStays) {
    // Each way of cancelling gets a fresh world, so nothing left by the first can affect the
    // second.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "modifier released");
        ThrowWorld g;
        g.throwBy({500, 400}, 60, 0, false);
        ASSERT_TRUE(g.throws().isActive());
        // Escape is pressed with the modifier still held, so that the key alone has to cancel the
        // throw.
        if (escape) g.w.desktop.pressKey(kEscape, kCtrlOpt);
        else g.w.desktop.flagsChanged(0);
        g.w.loop.runUntilIdle();
        EXPECT_FALSE(g.throws().isActive());
        EXPECT_TRUE(g.w.logged("Throw to Zone: cancelled"));
        // The button comes up only after the cancel, at a point that would have meant the right
        // half. This late release must not place the window.
        g.mouse(EventType::leftMouseUp, {560, 400}, escape ? kCtrlOpt : 0);
        g.w.loop.advance(0.3);
        EXPECT_EQ(g.w.frameOf(g.window), kThrowStart);
        EXPECT_EQ(g.preview(), nullptr);
        EXPECT_EQ(g.marker(), nullptr);
    }
}

TEST(ThrowEndToEnd, AThreeFingerDoubleClickStartsAStickyThrowThatAClickConfirms) {
    ThrowWorld g;
    g.w.settings().setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode::click);
    g.w.loop.runUntilIdle();
    const std::vector<sim::Touch> three{{0.4f, 0.5f, 4}, {0.5f, 0.5f, 4}, {0.6f, 0.5f, 4}};
    const Point at{500, 400};
    // Three fingers rest on the pad at each click, and the clicks carry no modifier, so only the
    // touches can mark them as a trigger.
    for (int click = 0; click < 2; ++click) {
        g.touches(three);
        g.mouse(EventType::leftMouseDown, at, 0);
        g.mouse(EventType::leftMouseUp, at, 0);
    }
    // The fingers leave before the checks: a sticky throw has to outlive the touch that started
    // it.
    g.touches({});
    ASSERT_TRUE(g.throws().isStickyModeActive());
    EXPECT_TRUE(g.w.delegate().eventMonitor().isStickyThrowing());
    EXPECT_NE(g.marker(), nullptr);

    // No button is held: the throw follows the pointer on the clock.
    g.w.loop.advance(0.3);
    // 140 pt left of the origin at (500, 400), which is already in the outer ring and so picks the
    // first third.
    g.mouse(EventType::mouseMoved, {360, 400}, 0);
    g.w.loop.advance(0.05);
    EXPECT_EQ(g.throws().manager().currentAction(), ShortcutAction::tileFirstThird);
    EXPECT_NE(g.preview(), nullptr);

    g.mouse(EventType::leftMouseDown, {440, 400}, 0);  // 60 pt left of the origin: the left half
    g.mouse(EventType::leftMouseUp, {440, 400}, 0);
    g.w.loop.advance(0.3);
    EXPECT_FALSE(g.throws().isActive());
    EXPECT_FALSE(g.w.delegate().eventMonitor().isStickyThrowing());
    // The click decides the zone: the window takes the left half for x = 440, not the first third
    // shown earlier at 360.
    EXPECT_EQ(g.w.frameOf(g.window), Rect(0, 25, 720, 875));
}

TEST(ThrowEndToEnd, ASwitchedOffTrackpadTriggerLeavesNoStickyThrowBehind) {
    ThrowWorld g;
    g.w.settings().setTrackpadThrowToZoneEnabled(false);
    g.w.loop.runUntilIdle();
    g.w.delegate().eventMonitor().stickyThrowBegan();  // as the monitor marks it before asking
    // Called directly and without running the loop afterwards, so the refusal itself has to take
    // back the monitor's mark before the call returns.
    g.w.delegate().dispatcher().handleTrackpadThrowToZone({500, 400});
    EXPECT_FALSE(g.w.delegate().eventMonitor().isStickyThrowing());
    EXPECT_FALSE(g.throws().isActive());
}

TEST(ThrowEndToEnd, AThrowOnAnExcludedApplicationIsRefused) {
    ThrowWorld g;
    // The same bundle identifier the constructor gave the window.
    g.w.settings().setBlacklistedBundleIDs({"com.example.notes"});
    g.w.loop.runUntilIdle();
    g.throwBy({500, 400}, 60, 0, false);
    EXPECT_FALSE(g.throws().isActive());
    // Checked with the button still down: the refusal has to reach the monitor during the drag and
    // not wait for the release.
    EXPECT_FALSE(g.w.delegate().eventMonitor().isThrowing());
    EXPECT_EQ(g.preview(), nullptr);
    g.mouse(EventType::leftMouseUp, {560, 400});
    EXPECT_EQ(g.w.frameOf(g.window), kThrowStart);
}

// A window that lies mostly on the side display, thrown from its part on the primary: the zone shown on
// the primary is where it lands.
TEST(ThrowEndToEnd, AZoneLandsOnTheDisplayTheThrowWasShownOn) {
    ThrowWorld g;
    // It spans x 1300 to 2100, with 140 pt on the primary and 660 on the side display. A display
    // chosen by the larger share would be the wrong one; the press at x = 1350 is on the primary.
    g.w.desktop.userResizeWindow(g.window, Rect(1300, 100, 800, 600));
    g.w.loop.runUntilIdle();
    for (const auto& [dx, dy, expected] :
         {std::tuple{-150.0, 0.0, Rect(0, 25, 480, 875)}, std::tuple{0.0, -30.0, kVisible}}) {
        // Undoes the previous landing: the first third ends at x = 480, far from the press point
        // at 1350.
        g.w.desktop.userResizeWindow(g.window, Rect(1300, 100, 800, 600));
        g.w.loop.runUntilIdle();
        g.throwBy({1350, 400}, dx, dy);
        EXPECT_EQ(g.w.frameOf(g.window), expected);
    }
}

TEST(ThrowEndToEnd, ACrossDisplayThrowWithGapsTakesTheGapsOfItsNewDisplay) {
    ThrowWorld g;
    g.w.settings().setWindowGapsEnabled(true);
    g.w.settings().setOuterGap(10);
    // With no inner gap, any inset in the result comes from the outer one.
    g.w.settings().setInnerGap(0);
    g.w.loop.runUntilIdle();
    g.w.desktop.userResizeWindow(g.window, Rect(0, 25, 800, 600));  // the primary's top-left corner
    g.w.loop.runUntilIdle();
    g.throwBy({400, 300}, 300, 0, false);
    const Rect shown = g.throws().manager().currentPreviewFrame();
    g.mouse(EventType::leftMouseUp, {700, 300});
    // The corner keeps its relative place, so the frame before gaps is (1440, 25, 800, 600). Only
    // the left and top sides meet the display's edges and move in by 10; the right side stays at
    // 2240 and the bottom at 625.
    EXPECT_EQ(g.w.frameOf(g.window), Rect(1450, 35, 790, 590)) << "inset by 10 where it meets the display's edges";
    EXPECT_EQ(shown, g.w.frameOf(g.window));
}

// Thrown by its shown member, a tab group lands on the other display at the group's size: the bar's band
// stays above the member instead of being cut from it on every throw.
TEST(ThrowEndToEnd, ATabGroupThrownOntoAnotherDisplayKeepsItsSize) {
    ThrowWorld g;
    // Keeps overlapping windows from being grouped on their own, so the group made below is the
    // only one.
    g.w.settings().setAutoTabOnOverlap(false);
    g.w.loop.runUntilIdle();
    // The group's frame holds the 28 pt bar and the member's 600 pt, 628 in all. The member
    // therefore starts at 25 + 28 = 53.
    const Rect outer(0, 25, 800, 628);
    g.w.desktop.userResizeWindow(g.window, Rect(0, 53, 800, 600));
    int32_t otherPid = 0;
    const uint32_t other = g.w.addWindow(Rect(300, 300, 500, 400), "Inbox", "com.example.mail", &otherPid);
    g.w.loop.runUntilIdle();
    // Builds a member from what the simulated desktop holds for the window, so its element and
    // identifier match the real window.
    const auto member = [&](uint32_t n, int32_t pid) {
        const auto s = g.w.desktop.window(n);
        return std::make_shared<TabMember>(WindowIdentifier{pid, n}, s->element, s->bundleIdentifier, s->title);
    };
    qv::TabGroupManager& groups = *g.w.pending().tabGroupManager;
    const TabGroupRef group =
        groups.createTabGroup({member(g.window, g.pid), member(other, otherPid)}, 0, 1, TabBarPosition::top, outer, 28);
    ASSERT_TRUE(group);
    g.w.loop.advance(1);
    ASSERT_EQ(g.w.frameOf(g.window), Rect(0, 53, 800, 600));

    // Thrown twice: a band lost on each throw would add up.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("throw " + std::to_string(i));
        const Rect shown = g.w.frameOf(g.window);
        const Point from{shown.midX(), shown.midY()};
        // Right first, then back left. The second throw starts at the member's new centre, x =
        // 1840, and ends at 1540, still on the side display, so its length and direction choose
        // the target and not the display under the pointer.
        g.throwBy(from, i == 0 ? 300 : -300, 0);
        g.w.loop.advance(1);
        const Rect landing = i == 0 ? kSideVisible : kVisible;
        EXPECT_EQ(group->frame(), Rect(landing.origin, outer.size));
        // A band cut on each throw would leave heights of 572 and then 544 here.
        EXPECT_EQ(g.w.frameOf(g.window), Rect(landing.minX(), landing.minY() + 28, 800, 600));
        EXPECT_EQ(groups.groupForWindow({g.pid, g.window}), group) << "the group stays whole";
    }
}

// The auto-tab check follows every committed frame 0.05 s later, also a throw to another display, which
// places the window itself rather than through a window action.
TEST(ThrowEndToEnd, AWindowThrownOntoAnotherGroupsWithIt) {
    ThrowWorld g;
    g.w.settings().setAutoTabOnOverlap(true);
    g.w.loop.runUntilIdle();
    // At the primary's top-left corner the relative offset is zero, so the landing is the side
    // display's corner at the same size.
    g.w.desktop.userResizeWindow(g.window, Rect(0, 25, 800, 600));
    g.w.loop.runUntilIdle();
    g.throwBy({400, 300}, 300, 0, false);
    // The open throw tells where the window will land, so the resting window can be put on exactly
    // that frame before the release.
    const Rect landing = g.throws().manager().currentPreviewFrame();
    ASSERT_TRUE(landing.minX() >= 1440) << "a throw to the side display";
    const uint32_t resting = g.w.addWindow(landing, "Resting", "com.example.mail");
    g.mouse(EventType::leftMouseUp, {700, 300});
    g.w.desktop.flagsChanged(0);
    ASSERT_EQ(g.w.frameOf(g.window), landing);
    qv::TabGroupManager& groups = *g.w.pending().tabGroupManager;
    const WindowIdentifier thrown{g.pid, g.window};
    // The release above already moved the clock one frame, so this holds only while a frame is
    // shorter than the 0.05 s delay.
    EXPECT_FALSE(groups.isGrouped(thrown)) << "not before the follow-up";
    g.w.loop.advance(0.05);
    const TabGroupRef group = groups.groupForWindow(thrown);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->memberCount(), 2);
    EXPECT_EQ(groups.groupForWindow({g.w.desktop.window(resting)->pid, resting}), group);
    // The group takes over the landing frame as its outer frame; it does not grow to make room for
    // a bar.
    EXPECT_EQ(group->frame(), landing);
}

}  // namespace
}  // namespace qv::apptest
