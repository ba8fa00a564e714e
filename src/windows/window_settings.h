#pragma once
// The settings the window actions and the live drags read, taken afresh at every action and at the start
// of every drag.

#include <functional>
#include <set>
#include <string>

#include "platform/geometry.h"

namespace qv {

class AppSettings;

struct WindowSettings {
    bool windowGapsEnabled = false;
    double innerGap = 0;
    double outerGap = 0;
    double almostMaximizeWidthPercent = 0.8;
    double almostMaximizeHeightPercent = 0.8;
    double customResizeWidthPercent = 0.6;
    double customResizeHeightPercent = 0.6;
    bool adaptiveTilingEnabled = true;
    bool tileSizeCyclingEnabled = true;
    std::set<std::string> blacklistedBundleIDs;  // the excluded applications
    // The live drags.
    bool snapToEdgesEnabled = true;
    bool smartWindowSnapEnabled = true;
    bool windowTilingEnabled = true;
    bool coupledResizePreviewEnabled = true;

    // The gaps as they apply on a screen with the given visible frame: zero while gaps are off, and held
    // below half its shorter side (window_limits::usableGap) so that a stored gap of thousands of points
    // still leaves a window. Every action and drag reads its gaps through these two.
    double innerGapWithin(const Rect& visible) const;
    double outerGapWithin(const Rect& visible) const;

    // The settings model as it holds them now.
    static WindowSettings from(const AppSettings& settings);
};

using WindowSettingsSource = std::function<WindowSettings()>;

}  // namespace qv
