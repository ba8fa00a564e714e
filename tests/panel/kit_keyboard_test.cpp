// The kit's slider dragged and stepped, and the panel's keyboard, through a real panel view: a drag writes
// every new stepped value while the button is down (also with the pointer far out of the panel) and
// nothing at its release; Tab moves a focus ring through the controls, the focused control takes its keys,
// and an open menu moves through its items by the arrows.

#include <gtest/gtest.h>

#include "panel/kit_drawing.h"
#include "panel/kit_rows.h"
#include "panel/panel_view.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

using namespace keycodes;

class KitKeyboardTest : public ::testing::Test {
protected:
    KitKeyboardTest() {
        PanelView::Services v;
        v.runLoop = &loop;
        v.makeSectionBody = [this](PopoverSection) {
            KitItems items;
            items.push_back(makeToggleRow({"Snap", "rectangle"}, [this] { return snap; }, [this](bool on) { snap = on; }));
            items.push_back(makeSliderRow({"Gap", "square"}, [this] { return gap; },
                                          [this](double g) {
                                              gap = g;
                                              writes.push_back(g);
                                          },
                                          SliderSpec{0, 20, 1, 10.0, nullptr}));
            items.push_back(makeMenuRow({"Language", "globe"}, [this] { return language; },
                                        {{"English", [this] { return language == "English"; }, [this] { language = "English"; }},
                                         {"Deutsch", [this] { return language == "Deutsch"; }, [this] { language = "Deutsch"; }},
                                         {"Español", [this] { return language == "Español"; }, [this] { language = "Español"; }}}));
            items.push_back(makeNavRow({"Edit Custom Layouts", "square"}, nullptr, [this] { ++navs; }));
            return std::make_unique<KitStack>(loop, std::move(items));
        };
        view = std::make_unique<PanelView>(std::move(v));
        loop.advance(1);
        draw();
    }

    DisplayList draw() {
        DisplayList out;
        view->drawCard(out, loop.mediaTime(), ThemeEnvironment{});
        return out;
    }
    Rect frameOf(const std::string& name) const {
        for (const auto& e : view->elements())
            if (e.name == name) return e.frame;
        ADD_FAILURE() << "no " << name;
        return Rect();
    }
    // The point of the Gap slider's track where the knob's centre stands for value v: the track runs from
    // 34 pt into the row to 6 pt before its end, on the line 35 pt below the row's top.
    Point trackAt(double v) const {
        const Rect r = frameOf("Gap");
        const double x0 = r.minX() + 34, x1 = r.maxX() - 6;
        return {x0 + (x1 - x0) * v / 20, r.minY() + 35};
    }
    // Tab until the focus is on the control with this key (at most once round the panel).
    void tabTo(const std::string& key) {
        for (int i = 0; i < 40 && view->focusedControl() != key; ++i) view->keyDown(kTab, 0);
        ASSERT_EQ(view->focusedControl(), key);
    }
    static std::vector<Rect> strokes(const DisplayList& list, double lineWidth) {
        std::vector<Rect> out;
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::strokeRoundedRect && c.lineWidth == lineWidth) out.push_back(c.rect);
        return out;
    }

    sim::VirtualRunLoop loop;
    std::unique_ptr<PanelView> view;
    bool snap = false;
    double gap = 10;
    std::vector<double> writes;
    std::string language = "English";
    int navs = 0;
};

TEST_F(KitKeyboardTest, ADragWritesEveryNewSteppedValueUntilTheRelease) {
    struct Case {
        const char* what;
        Point press;
        std::vector<Point> drags;
        std::vector<double> writes;
    };
    const Case cases[] = {
        {"the knob, dragged a step at a time: one write per new step, none on the way between", trackAt(10),
         {trackAt(10.3), trackAt(11), trackAt(11.2), trackAt(14)}, {11, 14}},
        {"dragged out of the panel, left and up, then far right and down: the ends of the range", trackAt(10),
         {Point{-400, -100}, Point{-900, 50}, Point{2000, 900}}, {0, 20}},
        {"the track away from the knob: a jump there, then the drag goes on", trackAt(4), {trackAt(6)}, {4, 6}},
        {"the title line: neither the press nor the drag moves the slider", Point{frameOf("Gap").minX() + 60, frameOf("Gap").minY() + 14},
         {trackAt(2)}, {}},
    };
    for (const Case& c : cases) {
        gap = 10;
        writes.clear();
        view->mouseDown(PointerPress(c.press));
        for (const Point& p : c.drags) view->mouseDragged(p);
        const auto during = writes;
        view->mouseUp(c.drags.empty() ? c.press : c.drags.back());
        view->mouseDragged(trackAt(17));  // the button is up: the pointer moves nothing
        EXPECT_EQ(during, c.writes) << c.what;
        EXPECT_EQ(writes, c.writes) << c.what << ": the release and what follows it write nothing";
        draw();
    }
}

TEST_F(KitKeyboardTest, TheResetControlTakesItsPressAndTheDragAfterItMovesNothing) {
    gap = 3;
    draw();
    const Rect row = frameOf("Gap");
    const Point reset{row.maxX() - kRowPadding - 7, row.minY() + 14};
    view->mouseDown(PointerPress(reset));
    view->mouseDragged(trackAt(18));
    view->mouseUp(trackAt(18));
    EXPECT_EQ(writes, std::vector<double>{10});
}

TEST_F(KitKeyboardTest, AFocusedSliderStepsByTheArrowsHomeAndEnd) {
    // A click on the slider gives it the keyboard, without the ring.
    view->mouseDown(PointerPress(trackAt(10)));
    view->mouseUp(trackAt(10));
    ASSERT_EQ(view->focusedControl(), "row:Gap");
    EXPECT_FALSE(view->focusRingShown());
    struct Step {
        uint16_t key;
        double gap;
    };
    const Step steps[] = {{kRightArrow, 11}, {kUpArrow, 12}, {kLeftArrow, 11}, {kDownArrow, 10}, {kEnd, 20},
                          {kRightArrow, 20}, {kHome, 0},     {kDownArrow, 0}};
    for (const Step& s : steps) {
        EXPECT_TRUE(view->keyDown(s.key, 0)) << s.key;
        EXPECT_EQ(gap, s.gap) << s.key;
    }
    EXPECT_EQ(writes, (std::vector<double>{11, 12, 11, 10, 20, 0})) << "a key that moves nothing writes nothing";
    // Keys the slider does not answer are not the panel's, nor a key with Command.
    EXPECT_FALSE(view->keyDown(kA, 0));
    EXPECT_FALSE(view->keyDown(kRightArrow, eventflags::kCommand));
    EXPECT_EQ(gap, 0);
    // A press on nothing that takes the keyboard (the header's top edge) leaves the slider without it.
    view->mouseDown(PointerPress(Point{140, 2}));
    EXPECT_EQ(view->focusedControl(), "");
    EXPECT_FALSE(view->keyDown(kRightArrow, 0));
    EXPECT_EQ(gap, 0);
}

TEST_F(KitKeyboardTest, TabMovesAFocusRingThroughTheControlsAndSpacePressesTheFocusedOne) {
    tabTo("row:Snap");
    EXPECT_TRUE(view->focusRingShown());
    const Rect snapRow = frameOf("Snap");
    auto rings = strokes(draw(), 2.5);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(snapRow.contains(Point{rings[0].midX(), rings[0].midY()})) << "the ring is on the Snap row";
    EXPECT_TRUE(view->keyDown(kSpace, 0));
    EXPECT_TRUE(snap);
    // Tab, then Shift-Tab, in the order the controls stand.
    view->keyDown(kTab, 0);
    EXPECT_EQ(view->focusedControl(), "row:Gap");
    view->keyDown(kTab, 0);
    EXPECT_EQ(view->focusedControl(), "row:Language");
    view->keyDown(kTab, eventflags::kShift);
    EXPECT_EQ(view->focusedControl(), "row:Gap");
    EXPECT_TRUE(view->keyDown(kLeftArrow, 0));
    EXPECT_EQ(gap, 9);
    tabTo("row:Edit Custom Layouts");
    EXPECT_TRUE(view->keyDown(kSpace, 0));
    EXPECT_EQ(navs, 1);
    // The pointer takes the ring away.
    view->mouseDown(PointerPress(trackAt(9)));
    EXPECT_FALSE(view->focusRingShown());
    EXPECT_TRUE(strokes(draw(), 2.5).empty());
}

TEST_F(KitKeyboardTest, APickerOpenedFromTheKeyboardStartsOnItsChoiceAndTheArrowsAndReturnChoose) {
    language = "Deutsch";
    tabTo("row:Language");
    for (uint16_t opener : {kSpace, kDownArrow, kUpArrow}) {
        ASSERT_TRUE(view->keyDown(opener, 0)) << opener;
        ASSERT_TRUE(view->openMenu().isOpen()) << opener;
        EXPECT_EQ(view->openMenu().highlighted(), (std::vector<size_t>{1})) << opener << ": the current choice";
        view->closeMenu();
    }
    view->keyDown(kSpace, 0);
    // The open menu has the keyboard: Tab and letters do nothing, and the focus stays.
    EXPECT_TRUE(view->keyDown(kTab, 0));
    EXPECT_TRUE(view->keyDown(kA, 0));
    EXPECT_EQ(view->focusedControl(), "row:Language");
    EXPECT_TRUE(view->keyDown(kDownArrow, 0));
    // The highlighted item is drawn as under the pointer: the accent fill on its row.
    const auto rows = view->openMenu().levels().front().rows;
    ASSERT_EQ(rows.size(), 3u);
    bool lit = false;
    for (const auto& c : draw())
        lit = lit || (c.kind == DrawCommand::Kind::fillRoundedRect && c.color == themeAccent.toColor() &&
                      c.rect == rows[2].frame.insetBy(5, 1));
    EXPECT_TRUE(lit) << "Español highlighted";
    EXPECT_TRUE(view->keyDown(kReturn, 0));
    EXPECT_EQ(language, "Español");
    EXPECT_FALSE(view->openMenu().isOpen());
}

TEST_F(KitKeyboardTest, AMenuOpenedByThePointerStartsWithoutAHighlightAndTheArrowsThenMoveThroughIt) {
    const Rect row = frameOf("Language");
    view->mouseDown(PointerPress(Point{row.maxX() - 20, row.midY()}));
    ASSERT_TRUE(view->openMenu().isOpen());
    EXPECT_FALSE(view->openMenu().highlighted());
    view->keyDown(kUpArrow, 0);  // from nothing, Up starts at the last item
    view->keyDown(kUpArrow, 0);
    view->keyDown(kSpace, 0);
    EXPECT_EQ(language, "Deutsch");
}

}  // namespace
}  // namespace qv::panel
