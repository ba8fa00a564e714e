#include "platform/kit/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace qv {

namespace {

struct Bezier {
    double x1, y1, x2, y2;
};

Bezier controlPoints(Easing easing) {
    switch (easing) {
        case Easing::linear: return {0, 0, 1, 1};
        case Easing::easeIn: return {0.42, 0, 1, 1};
        case Easing::easeOut: return {0, 0, 0.58, 1};
        case Easing::easeInEaseOut: return {0.42, 0, 0.58, 1};
        case Easing::standard: return {0.25, 0.1, 0.25, 1};
    }
    return {0, 0, 1, 1};
}

// One coordinate of the cubic Bézier with end points 0 and 1 at parameter s.
double bezier(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

// Relative energy left at which a spring counts as logically complete, and as settled.
constexpr double kLogicalRemainder = 0.01;
constexpr double kSettledRemainder = 0.001;
// Envelope, relative to the step, below which a spring that settles by its envelope is done.
constexpr double kEnvelopeSettled = 0.005;

double angularFrequency(const Spring& spring) { return 2 * std::numbers::pi / spring.response; }

// Displacement and speed measured together; never grows as the spring moves.
double energyNorm(double displacement, double velocity, double omega) {
    return std::hypot(displacement, velocity / omega);
}

// The first moment at which the spring's remaining energy falls below `fraction` of its start. Energy is
// non-increasing, so bisection finds it.
double energyDuration(const Spring& spring, double from, double to, double velocity, double fraction) {
    const double omega = angularFrequency(spring);
    const double start = energyNorm(from - to, velocity, omega);
    const double limit = start * fraction;
    auto below = [&](double t) {
        const SpringState s = springState(spring, from, to, velocity, t);
        return energyNorm(s.value - to, s.velocity, omega) < limit;
    };
    double hi = spring.response;
    // An undamped spring never settles: give up after a minute of motion.
    while (!below(hi) && hi < 60) hi *= 2;
    if (!below(hi)) return hi;
    double lo = 0;
    for (int i = 0; i < 60 && hi - lo > 1e-6; ++i) {
        const double mid = (lo + hi) / 2;
        (below(mid) ? hi : lo) = mid;
    }
    return hi;
}

double springDuration(const Spring& spring, double from, double to, double velocity, double fraction) {
    if (spring.response <= 0 || (from == to && velocity == 0)) return 0;
    if (spring.settling == SpringSettling::envelope) return envelopeSettleTime(spring);
    return energyDuration(spring, from, to, velocity, fraction);
}

}  // namespace

double envelopeSettleTime(const Spring& spring) {
    if (spring.response <= 0) return 0;
    const double omega = angularFrequency(spring);
    const double zeta = std::max(0.0, spring.dampingFraction);
    // The envelope of a unit step from rest: the step response itself where it does not oscillate, the
    // decay of its swings where it does. Both fall steadily, so bisection finds the crossing.
    auto envelope = [&](double t) {
        if (zeta >= 1) return std::abs(springState(spring, 1, 0, 0, t).value);
        return std::exp(-zeta * omega * t) / std::sqrt(1 - zeta * zeta);
    };
    double hi = spring.response;
    while (envelope(hi) >= kEnvelopeSettled && hi < 60) hi *= 2;
    if (envelope(hi) >= kEnvelopeSettled) return hi;
    double lo = 0;
    for (int i = 0; i < 60 && hi - lo > 1e-7; ++i) {
        const double mid = (lo + hi) / 2;
        (envelope(mid) < kEnvelopeSettled ? hi : lo) = mid;
    }
    return hi;
}

double ease(Easing easing, double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (easing == Easing::linear || t == 0 || t == 1) return t;
    const Bezier b = controlPoints(easing);
    // Find the curve parameter whose x is t: Newton's method, with bisection where the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double dx = bezier(b.x1, b.x2, s) - t;
        if (std::abs(dx) < 1e-9) return bezier(b.y1, b.y2, s);
        const double slope = bezierSlope(b.x1, b.x2, s);
        if (std::abs(slope) < 1e-6) break;
        s = std::clamp(s - dx / slope, 0.0, 1.0);
    }
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(b.x1, b.x2, s);
        if (std::abs(x - t) < 1e-9) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(b.y1, b.y2, s);
}

SpringState springState(const Spring& spring, double from, double to, double velocity, double elapsed) {
    if (spring.response <= 0 || elapsed <= 0) return elapsed <= 0 ? SpringState{from, velocity} : SpringState{to, 0};
    const double omega = angularFrequency(spring);
    const double zeta = std::max(0.0, spring.dampingFraction);
    const double u0 = from - to;
    const double v0 = velocity;
    const double t = elapsed;
    double u = 0, v = 0;
    if (std::abs(zeta - 1) < 1e-9) {
        const double e = std::exp(-omega * t);
        const double b = v0 + omega * u0;
        u = e * (u0 + b * t);
        v = e * (b - omega * (u0 + b * t));
    } else if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double decay = zeta * omega;
        const double e = std::exp(-decay * t);
        const double b = (v0 + decay * u0) / wd;
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        u = e * (u0 * c + b * s);
        v = e * ((b * wd - decay * u0) * c - (u0 * wd + decay * b) * s);
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        const double c2 = (v0 - r1 * u0) / (r2 - r1);
        const double c1 = u0 - c2;
        const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
        u = c1 * e1 + c2 * e2;
        v = c1 * r1 * e1 + c2 * r2 * e2;
    }
    return {to + u, v};
}

Animation Animation::timed(double duration, Easing easing) {
    Animation a;
    a.duration_ = std::max(0.0, duration);
    a.easing_ = easing;
    return a;
}

Animation Animation::spring(double response, double dampingFraction, double blendDuration) {
    return spring(Spring{response, dampingFraction, blendDuration});
}

Animation Animation::spring(const Spring& spring) {
    Animation a;
    a.isSpring_ = true;
    a.spring_ = spring;
    return a;
}

SpringState Animation::state(double from, double to, double velocity, double elapsed) const {
    if (isSpring_) return springState(spring_, from, to, velocity, elapsed);
    if (elapsed >= duration_) return {to, 0};
    if (elapsed <= 0) return {from, 0};
    const double t = elapsed / duration_;
    const double value = from + (to - from) * ease(easing_, t);
    // The curve's speed, numerically: only a spring that takes over uses it.
    const double h = std::min(1e-4, duration_ / 100);
    const double ahead = from + (to - from) * ease(easing_, std::min(1.0, (elapsed + h) / duration_));
    return {value, (ahead - value) / h};
}

double Animation::logicalDuration(double from, double to, double velocity) const {
    return isSpring_ ? springDuration(spring_, from, to, velocity, kLogicalRemainder) : duration_;
}

double Animation::settlingDuration(double from, double to, double velocity) const {
    return isSpring_ ? springDuration(spring_, from, to, velocity, kSettledRemainder) : duration_;
}

// ----------------------------------------------------------------------------------------------- Animator

std::shared_ptr<FrameTicker> FrameTicker::of(RunLoop& runLoop) {
    // Keyed by the loop; an entry outlives neither its ticker nor (by the holders' contract) its loop.
    static std::vector<std::pair<RunLoop*, std::weak_ptr<FrameTicker>>> tickers;
    std::erase_if(tickers, [](const auto& entry) { return entry.second.expired(); });
    for (const auto& [loop, ticker] : tickers)
        if (loop == &runLoop) return ticker.lock();
    auto ticker = std::make_shared<FrameTicker>(runLoop);
    tickers.emplace_back(&runLoop, ticker);
    return ticker;
}

FrameTicker::FrameTicker(RunLoop& runLoop) : runLoop_(runLoop) {}

FrameTicker::~FrameTicker() {
    if (timer_) timer_->invalidate();
    if (retired_) retired_->invalidate();
}

void FrameTicker::subscribe(const void* owner, std::function<bool()> onFrame) {
    const auto it =
        std::find_if(subscribers_.begin(), subscribers_.end(), [owner](const auto& s) { return s.first == owner; });
    if (it != subscribers_.end()) it->second = std::move(onFrame);
    else subscribers_.emplace_back(owner, std::move(onFrame));
    if (isRunning()) return;
    // A timer that stopped itself may still be inside its own tick (a subscriber started again from it);
    // it is kept until the next replacement rather than destroyed under its feet.
    retired_ = std::move(timer_);
    timer_ = runLoop_.scheduleRepeating(kInterval, RunLoopMode::Common, [this] { tick(); });
}

void FrameTicker::unsubscribe(const void* owner) {
    std::erase_if(subscribers_, [owner](const auto& s) { return s.first == owner; });
}

bool FrameTicker::isSubscribed(const void* owner) const {
    return std::any_of(subscribers_.begin(), subscribers_.end(), [owner](const auto& s) { return s.first == owner; });
}

void FrameTicker::tick() {
    // The last holder may let the ticker go from a subscriber's tick: it ends after this frame.
    const std::shared_ptr<FrameTicker> keep = weak_from_this().lock();
    // Subscribers come and go during the ticks (one's tick may end another): walk the owners of this
    // frame and run each one that is still subscribed, with its tick as it is then.
    std::vector<const void*> owners;
    owners.reserve(subscribers_.size());
    for (const auto& s : subscribers_) owners.push_back(s.first);
    for (const void* owner : owners) {
        const auto it =
            std::find_if(subscribers_.begin(), subscribers_.end(), [owner](const auto& s) { return s.first == owner; });
        if (it == subscribers_.end()) continue;
        const std::function<bool()> onFrame = it->second;
        if (!onFrame()) unsubscribe(owner);
    }
    if (subscribers_.empty() && timer_) timer_->invalidate();
}

Animator::Animator(RunLoop& runLoop) : runLoop_(runLoop), ticker_(FrameTicker::of(runLoop)) {}

Animator::~Animator() {
    lifetime_.end();
    for (AnimatedValue* v : values_) v->animator_ = nullptr;
    ticker_->unsubscribe(this);
}

bool Animator::isAnimating() const {
    return std::any_of(values_.begin(), values_.end(), [](const AnimatedValue* v) { return v->running_; });
}

void Animator::attach(AnimatedValue* value) { values_.push_back(value); }

void Animator::detach(AnimatedValue* value) { std::erase(values_, value); }

void Animator::post(std::function<void()> work) {
    if (!work) return;
    lifetime_.post(runLoop_, std::move(work));
}

void Animator::wake() {
    if (ticker_->isSubscribed(this)) return;
    ticker_->subscribe(this, [this] {
        const LifetimeScope::Watch alive = lifetime_.watch();
        step();
        // Gone in its own step: it left the ticker as it went.
        if (alive.expired()) return true;
        return isAnimating();
    });
}

void Animator::step() {
    const double t = now();
    bool anyMoved = false;
    std::vector<std::function<void()>> due;
    // Values may be added or removed by the change callbacks: walk a copy, checking membership.
    const std::vector<AnimatedValue*> values = values_;
    const LifetimeScope::Watch alive = lifetime_.watch();
    for (AnimatedValue* v : values) {
        if (std::find(values_.begin(), values_.end(), v) == values_.end() || !v->running_) continue;
        bool moved = false;
        auto completion = v->stepTo(t, moved);
        if (completion) due.push_back(std::move(completion));
        if (moved) {
            anyMoved = true;
            if (v->onChange) v->onChange(v->value());
            if (alive.expired()) return;
        }
    }
    if (anyMoved && onStep) onStep();
    // Completions run after the bookkeeping: one may start another animation.
    for (auto& completion : due) {
        if (alive.expired()) return;
        completion();
    }
}

// ------------------------------------------------------------------------------------------ AnimatedValue

AnimatedValue::AnimatedValue(Animator& animator, double initial) : animator_(&animator), from_(initial), to_(initial) {
    animator.attach(this);
}

AnimatedValue::AnimatedValue(double initial) : from_(initial), to_(initial) {}

AnimatedValue::~AnimatedValue() {
    if (animator_) animator_->detach(this);
}

double AnimatedValue::value() const { return animator_ ? valueAt(animator_->now()) : to_; }

double AnimatedValue::velocity() const { return animator_ ? velocityAt(animator_->now()) : 0; }

double AnimatedValue::valueAt(double time) const {
    if (!running_) return to_;
    const double elapsed = time - start_;
    if (elapsed >= settleEnd_) return to_;
    return animation_.state(from_, to_, startVelocity_, elapsed).value;
}

double AnimatedValue::velocityAt(double time) const {
    if (!running_) return 0;
    const double elapsed = time - start_;
    if (elapsed >= settleEnd_) return 0;
    return animation_.state(from_, to_, startVelocity_, elapsed).velocity;
}

void AnimatedValue::interrupt() {
    if (!running_) return;
    running_ = false;
    if (completion_ && animator_) animator_->post(std::move(completion_));
    completion_ = nullptr;
}

void AnimatedValue::set(double v) {
    interrupt();
    from_ = to_ = v;
}

void AnimatedValue::animate(double target, const Animation& animation, std::function<void()> completion) {
    if (!animator_) {
        // No clock to run on (the animator is gone): land at once, and report nothing, as its other work
        // is dropped.
        set(target);
        return;
    }
    start(animator_->now(), target, animation, std::move(completion));
}

void AnimatedValue::animateAt(double now, double target, const Animation& animation) {
    start(now, target, animation, nullptr);
}

void AnimatedValue::start(double now, double target, const Animation& animation, std::function<void()> completion) {
    const double current = valueAt(now);
    const double speed = animation.isSpring() ? velocityAt(now) : 0;
    interrupt();
    from_ = current;
    to_ = target;
    startVelocity_ = speed;
    animation_ = animation;
    completion_ = std::move(completion);
    start_ = now;
    logicalEnd_ = animation.logicalDuration(current, target, speed);
    settleEnd_ = std::max(logicalEnd_, animation.settlingDuration(current, target, speed));
    running_ = true;
    if (animator_) animator_->wake();
}

std::function<void()> AnimatedValue::stepTo(double now, bool& moved) {
    moved = running_;
    const double elapsed = now - start_;
    std::function<void()> due;
    if (elapsed >= logicalEnd_ && completion_) due = std::exchange(completion_, nullptr);
    if (elapsed >= settleEnd_) {
        // Lands on the target; the change callback still sees the final value.
        running_ = false;
        from_ = to_;
    }
    return due;
}

// ----------------------------------------------------------------------------------------- FrameScheduler

FrameScheduler::FrameScheduler(RunLoop& runLoop, std::function<std::optional<double>()> nextChangeIn,
                               std::function<void()> draw)
    : runLoop_(runLoop), ticker_(FrameTicker::of(runLoop)), nextChangeIn_(std::move(nextChangeIn)),
      draw_(std::move(draw)) {}

FrameScheduler::~FrameScheduler() {
    lifetime_.end();
    cancelWake();
    ticker_->unsubscribe(this);
}

void FrameScheduler::cancelWake() {
    if (wake_) wake_->cancel();
    wake_.reset();
}

void FrameScheduler::stop() {
    cancelWake();
    ticker_->unsubscribe(this);
}

void FrameScheduler::update() {
    const std::optional<double> next = nextChangeIn_();
    if (!next) {
        stop();
        return;
    }
    if (*next <= 0) {
        cancelWake();
        if (!isTicking()) ticker_->subscribe(this, [this] { return frame(); });
        return;
    }
    ticker_->unsubscribe(this);
    const double due = runLoop_.mediaTime() + *next;
    if (isWaiting() && wakeDue_ <= due) return;  // an earlier wake is coming, and it looks again
    cancelWake();
    wakeDue_ = due;
    wake_ = lifetime_.postAfter(runLoop_, *next, [this] {
        wake_.reset();
        const LifetimeScope::Watch alive = lifetime_.watch();
        const std::function<void()> draw = draw_;  // the draw may end the scheduler
        draw();
        if (!alive.expired()) update();
    });
}

bool FrameScheduler::frame() {
    const LifetimeScope::Watch alive = lifetime_.watch();
    // Asked before the draw: the clock moves while a frame draws, and a look asked after it could be at
    // rest already though the frame just drawn was not, which would leave that frame on the screen.
    const std::optional<double> next = nextChangeIn_();
    const std::function<void()> draw = draw_;  // the draw may end the scheduler
    draw();
    // Gone in its own frame: it left the ticker as it went.
    if (alive.expired()) return true;
    if (next && *next <= 0) return true;
    // At rest now: off the ticker, and a wake when the next change falls due.
    ticker_->unsubscribe(this);
    update();
    return isTicking();
}

}  // namespace qv
