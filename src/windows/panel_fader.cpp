#include "windows/panel_fader.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace qv {

PanelFader::PanelFader(RunLoop& runLoop) : runLoop_(runLoop) {}

PanelFader::~PanelFader() {
    *alive_ = false;
    if (timer_) timer_->invalidate();
    if (retired_) retired_->invalidate();
}

double PanelFader::curve(Timing timing, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (timing) {
        case Timing::linear: return t;
        case Timing::easeIn: return t * t;
        case Timing::easeOut: return 1 - (1 - t) * (1 - t);
        case Timing::easeInEaseOut: return t * t * (3 - 2 * t);
    }
    return t;
}

void PanelFader::postCompletion(std::function<void()> completion) {
    if (!completion) return;
    std::weak_ptr<bool> alive = alive_;
    runLoop_.async([alive, completion = std::move(completion)] {
        if (const auto a = alive.lock(); a && *a) completion();
    });
}

void PanelFader::animateAlpha(Panel& panel, double target, double duration, Timing timing,
                              std::function<void()> completion) {
    for (auto it = running_.begin(); it != running_.end(); ++it) {
        if (it->panel != &panel) continue;
        auto interrupted = std::move(it->completion);
        running_.erase(it);
        postCompletion(std::move(interrupted));
        break;
    }
    Animation a;
    a.panel = &panel;
    a.from = panel.alpha();
    a.to = target;
    a.start = runLoop_.mediaTime();
    a.duration = std::max(0.0, duration);
    a.timing = timing;
    a.completion = std::move(completion);
    running_.push_back(std::move(a));
    if (!timer_ || !timer_->isValid()) {
        // A timer that stopped itself may still be inside its own tick (a completion started this
        // animation); it is kept until the next replacement rather than destroyed under its feet.
        retired_ = std::move(timer_);
        timer_ = runLoop_.scheduleRepeating(kStepInterval, RunLoopMode::Common, [this] { step(); });
    }
}

bool PanelFader::isAnimating(const Panel& panel) const {
    return std::any_of(running_.begin(), running_.end(), [&](const Animation& a) { return a.panel == &panel; });
}

std::optional<double> PanelFader::targetAlpha(const Panel& panel) const {
    for (const Animation& a : running_)
        if (a.panel == &panel) return a.to;
    return std::nullopt;
}

void PanelFader::step() {
    const double now = runLoop_.mediaTime();
    std::vector<std::function<void()>> finished;
    for (auto it = running_.begin(); it != running_.end();) {
        const double t = it->duration <= 0 ? 1.0 : (now - it->start) / it->duration;
        if (t >= 1.0) {
            it->panel->setAlpha(it->to);
            finished.push_back(std::move(it->completion));
            it = running_.erase(it);
            continue;
        }
        it->panel->setAlpha(it->from + (it->to - it->from) * curve(it->timing, t));
        ++it;
    }
    if (running_.empty() && timer_) timer_->invalidate();
    // Completions run after the bookkeeping: one may start another animation.
    std::weak_ptr<bool> alive = alive_;
    for (auto& completion : finished) {
        if (const auto a = alive.lock(); !a || !*a) return;
        if (completion) completion();
    }
}

}  // namespace qv
