#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panel/panel_view.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/sim/fixed_screens.h"

namespace qv::panel {
namespace {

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
    sim::FixedScreens screens{Rect(0, 0, 1000, 654), Rect(0, 0, 1000, 629)};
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
    const double capped = 46 + 4 + (32 + chamberMaxHeight(PopoverSection::snapping, 629) + 2 + 4) + 6 * 36 + 7 + 28 + 4;
    EXPECT_EQ(view.cardHeight(loop.mediaTime()), capped);
    const double chamberBottom = 46 + 4 + 32 + chamberMaxHeight(PopoverSection::snapping, 629);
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

// The chamber of the open Snapping section: 240 pt tall (629 − 389) from y = 82, holding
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

// The scroller's knob as drawn over the chamber's trailing strip (x from 270), if any.
std::optional<DrawCommand> knob(const DisplayList& list) {
    std::optional<DrawCommand> found;
    for (const auto& c : list)
        if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect.minX() >= 270 && c.rect.maxX() <= 278 &&
            c.rect.height() >= OverlayScroller::kMinKnob && c.rect.height() < 234)
            found = c;
    return found;
}

TEST_F(PanelViewTest, TheScrollerShowsWhileTheChamberScrollsThenFadesOnTheClock) {
    PanelView view(rowsServices());
    int changes = 0;
    view.onChange = [&] { ++changes; };
    ThemeEnvironment env;
    const auto draw = [&] {
        DisplayList out;
        view.drawCard(out, loop.mediaTime(), env);
        return out;
    };
    EXPECT_FALSE(knob(draw())) << "not before the content has moved or the pointer came";
    EXPECT_FALSE(view.isAnimating(loop.mediaTime()));

    view.scrollWheel(Point{100, 200}, -389);  // halfway through the 778 pt that scroll
    auto k = knob(draw());
    ASSERT_TRUE(k);
    // 240 of 1018 pt show: 234 × 240 / 1018 ≈ 55.2 pt of knob, halfway down the track from y 85 to 319.
    EXPECT_EQ(k->rect.minX(), 272);
    EXPECT_EQ(k->rect.width(), 6);
    EXPECT_NEAR(k->rect.height(), 234.0 * 240 / 1018, 0.01);
    EXPECT_NEAR(k->rect.minY(), 85 + (234 - 234.0 * 240 / 1018) / 2, 0.01);
    EXPECT_EQ(changes, 1);

    // It holds without frames, then one wake starts the fade, which runs on frames until it is out.
    loop.advance(OverlayScroller::kHold / 2);
    EXPECT_FALSE(view.isAnimating(loop.mediaTime()));
    EXPECT_EQ(changes, 1);
    loop.advance(OverlayScroller::kHold / 2 + 0.01);
    EXPECT_EQ(changes, 2) << "the wake that lets the panel draw the fade";
    EXPECT_TRUE(view.isAnimating(loop.mediaTime()));
    loop.advance(OverlayScroller::kFade / 2);
    ASSERT_TRUE(knob(draw()));
    EXPECT_LT(knob(draw())->color.alpha(), k->color.alpha());
    loop.advance(OverlayScroller::kFade / 2);
    EXPECT_FALSE(knob(draw()));
    EXPECT_FALSE(view.isAnimating(loop.mediaTime()));

    // Scrolling during the hold moves the fade on: nothing is drawn again before it starts.
    view.scrollWheel(Point{100, 200}, -10);
    loop.advance(0.5);
    view.scrollWheel(Point{100, 200}, -10);
    const int before = changes;
    loop.advance(0.5);
    EXPECT_EQ(changes, before) << "the first wake is stale";
    EXPECT_TRUE(knob(draw()));
    loop.advance(0.35);
    EXPECT_EQ(changes, before + 1);
    // At the end of the content the knob sits at the end of its track.
    view.scrollChamber(PopoverSection::snapping, 10000);
    ASSERT_TRUE(knob(draw()));
    EXPECT_NEAR(knob(draw())->rect.maxY(), 319, 0.01);
}

TEST_F(PanelViewTest, ThePointerOverAnOverflowingChamberShowsTheScrollerAndItsStripWidensIt) {
    PanelView view(rowsServices());
    ThemeEnvironment env;
    env.scheme = kDarkScheme;
    const auto draw = [&] {
        DisplayList out;
        view.drawCard(out, loop.mediaTime(), env);
        return out;
    };
    view.mouseMoved(Point{100, 200});
    ASSERT_TRUE(knob(draw()));
    EXPECT_EQ(knob(draw())->rect.width(), 6);
    loop.advance(30);
    EXPECT_TRUE(knob(draw())) << "stays while the pointer rests there";
    view.mouseMoved(Point{275, 200});
    ASSERT_TRUE(knob(draw()));
    EXPECT_EQ(knob(draw())->rect.width(), 8) << "wide over its strip";
    EXPECT_EQ(knob(draw())->rect.minX(), 270);
    view.mouseMoved(Point{100, 30});  // the header
    loop.advance(OverlayScroller::kHold + OverlayScroller::kFade);
    EXPECT_FALSE(knob(draw())) << "faded once the pointer left the chamber";
    view.mouseMoved(Point{100, 200});
    view.mouseExited();
    loop.advance(OverlayScroller::kHold + OverlayScroller::kFade);
    EXPECT_FALSE(knob(draw())) << "leaving the panel is leaving the chamber";

    // A section whose content fits shows none, whatever the pointer does.
    PanelView fits(services(false));
    fits.mouseMoved(Point{100, 90});
    fits.mouseMoved(Point{275, 90});
    fits.scrollWheel(Point{100, 90}, -50);
    DisplayList out;
    fits.drawCard(out, loop.mediaTime(), env);
    for (const auto& c : out) EXPECT_FALSE(c.rect.minX() >= 270 && c.rect.width() <= 8 && c.rect.height() > 8);
}

TEST_F(PanelViewTest, TheKnobDragsAndTheTrackPages) {
    PanelView view(rowsServices());
    // The knob: 55.2 pt from y 85; the travel below it 178.8 pt stands for 778 pt of content.
    const double length = 234.0 * 240 / 1018, travel = 234 - length;
    view.mouseDown(Point{275, 100});
    ASSERT_TRUE(view.chamberScroller(PopoverSection::snapping));
    EXPECT_TRUE(view.chamberScroller(PopoverSection::snapping)->isDragging());
    view.mouseDragged(Point{275, 100 + travel / 4});
    EXPECT_NEAR(view.chamberScrollOffset(PopoverSection::snapping), 778.0 / 4, 0.01);
    view.mouseDragged(Point{275, 100 + travel / 2});
    EXPECT_NEAR(view.chamberScrollOffset(PopoverSection::snapping), 778.0 / 2, 0.01);
    view.mouseDragged(Point{275, 900});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 778) << "held to the end";
    view.mouseDragged(Point{275, -900});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0) << "and to the top";
    view.mouseUp(Point{275, -900});
    EXPECT_FALSE(view.chamberScroller(PopoverSection::snapping)->isDragging());
    view.mouseDragged(Point{275, 200});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0) << "let go: moving does not scroll";
    EXPECT_TRUE(presses.empty()) << "the rows under the strip took none of it";

    // Below the knob the track pages down by the chamber's height less 24 pt, above it up again.
    view.mouseDown(Point{275, 300});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 216);
    view.mouseUp(Point{275, 300});
    view.mouseDown(Point{275, 300});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 432);
    view.mouseDown(Point{275, 86});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 216);
    EXPECT_TRUE(presses.empty());
    // Left of the strip a click is the row's.
    view.mouseDown(Point{260, 100});
    EXPECT_EQ(presses.size(), 1u);

    // A drag whose section closes lets go.
    view.mouseDown(Point{275, 85 + (216.0 / 778) * travel + 5});
    ASSERT_TRUE(view.chamberScroller(PopoverSection::snapping)->isDragging());
    view.root().toggleSection(PopoverSection::snapping);
    view.mouseDragged(Point{275, 300});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 216);
}

TEST_F(PanelViewTest, ActingOnAControlOutOfViewScrollsItIntoViewFirst) {
    PanelView view(rowsServices());
    const auto press = [&](const std::string& name) {
        const auto list = view.elements();
        const PanelElement* e = element(list, name);
        ASSERT_TRUE(e && e->press) << name;
        e->press();
    };
    const auto frameOf = [&](const std::string& name) {
        const auto list = view.elements();
        const PanelElement* e = element(list, name);
        return e ? e->frame : Rect();
    };
    // Row 20 lies 5 + 19 × 28 = 537 pt into the content: it comes up just far enough to show at the bottom.
    press("Row 20");
    EXPECT_EQ(presses, std::vector<int>{20});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 537 + 28 - 240);
    EXPECT_EQ(frameOf("Row 20"), Rect(4, kChamberBottom - 28, 276, 28));
    ASSERT_TRUE(view.chamberScroller(PopoverSection::snapping));
    EXPECT_EQ(view.chamberScroller(PopoverSection::snapping)->opacity(loop.mediaTime()), 1) << "the scroll shows";
    // A control that shows whole acts where it is.
    press("Row 15");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 325);
    // One above the visible part comes to the top, one cut at the top as well.
    press("Row 2");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 33);
    view.scrollChamber(PopoverSection::snapping, 40);
    press("Row 2");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 33);
    // The last row (985 to 1013 pt) at the bottom, the 5 pt of padding under it left out.
    press("Row 36");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 773);
    EXPECT_EQ(presses, (std::vector<int>{20, 15, 2, 2, 36}));

    // The pointer's clicks act where they land and never scroll.
    view.scrollChamber(PopoverSection::snapping, 0);
    view.mouseDown(Point{100, kChamberBottom - 2});  // the top of Row 9, the rest cut off
    EXPECT_EQ(presses.back(), 9);
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0);
}

TEST_F(PanelViewTest, TheKeyboardScrollsTheOpenSectionAndTabBringsTheFocusedControlIntoView) {
    using namespace keycodes;
    PanelView view(rowsServices());
    // A page is the visible 240 pt less 24, as on the scroll bar's track; the ends hold.
    struct Step {
        uint16_t key;
        double offset;
    };
    const Step steps[] = {{kPageDown, 216}, {kPageDown, 432}, {kPageDown, 648}, {kPageDown, 778}, {kPageDown, 778},
                          {kPageUp, 562},   {kHome, 0},       {kPageUp, 0},     {kEnd, 778}};
    for (const Step& s : steps) {
        EXPECT_TRUE(view.keyDown(s.key, 0)) << s.key;
        EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), s.offset) << s.key;
    }
    EXPECT_FALSE(view.keyDown(kPageUp, eventflags::kCommand)) << "not with Command";
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 778);
    view.keyDown(kHome, 0);

    const auto focusedName = [&] {
        const std::string& key = view.focusedControl();
        return key.substr(key.rfind('/') + 1);
    };
    // Tab to Row 8 (5 + 7 × 28 = 201 to 229 pt into the content): it shows, nothing scrolls.
    for (int i = 0; i < 20 && focusedName() != "Row 8"; ++i) view.keyDown(kTab, 0);
    ASSERT_EQ(focusedName(), "Row 8");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0);
    // Row 9 (229 to 257 pt) does not show whole: it comes up just far enough; Row 10 after it.
    view.keyDown(kTab, 0);
    EXPECT_EQ(focusedName(), "Row 9");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 257 - 240);
    view.keyDown(kTab, 0);
    EXPECT_EQ(focusedName(), "Row 10");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 285 - 240);
    // Scrolled away again, it comes back when Space presses it.
    view.keyDown(kHome, 0);
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0) << "Home on a button scrolls the section";
    EXPECT_TRUE(view.keyDown(kSpace, 0));
    EXPECT_EQ(presses, std::vector<int>{10});
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 285 - 240);
    // Back to the first control (the rows on the way come into view as the focus reaches them: Row 1 at
    // 5 pt), then Shift-Tab wraps to the last: the footer's gear, which always shows. The section rows come
    // before it, and the open section's rows before them: the last of those (985 to 1013 pt) comes up.
    for (int i = 0; i < 50 && focusedName() != "Quorvane"; ++i) view.keyDown(kTab, eventflags::kShift);
    ASSERT_EQ(focusedName(), "Quorvane") << "the header's switch is the first control";
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 5);
    view.keyDown(kHome, 0);
    view.keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(view.focusedControl(), "footer:settings");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 0);
    for (int i = 0; i < 10 && focusedName().rfind("Row", 0) != 0; ++i) view.keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(focusedName(), "Row 36");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 773);
    // The section rows after it never scroll the section: they always show.
    view.keyDown(kTab, 0);
    EXPECT_EQ(focusedName(), "Window Actions");
    EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 773);
}

// A body with one slider far down, which records where it is pressed.
class SliderBody final : public SectionBody {
public:
    std::vector<Point> pressedAt;
    std::vector<double> values;
    double height() const override { return 1000; }
    void draw(DisplayList&, Point, const ThemeEnvironment&, double) override {}
    void collectElements(std::vector<PanelElement>& out, Point origin, int parent) override {
        PanelElement e;
        e.role = "slider";
        e.name = "Far Slider";
        e.frame = Rect(origin.x + 10, origin.y + 800, 200, 20);
        e.parent = parent;
        e.pressAt = [this](Point p) { pressedAt.push_back(p); };
        e.setNumber = [this](double v) { values.push_back(v); };
        out.push_back(e);
        PanelElement item;  // a closed menu's item: no frame of its own
        item.role = "menuItem";
        item.name = "Far Item";
        item.parent = static_cast<int>(out.size()) - 1;
        item.press = [this] { values.push_back(-1); };
        out.push_back(item);
    }
};

TEST_F(PanelViewTest, PressesAtAPointAndValuesSetOnAHiddenControlRevealItFirst) {
    SliderBody* slider = nullptr;
    PanelView::Services v = services(false);
    v.makeSectionBody = [&slider](PopoverSection) {
        auto b = std::make_unique<SliderBody>();
        slider = b.get();
        return b;
    };
    PanelView view(std::move(v));
    ASSERT_TRUE(slider);
    const auto act = [&](const std::string& name, auto f) {
        view.scrollChamber(PopoverSection::snapping, 0);
        const auto list = view.elements();
        const PanelElement* e = element(list, name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->frame.height(), 0) << "hidden below the chamber";
        f(*e);
        // The slider (5 + 800 pt into the content, 20 tall) at the bottom of the chamber.
        EXPECT_EQ(view.chamberScrollOffset(PopoverSection::snapping), 805 + 20 - 240) << name;
    };
    // A screen reader presses the middle of the frame it was given, which was cut to nothing.
    act("Far Slider", [](const PanelElement& e) { e.pressAt(Point{e.frame.width() / 2, 0}); });
    ASSERT_EQ(slider->pressedAt.size(), 1u);
    EXPECT_EQ(slider->pressedAt[0], (Point{100, 10})) << "the middle of the slider as it shows now";
    act("Far Slider", [](const PanelElement& e) { e.setNumber(0.5); });
    act("Far Item", [](const PanelElement& e) { e.press(); });
    EXPECT_EQ(slider->values, (std::vector<double>{0.5, -1}));
}

}  // namespace
}  // namespace qv::panel
