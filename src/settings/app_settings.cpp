#include "settings/app_settings.h"
#include "platform/bounded_json.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/corrupt_backup.h"
#include "foundation/program_wide.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/login_items.h"
#include "platform/user_defaults.h"
#include "foundation/json_coding.h"

namespace qv {

using namespace settings_keys;
using nlohmann::json;

// ---- Static tables ----------------------------------------------------------------------------------

const ShortcutMap& AppSettings::defaultKeyboardShortcuts() {
    static const ShortcutMap table = [] {
        constexpr uint32_t kCO = carbon::kControl | carbon::kOption;            // 0x1800
        constexpr uint32_t kCOC = kCO | carbon::kCommand;                       // 0x1900
        using A = ShortcutAction;
        return ShortcutMap{
            {A::centerWindow, {13, kCO}},        {A::maximizeRestore, {36, kCO}},
            {A::almostMaximize, {8, kCO}},       {A::makeLarger, {14, kCO}},
            {A::makeSmaller, {15, kCO}},         {A::customResize, {50, kCO}},
            {A::restorePosition, {51, kCO}},     {A::tileLeft, {123, kCO}},
            {A::tileRight, {124, kCO}},          {A::tileTop, {126, kCO}},
            {A::tileBottom, {125, kCO}},         {A::tileFirstThird, {0, kCO}},
            {A::tileCenterThird, {1, kCO}},      {A::tileLastThird, {2, kCO}},
            {A::tileMaximizeHeight, {126, kCOC}}, {A::tileMaximizeWidth, {125, kCOC}},
            {A::moveToNextDisplay, {124, kCOC}}, {A::moveToPreviousDisplay, {123, kCOC}},
            {A::showLayoutPicker, {37, kCO}},
        };
    }();
    return table;
}

const GestureBindings& AppSettings::defaultMouseGestureBindings() {
    static const GestureBindings table = {
        {MouseGesture::doubleLeftClick, ShortcutAction::centerWindow},
        {MouseGesture::doubleRightClick, ShortcutAction::maximizeRestore},
        {MouseGesture::leftRightCombo, ShortcutAction::almostMaximize},
    };
    return table;
}

const std::set<ShortcutCategory>& AppSettings::mouseGestureAllowedCategories() {
    static const std::set<ShortcutCategory> categories = {ShortcutCategory::windowActions, ShortcutCategory::tiling,
                                                          ShortcutCategory::displayNavigation};
    return categories;
}

const std::vector<WindowLayout>& AppSettings::defaultFavoriteLayouts() {
    static const std::vector<WindowLayout> layouts(allWindowLayouts().begin(), allWindowLayouts().begin() + 9);
    return layouts;
}

// ---- Stored forms -------------------------------------------------------------------------------------

json shortcutsToJson(const ShortcutMap& shortcuts) {
    json j = json::object();
    for (const auto& [action, combo] : shortcuts) j[rawValue(action)] = combo;
    return j;
}

json gestureBindingsToJson(const GestureBindings& bindings) {
    json j = json::object();
    for (const auto& [gesture, action] : bindings) j[rawValue(gesture)] = action ? json(rawValue(*action)) : json(nullptr);
    return j;
}

json favoritesToJson(const std::vector<FavoriteLayoutRef>& favorites) {
    json j = json::array();
    for (const auto& f : favorites) j.push_back(f);
    return j;
}

namespace {

std::vector<std::string> modifierNames(const std::set<ModifierKey>& keys) {
    std::vector<std::string> out;
    for (ModifierKey k : keys) out.emplace_back(rawValue(k));
    return out;
}

std::optional<json> parseData(const UserDefaults& d, const char* key) {
    auto data = d.data(key);
    if (!data) return std::nullopt;
    auto j = parseBoundedJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::vector<WindowLayout> knownLayouts(const UserDefaults& d, const char* key) {
    std::vector<WindowLayout> out;
    for (const auto& name : d.stringArray(key).value_or(std::vector<std::string>{}))
        if (auto l = windowLayoutFromRaw(name)) out.push_back(*l);
    return out;
}

bool contains(const std::vector<FavoriteLayoutRef>& list, const FavoriteLayoutRef& f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

}  // namespace

// ---- Loading rules ------------------------------------------------------------------------------------

namespace settings_loading {

std::set<ModifierKey> modifierKeys(const UserDefaults& d, const char* key, const std::set<ModifierKey>& fallback) {
    std::set<ModifierKey> keys;
    for (const auto& name : d.stringArray(key).value_or(std::vector<std::string>{}))
        if (auto k = modifierKeyFromRaw(name)) keys.insert(*k);
    return keys.empty() ? fallback : keys;
}

// A present key is read the platform's forgiving way: a value that is no Boolean reads false.
bool boolean(const UserDefaults& d, const char* key, bool fallback) {
    return d.hasObject(key) ? d.boolForKey(key) : fallback;
}

double number(const UserDefaults& d, const char* key, double fallback) {
    return d.hasObject(key) ? d.doubleForKey(key) : fallback;
}

AppearanceMode appearanceMode(const UserDefaults& d) {
    if (auto s = d.string(kAppearanceMode))
        if (auto m = appearanceModeFromRaw(*s)) return *m;
    return AppearanceMode::system;
}

std::vector<std::string> blacklistedBundleIDs(const UserDefaults& d) {
    return d.stringArray(kBlacklistedBundleIDs).value_or(std::vector<std::string>{});
}

std::vector<std::string> excludedTabActions(const UserDefaults& d) {
    return d.stringArray(kExcludedTabActions).value_or(std::vector<std::string>{"almostMaximize"});
}

std::optional<ShortcutAction> trackpadSwipeDownAction(const UserDefaults& d) {
    if (auto s = d.string(kTrackpadSwipeDownAction)) {
        if (s->empty()) return std::nullopt;
        return shortcutActionFromRaw(*s);
    }
    // Older versions only had an on/off switch for minimizing.
    if (boolean(d, kLegacyTrackpadMinimizeSwipeEnabled, true)) return ShortcutAction::minimizeWindow;
    return std::nullopt;
}

std::optional<ShortcutAction> trackpadFourFingerSwipeDownAction(const UserDefaults& d) {
    if (auto s = d.string(kTrackpadFourFingerSwipeDownAction)) return shortcutActionFromRaw(*s);
    return std::nullopt;
}

TrackpadTriggerMode triggerMode(const UserDefaults& d, const char* key) {
    return d.string(key) == std::optional<std::string>("click") ? TrackpadTriggerMode::click : TrackpadTriggerMode::tap;
}

TabBarPosition tabBarPosition(const UserDefaults& d) {
    if (auto s = d.string(kTabBarPosition))
        if (auto p = tabBarPositionFromRaw(*s)) return *p;
    return TabBarPosition::top;
}

TabYellowButtonBehavior tabYellowButtonBehavior(const UserDefaults& d) {
    if (auto s = d.string(kTabYellowButtonBehavior))
        if (auto b = tabYellowButtonBehaviorFromRaw(*s)) return *b;
    return TabYellowButtonBehavior::keepGroupRestoreIndividually;
}

TabDisbandPlacement tabDisbandPlacement(const UserDefaults& d) {
    if (auto s = d.string(kTabDisbandPlacement))
        if (auto p = tabDisbandPlacementFromRaw(*s)) return *p;
    return TabDisbandPlacement::cascade;
}

std::vector<FavoriteLayoutRef> unifiedFavorites(const UserDefaults& d, const CustomLayoutDirectory& customLayouts) {
    std::vector<FavoriteLayoutRef> list;
    bool decoded = false;
    if (auto j = parseData(d, kUnifiedFavorites); j && j->is_array()) {
        // The list is read as a whole: one unreadable entry makes all of it unreadable.
        try {
            std::vector<FavoriteLayoutRef> stored;
            for (const auto& element : *j) stored.push_back(element.get<FavoriteLayoutRef>());
            for (const auto& f : stored)
                if (f.kind != FavoriteLayoutRef::Kind::custom || customLayouts.containsLayout(f.id)) list.push_back(f);
            decoded = true;
        } catch (const DecodingError&) {
            list.clear();
        }
    }
    if (!decoded) {
        std::vector<WindowLayout> layouts = knownLayouts(d, kLegacyFavoriteLayouts);
        if (layouts.empty()) {
            layouts = knownLayouts(d, kLegacyLayoutPickerLayouts);
            if (layouts.size() > AppSettings::kFavoriteLimit) layouts.resize(AppSettings::kFavoriteLimit);
        }
        if (layouts.empty()) layouts = AppSettings::defaultFavoriteLayouts();
        for (WindowLayout l : layouts) list.push_back(FavoriteLayoutRef::builtin(l));

        for (const Uuid& id : customLayouts.favoriteLayoutsNewestFirst()) {
            const auto entry = FavoriteLayoutRef::custom(id);
            if (list.size() < AppSettings::kFavoriteLimit && !contains(list, entry)) list.push_back(entry);
        }
    }
    // The automatic layout is always offered.
    if (contains(list, FavoriteLayoutRef::automatic())) return list;
    std::vector<FavoriteLayoutRef> withAuto{FavoriteLayoutRef::automatic()};
    for (const auto& f : list) {
        if (withAuto.size() >= AppSettings::kFavoriteLimit) break;
        withAuto.push_back(f);
    }
    return withAuto;
}

std::optional<KeyCombo> repairedShortcut(ShortcutAction action, const KeyCombo& combo) {
    if ((combo.carbonModifiers & ~uint32_t{0x20000}) != 0) return combo;
    const auto& defaults = AppSettings::defaultKeyboardShortcuts();
    auto it = defaults.find(action);
    if (it == defaults.end()) return std::nullopt;
    return it->second;
}

ShortcutMap keyboardShortcuts(const UserDefaults& d, bool* unreadable) {
    std::vector<std::pair<std::string, KeyCombo>> stored;
    bool decoded = false;
    if (auto j = parseData(d, kKeyboardShortcuts); j && j->is_object()) {
        try {
            for (const auto& [name, value] : j->items()) stored.emplace_back(name, value.get<KeyCombo>());
            decoded = true;
        } catch (const DecodingError&) {
        }
    }
    if (unreadable) *unreadable = !decoded && d.data(kKeyboardShortcuts).has_value();
    if (!decoded) return AppSettings::defaultKeyboardShortcuts();
    ShortcutMap map;
    for (const auto& [name, combo] : stored) {
        auto action = shortcutActionFromRaw(name);
        if (!action) continue;
        if (auto repaired = repairedShortcut(*action, combo)) map[*action] = *repaired;
    }
    // A default the user removed comes back at the next start.
    for (const auto& [action, combo] : AppSettings::defaultKeyboardShortcuts()) map.emplace(action, combo);
    return map;
}

bool isGestureBindable(ShortcutAction action) {
    return AppSettings::mouseGestureAllowedCategories().count(category(action)) > 0;
}

GestureBindings mouseGestureBindings(const UserDefaults& d) {
    std::vector<std::pair<std::string, std::optional<std::string>>> stored;
    bool decoded = false;
    if (auto j = parseData(d, kMouseGestureBindings); j && j->is_object()) {
        decoded = true;
        for (const auto& [name, value] : j->items()) {
            if (value.is_null()) stored.emplace_back(name, std::nullopt);
            else if (value.is_string()) stored.emplace_back(name, value.get<std::string>());
            else {
                decoded = false;
                break;
            }
        }
    }
    const auto& defaults = AppSettings::defaultMouseGestureBindings();
    if (!decoded) return defaults;
    GestureBindings bindings;
    for (const auto& [name, value] : stored) {
        auto gesture = mouseGestureFromRaw(name);
        if (!gesture) continue;
        std::optional<ShortcutAction> action = value ? shortcutActionFromRaw(*value) : std::nullopt;
        if (action && !isGestureBindable(*action)) action = defaults.at(*gesture);
        bindings[*gesture] = action;
    }
    for (const auto& [gesture, action] : defaults) bindings.emplace(gesture, action);
    return bindings;
}

}  // namespace settings_loading

// ---- Loading --------------------------------------------------------------------------------------------

AppSettings::AppSettings(UserDefaults& defaults, LoginItems& loginItems, const CustomLayoutDirectory& customLayouts)
    : defaults_(defaults), loginItems_(loginItems), customLayouts_(customLayouts) {
    namespace L = settings_loading;
    const UserDefaults& d = defaults_;
    selectedModifierKeys_ = L::modifierKeys(d, kSelectedModifierKeys, {ModifierKey::option});
    isEnabled_ = L::boolean(d, kIsEnabled, true);
    launchAtLogin_ = loginItems_.status() == LoginItemStatus::enabled;
    appearanceMode_ = L::appearanceMode(d);
    isCrashReportingEnabled_ = L::boolean(d, kIsCrashReportingEnabled, false);
    hasCompletedOnboarding_ = L::boolean(d, kHasCompletedOnboarding, false);
    blacklistedBundleIDs_ = L::blacklistedBundleIDs(d);
    blacklistSet_ = std::set<std::string>(blacklistedBundleIDs_.begin(), blacklistedBundleIDs_.end());
    excludedTabActions_ = L::excludedTabActions(d);
    excludedTabActionsSet_.clear();
    for (const auto& raw : excludedTabActions_)
        if (auto a = shortcutActionFromRaw(raw)) excludedTabActionsSet_.insert(*a);
    snapToEdgesEnabled_ = L::boolean(d, kSnapToEdgesEnabled, true);
    smartWindowSnapEnabled_ = L::boolean(d, kSmartWindowSnapEnabled, true);
    // Not read back: the coupled preview starts on at every launch.
    coupledResizePreviewEnabled_ = true;
    nativeResizeCouplingEnabled_ = L::boolean(d, kNativeResizeCouplingEnabled, true);
    windowTilingEnabled_ = L::boolean(d, kWindowTilingEnabled, true);
    adaptiveTilingEnabled_ = L::boolean(d, kAdaptiveTilingEnabled, true);
    tileSizeCyclingEnabled_ = L::boolean(d, kTileSizeCyclingEnabled, true);
    almostMaximizeWidthPercent_ = L::number(d, kAlmostMaximizeWidthPercent, 0.8);
    almostMaximizeHeightPercent_ = L::number(d, kAlmostMaximizeHeightPercent, 0.8);
    almostMaximizeSettingsExpanded_ = L::boolean(d, kAlmostMaximizeSettingsExpanded, false);
    customResizeWidthPercent_ = L::number(d, kCustomResizeWidthPercent, 0.6);
    customResizeHeightPercent_ = L::number(d, kCustomResizeHeightPercent, 0.6);
    customResizeSettingsExpanded_ = L::boolean(d, kCustomResizeSettingsExpanded, false);
    windowGapsEnabled_ = L::boolean(d, kWindowGapsEnabled, false);
    innerGap_ = L::number(d, kInnerGap, 0);
    outerGap_ = L::number(d, kOuterGap, 0);
    layoutPickerEnabled_ = L::boolean(d, kLayoutPickerEnabled, true);
    layoutPickerModifierKeys_ = L::modifierKeys(d, kLayoutPickerModifierKeys, {ModifierKey::control, ModifierKey::option});
    throwToZoneEnabled_ = L::boolean(d, kThrowToZoneEnabled, true);
    trackpadThrowToZoneEnabled_ = L::boolean(d, kTrackpadThrowToZoneEnabled, true);
    trackpadLayoutPickerEnabled_ = L::boolean(d, kTrackpadLayoutPickerEnabled, true);
    trackpadSwipeDownAction_ = L::trackpadSwipeDownAction(d);
    trackpadFourFingerSwipeDownAction_ = L::trackpadFourFingerSwipeDownAction(d);
    trackpadThrowToZoneTriggerMode_ = L::triggerMode(d, kTrackpadThrowToZoneTriggerMode);
    trackpadLayoutPickerTriggerMode_ = L::triggerMode(d, kTrackpadLayoutPickerTriggerMode);
    tabbingEnabled_ = L::boolean(d, kTabbingEnabled, true);
    tabBarPosition_ = L::tabBarPosition(d);
    autoTabOnOverlap_ = L::boolean(d, kAutoTabOnOverlap, true);
    tileOnManualGroup_ = L::boolean(d, kTileOnManualGroup, true);
    tabBarThickness_ = L::number(d, kTabBarThickness, 28);
    tabYellowButtonBehavior_ = L::tabYellowButtonBehavior(d);
    tabDisbandPlacement_ = L::tabDisbandPlacement(d);
    unifiedFavorites_ = L::unifiedFavorites(d, customLayouts_);
    bool shortcutsUnreadable = false;
    keyboardShortcuts_ = L::keyboardShortcuts(d, &shortcutsUnreadable);
    if (shortcutsUnreadable) {
        // The map is read as a whole, so one bad entry costs every shortcut: keep the stored data until
        // it can be copied aside, before the first write replaces it.
        unreadableShortcuts_ = d.data(kKeyboardShortcuts);
        Logger("settings").error("Stored keyboard shortcuts are unreadable; using the defaults. The stored data "
                                 "is kept under \"%s\" at the next change.", kKeyboardShortcutsCorruptBackup);
    }
    mouseGestureBindings_ = L::mouseGestureBindings(d);
    mouseGesturesSectionExpanded_ = L::boolean(d, kMouseGesturesSectionExpanded, false);
}

AppSettings& AppSettings::shared() { return ProgramWide<AppSettings>::get("AppSettings"); }

// ---- Assignment ---------------------------------------------------------------------------------------

void AppSettings::notify(Callback callback) const {
    if (callback == Callback::settings && onSettingsChanged) onSettingsChanged();
    if (callback == Callback::shortcuts && onShortcutsChanged) onShortcutsChanged();
}

void AppSettings::setBool(bool& field, bool value, const char* key, Callback callback) {
    assign(field, value, key, [&] {
        defaults_.set(key, DefaultsValue(field));
        notify(callback);
    });
}

void AppSettings::setDouble(double& field, double value, const char* key, Callback callback) {
    assign(field, value, key, [&] {
        defaults_.set(key, DefaultsValue(field));
        notify(callback);
    });
}

void AppSettings::setSelectedModifierKeys(std::set<ModifierKey> keys) {
    assign(selectedModifierKeys_, std::move(keys), kSelectedModifierKeys, [&] {
        defaults_.set(kSelectedModifierKeys, modifierNames(selectedModifierKeys_));
        notify(Callback::settings);
    });
}

void AppSettings::toggleModifierKey(ModifierKey key) {
    auto copy = selectedModifierKeys_;
    if (copy.count(key)) {
        if (copy.size() < 2) return;
        copy.erase(key);
    } else {
        copy.insert(key);
    }
    if (copy == layoutPickerModifierKeys_) return;
    setSelectedModifierKeys(std::move(copy));
}

void AppSettings::toggleLayoutPickerModifierKey(ModifierKey key) {
    auto copy = layoutPickerModifierKeys_;
    if (copy.count(key)) {
        if (copy.size() < 2) return;
        copy.erase(key);
    } else {
        copy.insert(key);
    }
    if (copy == selectedModifierKeys_) return;
    setLayoutPickerModifierKeys(std::move(copy));
}

void AppSettings::setIsEnabled(bool value) { setBool(isEnabled_, value, kIsEnabled, Callback::settings); }

void AppSettings::setLaunchAtLogin(bool value) {
    assign(launchAtLogin_, value, "launchAtLogin", [] {});
    updateLaunchAtLogin(value);
}

void AppSettings::updateLaunchAtLogin(bool value) {
    const auto failure = value ? loginItems_.registerItem() : loginItems_.unregisterItem();
    if (!failure) return;
    Logger("settings").error("Launch at login update failed: %s", *failure);
    // The toggle must not claim a registration the system refused: show what the system holds now.
    assign(launchAtLogin_, loginItems_.status() == LoginItemStatus::enabled, "launchAtLogin", [] {});
}

void AppSettings::setAppearanceMode(AppearanceMode value) {
    assign(appearanceMode_, value, kAppearanceMode, [&] {
        defaults_.set(kAppearanceMode, std::string(rawValue(appearanceMode_)));
        notify(Callback::settings);
    });
}

void AppSettings::setIsCrashReportingEnabled(bool value) {
    setBool(isCrashReportingEnabled_, value, kIsCrashReportingEnabled, Callback::settings);
}

void AppSettings::setHasCompletedOnboarding(bool value) {
    setBool(hasCompletedOnboarding_, value, kHasCompletedOnboarding, Callback::none);
}

void AppSettings::setBlacklistedBundleIDs(std::vector<std::string> ids) {
    assign(blacklistedBundleIDs_, std::move(ids), kBlacklistedBundleIDs, [&] {
        assign(blacklistSet_, std::set<std::string>(blacklistedBundleIDs_.begin(), blacklistedBundleIDs_.end()),
               "_blacklistSet", [] {});
        defaults_.set(kBlacklistedBundleIDs, blacklistedBundleIDs_);
    });
}

void AppSettings::setExcludedTabActions(std::vector<std::string> rawValues) {
    assign(excludedTabActions_, std::move(rawValues), kExcludedTabActions, [&] {
        std::set<ShortcutAction> set;
        for (const auto& raw : excludedTabActions_)
            if (auto a = shortcutActionFromRaw(raw)) set.insert(*a);
        assign(excludedTabActionsSet_, std::move(set), "_excludedTabActionsSet", [] {});
        defaults_.set(kExcludedTabActions, excludedTabActions_);
        notify(Callback::settings);
    });
}

void AppSettings::setTabActionExcluded(bool excluded, ShortcutAction action) {
    auto set = excludedTabActionsSet_;
    if (excluded) set.insert(action);
    else set.erase(action);
    std::vector<std::string> raw;
    for (ShortcutAction a : set) raw.emplace_back(rawValue(a));
    std::sort(raw.begin(), raw.end());
    setExcludedTabActions(std::move(raw));
}

void AppSettings::setSnapToEdgesEnabled(bool v) { setBool(snapToEdgesEnabled_, v, kSnapToEdgesEnabled, Callback::none); }
void AppSettings::setSmartWindowSnapEnabled(bool v) {
    setBool(smartWindowSnapEnabled_, v, kSmartWindowSnapEnabled, Callback::none);
}
void AppSettings::setCoupledResizePreviewEnabled(bool v) {
    setBool(coupledResizePreviewEnabled_, v, kCoupledResizePreviewEnabled, Callback::settings);
}
void AppSettings::setNativeResizeCouplingEnabled(bool v) {
    setBool(nativeResizeCouplingEnabled_, v, kNativeResizeCouplingEnabled, Callback::settings);
}
void AppSettings::setWindowTilingEnabled(bool v) { setBool(windowTilingEnabled_, v, kWindowTilingEnabled, Callback::none); }
void AppSettings::setAdaptiveTilingEnabled(bool v) {
    setBool(adaptiveTilingEnabled_, v, kAdaptiveTilingEnabled, Callback::none);
}
void AppSettings::setTileSizeCyclingEnabled(bool v) {
    setBool(tileSizeCyclingEnabled_, v, kTileSizeCyclingEnabled, Callback::none);
}
void AppSettings::setAlmostMaximizeWidthPercent(double v) {
    setDouble(almostMaximizeWidthPercent_, v, kAlmostMaximizeWidthPercent, Callback::none);
}
void AppSettings::setAlmostMaximizeHeightPercent(double v) {
    setDouble(almostMaximizeHeightPercent_, v, kAlmostMaximizeHeightPercent, Callback::none);
}
void AppSettings::setAlmostMaximizeSettingsExpanded(bool v) {
    setBool(almostMaximizeSettingsExpanded_, v, kAlmostMaximizeSettingsExpanded, Callback::none);
}
void AppSettings::setCustomResizeWidthPercent(double v) {
    setDouble(customResizeWidthPercent_, v, kCustomResizeWidthPercent, Callback::none);
}
void AppSettings::setCustomResizeHeightPercent(double v) {
    setDouble(customResizeHeightPercent_, v, kCustomResizeHeightPercent, Callback::none);
}
void AppSettings::setCustomResizeSettingsExpanded(bool v) {
    setBool(customResizeSettingsExpanded_, v, kCustomResizeSettingsExpanded, Callback::none);
}

void AppSettings::setWindowGapsEnabled(bool value) {
    assign(windowGapsEnabled_, value, kWindowGapsEnabled, [&] {
        defaults_.set(kWindowGapsEnabled, DefaultsValue(windowGapsEnabled_));
        if (windowGapsEnabled_) {
            if (innerGap_ < 6) setInnerGap(8);
            // The outer gap is filled in once; after the user has set it, a 0 stays 0.
            if (outerGap_ == 0 && !defaults_.boolForKey(kOuterGapUserTouched)) setOuterGap(8);
        }
        notify(Callback::settings);
    });
}

void AppSettings::setInnerGap(double v) { setDouble(innerGap_, v, kInnerGap, Callback::settings); }

void AppSettings::setOuterGap(double value) {
    assign(outerGap_, value, kOuterGap, [&] {
        defaults_.set(kOuterGap, DefaultsValue(outerGap_));
        defaults_.set(kOuterGapUserTouched, DefaultsValue(true));
        notify(Callback::settings);
    });
}

void AppSettings::setLayoutPickerEnabled(bool v) {
    setBool(layoutPickerEnabled_, v, kLayoutPickerEnabled, Callback::settings);
}
void AppSettings::setThrowToZoneEnabled(bool v) { setBool(throwToZoneEnabled_, v, kThrowToZoneEnabled, Callback::settings); }
void AppSettings::setTrackpadThrowToZoneEnabled(bool v) {
    setBool(trackpadThrowToZoneEnabled_, v, kTrackpadThrowToZoneEnabled, Callback::settings);
}
void AppSettings::setTrackpadLayoutPickerEnabled(bool v) {
    setBool(trackpadLayoutPickerEnabled_, v, kTrackpadLayoutPickerEnabled, Callback::settings);
}

void AppSettings::setTrackpadSwipeDownAction(std::optional<ShortcutAction> value) {
    assign(trackpadSwipeDownAction_, value, kTrackpadSwipeDownAction, [&] {
        defaults_.set(kTrackpadSwipeDownAction,
                      std::string(trackpadSwipeDownAction_ ? rawValue(*trackpadSwipeDownAction_) : ""));
        notify(Callback::settings);
    });
}

void AppSettings::setTrackpadFourFingerSwipeDownAction(std::optional<ShortcutAction> value) {
    assign(trackpadFourFingerSwipeDownAction_, value, kTrackpadFourFingerSwipeDownAction, [&] {
        defaults_.set(kTrackpadFourFingerSwipeDownAction,
                      std::string(trackpadFourFingerSwipeDownAction_ ? rawValue(*trackpadFourFingerSwipeDownAction_) : ""));
        notify(Callback::settings);
    });
}

void AppSettings::setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode value) {
    assign(trackpadThrowToZoneTriggerMode_, value, kTrackpadThrowToZoneTriggerMode, [&] {
        defaults_.set(kTrackpadThrowToZoneTriggerMode, std::string(rawValue(trackpadThrowToZoneTriggerMode_)));
        notify(Callback::settings);
    });
}

void AppSettings::setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode value) {
    assign(trackpadLayoutPickerTriggerMode_, value, kTrackpadLayoutPickerTriggerMode, [&] {
        defaults_.set(kTrackpadLayoutPickerTriggerMode, std::string(rawValue(trackpadLayoutPickerTriggerMode_)));
        notify(Callback::settings);
    });
}

void AppSettings::setTabbingEnabled(bool v) { setBool(tabbingEnabled_, v, kTabbingEnabled, Callback::settings); }

void AppSettings::setTabBarPosition(TabBarPosition value) {
    assign(tabBarPosition_, value, kTabBarPosition, [&] {
        defaults_.set(kTabBarPosition, std::string(rawValue(tabBarPosition_)));
        notify(Callback::settings);
    });
}

void AppSettings::setAutoTabOnOverlap(bool v) { setBool(autoTabOnOverlap_, v, kAutoTabOnOverlap, Callback::settings); }
void AppSettings::setTileOnManualGroup(bool v) { setBool(tileOnManualGroup_, v, kTileOnManualGroup, Callback::settings); }
void AppSettings::setTabBarThickness(double v) { setDouble(tabBarThickness_, v, kTabBarThickness, Callback::settings); }

void AppSettings::setTabYellowButtonBehavior(TabYellowButtonBehavior value) {
    assign(tabYellowButtonBehavior_, value, kTabYellowButtonBehavior, [&] {
        defaults_.set(kTabYellowButtonBehavior, std::string(rawValue(tabYellowButtonBehavior_)));
        notify(Callback::settings);
    });
}

void AppSettings::setTabDisbandPlacement(TabDisbandPlacement value) {
    assign(tabDisbandPlacement_, value, kTabDisbandPlacement, [&] {
        defaults_.set(kTabDisbandPlacement, std::string(rawValue(tabDisbandPlacement_)));
        notify(Callback::settings);
    });
}

void AppSettings::setLayoutPickerModifierKeys(std::set<ModifierKey> keys) {
    assign(layoutPickerModifierKeys_, std::move(keys), kLayoutPickerModifierKeys, [&] {
        defaults_.set(kLayoutPickerModifierKeys, modifierNames(layoutPickerModifierKeys_));
        notify(Callback::settings);
    });
}

// ---- Favourites ---------------------------------------------------------------------------------------

void AppSettings::setUnifiedFavorites(std::vector<FavoriteLayoutRef> favorites) {
    assign(unifiedFavorites_, std::move(favorites), "unifiedFavorites", [&] {
        defaults_.set(kUnifiedFavorites, dataFromString(favoritesToJson(unifiedFavorites_).dump()));
        notify(Callback::settings);
    });
}

std::vector<WindowLayout> AppSettings::favoriteBuiltinLayouts() const {
    std::vector<WindowLayout> out;
    for (const auto& f : unifiedFavorites_)
        if (f.kind == FavoriteLayoutRef::Kind::builtin) out.push_back(f.layout);
    return out;
}

std::vector<WindowLayout> AppSettings::nonFavoriteBuiltinLayouts() const {
    const auto favorites = favoriteBuiltinLayouts();
    std::vector<WindowLayout> out;
    for (WindowLayout l : allWindowLayouts())
        if (std::find(favorites.begin(), favorites.end(), l) == favorites.end()) out.push_back(l);
    return out;
}

void AppSettings::addFavorite(const FavoriteLayoutRef& favorite) {
    if (unifiedFavorites_.size() >= kFavoriteLimit || contains(unifiedFavorites_, favorite)) return;
    auto next = unifiedFavorites_;
    next.push_back(favorite);
    setUnifiedFavorites(std::move(next));
}

void AppSettings::removeFavorite(const FavoriteLayoutRef& favorite) {
    if (favorite.kind == FavoriteLayoutRef::Kind::automatic) return;
    auto next = unifiedFavorites_;
    std::erase(next, favorite);
    setUnifiedFavorites(std::move(next));
}

void AppSettings::moveFavoriteUp(const FavoriteLayoutRef& favorite) {
    auto it = std::find(unifiedFavorites_.begin(), unifiedFavorites_.end(), favorite);
    if (it == unifiedFavorites_.end() || it == unifiedFavorites_.begin()) return;
    const auto i = static_cast<size_t>(it - unifiedFavorites_.begin());
    auto next = unifiedFavorites_;
    std::swap(next[i], next[i - 1]);
    setUnifiedFavorites(std::move(next));
}

void AppSettings::moveFavoriteDown(const FavoriteLayoutRef& favorite) {
    auto it = std::find(unifiedFavorites_.begin(), unifiedFavorites_.end(), favorite);
    if (it == unifiedFavorites_.end() || it + 1 == unifiedFavorites_.end()) return;
    const auto i = static_cast<size_t>(it - unifiedFavorites_.begin());
    auto next = unifiedFavorites_;
    std::swap(next[i], next[i + 1]);
    setUnifiedFavorites(std::move(next));
}

// ---- Shortcuts, gestures and resets ------------------------------------------------------------------

void AppSettings::setKeyboardShortcuts(ShortcutMap shortcuts) {
    assign(keyboardShortcuts_, std::move(shortcuts), kKeyboardShortcuts, [&] {
        if (unreadableShortcuts_) {
            const auto key = preserveUnreadableData(defaults_, kKeyboardShortcutsCorruptBackup, *unreadableShortcuts_);
            if (key.empty()) {
                Logger("settings").error("Unreadable keyboard shortcuts could not be preserved; not saving over them.");
                notify(Callback::shortcuts);
                return;
            }
            Logger("settings").error("Unreadable keyboard shortcuts preserved under \"%s\" before saving.", key);
            unreadableShortcuts_.reset();
        }
        defaults_.set(kKeyboardShortcuts, dataFromString(shortcutsToJson(keyboardShortcuts_).dump()));
        notify(Callback::shortcuts);
    });
}

void AppSettings::setKeyboardShortcut(ShortcutAction action, std::optional<KeyCombo> combo) {
    auto next = keyboardShortcuts_;
    if (combo) next[action] = *combo;
    else next.erase(action);
    setKeyboardShortcuts(std::move(next));
}

void AppSettings::setMouseGestureBindings(GestureBindings bindings) {
    assign(mouseGestureBindings_, std::move(bindings), kMouseGestureBindings, [&] {
        defaults_.set(kMouseGestureBindings, dataFromString(gestureBindingsToJson(mouseGestureBindings_).dump()));
        notify(Callback::settings);
    });
}

void AppSettings::setMouseGesturesSectionExpanded(bool v) {
    setBool(mouseGesturesSectionExpanded_, v, kMouseGesturesSectionExpanded, Callback::none);
}

void AppSettings::resetMouseGestureBindings() { setMouseGestureBindings(defaultMouseGestureBindings()); }

void AppSettings::resetShortcutDefaults() {
    auto shortcuts = keyboardShortcuts_;
    const auto& defaults = defaultKeyboardShortcuts();
    for (ShortcutAction action : allShortcutActions()) {
        if (category(action) == ShortcutCategory::layouts) continue;
        if (auto it = defaults.find(action); it != defaults.end()) shortcuts[action] = it->second;
        else shortcuts.erase(action);
    }
    setKeyboardShortcuts(std::move(shortcuts));
    resetMouseGestureBindings();
    setThrowToZoneEnabled(true);
    setTrackpadThrowToZoneEnabled(true);
    setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode::tap);
    setTileSizeCyclingEnabled(true);
    setTabbingEnabled(true);
    setTabBarPosition(TabBarPosition::top);
    setAutoTabOnOverlap(true);
    setTileOnManualGroup(true);
    setTabBarThickness(28);
    setTabYellowButtonBehavior(TabYellowButtonBehavior::keepGroupRestoreIndividually);
    setTabDisbandPlacement(TabDisbandPlacement::cascade);
}

void AppSettings::resetLayoutPickerDefaults() {
    std::vector<FavoriteLayoutRef> favorites;
    for (WindowLayout l : defaultFavoriteLayouts()) favorites.push_back(FavoriteLayoutRef::builtin(l));
    setUnifiedFavorites(std::move(favorites));
    setLayoutPickerEnabled(true);
    setLayoutPickerModifierKeys({ModifierKey::control, ModifierKey::option});
    setTrackpadLayoutPickerEnabled(true);
    setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode::tap);
    auto shortcuts = keyboardShortcuts_;
    const auto& defaults = defaultKeyboardShortcuts();
    for (ShortcutAction action : allShortcutActions()) {
        if (!isLayoutAction(action) && action != ShortcutAction::showLayoutPicker) continue;
        if (auto it = defaults.find(action); it != defaults.end()) shortcuts[action] = it->second;
        else shortcuts.erase(action);
    }
    setKeyboardShortcuts(std::move(shortcuts));
}

void AppSettings::resetToDefaults() {
    setSelectedModifierKeys({ModifierKey::option});
    setLayoutPickerModifierKeys({ModifierKey::control, ModifierKey::option});
    setSnapToEdgesEnabled(true);
    setSmartWindowSnapEnabled(true);
    setNativeResizeCouplingEnabled(true);
    setWindowTilingEnabled(true);
    setAdaptiveTilingEnabled(true);
    setAlmostMaximizeWidthPercent(0.8);
    setAlmostMaximizeHeightPercent(0.8);
    setCustomResizeWidthPercent(0.6);
    setCustomResizeHeightPercent(0.6);
    setWindowGapsEnabled(false);
    setInnerGap(0);
    setOuterGap(0);
    // After the outer gap's own marker write, so the marker is gone when the reset ends.
    defaults_.removeObject(kOuterGapUserTouched);
    setTrackpadSwipeDownAction(ShortcutAction::minimizeWindow);
    setTrackpadFourFingerSwipeDownAction(std::nullopt);
    setExcludedTabActions({"almostMaximize"});
    resetShortcutDefaults();
    resetLayoutPickerDefaults();
    setKeyboardShortcuts(defaultKeyboardShortcuts());
}

}  // namespace qv
