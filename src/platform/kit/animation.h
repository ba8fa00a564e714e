#pragma once
// Animations on the run loop's clock: timing curves over a duration, and springs given by response and
// damping fraction. Every value is a function of the clock, so reading one at a given (virtual) time is
// exact whether or not a step fell on that moment; the steps only tell the owner to redraw and report
// completions. By default a spring is "logically complete" once its remaining motion (displacement and
// speed together, as energy) is below a hundredth of what it started with; it keeps settling after that
// until the remainder is below a thousandth, and its value then lands exactly on the target. A spring may
// instead settle by its envelope (see `SpringSettling`). A curve is both at the end of its duration.
//
// Everything that moves on screen steps on the loop's one `FrameTicker`, which runs only while something
// moves: values on an `Animator`, and views that draw themselves from the clock through a `FrameScheduler`.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/lifetime.h"
#include "platform/run_loop.h"

namespace qv {

// The platform's named timing curves, as cubic Bézier curves from (0, 0) to (1, 1).
enum class Easing { linear, easeIn, easeOut, easeInEaseOut, standard };

// The curve's value at progress t (clamped to [0, 1]).
double ease(Easing easing, double t);

// When a spring counts as done.
//  - energy: logically complete (its completion is reported) once the motion left, displacement and speed
//    together, is below a hundredth of the motion it started with; at rest on the target below a thousandth.
//  - envelope: complete and at rest together, a fixed time after the start that depends on the spring
//    alone: once the envelope of a step from rest stays below 0.5 % of the step. Everything moved by one
//    such spring finishes at one moment however far it moves, so that what follows the motion (rows
//    removed after they collapsed) can be timed from the spring. A spring already at rest on its target
//    is done at once either way.
enum class SpringSettling { energy, envelope };

// A damped spring with unit mass. Response is the period of the undamped spring in seconds; a damping
// fraction of 1 is critically damped (no overshoot), below 1 overshoots. The blend duration merges a
// retarget with the motion before it; with 0 a retarget starts at once from the current value and speed.
struct Spring {
    double response = 0.55;
    double dampingFraction = 0.825;
    double blendDuration = 0;
    SpringSettling settling = SpringSettling::energy;
    bool operator==(const Spring&) const = default;
};

// The moment, after the start, at which a spring that settles by its envelope is done.
double envelopeSettleTime(const Spring& spring);

// Position and speed of a spring moving from `from` to `to` with initial speed `velocity` (units per
// second), `elapsed` seconds after it started.
struct SpringState {
    double value = 0;
    double velocity = 0;
};
SpringState springState(const Spring& spring, double from, double to, double velocity, double elapsed);

// What moves a value: a curve over a duration, or a spring. A duration of 0 (or `none`) jumps at once.
class Animation {
public:
    static Animation none() { return timed(0, Easing::linear); }
    static Animation timed(double duration, Easing easing);
    static Animation linear(double duration) { return timed(duration, Easing::linear); }
    static Animation easeIn(double duration) { return timed(duration, Easing::easeIn); }
    static Animation easeOut(double duration) { return timed(duration, Easing::easeOut); }
    static Animation easeInEaseOut(double duration) { return timed(duration, Easing::easeInEaseOut); }
    static Animation spring(double response, double dampingFraction, double blendDuration = 0);
    static Animation spring(const Spring& spring);

    bool isSpring() const { return isSpring_; }
    double duration() const { return duration_; }
    Easing easing() const { return easing_; }

    // Position and speed `elapsed` seconds into a move from `from` to `to` that started at `velocity`
    // (springs only; curves start from rest).
    SpringState state(double from, double to, double velocity, double elapsed) const;
    // Seconds after the start at which the move is logically complete (its completion is reported), and
    // at which it has finished (the value rests on the target).
    double logicalDuration(double from, double to, double velocity) const;
    double settlingDuration(double from, double to, double velocity) const;

    bool operator==(const Animation&) const = default;

private:
    bool isSpring_ = false;
    double duration_ = 0;
    Easing easing_ = Easing::linear;
    Spring spring_;
};

class AnimatedValue;

// The frame ticker of a run loop: one common-mode timer (so that frames keep coming while the run loop
// tracks a menu or a drag) that ticks everything animating on that loop, and stops when nothing is
// subscribed. Main thread only; whoever holds it lets it go before the run loop goes.
class FrameTicker : public std::enable_shared_from_this<FrameTicker> {
public:
    static constexpr double kInterval = 1.0 / 120.0;

    // The loop's one ticker, shared by all who hold it (made when the first asks).
    static std::shared_ptr<FrameTicker> of(RunLoop& runLoop);

    explicit FrameTicker(RunLoop& runLoop);
    ~FrameTicker();
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    // Runs `onFrame` on every frame from the next one on, until it returns false or its owner
    // unsubscribes. One subscription per owner: subscribing again replaces it.
    void subscribe(const void* owner, std::function<bool()> onFrame);
    void unsubscribe(const void* owner);
    bool isSubscribed(const void* owner) const;
    bool isRunning() const { return timer_ && timer_->isValid(); }

private:
    void tick();

    RunLoop& runLoop_;
    std::vector<std::pair<const void*, std::function<bool()>>> subscribers_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<Timer> retired_;
};

// Steps every running animated value of its owner on the run loop's frame ticker. An animator outlives
// its values (declare it first).
class Animator {
public:
    // How often a running animation reports a change.
    static constexpr double kStepInterval = FrameTicker::kInterval;

    explicit Animator(RunLoop& runLoop);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    RunLoop& runLoop() const { return runLoop_; }
    double now() const { return runLoop_.mediaTime(); }
    bool isAnimating() const;

    // Called after each step in which any value moved (a view repaints here).
    std::function<void()> onStep;

private:
    friend class AnimatedValue;
    void attach(AnimatedValue* value);
    void detach(AnimatedValue* value);
    void wake();
    void step();
    void post(std::function<void()> work);

    RunLoop& runLoop_;
    std::shared_ptr<FrameTicker> ticker_;
    std::vector<AnimatedValue*> values_;
    LifetimeScope lifetime_;  // posted completions and a step in progress end with the animator
};

// One animatable number. Its value is computed from the clock when read. A new animation starts from the
// value (and, for springs, the speed) it has now; the one it replaces stops there and has its completion
// posted to the main queue, so a completion cannot tell a finished move from an interrupted one (owners
// guard with a generation counter where that matters). Completions run on the step at which the move is
// logically complete.
//
// A value made without an animator is planned rather than stepped: its owner starts it at a moment of the
// clock (`animateAt`) and reads it at the moment of the frame it draws (`valueAt`, `isAnimatingAt`), as a
// view that plans whole frames from one time does. Nothing steps it, so it reports no changes and no
// completions; the owner draws it on the loop's ticker (a `FrameScheduler`) while it moves.
class AnimatedValue {
public:
    AnimatedValue(Animator& animator, double initial = 0);
    explicit AnimatedValue(double initial = 0);
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    // Now, on the animator's clock (a planned value, or one whose animator is gone: its target).
    double value() const;
    double velocity() const;
    // At a moment of the clock; exact whether or not a step fell on it.
    double valueAt(double time) const;
    double velocityAt(double time) const;
    // Where the value rests once the running animation (if any) is done.
    double target() const { return to_; }
    // Running: an animation was started and has not been stepped to its rest (or replaced, or set).
    bool isAnimating() const { return running_; }
    // Still moving at that moment: before the running animation rests.
    bool isAnimatingAt(double time) const { return running_ && time < start_ + settleEnd_; }

    // Jumps to `v`; a running animation is interrupted.
    void set(double v);
    // Starts now on the animator's clock; without an animator it lands at once.
    void animate(double target, const Animation& animation, std::function<void()> completion = {});
    // Starts at moment `now` of the clock, continuing from the value and speed it has then (planned values;
    // a value on an animator is stepped as well).
    void animateAt(double now, double target, const Animation& animation);

    // Called on each step that moved the value, and once when it lands.
    std::function<void(double)> onChange;

private:
    friend class Animator;
    // Advances bookkeeping to `now`; returns the completion that fell due, if any.
    std::function<void()> stepTo(double now, bool& moved);
    void interrupt();
    void start(double now, double target, const Animation& animation, std::function<void()> completion);

    Animator* animator_ = nullptr;
    double from_ = 0;
    double to_ = 0;
    double startVelocity_ = 0;
    double start_ = 0;
    double logicalEnd_ = 0;
    double settleEnd_ = 0;
    Animation animation_;
    bool running_ = false;
    std::function<void()> completion_;
};

// Draws an owner whose look is a function of the clock (every animated value read at the moment of the
// frame): on every frame of the loop's ticker while it moves, once when its next change by itself falls
// due while it stands still (a clip's next picture), and not at all while nothing is due, so an owner at
// rest costs no wake-ups.
class FrameScheduler {
public:
    // `nextChangeIn`: seconds from now until the look changes by itself: 0 while it moves, none while
    // nothing is due. `draw`: draws the look at the clock's time now.
    FrameScheduler(RunLoop& runLoop, std::function<std::optional<double>()> nextChangeIn, std::function<void()> draw);
    ~FrameScheduler();
    FrameScheduler(const FrameScheduler&) = delete;
    FrameScheduler& operator=(const FrameScheduler&) = delete;

    // Asks again when the next frame is due (the owner changed).
    void update();
    // No frames and no wake until the next update.
    void stop();
    // On the ticker's frames now; waiting for one wake.
    bool isTicking() const { return ticker_->isSubscribed(this); }
    bool isWaiting() const { return wake_ && !wake_->isCancelled(); }

private:
    bool frame();
    void cancelWake();

    RunLoop& runLoop_;
    std::shared_ptr<FrameTicker> ticker_;
    std::function<std::optional<double>()> nextChangeIn_;
    std::function<void()> draw_;
    WorkItemHandle wake_;
    double wakeDue_ = 0;
    LifetimeScope lifetime_;  // a draw in progress and the pending wake end with the scheduler
};

}  // namespace qv
