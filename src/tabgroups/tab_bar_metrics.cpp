/*
 * Derives the size of each control from the bar's thickness, either through a clamped scale
 * rounded to whole points or by taking a fixed margin off the thickness.
 */
#include "tabgroups/tab_bar_metrics.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {
// Halves away from zero, as the bar's sizes are specified.
double roundHalfAway(double v) { return std::round(v); }
}  // namespace

// The scale stops following below 16.8 and above 50.4 points: a thickness of 56 gives 1.8, not 2.
double TabBarMetrics::scale() const { return std::min(std::max(thickness_ / kDefaultThickness, 0.6), 1.8); }

double TabBarMetrics::trafficLightDiameter() const { return std::max(roundHalfAway(12 * scale()), 9.0); }

double TabBarMetrics::barButtonSide(TabBarPosition position) const {
    // The floor applies before the vertical trim, so a 20-point bar gives 18 when horizontal and
    // 14 when vertical.
    const double side = std::max(thickness_ - 4, 18.0);
    return isHorizontal(position) ? side : side - 4;
}

double TabBarMetrics::barIconSize(TabBarPosition position) const {
    const double size = roundHalfAway(13 * scale());
    return isHorizontal(position) ? size : size - 1;
}

double TabBarMetrics::pillHeight() const { return std::max(thickness_ - 6, 18.0); }
double TabBarMetrics::pillVerticalPadding() const { return std::max(roundHalfAway(4 * scale()), 2.0); }
double TabBarMetrics::appIconSide() const { return roundHalfAway(16 * scale()); }
double TabBarMetrics::titleFontSize() const { return roundHalfAway(12 * scale()); }
double TabBarMetrics::closeGlyphSize() const { return roundHalfAway(9 * scale()); }
double TabBarMetrics::closeButtonSide() const { return roundHalfAway(14 * scale()); }

}  // namespace qv
