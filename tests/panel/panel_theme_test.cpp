/*
 * Checks the numbers and states behind the panel's look, with no window and no real time. Tables
 * feed fixed inputs to free functions and compare the plain values that come back. Slider drags go
 * through a helper that plays one press with its moves and gathers the values written. The reveal
 * group is driven by opening and closing it on a virtual loop, where running until idle gives it
 * the next turn and advancing lets its animation run. The order of those calls matters, since the
 * same check expects different states before and after a turn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "panel/panel_theme.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

// The expected values fit a straight ramp held to 0 and 1 outside the band: with ends at 0.4 and
// 0.95, 0.675 gives (0.675 - 0.4) / 0.55 = 0.5.
TEST(RevealMath, FadeFactorTable) {
    struct Case {
        double p;
        FadeBand band;
        double expected;
    };
    const Case cases[] = {
        {0.0, kRevealFadeBand, 0.0},
        {0.4, kRevealFadeBand, 0.0},
        {0.675, kRevealFadeBand, 0.5},
        {0.95, kRevealFadeBand, 1.0},
        {1.2, kRevealFadeBand, 1.0},
        {-0.3, kRevealFadeBand, 0.0},
        {0.5, kRevealInsertionFadeBand, 0.5},
        // A band without width switches at its upper end.
        {0.49, FadeBand{0.5, 0.5}, 0.0},
        {0.5, FadeBand{0.5, 0.5}, 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(revealFadeFactor(c.p, c.band), c.expected, 1e-12) << "p=" << c.p;
}

// 25 at half progress is 12.5 and becomes 13; 100 at 0.333 is 33.3 and becomes 33. From progress 1
// upward the height comes back unrounded, so 25.3 keeps its fraction.
TEST(RevealMath, HeightRoundsHalvesAwayAndKeepsFullHeightAtOne) {
    EXPECT_EQ(revealHeight(25, 0.5), 13);
    EXPECT_EQ(revealHeight(25.3, 1.0), 25.3);
    EXPECT_EQ(revealHeight(25.3, 1.4), 25.3);
    EXPECT_EQ(revealHeight(25, -0.1), 0);
    EXPECT_EQ(revealHeight(25, 0), 0);
    EXPECT_EQ(revealHeight(100, 0.333), 33);
}

// The fraction is cut off towards zero, not rounded: 12.9 reads 12, -3.7 reads -3, and -0.5 reads
// 0 without a minus sign.
TEST(SliderLabel, DefaultLabelTable) {
    struct Case {
        double value;
        const char* expected;
    };
    // Converting NaN, an infinity or too large a number to an integer type is undefined in C++, so
    // such values need answers of their own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {12.9, "12pt"},
        {7.99, "7pt"},
        {-0.5, "0pt"},
        {28, "28pt"},
        {-3.7, "-3pt"},
        // Beyond a slider's range the number is told as it is: an outer gap of 20 on a slider that ends at 14.
        {20, "20pt"},
        {1e9, "1000000000pt"},
        // Not finite: a fixed text.
        {nan, "–pt"},
        {inf, "–pt"},
        {-inf, "–pt"},
        // Beyond a whole number's range: the label stays defined.
        {1e300, "9000000000000000pt"},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultSliderValueLabel(c.value), c.expected) << c.value;
}

TEST(SliderLabel, ResetVisibilityAndStepping) {
    // The reset shows once the value is more than 0.001 from its default; without a default there
    // is nothing to go back to.
    EXPECT_FALSE(sliderResetVisible(10.0005, 10.0));
    EXPECT_FALSE(sliderResetVisible(10.001, 10.0));
    EXPECT_TRUE(sliderResetVisible(10.0011, 10.0));
    EXPECT_FALSE(sliderResetVisible(3, std::nullopt));
    // A fraction of the track becomes a value and then the nearest step: half of 22 to 44 is 33,
    // or 5.5 steps of 2, which goes up to 6 steps and gives 34.
    EXPECT_DOUBLE_EQ(sliderSteppedValue(0.5, 22, 44, 2), 34);
    EXPECT_DOUBLE_EQ(sliderSteppedValue(0.52, 22, 44, 2), 34);
    EXPECT_DOUBLE_EQ(sliderSteppedValue(1.5, 6, 40, 1), 40);
}

// One drag of a slider from its press: the values written, in order (the press's own jump first).
std::vector<double> dragWrites(const SliderTrack& track, double value, double pressX,
                               const std::vector<double>& moves) {
    SliderDrag drag(track, value, pressX);
    std::vector<double> writes;
    // pressed() and dragTo() can return nothing, as when the stepped value stays the same, so the
    // list holds writes and not pointer events.
    if (const auto v = drag.pressed()) writes.push_back(*v);
    for (double x : moves)
        if (const auto v = drag.dragTo(x)) writes.push_back(*v);
    return writes;
}

TEST(SliderDragging, WritesEachNewSteppedValueWhileDragged) {
    // 100 pt of track over 0 … 20 in whole steps: 5 pt a step; the value 10 puts the knob at 60.
    const SliderTrack whole{10, 110, 0, 20, 1, 12};
    // 80 pt over 0.6 … 1.0 in steps of 0.05: 10 pt a step; 0.8 puts the knob at 40.
    const SliderTrack percent{0, 80, 0.6, 1.0, 0.05, 12};
    struct Case {
        const char* what;
        SliderTrack track;
        double value;
        double pressX;
        std::vector<double> moves;
        std::vector<double> writes;
    };
    // In the first case 61 means 10.2 and stays at 10, 63 means 10.6 and writes 11, and 70 writes
    // 12 once. In the second the press is 4 pt off the knob's centre and keeps that distance, so
    // 68 counts as 64, which is 10.8 and writes 11.
    const Case cases[] = {
        {"the knob pressed at its centre: a write only where the value reaches the next step",
         whole,
         10,
         60,
         {61, 63, 64, 70, 70},
         {11, 12}},
        {"the knob pressed off its centre moves by the pointer's motion, without a jump",
         whole,
         10,
         64,
         {65, 68},
         {11}},
        {"a press on the track jumps there, and the drag goes on from it", whole, 10, 85, {86, 40}, {15, 6}},
        {"a press beyond the track's start takes the lowest value", whole, 10, 2, {}, {0}},
        {"past both ends, far out of the panel, the value holds at the range's ends",
         whole,
         10,
         60,
         {-500, -600, 900, 1000},
         {0, 20}},
        {"back over the same step after a detour writes it again", whole, 10, 60, {70, 60}, {12, 10}},
        {"fractional steps land on the grid", percent, 0.8, 40, {50, 60, 80, 95}, {0.85, 0.9, 1.0}},
        {"no move, no write", whole, 10, 60, {}, {}},
    };
    for (const Case& c : cases) {
        const auto writes = dragWrites(c.track, c.value, c.pressX, c.moves);
        ASSERT_EQ(writes.size(), c.writes.size()) << c.what;
        for (size_t i = 0; i < writes.size(); ++i) EXPECT_DOUBLE_EQ(writes[i], c.writes[i]) << c.what << " #" << i;
    }
}

TEST(SliderDragging, KnobPositionAndValueAreInverse) {
    // 236 pt over 40 steps is 5.9 pt a step, so knob places are fractional: 17 lies at 134.3 and
    // must still come back as 17.
    const SliderTrack track{34, 270, 0, 40, 1, 12};
    for (double v : {0.0, 1.0, 17.0, 39.0, 40.0}) EXPECT_DOUBLE_EQ(track.valueAt(track.knobX(v)), v);
    EXPECT_DOUBLE_EQ(track.knobX(-5), 34) << "held to the track";
    EXPECT_DOUBLE_EQ(track.knobX(99), 270);
    // The knob is 12 wide and reaches 6 to each side of its centre: 5.5 away is on it, 7 is not.
    EXPECT_TRUE(track.onKnob(track.knobX(20) + 5.5, 20));
    EXPECT_FALSE(track.onKnob(track.knobX(20) + 7, 20));
}

TEST(SliderKeyboard, KeysStepWithinTheRange) {
    using namespace keycodes;
    struct Case {
        const char* what;
        uint16_t keyCode;
        double value, lower, upper, step;
        double expected;
    };
    // Steps are counted from the lower end. A value within rounding error of a step counts as
    // being on it, so 0.6500000001 goes down to 0.6 and not to 0.65. 25 is first held to 20, then
    // lowered to 19. With a step of 0 the move is 20 / 100 = 0.2.
    const Case cases[] = {
        {"Right is one step more", kRightArrow, 10, 0, 20, 1, 11},
        {"Up is one step more", kUpArrow, 10, 0, 20, 1, 11},
        {"Left is one step less", kLeftArrow, 10, 0, 20, 1, 9},
        {"Down is one step less", kDownArrow, 10, 0, 20, 1, 9},
        {"more stops at the top", kRightArrow, 20, 0, 20, 1, 20},
        {"less stops at the bottom", kLeftArrow, 0, 0, 20, 1, 0},
        {"between two steps, more goes to the next one up", kRightArrow, 10.4, 0, 20, 1, 11},
        {"between two steps, less goes to the next one down", kLeftArrow, 10.4, 0, 20, 1, 10},
        {"Home is the lowest value", kHome, 7, 0, 20, 1, 0},
        {"End is the highest value", kEnd, 7, 0, 20, 1, 20},
        {"fractional steps stay on the grid", kRightArrow, 0.8, 0.6, 1.0, 0.05, 0.85},
        {"fractional steps down", kLeftArrow, 0.85, 0.6, 1.0, 0.05, 0.8},
        {"a value a hair off the grid steps a whole step", kLeftArrow, 0.6500000001, 0.6, 1.0, 0.05, 0.6},
        {"to the top of a fractional range", kRightArrow, 0.95, 0.6, 1.0, 0.05, 1.0},
        {"a value beyond the range comes back into it", kLeftArrow, 25, 0, 20, 1, 19},
        {"without a step, a hundredth of the range", kRightArrow, 5, 0, 20, 0, 5.2},
    };
    for (const Case& c : cases) {
        const auto key = sliderKeyFor(c.keyCode);
        ASSERT_TRUE(key) << c.what;
        EXPECT_DOUBLE_EQ(sliderKeyedValue(c.value, *key, c.lower, c.upper, c.step), c.expected) << c.what;
    }
    EXPECT_FALSE(sliderKeyFor(kPageUp)) << "the page keys scroll the section instead";
    EXPECT_FALSE(sliderKeyFor(kSpace));
}

TEST(RowStyle, TierAndDepthTable) {
    const RowTitleStyle standardTop = rowTitleStyle(ThemeRowTier::standard, 0);
    EXPECT_EQ(standardTop.weight, themeWeightRegular);
    EXPECT_EQ(standardTop.opacity, 1.0);
    EXPECT_FALSE(standardTop.badgeQuiet);
    // Depth dims the title and quiets the badge in the standard tier, while a heading keeps full
    // opacity at depth 3.
    const RowTitleStyle standardNested = rowTitleStyle(ThemeRowTier::standard, 2);
    EXPECT_EQ(standardNested.opacity, 0.82);
    EXPECT_TRUE(standardNested.badgeQuiet);
    const RowTitleStyle headingNested = rowTitleStyle(ThemeRowTier::heading, 3);
    EXPECT_EQ(headingNested.weight, themeWeightMedium);
    EXPECT_EQ(headingNested.opacity, 1.0);
    EXPECT_FALSE(headingNested.badgeQuiet);
}

TEST(ControlRows, ConfigurationTable) {
    EXPECT_TRUE(controlRowConfig(ControlRowKind::nav, false, false).hasAction);
    // The second argument says that the row is open, the third that its switch is on; a disclosure
    // row is featured here by being open alone.
    const ControlRowConfig openDisclosure = controlRowConfig(ControlRowKind::disclosure, true, false);
    EXPECT_TRUE(openDisclosure.featured);
    EXPECT_EQ(openDisclosure.featuredStrength, 0.92);
    EXPECT_EQ(openDisclosure.tier, ThemeRowTier::heading);
    EXPECT_FALSE(controlRowConfig(ControlRowKind::toggle, true, true).hasAction);
    // A switch row with a disclosure acts and features only while on.
    const ControlRowConfig off = controlRowConfig(ControlRowKind::toggleDisclosure, true, false);
    EXPECT_FALSE(off.hasAction);
    EXPECT_FALSE(off.featured);
    const ControlRowConfig on = controlRowConfig(ControlRowKind::toggleDisclosure, true, true);
    EXPECT_TRUE(on.hasAction);
    EXPECT_TRUE(on.featured);
    EXPECT_FALSE(controlRowConfig(ControlRowKind::slider, false, false).hasAction);
    EXPECT_FALSE(controlRowConfig(ControlRowKind::menu, false, false).hasAction);
}

TEST(Badge, LooksByFeaturedQuietAndDepth) {
    ThemeEnvironment env;
    // nullopt leaves the quiet choice to the nesting depth: at depth 0 the neutral disc shows,
    // while the same call at depth 1 further down drops it.
    const BadgeLook plain = badgeLook(false, 1.0, std::nullopt, env);
    EXPECT_EQ(plain.baseDiscOpacity, 1.0);
    EXPECT_EQ(plain.accentDiscOpacity, 0.0);
    EXPECT_DOUBLE_EQ(plain.iconColor.opacity, labelColor(env.scheme).opacity * 0.85);
    EXPECT_DOUBLE_EQ(plain.baseFill.opacity, 0.3);

    const BadgeLook featuredQuiet = badgeLook(true, 0.0, true, env);
    EXPECT_EQ(featuredQuiet.accentDiscOpacity, 1.0);
    EXPECT_EQ(featuredQuiet.baseDiscOpacity, 0.0);
    EXPECT_EQ(featuredQuiet.iconColor.opacity, 0.0);  // strength 0 hides the icon, the disc stays

    env.nestingDepth = 1;
    const BadgeLook nested = badgeLook(false, 1.0, std::nullopt, env);
    EXPECT_EQ(nested.baseDiscOpacity, 0.0);
    EXPECT_DOUBLE_EQ(nested.iconColor.opacity, labelColor(env.scheme).opacity * 0.78);

    env.scheme = kDarkScheme;
    // One environment is altered step by step, so the depth has to go back to 0 here, or the badge
    // would still be worked out as nested.
    env.nestingDepth = 0;
    env.system.osMajorVersion = 26;
    const BadgeLook glassDark = badgeLook(true, 1.0, std::nullopt, env);
    EXPECT_DOUBLE_EQ(glassDark.accentFill.opacity, 0.22);
    EXPECT_EQ(glassDark.ringColor.opacity, 0.0);
    EXPECT_DOUBLE_EQ(glassDark.baseFill.opacity, 0.05);
}

TEST(Rules, HairlineAndEndRuleGeometry) {
    // The hairline loses 14 pt on each side, 284 - 28 = 256. The end rule keeps a fixed width of
    // 28 and is centred instead: (284 - 28) / 2 = 128.
    const Rect line = hairlineLine(284, 0);
    EXPECT_EQ(line, Rect(14, 4, 256, 1));
    EXPECT_EQ(groupEndRuleLine(284, 10), Rect(128, 13, 28, 1));
    EXPECT_EQ(groupEndRuleLine(100, 0).width(), 28);
}

TEST(GlassBackground, PathAndCornerCurve) {
    const SystemLook glass{false, false, 26}, reduced{true, false, 26}, older{false, false, 14};
    EXPECT_TRUE(planGlassBackground(Rect(0, 0, 100, 40), 16, 1.0, true, glass).glass);
    EXPECT_FALSE(planGlassBackground(Rect(0, 0, 100, 40), 16, 1.0, true, reduced).glass);
    EXPECT_FALSE(planGlassBackground(Rect(0, 0, 100, 40), 16, 1.0, true, older).glass);

    EXPECT_EQ(planGlassBackground(Rect(0, 0, 0, 0), 20, 1, false, glass).curve, CornerCurve::circular);
    EXPECT_EQ(planGlassBackground(Rect(0, 0, 0, 0), 20, 1, false, older).curve, CornerCurve::circular);
    // A radius within half a point of half the side counts as fully round, so 11 and 10.5 both do
    // on a side of 22. For 100 by 40 the half is 20, and 16 falls short of it.
    EXPECT_EQ(planGlassBackground(Rect(0, 0, 22, 22), 11, 1, false, older).curve, CornerCurve::circular);
    EXPECT_EQ(planGlassBackground(Rect(0, 0, 22, 22), 10.5, 1, false, older).curve, CornerCurve::circular);
    EXPECT_EQ(planGlassBackground(Rect(0, 0, 100, 40), 16, 1, false, older).curve, CornerCurve::continuous);
    EXPECT_EQ(planGlassBackground(Rect(0, 0, 100, 40), 16, 1, false, glass).curve, CornerCurve::systemDefault);

    // Only the fallback takes the alpha and the border.
    const GlassBackgroundPlan fallback = planGlassBackground(Rect(0, 0, 10, 10), 2, 0.98, true, older);
    EXPECT_EQ(fallback.effectAlpha, 0.98);
    EXPECT_TRUE(fallback.border);
    const GlassBackgroundPlan glassPlan = planGlassBackground(Rect(0, 0, 10, 10), 2, 0.98, true, glass);
    EXPECT_EQ(glassPlan.effectAlpha, 1.0);
    EXPECT_FALSE(glassPlan.border);
}

// The flags say that the content overflows, that it is scrolled away from the top, and that its
// end is reached. Half a point is forgiven: 400.5 in 400 is no overflow, and 199.5 of a travel of
// 200 is the end.
TEST(ScrollChamber, EdgesFromGeometry) {
    EXPECT_EQ(chamberEdgesFromGeometry(300, 400, 0), (ChamberScrollEdges{false, false, true}));
    EXPECT_EQ(chamberEdgesFromGeometry(400.5, 400, 0), (ChamberScrollEdges{false, false, true}));
    EXPECT_EQ(chamberEdgesFromGeometry(400.6, 400, 0), (ChamberScrollEdges{true, false, false}));
    EXPECT_EQ(chamberEdgesFromGeometry(600, 400, 1), (ChamberScrollEdges{true, true, false}));
    EXPECT_EQ(chamberEdgesFromGeometry(600, 400, 199.5), (ChamberScrollEdges{true, true, true}));
}

// An empty frame on either side stands for a missing report. With both present the offset is the
// chamber's top minus the content's: 100 - 50 = 50 of a travel of 200, so past the top and short
// of the end.
TEST(ScrollChamber, EdgesFromFramesBeforeBothReports) {
    // Nothing reported yet: no overflow.
    EXPECT_EQ(chamberEdgesFromFrames(Rect(0, 0, 0, 0), Rect(0, 0, 276, 900)), (ChamberScrollEdges{false, false, true}));
    EXPECT_EQ(chamberEdgesFromFrames(Rect(0, 100, 276, 400), Rect(0, 0, 0, 0)),
              (ChamberScrollEdges{false, false, true}));
    // Content 600 tall in a 400 chamber, scrolled by 50.
    EXPECT_EQ(chamberEdgesFromFrames(Rect(0, 100, 276, 400), Rect(0, 50, 276, 600)),
              (ChamberScrollEdges{true, true, false}));
}

class RevealGroupTest : public ::testing::Test {
protected:
    sim::VirtualRunLoop loop;
};

TEST_F(RevealGroupTest, OpensOnTheNextTurnAndUnmountsAfterTheCollapse) {
    ThemeRevealGroup group(loop, false);
    // Opening mounts the content at once but reveals it on the next turn, so for one turn it
    // exists and is neither revealed nor clickable.
    group.setOpen(true, false);
    EXPECT_TRUE(group.isMounted());
    EXPECT_FALSE(group.isRevealed());
    EXPECT_FALSE(group.acceptsInput());
    loop.runUntilIdle();
    EXPECT_TRUE(group.isRevealed());
    loop.advance(1.0);
    EXPECT_EQ(group.progress(), 1.0);

    group.setOpen(false, false);
    EXPECT_TRUE(group.isMounted());
    EXPECT_FALSE(group.acceptsInput());  // still visible while it collapses, but takes no clicks
    EXPECT_GT(group.progress(), 0.9);
    loop.advance(1.0);
    EXPECT_FALSE(group.isMounted());
}

// The reveal scheduled by the first call must have no effect once the second has closed the group,
// even though its turn still comes.
TEST_F(RevealGroupTest, OpenThenCloseWithinOneTurnNeverReveals) {
    ThemeRevealGroup group(loop, false);
    group.setOpen(true, false);
    group.setOpen(false, false);
    loop.runUntilIdle();
    EXPECT_FALSE(group.isRevealed());
    loop.advance(1.0);
    EXPECT_FALSE(group.isMounted());
}

TEST_F(RevealGroupTest, ReopeningDuringTheCollapseKeepsTheContent) {
    ThemeRevealGroup group(loop, true);
    group.setOpen(false, false);
    loop.advance(0.1);
    group.setOpen(true, false);
    // A full second goes past the time at which the interrupted collapse would have unmounted the
    // content, so an unmount left pending would show here.
    loop.advance(1.0);
    EXPECT_TRUE(group.isMounted());
    EXPECT_TRUE(group.isRevealed());
    EXPECT_EQ(group.progress(), 1.0);
}

TEST_F(RevealGroupTest, ReopeningDuringTheCollapseTurnsBackWithoutAJump) {
    ThemeRevealGroup group(loop, true);
    group.setOpen(false, false);
    loop.advance(0.1);
    group.setOpen(true, false);
    const double atReopen = group.progress();
    // These bounds make sure that the collapse is caught midway; near 0 or 1 the comparisons below
    // would say nothing about turning round.
    ASSERT_GT(atReopen, 0.1);
    ASSERT_LT(atReopen, 0.9);
    // The reveal starts on the next turn, from where the collapse stands and still moving down with it:
    // the spring turns round instead of restarting from rest.
    loop.runUntilIdle();
    // Running until idle moves no virtual time, so the progress must be exactly what it was when
    // the group was reopened.
    EXPECT_DOUBLE_EQ(group.progress(), atReopen);
    loop.advance(0.005);
    EXPECT_LT(group.progress(), atReopen);
    loop.advance(0.2);
    EXPECT_GT(group.progress(), atReopen);
}

TEST_F(RevealGroupTest, ReduceMotionChangesAtOnce) {
    ThemeRevealGroup group(loop, false);
    // With reduced motion both directions finish inside setOpen: the loop is never run in this
    // test, so nothing may be left to a later turn.
    group.setOpen(true, true);
    EXPECT_TRUE(group.isRevealed());
    EXPECT_EQ(group.progress(), 1.0);
    group.setOpen(false, true);
    EXPECT_FALSE(group.isMounted());
}

}  // namespace
}  // namespace qv::panel
