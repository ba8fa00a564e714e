/*
 * Evaluates springs and ease-outs in closed form from the time passed in, so a value depends on
 * the start state and the clock, not on how often it is sampled. AnimatedValue stores where and
 * when a motion began; value works out the rest on demand, and a new animate or animateEased
 * restarts from what value gives at that moment.
 */
#include "panel/theme_motion.h"

#include <cmath>
#include <numbers>

namespace qv::panel {

namespace {
constexpr double kSettleFraction = 0.005;

double omega(const Spring& s) { return 2 * std::numbers::pi / s.response; }
}  // namespace

double Spring::displacement(double x0, double v0, double t) const {
    const double w = omega(*this);
    const double z = dampingFraction;
    // At a fraction of 1 the damped frequency wd below would be 0 and the division by it would
    // fail. Higher fractions also move as critically damped.
    if (z >= 1.0) return (x0 + (v0 + w * x0) * t) * std::exp(-w * t);
    const double wd = w * std::sqrt(1 - z * z);
    return std::exp(-z * w * t) * (x0 * std::cos(wd * t) + (v0 + z * w * x0) / wd * std::sin(wd * t));
}

double Spring::velocity(double x0, double v0, double t) const {
    const double w = omega(*this);
    const double z = dampingFraction;
    if (z >= 1.0) {
        const double b = v0 + w * x0;
        return (b - w * (x0 + b * t)) * std::exp(-w * t);
    }
    const double wd = w * std::sqrt(1 - z * z);
    const double a = x0, b = (v0 + z * w * x0) / wd;
    const double e = std::exp(-z * w * t);
    return e * ((-z * w) * (a * std::cos(wd * t) + b * std::sin(wd * t)) + (-a * wd * std::sin(wd * t) + b * wd * std::cos(wd * t)));
}

double Spring::settleTime() const {
    const double w = omega(*this);
    const double z = dampingFraction;
    // Envelope of a unit step from rest: (1 + wt)e^{-wt} when critically damped, e^{-zwt}/sqrt(1-z²) else.
    double t = 0;
    const double dt = 0.0005;
    // Steps forward in half milliseconds until the envelope is under the limit, giving up at 10 s.
    // A response of 0.32 with fraction 1 settles after about 0.38 s.
    for (; t < 10; t += dt) {
        const double envelope = z >= 1.0 ? (1 + w * t) * std::exp(-w * t)
                                         : std::exp(-z * w * t) / std::sqrt(1 - z * z);
        if (envelope < kSettleFraction) break;
    }
    return t;
}

double easeOut(double f) {
    if (f <= 0) return 0;
    if (f >= 1) return 1;
    return 1 - (1 - f) * (1 - f);
}

double AnimatedValue::value(double now) const {
    if (!animating_) return target_;
    const double t = now - start_;
    if (t <= 0) return from_;
    if (easeDuration_ > 0) {
        if (t >= easeDuration_) return target_;
        return from_ + (target_ - from_) * easeOut(t / easeDuration_);
    }
    if (t >= settle_) return target_;
    // The spring works relative to its target: going from 0 to 1 starts at displacement -1, which
    // decays to 0.
    return target_ + spring_.displacement(from_ - target_, velocity0_, t);
}

double AnimatedValue::velocityAt(double now) const {
    if (!animating_) return 0;
    const double t = now - start_;
    if (easeDuration_ > 0) {
        if (t >= easeDuration_ || t < 0) return 0;
        return (target_ - from_) * 2 * (1 - t / easeDuration_) / easeDuration_;
    }
    if (t >= settle_) return 0;
    return spring_.velocity(from_ - target_, velocity0_, std::max(0.0, t));
}

// Turns false at the very time from which value returns the exact target.
bool AnimatedValue::isAnimating(double now) const { return animating_ && now < completionTime(); }

double AnimatedValue::completionTime() const {
    if (!animating_) return start_;
    return start_ + (easeDuration_ > 0 ? easeDuration_ : settle_);
}

void AnimatedValue::set(double value) {
    from_ = target_ = value;
    velocity0_ = 0;
    animating_ = false;
}

void AnimatedValue::animate(double target, const Spring& spring, double now) {
    // Value and velocity come from the running motion, so both must be read before the fields
    // below are overwritten.
    const double current = value(now);
    const double v = easeDuration_ > 0 ? 0 : velocityAt(now);
    from_ = current;
    target_ = target;
    velocity0_ = v;
    start_ = now;
    spring_ = spring;
    settle_ = spring.settleTime();
    easeDuration_ = 0;
    // Leftover velocity keeps it running even when the value is already at the target, since it
    // will still swing past.
    animating_ = current != target || v != 0;
}

void AnimatedValue::animateEased(double target, double duration, double now) {
    from_ = value(now);
    target_ = target;
    velocity0_ = 0;
    start_ = now;
    // A duration of zero or less becomes a tiny positive one: easeDuration_ above 0 is what
    // selects the ease, and value divides by it.
    easeDuration_ = duration > 0 ? duration : 1e-9;
    animating_ = from_ != target;
}

}  // namespace qv::panel
