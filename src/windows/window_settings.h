#pragma once
// The settings the window actions and the live drags read, taken afresh at every action and at the start
// of every drag.

#include <functional>
#include <set>
#include <string>

#include "platform/geometry.h"
#include "windows/window_gaps.h"

namespace qv {

class AppSettings;

struct WindowSettings {
    WindowGaps gaps;
    AlmostMaximizeFractions almostMaximize;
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

    // The settings model as it holds them now.
    static WindowSettings from(const AppSettings& settings);
};

using WindowSettingsSource = std::function<WindowSettings()>;

}  // namespace qv
