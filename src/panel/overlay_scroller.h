#pragma once
// The scroll indicator of a section's chamber, drawn over its content the way overlay scrollers are: a thin
// knob along the trailing edge that shows while the content scrolls and while the pointer is over the
// chamber, widens on a faint track while the pointer is over its strip or drags it, and fades out after a
// short idle. Time is the run loop's media time, handed in by the caller.

#include <optional>

#include "panel/theme_palette.h"
#include "platform/geometry.h"
#include "platform/panels.h"

namespace qv::panel {

struct OverlayScrollerGeometry {
    Rect track;  // the strip the knob runs in
    Rect knob;
};

// Where the knob stands for a visible area `visible` over content `contentHeight` tall scrolled by `offset`
// (held to the content); none when there is nothing to scroll (the content at most 0.5 pt taller).
std::optional<OverlayScrollerGeometry> overlayScrollerGeometry(const Rect& visible, double contentHeight, double offset,
                                                               bool wide);

// The offset that puts the knob's top at `knobTop` (dragging it), held to [0, maxScroll].
double overlayScrollerOffsetForKnobTop(const OverlayScrollerGeometry& geometry, double knobTop, double maxScroll);

// The offset (from the top of the content) that shows an item lying from `itemTop` for `itemHeight` (content
// coordinates) in a visible area `visibleHeight` tall now scrolled by `offset`, moving as little as it can:
// an item cut at the top or above comes to the top, one cut at the bottom or below to the bottom, one
// taller than the area to the top.
double scrollOffsetToReveal(double offset, double visibleHeight, double itemTop, double itemHeight);

class OverlayScroller {
public:
    static constexpr double kHold = 0.8;     // seconds fully shown after the last activity
    static constexpr double kFade = 0.3;     // then fading out over this
    static constexpr double kWidth = 6;      // the knob
    static constexpr double kWideWidth = 8;  // the knob under the pointer or dragged
    static constexpr double kEdgeInset = 2;  // from the trailing edge
    static constexpr double kEndInset = 3;   // from the top and bottom
    static constexpr double kMinKnob = 20;   // the shortest knob, however long the content
    static constexpr double kWakeSlack = 0.05;
    static constexpr double kInvisible = 1.0 / 512;  // below half a step of an 8-bit alpha
    // The trailing strip that widens the knob under the pointer and takes its clicks.
    static constexpr double kStrip = kEdgeInset + kWideWidth;

    // The content moved.
    void scrolled(double now);
    // Where the pointer is: over the chamber at all, and over the scroller's strip.
    void setPointer(bool overChamber, bool overStrip, double now);
    bool isPointerOverChamber() const { return overChamber_; }
    bool isPointerOverStrip() const { return overStrip_; }
    void beginDrag(double now);
    void endDrag(double now);
    bool isDragging() const { return dragging_; }
    // The knob is drawn wide (under the pointer on its strip, or dragged).
    bool isWide() const { return dragging_ || overStrip_; }

    // How far the scroller shows now, from 0 (hidden) to 1.
    double opacity(double now) const;
    // Fading out now (the only time the scroller changes without an event).
    bool isAnimating(double now) const;
    // When the fade begins; none while something holds the scroller shown, or before any activity.
    std::optional<double> fadeStart() const;

    // Draws the scroller of a chamber showing `visible` (see `overlayScrollerGeometry`) at `fade` times its
    // own opacity.
    void draw(DisplayList& out, const Rect& visible, double contentHeight, double offset, const ThemeEnvironment& env,
              double now, double fade) const;

private:
    bool held() const { return overChamber_ || dragging_; }

    std::optional<double> lastActivity_;
    bool overChamber_ = false;
    bool overStrip_ = false;
    bool dragging_ = false;
};

}  // namespace qv::panel
