#include "windows/throw_origin_marker.h"

#include <utility>

#include "windows/overlay_style.h"

namespace qv {

ThrowOriginMarker::ThrowOriginMarker(PanelFactory& panels, RunLoop& runLoop, AppearanceModeSource appearanceMode)
    : panels_(panels), appearanceMode_(std::move(appearanceMode)), fader_(runLoop) {}

ThrowOriginMarker::~ThrowOriginMarker() = default;

Panel& ThrowOriginMarker::makePanel() {
    if (!panel_) {
        PanelStyle style = overlay_style::overlayPanelStyle(kPanelIdentifier, false);
        style.level = kLevel;
        panel_ = panels_.makePanel(style);
        panel_->setIgnoresMouseEvents(true);
        panel_->setHasShadow(false);
        panel_->setAlpha(0);
        render();
    }
    return *panel_;
}

// The dot draws its own shadow; its colours stay the same in every appearance.
void ThrowOriginMarker::render() {
    const double inset = (kPanelSide - kDotSide) * 0.5;
    const Rect dot(inset, inset, kDotSide, kDotSide);
    const double radius = kDotSide * 0.5;
    panel_->redrawContent([&](DisplayList& list) {
        // Shadow offset (0, −1.5) in a y-up layer is 1.5 pt down on screen.
        overlay_style::appendShadow(list, dot.offsetBy(0, 1.5), radius, 3, Color::rgba(0, 0, 0, 0.45));
        list.push_back(fillCommand(dot, radius, Color::rgba(1, 1, 1, 0.95)));
        list.push_back(strokeCommand(dot, radius, Color::rgba(0, 0, 0, 0.55), 1));
    });
}

void ThrowOriginMarker::show(Point accessibilityPoint, const ScreenSpace& space) {
    Panel& p = makePanel();
    appearance_ = overlay_style::chosenAppearance(appearanceMode_ ? appearanceMode_() : AppearanceMode::system);
    ++generation_;  // a fade-out still running must not order this showing out
    const Point centre = space.screenPoint(accessibilityPoint);
    // As large as the desktop's own windows draw on the origin's screen.
    p.setContentScale(panels_.contentScaleAt(centre));
    const double side = kPanelSide * p.contentScale(), half = side * 0.5;
    p.setFrame(Rect(centre.x - half, centre.y - half, side, side), true);
    p.setAlpha(0);
    p.orderFront();
    fader_.animateAlpha(p, 1.0, kFadeInDuration, PanelFader::Timing::easeOut);
}

void ThrowOriginMarker::hide() {
    if (!panel_) return;
    const int generation = ++generation_;
    fader_.animateAlpha(*panel_, 0.0, kFadeOutDuration, PanelFader::Timing::easeIn, scope_.bind([this, generation] {
        if (generation_ != generation) return;  // shown again since
        if (panel_) panel_->orderOut();
    }));
}

void ThrowOriginMarker::bringToFront() {
    if (panel_ && panel_->isVisible()) panel_->orderFront();
}

}  // namespace qv
