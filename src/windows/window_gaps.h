#pragma once
// The spacing settings every placement reads: the window gaps and the almost-maximize size. Throwing,
// tiling, layouts, tab groups and workspaces take them from here, so they agree on what "gaps off" means.

#include "platform/geometry.h"
#include "settings/window_size_defaults.h"

namespace qv {

class AppSettings;

struct WindowGaps {
    bool enabled = false;
    double inner = 0;  // between neighbouring windows
    double outer = 0;  // between a window and the visible frame's edge

    // The gaps as stored, or 0 while gaps are off.
    double activeInner() const { return enabled ? inner : 0; }
    double activeOuter() const { return enabled ? outer : 0; }
    // As they apply on a screen with the given visible frame: also held below half its shorter side
    // (window_limits::usableGap), so that a stored gap of thousands of points still leaves a window.
    double innerWithin(const Rect& visible) const;
    double outerWithin(const Rect& visible) const;

    static WindowGaps from(const AppSettings& settings);
    bool operator==(const WindowGaps&) const = default;
};

// The almost-maximize fractions of the visible frame, and the one place the almost-maximized frame is cut:
// the action, the throw's preview, the automatic layout of a single window and a tab group's action.
struct AlmostMaximizeFractions {
    double width = kDefaultAlmostMaximizeFraction;
    double height = kDefaultAlmostMaximizeFraction;

    enum class Rounding {
        none,         // the size and origin as the fractions give them
        wholePoints,  // size and offset rounded down to whole points, as the tile zones are cut
    };
    // The fractions of `visible`'s width and height (each held to what a window can take,
    // window_limits::usableFraction), centred in it.
    Rect frameIn(const Rect& visible, Rounding rounding = Rounding::none) const;

    static AlmostMaximizeFractions from(const AppSettings& settings);
    bool operator==(const AlmostMaximizeFractions&) const = default;
};

}  // namespace qv
