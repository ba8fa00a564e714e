#pragma once
// Springs and eases of the settings panel, evaluated on the run loop's clock so that a test or a shot at
// a virtual time sees exactly the frame the user would.

namespace qv::panel {

// A spring described as the panel describes it: response (seconds per undamped oscillation) and damping
// fraction (1 = critically damped). Unit mass, stiffness (2π/response)², damping 4π·fraction/response.
struct Spring {
    double response = 0.32;
    double dampingFraction = 1.0;

    // Displacement from the target at time t for a start at displacement x0 with velocity v0.
    double displacement(double x0, double v0, double t) const;
    double velocity(double x0, double v0, double t) const;
    // The time after which the motion counts as logically complete: the envelope of the displacement,
    // relative to its start, stays below 0.5 %. Completions are reported then.
    double settleTime() const;
};

inline constexpr Spring themeSpring{0.32, 1.0};
inline constexpr Spring themeQuickSpring{0.22, 0.85};
// The chrome's springs: in with 0.22 s, out with 0.16 s, both critically damped.
inline constexpr Spring chromeInSpring{0.22, 1.0};
inline constexpr Spring chromeOutSpring{0.16, 1.0};

// The ease-out curve of the given duration (the chrome under Reduce Motion, the scroll-edge lines).
double easeOut(double fraction);

// One animated number. Retargeting mid-flight continues from the current value and velocity (blend
// duration 0).
class AnimatedValue {
public:
    explicit AnimatedValue(double value = 0) : from_(value), target_(value) {}

    double value(double now) const;
    double target() const { return target_; }
    bool isAnimating(double now) const;
    // The time the running animation completes (its start when nothing runs).
    double completionTime() const;

    void set(double value);  // jumps, without animation
    void animate(double target, const Spring& spring, double now);
    void animateEased(double target, double duration, double now);

private:
    double velocityAt(double now) const;

    double from_;
    double target_;
    double velocity0_ = 0;
    double start_ = 0;
    Spring spring_{};
    double settle_ = 0;
    double easeDuration_ = 0;  // > 0: an ease-out instead of the spring
    bool animating_ = false;
};

}  // namespace qv::panel
