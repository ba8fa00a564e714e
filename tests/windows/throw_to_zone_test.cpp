// The throw gesture: its tiers and commits, the dead zone, the preview (the tile overlay) and the origin
// marker with their fades, sticky mode on the run loop's clock, and the gap rule of thrown frames.

#include <optional>
#include <string>
#include <vector>

#include "windows/overlay_test_support.h"
#include "windows/throw_to_zone_manager.h"
#include "windows/tile_overlay_manager.h"
#include "windows/tile_zone.h"

namespace qv::testing {
namespace {

// What a commit handed on.
struct Committed {
    std::string kind;  // "zone", "display", "frame"
    std::optional<ShortcutAction> action;
    Rect frame;
    ScreenRef screen;
};

// Runs the manager and the overlay against a simulated desktop, with time moved on by advance.
// Tests begin a throw with one window on the primary display, move the pointer, then read the
// manager's current state, the panels, the log and the commits recorded by the callbacks.
class ThrowTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        // A second display to the right, its top aligned with the primary's.
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1),
                            sim::makeScreen(Rect(1440, -180, 1920, 1080), 2, 0, sim::DockEdge::bottom, 25, "Side")});
        // Pending display work is run before the window is added, so that the window arrives on
        // the final arrangement.
        loop.runUntilIdle();
        sim::AppSpec app;
        app.bundleIdentifier = "com.example.notes";
        app.iconColor = 0xFF336699;
        sim::WindowSpec w;
        w.title = "Draft";
        w.frame = window;
        app.windows.push_back(w);
        pid = desktop.addApp(app);
        loop.runUntilIdle();
    }

    // Built at the first call and kept for the rest of the test, so successive throws run on the
    // same manager and state left over from one shows in the next.
    ThrowToZoneManager& manager() {
        if (!manager_) {
            // Settings and appearance mode go in as functions that read the fixture's fields when
            // called, so a test can change them after the manager exists.
            manager_ = std::make_unique<ThrowToZoneManager>(
                ThrowToZoneManager::Services{desktop.screens(), &desktop.workspace(), loop, panels, overlay,
                                             [this] { return settings; }, [this] { return mode; }});
            // A zone commit carries an action and no frame, hence the zero rectangle; the two
            // frame commits below carry a frame and no action.
            manager_->onCommit = [this](ShortcutAction a, const WindowContext&, const ScreenRef& s) {
                commits.push_back({"zone", a, Rect::zero(), s});
            };
            manager_->onCrossDisplayCommit = [this](const WindowContext&, const ScreenRef& s, const Rect& f) {
                commits.push_back({"display", std::nullopt, f, s});
            };
            manager_->onDirectFrameCommit = [this](const WindowContext&, const ScreenRef& s, const Rect& f) {
                commits.push_back({"frame", std::nullopt, f, s});
            };
        }
        return *manager_;
    }

    ScreenRef screen(size_t i) { return desktop.screens().screens().at(i); }
    // The window's frame is split into origin and size, so a test can drop the origin alone to
    // stand for a frame that could not be read.
    WindowContext context() {
        WindowContext c;
        c.element = desktop.windowElement(desktop.windowsOf(pid).front());
        c.pid = pid;
        c.bundleID = "com.example.notes";
        c.origin = window.origin;
        c.size = window.size;
        return c;
    }
    void begin(std::vector<Rect> neighbours = {}) {
        manager().beginThrow(origin, context(), screen(0), std::move(neighbours));
    }
    void beginWith(const WindowContext& c) { manager().beginThrow(origin, c, screen(0), {}); }
    // The offset is taken from the throw's origin, not from the last pointer position: moveBy(40,
    // 0) followed by moveBy(5, 0) ends 5 pt from the origin.
    void moveBy(double dx, double dy) { manager().updateThrow(Point{origin.x + dx, origin.y + dy}); }
    // A whole throw: begin, a few pointer events along the way, the release where the delegate ends it.
    void throwBy(double dx, double dy) {
        begin();
        for (int i = 1; i <= 4; ++i) moveBy(dx * i / 4, dy * i / 4);
        manager().updateThrow(Point{origin.x + dx, origin.y + dy});
        // The release commits a throw that is still running; one already ended by an update is
        // left alone.
        if (manager().isActive()) manager().commitThrow();
    }
    sim::SimPanel* overlayPanel() { return static_cast<sim::SimPanel*>(overlay.overlayPanel()); }
    sim::SimPanel* markerPanel() { return static_cast<sim::SimPanel*>(manager().originMarker().panel()); }
    // The overlay's panel frame for a previewed accessibility frame (6 pt inside, screen coordinates).
    Rect overlayFrameFor(const Rect& ax) { return ScreenSpace(900).toScreen(AXRect(ax)).rect.insetBy(6, 6); }
    bool logged(const std::string& m) const { return logs->contains("window", m); }

    const Rect window{100, 100, 800, 600};
    // Distances and directions are measured from here. It is the middle of the 1440 x 900 display,
    // which leaves room for a throw in each direction.
    const Point origin{720, 450};
    const Rect visible{0, 25, 1440, 875};  // the primary's visible frame, accessibility coordinates
    ThrowSettings settings;
    AppearanceMode mode = AppearanceMode::system;
    int32_t pid = 0;
    TileOverlayManager overlay{panels, loop, &appearance};
    std::vector<Committed> commits;

private:
    // Declared last and so destroyed first: its callbacks capture the fixture and write to
    // commits, and it works with the overlay, so both have to outlive it.
    std::unique_ptr<ThrowToZoneManager> manager_;
};

TEST_F(ThrowTest, EachDirectionAndTierCommitsThroughItsCallback) {
    // The side display's visible frame spans y -180 to 875 in screen coordinates; measured down
    // from the primary's top at 900 that is (1440, 25, 1920, 1055).
    const Rect side = ScreenSpace(900).toAccessibility(ScreenRect(Rect(1440, -180, 1920, 1055))).rect;
    // An offset of (-70, -70) is 99 pt long, past the inner ring's 75 but within tier 1's 120. The
    // height of 875 is split into 437 above and 438 below, so the upper and lower quarters differ
    // by a point.
    struct Case {
        const char* name;
        double dx, dy;
        const char* kind;
        std::optional<ShortcutAction> action;
        Rect frame;  // of a frame commit
        size_t screen;
    } cases[] = {
        {"short up", 0, -30, "zone", ShortcutAction::tileFullScreen, {}, 0},
        {"short sideways", 30, 0, "zone", ShortcutAction::almostMaximize, {}, 0},
        {"inner right", 60, 0, "frame", std::nullopt, Rect(720, 25, 720, 875), 0},
        {"outer ring up-left", -70, -70, "frame", std::nullopt, Rect(0, 25, 720, 437), 0},
        {"inner down-right", 50, 50, "frame", std::nullopt, Rect(720, 462, 720, 438), 0},
        {"tier 2 left", -150, 0, "zone", ShortcutAction::tileFirstThird, {}, 0},
        {"tier 2 down", 0, 150, "zone", ShortcutAction::tileBottomCenterSixth, {}, 0},
        {"tier 2 up-right", 120, -120, "zone", ShortcutAction::tileTopRightSixth, {}, 0},
        {"long left, no display there", -300, 0, "zone", ShortcutAction::tileFirstThird, {}, 0},
        // The window keeps its relative place: (100 / 1440, 75 / 875) of the side display's visible frame.
        {"long right, to the side display", 300, 0, "display", std::nullopt,
         Rect(side.minX() + side.width() * 100.0 / 1440, side.minY() + side.height() * 75.0 / 875, 800, 600), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager and the list live on between cases, so the list is cleared for the count
        // below to belong to this throw alone.
        commits.clear();
        throwBy(c.dx, c.dy);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].kind, c.kind);
        EXPECT_EQ(commits[0].action, c.action);
        if (std::string(c.kind) != "zone") {
            EXPECT_EQ(commits[0].frame, c.frame);
        }
        EXPECT_EQ(commits[0].screen, screen(c.screen));
        EXPECT_FALSE(manager().isActive());
    }
}

// The resolver itself gives almost maximize for a short distance, even for zero; the dead zone
// that cancels is the manager's. At 40 pt there is a preview, at 5 pt it is taken away.
TEST_F(ThrowTest, AThrowEndingInTheDeadZoneCommitsNothing) {
    begin();
    moveBy(40, 0);
    EXPECT_TRUE(overlay.isPanelVisible());
    moveBy(5, 0);
    EXPECT_EQ(manager().currentAction(), std::nullopt);
    EXPECT_EQ(manager().currentPreviewFrame(), Rect::zero());
    EXPECT_TRUE(overlay.isFadingOut());
    // A release with no current action commits nothing, yet it still has to end the throw.
    manager().commitThrow();
    EXPECT_TRUE(commits.empty());
    EXPECT_TRUE(logged("Throw to Zone: cancelled"));
    EXPECT_FALSE(manager().isActive());
}

TEST_F(ThrowTest, LeavingTheDeadZoneAgainShowsThePreviewAnew) {
    begin();
    moveBy(10, 0);  // 10 pt: almost maximize
    ASSERT_TRUE(overlay.isPanelVisible());
    moveBy(5, 0);
    EXPECT_TRUE(overlay.isFadingOut());
    // Arrives while the overlay is fading out: the fade has to be stopped, or its end would hide
    // the panel just shown again.
    moveBy(60, 0);
    EXPECT_FALSE(overlay.isFadingOut());
    EXPECT_EQ(overlayPanel()->frame(), overlayFrameFor(Rect(720, 25, 720, 875)));
    ASSERT_TRUE(overlay.iconView().image.has_value()) << "the thrown application's icon";
    EXPECT_EQ(overlay.iconView().image->color, 0xFF336699u);
    EXPECT_EQ(overlay.iconView().image->initial, "N") << "its tile bears the application's initial";
}

TEST_F(ThrowTest, PointerEventsThatKeepTheResultLeaveTheOverlayAlone) {
    begin();
    moveBy(60, 0);
    // Counting the frame settings tells a skipped update from one that sets the same frame again,
    // which comparing frames could not show.
    const int frames = overlayPanel()->setFrameCount();
    // This offset and the next stay within the inner ring's 75 pt and within 22.5° of right, so
    // the result is the same.
    moveBy(61, 0.5);
    moveBy(70, -1);
    EXPECT_EQ(overlayPanel()->setFrameCount(), frames);
    // 40 up over 70 across is about 29.7°, past the border at 22.5°.
    moveBy(70, -40);  // now up-right: a quarter
    EXPECT_EQ(overlayPanel()->setFrameCount(), frames + 1);
    EXPECT_EQ(manager().currentAction(), ShortcutAction::tileTopRight);
}

TEST_F(ThrowTest, AThrowPastTheInnerRingIsLoggedAsOuterWhenTheFrameStaysTheSame) {
    // Without neighbours both rings give the left half: the frame stays, the ring it was thrown to changes.
    begin();
    moveBy(-60, 0);
    EXPECT_TRUE(manager().currentIsInnerTier1());
    moveBy(-100, 0);
    // The ring has to be updated even though the preview keeps its frame, because the log line at
    // the commit names it.
    EXPECT_FALSE(manager().currentIsInnerTier1());
    manager().commitThrow();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_TRUE(logged("Throw to Zone: committed tileLeft (outer tier 1, direct frame)"));
}

TEST_F(ThrowTest, ThePreviewIsTheGappedFrameThatIsCommitted) {
    settings.gaps.enabled = true;
    settings.gaps.inner = 10;
    settings.gaps.outer = 20;
    begin();
    moveBy(-150, 0);  // the first third (0, 25, 480, 875)
    // Edges on the visible frame take the outer gap, the edge inside it half the inner gap: x is 0
    // + 20, the width 480 - 20 - 5 = 455, the height 875 - 2 * 20 = 835.
    EXPECT_EQ(manager().currentPreviewFrame(), Rect(20, 45, 455, 835));
    EXPECT_EQ(overlayPanel()->frame(), overlayFrameFor(Rect(20, 45, 455, 835)));
    moveBy(60, 0);
    EXPECT_EQ(manager().currentCommitFrame(), Rect(725, 45, 695, 835));
    manager().commitThrow();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].frame, Rect(725, 45, 695, 835));
    EXPECT_TRUE(logged("Throw to Zone: committed tileRight (inner tier 1, direct frame)"));
}

TEST_F(ThrowTest, AnInnerHalfFillsUpToTheNeighboursWithAdaptiveTiling) {
    // A window anchored at the right edge takes the right 440 pt; the left half meets it.
    begin({Rect(1000, 25, 440, 875)});
    moveBy(-60, 0);
    EXPECT_EQ(manager().currentPreviewFrame(), Rect(0, 25, 1000, 875));
    settings.adaptiveTilingEnabled = false;
    // Another pointer event follows the change of setting, so that the throw is resolved again;
    // the half then ends at the middle, 720, instead of at the neighbour's 1000.
    moveBy(-61, 0);
    EXPECT_EQ(manager().currentPreviewFrame(), Rect(0, 25, 720, 875));
}

TEST_F(ThrowTest, ACrossDisplayPreviewIsGappedAgainstTheDisplayItLandsOn) {
    settings.gaps.enabled = true;
    settings.gaps.inner = 10;
    settings.gaps.outer = 20;
    WindowContext c = context();
    c.origin = Point{0, 25};  // in the primary's top-left corner: it lands in the side display's
    beginWith(c);
    moveBy(300, 0);
    ASSERT_TRUE(manager().currentCrossDisplay());
    EXPECT_EQ(manager().currentCrossDisplay()->frame, Rect(1440, 25, 800, 600));
    const Rect raw = manager().currentCrossDisplay()->frame;
    const Rect target = ScreenSpace(900).toAccessibility(ScreenRect(Rect(1440, -180, 1920, 1055))).rect;
    // On the side display the left and top edges lie on the visible frame and take 20, the other
    // two take 5: (1460, 45, 775, 575).
    const Rect onTarget = throw_gaps::apply(raw, target, 10, 20);
    ASSERT_NE(onTarget, throw_gaps::apply(raw, visible, 10, 20)) << "the two displays must gap the frame differently";
    EXPECT_EQ(manager().currentPreviewFrame(), onTarget);
    EXPECT_EQ(overlayPanel()->frame(), overlayFrameFor(onTarget));
    manager().commitThrow();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].frame, raw) << "the delegate gaps it on that display, as previewed";
    EXPECT_TRUE(logged("Throw to Zone: cross-display committed to Side"));
}

// Gaps shrink a side no further than to 100, or to its own size where that is smaller, and the
// frame is moved back rather than left to run over the edge. A frame at x 1330, 110 wide, has 90
// left after an inset of 20; widened to 100 at x 1350 it would end at 1450, so it starts at 1340
// instead.
TEST_F(ThrowTest, TheGapFloorKeepsAThrownFrameInsideTheVisibleFrame) {
    struct Case {
        const char* name;
        Rect frame;
        double inner, outer;
        Rect expected;
    } cases[] = {
        {"narrow at the right edge", Rect(1380, 25, 60, 875), 20, 0, Rect(1380, 25, 60, 875)},
        {"low at the bottom edge", Rect(0, 840, 1440, 60), 20, 0, Rect(0, 840, 1440, 60)},
        {"floor of 100 from a wider frame", Rect(1330, 25, 110, 875), 40, 0, Rect(1340, 25, 100, 875)},
        {"room enough: the usual insets", Rect(720, 25, 720, 875), 10, 20, Rect(725, 45, 695, 835)},
        {"no gaps: unchanged", Rect(1380, 25, 60, 875), 0, 0, Rect(1380, 25, 60, 875)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = throw_gaps::apply(c.frame, visible, c.inner, c.outer);
        EXPECT_EQ(r, c.expected);
        EXPECT_LE(r.maxX(), visible.maxX());
        EXPECT_LE(r.maxY(), visible.maxY());
    }
}

TEST_F(ThrowTest, TheOriginMarkerIsCentredOnTheOriginAboveTheOverlayAndFades) {
    begin();
    sim::SimPanel* dot = markerPanel();
    ASSERT_NE(dot, nullptr);
    // The panel is 28 wide, so it reaches 14 to each side of the origin; y is turned from 450 in
    // accessibility coordinates to 900 - 450 in screen coordinates.
    EXPECT_EQ(dot->frame(), Rect(720 - 14, (900 - 450) - 14, 28, 28));
    EXPECT_EQ(dot->level(), 4);
    EXPECT_TRUE(dot->ignoresMouseEvents());
    EXPECT_EQ(dot->alpha(), 0.0);
    // The fade-in starts at 0 and is over within 0.2 s.
    advance(0.2);
    EXPECT_EQ(dot->alpha(), 1.0);

    const int fronts = dot->orderFrontCount();
    moveBy(60, 0);
    EXPECT_EQ(dot->orderFrontCount(), fronts + 1) << "brought back above the overlay just shown";
    EXPECT_GT(dot->level(), overlayPanel()->level());

    manager().cancelThrow();
    // Halfway through the 0.12 s fade-out. The next step goes to 0.16 s, past its end, where the
    // panel has to be hidden and not merely transparent.
    advance(0.06);
    EXPECT_TRUE(dot->isVisible());
    EXPECT_LT(dot->alpha(), 1.0);
    advance(0.1);
    EXPECT_FALSE(dot->isVisible());
}

// On a screen whose coordinates count the device pixels of a 2x scale the dot is twice as large in them,
// centred on the origin as at 1x.
TEST_F(ThrowTest, OnAScaledScreenTheOriginMarkerIsAsManyTimesLargerAndCentredOnTheOrigin) {
    panels.setContentScale(2);
    begin();
    sim::SimPanel* dot = markerPanel();
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->frame(), Rect(720 - 28, (900 - 450) - 28, 56, 56));
    // The ring is 32 across with 12 to spare on each side of 56, and its radius of 16 makes it a
    // circle. At 1x the dot is 16 across in a panel of 28.
    const DrawCommand ring = onScreen(*dot, DrawCommand::Kind::strokeRoundedRect);
    EXPECT_EQ(ring.rect, Rect(12, 12, 32, 32)) << "the dot in the middle of the panel";
    EXPECT_EQ(ring.lineWidth, 2);
    EXPECT_EQ(ring.radius, 16);
}

TEST_F(ThrowTest, AThrowBegunWhileTheLastDotFadesOutKeepsItsDot) {
    begin();
    advance(0.2);
    moveBy(-150, 0);
    manager().commitThrow();  // the dot starts its 0.12 s fade-out
    advance(0.05);
    // Begins 0.05 s into the fade-out, whose end is still to come: the new throw has to cancel
    // that end, or it would hide the new dot.
    begin();
    // Long enough for both the old fade-out and the new fade-in to be over.
    advance(0.5);
    ASSERT_NE(markerPanel(), nullptr);
    EXPECT_TRUE(markerPanel()->isVisible());
    EXPECT_EQ(markerPanel()->alpha(), 1.0);
}

TEST_F(ThrowTest, TheDotKeepsItsLookInTheDarkAppearance) {
    mode = AppearanceMode::dark;
    begin();
    EXPECT_EQ(manager().originMarker().appearance(), AppearanceName::darkAqua);
    const DisplayList& content = markerPanel()->content();
    // The fill is searched for instead of taken by index, so the order of the drawing commands
    // does not matter. It is the 16 pt dot, 6 in from each side of the 28 pt panel.
    bool whiteFill = false;
    for (const DrawCommand& c : content)
        if (c.kind == DrawCommand::Kind::fillRoundedRect && c.color == Color::rgba(1, 1, 1, 0.95) &&
            c.rect == Rect(6, 6, 16, 16))
            whiteFill = true;
    EXPECT_TRUE(whiteFill);
}

TEST_F(ThrowTest, AStickyThrowFollowsThePointerOnTheClockAndCommitsAtTheClick) {
    manager().startStickyMode(origin, context(), screen(0), {});
    EXPECT_TRUE(manager().isStickyMode());
    EXPECT_TRUE(manager().hasStickyTimer());
    // No updateThrow is called here: the sticky timer reads the pointer on the simulated clock,
    // and 0.02 s is enough for a tick.
    desktop.setPointer(Point{origin.x - 150, origin.y});
    advance(0.02);
    EXPECT_EQ(manager().currentAction(), ShortcutAction::tileFirstThird);
    desktop.setPointer(Point{origin.x, origin.y + 150});
    advance(0.02);
    EXPECT_EQ(manager().currentAction(), ShortcutAction::tileBottomCenterSixth);

    // The pointer was last read 150 below the origin, so an inner right half can come from nothing
    // but the position passed in here.
    manager().confirmStickyThrow(Point{origin.x + 60, origin.y});
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].kind, "frame");
    EXPECT_EQ(commits[0].frame, Rect(720, 25, 720, 875)) << "resolved at the click, not at the last tick";
    EXPECT_FALSE(manager().isStickyMode());
    EXPECT_FALSE(manager().hasStickyTimer());
}

TEST_F(ThrowTest, AClickOnTheOriginAbandonsAStickyThrow) {
    manager().startStickyMode(origin, context(), screen(0), {});
    desktop.setPointer(Point{origin.x - 150, origin.y});
    advance(0.05);
    // An offset of (3, 4) is 5 long, inside the dead zone, so the confirmation cancels although
    // the last tick had found a zone.
    manager().confirmStickyThrow(Point{origin.x + 3, origin.y + 4});
    EXPECT_TRUE(commits.empty());
    EXPECT_FALSE(manager().isActive());
    std::vector<std::string> lines;
    // Both messages are wanted, once each and in this order: the throw's own cancellation, then
    // the end of sticky mode.
    for (const auto& l : logs->records())
        if (l.message.rfind("Throw to Zone: ", 0) == 0 && l.message.find("cancelled") != std::string::npos)
            lines.push_back(l.message);
    EXPECT_EQ(lines, (std::vector<std::string>{"Throw to Zone: cancelled", "Throw to Zone: sticky mode cancelled"}));
    // A timer still running would read this pointer and resolve an action from it.
    desktop.setPointer(Point{origin.x + 200, origin.y});
    advance(0.1);
    EXPECT_EQ(manager().currentAction(), std::nullopt) << "the timer is gone";
}

TEST_F(ThrowTest, AnUnreadableWindowFrameTurnsLongThrowsIntoTheOuterRing) {
    WindowContext c = context();
    // The size is still known, but without an origin there is no relative place to keep on another
    // display. So 300 pt to the right gives the last third here, although a display lies on that
    // side.
    c.origin.reset();
    beginWith(c);
    moveBy(300, 0);
    EXPECT_FALSE(manager().currentCrossDisplay());
    EXPECT_EQ(manager().currentAction(), ShortcutAction::tileLastThird);
}

}  // namespace
}  // namespace qv::testing
