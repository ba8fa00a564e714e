// Reading the window actions' settings from the settings model.

#include "settings/app_settings.h"
#include "windows/window_settings.h"

namespace qv {

// Starts from a default-built WindowSettings and overwrites it value by value, so a field added to
// the struct but not copied here keeps its in-class default and ignores the model. The gaps and
// the almost-maximize fractions are derived by their own from functions.
WindowSettings WindowSettings::from(const AppSettings& s) {
    WindowSettings out;
    out.gaps = WindowGaps::from(s);
    out.almostMaximize = AlmostMaximizeFractions::from(s);
    out.customResizeWidthPercent = s.customResizeWidthPercent();
    out.customResizeHeightPercent = s.customResizeHeightPercent();
    out.adaptiveTilingEnabled = s.adaptiveTilingEnabled();
    out.tileSizeCyclingEnabled = s.tileSizeCyclingEnabled();
    out.blacklistedBundleIDs = s.blacklistSet();
    out.snapToEdgesEnabled = s.snapToEdgesEnabled();
    out.smartWindowSnapEnabled = s.smartWindowSnapEnabled();
    out.windowTilingEnabled = s.windowTilingEnabled();
    out.coupledResizePreviewEnabled = s.coupledResizePreviewEnabled();
    return out;
}

}  // namespace qv
