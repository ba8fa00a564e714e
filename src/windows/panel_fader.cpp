#include "windows/panel_fader.h"

#include <algorithm>
#include <utility>

namespace qv {

PanelFader::PanelFader(RunLoop& runLoop) : animator_(runLoop) {}

PanelFader::~PanelFader() = default;

const PanelFader::Fade* PanelFader::find(const Panel& panel) const {
    for (const Fade& f : fades_)
        if (f.panel == &panel) return &f;
    return nullptr;
}

void PanelFader::animateAlpha(Panel& panel, double target, double duration, Timing timing,
                              std::function<void()> completion) {
    // Fades that ended are dropped here, never while the animator steps them; their panels may be gone.
    std::erase_if(fades_, [&](const Fade& f) { return f.panel != &panel && !f.alpha->isAnimating(); });
    auto it = std::find_if(fades_.begin(), fades_.end(), [&](const Fade& f) { return f.panel == &panel; });
    Fade* fade = it == fades_.end() ? nullptr : &*it;
    if (!fade) {
        fades_.push_back({&panel, std::make_unique<AnimatedValue>(animator_, panel.alpha())});
        fade = &fades_.back();
        Panel* p = &panel;
        fade->alpha->onChange = [p](double alpha) { p->setAlpha(alpha); };
    }
    // From the alpha the panel shows now, which its owner may have set directly.
    fade->alpha->set(panel.alpha());
    fade->alpha->animate(target, Animation::timed(duration, timing), std::move(completion));
}

bool PanelFader::isAnimating(const Panel& panel) const {
    const Fade* f = find(panel);
    return f && f->alpha->isAnimating();
}

std::optional<double> PanelFader::targetAlpha(const Panel& panel) const {
    const Fade* f = find(panel);
    if (!f || !f->alpha->isAnimating()) return std::nullopt;
    return f->alpha->target();
}

}  // namespace qv
