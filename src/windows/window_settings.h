#pragma once
// The settings the window actions and the live drags read, taken afresh at every action and at the start
// of every drag.

#include <functional>
#include <set>
#include <string>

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

    // The gaps as they apply: zero while gaps are off.
    double activeInnerGap() const { return windowGapsEnabled ? innerGap : 0; }
    double activeOuterGap() const { return windowGapsEnabled ? outerGap : 0; }

    // The settings model as it holds them now.
    static WindowSettings from(const AppSettings& settings);
};

using WindowSettingsSource = std::function<WindowSettings()>;

}  // namespace qv
