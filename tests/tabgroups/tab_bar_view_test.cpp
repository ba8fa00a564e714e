// One tab bar's content without pixels: where its controls lie for each edge, and what a press, a drag, a
// release or a middle click on them reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabgroups/tab_bar_view.h"

namespace qv {
namespace {

struct Recorder {
    std::vector<std::string> calls;
    PillDragDisposition verdict = PillDragDisposition::reorder();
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
            calls.push_back("bgDrag " + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
        };
        a.onBackgroundDragEnd = [this] { calls.push_back("bgEnd"); };
        a.onBackgroundClick = [this] { calls.push_back("bgClick"); };
        return a;
    }
};

TabBarContent content(TabBarPosition position, int count, double thickness = 28) {
    TabBarContent c;
    c.groupID = Uuid::random();
    c.position = position;
    for (int i = 0; i < count; ++i)
        c.items.push_back(TabBarItem{{100 + i, static_cast<uint32_t>(10 + i)}, "Window " + std::to_string(i), std::nullopt});
    c.barThickness = thickness;
    return c;
}

// A bar 800 × 28 on the top edge with three pills, its origin at (1000, 500) on the screen.
struct TopBar : ::testing::Test {
    Recorder r;
    TabBarView view{content(TabBarPosition::top, 3), r.actions()};
    TopBar() { view.setSize({800, 28}); }
    Point global(Point local) const { return {1000 + local.x, 528 - local.y}; }
    void press(Point p) { view.mouseDown(p, global(p)); }
    void move(Point p) { view.mouseDragged(p, global(p)); }
    void release(Point p) { view.mouseUp(p, global(p)); }
    void click(Point p) {
        press(p);
        release(p);
    }
    static Point centre(const Rect& r) { return {r.midX(), r.midY()}; }
};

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
    EXPECT_EQ(view.pillIconRect(0), Rect(74, 6, 16, 16));
    EXPECT_EQ(*view.pillCloseButtonRect(0), Rect(244, 7, 14, 14));
}

TEST(TabBarViewLayout, ANarrowRowSharesItsRoomAndAColumnStacksSquarePills) {
    Recorder r;
    TabBarView row(content(TabBarPosition::bottom, 4), r.actions());
    row.setSize({500, 28});
    // (500 − 4 − 4 − 24 − 66 − 3 × 4) / 4 = 97.5 each.
    EXPECT_DOUBLE_EQ(row.layout().pills[3].width(), 97.5);
    row.setSize({300, 28});
    EXPECT_DOUBLE_EQ(row.layout().pills[0].width(), 80) << "never below 80";

    TabBarView column(content(TabBarPosition::left, 2), r.actions());
    column.setSize({28, 600});
    EXPECT_EQ(column.layout().lights[0], Rect(8, 10, 12, 12));
    EXPECT_EQ(column.layout().lights[2], Rect(8, 46, 12, 12));
    EXPECT_EQ(column.layout().pills[0], Rect(3, 66, 22, 24));
    EXPECT_EQ(column.layout().pills[1], Rect(3, 94, 22, 24));
    EXPECT_EQ(column.layout().disband, Rect(4, 572, 20, 20));
    EXPECT_FALSE(column.pillCloseButtonRect(0).has_value()) << "icon-only pills have no close button";
    EXPECT_FALSE(column.closeButtonShown(0));
}

TEST_F(TopBar, ButtonsActWhenReleasedOverThemOnly) {
    click(centre(view.layout().lights[0]));
    click(centre(view.layout().lights[1]));
    click(centre(view.layout().lights[2]));
    click(centre(view.layout().disband));
    const Rect& red = view.layout().lights[0];
    click({red.minX() + 0.5, red.minY() + 0.5});  // the square's corner, outside the circle: background
    press(centre(view.layout().disband));
    release({700, 14});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"closeAll", "minimizeAll", "maximize", "disband", "bgBegin", "bgEnd",
                                                 "bgClick"}));
}

TEST_F(TopBar, ABackgroundPressIsAClickWithinFourPoints) {
    const Point at{700, 14};
    press(at);
    move({704, 14});  // exactly the slop
    release({704, 14});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"bgBegin", "bgDrag 1704,514", "bgEnd", "bgClick"}));

    r.calls.clear();
    press(at);
    move({704.1, 14});
    move(at);  // back to the start: still a drag
    release(at);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"bgBegin", "bgDrag 1704,514", "bgDrag 1700,514", "bgEnd"}));

    r.calls.clear();
    move(at);
    release(at);
    EXPECT_TRUE(r.calls.empty()) << "drags and releases without a press are ignored";
}

TEST_F(TopBar, APillClickSelectsAndADragBeginsAfterFourPoints) {
    const Point p = centre(view.layout().pills[1]);
    click(p);
    EXPECT_EQ(r.calls, std::vector<std::string>{"select 1"});

    r.calls.clear();
    press(p);
    move({p.x + 3.9, p.y});
    EXPECT_TRUE(r.calls.empty()) << "not yet a drag";
    move({p.x + 110, p.y});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"dragBegin 1", "dragUpdate 1"}));
    EXPECT_EQ(view.strip().proposedIndex(), 2);
    EXPECT_EQ(view.displayedPillFrame(2).minX(), view.layout().pills[2].minX() - 204) << "the neighbour makes room";
    release({p.x + 110, p.y});
    EXPECT_EQ(r.calls.back(), "move 1 2");
    EXPECT_EQ(view.strip().draggingIndex(), std::nullopt);
}

TEST_F(TopBar, AnOwnerThatHandlesTheDropLeavesTheOrderAlone) {
    r.verdict = PillDragDisposition::detach();
    r.handled = true;
    const Point p = centre(view.layout().pills[0]);
    press(p);
    move({p.x + 150, p.y + 200});
    EXPECT_EQ(view.strip().pillOpacity(0), PillStripDrag::kFadedOpacity);
    EXPECT_EQ(view.displayedPillFrame(0), view.layout().pills[0]) << "back in its place while outside";
    release({p.x + 150, p.y + 200});
    EXPECT_EQ(r.calls, (std::vector<std::string>{"dragBegin 0", "dragUpdate 0", "commit 0"}));
}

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
    click(centre(*view.pillCloseButtonRect(0)));  // the active pill always shows it
    EXPECT_EQ(r.calls, std::vector<std::string>{"close 0"});
}

TEST_F(TopBar, AMiddleClickClosesThePillUnderItAndNothingElse) {
    EXPECT_TRUE(view.middleMouseDown(centre(view.layout().pills[2])));
    EXPECT_FALSE(view.middleMouseDown(centre(view.layout().lights[0])));
    EXPECT_FALSE(view.middleMouseDown({700, 14}));
    EXPECT_EQ(r.calls, std::vector<std::string>{"close 2"});
}

TEST_F(TopBar, HoverLightsTheTrafficLightsTogetherAndSurvivesAnUpdate) {
    EXPECT_FALSE(view.lightsHovered());
    view.mouseMoved({59, 14});  // just past the last light
    EXPECT_FALSE(view.lightsHovered());
    view.mouseMoved({25, 14});  // the gap between the first two lights counts
    EXPECT_TRUE(view.lightsHovered());
    view.update(content(TabBarPosition::top, 2));
    EXPECT_TRUE(view.lightsHovered());
    view.mouseExited();
    EXPECT_FALSE(view.lightsHovered());
}

TEST(TabBarViewNames, TheBarIsNamedAfterItsShownTabAndUntitledTabsSaySo) {
    Recorder r;
    TabBarContent c = content(TabBarPosition::top, 2);
    c.items[1].title = "";
    c.activeIndex = 1;
    TabBarView view(c, r.actions());
    view.setSize({800, 28});
    EXPECT_EQ(view.accessibleName(), "Tab bar of Untitled");
    const auto nodes = view.accessibleElements();
    EXPECT_EQ(nodes[6].name, "Untitled");
    EXPECT_EQ(nodes[6].role, "tab");
}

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
