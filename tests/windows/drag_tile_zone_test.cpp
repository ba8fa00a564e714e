// Tiling by dragging: the zone under the pointer previewed in the tile overlay while the window moves,
// and applied at the drop.

#include "windows/drag_test_support.h"

namespace qv::testing {
namespace {

// Runs on the single landscape screen set up by DragTest with adaptive tiling off, so a drop gives
// plain halves and quarters unless a test turns that setting on. Both helpers go through or rely
// on wm(), which connects the overlays to the manager on its first call.
class DragTileZoneTest : public DragTest {
protected:
    // Falls back to the zero rectangle while no overlay panel exists, so a missing panel shows up
    // as a failed comparison and not as a null dereference.
    Rect overlayFrame() { return tileOverlay.overlayPanel() ? tileOverlay.overlayPanel()->frame() : Rect::zero(); }
    // Dereferences the result unchecked, so call it only while the window's identifier can be
    // read. The last tab-group drag breaks the window number and therefore compares frames
    // instead.
    WindowManager::WindowIdentifier idOf(uint32_t w) { return *wm().windowIdentifier(desktop.windowElement(w)); }
};

// One drag target and its expected result. Points and frames have their origin at the top left
// with y growing downwards, so the visible area starts at y = 25 below the menu bar.
struct ZoneCase {
    const char* name;
    Point drop;
    std::optional<TileZone> zone;
    Rect frame;  // the window's frame after the drop
};

// Each drag is checked twice: while the button is still down, for the zone and its preview, and
// after the release, for the applied frame and what the manager remembers. The quarters split the
// odd height 875 into 437 above and 438 below, so the lower ones start at 25 + 437 = 462. The last
// two rows show that a corner is wider than a band: x = 130 is beyond the 70 pt left band but
// within the 140 pt corner, and y = 160 is above 25 + 140 = 165.
TEST_F(DragTileZoneTest, DroppingIntoEachEdgeAndCornerZoneTilesTheWindow) {
    // 1440 × 900 with a 25 pt menu bar: visible (0, 25, 1440, 875); bands 70 / 70, corners 140 / 140.
    const ZoneCase cases[] = {
        {"left edge", {10, 450}, TileZone::leftHalf, Rect(0, 25, 720, 875)},
        {"right edge", {1430, 450}, TileZone::rightHalf, Rect(720, 25, 720, 875)},
        {"top edge", {720, 40}, TileZone::fullScreen, Rect(0, 25, 1440, 875)},
        {"top-left corner", {10, 40}, TileZone::topLeftQuarter, Rect(0, 25, 720, 437)},
        {"top-right corner", {1430, 40}, TileZone::topRightQuarter, Rect(720, 25, 720, 437)},
        {"bottom-left corner", {10, 890}, TileZone::bottomLeftQuarter, Rect(0, 462, 720, 438)},
        {"bottom-right corner", {1430, 890}, TileZone::bottomRightQuarter, Rect(720, 462, 720, 438)},
        {"top band within a corner's width", {130, 40}, TileZone::topLeftQuarter, Rect(0, 25, 720, 437)},
        {"left band within a corner's height", {10, 160}, TileZone::topLeftQuarter, Rect(0, 25, 720, 437)},
    };
    for (const auto& c : cases) {
        // Each case starts with an empty desktop, so windows tiled by earlier cases can't
        // influence this one.
        clearDesktop();
        const uint32_t w = addApp(Rect(400, 300, 600, 400), "com.example.editor");
        // Passing false leaves the drag open, because the active zone and the overlay have to be
        // examined before the release clears them. The eighth of eight steps has t = 1, so the
        // last event lies exactly on the drop point.
        move(w, {700, 500}, c.drop, 8, false);
        EXPECT_EQ(wm().move().activeZone(), c.zone) << c.name;
        ASSERT_TRUE(tileOverlay.activeZone().has_value()) << c.name;
        // The overlay shows the zone's frame in screen coordinates, 6 pt inside.
        const Rect appKit = ScreenSpace::of(desktop.screens()).toScreen(AXRect(c.frame)).rect;
        // Flipping to screen coordinates moves the origin to the bottom left. The left half (0,
        // 25, 720, 875) becomes y = 900 - 25 - 875 = 0, and the inset leaves (6, 6, 708, 863).
        EXPECT_EQ(overlayFrame(), appKit.insetBy(6, 6)) << c.name;

        // Must be read before the release. The drag has already moved the window away from (400,
        // 300), and the frame it is expected to save is this dragged one, not the one it had at
        // the press.
        const Rect before = frameOf(w);
        wm().endMove();
        EXPECT_EQ(frameOf(w), c.frame) << c.name;
        EXPECT_FALSE(tileOverlay.activeZone().has_value()) << c.name;
        // The message says "adaptive" even for a plain tile, so the isAdaptive flag below is what
        // tells the two apart.
        EXPECT_TRUE(
            logged(std::string("Applied adaptive tile zone '") + std::string(rawValue(*c.zone)) + "' for window."))
            << c.name;
        const auto id = idOf(w);
        ASSERT_TRUE(wm().memory().tileState(id)) << c.name;
        EXPECT_EQ(wm().memory().tileState(id)->zone, *c.zone);
        EXPECT_EQ(wm().memory().tileState(id)->cycleIndex, 0);
        EXPECT_FALSE(wm().memory().tileState(id)->isAdaptive);
        EXPECT_EQ(wm().memory().savedFrame(id), before) << c.name;
        EXPECT_EQ(wm().memory().history(id).recent, c.frame) << c.name;
    }
}

// A portrait screen swaps the choice of zones: the top band gives a half instead of the full
// screen, and the bottom band has a zone too. The height 1575 splits into 787 and 788, so the
// lower half starts at 25 + 787 = 812. The side bands still give full-height halves.
TEST_F(DragTileZoneTest, ThePortraitScreenHasTopAndBottomHalves) {
    desktop.setScreens({screenAt(Rect(0, 0, 900, 1600), 1)});  // visible (0, 25, 900, 1575)
    loop.runUntilIdle();
    const ZoneCase cases[] = {
        {"top edge", {450, 40}, TileZone::topHalf, Rect(0, 25, 900, 787)},
        {"bottom edge", {450, 1590}, TileZone::bottomHalf, Rect(0, 812, 900, 788)},
        {"left edge", {10, 800}, TileZone::leftHalf, Rect(0, 25, 450, 1575)},
    };
    for (const auto& c : cases) {
        clearDesktop();
        const uint32_t w = addApp(Rect(200, 500, 500, 400), "com.example.editor");
        move(w, {450, 700}, c.drop, 8);
        EXPECT_EQ(frameOf(w), c.frame) << c.name;
    }
}

// The point (720, 880) is inside the 70 pt band at the bottom but far from both corners, so
// nothing is previewed. The window just follows the pointer by (20, 380), from (400, 300) to (420,
// 680), and keeps its size.
TEST_F(DragTileZoneTest, TheBottomBandOfALandscapeScreenHasNoZone) {
    const uint32_t w = addApp(Rect(400, 300, 600, 400), "com.example.editor");
    move(w, {700, 500}, {720, 880}, 8, false);
    EXPECT_FALSE(wm().move().activeZone().has_value());
    EXPECT_FALSE(tileOverlay.activeZone().has_value());
    wm().endMove();
    EXPECT_EQ(frameOf(w), Rect(420, 680, 600, 400));
    // Not handled: the end records the frame where the drag left it.
    EXPECT_EQ(wm().memory().history(idOf(w)).recent, frameOf(w));
    EXPECT_FALSE(wm().memory().tileState(idOf(w)));
}

// Both counters are taken after the zone has been entered, then seven more events follow with y
// from 460 to 580. These stay in the left band and clear of the corners, which end at y = 165 and
// begin again at y = 760, so neither counter may rise.
TEST_F(DragTileZoneTest, MovingWithinOneZoneNeitherLogsNorRedrawsAgain) {
    const uint32_t w = addApp(Rect(400, 300, 600, 400), "com.example.editor");
    move(w, {700, 500}, {10, 450}, 8, false);
    ASSERT_EQ(wm().move().activeZone(), TileZone::leftHalf);
    EXPECT_TRUE(logged("Tile zone changed to leftHalf | screen 1440×875 | hEdge=70 vEdge=70 cW=140 cH=140"));
    const int changes = linesStartingWith("Tile zone changed");
    // The cast holds because the fixture builds the overlay with a SimPanelFactory, whose panels
    // count their frame changes.
    const int frames = static_cast<sim::SimPanel*>(tileOverlay.overlayPanel())->setFrameCount();
    for (double y = 460; y < 600; y += 20) {
        loop.advance(kFrame);
        wm().updateMove({12, y});
    }
    EXPECT_EQ(linesStartingWith("Tile zone changed"), changes);
    EXPECT_EQ(static_cast<sim::SimPanel*>(tileOverlay.overlayPanel())->setFrameCount(), frames);

    // Leaving every zone hides the overlay and logs the change to none.
    loop.advance(kFrame);
    wm().updateMove({500, 500});
    EXPECT_TRUE(logged("Tile zone changed to nil | screen 1440×875 | hEdge=70 vEdge=70 cW=140 cH=140"));
    EXPECT_FALSE(wm().move().zoneScreen().has_value());
    // The zone is dropped at once, but the panel is only expected to be gone after some virtual
    // time, hence the wait before this check.
    loop.advance(0.3);
    EXPECT_FALSE(tileOverlay.isPanelVisible());
    wm().endMove();
}

// Calls the band calculation directly, without a window or a drag. The large screen's bands are 4%
// of each side, 3000 to 120 and 2000 to 80. For 1000 × 800 that share would be only 40 and 32, and
// 70 is expected instead. Corners are twice the band on each axis.
TEST_F(DragTileZoneTest, TheBandsGrowWithLargeScreens) {
    struct Case {
        Rect visible;
        TileZoneBands bands;
    } cases[] = {
        {Rect(0, 0, 1000, 800), {70, 70, 140, 140}},
        {Rect(0, 0, 3000, 2000), {120, 80, 240, 160}},
    };
    for (const auto& c : cases) {
        const auto b = MoveDrag::tileBands(c.visible);
        EXPECT_EQ(b.edgeX, c.bands.edgeX);
        EXPECT_EQ(b.edgeY, c.bands.edgeY);
        EXPECT_EQ(b.cornerX, c.bands.cornerX);
        EXPECT_EQ(b.cornerY, c.bands.cornerY);
    }
}

// The neighbour's left edge is at x = 840, so the left tile grows from 720 to 840 to meet it. The
// adaptive result is stored with cycle index 1, the plain one with 0. The setting stays on for the
// second half, where only the neighbour has gone.
TEST_F(DragTileZoneTest, AnAdaptiveTileMeetsANeighbourAndRemembersItWasAdaptive) {
    settings.adaptiveTilingEnabled = true;
    addApp(Rect(840, 25, 600, 875), "com.example.neighbour");
    const uint32_t w = addApp(Rect(300, 300, 400, 300), "com.example.editor");
    move(w, {500, 450}, {10, 450}, 8);
    EXPECT_EQ(frameOf(w), Rect(0, 25, 840, 875));
    const TileState state = *wm().memory().tileState(idOf(w));
    EXPECT_TRUE(state.isAdaptive);
    EXPECT_EQ(state.cycleIndex, 1);
    EXPECT_EQ(state.lastAppliedFrame, Rect(0, 25, 840, 875));

    // No obstacle: the adaptive frame is the plain one, and the state says so.
    clearDesktop();
    const uint32_t alone = addApp(Rect(300, 300, 400, 300), "com.example.editor");
    move(alone, {500, 450}, {10, 450}, 8);
    EXPECT_EQ(frameOf(alone), Rect(0, 25, 720, 875));
    EXPECT_FALSE(wm().memory().tileState(idOf(alone))->isAdaptive);
    EXPECT_EQ(wm().memory().tileState(idOf(alone))->cycleIndex, 0);
}

// The outer gap of 20 applies at the three screen edges, and half the inner gap, 5, at the edge in
// the middle of the screen. The result is x = 20, y = 25 + 20 = 45, width 695 and height 835.
TEST_F(DragTileZoneTest, GapsInsetTheDroppedTile) {
    settings.gaps.enabled = true;
    settings.gaps.inner = 10;
    settings.gaps.outer = 20;
    const uint32_t w = addApp(Rect(300, 300, 400, 300), "com.example.editor");
    move(w, {500, 450}, {10, 450}, 8);
    EXPECT_EQ(frameOf(w), Rect(20, 45, 720 - 20 - 5, 875 - 40));
}

TEST_F(DragTileZoneTest, ADropIntoAZoneOfAnotherDisplayRaisesTheWindow) {
    desktop.setScreens({screenAt(Rect(0, 0, 1440, 900), 1), screenAt(Rect(1440, 0, 1440, 900), 2)});
    loop.runUntilIdle();
    int32_t pid = 0, other = 0;
    const uint32_t w = addApp(Rect(300, 300, 400, 300), "com.example.editor", false, &pid);
    addApp(Rect(900, 100, 300, 300), "com.example.other", false, &other);
    // Puts the other application in front first, so that the final check proves the drop brought
    // the dragged window's application forward.
    desktop.activateApp(other);
    loop.runUntilIdle();
    // The second display starts at x = 1440, so 2870 is 10 pt from its right edge and the tile
    // starts at 1440 + 720 = 2160.
    move(w, {500, 450}, {2870, 450}, 12);
    EXPECT_EQ(frameOf(w), Rect(2160, 25, 720, 875));
    EXPECT_GE(actionsOf(ax::kActionRaise), 1);
    EXPECT_EQ(desktop.frontmostPid(), pid);
}

TEST_F(DragTileZoneTest, ADropWhoseWindowCannotBeReadIsNotHandled) {
    const uint32_t w = addApp(Rect(400, 300, 600, 400), "com.example.editor");
    move(w, {700, 500}, {10, 450}, 8, false);
    ASSERT_EQ(wm().move().activeZone(), TileZone::leftHalf);
    // The fault is set only after the zone is active, so the drag itself runs normally and just
    // the release meets the unreadable size. The zero count of size writes at the end covers the
    // whole drag, which changes only the position.
    desktop.windowFaults(w).reads[ax::kSize] = sim::ReadOverride{ax::kFailure, std::nullopt};
    wm().endMove();
    EXPECT_FALSE(logged("Applied adaptive tile zone 'leftHalf' for window."));
    EXPECT_FALSE(wm().memory().tileState(idOf(w)));
    EXPECT_FALSE(wm().memory().savedFrame(idOf(w)));
    EXPECT_EQ(writesOf(ax::kSize), 0);
}

// Two callbacks are told apart: onMovedWindowSettled runs only when no tile was applied, while
// autoTabIfOverlapping runs after either kind of release with the window's final frame.
TEST_F(DragTileZoneTest, ADropThatAppliedNothingLetsTheTabGroupReact) {
    const uint32_t w = addApp(Rect(400, 300, 600, 400), "com.example.editor");
    std::vector<Rect> settled, overlapped;
    wm().onMovedWindowSettled = [&](AXElement, const Rect& f) { settled.push_back(f); };
    wm().autoTabIfOverlapping = [&](AXElement, const Rect& f) { overlapped.push_back(f); };

    // Applied: no follow-up, but auto-tab still looks at the new frame.
    move(w, {700, 500}, {10, 450}, 8);
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(overlapped, std::vector<Rect>{Rect(0, 25, 720, 875)});

    // The window's number can't be read: nothing is tiled, so the drop is no drop at all.
    desktop.windowFaults(w).windowNumberError = ax::kFailure;
    overlapped.clear();
    move(w, {300, 400}, {1430, 450}, 8);
    EXPECT_NE(frameOf(w), Rect(720, 25, 720, 875));
    EXPECT_EQ(settled, std::vector<Rect>{frameOf(w)});
    EXPECT_EQ(overlapped, std::vector<Rect>{frameOf(w)});
}

// No drag was begun here; the overlay is shown directly. Ending a move must still clear the zone,
// hide the panel and leave the arrow cursor, so cleanup can't depend on an active drag.
TEST_F(DragTileZoneTest, AReleaseWithoutAMoveStillHidesTheOverlay) {
    tileOverlay.showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
    wm().endMove();
    EXPECT_FALSE(tileOverlay.activeZone().has_value());
    loop.advance(0.3);
    EXPECT_FALSE(tileOverlay.isPanelVisible());
    EXPECT_EQ(cursors.current(), qv::CursorKind::arrow);
}

}  // namespace
}  // namespace qv::testing
