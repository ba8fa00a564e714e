/*
 * Stores each new value before calling its hook, so a host's override already reads it through the
 * getters. Setters that compare first stay silent on an equal value.
 */
#include "platform/panel_state.h"

#include <algorithm>
#include <utility>

namespace qv {

// Level, mouse handling and shadow are copied out of the style and later change only there; a new
// title goes into the style itself.
PanelState::PanelState(const PanelStyle& style)
    : style_(style), level_(style.level), ignoresMouse_(style.ignoresMouseEvents), hasShadow_(style.hasShadow) {}

void PanelState::setFrame(const Rect& screenFrame, bool display) {
    frame_ = screenFrame.standardized();
    frameChanged(display);
}

bool PanelState::followPointer(Point at, bool released) {
    if (!pointerMoveFrom_) return false;
    const Point from = *pointerMoveFrom_;
    // Cleared only after the copy above, so the release still moves the window once and later
    // events return false.
    if (released) pointerMoveFrom_.reset();
    // The panel's points run down from its top, the screen's coordinates up from the bottom.
    const double s = contentScale_;
    const Rect f = frame_;
    // At scale 2, pressed at (10, 10), a drag at (13, 14) shifts the frame 6 right and 8 down.
    setFrame(Rect(f.minX() + (at.x - from.x) * s, f.minY() - (at.y - from.y) * s, f.width(), f.height()));
    return true;
}

void PanelState::setLevel(int level) {
    level_ = level;
    levelChanged();
}

void PanelState::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    alphaChanged();
}

void PanelState::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_) return;
    ignoresMouse_ = ignores;
    mouseHandlingChanged();
}

void PanelState::setHasShadow(bool shadow) {
    hasShadow_ = shadow;
    shadowChanged();
}

void PanelState::setTitle(const std::string& title) {
    if (title == style_.title) return;
    std::string old = std::exchange(style_.title, title);
    titleChanged(old);
}

void PanelState::setContentScale(double scale) {
    // Written as a negation so that NaN is refused too.
    if (!(scale > 0) || scale == contentScale_) return;
    contentScale_ = scale;
    contentScaleChanged();
}

void PanelState::setContent(DisplayList content) {
    content_ = std::move(content);
    contentChanged();
}

void PanelState::setBackdrop(const std::optional<PanelBackdrop>& backdrop) {
    if (backdrop == backdrop_) return;
    backdrop_ = backdrop;
    backdropChanged();
}

}  // namespace qv
