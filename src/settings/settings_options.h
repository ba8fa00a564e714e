#pragma once
// The typed rows of the settings table, seen only by the settings' own sources. Each row names one option:
// its user-defaults key, the field that holds it, its default (what loading falls back on and the resets put
// back), what an assignment calls, its public setter, whether the backup file carries it, and its loading rule (the stored
// form's plain reading unless the row names a repair or a migration). `settingRows()` erases the types for
// the loops that walk every option.

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "platform/shared/user_defaults.h"
#include "settings/app_settings.h"
#include "settings/setting_rows.h"
#include "settings/window_size_defaults.h"

namespace qv {

// ---- Stored forms ---------------------------------------------------------------------------------------
// One per value type: how the value is read from and written to the user defaults (`read` is nothing when
// the key is absent or holds no readable value), how scripts see it (`dump`), and how the backup file
// carries it (`backup`, `checkBackup` for the type check of an imported value, `fromBackup` for what the
// import makes of it; nothing keeps the live value). `readable` says whether a present key holds a value of
// the form (`kForm` names it for the log); the forms kept as data have checks of their own.

template <typename T>
struct StoredForm;

template <>
struct StoredForm<bool> {
    // A present key is read the platform's forgiving way: a value that is no Boolean reads false.
    static std::optional<bool> read(const UserDefaults& d, const char* key) {
        return d.hasObject(key) ? std::optional<bool>(d.boolForKey(key)) : std::nullopt;
    }
    static constexpr const char* kForm = "a switch (true or false)";
    static bool readable(const UserDefaults& d, const char* key) { return d.boolean(key).has_value(); }
    static DefaultsValue store(bool v) { return DefaultsValue(v); }
    static nlohmann::json dump(bool v) { return v; }
    static nlohmann::json backup(bool v) { return v; }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key) { return json_coding::asBool(j, key); }
    static std::optional<bool> fromBackup(const nlohmann::json& j) { return j.get<bool>(); }
};

template <>
struct StoredForm<double> {
    static std::optional<double> read(const UserDefaults& d, const char* key) {
        return d.hasObject(key) ? std::optional<double>(d.doubleForKey(key)) : std::nullopt;
    }
    static constexpr const char* kForm = "a number";
    static bool readable(const UserDefaults& d, const char* key) { return d.number(key).has_value(); }
    static DefaultsValue store(double v) { return DefaultsValue(v); }
    static nlohmann::json dump(double v) { return v; }
    // Checked for finiteness when the snapshot is written.
    static nlohmann::json backup(double v) { return v; }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key) {
        return json_coding::asDouble(j, key);
    }
    static std::optional<double> fromBackup(const nlohmann::json& j) { return j.get<double>(); }
};

// Enumerations are stored by their raw value; an unknown one reads as absent and an imported one keeps the
// live value.
template <typename E, std::optional<E> (*fromRaw)(std::string_view)>
struct EnumForm {
    static std::optional<E> read(const UserDefaults& d, const char* key) {
        if (auto s = d.string(key)) return fromRaw(*s);
        return std::nullopt;
    }
    static constexpr const char* kForm = "the name of one of its choices";
    static bool readable(const UserDefaults& d, const char* key) { return read(d, key).has_value(); }
    static DefaultsValue store(E v) { return DefaultsValue(std::string(rawValue(v))); }
    static nlohmann::json dump(E v) { return rawValue(v); }
    static nlohmann::json backup(E v) { return rawValue(v); }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key) {
        return json_coding::asString(j, key);
    }
    static std::optional<E> fromBackup(const nlohmann::json& j) { return fromRaw(j.get<std::string>()); }
};

template <>
struct StoredForm<AppearanceMode> : EnumForm<AppearanceMode, appearanceModeFromRaw> {};
template <>
struct StoredForm<TrackpadTriggerMode> : EnumForm<TrackpadTriggerMode, trackpadTriggerModeFromRaw> {};
template <>
struct StoredForm<TabBarPosition> : EnumForm<TabBarPosition, tabBarPositionFromRaw> {};
template <>
struct StoredForm<TabYellowButtonBehavior> : EnumForm<TabYellowButtonBehavior, tabYellowButtonBehaviorFromRaw> {};
template <>
struct StoredForm<TabDisbandPlacement> : EnumForm<TabDisbandPlacement, tabDisbandPlacementFromRaw> {};

// The strings of a stored array, entry by entry: an entry that is no string is dropped alone, never the
// list (a stored list of names is the user's, and its names are independent of one another). Nothing
// when the value is absent or no array.
std::optional<std::vector<std::string>> readableStrings(const UserDefaults& d, const char* key);
std::vector<std::string> checkedStringArray(const nlohmann::json& j, const char* key);

// A set of modifier keys: the known names (in declaration order when stored, sorted for scripts); a set
// with no known key reads as absent, and an imported one keeps the live value.
template <>
struct StoredForm<std::set<ModifierKey>> {
    using T = std::set<ModifierKey>;
    static std::optional<T> known(const std::vector<std::string>& names);
    static std::vector<std::string> names(const T& keys);
    static std::optional<T> read(const UserDefaults& d, const char* key);
    static constexpr const char* kForm = "a list of names";
    static bool readable(const UserDefaults& d, const char* key) { return readableStrings(d, key).has_value(); }
    static DefaultsValue store(const T& v) { return DefaultsValue(names(v)); }
    static nlohmann::json dump(const T& v);
    static nlohmann::json backup(const T& v) { return names(v); }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key) { return checkedStringArray(j, key); }
    static std::optional<T> fromBackup(const nlohmann::json& j) { return known(j.get<std::vector<std::string>>()); }
};

// An action or none, stored as its raw value or "": an unknown name is none.
template <>
struct StoredForm<std::optional<ShortcutAction>> {
    using T = std::optional<ShortcutAction>;
    static std::optional<T> read(const UserDefaults& d, const char* key) {
        if (auto s = d.string(key)) return T(shortcutActionFromRaw(*s));
        return std::nullopt;
    }
    static constexpr const char* kForm = "an action's name";
    static bool readable(const UserDefaults& d, const char* key) { return d.string(key).has_value(); }
    static std::string raw(const T& v) { return v ? rawValue(*v) : ""; }
    static DefaultsValue store(const T& v) { return DefaultsValue(raw(v)); }
    static nlohmann::json dump(const T& v) { return raw(v); }
    static nlohmann::json backup(const T& v) { return raw(v); }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key) {
        return json_coding::asString(j, key);
    }
    static std::optional<T> fromBackup(const nlohmann::json& j) {
        return T(shortcutActionFromRaw(j.get<std::string>()));
    }
};

template <>
struct StoredForm<std::vector<std::string>> {
    using T = std::vector<std::string>;
    static std::optional<T> read(const UserDefaults& d, const char* key) { return readableStrings(d, key); }
    static constexpr const char* kForm = "a list of names";
    static bool readable(const UserDefaults& d, const char* key) { return read(d, key).has_value(); }
    static DefaultsValue store(const T& v) { return DefaultsValue(v); }
    static nlohmann::json dump(const T& v) { return v; }
    static nlohmann::json backup(const T& v) { return v; }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key) { return checkedStringArray(j, key); }
    static std::optional<T> fromBackup(const nlohmann::json& j) { return j.get<T>(); }
};

// The favourites: a JSON document kept as data, read by a rule of their own (custom layouts are consulted)
// and carried by the backup file beside the settings, not among them.
template <>
struct StoredForm<std::vector<FavoriteLayoutRef>> {
    using T = std::vector<FavoriteLayoutRef>;
    static constexpr bool kStoredAsData = true;
    static DefaultsValue store(const T& v) {
        return DefaultsValue(dataFromString(json_coding::storedText(favoritesToJson(v))));
    }
    static nlohmann::json dump(const T& v) { return favoritesToJson(v); }
};

// The hot keys, a JSON document kept as data and read entry by entry: an entry that cannot be read is
// dropped alone. Each stored hot key passes the repair, and a default the user removed comes back.
template <>
struct StoredForm<ShortcutMap> {
    static constexpr bool kStoredAsData = true;
    static std::optional<ShortcutMap> read(const UserDefaults& d, const char* key);
    // False when the stored document, or any entry of it, cannot be read: what `read` dropped.
    static bool readsWhole(const UserDefaults& d, const char* key);
    static DefaultsValue store(const ShortcutMap& v) {
        return DefaultsValue(dataFromString(json_coding::storedText(shortcutsToJson(v))));
    }
    static nlohmann::json dump(const ShortcutMap& v) { return shortcutsToJson(v); }
    static nlohmann::json backup(const ShortcutMap& v) { return shortcutsToJson(v); }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key);
    // The whole map is replaced, not merged with the defaults; each hot key passes the same repair as a stored one.
    static std::optional<ShortcutMap> fromBackup(const nlohmann::json& j);
};

// The mouse-gesture bindings: a JSON document kept as data; an action a gesture may not run is replaced
// (by the gesture's default when stored, by none when imported), and a gesture left out gets its default.
template <>
struct StoredForm<GestureBindings> {
    static constexpr bool kStoredAsData = true;
    static std::optional<GestureBindings> read(const UserDefaults& d, const char* key);
    static DefaultsValue store(const GestureBindings& v) {
        return DefaultsValue(dataFromString(json_coding::storedText(gestureBindingsToJson(v))));
    }
    static nlohmann::json dump(const GestureBindings& v) { return gestureBindingsToJson(v); }
    static nlohmann::json backup(const GestureBindings& v) { return gestureBindingsToJson(v); }
    static nlohmann::json checkBackup(const nlohmann::json& j, const char* key);
    static std::optional<GestureBindings> fromBackup(const nlohmann::json& j);
};

template <typename T>
concept StoredAsData = StoredForm<T>::kStoredAsData;

template <typename T>
concept CarriedInBackup = requires(const T& v, const nlohmann::json& j) {
    StoredForm<T>::backup(v);
    StoredForm<T>::checkBackup(j, "");
    StoredForm<T>::fromBackup(j);
};

namespace K = settings_keys;

// ---- Rows -----------------------------------------------------------------------------------------------

template <typename T>
struct AppSettings::Option {
    using Value = T;
    const char* key;
    T AppSettings::*field;
    T fallback;
    Callback callback;
    // The public setter: what script assignment, the resets and the backup import go through.
    void (AppSettings::*setter)(T);
    bool inBackup = false;
    // False for an option that starts at its default whatever was stored.
    bool readAtStart = true;
    // The loading rule; nothing takes the default.
    std::optional<T> (*read)(const UserDefaults& d, const AppSettings& s, const Option& o) = &plainRead;
    // What an imported value makes of the option; nothing keeps the live value.
    std::optional<T> (*fromBackup)(const nlohmann::json& j) = nullptr;
    // The least number the program can use (0 for a gap, which cannot be negative); a number below it reads
    // as it. A number is otherwise taken as it comes, beyond the slider's range or not.
    std::optional<double> least = std::nullopt;

    static std::optional<T> plainRead(const UserDefaults& d, const AppSettings&, const Option& o) {
        if constexpr (requires { StoredForm<T>::read(d, o.key); }) return StoredForm<T>::read(d, o.key);
        else return std::nullopt;
    }
    // What the program makes of a number it is handed: one that is not finite is no number at all and reads
    // as the default; one below the least reads as the least.
    T usable(T value) const {
        if constexpr (std::is_same_v<T, double>) {
            if (!std::isfinite(value)) return fallback;
            if (least && value < *least) return *least;
        }
        return value;
    }
    T load(const UserDefaults& d, const AppSettings& s) const { return usable(read(d, s, *this).value_or(fallback)); }
};

struct AppSettings::Options {
    using S = AppSettings;
    using C = Callback;
    using M = std::set<ModifierKey>;
    using Action = std::optional<ShortcutAction>;
    using Strings = std::vector<std::string>;
    using Favorites = std::vector<FavoriteLayoutRef>;

    static std::optional<Action> swipeDownRead(const UserDefaults& d, const AppSettings&, const Option<Action>& o);
    static std::optional<Favorites> favoritesRead(const UserDefaults& d, const AppSettings& s,
                                                  const Option<Favorites>& o);
    static std::optional<Strings> excludedTabActionsImport(const nlohmann::json& j);
    static Favorites defaultFavorites();

    // clang-format off
    static inline const Option<M> layoutPickerModifierKeys{.key = K::kLayoutPickerModifierKeys, .field = &S::layoutPickerModifierKeys_, .fallback = {ModifierKey::control, ModifierKey::option}, .callback = C::settings, .setter = &S::setLayoutPickerModifierKeys, .inBackup = true};
    static inline const Option<M> selectedModifierKeys{.key = K::kSelectedModifierKeys, .field = &S::selectedModifierKeys_, .fallback = {ModifierKey::option}, .callback = C::settings, .setter = &S::setSelectedModifierKeys, .inBackup = true};
    static inline const Option<bool> isEnabled{.key = K::kIsEnabled, .field = &S::isEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setIsEnabled, .inBackup = true};
    static inline const Option<AppearanceMode> appearanceMode{.key = K::kAppearanceMode, .field = &S::appearanceMode_, .fallback = AppearanceMode::system, .callback = C::settings, .setter = &S::setAppearanceMode, .inBackup = true};
    static inline const Option<bool> isCrashReportingEnabled{.key = K::kIsCrashReportingEnabled, .field = &S::isCrashReportingEnabled_, .fallback = false, .callback = C::settings, .setter = &S::setIsCrashReportingEnabled, .inBackup = true};
    static inline const Option<bool> hasCompletedOnboarding{.key = K::kHasCompletedOnboarding, .field = &S::hasCompletedOnboarding_, .fallback = false, .callback = C::none, .setter = &S::setHasCompletedOnboarding};
    static inline const Option<bool> snapToEdgesEnabled{.key = K::kSnapToEdgesEnabled, .field = &S::snapToEdgesEnabled_, .fallback = true, .callback = C::none, .setter = &S::setSnapToEdgesEnabled, .inBackup = true};
    static inline const Option<bool> smartWindowSnapEnabled{.key = K::kSmartWindowSnapEnabled, .field = &S::smartWindowSnapEnabled_, .fallback = true, .callback = C::none, .setter = &S::setSmartWindowSnapEnabled, .inBackup = true};
    // Not read back: the coupled preview starts on at every launch.
    static inline const Option<bool> coupledResizePreviewEnabled{.key = K::kCoupledResizePreviewEnabled, .field = &S::coupledResizePreviewEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setCoupledResizePreviewEnabled, .readAtStart = false};
    static inline const Option<bool> nativeResizeCouplingEnabled{.key = K::kNativeResizeCouplingEnabled, .field = &S::nativeResizeCouplingEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setNativeResizeCouplingEnabled, .inBackup = true};
    static inline const Option<bool> windowTilingEnabled{.key = K::kWindowTilingEnabled, .field = &S::windowTilingEnabled_, .fallback = true, .callback = C::none, .setter = &S::setWindowTilingEnabled, .inBackup = true};
    static inline const Option<bool> adaptiveTilingEnabled{.key = K::kAdaptiveTilingEnabled, .field = &S::adaptiveTilingEnabled_, .fallback = true, .callback = C::none, .setter = &S::setAdaptiveTilingEnabled, .inBackup = true};
    static inline const Option<bool> tileSizeCyclingEnabled{.key = K::kTileSizeCyclingEnabled, .field = &S::tileSizeCyclingEnabled_, .fallback = true, .callback = C::none, .setter = &S::setTileSizeCyclingEnabled, .inBackup = true};
    static inline const Option<double> almostMaximizeWidthPercent{.key = K::kAlmostMaximizeWidthPercent, .field = &S::almostMaximizeWidthPercent_, .fallback = kDefaultAlmostMaximizeFraction, .callback = C::none, .setter = &S::setAlmostMaximizeWidthPercent, .inBackup = true};
    static inline const Option<double> almostMaximizeHeightPercent{.key = K::kAlmostMaximizeHeightPercent, .field = &S::almostMaximizeHeightPercent_, .fallback = kDefaultAlmostMaximizeFraction, .callback = C::none, .setter = &S::setAlmostMaximizeHeightPercent, .inBackup = true};
    static inline const Option<bool> almostMaximizeSettingsExpanded{.key = K::kAlmostMaximizeSettingsExpanded, .field = &S::almostMaximizeSettingsExpanded_, .fallback = false, .callback = C::none, .setter = &S::setAlmostMaximizeSettingsExpanded};
    static inline const Option<double> customResizeWidthPercent{.key = K::kCustomResizeWidthPercent, .field = &S::customResizeWidthPercent_, .fallback = 0.6, .callback = C::none, .setter = &S::setCustomResizeWidthPercent, .inBackup = true};
    static inline const Option<double> customResizeHeightPercent{.key = K::kCustomResizeHeightPercent, .field = &S::customResizeHeightPercent_, .fallback = 0.6, .callback = C::none, .setter = &S::setCustomResizeHeightPercent, .inBackup = true};
    static inline const Option<bool> customResizeSettingsExpanded{.key = K::kCustomResizeSettingsExpanded, .field = &S::customResizeSettingsExpanded_, .fallback = false, .callback = C::none, .setter = &S::setCustomResizeSettingsExpanded};
    // The gap switch may fill in gaps, so the gaps come after it (an import's gaps then win).
    static inline const Option<bool> windowGapsEnabled{.key = K::kWindowGapsEnabled, .field = &S::windowGapsEnabled_, .fallback = false, .callback = C::settings, .setter = &S::setWindowGapsEnabled, .inBackup = true};
    static inline const Option<double> innerGap{.key = K::kInnerGap, .field = &S::innerGap_, .fallback = 0, .callback = C::settings, .setter = &S::setInnerGap, .inBackup = true, .least = 0.0};
    static inline const Option<double> outerGap{.key = K::kOuterGap, .field = &S::outerGap_, .fallback = 0, .callback = C::settings, .setter = &S::setOuterGap, .inBackup = true, .least = 0.0};
    static inline const Option<bool> layoutPickerEnabled{.key = K::kLayoutPickerEnabled, .field = &S::layoutPickerEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setLayoutPickerEnabled, .inBackup = true};
    static inline const Option<bool> throwToZoneEnabled{.key = K::kThrowToZoneEnabled, .field = &S::throwToZoneEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setThrowToZoneEnabled, .inBackup = true};
    static inline const Option<bool> trackpadThrowToZoneEnabled{.key = K::kTrackpadThrowToZoneEnabled, .field = &S::trackpadThrowToZoneEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setTrackpadThrowToZoneEnabled, .inBackup = true};
    static inline const Option<bool> trackpadLayoutPickerEnabled{.key = K::kTrackpadLayoutPickerEnabled, .field = &S::trackpadLayoutPickerEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setTrackpadLayoutPickerEnabled, .inBackup = true};
    static inline const Option<TrackpadTriggerMode> trackpadThrowToZoneTriggerMode{.key = K::kTrackpadThrowToZoneTriggerMode, .field = &S::trackpadThrowToZoneTriggerMode_, .fallback = TrackpadTriggerMode::tap, .callback = C::settings, .setter = &S::setTrackpadThrowToZoneTriggerMode, .inBackup = true};
    static inline const Option<TrackpadTriggerMode> trackpadLayoutPickerTriggerMode{.key = K::kTrackpadLayoutPickerTriggerMode, .field = &S::trackpadLayoutPickerTriggerMode_, .fallback = TrackpadTriggerMode::tap, .callback = C::settings, .setter = &S::setTrackpadLayoutPickerTriggerMode, .inBackup = true};
    // Older versions only had an on/off switch for minimizing (read when the key is absent).
    static inline const Option<Action> trackpadSwipeDownAction{.key = K::kTrackpadSwipeDownAction, .field = &S::trackpadSwipeDownAction_, .fallback = ShortcutAction::minimizeWindow, .callback = C::settings, .setter = &S::setTrackpadSwipeDownAction, .inBackup = true, .read = &swipeDownRead};
    static inline const Option<Action> trackpadFourFingerSwipeDownAction{.key = K::kTrackpadFourFingerSwipeDownAction, .field = &S::trackpadFourFingerSwipeDownAction_, .fallback = std::nullopt, .callback = C::settings, .setter = &S::setTrackpadFourFingerSwipeDownAction, .inBackup = true};
    static inline const Option<bool> tabbingEnabled{.key = K::kTabbingEnabled, .field = &S::tabbingEnabled_, .fallback = true, .callback = C::settings, .setter = &S::setTabbingEnabled, .inBackup = true};
    static inline const Option<TabBarPosition> tabBarPosition{.key = K::kTabBarPosition, .field = &S::tabBarPosition_, .fallback = TabBarPosition::top, .callback = C::settings, .setter = &S::setTabBarPosition, .inBackup = true};
    static inline const Option<bool> autoTabOnOverlap{.key = K::kAutoTabOnOverlap, .field = &S::autoTabOnOverlap_, .fallback = true, .callback = C::settings, .setter = &S::setAutoTabOnOverlap, .inBackup = true};
    static inline const Option<bool> tileOnManualGroup{.key = K::kTileOnManualGroup, .field = &S::tileOnManualGroup_, .fallback = true, .callback = C::settings, .setter = &S::setTileOnManualGroup, .inBackup = true};
    static inline const Option<double> tabBarThickness{.key = K::kTabBarThickness, .field = &S::tabBarThickness_, .fallback = 28, .callback = C::settings, .setter = &S::setTabBarThickness, .inBackup = true};
    static inline const Option<TabYellowButtonBehavior> tabYellowButtonBehavior{.key = K::kTabYellowButtonBehavior, .field = &S::tabYellowButtonBehavior_, .fallback = TabYellowButtonBehavior::keepGroupRestoreIndividually, .callback = C::settings, .setter = &S::setTabYellowButtonBehavior, .inBackup = true};
    static inline const Option<TabDisbandPlacement> tabDisbandPlacement{.key = K::kTabDisbandPlacement, .field = &S::tabDisbandPlacement_, .fallback = TabDisbandPlacement::cascade, .callback = C::settings, .setter = &S::setTabDisbandPlacement, .inBackup = true};
    // Unknown names are kept as stored; an import keeps the known ones only, sorted.
    static inline const Option<Strings> excludedTabActions{.key = K::kExcludedTabActions, .field = &S::excludedTabActions_, .fallback = {"almostMaximize"}, .callback = C::settings, .setter = &S::setExcludedTabActions, .inBackup = true, .fromBackup = &excludedTabActionsImport};
    static inline const Option<Strings> blacklistedBundleIDs{.key = K::kBlacklistedBundleIDs, .field = &S::blacklistedBundleIDs_, .fallback = {}, .callback = C::none, .setter = &S::setBlacklistedBundleIDs, .inBackup = true};
    static inline const Option<GestureBindings> mouseGestureBindings{.key = K::kMouseGestureBindings, .field = &S::mouseGestureBindings_, .fallback = defaultMouseGestureBindings(), .callback = C::settings, .setter = &S::setMouseGestureBindings, .inBackup = true};
    static inline const Option<bool> mouseGesturesSectionExpanded{.key = K::kMouseGesturesSectionExpanded, .field = &S::mouseGesturesSectionExpanded_, .fallback = false, .callback = C::none, .setter = &S::setMouseGesturesSectionExpanded};
    static inline const Option<Favorites> unifiedFavorites{.key = K::kUnifiedFavorites, .field = &S::unifiedFavorites_, .fallback = defaultFavorites(), .callback = C::settings, .setter = &S::setUnifiedFavorites, .read = &favoritesRead};
    // The partial resets put back their own part of the map (see `resetShortcutsWhere`).
    static inline const Option<ShortcutMap> keyboardShortcuts{.key = K::kKeyboardShortcuts, .field = &S::keyboardShortcuts_, .fallback = defaultKeyboardShortcuts(), .callback = C::shortcuts, .setter = &S::setKeyboardShortcuts, .inBackup = true};
    // clang-format on
};

// The plain assignment: the value, written under the option's key in its stored form, then the option's
// callback; observers hear of a real change only.
template <typename T>
void AppSettings::set(const Option<T>& option, T value) {
    assign(this->*option.field, std::move(value), option.key, [&] {
        defaults_.set(option.key, StoredForm<T>::store(this->*option.field));
        notify(option.callback);
    });
}

}  // namespace qv
