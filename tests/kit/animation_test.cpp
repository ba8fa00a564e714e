/*
 * Checks easing curves, springs, animated values, the frame ticker and the frame scheduler on a
 * virtual clock, so positions can be read at chosen moments without waiting. Curves and springs
 * are pure functions of time. AnimatedValue builds on them and works in two ways: stepped by an
 * Animator on the run loop, or planned with animateAt and read with valueAt, with no loop
 * involved. Animators and schedulers on one loop share a single timer, and the tests read
 * pendingCount and wakeCount to show that it goes away once nothing moves. Some cases destroy an
 * animator or scheduler in mid-flight to pin down what callbacks may still do.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/animation.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/system_colors.h"

using namespace qv;
using qv::sim::VirtualRunLoop;

namespace {

struct EaseCase {
    const char* name;
    Easing easing;
    double atHalf;  // the platform's curve at 0.5
};

class EaseCurves : public testing::TestWithParam<EaseCase> {};

TEST_P(EaseCurves, RunFromZeroToOneMonotonicallyThroughTheKnownMidpoint) {
    const EaseCase c = GetParam();
    EXPECT_EQ(ease(c.easing, 0), 0);
    EXPECT_EQ(ease(c.easing, 1), 1);
    // Progress outside 0 to 1 is clamped, so a frame that comes late cannot carry a value past its
    // end.
    EXPECT_EQ(ease(c.easing, -3), 0);
    EXPECT_EQ(ease(c.easing, 7), 1);
    // The expected midpoints are rounded to four decimals, hence the tolerance.
    EXPECT_NEAR(ease(c.easing, 0.5), c.atHalf, 1e-4);
    double last = 0;
    for (int i = 1; i <= 1000; ++i) {
        const double v = ease(c.easing, i / 1000.0);
        // The slack allows for rounding between neighbouring samples, not for a real step back.
        ASSERT_GE(v, last - 1e-12) << i;
        last = v;
    }
}

// easeIn and easeOut mirror each other, so their midpoints add up to 1 (0.3153 + 0.6847), and the
// symmetric easeInEaseOut passes through 0.5. The names become part of the test names, so they
// must be plain alphanumerics.
INSTANTIATE_TEST_SUITE_P(Animation, EaseCurves,
                         testing::Values(EaseCase{"linear", Easing::linear, 0.5},
                                         EaseCase{"easeIn", Easing::easeIn, 0.3153},
                                         EaseCase{"easeOut", Easing::easeOut, 0.6847},
                                         EaseCase{"easeInEaseOut", Easing::easeInEaseOut, 0.5},
                                         EaseCase{"standard", Easing::standard, 0.8024}),
                         [](const auto& info) { return std::string(info.param.name); });

// For a damping of 0.85 the overshoot is exp(-0.85π / sqrt(1 - 0.85²)), about 0.6 %, so a move to
// 100 peaks near 100.6, clear of the 100.1 bound. At a damping of 1 not even rounding may carry it
// past 100.
TEST(Spring, CriticallyDampedNeverOvershootsAndAnUnderdampedOneDoes) {
    const Spring theme{0.32, 1.0, 0};
    const Spring quick{0.22, 0.85, 0};
    double maxTheme = 0, maxQuick = 0;
    for (int i = 0; i <= 2000; ++i) {
        const double t = i / 1000.0;
        maxTheme = std::max(maxTheme, springState(theme, 0, 100, 0, t).value);
        maxQuick = std::max(maxQuick, springState(quick, 0, 100, 0, t).value);
    }
    EXPECT_LE(maxTheme, 100.0);
    EXPECT_GT(maxQuick, 100.1);
    EXPECT_NEAR(springState(theme, 0, 100, 0, 2.0).value, 100, 1e-6);
    EXPECT_NEAR(springState(quick, 0, 100, 0, 2.0).value, 100, 1e-6);
}

// Dampings below, at and above 1 have different closed-form solutions, so each needs its own
// check. The spring starts at 10 moving up at 50 while its target lies below at -30, which brings
// the starting speed into the formula too.
TEST(Spring, SpeedIsTheDerivativeOfPositionForEveryDampingRegime) {
    for (double zeta : {0.3, 1.0, 1.8}) {
        const Spring s{0.4, zeta, 0};
        for (double t : {0.01, 0.1, 0.25}) {
            const double h = 1e-6;
            // A central difference: the slope between two positions 2 µs apart approximates the
            // speed at the moment between them.
            const double numeric =
                (springState(s, 10, -30, 50, t + h).value - springState(s, 10, -30, 50, t - h).value) / (2 * h);
            EXPECT_NEAR(springState(s, 10, -30, 50, t).velocity, numeric, 1e-3) << zeta << " " << t;
        }
        // Exact equality at time 0 is what lets a retarget take over position and speed without a
        // jump.
        EXPECT_EQ(springState(s, 10, -30, 50, 0).value, 10);
        EXPECT_EQ(springState(s, 10, -30, 50, 0).velocity, 50);
    }
}

// Brackets the logical end from both sides: less than 1 % of the way is left at that moment, but
// more than 0.5 % at nine tenths of it, so it is neither early nor needlessly late. Settling comes
// later, with less than 0.1 % left.
TEST(Spring, IsLogicallyCompleteBeforeItSettlesWithLittleLeftToMove) {
    const Animation a = Animation::spring(0.32, 1.0);
    const double logical = a.logicalDuration(0, 1, 0);
    const double settled = a.settlingDuration(0, 1, 0);
    EXPECT_GT(logical, 0.2);
    EXPECT_LT(logical, settled);
    EXPECT_LT(std::abs(1 - a.state(0, 1, 0, logical).value), 0.01);
    EXPECT_GT(std::abs(1 - a.state(0, 1, 0, logical * 0.9).value), 0.005);
    EXPECT_LT(std::abs(1 - a.state(0, 1, 0, settled).value), 0.001);
    // Scale free: ten times the distance takes the same time.
    EXPECT_NEAR(a.logicalDuration(0, 10, 0), logical, 1e-5);
    // A spring already at rest on its target is complete at once; a curve always takes its duration.
    EXPECT_EQ(a.logicalDuration(3, 3, 0), 0);
    EXPECT_EQ(Animation::easeIn(0.18).logicalDuration(0, 1, 0), 0.18);
}

class AnimatedValueTest : public testing::Test {
protected:
    VirtualRunLoop loop;
    // Declared after the loop it runs on, so it is destroyed first.
    Animator animator{loop};
};

TEST_F(AnimatedValueTest, ReadsTheCurveExactlyAtAnyVirtualTimeAndCompletesOnceAtTheEnd) {
    AnimatedValue v(animator, 0);
    int changes = 0, completions = 0;
    v.onChange = [&](double) { ++changes; };
    // The checks fall at 0.05 / 0.2 = 0.25 and 0.15 / 0.2 = 0.75 of the curve, then at 0.21 s,
    // just past its end.
    v.animate(1, Animation::easeOut(0.2), [&] { ++completions; });
    EXPECT_TRUE(v.isAnimating());
    EXPECT_EQ(v.value(), 0);
    loop.advance(0.05);
    EXPECT_NEAR(v.value(), ease(Easing::easeOut, 0.25), 1e-9);
    loop.advance(0.1);
    EXPECT_NEAR(v.value(), ease(Easing::easeOut, 0.75), 1e-9);
    EXPECT_EQ(completions, 0);
    EXPECT_GT(changes, 10);
    loop.advance(0.06);
    EXPECT_EQ(v.value(), 1);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(completions, 1);
    // More time after the end must not report the completion again.
    loop.advance(1);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(animator.isAnimating());
}

TEST_F(AnimatedValueTest, AnInterruptedAnimationReportsOnTheNextTurnAndTheNewOneStartsWhereItStood) {
    AnimatedValue v(animator, 0);
    std::vector<std::string> events;
    v.animate(1, Animation::linear(1), [&] { events.push_back("first"); });
    loop.advance(0.5);
    // Starts from the 0.5 reached so far and covers it in 0.5 s, so 0.25 s later the value is
    // 0.25.
    v.animate(0, Animation::linear(0.5), [&] { events.push_back("second"); });
    EXPECT_DOUBLE_EQ(v.value(), 0.5);
    // The interrupted completion is posted to the loop and not run inside animate(). Draining the
    // loop delivers it without moving the clock.
    EXPECT_TRUE(events.empty());
    loop.runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"first"});
    loop.advance(0.25);
    EXPECT_DOUBLE_EQ(v.value(), 0.25);
    loop.advance(0.3);
    EXPECT_EQ(events, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(v.value(), 0);
}

TEST_F(AnimatedValueTest, ASpringRetargetKeepsPositionAndSpeed) {
    AnimatedValue v(animator, 0);
    v.animate(100, Animation::spring(0.3, 0.8));
    loop.advance(0.1);
    const double at = v.value(), speed = v.velocity();
    EXPECT_GT(speed, 0);
    // The new target lies behind the value while it still moves forward. Position and speed must
    // both carry over, or the motion would visibly jump or stop.
    v.animate(-50, Animation::spring(0.3, 0.8));
    EXPECT_DOUBLE_EQ(v.value(), at);
    EXPECT_DOUBLE_EQ(v.velocity(), speed);
    loop.advance(3);
    // Exact equality: a settled spring is put on its target, not left a rounding error away.
    EXPECT_EQ(v.value(), -50);
}

TEST_F(AnimatedValueTest, TheSpringCompletionRunsAtTheLogicalEndBeforeTheValueRests) {
    AnimatedValue v(animator, 0);
    const Animation spring = Animation::spring(0.32, 1.0);
    bool done = false;
    v.animate(1, spring, [&] { done = true; });
    const double logical = spring.logicalDuration(0, 1, 0);
    loop.advance(logical - 0.02);
    EXPECT_FALSE(done);
    // Goes 0.01 s past the logical end, longer than one frame step, so a step has certainly seen
    // it. The value itself still moves until the settling time.
    loop.advance(0.03);
    EXPECT_TRUE(done);
    EXPECT_TRUE(v.isAnimating());
    loop.advance(spring.settlingDuration(0, 1, 0));
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(v.value(), 1);
}

TEST_F(AnimatedValueTest, ANoneAnimationLandsOnTheNextStepAndSetDropsTheRunningOne) {
    AnimatedValue v(animator, 0.3);
    double seen = -1;
    v.onChange = [&](double x) { seen = x; };
    v.animate(0.9, Animation::none());
    // Reading gives the target at once, but onChange waits for the next step.
    EXPECT_EQ(v.value(), 0.9);
    loop.advance(Animator::kStepInterval);
    EXPECT_EQ(seen, 0.9);
    bool reported = false;
    v.animate(0, Animation::linear(1), [&] { reported = true; });
    // set() ends the animation at the given value, not at its target. The completion is still owed
    // and arrives on the next turn of the loop.
    v.set(0.4);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(v.value(), 0.4);
    loop.runUntilIdle();
    EXPECT_TRUE(reported);
}

TEST(AnimatorLifetime, ValuesOutlivingTheirAnimatorLandAndCompletionsOfAGoneAnimatorAreDropped) {
    VirtualRunLoop loop;
    auto animator = std::make_unique<Animator>(loop);
    AnimatedValue v(*animator, 0);
    bool reported = false;
    v.animate(1, Animation::linear(1), [&] { reported = true; });
    v.animate(2, Animation::linear(1));  // posts the first completion
    // The first completion is on the loop when the animator goes. It must find that out and not
    // run, and the second one is never posted.
    animator.reset();
    loop.advance(2);
    EXPECT_FALSE(reported);
    // Without an animator nothing can step the value, so it rests on its last target, and a later
    // animate() lands immediately.
    EXPECT_EQ(v.value(), 2);
    v.animate(5, Animation::linear(1));
    EXPECT_EQ(v.value(), 5);
}

TEST(FrameTicker, AnimatorsOfOneLoopStepOnOneTimerThatStopsWhenNothingAnimates) {
    VirtualRunLoop loop;
    loop.advance(1);
    Animator first(loop), second(loop);
    AnimatedValue a(first), b(second);
    int aSteps = 0, bSteps = 0, completions = 0;
    a.onChange = [&](double) { ++aSteps; };
    b.onChange = [&](double) { ++bSteps; };
    a.animate(1, Animation::linear(0.1), [&] { ++completions; });
    b.animate(1, Animation::linear(0.3), [&] { ++completions; });
    EXPECT_EQ(loop.pendingCount(), 1u) << "one frame timer for both";
    // At 0.2 s the 0.1 s animation is over and the 0.3 s one is two thirds through, so the shared
    // timer has to outlive the first to finish.
    loop.advance(0.2);
    EXPECT_EQ(a.value(), 1);
    EXPECT_GT(b.value(), 0);
    EXPECT_LT(b.value(), 1);
    EXPECT_EQ(loop.pendingCount(), 1u);
    // The two stepped on the same frames while both moved.
    EXPECT_GT(aSteps, 5);
    // The longer animation is stepped on every frame the shorter one gets, and then on some more.
    EXPECT_GE(bSteps, aSteps);
    loop.advance(0.2);
    EXPECT_EQ(b.value(), 1);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(loop.pendingCount(), 0u) << "nothing animates: no timer, no wakes";
    // An empty queue could hide a timer that keeps coming back, so the wakes are counted over an
    // idle second as well.
    const uint64_t wakes = loop.wakeCount();
    loop.advance(1);
    EXPECT_EQ(loop.wakeCount(), wakes);
    // And it starts again for the next animation.
    a.animate(0, Animation::linear(0.1));
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.advance(0.2);
    EXPECT_EQ(a.value(), 0);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(FrameTicker, AnAnimatorEndedFromAnotherOnesStepLeavesTheFrameSafely) {
    VirtualRunLoop loop;
    auto first = std::make_unique<Animator>(loop);
    auto second = std::make_unique<Animator>(loop);
    auto a = std::make_unique<AnimatedValue>(*first);
    auto b = std::make_unique<AnimatedValue>(*second);
    // The first value's change ends the second animator (and its value) in the middle of a frame.
    a->onChange = [&](double) {
        // This happens while the ticker is going through its animators, so one that has just been
        // destroyed must not be stepped in the same frame. The value goes before the animator it
        // belongs to. Later steps repeat both resets on null pointers, which does nothing.
        b.reset();
        second.reset();
    };
    a->animate(1, Animation::linear(0.1));
    b->animate(1, Animation::linear(0.1));
    loop.advance(0.2);
    EXPECT_FALSE(second);
    EXPECT_EQ(a->value(), 1);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

// ------------------------------------------------------------------------ springs that settle by envelope

constexpr Spring kCritical{0.32, 1.0, 0, SpringSettling::envelope};
// With envelope settling the end time follows from response and damping alone, not from distance
// or speed, so the tests below can work it out beforehand.
constexpr Spring kQuick{0.22, 0.85, 0, SpringSettling::envelope};

// For the critical spring (1 + x)·exp(-x) falls to 0.005 at x = 7.43; with omega = 2π / 0.32 =
// 19.63 that is 0.378 s. For the quick one x = -ln(0.005 · 0.527) = 5.94, divided by 0.85 · 28.56,
// gives 0.245 s.
TEST(EnvelopeSpring, SettlesWhenTheEnvelopeOfAStepFallsBelowHalfAPercent) {
    struct Case {
        const char* name;
        Spring spring;
        double low, high;  // where the settle time lies
    };
    const Case cases[] = {{"critical", kCritical, 0.3, 0.4}, {"quick", kQuick, 0.2, 0.3}};
    for (const Case& c : cases) {
        const double omega = 2 * std::numbers::pi / c.spring.response;
        const double z = c.spring.dampingFraction;
        const auto envelope = [&](double t) {
            return z >= 1 ? (1 + omega * t) * std::exp(-omega * t) : std::exp(-z * omega * t) / std::sqrt(1 - z * z);
        };
        const double settle = envelopeSettleTime(c.spring);
        EXPECT_GT(settle, c.low) << c.name;
        EXPECT_LT(settle, c.high) << c.name;
        EXPECT_NEAR(envelope(settle), 0.005, 1e-6) << c.name;
        // The envelope only falls, so still being above the limit a millisecond earlier shows that
        // this is the first crossing and not a later moment.
        EXPECT_GT(envelope(settle - 0.001), 0.005) << c.name;
    }
}

TEST(EnvelopeSpring, GivesTheClosedFormValuesAndTheQuickOneOvershootsAsAnalysed) {
    AnimatedValue critical, quick;
    critical.animateAt(0, 1, Animation::spring(kCritical));
    quick.animateAt(0, 1, Animation::spring(kQuick));
    const double omega = 2 * std::numbers::pi / kCritical.response;
    double highest = 0, quickHighest = 0;
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        // The formula holds only up to the settle time; from then on the value is exactly 1 while
        // the formula is still slightly below it.
        if (t < envelopeSettleTime(kCritical)) {
            ASSERT_NEAR(critical.valueAt(t), 1 - (1 + omega * t) * std::exp(-omega * t), 1e-12) << t;
        }
        highest = std::max(highest, critical.valueAt(t));
        quickHighest = std::max(quickHighest, quick.valueAt(t));
    }
    EXPECT_LE(highest, 1.0) << "critically damped: no overshoot";
    const double z = kQuick.dampingFraction;
    // The highest point of an underdamped step response, about 0.0063 above the target here.
    // Sampling every millisecond comes close enough to the peak for the tolerance.
    EXPECT_NEAR(quickHighest - 1, std::exp(-z * std::numbers::pi / std::sqrt(1 - z * z)), 1e-4);
}

TEST(EnvelopeSpring, IsDoneAtOneMomentHoweverFarAndFastItMovesAndLandsExactly) {
    const double settle = envelopeSettleTime(kCritical);
    struct Move {
        double from, to, speed;
    };
    // Short, long, backward and already moving: the durations must be the same number for all of
    // them, compared without tolerance.
    for (const Move m : {Move{0, 1, 0}, Move{0, 300, 0}, Move{1, 0, -8}, Move{0.2, 0.9, 5}}) {
        AnimatedValue v(m.from);
        v.animateAt(0, m.to, Animation::spring(kCritical));
        v.animateAt(0, m.to, Animation::spring(kCritical));  // a retarget to the same place changes nothing
        const Animation spring = Animation::spring(kCritical);
        EXPECT_EQ(spring.logicalDuration(m.from, m.to, m.speed), settle);
        EXPECT_EQ(spring.settlingDuration(m.from, m.to, m.speed), settle);
        EXPECT_TRUE(v.isAnimatingAt(settle - 1e-6)) << m.to;
        // Just before the settle time the value is still short of its target; at the settle time
        // it is set to it exactly, with zero speed.
        EXPECT_NE(v.valueAt(settle - 1e-6), m.to);
        EXPECT_FALSE(v.isAnimatingAt(settle)) << m.to;
        EXPECT_EQ(v.valueAt(settle), m.to);
        EXPECT_EQ(v.velocityAt(settle), 0);
    }
    // Already resting on its target, it is done at once: nothing to draw.
    AnimatedValue resting(1);
    resting.animateAt(5, 1, Animation::spring(kCritical));
    EXPECT_FALSE(resting.isAnimatingAt(5));
    // By energy the same spring takes longer, and longer still before it rests.
    const Spring byEnergy{kCritical.response, kCritical.dampingFraction, 0, SpringSettling::energy};
    // The energy rule waits for the remaining movement to fade, so it ends more than 0.05 s after
    // the envelope rule for the same response and damping.
    EXPECT_GT(Animation::spring(byEnergy).settlingDuration(0, 1, 0), settle + 0.05);
}

// At 0.1 s the spring has covered about 0.58 of the way and moves at about 5.4 per second. That
// speed is why the value still rises at 0.11 s although its target is now 0.
TEST(PlannedValue, ARetargetContinuesFromTheValueAndSpeedOfThatMoment) {
    AnimatedValue v(0);
    v.animateAt(0, 1, Animation::spring(kCritical));
    const double at = v.valueAt(0.1), speed = v.velocityAt(0.1);
    ASSERT_GT(speed, 1);
    EXPECT_NEAR(speed, (v.valueAt(0.1 + 1e-6) - v.valueAt(0.1 - 1e-6)) / 2e-6, 1e-3);
    v.animateAt(0.1, 0, Animation::spring(kCritical));
    EXPECT_DOUBLE_EQ(v.valueAt(0.1), at);
    EXPECT_DOUBLE_EQ(v.velocityAt(0.1), speed);
    EXPECT_GT(v.valueAt(0.11), at) << "it carries on up before it turns";
    EXPECT_EQ(v.valueAt(5), 0);
    EXPECT_FALSE(v.isAnimatingAt(5));
    // A curve after it starts from rest where the spring stood.
    v.animateAt(0.2, 1, Animation::easeOut(0.1));
    EXPECT_EQ(v.velocityAt(0.2), 0);
    EXPECT_NEAR(v.valueAt(0.25), v.valueAt(0.2) + (1 - v.valueAt(0.2)) * ease(Easing::easeOut, 0.5), 1e-9);
    EXPECT_TRUE(v.isAnimatingAt(0.2999));
    EXPECT_EQ(v.valueAt(0.31), 1);
}

// With animateAt the caller supplies the time, so a plan needs no timer. value() and animate() do
// depend on an animator's clock, and without one they fall back to the target.
TEST(PlannedValue, NeedsNoClockAndLeavesNothingOnTheRunLoop) {
    VirtualRunLoop loop;
    AnimatedValue v(0.5);
    v.animateAt(loop.mediaTime(), 1, Animation::spring(kQuick));
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_EQ(v.value(), 1) << "without an animator, now is its target";
    v.animate(0, Animation::linear(1));
    EXPECT_FALSE(v.isAnimating()) << "nothing would step it: it lands";
    EXPECT_EQ(v.valueAt(loop.mediaTime()), 0);
}

TEST_F(AnimatedValueTest, AnEnvelopeSpringCompletesAndRestsOnTheSameStep) {
    AnimatedValue v(animator, 0);
    const double settle = envelopeSettleTime(kCritical);
    bool done = false;
    v.animate(40, Animation::spring(kCritical), [&] { done = true; });
    // Every step before the settle time finds it moving; the first one after finds it done and resting.
    loop.advance(settle - FrameTicker::kInterval);
    EXPECT_FALSE(done);
    EXPECT_TRUE(v.isAnimating());
    loop.advance(2 * FrameTicker::kInterval);
    EXPECT_TRUE(done);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(v.value(), 40);
    loop.advance(FrameTicker::kInterval);
    EXPECT_EQ(loop.pendingCount(), 0u) << "nothing moves: the ticker stopped";
}

// --------------------------------------------------------------------------------------- frame scheduler

// An owner whose look is a function of the clock: it moves until `movingUntil`, and after that its next
// change falls due at `nextChange` (a clip's next picture), if ever. A frame takes `drawCost` seconds to
// draw: the clock it reads after drawing one is that much later than the frame's moment.
struct ClockedLook {
    explicit ClockedLook(VirtualRunLoop& runLoop) : loop(runLoop) {}
    VirtualRunLoop& loop;
    double movingUntil = 0;
    double drawCost = 0;
    std::optional<double> nextChange;
    std::vector<double> drawnAt;
    // Declared last: its lambdas read the members above, which must be there before it and outlive
    // it. The first answers when the next change is due, the second draws, recorded here as the
    // time of the frame.
    FrameScheduler frames{loop, [this] { return nextChangeIn(); }, [this] { drawnAt.push_back(loop.mediaTime()); }};

    // The cost counts only while the loop still stands at the last frame's moment. With a cost of
    // 0.006, a frame drawn at 0.100 reads 0.106 afterwards; once the loop has moved on, the plain
    // time is used again.
    double clock() const {
        const double now = loop.mediaTime();
        return !drawnAt.empty() && drawnAt.back() == now ? now + drawCost : now;
    }
    // The answer has three forms: 0 asks for a frame on every tick, a positive number is the wait
    // until the next change, and nothing means idle. A change due exactly now no longer counts, or
    // the look would ask for the same one again.
    std::optional<double> nextChangeIn() const {
        const double now = clock();
        if (now < movingUntil) return 0.0;
        if (nextChange && *nextChange > now) return *nextChange - now;
        return std::nullopt;
    }
};

TEST(FrameScheduler, DrawsEveryTickerFrameWhileMovingThenStopsWithNoTimerLeft) {
    // A frame drawn in no time, and one whose drawing carries the clock past the moment the look rests.
    for (const double drawCost : {0.0, 0.006}) {
        SCOPED_TRACE(testing::Message() << "a frame takes " << drawCost << " s");
        VirtualRunLoop loop;
        ClockedLook look(loop);
        look.drawCost = drawCost;
        const double start = loop.mediaTime();
        look.movingUntil = start + 0.105;  // between the 12th and the 13th tick
        look.frames.update();
        EXPECT_TRUE(look.frames.isTicking());
        EXPECT_EQ(loop.pendingCount(), 1u);
        loop.advance(0.2);
        ASSERT_FALSE(look.drawnAt.empty());
        // One frame per tick, the last one the first at which it rests (so it is drawn at rest).
        EXPECT_EQ(look.drawnAt.size(), 13u);
        for (size_t i = 1; i < look.drawnAt.size(); ++i)
            EXPECT_NEAR(look.drawnAt[i] - look.drawnAt[i - 1], FrameTicker::kInterval, 1e-9);
        // The last frame shows the look at rest and the one before it still moving, so there is
        // neither a missing nor a surplus frame.
        EXPECT_GE(look.drawnAt.back(), look.movingUntil);
        EXPECT_LT(look.drawnAt[look.drawnAt.size() - 2], look.movingUntil);
        EXPECT_FALSE(look.frames.isTicking());
        EXPECT_FALSE(look.frames.isWaiting());
        EXPECT_EQ(loop.pendingCount(), 0u) << "idle: no timer";
        const uint64_t wakes = loop.wakeCount();
        loop.advance(5);
        EXPECT_EQ(loop.wakeCount(), wakes) << "idle: no wakes";
    }
}

TEST(FrameScheduler, AChangeDueLaterIsOneWakeAtItsMomentAndNoFramesBefore) {
    VirtualRunLoop loop;
    ClockedLook look(loop);
    const double start = loop.mediaTime();
    look.nextChange = start + 0.1;
    look.frames.update();
    EXPECT_FALSE(look.frames.isTicking());
    EXPECT_TRUE(look.frames.isWaiting());
    // Asking again for a later moment keeps the earlier wake.
    look.nextChange = start + 0.5;
    look.frames.update();
    // Puts the change back to where the first wake was set. Had the second update replaced that
    // wake, the single draw would come at 0.5 s instead of 0.1 s.
    look.nextChange = start + 0.1;
    const uint64_t wakes = loop.wakeCount();
    loop.advance(1);
    EXPECT_EQ(loop.wakeCount() - wakes, 1u);
    ASSERT_EQ(look.drawnAt.size(), 1u);
    EXPECT_NEAR(look.drawnAt[0], start + 0.1, 1e-9);

    // Moving again while a wake waits: the frames take over and the wake goes.
    look.nextChange = loop.mediaTime() + 0.3;
    look.frames.update();
    look.movingUntil = loop.mediaTime() + 0.05;
    look.frames.update();
    EXPECT_TRUE(look.frames.isTicking());
    EXPECT_FALSE(look.frames.isWaiting());
    // Removes the change at 0.3 s, so nothing is left to wait for once the 0.05 s of movement is
    // over.
    look.nextChange.reset();
    loop.advance(1);
    EXPECT_EQ(loop.pendingCount(), 0u);

    // Stopped (a hidden window): nothing at all until asked again.
    look.nextChange = loop.mediaTime() + 0.1;
    look.frames.update();
    // The change is still due in 0.1 s, but stop() takes its wake off the loop, and only another
    // update() would bring it back.
    look.frames.stop();
    const size_t drawn = look.drawnAt.size();
    loop.advance(1);
    EXPECT_EQ(look.drawnAt.size(), drawn);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(FrameScheduler, SharesTheLoopsOneTickerWithTheAnimators) {
    VirtualRunLoop loop;
    Animator animator(loop);
    AnimatedValue fade(animator, 0);
    ClockedLook look(loop);
    look.movingUntil = loop.mediaTime() + 0.2;
    look.frames.update();
    fade.animate(1, Animation::linear(0.1));
    EXPECT_EQ(loop.pendingCount(), 1u) << "one frame timer for both";
    std::vector<double> faded;
    fade.onChange = [&](double) { faded.push_back(loop.mediaTime()); };
    // The fade ends here while the look moves on until 0.2 s, so each recorded step of the fade
    // has a drawn frame to match.
    loop.advance(0.1);
    ASSERT_FALSE(faded.empty());
    // They step on the same frames.
    for (double t : faded) EXPECT_NE(std::find(look.drawnAt.begin(), look.drawnAt.end(), t), look.drawnAt.end());
    loop.advance(0.2);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(FrameScheduler, MayBeDestroyedFromItsOwnDraw) {
    VirtualRunLoop loop;
    std::unique_ptr<FrameScheduler> frames;
    int drawn = 0;
    // The first function asks for a frame on every tick for ever, so only the destruction can end
    // the drawing at one. As the draw function destroys its own scheduler, the scheduler must not
    // touch its members after calling it.
    frames = std::make_unique<FrameScheduler>(
        loop, [] { return std::optional<double>(0.0); },
        [&] {
            ++drawn;
            frames.reset();
        });
    frames->update();
    loop.advance(0.1);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(SystemColors, LightAndDarkDifferAndContrastStrengthensLabels) {
    // The first flag selects the dark look, the second the higher contrast, which here takes the
    // label from 0.85 to fully opaque.
    const Color light = systemColor(SystemColor::label, {false, false});
    const Color dark = systemColor(SystemColor::label, {true, false});
    EXPECT_NE(light, dark);
    EXPECT_NEAR(light.alpha(), 0.85, 0.01);
    EXPECT_EQ(systemColor(SystemColor::label, {false, true}).alpha(), 1.0);
    // The top byte is the alpha, so both oranges are opaque and differ only in green and blue.
    EXPECT_EQ(systemColor(SystemColor::systemOrange, {false, false}).argb, 0xFFFF9500u);
    EXPECT_EQ(systemColor(SystemColor::systemOrange, {true, false}).argb, 0xFFFF9F0Au);
    EXPECT_STREQ(systemColorName(SystemColor::secondaryLabel), "secondaryLabel");
}

}  // namespace
