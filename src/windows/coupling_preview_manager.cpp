/*
 * Shows the lines where windows meet as soft-ended bars in a single overlay panel that encloses
 * them. show() converts the lines from screen units into bar frames in panel points, render()
 * turns the frames not marked hidden into a display list, and the fader brings the panel in or
 * out. Showing new lines and hiding both raise fadeGeneration_, so the end of an overtaken
 * fade-out leaves the panel alone.
 */
#include "windows/coupling_preview_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/program_wide.h"
#include "windows/overlay_style.h"

namespace qv {

CouplingPreviewManager::CouplingPreviewManager(PanelFactory& panels, RunLoop& runLoop, const Appearance* appearance)
    : panels_(panels), appearance_(appearance), fader_(runLoop) {}

CouplingPreviewManager::~CouplingPreviewManager() = default;

CouplingPreviewManager& CouplingPreviewManager::shared() {
    return ProgramWide<CouplingPreviewManager>::get("CouplingPreviewManager");
}

// Made on first use and kept from then on; hiding only orders it out.
Panel& CouplingPreviewManager::panel() {
    if (!overlayPanel_) {
        overlayPanel_ = panels_.makePanel(overlay_style::overlayPanelStyle(kPanelIdentifier, false));
        overlayPanel_->setFrame(Rect::zero(), false);
    }
    return *overlayPanel_;
}

// Takes the smaller and larger of both ends, so the direction of a line does not matter. A single
// vertical line spans no width of its own; the margin is what gives its panel room for the bar and
// shadow.
Rect CouplingPreviewManager::boundingFrame(const std::vector<CouplingLine>& lines, double scale) {
    if (lines.empty()) return Rect::zero();
    double minX = std::min(lines.front().start.x, lines.front().end.x);
    double minY = std::min(lines.front().start.y, lines.front().end.y);
    double maxX = std::max(lines.front().start.x, lines.front().end.x);
    double maxY = std::max(lines.front().start.y, lines.front().end.y);
    for (const CouplingLine& l : lines) {
        minX = std::min({minX, l.start.x, l.end.x});
        minY = std::min({minY, l.start.y, l.end.y});
        maxX = std::max({maxX, l.start.x, l.end.x});
        maxY = std::max({maxY, l.start.y, l.end.y});
    }
    // The lines are in screen units and the margin in points, hence the factor.
    const double margin = kBoundsMargin * scale;
    minX -= margin;
    minY -= margin;
    maxX += margin;
    maxY += margin;
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

// The pool only grows, and entries beyond the current lines are marked hidden instead of removed.
void CouplingPreviewManager::ensureLineViews(size_t count) {
    while (lineViews_.size() < count) lineViews_.push_back(LineView{});
}

void CouplingPreviewManager::hideLineViews() {
    for (LineView& v : lineViews_) v.hidden = true;
}

void CouplingPreviewManager::show(const std::vector<CouplingLine>& lines) {
    if (lines.empty()) {
        if (isVisible_) hide();
        return;
    }
    // The same lines again leave the panel and a running fade-in untouched.
    if (isVisible_ && lines == activeLines_) return;

    ++fadeGeneration_;
    activeLines_ = lines;
    // The lines lie where the windows meet on the screen; the bars, their shadows and the margin around
    // them are as large as the desktop's own windows draw on that screen, and the bars count its points.
    const Rect around = boundingFrame(lines);
    // The scale depends on the screen under the lines, and the margin depends on the scale, so the
    // box is computed twice. The margin is equal on all sides, so the centre used here is the same
    // for both.
    const double s = panels_.contentScaleAt(Point{around.midX(), around.midY()});
    const Rect B = boundingFrame(lines, s);
    Panel& p = panel();
    p.setContentScale(s);
    p.setFrame(B, false);
    ensureLineViews(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const CouplingLine& l = lines[i];
        LineView& v = lineViews_[i];
        // Frames are relative to the box and divided by the scale: with s = 2 and the box's left
        // edge at 280, a line at x = 300 from y = 200 to 500 is centred on 10 and is 150 long.
        // Half the thickness is taken off to centre the bar on the line.
        if (l.isVertical) {
            v.frame =
                Rect((l.start.x - B.origin.x) / s - kBarThickness / 2, (std::min(l.start.y, l.end.y) - B.origin.y) / s,
                     kBarThickness, std::fabs(l.end.y - l.start.y) / s);
        } else {
            v.frame =
                Rect((std::min(l.start.x, l.end.x) - B.origin.x) / s, (l.start.y - B.origin.y) / s - kBarThickness / 2,
                     std::fabs(l.end.x - l.start.x) / s, kBarThickness);
        }
        v.isVertical = l.isVertical;
        v.hidden = false;
    }
    for (size_t i = lines.size(); i < lineViews_.size(); ++i) lineViews_[i].hidden = true;
    render();

    // A panel already shown just takes the new frame and content. One that is fading out counts as
    // not visible, so it starts again from zero.
    if (!isVisible_) {
        isVisible_ = true;
        p.setAlpha(0);
        p.orderFront();
        fader_.animateAlpha(p, 1.0, kFadeInDuration, PanelFader::Timing::easeOut);
    }
}

void CouplingPreviewManager::hide() {
    if (!isVisible_) return;
    isVisible_ = false;
    activeLines_.clear();
    // If this fade gets generation 5 and show() raises the counter to 6 before it ends, the
    // completion sees the difference and leaves the panel on screen.
    const int generation = ++fadeGeneration_;
    fader_.animateAlpha(panel(), 0.0, kFadeOutDuration, PanelFader::Timing::easeIn, scope_.bind([this, generation] {
        // Lines shown (or hidden at once) since this fade began own the panel now.
        if (fadeGeneration_ != generation) return;
        if (overlayPanel_) overlayPanel_->orderOut();
        hideLineViews();
        render();
    }));
}

// Does not check isVisible_, which is already false during a fade-out, so it also cuts such a fade
// short.
void CouplingPreviewManager::hideImmediately() {
    ++fadeGeneration_;
    isVisible_ = false;
    activeLines_.clear();
    Panel& p = panel();
    // Stops a running fade where it is; its completion finds the generation moved on.
    if (fader_.isAnimating(p)) fader_.animateAlpha(p, 0.0, 0.0, PanelFader::Timing::linear);
    p.setAlpha(0);
    p.orderOut();
    hideLineViews();
    render();
}

Color CouplingPreviewManager::lineColor() const {
    if (overlay_style::isDark(std::nullopt, appearance_)) return Color::rgba(0.65, 0.7, 0.8, 0.92);
    return overlay_style::withAlpha(overlay_style::accent(), 0.92);
}

void CouplingPreviewManager::render() {
    if (!overlayPanel_) return;
    // Needed for the flip below: in a panel 100 high, a frame at y = 20 with height 30 starts 100
    // - 20 - 30 = 50 from the top.
    const double panelHeight = overlayPanel_->contentSize().height;
    const Color c = lineColor();
    // The same colour at zero alpha, so the ends fade without drifting towards another hue.
    const Color clear = overlay_style::withAlpha(c, 0);
    DisplayList list;
    for (const LineView& v : lineViews_) {
        if (v.hidden) continue;
        // Views are laid out from the panel's bottom-left corner; the display list runs from its top-left.
        const Rect r(v.frame.origin.x, panelHeight - v.frame.origin.y - v.frame.height(), v.frame.width(),
                     v.frame.height());
        overlay_style::appendShadow(list, r, kCornerRadius, kShadowRadius, Color::rgba(0, 0, 0, 0.6));

        // The bar as three strokes along its axis: fading in, solid, fading out.
        const Point a = v.isVertical ? Point{r.midX(), r.minY()} : Point{r.minX(), r.midY()};
        const double length = v.isVertical ? r.height() : r.width();
        auto along = [&](double fraction) {
            return v.isVertical ? Point{a.x, a.y + length * fraction} : Point{a.x + length * fraction, a.y};
        };
        // Fractions of the bar's length. The solid middle runs from kEndFade to 1 - kEndFade, so
        // kEndFade has to stay below 0.5 for it to have any length.
        const double stops[4] = {0, kEndFade, 1 - kEndFade, 1};
        const Color from[3] = {clear, c, c};
        const Color to[3] = {c, c, clear};
        for (int i = 0; i < 3; ++i) {
            const Point p0 = along(stops[i]), p1 = along(stops[i + 1]);
            DrawCommand bar;
            bar.kind = DrawCommand::Kind::line;
            // For a line the rectangle holds the start point and the extent to the end point;
            // along the bar's axis one of the two extents is zero.
            bar.rect = Rect(p0, Size{p1.x - p0.x, p1.y - p0.y});
            bar.lineWidth = kBarThickness;
            bar.color = from[i];
            bar.secondColor = to[i];
            list.push_back(bar);
        }
    }
    // With all views hidden the list is empty, which clears the panel.
    overlayPanel_->setContent(std::move(list));
}

}  // namespace qv
