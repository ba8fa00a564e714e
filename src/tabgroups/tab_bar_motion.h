#pragma once
// What a tab bar shows while it moves: the traffic lights fading between grey and their colours, and each
// pill's shift along the strip and its opacity gliding to where the drag state puts them. The bar's model
// (hover, the strip's drag) says where things end up; this keeps the values on their way there, on the run
// loop's clock, so a paint at any (virtual) moment reads them exactly.
//
// Pills are keyed by their window, not their index, so a pill keeps its motion when the bar is rebuilt in
// another order. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/animation.h"
#include "platform/run_loop.h"

namespace qv {

class TabBarMotion {
public:
    // The traffic lights' hover and the dragged pill's fade.
    static constexpr double kFadeDuration = 0.12;
    static constexpr Easing kFadeEasing = Easing::easeInEaseOut;
    // Pills making room, going back to their places, and the dragged pill at a release.
    static constexpr Spring kPillSpring{0.28, 0.78, 0};

    static Animation fade() { return Animation::timed(kFadeDuration, kFadeEasing); }
    static Animation pillSpring() { return Animation::spring(kPillSpring); }

    // Where one pill is headed.
    struct PillTarget {
        std::string identity;
        double offset = 0;
        double opacity = 1;
    };

    explicit TabBarMotion(RunLoop& runLoop);
    ~TabBarMotion();
    TabBarMotion(const TabBarMotion&) = delete;
    TabBarMotion& operator=(const TabBarMotion&) = delete;

    // 0 grey without glyphs, 1 in colour with glyphs.
    double lightsHover() const { return lightsHover_.value(); }
    void setLightsHovered(bool hovered);

    // How the pills reach their targets.
    enum class Style {
        // Offsets spring, opacities fade; an unchanged target leaves its motion running.
        animated,
        // Everything lands at once (a reorder carried out: the rebuilt bar has the pills in their new slots).
        immediate,
    };
    // The pills of the bar now, in order. Pills not listed are dropped; new ones start at their target.
    // `following` names the pill that tracks the pointer: its offset lands at once unless it is still
    // gliding, in which case the glide takes the new target.
    void setPills(const std::vector<PillTarget>& pills, Style style, const std::string& following = {});

    double pillOffset(const std::string& identity) const;
    double pillOpacity(const std::string& identity) const;
    bool isAnimating() const { return animator_.isAnimating(); }

    // After every step of a running animation: the bar is to be painted again.
    std::function<void()> onStep;

private:
    struct Pill {
        std::unique_ptr<AnimatedValue> offset;
        std::unique_ptr<AnimatedValue> opacity;
    };

    // Declared first: outlives its values.
    Animator animator_;
    AnimatedValue lightsHover_;
    std::map<std::string, Pill> pills_;
};

}  // namespace qv
