#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/panel_view.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

class ShortScreen final : public Screens {
public:
    ScreenRef screen = [] {
        auto s = std::make_shared<Screen>();
        s->frame = Rect(0, 0, 1000, 625);
        s->visibleFrame = Rect(0, 0, 1000, 600);
        return s;
    }();
    std::vector<ScreenRef> screens() const override { return {screen}; }
    ScreenRef mainScreen() const override { return screen; }
    uint32_t mainDisplayID() const override { return 1; }
    Point mouseLocation() const override { return {}; }
};

class TallBody final : public SectionBody {
public:
    double height() const override { return 1000; }
    void draw(DisplayList&, Point, const ThemeEnvironment&, double) override {}
    void collectElements(std::vector<PanelElement>& out, Point origin, int parent) override {
        PanelElement e;
        e.role = "button";
        e.name = "Inside";
        e.frame = Rect(origin.x, origin.y, 276, 28);
        e.parent = parent;
        out.push_back(e);
    }
};

// Thirty-six rows of 28 pt, each drawn as its title and listed as a button that counts its presses.
class RowsBody final : public SectionBody {
public:
    static constexpr int kRows = 36;
    explicit RowsBody(std::vector<int>* presses, std::vector<std::optional<Point>>* hovers = nullptr)
        : presses_(presses), hovers_(hovers) {}
    void mouseMoved(std::optional<Point> point) override {
        if (hovers_) hovers_->push_back(point);
    }
    double height() const override { return kRows * 28; }
    void draw(DisplayList& out, Point origin, const ThemeEnvironment&, double) override {
        for (int i = 0; i < kRows; ++i) {
            DrawCommand c;
            c.kind = DrawCommand::Kind::text;
            c.rect = Rect(origin.x, origin.y + 28 * i, 276, 28);
            c.text = "Row " + std::to_string(i + 1);
            out.push_back(c);
        }
    }
    void collectElements(std::vector<PanelElement>& out, Point origin, int parent) override {
        for (int i = 0; i < kRows; ++i) {
            PanelElement e;
            e.role = "button";
            e.name = "Row " + std::to_string(i + 1);
            e.frame = Rect(origin.x, origin.y + 28 * i, 276, 28);
            e.parent = parent;
            e.press = [this, i] { presses_->push_back(i + 1); };
            out.push_back(e);
        }
    }

private:
    std::vector<int>* presses_;
    std::vector<std::optional<Point>>* hovers_;
};

class PanelViewTest : public ::testing::Test {
protected:
    PanelView::Services services(bool tall) {
        PanelView::Services v;
        v.runLoop = &loop;
        v.notifications = &center;
        v.screens = &screens;
        if (tall) v.makeSectionBody = [](PopoverSection) { return std::make_unique<TallBody>(); };
        return v;
    }
    static bool hasLineAt(const DisplayList& list, double y) {
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect.height() == 1 && c.rect.width() == 260 &&
                std::abs(c.rect.minY() - y) < 0.01)
                return true;
        return false;
    }

    PanelView::Services rowsServices() {
        PanelView::Services v = services(false);
        v.makeSectionBody = [this](PopoverSection) { return std::make_unique<RowsBody>(&presses, &hovers); };
        return v;
    }
    static const PanelElement* element(const std::vector<PanelElement>& list, const std::string& name) {
        for (const auto& e : list)
            if (e.name == name) return &e;
        return nullptr;
    }
    static const DrawCommand* drawn(const DisplayList& list, const std::string& text) {
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::text && c.text == text) return &c;
        return nullptr;
    }

    sim::VirtualRunLoop loop;
    NotificationCenter center;
    ShortScreen screens;
    std::vector<int> presses;
    std::vector<std::optional<Point>> hovers;
};

TEST_F(PanelViewTest, TheCardStacksHeaderAccordionAndFooter) {
    PanelView view(services(false));
    // Header 46, 4 above the accordion; Snapping open on an empty well (32 + 10 + 2 + 4); six closed rows
    // (36 each); the hairline before Excluded Apps (3 + 4); footer 28 and 4 below.
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), 46 + 4 + 48 + 6 * 36 + 7 + 28 + 4);
    view.root().toggleSection(PopoverSection::snapping);
    loop.advance(1);
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), 46 + 4 + 7 * 36 + 7 + 28 + 4);
}

TEST_F(PanelViewTest, ATallBodyIsCappedAndMarksItsBottomEdgeBeforeTheSystemDoes) {
    PanelView view(services(true));
    const double capped = 46 + 4 + (32 + chamberMaxHeight(PopoverSection::snapping, 600) + 2 + 4) + 6 * 36 + 7 + 28 + 4;
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), capped);
    const double chamberBottom = 46 + 4 + 32 + 240;
    ThemeEnvironment env;
    env.system.osMajorVersion = 15;
    DisplayList older;
    view.drawCard(older, loop.mediaTime(), env);
    EXPECT_TRUE(hasLineAt(older, chamberBottom - 1));
    EXPECT_FALSE(hasLineAt(older, 46 + 4 + 32)) << "at the top: no top line";
    env.system.osMajorVersion = 26;
    DisplayList newer;
    view.drawCard(newer, loop.mediaTime(), env);
    EXPECT_FALSE(hasLineAt(newer, chamberBottom - 1));
}

TEST_F(PanelViewTest, ACollapsingBodyIsHiddenFromAccessibility) {
    PanelView view(services(true));
    const auto count = [&] {
        int n = 0;
        for (const auto& e : view.elements()) n += e.name == "Inside";
        return n;
    };
    EXPECT_EQ(count(), 1);
    view.root().toggleSection(PopoverSection::snapping);
    EXPECT_EQ(count(), 0) << "still drawn while it collapses, but gone for screen readers and clicks";
    loop.advance(1);
    EXPECT_EQ(count(), 0);
}

// The chamber of the open Snapping section: 240 pt tall (600 − 389, at least 240) from y = 82, holding
// 1008 + 10 pt of content, so 778 pt of it can be scrolled.
constexpr double kChamberTop = 46 + 4 + 32;
constexpr double kChamberBottom = kChamberTop + 240;

TEST_F(PanelViewTest, TheWheelScrollsAnOverflowingChamberWithinItsContent) {
    PanelView view(rowsServices());
    int changes = 0;
    view.onChange = [&] { ++changes; };
    const Point inside{100, 200};
    struct Step {
        double delta, offset;
    };
    for (const Step& step : {Step{-100, 100}, Step{-10000, 778}, Step{50, 728}, Step{5000, 0}}) {
        view.scrollWheel(inside, step.delta);
        EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), step.offset) << step.delta;
    }
    EXPECT_EQ(changes, 4);
    view.scrollWheel(inside, 20);
    EXPECT_EQ(changes, 4) << "already at the top: nothing moves, nothing is redrawn";
    view.scrollWheel(Point{100, 30}, -100);
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0) << "over the header the wheel scrolls nothing";
}

TEST_F(PanelViewTest, AScrolledChamberDrawsClicksAndListsWhatShows) {
    PanelView view(rowsServices());
    view.scrollWheel(Point{100, 200}, -100);
    // Row 5 starts 5 + 4 × 28 = 117 pt into the content, 17 pt below the chamber's top now.
    const auto list = view.elements();
    const PanelElement* row5 = element(list, "Row 5");
    ASSERT_TRUE(row5);
    EXPECT_EQ(row5->frame, Rect(4, kChamberTop + 17, 276, 28));
    const PanelElement* row1 = element(list, "Row 1");
    ASSERT_TRUE(row1) << "scrolled away, still in the tree";
    EXPECT_EQ(row1->frame.height(), 0);
    const PanelElement* row4 = element(list, "Row 4");
    ASSERT_TRUE(row4);
    EXPECT_EQ(row4->frame, Rect(4, kChamberTop, 276, 17)) << "cut to the part that shows";
    // A click where Row 1 sat before scrolling reaches the row that is there now.
    view.mouseDown(Point{100, kChamberTop + 20});
    EXPECT_EQ(presses, std::vector<int>{5});
    // What lies above the chamber is the section's row, not a scrolled-away body row.
    view.mouseDown(Point{100, kChamberTop - 10});
    EXPECT_EQ(presses, std::vector<int>{5});
    EXPECT_FALSE(view.root().openSection()) << "the click closed the section";

    PanelView again(rowsServices());
    again.scrollWheel(Point{100, 200}, -100);
    ThemeEnvironment env;
    env.system.osMajorVersion = 15;
    DisplayList out;
    again.drawCard(out, loop.mediaTime(), env);
    const DrawCommand* drawn5 = drawn(out, "Row 5");
    ASSERT_TRUE(drawn5);
    EXPECT_EQ(drawn5->rect.minY(), kChamberTop + 17);
    EXPECT_FALSE(drawn(out, "Row 1")) << "clipped away";
    EXPECT_TRUE(hasLineAt(out, kChamberTop)) << "scrolled down: the top edge is marked";
    EXPECT_TRUE(hasLineAt(out, kChamberBottom - 1));
    again.scrollWheel(Point{100, 200}, -10000);
    DisplayList end;
    again.drawCard(end, loop.mediaTime(), env);
    EXPECT_TRUE(drawn(end, "Row 36"));
    EXPECT_FALSE(hasLineAt(end, kChamberBottom - 1)) << "at the end: no bottom line";
}

TEST_F(PanelViewTest, ThePointerOverTheChamberReachesTheBodyAndElsewhereItLeavesIt) {
    PanelView view(rowsServices());
    view.scrollWheel(Point{100, 200}, -100);
    view.mouseMoved(Point{100, kChamberTop + 20});
    view.mouseMoved(Point{100, kChamberTop - 10});  // over the section's row, where Row 4 sat before scrolling
    view.mouseMoved(Point{100, kChamberBottom + 5});
    EXPECT_EQ(hovers, (std::vector<std::optional<Point>>{Point{100, kChamberTop + 20}, std::nullopt, std::nullopt}));
}

TEST_F(PanelViewTest, TheChamberScrollBarShowsAndSetsTheOffset) {
    PanelView view(rowsServices());
    auto bar = [&] {
        const auto list = view.elements();
        const PanelElement* b = element(list, "Scroll Bar");
        return b ? std::optional<PanelElement>(*b) : std::nullopt;
    };
    ASSERT_TRUE(bar());
    EXPECT_EQ(bar()->role, "scrollBar");
    EXPECT_EQ(bar()->value, "0");
    EXPECT_EQ(bar()->frame, Rect(270, kChamberTop, 10, 240));
    ASSERT_TRUE(bar()->setNumber);
    bar()->setNumber(300);
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 300);
    EXPECT_EQ(bar()->value, "300");
    for (double wild : {-5.0, 1e9, std::nan(""), std::numeric_limits<double>::infinity()}) {
        view.scrollChamber(PopoverSection::snapping, 300);
        bar()->setNumber(wild);
        // Out of range is held to the content; what is not a number leaves the offset alone.
        const double expected = !std::isfinite(wild) ? 300 : wild < 0 ? 0 : 778;
        EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), expected) << wild;
    }
    // Closed and opened again, the section starts at the top of its content.
    view.scrollChamber(PopoverSection::snapping, 300);
    view.root().toggleSection(PopoverSection::snapping);
    loop.advance(1);
    view.root().toggleSection(PopoverSection::snapping);
    loop.advance(1);
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0);
}

TEST_F(PanelViewTest, AChamberThatHoldsItsContentDoesNotScroll) {
    PanelView view(services(false));
    view.scrollWheel(Point{100, 90}, -100);
    view.scrollChamber(PopoverSection::snapping, 50);
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0);
    for (const auto& e : view.elements()) EXPECT_NE(e.role, "scrollBar");
}

}  // namespace
}  // namespace qv::panel
