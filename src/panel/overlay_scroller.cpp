/*
 * Places, fades and draws a chamber's scroll indicator. The free functions hold no state: one
 * turns a scroll offset into a knob position, one inverts that for a drag, and one picks the
 * offset that reveals an item. The class stores only the last activity time and the pointer and
 * drag flags, from which opacity and width follow at the `now` passed in. No timer runs here, so
 * `fadeStart` and `isAnimating` tell when a redraw is due.
 */
#include "panel/overlay_scroller.h"

#include <algorithm>
#include <cmath>

#include "panel/row_drawing.h"

namespace qv::panel {

std::optional<OverlayScrollerGeometry> overlayScrollerGeometry(const Rect& visible, double contentHeight, double offset,
                                                               bool wide) {
    const double maxScroll = contentHeight - visible.height();
    // The negated comparison also turns away a NaN height. An area no taller than both end insets
    // would leave no track.
    if (!(maxScroll > 0.5) || visible.height() <= 2 * OverlayScroller::kEndInset) return std::nullopt;
    const double width = wide ? OverlayScroller::kWideWidth : OverlayScroller::kWidth;
    OverlayScrollerGeometry g;
    g.track = Rect(visible.maxX() - OverlayScroller::kEdgeInset - width, visible.minY() + OverlayScroller::kEndInset,
                   width, visible.height() - 2 * OverlayScroller::kEndInset);
    // A 200 pt area over 800 pt of content has a 194 pt track and a 48.5 pt knob. The track's
    // height is the outer bound, so it wins over the minimum knob on a very short track.
    const double length = std::min(
        g.track.height(), std::max(OverlayScroller::kMinKnob, g.track.height() * visible.height() / contentHeight));
    const double t = std::isfinite(offset) ? std::clamp(offset / maxScroll, 0.0, 1.0) : 0.0;
    g.knob = Rect(g.track.minX(), g.track.minY() + (g.track.height() - length) * t, width, length);
    return g;
}

double overlayScrollerOffsetForKnobTop(const OverlayScrollerGeometry& g, double knobTop, double maxScroll) {
    const double travel = g.track.height() - g.knob.height();
    // A knob that fills its track has no travel to divide by.
    if (travel <= 0 || !std::isfinite(knobTop)) return 0;
    return std::clamp((knobTop - g.track.minY()) / travel, 0.0, 1.0) * maxScroll;
}

double scrollOffsetToReveal(double offset, double visibleHeight, double itemTop, double itemHeight) {
    const double itemBottom = itemTop + itemHeight;
    // Tested first, so an item taller than the area shows its top even when its bottom is cut too.
    if (itemTop < offset || itemHeight >= visibleHeight) return itemTop;
    // With offset 100 and 200 pt visible, an item from 290 to 330 gives 130.
    if (itemBottom > offset + visibleHeight) return itemBottom - visibleHeight;
    return offset;
}

void OverlayScroller::scrolled(double now) { lastActivity_ = now; }

void OverlayScroller::setPointer(bool overChamber, bool overStrip, double now) {
    overStrip = overStrip && overChamber;
    if (overChamber == overChamber_ && overStrip == overStrip_) return;
    // Entering shows the scroller; leaving starts the hold and fade from there.
    if (overChamber != overChamber_) lastActivity_ = now;
    overChamber_ = overChamber;
    overStrip_ = overStrip;
}

void OverlayScroller::beginDrag(double now) {
    dragging_ = true;
    lastActivity_ = now;
}

void OverlayScroller::endDrag(double now) {
    // Without a drag the activity time must stay as it is, or a hidden scroller would show again.
    if (!dragging_) return;
    dragging_ = false;
    lastActivity_ = now;
}

double OverlayScroller::opacity(double now) const {
    if (held()) return 1;
    if (!lastActivity_) return 0;
    const double since = now - *lastActivity_;
    if (since <= kHold) return 1;
    // Halfway through the fade, 0.95 s after the activity, this gives 0.5.
    return std::clamp(1 - (since - kHold) / kFade, 0.0, 1.0);
}

bool OverlayScroller::isAnimating(double now) const {
    if (held() || !lastActivity_) return false;
    const double since = now - *lastActivity_;
    // From a little before the hold ends: a timer set for the fade's start may fire early (or the
    // difference of two clock readings come out a hair short), and the fade must not be missed.
    return since >= kHold - kWakeSlack && since < kHold + kFade;
}

std::optional<double> OverlayScroller::fadeStart() const {
    // Leaving the chamber and ending a drag both restamp the activity, so the hold counts from the
    // release.
    if (held() || !lastActivity_) return std::nullopt;
    return *lastActivity_ + kHold;
}

void OverlayScroller::draw(DisplayList& out, const Rect& visible, double contentHeight, double offset,
                           const ThemeEnvironment& env, double now, double fade) const {
    const double shown = opacity(now) * fade;
    if (shown < kInvisible) return;
    const auto g = overlayScrollerGeometry(visible, contentHeight, offset, isWide());
    if (!g) return;
    const bool dark = env.dark();
    const bool strong = env.scheme.increasedContrast;
    if (isWide()) {
        const ThemeColor track =
            dark ? ThemeColor::white(strong ? 0.16 : 0.08) : ThemeColor::black(strong ? 0.1 : 0.05);
        // Pushed before the knob so that the knob lies over it.
        out.push_back(fillCommand(g->track, g->track.width() / 2, track, shown));
    }
    const ThemeColor knob = dark ? ThemeColor::white(strong ? 0.75 : 0.5) : ThemeColor::black(strong ? 0.7 : 0.45);
    out.push_back(fillCommand(g->knob, g->knob.width() / 2, knob, shown));
}

}  // namespace qv::panel
