#include "settings/settings_snapshot.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "foundation/json_coding.h"

namespace qv {

using nlohmann::json;

json AppSettingsSnapshot::toJson() const {
    using json_coding::finite;
    json shortcuts = json::object();
    for (const auto& [name, combo] : keyboardShortcuts) shortcuts[name] = combo;
    json gestures = json::object();
    for (const auto& [name, action] : mouseGestureBindings) gestures[name] = action ? json(*action) : json(nullptr);
    return json{
        {"selectedModifierKeys", selectedModifierKeys},
        {"layoutPickerModifierKeys", layoutPickerModifierKeys},
        {"isEnabled", isEnabled},
        {"appearanceMode", appearanceMode},
        {"snapToEdgesEnabled", snapToEdgesEnabled},
        {"smartWindowSnapEnabled", smartWindowSnapEnabled},
        {"nativeResizeCouplingEnabled", nativeResizeCouplingEnabled},
        {"windowTilingEnabled", windowTilingEnabled},
        {"adaptiveTilingEnabled", adaptiveTilingEnabled},
        {"tileSizeCyclingEnabled", tileSizeCyclingEnabled},
        {"almostMaximizeWidthPercent", finite(almostMaximizeWidthPercent, "almostMaximizeWidthPercent")},
        {"almostMaximizeHeightPercent", finite(almostMaximizeHeightPercent, "almostMaximizeHeightPercent")},
        {"customResizeWidthPercent", finite(customResizeWidthPercent, "customResizeWidthPercent")},
        {"customResizeHeightPercent", finite(customResizeHeightPercent, "customResizeHeightPercent")},
        {"windowGapsEnabled", windowGapsEnabled},
        {"innerGap", finite(innerGap, "innerGap")},
        {"outerGap", finite(outerGap, "outerGap")},
        {"layoutPickerEnabled", layoutPickerEnabled},
        {"throwToZoneEnabled", throwToZoneEnabled},
        {"trackpadThrowToZoneEnabled", trackpadThrowToZoneEnabled},
        {"trackpadLayoutPickerEnabled", trackpadLayoutPickerEnabled},
        {"trackpadThrowToZoneTriggerMode", trackpadThrowToZoneTriggerMode},
        {"trackpadLayoutPickerTriggerMode", trackpadLayoutPickerTriggerMode},
        {"trackpadSwipeDownAction", trackpadSwipeDownAction},
        {"trackpadFourFingerSwipeDownAction", trackpadFourFingerSwipeDownAction},
        {"tabbingEnabled", tabbingEnabled},
        {"tabBarPosition", tabBarPosition},
        {"autoTabOnOverlap", autoTabOnOverlap},
        {"tileOnManualGroup", tileOnManualGroup},
        {"tabBarThickness", finite(tabBarThickness, "tabBarThickness")},
        {"tabYellowButtonBehavior", tabYellowButtonBehavior},
        {"tabDisbandPlacement", tabDisbandPlacement},
        {"excludedTabActions", excludedTabActions},
        {"keyboardShortcuts", std::move(shortcuts)},
        {"mouseGestureBindings", std::move(gestures)},
        {"blacklistedBundleIDs", blacklistedBundleIDs},
        {"isCrashReportingEnabled", isCrashReportingEnabled},
    };
}

namespace {

// Readers of one key: absent or null keeps the value already in `out` (the live one).
struct Reader {
    const json& j;

    const json* present(const char* key) const {
        if (!j.is_object()) return nullptr;
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return nullptr;
        return &*it;
    }
    void read(const char* key, bool& out) const {
        if (auto v = present(key)) out = json_coding::asBool(*v, key);
    }
    void read(const char* key, double& out) const {
        if (auto v = present(key)) out = json_coding::asDouble(*v, key);
    }
    void read(const char* key, std::string& out) const {
        if (auto v = present(key)) out = json_coding::asString(*v, key);
    }
    void read(const char* key, std::vector<std::string>& out) const {
        auto v = present(key);
        if (!v) return;
        if (!v->is_array()) throw DecodingError(std::string("Expected an array of strings for \"") + key + "\".");
        std::vector<std::string> values;
        for (const auto& e : *v) values.push_back(json_coding::asString(e, key));
        out = std::move(values);
    }
    void read(const char* key, std::map<std::string, KeyCombo>& out) const {
        auto v = present(key);
        if (!v) return;
        if (!v->is_object()) throw DecodingError(std::string("Expected an object for \"") + key + "\".");
        std::map<std::string, KeyCombo> values;
        for (const auto& [name, combo] : v->items()) values[name] = combo.get<KeyCombo>();
        out = std::move(values);
    }
    void read(const char* key, std::map<std::string, std::optional<std::string>>& out) const {
        auto v = present(key);
        if (!v) return;
        if (!v->is_object()) throw DecodingError(std::string("Expected an object for \"") + key + "\".");
        std::map<std::string, std::optional<std::string>> values;
        for (const auto& [name, action] : v->items()) {
            if (action.is_null()) values[name] = std::nullopt;
            else values[name] = json_coding::asString(action, key);
        }
        out = std::move(values);
    }
};

}  // namespace

AppSettingsSnapshot AppSettingsSnapshot::fromJson(const json& j, const AppSettings& live) {
    if (!j.is_object()) throw DecodingError("Expected an object for the settings.");
    AppSettingsSnapshot s = live.makeSnapshot();
    const Reader r{j};
    r.read("selectedModifierKeys", s.selectedModifierKeys);
    r.read("layoutPickerModifierKeys", s.layoutPickerModifierKeys);
    r.read("isEnabled", s.isEnabled);
    r.read("appearanceMode", s.appearanceMode);
    r.read("snapToEdgesEnabled", s.snapToEdgesEnabled);
    r.read("smartWindowSnapEnabled", s.smartWindowSnapEnabled);
    r.read("nativeResizeCouplingEnabled", s.nativeResizeCouplingEnabled);
    r.read("windowTilingEnabled", s.windowTilingEnabled);
    r.read("adaptiveTilingEnabled", s.adaptiveTilingEnabled);
    r.read("tileSizeCyclingEnabled", s.tileSizeCyclingEnabled);
    r.read("almostMaximizeWidthPercent", s.almostMaximizeWidthPercent);
    r.read("almostMaximizeHeightPercent", s.almostMaximizeHeightPercent);
    r.read("customResizeWidthPercent", s.customResizeWidthPercent);
    r.read("customResizeHeightPercent", s.customResizeHeightPercent);
    r.read("windowGapsEnabled", s.windowGapsEnabled);
    r.read("innerGap", s.innerGap);
    r.read("outerGap", s.outerGap);
    r.read("layoutPickerEnabled", s.layoutPickerEnabled);
    r.read("throwToZoneEnabled", s.throwToZoneEnabled);
    r.read("trackpadThrowToZoneEnabled", s.trackpadThrowToZoneEnabled);
    r.read("trackpadLayoutPickerEnabled", s.trackpadLayoutPickerEnabled);
    r.read("trackpadThrowToZoneTriggerMode", s.trackpadThrowToZoneTriggerMode);
    r.read("trackpadLayoutPickerTriggerMode", s.trackpadLayoutPickerTriggerMode);
    r.read("trackpadSwipeDownAction", s.trackpadSwipeDownAction);
    r.read("trackpadFourFingerSwipeDownAction", s.trackpadFourFingerSwipeDownAction);
    r.read("tabbingEnabled", s.tabbingEnabled);
    r.read("tabBarPosition", s.tabBarPosition);
    r.read("autoTabOnOverlap", s.autoTabOnOverlap);
    r.read("tileOnManualGroup", s.tileOnManualGroup);
    r.read("tabBarThickness", s.tabBarThickness);
    r.read("tabYellowButtonBehavior", s.tabYellowButtonBehavior);
    r.read("tabDisbandPlacement", s.tabDisbandPlacement);
    r.read("excludedTabActions", s.excludedTabActions);
    r.read("keyboardShortcuts", s.keyboardShortcuts);
    r.read("mouseGestureBindings", s.mouseGestureBindings);
    r.read("blacklistedBundleIDs", s.blacklistedBundleIDs);
    r.read("isCrashReportingEnabled", s.isCrashReportingEnabled);
    return s;
}

// ---- Between the snapshot and the live settings ---------------------------------------------------------

AppSettingsSnapshot AppSettings::makeSnapshot() const {
    AppSettingsSnapshot s;
    for (ModifierKey k : selectedModifierKeys_) s.selectedModifierKeys.emplace_back(rawValue(k));
    for (ModifierKey k : layoutPickerModifierKeys_) s.layoutPickerModifierKeys.emplace_back(rawValue(k));
    s.isEnabled = isEnabled_;
    s.appearanceMode = rawValue(appearanceMode_);
    s.snapToEdgesEnabled = snapToEdgesEnabled_;
    s.smartWindowSnapEnabled = smartWindowSnapEnabled_;
    s.nativeResizeCouplingEnabled = nativeResizeCouplingEnabled_;
    s.windowTilingEnabled = windowTilingEnabled_;
    s.adaptiveTilingEnabled = adaptiveTilingEnabled_;
    s.tileSizeCyclingEnabled = tileSizeCyclingEnabled_;
    s.almostMaximizeWidthPercent = almostMaximizeWidthPercent_;
    s.almostMaximizeHeightPercent = almostMaximizeHeightPercent_;
    s.customResizeWidthPercent = customResizeWidthPercent_;
    s.customResizeHeightPercent = customResizeHeightPercent_;
    s.windowGapsEnabled = windowGapsEnabled_;
    s.innerGap = innerGap_;
    s.outerGap = outerGap_;
    s.layoutPickerEnabled = layoutPickerEnabled_;
    s.throwToZoneEnabled = throwToZoneEnabled_;
    s.trackpadThrowToZoneEnabled = trackpadThrowToZoneEnabled_;
    s.trackpadLayoutPickerEnabled = trackpadLayoutPickerEnabled_;
    s.trackpadThrowToZoneTriggerMode = rawValue(trackpadThrowToZoneTriggerMode_);
    s.trackpadLayoutPickerTriggerMode = rawValue(trackpadLayoutPickerTriggerMode_);
    s.trackpadSwipeDownAction = trackpadSwipeDownAction_ ? rawValue(*trackpadSwipeDownAction_) : "";
    s.trackpadFourFingerSwipeDownAction =
        trackpadFourFingerSwipeDownAction_ ? rawValue(*trackpadFourFingerSwipeDownAction_) : "";
    s.tabbingEnabled = tabbingEnabled_;
    s.tabBarPosition = rawValue(tabBarPosition_);
    s.autoTabOnOverlap = autoTabOnOverlap_;
    s.tileOnManualGroup = tileOnManualGroup_;
    s.tabBarThickness = tabBarThickness_;
    s.tabYellowButtonBehavior = rawValue(tabYellowButtonBehavior_);
    s.tabDisbandPlacement = rawValue(tabDisbandPlacement_);
    s.excludedTabActions = excludedTabActions_;
    for (const auto& [action, combo] : keyboardShortcuts_) s.keyboardShortcuts[rawValue(action)] = combo;
    for (const auto& [gesture, action] : mouseGestureBindings_)
        s.mouseGestureBindings[rawValue(gesture)] = action ? std::optional<std::string>(rawValue(*action)) : std::nullopt;
    s.blacklistedBundleIDs = blacklistedBundleIDs_;
    s.isCrashReportingEnabled = isCrashReportingEnabled_;
    return s;
}

namespace {

// The known names among `names`; nothing when none is known (the option then keeps its value).
std::optional<std::set<ModifierKey>> knownModifierKeys(const std::vector<std::string>& names) {
    std::set<ModifierKey> keys;
    for (const auto& n : names)
        if (auto k = modifierKeyFromRaw(n)) keys.insert(*k);
    if (keys.empty()) return std::nullopt;
    return keys;
}

}  // namespace

void AppSettings::applySnapshot(const AppSettingsSnapshot& s, const std::vector<FavoriteLayoutRef>& favorites) {
    if (auto keys = knownModifierKeys(s.layoutPickerModifierKeys)) setLayoutPickerModifierKeys(*keys);
    if (auto keys = knownModifierKeys(s.selectedModifierKeys)) setSelectedModifierKeys(*keys);
    setIsEnabled(s.isEnabled);
    if (auto mode = appearanceModeFromRaw(s.appearanceMode)) setAppearanceMode(*mode);
    setIsCrashReportingEnabled(s.isCrashReportingEnabled);
    setSnapToEdgesEnabled(s.snapToEdgesEnabled);
    setSmartWindowSnapEnabled(s.smartWindowSnapEnabled);
    setNativeResizeCouplingEnabled(s.nativeResizeCouplingEnabled);
    setWindowTilingEnabled(s.windowTilingEnabled);
    setAdaptiveTilingEnabled(s.adaptiveTilingEnabled);
    setTileSizeCyclingEnabled(s.tileSizeCyclingEnabled);
    setAlmostMaximizeWidthPercent(s.almostMaximizeWidthPercent);
    setAlmostMaximizeHeightPercent(s.almostMaximizeHeightPercent);
    setCustomResizeWidthPercent(s.customResizeWidthPercent);
    setCustomResizeHeightPercent(s.customResizeHeightPercent);
    // The gap switch may fill in gaps, so the imported gaps come after it and win.
    setWindowGapsEnabled(s.windowGapsEnabled);
    setInnerGap(s.innerGap);
    setOuterGap(s.outerGap);
    setLayoutPickerEnabled(s.layoutPickerEnabled);
    setThrowToZoneEnabled(s.throwToZoneEnabled);
    setTrackpadThrowToZoneEnabled(s.trackpadThrowToZoneEnabled);
    setTrackpadLayoutPickerEnabled(s.trackpadLayoutPickerEnabled);
    if (auto mode = trackpadTriggerModeFromRaw(s.trackpadThrowToZoneTriggerMode)) setTrackpadThrowToZoneTriggerMode(*mode);
    if (auto mode = trackpadTriggerModeFromRaw(s.trackpadLayoutPickerTriggerMode)) setTrackpadLayoutPickerTriggerMode(*mode);
    setTrackpadSwipeDownAction(shortcutActionFromRaw(s.trackpadSwipeDownAction));
    setTrackpadFourFingerSwipeDownAction(shortcutActionFromRaw(s.trackpadFourFingerSwipeDownAction));
    setTabbingEnabled(s.tabbingEnabled);
    if (auto p = tabBarPositionFromRaw(s.tabBarPosition)) setTabBarPosition(*p);
    setAutoTabOnOverlap(s.autoTabOnOverlap);
    setTileOnManualGroup(s.tileOnManualGroup);
    setTabBarThickness(s.tabBarThickness);
    if (auto b = tabYellowButtonBehaviorFromRaw(s.tabYellowButtonBehavior)) setTabYellowButtonBehavior(*b);
    if (auto p = tabDisbandPlacementFromRaw(s.tabDisbandPlacement)) setTabDisbandPlacement(*p);

    std::vector<std::string> excluded;
    for (const auto& raw : s.excludedTabActions)
        if (shortcutActionFromRaw(raw)) excluded.push_back(raw);
    std::sort(excluded.begin(), excluded.end());
    setExcludedTabActions(std::move(excluded));

    setBlacklistedBundleIDs(s.blacklistedBundleIDs);

    GestureBindings bindings;
    for (const auto& [name, value] : s.mouseGestureBindings) {
        auto gesture = mouseGestureFromRaw(name);
        if (!gesture) continue;
        std::optional<ShortcutAction> action = value ? shortcutActionFromRaw(*value) : std::nullopt;
        if (action && !settings_loading::isGestureBindable(*action)) action = std::nullopt;
        bindings[*gesture] = action;
    }
    for (const auto& [gesture, action] : defaultMouseGestureBindings()) bindings.emplace(gesture, action);
    setMouseGestureBindings(std::move(bindings));

    std::vector<FavoriteLayoutRef> kept;
    for (const auto& f : favorites)
        if (f.kind != FavoriteLayoutRef::Kind::custom || customLayouts_.containsLayout(f.id)) kept.push_back(f);
    if (kept.empty())
        for (WindowLayout l : defaultFavoriteLayouts()) kept.push_back(FavoriteLayoutRef::builtin(l));
    setUnifiedFavorites(std::move(kept));

    // The whole map is replaced, not merged with the defaults. Each imported hot key passes the same repair as
    // a stored one, so a file cannot make a bare key a system-wide hot key.
    ShortcutMap shortcuts;
    for (const auto& [name, combo] : s.keyboardShortcuts) {
        auto action = shortcutActionFromRaw(name);
        if (!action) continue;
        if (auto repaired = settings_loading::repairedShortcut(*action, combo)) shortcuts[*action] = *repaired;
    }
    setKeyboardShortcuts(std::move(shortcuts));
}

}  // namespace qv
