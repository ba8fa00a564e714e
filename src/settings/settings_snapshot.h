#pragma once
// A portable copy of the options the backup file carries: enumerations as raw-value strings, sets as
// string arrays, maps keyed by raw values. Applying one validates every value, so a damaged or hand-edited
// file never puts an unknown case into the settings.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/key_combo.h"

namespace qv {

class AppSettings;

struct AppSettingsSnapshot {
    std::vector<std::string> selectedModifierKeys;
    std::vector<std::string> layoutPickerModifierKeys;
    bool isEnabled = true;
    std::string appearanceMode;
    bool snapToEdgesEnabled = true;
    bool smartWindowSnapEnabled = true;
    bool nativeResizeCouplingEnabled = true;
    bool windowTilingEnabled = true;
    bool adaptiveTilingEnabled = true;
    bool tileSizeCyclingEnabled = true;
    double almostMaximizeWidthPercent = 0.8;
    double almostMaximizeHeightPercent = 0.8;
    double customResizeWidthPercent = 0.6;
    double customResizeHeightPercent = 0.6;
    bool windowGapsEnabled = false;
    double innerGap = 0;
    double outerGap = 0;
    bool layoutPickerEnabled = true;
    bool throwToZoneEnabled = true;
    bool trackpadThrowToZoneEnabled = true;
    bool trackpadLayoutPickerEnabled = true;
    std::string trackpadThrowToZoneTriggerMode;
    std::string trackpadLayoutPickerTriggerMode;
    std::string trackpadSwipeDownAction;            // "" for no action
    std::string trackpadFourFingerSwipeDownAction;  // "" for no action
    bool tabbingEnabled = true;
    std::string tabBarPosition;
    bool autoTabOnOverlap = true;
    bool tileOnManualGroup = true;
    double tabBarThickness = 28;
    std::string tabYellowButtonBehavior;
    std::string tabDisbandPlacement;
    std::vector<std::string> excludedTabActions;
    std::map<std::string, KeyCombo> keyboardShortcuts;
    std::map<std::string, std::optional<std::string>> mouseGestureBindings;  // nothing: no action
    std::vector<std::string> blacklistedBundleIDs;
    bool isCrashReportingEnabled = false;

    friend bool operator==(const AppSettingsSnapshot&, const AppSettingsSnapshot&) = default;

    // All 37 keys, always (a swipe without action as "", a gesture without action as null). Throws
    // `EncodingError` for a number that is not finite.
    nlohmann::json toJson() const;
    // Lenient key by key: a key that is absent or null takes the value `live` holds now; a value of the
    // wrong JSON type throws `DecodingError`; unknown keys are ignored.
    static AppSettingsSnapshot fromJson(const nlohmann::json& json, const AppSettings& live);
};

}  // namespace qv
