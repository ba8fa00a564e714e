#include "settings/settings_dump.h"

#include <algorithm>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/user_defaults.h"
#include "settings/app_settings.h"

namespace qv {

using nlohmann::json;
using namespace settings_keys;
namespace L = settings_loading;

namespace {

json sortedNames(const std::set<ModifierKey>& keys) {
    std::vector<std::string> names;
    for (ModifierKey k : keys) names.emplace_back(rawValue(k));
    std::sort(names.begin(), names.end());
    return names;
}

json actionOrEmpty(const std::optional<ShortcutAction>& a) { return a ? rawValue(*a) : ""; }

struct Option {
    std::function<json(const AppSettings&)> dump;
    // Assigns what the loading rule makes of the raw values in `d`.
    std::function<void(AppSettings&, const UserDefaults& d)> assign;
};

Option boolOption(bool (AppSettings::*get)() const, void (AppSettings::*set)(bool), const char* key, bool fallback) {
    return {[get](const AppSettings& s) { return json((s.*get)()); },
            [set, key, fallback](AppSettings& s, const UserDefaults& d) { (s.*set)(L::boolean(d, key, fallback)); }};
}

Option numberOption(double (AppSettings::*get)() const, void (AppSettings::*set)(double), const char* key,
                    double fallback) {
    return {[get](const AppSettings& s) { return json((s.*get)()); },
            [set, key, fallback](AppSettings& s, const UserDefaults& d) { (s.*set)(L::number(d, key, fallback)); }};
}

const std::map<std::string, Option>& options() {
    using S = AppSettings;
    static const std::map<std::string, Option> table = {
        {kSelectedModifierKeys,
         {[](const S& s) { return sortedNames(s.selectedModifierKeys()); },
          [](S& s, const UserDefaults& d) {
              s.setSelectedModifierKeys(L::modifierKeys(d, kSelectedModifierKeys, {ModifierKey::option}));
          }}},
        {kIsEnabled, boolOption(&S::isEnabled, &S::setIsEnabled, kIsEnabled, true)},
        {kAppearanceMode,
         {[](const S& s) { return json(rawValue(s.appearanceMode())); },
          [](S& s, const UserDefaults& d) { s.setAppearanceMode(L::appearanceMode(d)); }}},
        {kIsCrashReportingEnabled,
         boolOption(&S::isCrashReportingEnabled, &S::setIsCrashReportingEnabled, kIsCrashReportingEnabled, false)},
        {kHasCompletedOnboarding,
         boolOption(&S::hasCompletedOnboarding, &S::setHasCompletedOnboarding, kHasCompletedOnboarding, false)},
        {kBlacklistedBundleIDs,
         {[](const S& s) { return json(s.blacklistedBundleIDs()); },
          [](S& s, const UserDefaults& d) { s.setBlacklistedBundleIDs(L::blacklistedBundleIDs(d)); }}},
        {kExcludedTabActions,
         {[](const S& s) { return json(s.excludedTabActions()); },
          [](S& s, const UserDefaults& d) { s.setExcludedTabActions(L::excludedTabActions(d)); }}},
        {kSnapToEdgesEnabled, boolOption(&S::snapToEdgesEnabled, &S::setSnapToEdgesEnabled, kSnapToEdgesEnabled, true)},
        {kSmartWindowSnapEnabled,
         boolOption(&S::smartWindowSnapEnabled, &S::setSmartWindowSnapEnabled, kSmartWindowSnapEnabled, true)},
        {kCoupledResizePreviewEnabled, boolOption(&S::coupledResizePreviewEnabled, &S::setCoupledResizePreviewEnabled,
                                                  kCoupledResizePreviewEnabled, true)},
        {kNativeResizeCouplingEnabled, boolOption(&S::nativeResizeCouplingEnabled, &S::setNativeResizeCouplingEnabled,
                                                  kNativeResizeCouplingEnabled, true)},
        {kWindowTilingEnabled, boolOption(&S::windowTilingEnabled, &S::setWindowTilingEnabled, kWindowTilingEnabled, true)},
        {kAdaptiveTilingEnabled,
         boolOption(&S::adaptiveTilingEnabled, &S::setAdaptiveTilingEnabled, kAdaptiveTilingEnabled, true)},
        {kTileSizeCyclingEnabled,
         boolOption(&S::tileSizeCyclingEnabled, &S::setTileSizeCyclingEnabled, kTileSizeCyclingEnabled, true)},
        {kAlmostMaximizeWidthPercent, numberOption(&S::almostMaximizeWidthPercent, &S::setAlmostMaximizeWidthPercent,
                                                   kAlmostMaximizeWidthPercent, 0.8)},
        {kAlmostMaximizeHeightPercent, numberOption(&S::almostMaximizeHeightPercent, &S::setAlmostMaximizeHeightPercent,
                                                    kAlmostMaximizeHeightPercent, 0.8)},
        {kAlmostMaximizeSettingsExpanded,
         boolOption(&S::almostMaximizeSettingsExpanded, &S::setAlmostMaximizeSettingsExpanded,
                    kAlmostMaximizeSettingsExpanded, false)},
        {kCustomResizeWidthPercent, numberOption(&S::customResizeWidthPercent, &S::setCustomResizeWidthPercent,
                                                 kCustomResizeWidthPercent, 0.6)},
        {kCustomResizeHeightPercent, numberOption(&S::customResizeHeightPercent, &S::setCustomResizeHeightPercent,
                                                  kCustomResizeHeightPercent, 0.6)},
        {kCustomResizeSettingsExpanded, boolOption(&S::customResizeSettingsExpanded, &S::setCustomResizeSettingsExpanded,
                                                   kCustomResizeSettingsExpanded, false)},
        {kWindowGapsEnabled, boolOption(&S::windowGapsEnabled, &S::setWindowGapsEnabled, kWindowGapsEnabled, false)},
        {kInnerGap, numberOption(&S::innerGap, &S::setInnerGap, kInnerGap, 0)},
        {kOuterGap, numberOption(&S::outerGap, &S::setOuterGap, kOuterGap, 0)},
        {kLayoutPickerEnabled, boolOption(&S::layoutPickerEnabled, &S::setLayoutPickerEnabled, kLayoutPickerEnabled, true)},
        {kThrowToZoneEnabled, boolOption(&S::throwToZoneEnabled, &S::setThrowToZoneEnabled, kThrowToZoneEnabled, true)},
        {kTrackpadThrowToZoneEnabled, boolOption(&S::trackpadThrowToZoneEnabled, &S::setTrackpadThrowToZoneEnabled,
                                                 kTrackpadThrowToZoneEnabled, true)},
        {kTrackpadLayoutPickerEnabled, boolOption(&S::trackpadLayoutPickerEnabled, &S::setTrackpadLayoutPickerEnabled,
                                                  kTrackpadLayoutPickerEnabled, true)},
        {kTrackpadSwipeDownAction,
         {[](const S& s) { return actionOrEmpty(s.trackpadSwipeDownAction()); },
          [](S& s, const UserDefaults& d) { s.setTrackpadSwipeDownAction(L::trackpadSwipeDownAction(d)); }}},
        {kTrackpadFourFingerSwipeDownAction,
         {[](const S& s) { return actionOrEmpty(s.trackpadFourFingerSwipeDownAction()); },
          [](S& s, const UserDefaults& d) {
              s.setTrackpadFourFingerSwipeDownAction(L::trackpadFourFingerSwipeDownAction(d));
          }}},
        {kTrackpadThrowToZoneTriggerMode,
         {[](const S& s) { return json(rawValue(s.trackpadThrowToZoneTriggerMode())); },
          [](S& s, const UserDefaults& d) {
              s.setTrackpadThrowToZoneTriggerMode(L::triggerMode(d, kTrackpadThrowToZoneTriggerMode));
          }}},
        {kTrackpadLayoutPickerTriggerMode,
         {[](const S& s) { return json(rawValue(s.trackpadLayoutPickerTriggerMode())); },
          [](S& s, const UserDefaults& d) {
              s.setTrackpadLayoutPickerTriggerMode(L::triggerMode(d, kTrackpadLayoutPickerTriggerMode));
          }}},
        {kTabbingEnabled, boolOption(&S::tabbingEnabled, &S::setTabbingEnabled, kTabbingEnabled, true)},
        {kTabBarPosition,
         {[](const S& s) { return json(rawValue(s.tabBarPosition())); },
          [](S& s, const UserDefaults& d) { s.setTabBarPosition(L::tabBarPosition(d)); }}},
        {kAutoTabOnOverlap, boolOption(&S::autoTabOnOverlap, &S::setAutoTabOnOverlap, kAutoTabOnOverlap, true)},
        {kTileOnManualGroup, boolOption(&S::tileOnManualGroup, &S::setTileOnManualGroup, kTileOnManualGroup, true)},
        {kTabBarThickness, numberOption(&S::tabBarThickness, &S::setTabBarThickness, kTabBarThickness, 28)},
        {kTabYellowButtonBehavior,
         {[](const S& s) { return json(rawValue(s.tabYellowButtonBehavior())); },
          [](S& s, const UserDefaults& d) { s.setTabYellowButtonBehavior(L::tabYellowButtonBehavior(d)); }}},
        {kTabDisbandPlacement,
         {[](const S& s) { return json(rawValue(s.tabDisbandPlacement())); },
          [](S& s, const UserDefaults& d) { s.setTabDisbandPlacement(L::tabDisbandPlacement(d)); }}},
        {kLayoutPickerModifierKeys,
         {[](const S& s) { return sortedNames(s.layoutPickerModifierKeys()); },
          [](S& s, const UserDefaults& d) {
              s.setLayoutPickerModifierKeys(
                  L::modifierKeys(d, kLayoutPickerModifierKeys, {ModifierKey::control, ModifierKey::option}));
          }}},
        {kUnifiedFavorites,
         {[](const S& s) { return favoritesToJson(s.unifiedFavorites()); },
          [](S& s, const UserDefaults& d) { s.setUnifiedFavorites(L::unifiedFavorites(d, s.customLayouts())); }}},
        {kKeyboardShortcuts,
         {[](const S& s) { return shortcutsToJson(s.keyboardShortcuts()); },
          [](S& s, const UserDefaults& d) { s.setKeyboardShortcuts(L::keyboardShortcuts(d)); }}},
        {kMouseGestureBindings,
         {[](const S& s) { return gestureBindingsToJson(s.mouseGestureBindings()); },
          [](S& s, const UserDefaults& d) { s.setMouseGestureBindings(L::mouseGestureBindings(d)); }}},
        {kMouseGesturesSectionExpanded, boolOption(&S::mouseGesturesSectionExpanded, &S::setMouseGesturesSectionExpanded,
                                                   kMouseGesturesSectionExpanded, false)},
    };
    return table;
}

}  // namespace

json dumpSettings(const AppSettings& settings) {
    json out = json::object();
    for (const auto& [key, option] : options()) out[key] = option.dump(settings);
    return out;
}

namespace {

// The program's store with one key holding the new raw value, read-only: loading rules that fall back to
// legacy keys or look at other keys see them as they would at start.
class OneKeyOverlay final : public UserDefaults {
public:
    OneKeyOverlay(const UserDefaults& store, std::string key, std::optional<DefaultsValue> value)
        : store_(store), key_(std::move(key)), value_(std::move(value)) {}

    std::optional<DefaultsValue> object(const std::string& key) const override {
        return key == key_ ? value_ : store_.object(key);
    }
    void set(const std::string&, DefaultsValue) override {}
    void removeObject(const std::string&) override {}
    std::vector<std::string> keys() const override {
        auto out = store_.keys();
        std::erase(out, key_);
        if (value_) out.push_back(key_);
        return out;
    }

private:
    const UserDefaults& store_;
    std::string key_;
    std::optional<DefaultsValue> value_;
};

}  // namespace

bool assignSetting(AppSettings& settings, const std::string& key, const json& value) {
    auto it = options().find(key);
    if (it == options().end()) return false;
    std::optional<DefaultsValue> raw;
    if (isDataValuedSettingKey(key)) {
        if (!value.is_null()) raw = DefaultsValue(dataFromString(value.dump()));
    } else {
        raw = DefaultsValue::fromPlainJson(value);
    }
    it->second.assign(settings, OneKeyOverlay(settings.defaults(), key, std::move(raw)));
    return true;
}

bool isDataValuedSettingKey(const std::string& key) {
    return key == kKeyboardShortcuts || key == kMouseGestureBindings || key == kUnifiedFavorites ||
           key == "customLayouts.v1" || key == "workspaces.v1";
}

}  // namespace qv
