// One tab bar's content without pixels: where its controls lie for each edge, and what a press, a drag, a
// release or a middle click on them reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/virtual_run_loop.h"
#include "tabgroups/tab_bar_view.h"

namespace qv {
namespace {

// Turns the callbacks it covers into lines of text in the order they arrive, so a test can compare
// an exact sequence, including calls that should not have come. The callbacks from actions()
// capture this recorder by address, so it has to outlive the view they are given to and must not
// be moved or copied in between.
struct Recorder {
    std::vector<std::string> calls;
    // What the owner answers to a drag update. A test may change it between two mouse events to
    // play a pill leaving its bar and coming back.
    PillDragDisposition verdict = PillDragDisposition::reorder();
    // What the owner answers to a drop. True means that it took the pill itself, and then the view
    // reports no move.
    bool handled = false;

    TabBarActions actions() {
        TabBarActions a;
        a.onSelect = [this](int i) { calls.push_back("select " + std::to_string(i)); };
        a.onClose = [this](int i) { calls.push_back("close " + std::to_string(i)); };
        a.onMove = [this](int f, int t) { calls.push_back("move " + std::to_string(f) + " " + std::to_string(t)); };
        a.onDisband = [this] { calls.push_back("disband"); };
        a.onCloseAll = [this] { calls.push_back("closeAll"); };
        a.onMinimizeAll = [this] { calls.push_back("minimizeAll"); };
        a.onToggleMaximize = [this] { calls.push_back("maximize"); };
        a.onPillDragBegin = [this](int i) { calls.push_back("dragBegin " + std::to_string(i)); };
        // The verdict is read when the update arrives, not when the actions are built, so a change
        // made in mid-drag counts from the next update on.
        a.onPillDragUpdate = [this](int i, Point) {
            calls.push_back("dragUpdate " + std::to_string(i));
            return verdict;
        };
        a.onPillDragCommit = [this](int i, Point) {
            calls.push_back("commit " + std::to_string(i));
            return handled;
        };
        a.onBackgroundDragBegin = [this] { calls.push_back("bgBegin"); };
        a.onBackgroundDrag = [this](Point p) {
            // The casts cut the fraction off: a drag to 1704.1 is recorded as 1704, so the text
            // cannot tell the two apart.
            calls.push_back("bgDrag " + std::to_string(static_cast<int>(p.x)) + "," +
                            std::to_string(static_cast<int>(p.y)));
        };
        a.onBackgroundDragEnd = [this] { calls.push_back("bgEnd"); };
        a.onBackgroundClick = [this] { calls.push_back("bgClick"); };
        return a;
    }
};

// Builds a bar whose windows differ in both numbers: item 0 is {100, 10}, item 1 is {101, 11}. The
// group ID is new on each call, so two results never stand for the same group. The active index
// keeps its default, and the tests below count on that being pill 0.
TabBarContent content(TabBarPosition position, int count, double thickness = 28) {
    TabBarContent c;
    c.groupID = Uuid::random();
    c.position = position;
    for (int i = 0; i < count; ++i)
        c.items.push_back(
            TabBarItem{{100 + i, static_cast<uint32_t>(10 + i)}, "Window " + std::to_string(i), std::nullopt});
    c.barThickness = thickness;
    return c;
}

// A bar 800 × 28 on the top edge with three pills, its origin at (1000, 500) on the screen.
struct TopBar : ::testing::Test {
    // The order of these three members matters: the view is built from the recorder's actions and
    // the loop, so both must exist before it, and they are destroyed after it.
    Recorder r;
    sim::VirtualRunLoop loop;
    TabBarView view{content(TabBarPosition::top, 3), r.actions(), loop};
    TopBar() { view.setSize({800, 28}); }
    // Local y grows downwards from the bar's top, screen y grows upwards. The bar's bottom is at
    // 500 and its top at 528, so the local point (704, 14) is (1704, 514) on the screen.
    Point global(Point local) const { return {1000 + local.x, 528 - local.y}; }
    void press(Point p) { view.mouseDown(p, global(p)); }
    void move(Point p) { view.mouseDragged(p, global(p)); }
    void release(Point p) { view.mouseUp(p, global(p)); }
    // Without a drag in between, the pointer has not moved at all, so this stays within the slop
    // that separates a click from a drag.
    void click(Point p) {
        press(p);
        release(p);
    }
    static Point centre(const Rect& r) { return {r.midX(), r.midY()}; }
};

// The lights are 12 wide and 6 apart, at 10, 28 and 46, and centred across the bar: (28 − 12) / 2
// = 8. They end at 58, and the pills start 8 further on, at 66. One pill and its gap make a step
// of 204, hence 270 and 474. The disband square ends at 792, 8 short of the bar's end.
TEST_F(TopBar, LaysTheControlsOutAlongTheRow) {
    const auto& l = view.layout();
    EXPECT_EQ(l.lights[0], Rect(10, 8, 12, 12));
    EXPECT_EQ(l.lights[1], Rect(28, 8, 12, 12));
    EXPECT_EQ(l.lights[2], Rect(46, 8, 12, 12));
    EXPECT_EQ(l.lightsArea, Rect(10, 8, 48, 12));
    ASSERT_EQ(l.pills.size(), 3u);
    // Room up to the disband button shared out, each pill at most 200 wide, 4 apart, 16 + 2 × 4 high.
    EXPECT_EQ(l.pills[0], Rect(66, 2, 200, 24));
    EXPECT_EQ(l.pills[1], Rect(270, 2, 200, 24));
    EXPECT_EQ(l.pills[2], Rect(474, 2, 200, 24));
    EXPECT_EQ(l.disband, Rect(768, 2, 24, 24));
    // The icon starts 8 inside the pill, and the close button ends at 258, 8 before the pill's end
    // at 266. Both are centred across the bar: (28 − 16) / 2 = 6 and (28 − 14) / 2 = 7.
    EXPECT_EQ(view.pillIconRect(0), Rect(74, 6, 16, 16));
    EXPECT_EQ(*view.pillCloseButtonRect(0), Rect(244, 7, 14, 14));
}

// Checks both limits on a pill's width in a row, then the same arrangement turned by ninety
// degrees for a bar on a side edge.
TEST(TabBarViewLayout, ANarrowRowSharesItsRoomAndAColumnStacksSquarePills) {
    Recorder r;
    sim::VirtualRunLoop loop;
    TabBarView row(content(TabBarPosition::bottom, 4), r.actions(), loop);
    row.setSize({500, 28});
    // (500 − 4 − 4 − 24 − 66 − 3 × 4) / 4 = 97.5 each.
    EXPECT_DOUBLE_EQ(row.layout().pills[3].width(), 97.5);
    // The equal share would now be (300 − 4 − 4 − 24 − 66 − 3 × 4) / 4 = 47.5, so the minimum
    // width takes over.
    row.setSize({300, 28});
    EXPECT_DOUBLE_EQ(row.layout().pills[0].width(), 80) << "never below 80";

    TabBarView column(content(TabBarPosition::left, 2), r.actions(), loop);
    // The positions along the bar are those of a row: lights at 10 and 46, first pill at 66. The
    // pills are 22 wide and 24 high, so with the gap of 4 the second one starts at 94. The disband
    // square is 20 here and ends at 592, again 8 before the end.
    column.setSize({28, 600});
    EXPECT_EQ(column.layout().lights[0], Rect(8, 10, 12, 12));
    EXPECT_EQ(column.layout().lights[2], Rect(8, 46, 12, 12));
    EXPECT_EQ(column.layout().pills[0], Rect(3, 66, 22, 24));
    EXPECT_EQ(column.layout().pills[1], Rect(3, 94, 22, 24));
    EXPECT_EQ(column.layout().disband, Rect(4, 572, 20, 20));
    EXPECT_FALSE(column.pillCloseButtonRect(0).has_value()) << "icon-only pills have no close button";
    EXPECT_FALSE(column.closeButtonShown(0));
}

// A button acts on the release, and the press and the release must both be on it. Sliding off
// before letting go therefore cancels the action.
TEST_F(TopBar, ButtonsActWhenReleasedOverThemOnly) {
    click(centre(view.layout().lights[0]));
    click(centre(view.layout().lights[1]));
    click(centre(view.layout().lights[2]));
    click(centre(view.layout().disband));
    const Rect& red = view.layout().lights[0];
    // The point (10.5, 8.5) is 5.5 away from the centre (16, 14) on both axes, about 7.8 in all,
    // while the circle's radius is 6.
    click({red.minX() + 0.5, red.minY() + 0.5});  // the square's corner, outside the circle: background
    // The press belongs to the button, so the release over the background reports nothing, not
    // even a background click. The expected list ends with the calls of the corner click before
    // it.
    press(centre(view.layout().disband));
    release({700, 14});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"closeAll", "minimizeAll", "maximize", "disband", "bgBegin", "bgEnd",
                                                 "bgClick"}));
}

// Every control takes a click up to the last point of the frame it is drawn in, and not a point beyond:
// the bar's nodes are the frames the painter draws, at every thickness, on either axis, with a title too
// long for its pill. A hovered pill's close button shows and takes clicks on its edges too.
TEST(TabBarViewHitTest, EveryControlTakesClicksOnItsDrawnEdgesAndNotBeyond) {
    // One bar to probe. The size's short side has to equal the thickness, since the content and
    // the view are told about it separately.
    struct Case {
        TabBarPosition position;
        double thickness;
        Size size;
    };
    const std::vector<Case> cases = {{TabBarPosition::top, 28, {800, 28}},
                                     {TabBarPosition::top, 14, {700, 14}},
                                     {TabBarPosition::bottom, 60, {1400, 60}},
                                     {TabBarPosition::left, 28, {28, 600}}};
    // Frames include their first edge and exclude their last: minX is inside, maxX is already
    // outside. The last point inside is therefore taken as maxX − 0.01.
    constexpr double e = 0.01;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "thickness " << k.thickness << (isHorizontal(k.position) ? " row" : " column"));
        Recorder r;
        sim::VirtualRunLoop loop;
        TabBarContent c = content(k.position, 3, k.thickness);
        // Far wider than a pill, which is at most 200, so the title fills its box and would reach
        // the close button if it were not cut.
        c.items[0].title = std::string(300, 'W');
        TabBarView view(c, r.actions(), loop);
        view.setSize(k.size);
        const TabBarView::Layout& l = view.layout();
        // Returns the last call alone, because a background click reports three: bgBegin, bgEnd
        // and bgClick. Clearing first keeps an earlier probe's call from passing for this one's.
        // The local point can serve as the screen point too, as the names compared here carry no
        // coordinates.
        const auto clickAt = [&](Point p) {
            r.calls.clear();
            view.mouseDown(p, p);
            view.mouseUp(p, p);
            return r.calls.empty() ? std::string("nothing") : r.calls.back();
        };
        // A point, the last call a click there must cause, and words that identify it in a failure
        // message.
        struct Probe {
            Point at;
            std::string does;
            const char* where;
        };
        std::vector<Probe> probes;
        const bool row = isHorizontal(k.position);
        // Past a pill's end lies the gap to the next one, or the free room before the disband button.
        for (int i = 0; i < 3; ++i) {
            const Rect& pill = l.pills[static_cast<size_t>(i)];
            const std::string select = "select " + std::to_string(i);
            probes.push_back({{pill.minX(), pill.minY()}, select, "a pill's first point"});
            probes.push_back({row ? Point{pill.maxX() - e, pill.midY()} : Point{pill.midX(), pill.maxY() - e}, select,
                              "a pill's last point"});
            // The far edge itself, with no step added, must already miss the pill.
            probes.push_back({row ? Point{pill.maxX(), pill.midY()} : Point{pill.midX(), pill.maxY()}, "bgClick",
                              "just past a pill"});
        }
        const std::vector<std::string> lights = {"closeAll", "minimizeAll", "maximize"};
        for (size_t i = 0; i < 3; ++i) {
            const Rect& light = l.lights[i];
            // A circle touches its square at the middle of the sides, so the edge points are taken
            // there. The corner probe below lies inside the square but outside the circle: with a
            // width of 12 it is 5.9 from the centre on both axes, about 8.3 against a radius of 6.
            probes.push_back({{light.minX() + e, light.midY()}, lights[i], "a light's leftmost point"});
            probes.push_back({{light.midX(), light.maxY() - e}, lights[i], "a light's lowest point"});
            probes.push_back({{light.maxX() - 0.1, light.maxY() - 0.1}, "bgClick", "a light's square's corner"});
        }
        probes.push_back({{l.disband.minX(), l.disband.minY()}, "disband", "the disband square's first point"});
        probes.push_back({{l.disband.maxX() - e, l.disband.maxY() - e}, "disband", "the disband square's last point"});
        probes.push_back(
            {row ? Point{l.disband.minX() - e, l.disband.midY()} : Point{l.disband.midX(), l.disband.minY() - e},
             "bgClick", "just before the disband button"});
        // Pills in a column have no close button, so its rectangle would be empty there and must
        // not be dereferenced.
        if (row) {
            const Rect close = *view.pillCloseButtonRect(0);  // the active pill's
            probes.push_back({{close.minX(), close.minY()}, "close 0", "the close square's first point"});
            probes.push_back({{close.maxX() - e, close.maxY() - e}, "close 0", "the close square's last point"});
            // Around the close button lies the pill itself, so a near miss selects the tab and
            // does not fall through to the background.
            probes.push_back({{close.minX() - e, close.midY()}, "select 0", "just left of the close button"});
            probes.push_back({{close.maxX(), close.midY()}, "select 0", "just right of the close button"});
            const Rect title = *view.pillTitleRect(0);
            probes.push_back({{title.maxX() - e, title.midY()}, "select 0", "the long title's last point"});
        }
        // The recorder does not update the content, so a recorded "select 2" does not make pill 2
        // active. The close button of pill 0 thus stays shown for the probes that come after it.
        for (const Probe& p : probes)
            EXPECT_EQ(clickAt(p.at), p.does) << p.where << " (" << p.at.x << ", " << p.at.y << ")";

        if (row) {
            // Pill 1 is neither active nor hovered yet, so its button has a frame but takes no
            // clicks. The click before the mouse move has to come first, because the hover then
            // lasts for the rest of the block.
            const Rect close = *view.pillCloseButtonRect(1);
            EXPECT_EQ(clickAt({close.maxX() - e, close.maxY() - e}), "select 1") << "hidden: the click goes through";
            view.mouseMoved({close.maxX() - e, close.maxY() - e});
            EXPECT_EQ(clickAt({close.maxX() - e, close.maxY() - e}), "close 1") << "shown under the pointer";
            EXPECT_EQ(clickAt({close.minX(), close.minY()}), "close 1");
        }
    }
}

// Background drags are reported from the first movement, even within the slop. The slop decides
// only whether a bgClick follows the bgEnd.
TEST_F(TopBar, ABackgroundPressIsAClickWithinFourPoints) {
    const Point at{700, 14};
    press(at);
    move({704, 14});  // exactly the slop
    release({704, 14});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"bgBegin", "bgDrag 1704,514", "bgEnd", "bgClick"}));

    r.calls.clear();
    press(at);
    // 4.1 is just over the limit. Once the pointer has gone that far, the press stays a drag,
    // although it is released exactly where it began. The recorded 1704 is 1704.1 with its
    // fraction cut off.
    move({704.1, 14});
    move(at);  // back to the start: still a drag
    release(at);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"bgBegin", "bgDrag 1704,514", "bgDrag 1700,514", "bgEnd"}));

    r.calls.clear();
    move(at);
    release(at);
    EXPECT_TRUE(r.calls.empty()) << "drags and releases without a press are ignored";
}

// Unlike the background, a pill says nothing while the pointer is within the slop: neither a drag
// begin nor an update may come before the threshold is passed.
TEST_F(TopBar, APillClickSelectsAndADragBeginsAfterFourPoints) {
    const Point p = centre(view.layout().pills[1]);
    click(p);
    EXPECT_EQ(r.calls, std::vector<std::string>{"select 1"});

    r.calls.clear();
    press(p);
    move({p.x + 3.9, p.y});
    EXPECT_TRUE(r.calls.empty()) << "not yet a drag";
    // One event can both begin the drag and update it. 110 is more than half of the 204 from one
    // pill to the next, and the proposed place becomes 2.
    move({p.x + 110, p.y});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"dragBegin 1", "dragUpdate 1"}));
    EXPECT_EQ(view.strip().proposedIndex(), 2);
    // This is the frame the neighbour is heading for, known as soon as the order changes. The
    // frame it has reached on its way is shownPillFrame, tested further down. It shifts by one
    // whole step, 200 + 4.
    EXPECT_EQ(view.displayedPillFrame(2).minX(), view.layout().pills[2].minX() - 204) << "the neighbour makes room";
    release({p.x + 110, p.y});
    // The owner answered false to the commit, so the view goes on to report the move, from index 1
    // to index 2, and lets go of the drag.
    EXPECT_EQ(r.calls.back(), "move 1 2");
    EXPECT_EQ(view.strip().draggingIndex(), std::nullopt);
}

// With a detach verdict the pill is faded and its place in the row is its own again. Because the
// owner then answers true to the commit, no move follows it.
TEST_F(TopBar, AnOwnerThatHandlesTheDropLeavesTheOrderAlone) {
    r.verdict = PillDragDisposition::detach();
    r.handled = true;
    const Point p = centre(view.layout().pills[0]);
    press(p);
    move({p.x + 150, p.y + 200});
    // The strip holds the opacity aimed at and has it at once; the opacity on screen takes time to
    // get there.
    EXPECT_EQ(view.strip().pillOpacity(0), PillStripDrag::kFadedOpacity);
    EXPECT_EQ(view.displayedPillFrame(0), view.layout().pills[0]) << "back in its place while outside";
    release({p.x + 150, p.y + 200});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"dragBegin 0", "dragUpdate 0", "commit 0"}));
}

// A hidden close button must not catch clicks, or a click meant to select a tab would close it.
TEST_F(TopBar, AnInactivePillsCloseButtonLetsTheClickThroughUntilHovered) {
    const Point close = centre(*view.pillCloseButtonRect(1));
    click(close);
    EXPECT_EQ(r.calls, std::vector<std::string>{"select 1"});
    EXPECT_FALSE(view.closeButtonShown(1));

    r.calls.clear();
    view.mouseMoved(close);
    EXPECT_TRUE(view.closeButtonShown(1));
    click(close);
    EXPECT_EQ(r.calls, std::vector<std::string>{"close 1"});

    r.calls.clear();
    // The pointer is still hovering over pill 1, so it is being active that shows the button on
    // pill 0.
    click(centre(*view.pillCloseButtonRect(0)));  // the active pill always shows it
    EXPECT_EQ(r.calls, std::vector<std::string>{"close 0"});
}

// The press alone closes the tab, with no release needed. The result says whether a pill took the
// click; on a light or the background it is false and nothing is reported.
TEST_F(TopBar, AMiddleClickClosesThePillUnderItAndNothingElse) {
    EXPECT_TRUE(view.middleMouseDown(centre(view.layout().pills[2])));
    EXPECT_FALSE(view.middleMouseDown(centre(view.layout().lights[0])));
    EXPECT_FALSE(view.middleMouseDown({700, 14}));
    EXPECT_EQ(r.calls, std::vector<std::string>{"close 2"});
}

TEST_F(TopBar, HoverLightsTheTrafficLightsTogetherAndSurvivesAnUpdate) {
    EXPECT_FALSE(view.lightsHovered());
    // The area of the lights runs from 10 to 58, so 59 is outside. The next point, 25, lies
    // between the first light's end at 22 and the second's start at 28.
    view.mouseMoved({59, 14});  // just past the last light
    EXPECT_FALSE(view.lightsHovered());
    view.mouseMoved({25, 14});  // the gap between the first two lights counts
    EXPECT_TRUE(view.lightsHovered());
    // The new content has another group ID and one pill fewer, and the pointer sends no event, yet
    // the hover must stay. Otherwise the lights would go grey under a resting pointer whenever a
    // tab changes.
    view.update(content(TabBarPosition::top, 2));
    EXPECT_TRUE(view.lightsHovered());
    view.mouseExited();
    EXPECT_FALSE(view.lightsHovered());
}

// ----------------------------------------------------------------------------------- fades and glides

TEST_F(TopBar, TheTrafficLightsFadeInAndOutOverTwelveHundredthsOfASecond) {
    int repaints = 0;
    view.onNeedsDisplay = [&] { ++repaints; };
    // The two guards make sure that the half-way value is clearly neither end, so that a jump to 0
    // or 1 could not pass for a fade.
    const double half = ease(Easing::easeInEaseOut, 0.5);
    ASSERT_GT(half, 0.1);
    ASSERT_LT(half, 0.9);

    view.mouseMoved({25, 14});
    EXPECT_EQ(view.lightsHoverProgress(), 0) << "the fade starts from grey";
    // Half of the 0.12 seconds. Time passes only when the loop is advanced, so the progress at a
    // given moment can be computed exactly.
    loop.advance(0.06);
    EXPECT_NEAR(view.lightsHoverProgress(), half, 1e-9);
    EXPECT_GT(repaints, 0) << "each step of the fade asks for a paint";
    view.mouseMoved({30, 14});  // still inside: the fade runs on, it does not start again
    loop.advance(0.06);
    EXPECT_EQ(view.lightsHoverProgress(), 1);

    // Out, then back in a quarter of the way: the new fade starts where the old one stood.
    view.mouseExited();
    // 0.03 of 0.12 is a quarter of the fade, going down from 1.
    loop.advance(0.03);
    const double turned = 1 - ease(Easing::easeInEaseOut, 0.25);
    EXPECT_NEAR(view.lightsHoverProgress(), turned, 1e-9);
    view.mouseMoved({25, 14});
    EXPECT_NEAR(view.lightsHoverProgress(), turned, 1e-9) << "no jump";
    loop.advance(0.06);
    // The return is a full fade of 0.12 seconds over the distance that is left. After 0.06 it has
    // covered the eased half of 1 − turned, and after another 0.06 it is done.
    EXPECT_NEAR(view.lightsHoverProgress(), turned + (1 - turned) * half, 1e-9);
    loop.advance(0.06);
    EXPECT_EQ(view.lightsHoverProgress(), 1);
    // Moving to another part of the bar fades the lights out just as leaving the bar does.
    view.mouseMoved({700, 14});
    loop.advance(0.12);
    EXPECT_EQ(view.lightsHoverProgress(), 0);
}

TEST_F(TopBar, NeighboursGlideOnTheSpringWhileTheDraggedPillFollowsThePointer) {
    const Spring spring = TabBarMotion::kPillSpring;
    // The expected positions below are computed from kPillSpring itself and would follow any
    // change to it, so its values are pinned here.
    EXPECT_EQ(spring, (Spring{0.28, 0.78, 0}));
    const Point p = centre(view.layout().pills[1]);
    const Rect slot1 = view.layout().pills[1], slot2 = view.layout().pills[2];
    press(p);
    move({p.x + 110, p.y});
    ASSERT_EQ(view.strip().proposedIndex(), 2);
    EXPECT_EQ(view.shownPillFrame(1), slot1.offsetBy(110, 0)) << "the dragged pill is under the pointer at once";
    EXPECT_EQ(view.shownPillFrame(2), slot2) << "the neighbour starts from its place";

    loop.advance(0.1);
    // The arguments are the start, the target, the starting speed and the time passed: from 0 to
    // −204, from rest, after 0.1 seconds. The guards below make sure that the pill is really under
    // way then.
    const SpringState mid = springState(spring, 0, -204, 0, 0.1);
    ASSERT_LT(mid.value, -20);
    ASSERT_GT(mid.value, -200);
    EXPECT_NEAR(view.shownPillFrame(2).minX() - slot2.minX(), mid.value, 1e-6);
    EXPECT_EQ(view.shownPillFrame(0), view.layout().pills[0]) << "the pill before it never moves";

    // Back over its own place half-way: the neighbour turns round from where it is, with its speed.
    move({p.x + 10, p.y});
    ASSERT_EQ(view.strip().proposedIndex(), 1);
    EXPECT_NEAR(view.shownPillFrame(2).minX() - slot2.minX(), mid.value, 1e-6) << "no jump";
    EXPECT_EQ(view.shownPillFrame(1), slot1.offsetBy(10, 0));
    loop.advance(0.05);
    // The second motion starts at the value and the speed the first one had reached. With a speed
    // of 0 in place of mid.velocity the pill would stop dead before turning, and this position
    // would differ.
    EXPECT_NEAR(view.shownPillFrame(2).minX() - slot2.minX(),
                springState(spring, mid.value, 0, mid.velocity, 0.05).value, 1e-6);
    // Long enough for the spring to come to rest. The comparison is exact, so the pill must end on
    // its slot and not merely near it.
    loop.advance(2);
    EXPECT_EQ(view.shownPillFrame(2), slot2);
}

TEST_F(TopBar, OutsideItsBarTheDraggedPillFadesAndGoesHomeThenResumesFromThePointer) {
    const Point p = centre(view.layout().pills[0]);
    const Rect slot = view.layout().pills[0];
    press(p);
    // 30 is less than half a step, so the pill keeps its own place and only follows the pointer.
    move({p.x + 30, p.y});
    EXPECT_EQ(view.shownPillOpacity(0), 1);

    r.verdict = PillDragDisposition::detach();
    move({p.x + 30, p.y + 200});
    // Its target is its slot from this moment on, but what is shown must start from the 30 points
    // it had been dragged.
    EXPECT_EQ(view.shownPillFrame(0), slot.offsetBy(30, 0)) << "it leaves from where it was";
    loop.advance(0.06);
    const double half = ease(Easing::easeInEaseOut, 0.5);
    // The opacity runs from 1 to kFadedOpacity in 0.12 seconds, with the easing of the lights,
    // while the position follows the spring. The two end at different times: the fade is over 0.06
    // seconds from here, the spring later.
    EXPECT_NEAR(view.shownPillOpacity(0), 1 + (PillStripDrag::kFadedOpacity - 1) * half, 1e-9);
    EXPECT_NEAR(view.shownPillFrame(0).minX() - slot.minX(),
                springState(TabBarMotion::kPillSpring, 30, 0, 0, 0.06).value, 1e-6);
    loop.advance(0.06);
    EXPECT_DOUBLE_EQ(view.shownPillOpacity(0), PillStripDrag::kFadedOpacity);
    loop.advance(1);
    EXPECT_EQ(view.shownPillFrame(0), slot);

    // Back near its bar: full opacity again and the pill under the pointer.
    r.verdict = PillDragDisposition::reorder();
    move({p.x + 40, p.y});
    loop.advance(1);
    EXPECT_EQ(view.shownPillOpacity(0), 1);
    EXPECT_EQ(view.shownPillFrame(0), slot.offsetBy(40, 0));
    // Coming back, the pill first needs time to catch up with the pointer. Once it has, it must
    // move with it again without any lag.
    move({p.x + 45, p.y});
    EXPECT_EQ(view.shownPillFrame(0), slot.offsetBy(45, 0)) << "following again, at once";

    // Released at its own place: it springs back.
    release({p.x + 45, p.y});
    EXPECT_EQ(view.shownPillFrame(0), slot.offsetBy(45, 0));
    loop.advance(0.1);
    EXPECT_NEAR(view.shownPillFrame(0).minX() - slot.minX(),
                springState(TabBarMotion::kPillSpring, 45, 0, 0, 0.1).value, 1e-6);
    loop.advance(2);
    EXPECT_EQ(view.shownPillFrame(0), slot);
    // The owner is asked about the drop all the same, but the index has not changed, so there is
    // nothing to move.
    EXPECT_EQ(r.calls.back(), "commit 0") << "no move";
}

TEST_F(TopBar, AReorderLandsAtOnceInTheRebuiltOrder) {
    // The owner moves the tab and rebuilds the bar from within the move, as the overlay manager does.
    const TabBarContent before = view.content();
    // The callback needs the view and the view needs the callback, so the pointer is set once the
    // view has been built. No move can arrive before that.
    TabBarView* bar = nullptr;
    TabBarActions actions = r.actions();
    // Replaces the recorder's callback, so a move leaves no line in its calls and shows in the
    // content instead.
    actions.onMove = [&](int from, int to) {
        TabBarContent after = before;
        const TabBarItem moved = after.items[static_cast<size_t>(from)];
        // The target index counts positions after the removal. Moving 0 to 1 in [a, b, c] leaves
        // [b, c] and then gives [b, a, c].
        after.items.erase(after.items.begin() + from);
        after.items.insert(after.items.begin() + to, moved);
        bar->update(after);
    };
    TabBarView rebuilt(before, std::move(actions), loop);
    bar = &rebuilt;
    bar->setSize({800, 28});
    const Point p = centre(bar->layout().pills[0]);
    const Point to{p.x + 120, p.y};
    bar->mouseDown(p, global(p));
    bar->mouseDragged(to, global(to));
    loop.advance(0.05);  // the neighbour is on its way
    // The neighbour is neither in its slot nor where it is heading, so the release happens in the
    // middle of a glide, the case in which a leftover motion would show.
    ASSERT_NE(bar->shownPillFrame(1), bar->layout().pills[1]);
    ASSERT_NE(bar->shownPillFrame(1), bar->displayedPillFrame(1));

    // The update runs inside this call, while the view is still handling the release.
    bar->mouseUp(to, global(to));
    ASSERT_EQ(bar->content().items[1], before.items[0]) << "moved";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->shownPillFrame(i), bar->layout().pills[static_cast<size_t>(i)]) << i;
    // Checked again later, because a motion that was still running could start from the right
    // place and then carry a pill away.
    loop.advance(0.05);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->shownPillFrame(i), bar->layout().pills[static_cast<size_t>(i)]) << i;
}

// Pills are given as a key, a target offset and a target opacity. The key has the form of
// TabBarItem::identity(), so a motion follows its window and not its index.
TEST(TabBarMotion, APillKeepsItsMotionByWindowWhenTheBarIsRebuiltInAnotherOrder) {
    sim::VirtualRunLoop loop;
    TabBarMotion motion(loop);
    motion.setPills({{"1:1", 0, 1}, {"2:2", 0, 1}, {"3:3", 0, 1}}, TabBarMotion::Style::animated);
    motion.setPills({{"1:1", 0, 1}, {"2:2", -100, 0.35}, {"3:3", 0, 1}}, TabBarMotion::Style::animated);
    loop.advance(0.1);
    const double offset = springState(TabBarMotion::kPillSpring, 0, -100, 0, 0.1).value;
    // The fade has run for 0.1 of its 0.12 seconds, five sixths of the way, from 1 towards 0.35.
    const double opacity = 1 + (0.35 - 1) * ease(Easing::easeInEaseOut, 0.1 / 0.12);
    // Rebuilt in another order, one pill gone and one new, the same targets.
    motion.setPills({{"2:2", -100, 0.35}, {"4:4", 20, 1}, {"1:1", 0, 1}}, TabBarMotion::Style::animated);
    EXPECT_NEAR(motion.pillOffset("2:2"), offset, 1e-9);
    EXPECT_NEAR(motion.pillOpacity("2:2"), opacity, 1e-9);
    EXPECT_EQ(motion.pillOffset("4:4"), 20) << "a new pill starts where it belongs";
    // A pill that is no longer in the list answers with an offset of 0.
    EXPECT_EQ(motion.pillOffset("3:3"), 0);
    loop.advance(0.05);
    // 0.15 seconds counted from the first change: setting the same targets again must not restart
    // the clock.
    EXPECT_NEAR(motion.pillOffset("2:2"), springState(TabBarMotion::kPillSpring, 0, -100, 0, 0.15).value, 1e-9)
        << "the same motion, not one started again";
    // The immediate style ends a motion on the spot: the spring was still under way and the pill
    // is now at its target.
    motion.setPills({{"2:2", -100, 0.35}}, TabBarMotion::Style::immediate);
    EXPECT_EQ(motion.pillOffset("2:2"), -100);
    EXPECT_EQ(motion.pillOpacity("2:2"), 0.35);
}

TEST_F(TopBar, TheButtonsCarryTheirTooltipsAndAHiddenCloseButtonNone) {
    // The elements are fetched anew for each question, because the hover decides which close
    // buttons are among them. The node found points into that local list, so its text is copied
    // out before the list goes.
    auto tipAt = [this](Point p) {
        const auto nodes = view.accessibleElements();
        const AccessibleNode* node = toolTipNodeAt(nodes, p);
        return node ? node->help : std::string("(none)");
    };
    EXPECT_EQ(tipAt(centre(view.layout().lights[0])), "Close all windows in this group");
    EXPECT_EQ(tipAt(centre(view.layout().lights[1])), "Minimize all windows in this group");
    EXPECT_EQ(tipAt(centre(view.layout().lights[2])), "Maximize or restore this group");
    EXPECT_EQ(tipAt(centre(view.layout().disband)), "Disband tab group");
    EXPECT_EQ(tipAt(centre(*view.pillCloseButtonRect(0))), "Close tab") << "the active pill shows its close button";
    EXPECT_EQ(tipAt(centre(*view.pillCloseButtonRect(1))), "(none)") << "an inactive pill's is hidden";
    EXPECT_EQ(tipAt(centre(*view.pillTitleRect(1))), "(none)") << "the pill itself has none";
    EXPECT_EQ(tipAt({700, 14}), "(none)");
    view.mouseMoved(centre(view.layout().pills[1]));
    EXPECT_EQ(tipAt(centre(*view.pillCloseButtonRect(1))), "Close tab") << "shown on the hovered pill";
}

TEST_F(TopBar, HoverBelongsToThePillsWindowAcrossRebuilds) {
    const TabBarContent three = view.content();
    view.mouseMoved(centre(view.layout().pills[1]));
    ASSERT_EQ(view.hoveredPill(), 1);

    TabBarContent reordered = three;
    // The pointer stays where it was, over the second slot, which now holds another window.
    std::swap(reordered.items[0], reordered.items[1]);
    view.update(reordered);
    EXPECT_EQ(view.hoveredPill(), 0) << "the same window, now first";
    EXPECT_TRUE(view.closeButtonShown(0));

    // Its tab closed: the pill that takes its place is not hovered until the pointer moves, so a second click
    // at the same spot does not land on that pill's close button.
    view.update(three);
    TabBarContent closed = three;
    closed.items.erase(closed.items.begin() + 1);
    // The hovered window is gone, and the hover goes with it, although another pill has moved
    // under the pointer. The mouse move below is at the very same spot and is enough to bring it
    // back.
    view.update(closed);
    EXPECT_EQ(view.hoveredPill(), std::nullopt);
    EXPECT_FALSE(view.closeButtonShown(1));
    view.mouseMoved(centre(view.layout().pills[1]));
    EXPECT_EQ(view.hoveredPill(), 1);
}

// A pill's hover look has no animation of its own to repaint it: the bar asks for the paint when the
// pointer goes from one pill to another, off the pills or out of the bar, and not while it stays on one.
TEST_F(TopBar, AChangeOfTheHoveredPillAsksForAPaintAndAMoveWithinOneDoesNot) {
    int paints = 0;
    view.onNeedsDisplay = [&paints] { ++paints; };
    const Rect first = view.layout().pills[1], second = view.layout().pills[2];
    const double y = first.midY();
    // One movement and the exact number of paints it must ask for. When exits is set, the point is
    // not used.
    struct Step {
        Point at;
        bool exits;
        int paints;
        const char* what;
    };
    // The steps build on one another, as each starts from the hover the one before it left. The
    // path keeps clear of the traffic lights, whose fade asks for paints of its own.
    const Step steps[] = {
        {{first.midX(), y}, false, 1, "onto a pill"},
        {{first.midX() + 5, y}, false, 0, "within the same pill"},
        {{second.midX(), y}, false, 1, "onto the next pill"},
        {{700, y}, false, 1, "off the pills onto the background"},
        {{710, y}, false, 0, "along the background"},
        {{second.midX(), y}, false, 1, "back onto a pill"},
        {{}, true, 1, "out of the bar"},
        {{}, true, 0, "out again"},
    };
    for (const Step& s : steps) {
        paints = 0;
        if (s.exits) view.mouseExited();
        else view.mouseMoved(s.at);
        EXPECT_EQ(paints, s.paints) << s.what;
    }
    EXPECT_EQ(view.hoveredPill(), std::nullopt);
}

TEST(TabBarViewHover, AColumnsIconOnlyPillsAskForAPaintWhenTheHoverMovesBetweenThem) {
    Recorder r;
    sim::VirtualRunLoop loop;
    TabBarView view{content(TabBarPosition::left, 2), r.actions(), loop};
    view.setSize({28, 450});
    int paints = 0;
    view.onNeedsDisplay = [&paints] { ++paints; };
    const Rect top = view.layout().pills[0], below = view.layout().pills[1];
    view.mouseMoved({top.midX(), top.midY()});
    ASSERT_EQ(view.hoveredPill(), 0);
    // Entering the first pill may ask for paints too; what counts here is the step from one pill
    // to the other.
    paints = 0;
    view.mouseMoved({below.midX(), below.midY()});
    EXPECT_EQ(view.hoveredPill(), 1);
    EXPECT_EQ(paints, 1);
}

TEST(TabBarViewNames, TheBarIsNamedAfterItsShownTabAndUntitledTabsSaySo) {
    Recorder r;
    TabBarContent c = content(TabBarPosition::top, 2);
    // The untitled tab is made the active one, so that both the bar's name and the tab's own name
    // have to use the substitute.
    c.items[1].title = "";
    c.activeIndex = 1;
    sim::VirtualRunLoop loop;
    TabBarView view(c, r.actions(), loop);
    view.setSize({800, 28});
    EXPECT_EQ(view.accessibleName(), "Tab bar of Untitled");
    const auto nodes = view.accessibleElements();
    // The index relies on the order in which the view lists its elements; the role check below
    // confirms that a tab is found there.
    EXPECT_EQ(nodes[6].name, "Untitled");
    EXPECT_EQ(nodes[6].role, "tab");
}

// Titles are fitted to their pills when the bar is laid out: a short one whole, a long one elided within
// its title box, in the active pill's bolder font where it is active; the tab's element keeps the whole
// title as its name and says the shown one is cut. A wider bar shows it whole again.
TEST(TabBarViewTitles, ATitleTooLongForItsPillIsElidedInLayoutAndMarked) {
    Recorder r;
    TabBarContent c = content(TabBarPosition::top, 5);
    const std::string longTitle = "Quarterly planning";
    c.items[0].title = longTitle;
    c.items[1].title = longTitle;
    c.items[2].title = "A";
    c.activeIndex = 1;
    sim::VirtualRunLoop loop;
    TabBarView view(c, r.actions(), loop);
    // The pills get (600 − 4 − 4 − 24 − 66 − 4 × 4) / 5 = 97.2 each, and icon, margins and close
    // button come off that before the title.
    view.setSize({600, 28});
    const auto& titles = view.layout().titles;
    ASSERT_EQ(titles.size(), 5u);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(titles[static_cast<size_t>(i)].truncated);
        EXPECT_TRUE(titles[static_cast<size_t>(i)].text.ends_with("\u2026"));
        // Measured in the font the title is drawn in. Tab 1 is active and bolder, so measuring it
        // in the regular font could let a title through that is too wide.
        EXPECT_LE(textMetrics().advance(titles[static_cast<size_t>(i)].text, view.titleFont(i == 1)),
                  view.pillTitleRect(i)->width());
    }
    EXPECT_EQ(view.titleFont(true).weight, 600);
    EXPECT_EQ(titles[1].text,
              textMetrics().elide(longTitle, view.titleFont(true), view.pillTitleRect(1)->width()).text);
    EXPECT_EQ(titles[2].text, "A");
    EXPECT_FALSE(titles[2].truncated);
    // Asks the view again at each call, so that the last check sees the elements of the new layout
    // and not those copied into shown.
    const auto tabs = [&] {
        std::vector<AccessibleNode> out;
        for (const AccessibleNode& n : view.accessibleElements())
            if (n.role == "tab") out.push_back(n);
        return out;
    };
    std::vector<AccessibleNode> shown = tabs();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].name, longTitle);
    EXPECT_TRUE(shown[0].truncated);
    EXPECT_TRUE(shown[1].truncated);
    EXPECT_FALSE(shown[2].truncated);

    // One pill alone on a wide bar, at its widest, has room for it.
    c.items.resize(1);
    // Index 1 no longer exists once a single item is left, so the active index has to be set back
    // along with the resize.
    c.activeIndex = 0;
    view.update(c);
    view.setSize({1400, 28});
    ASSERT_EQ(view.layout().titles.size(), 1u);
    EXPECT_EQ(view.layout().titles[0].text, longTitle);
    EXPECT_FALSE(tabs()[0].truncated);
}

// Equality tells whether an item has changed at all, identity whether it is still the same window.
// A new title must break the first and not the second, or a renamed tab would lose its hover and
// its motion.
TEST(TabBarItems, EqualityCoversEveryFieldAndIdentityTheWindowAlone) {
    const TabBarItem a{{123, 456}, "Draft", std::nullopt};
    TabBarItem renamed = a;
    renamed.title = "Draft 2";
    TabBarItem withBundle = a;
    withBundle.bundleID = "com.example.notes";
    EXPECT_NE(a, renamed);
    EXPECT_EQ(a.identity(), renamed.identity());
    EXPECT_EQ(a.identity(), "123:456");
    EXPECT_NE(a, withBundle);
}

}  // namespace
}  // namespace qv
