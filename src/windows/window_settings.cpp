// Reading the window actions' settings from the settings model.

#include "settings/app_settings.h"
#include "windows/window_settings.h"
#include "windows/window_frame_limits.h"

namespace qv {

double WindowSettings::innerGapWithin(const Rect& visible) const {
    return windowGapsEnabled ? window_limits::usableGap(innerGap, visible) : 0;
}

double WindowSettings::outerGapWithin(const Rect& visible) const {
    return windowGapsEnabled ? window_limits::usableGap(outerGap, visible) : 0;
}

WindowSettings WindowSettings::from(const AppSettings& s) {
    WindowSettings out;
    out.windowGapsEnabled = s.windowGapsEnabled();
    out.innerGap = s.innerGap();
    out.outerGap = s.outerGap();
    out.almostMaximizeWidthPercent = s.almostMaximizeWidthPercent();
    out.almostMaximizeHeightPercent = s.almostMaximizeHeightPercent();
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
