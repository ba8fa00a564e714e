#pragma once
// Alpha animations of the program's own panels, on the run loop's animator (a common-mode timer, so that
// they keep running while the run loop tracks a drag or a menu). One animation per panel at a time: a new
// one starts from the alpha the panel has now, and the one it replaces stops where it is and has its
// completion posted to the main queue, as an interrupted animation of the platform's animation context
// reports its end. Completions therefore cannot tell a finished fade from an interrupted one; the
// overlays guard what a fade-out completion does with a generation counter.
//
// Main thread only. Destroying the fader stops its animations and drops their completions; a panel must
// outlive the animations that run on it.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kit/animation.h"
#include "platform/panels.h"
#include "platform/run_loop.h"

namespace qv {

class PanelFader {
public:
    using Timing = Easing;

    // The duration of the platform's default animation.
    static constexpr double kDefaultDuration = 0.25;

    explicit PanelFader(RunLoop& runLoop);
    ~PanelFader();
    PanelFader(const PanelFader&) = delete;
    PanelFader& operator=(const PanelFader&) = delete;

    // Animates the panel's alpha to `target` over `duration` seconds (0: at the next step).
    void animateAlpha(Panel& panel, double target, double duration, Timing timing,
                      std::function<void()> completion = {});
    bool isAnimating(const Panel& panel) const;
    // The alpha a running animation of the panel ends at.
    std::optional<double> targetAlpha(const Panel& panel) const;

private:
    struct Fade {
        Panel* panel = nullptr;
        std::unique_ptr<AnimatedValue> alpha;
    };
    const Fade* find(const Panel& panel) const;

    // Declared before the fades: it outlives their values.
    Animator animator_;
    std::vector<Fade> fades_;
};

}  // namespace qv
