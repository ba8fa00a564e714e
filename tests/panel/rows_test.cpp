/*
 * Checks rows of a settings panel from the outside, through the flat list of accessibility
 * elements that a RowStack collects. A test builds RowItems around lambdas that read and write its
 * local variables, moves them into a stack, presses an element or sets its number, and then looks
 * at the locals. An element holds the state from when it was collected, so tests collect again
 * after a change. Animation time comes from a virtual loop and moves when a test advances it,
 * which makes half-open heights repeatable.
 */
#include <gtest/gtest.h>

#include "panel/row_drawing.h"
#include "panel/rows.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

// GoogleTest builds a new fixture for each test, so the loop's time and the change count start
// afresh. The loop is a member and therefore outlives the stacks, which are locals of the test
// bodies and keep using it.
class RowsTest : public ::testing::Test {
protected:
    // Returns the last element with that name, or null. The pointer points into the caller's list,
    // so it must not be used after that list is reassigned or destroyed.
    const PanelElement* find(const std::vector<PanelElement>& list, const std::string& name) {
        const PanelElement* found = nullptr;
        for (const auto& e : list)
            if (e.name == name) found = &e;
        return found;
    }
    std::vector<PanelElement> elements(RowStack& stack) {
        std::vector<PanelElement> out;
        stack.collectElements(out, Point{0, 0}, -1);
        return out;
    }

    sim::VirtualRunLoop loop;
    int changes = 0;
};

TEST_F(RowsTest, OnlyTheSwitchTogglesASwitchRow) {
    bool on = false;
    RowItems items;
    items.push_back(makeToggleRow(
        {"Snap to Edges", "rectangle"}, [&] { return on; }, [&](bool v) { on = v; }));
    RowStack stack(loop, std::move(items));
    stack.onChange = [&] { ++changes; };
    auto list = elements(stack);
    const PanelElement* row = find(list, "Snap to Edges");
    // Stops the test here when the row is absent, since the lines below dereference the pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role, "switch");
    EXPECT_EQ(row->checked, false);
    row->pressAt(Point{60, 14});  // on the title
    EXPECT_FALSE(on);
    // Press points count from the row's own corner, so the switch frame is worked out in a
    // rectangle at 0,0 with the row's size, wherever the row lies in the stack.
    const Rect sw = themeRowSwitchFrame(Rect(0, 0, row->frame.width(), row->frame.height()));
    row->pressAt(Point{sw.midX(), sw.midY()});
    EXPECT_TRUE(on);
    // Two presses but one change: the press on the title must neither flip the value nor notify.
    EXPECT_EQ(changes, 1);
}

TEST_F(RowsTest, ASwitchRowWithADisclosureActsOnlyWhileOn) {
    bool on = false, open = true;
    int actions = 0;
    RowItems items;
    items.push_back(makeToggleDisclosureRow(
        {"Gaps", "rectangle"}, [] { return std::optional<std::string>("10 · 8"); }, [&] { return on; },
        [&](bool v) { on = v; }, [&] { return open; }, [&] { ++actions; }));
    RowStack stack(loop, std::move(items));
    auto list = elements(stack);
    list[0].pressAt(Point{60, 14});
    EXPECT_EQ(actions, 0) << "off: no action";
    // Value is an optional, and the row's own lambda would return a text here, so an empty one
    // shows that the off state suppresses it.
    EXPECT_EQ(list[0].value, std::nullopt) << "off: no value";
    on = true;
    // The first list was collected while the row was off; a new one is needed to see the value.
    list = elements(stack);
    list[0].pressAt(Point{60, 14});
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(list[0].value, "10 · 8");
    EXPECT_TRUE(controlRowConfig(ControlRowKind::toggleDisclosure, open, on).featured);
}

TEST_F(RowsTest, SliderSnapsToItsStepResetsAndLabelsInWholePoints) {
    double gap = 10;
    RowItems items;
    SliderSpec spec;
    spec.lower = 6;
    spec.upper = 40;
    spec.step = 1;
    spec.defaultValue = 10;
    items.push_back(makeSliderRow(
        {"Inner Gap", "square"}, [&] { return gap; }, [&](double v) { gap = v; }, spec));
    RowStack stack(loop, std::move(items));
    EXPECT_EQ(stack.height(), RowStack::kSliderRowHeight);
    auto list = elements(stack);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value, "10pt");
    // With a step of 1, 17.4 goes to the nearest whole value, 17, before it reaches the setter.
    list[0].setNumber(17.4);
    EXPECT_EQ(gap, 17);
    list = elements(stack);
    EXPECT_EQ(list[0].value, "17pt");
    // The reset control in the row's top line springs the value back.
    list[0].pressAt(Point{list[0].frame.width() - 6 - 7, 14});
    EXPECT_EQ(gap, 10);
    // A click on the track sets the value by position.
    list = elements(stack);
    // Six points from the right edge is the far end of the track, so the press gives the upper
    // bound, 40. The value was just reset to 10, so 40 can come from this press alone.
    list[0].pressAt(Point{list[0].frame.width() - 6, RowStack::kSliderRowHeight - 11});
    EXPECT_EQ(gap, 40);
}

TEST_F(RowsTest, MenuRowOffersItsChoicesAsItems) {
    std::string mode = "Apply layout";
    RowItems items;
    items.push_back(
        makeMenuRow({"Restore", "rectangle.on.rectangle"}, [&] { return mode; },
                    {{"Apply layout", [&] { return mode == "Apply layout"; }, [&] { mode = "Apply layout"; }},
                     {"Just open apps", [&] { return mode == "Just open apps"; }, [&] { mode = "Just open apps"; }}}));
    RowStack stack(loop, std::move(items));
    auto list = elements(stack);
    // One element for the row at index 0, then its two choices at 1 and 2. Their parent field is
    // an index into this same list.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].value, "Apply layout");
    EXPECT_EQ(list[2].parent, 0);
    EXPECT_EQ(list[1].checked, true);
    list[2].press();
    EXPECT_EQ(mode, "Just open apps");
}

TEST_F(RowsTest, RevealGroupGrowsAfterTheNextTurnAndHidesItsRowsWhileCollapsing) {
    bool open = false;
    RowItems inner;
    inner.push_back(makeNavRow({"Edit", "pencil"}, nullptr, [] {}));
    inner.push_back(makeNavRow({"More", "plus"}, nullptr, [] {}));
    RowItems items;
    items.push_back(makeDisclosureRow(
        {"Group", "folder"}, nullptr, [&] { return open; }, [&] { open = !open; }));
    items.push_back(makeRevealGroup(
        loop, [&] { return open; }, std::move(inner)));
    RowStack stack(loop, std::move(items));
    // While closed, the group adds no height: the header row is all there is.
    EXPECT_EQ(stack.height(), kRowHeight);

    auto list = elements(stack);
    list[0].press();
    EXPECT_EQ(stack.height(), kRowHeight) << "mounted collapsed";
    // Growth begins on the loop's next turn, so that turn has to run before time is advanced.
    // Advancing by 0.1 then stops partway through the animation.
    loop.runUntilIdle();
    loop.advance(0.1);
    const double mid = stack.height();
    EXPECT_GT(mid, kRowHeight);
    EXPECT_LT(mid, 3 * kRowHeight);
    EXPECT_TRUE(stack.isAnimating(loop.mediaTime()));
    loop.advance(1.0);
    // Fully open: the header plus the two inner rows.
    EXPECT_EQ(stack.height(), 3 * kRowHeight);
    // The list is a temporary that lives until the end of this statement, so the pointer may be
    // compared with null here but not kept.
    EXPECT_NE(find(elements(stack), "Edit"), nullptr);

    elements(stack)[0].press();
    stack.height();  // the next evaluation sees the change
    EXPECT_EQ(find(elements(stack), "Edit"), nullptr) << "collapsing: hidden from accessibility";
    loop.advance(1.0);
    EXPECT_EQ(stack.height(), kRowHeight);
}

TEST_F(RowsTest, NestedGroupsAddTheirPaddingAndEndRule) {
    RowItems inner;
    inner.push_back(makeNavRow({"Edit", "pencil"}, nullptr, [] {}));
    RowItems items;
    items.push_back(makeHairline());
    items.push_back(makeNestedGroup(std::move(inner)));
    RowStack stack(loop, std::move(items));
    // Beyond the inner row's own height, the hairline and the nested group add 9 + 2 + 4 + 3 = 18
    // points.
    EXPECT_EQ(stack.height(), 9 + 2 + kRowHeight + 4 + 3);
    DisplayList out;
    ThemeEnvironment env;
    stack.draw(out, Point{0, 0}, env, 1);
    EXPECT_FALSE(out.empty());
}

}  // namespace
}  // namespace qv::panel
