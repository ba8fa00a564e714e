#pragma once
// The settings of the program: every option the user can change, loaded once from the user defaults with
// its default, repair or migration, and written back under its own key at every assignment. An assignment
// then calls the option's change callback (`onSettingsChanged`, `onShortcutsChanged` for the shortcuts, or
// none); observers hear only of real changes. Launch at login mirrors the system's login-item registration
// instead of a stored key.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/window_layout.h"
#include "foundation/favorite_layout_ref.h"
#include "foundation/key_combo.h"
#include "settings/custom_layout_directory.h"
#include "settings/observation.h"
#include "settings/settings_enums.h"
#include "settings/shortcut_action.h"
#include "foundation/tab_bar_types.h"

namespace qv {

class UserDefaults;
class LoginItems;
struct AppSettingsSnapshot;
struct SettingRow;

using ShortcutMap = std::map<ShortcutAction, KeyCombo>;
using GestureBindings = std::map<MouseGesture, std::optional<ShortcutAction>>;

// The user-defaults keys of the options and of the few keys that belong to no option.
namespace settings_keys {
inline constexpr const char* kSelectedModifierKeys = "selectedModifierKeys";
inline constexpr const char* kIsEnabled = "isEnabled";
inline constexpr const char* kAppearanceMode = "appearanceMode";
inline constexpr const char* kIsCrashReportingEnabled = "isCrashReportingEnabled";
inline constexpr const char* kHasCompletedOnboarding = "hasCompletedOnboarding";
inline constexpr const char* kBlacklistedBundleIDs = "blacklistedBundleIDs";
inline constexpr const char* kExcludedTabActions = "excludedTabActions";
inline constexpr const char* kSnapToEdgesEnabled = "snapToEdgesEnabled";
inline constexpr const char* kSmartWindowSnapEnabled = "smartWindowSnapEnabled";
inline constexpr const char* kCoupledResizePreviewEnabled = "coupledResizePreviewEnabled";
inline constexpr const char* kNativeResizeCouplingEnabled = "nativeResizeCouplingEnabled";
inline constexpr const char* kWindowTilingEnabled = "windowTilingEnabled";
inline constexpr const char* kAdaptiveTilingEnabled = "adaptiveTilingEnabled";
inline constexpr const char* kTileSizeCyclingEnabled = "tileSizeCyclingEnabled";
inline constexpr const char* kAlmostMaximizeWidthPercent = "almostMaximizeWidthPercent";
inline constexpr const char* kAlmostMaximizeHeightPercent = "almostMaximizeHeightPercent";
inline constexpr const char* kAlmostMaximizeSettingsExpanded = "almostMaximizeSettingsExpanded";
inline constexpr const char* kCustomResizeWidthPercent = "customResizeWidthPercent";
inline constexpr const char* kCustomResizeHeightPercent = "customResizeHeightPercent";
inline constexpr const char* kCustomResizeSettingsExpanded = "customResizeSettingsExpanded";
inline constexpr const char* kWindowGapsEnabled = "windowGapsEnabled";
inline constexpr const char* kInnerGap = "innerGap";
inline constexpr const char* kOuterGap = "outerGap";
inline constexpr const char* kLayoutPickerEnabled = "layoutPickerEnabled";
inline constexpr const char* kThrowToZoneEnabled = "throwToZoneEnabled";
inline constexpr const char* kTrackpadThrowToZoneEnabled = "trackpadThrowToZoneEnabled";
inline constexpr const char* kTrackpadLayoutPickerEnabled = "trackpadLayoutPickerEnabled";
inline constexpr const char* kTrackpadSwipeDownAction = "trackpadSwipeDownAction";
inline constexpr const char* kTrackpadFourFingerSwipeDownAction = "trackpadFourFingerSwipeDownAction";
inline constexpr const char* kTrackpadThrowToZoneTriggerMode = "trackpadThrowToZoneTriggerMode";
inline constexpr const char* kTrackpadLayoutPickerTriggerMode = "trackpadLayoutPickerTriggerMode";
inline constexpr const char* kTabbingEnabled = "tabbingEnabled";
inline constexpr const char* kTabBarPosition = "tabBarPosition";
inline constexpr const char* kAutoTabOnOverlap = "autoTabOnOverlap";
inline constexpr const char* kTileOnManualGroup = "tileOnManualGroup";
inline constexpr const char* kTabBarThickness = "tabBarThickness";
inline constexpr const char* kTabYellowButtonBehavior = "tabYellowButtonBehavior";
inline constexpr const char* kTabDisbandPlacement = "tabDisbandPlacement";
inline constexpr const char* kLayoutPickerModifierKeys = "layoutPickerModifierKeys";
inline constexpr const char* kUnifiedFavorites = "unifiedFavorites.v1";
inline constexpr const char* kKeyboardShortcuts = "keyboardShortcuts";
inline constexpr const char* kKeyboardShortcutsCorruptBackup = "keyboardShortcuts.corrupt-backup";
inline constexpr const char* kMouseGestureBindings = "mouseGestureBindings";
inline constexpr const char* kMouseGesturesSectionExpanded = "mouseGesturesSectionExpanded";

inline constexpr const char* kOuterGapUserTouched = "outerGapUserTouched";
// Older keys, read only when the current key is absent; never written and never removed.
inline constexpr const char* kLegacyTrackpadMinimizeSwipeEnabled = "trackpadMinimizeSwipeEnabled";
inline constexpr const char* kLegacyFavoriteLayouts = "favoriteLayouts";
inline constexpr const char* kLegacyLayoutPickerLayouts = "layoutPickerLayouts";
}  // namespace settings_keys

class AppSettings {
public:
    using ModifierKey = qv::ModifierKey;
    using AppearanceMode = qv::AppearanceMode;
    using TrackpadTriggerMode = qv::TrackpadTriggerMode;
    using OtherWindowsBehavior = qv::OtherWindowsBehavior;
    using MouseGesture = qv::MouseGesture;
    using ShortcutAction = qv::ShortcutAction;
    using ShortcutCategory = qv::ShortcutCategory;
    using TilingSubgroup = qv::TilingSubgroup;
    using KeyCombo = qv::KeyCombo;
    using FavoriteLayoutRef = qv::FavoriteLayoutRef;

    static constexpr size_t kFavoriteLimit = 9;

    // Loads every option from `defaults` by its row's loading rule; writes nothing and calls nothing. `customLayouts` is consulted
    // for the favourites (and kept for the snapshot's favourites filter).
    AppSettings(UserDefaults& defaults, LoginItems& loginItems, const CustomLayoutDirectory& customLayouts);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The running program's settings (see `ProgramWide`).
    static AppSettings& shared();

    std::function<void()> onSettingsChanged;
    std::function<void()> onShortcutsChanged;

    // ---- Static tables ----
    static const ShortcutMap& defaultKeyboardShortcuts();
    static const GestureBindings& defaultMouseGestureBindings();
    static const std::set<ShortcutCategory>& mouseGestureAllowedCategories();
    static const std::vector<WindowLayout>& defaultFavoriteLayouts();

    // ---- Modifier keys ----
    const std::set<ModifierKey>& selectedModifierKeys() const { return selectedModifierKeys_; }
    void setSelectedModifierKeys(std::set<ModifierKey> keys);
    // The keys that act: the stored ones the desktop's input carries, or the default's when it carries
    // none of them (a Function key stored on the simulated desktop, on X11). The stored value stays until
    // the user changes the keys.
    std::set<ModifierKey> activeModifierKeys() const;
    uint64_t modifierFlags() const { return eventModifierMask(activeModifierKeys()); }
    // Switches a key in the acting move modifiers; never removes the last key and never makes the set
    // equal to the picker's.
    void toggleModifierKey(ModifierKey key);
    void toggleLayoutPickerModifierKey(ModifierKey key);

    bool isEnabled() const { return isEnabled_; }
    void setIsEnabled(bool value);

    // ---- Launch at login (the system's login item) ----
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool value);
    void updateLaunchAtLogin(bool value);

    AppearanceMode appearanceMode() const { return appearanceMode_; }
    void setAppearanceMode(AppearanceMode value);
    bool isCrashReportingEnabled() const { return isCrashReportingEnabled_; }
    void setIsCrashReportingEnabled(bool value);
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    void setHasCompletedOnboarding(bool value);

    // ---- Excluded applications ----
    const std::set<std::string>& blacklistSet() const { return blacklistSet_; }
    bool isBlacklisted(const std::string& bundleID) const { return blacklistSet_.count(bundleID) > 0; }
    const std::vector<std::string>& blacklistedBundleIDs() const { return blacklistedBundleIDs_; }
    void setBlacklistedBundleIDs(std::vector<std::string> ids);

    // ---- Actions excluded from automatic tabbing ----
    const std::set<ShortcutAction>& excludedTabActionsSet() const { return excludedTabActionsSet_; }
    bool isTabActionExcluded(ShortcutAction action) const { return excludedTabActionsSet_.count(action) > 0; }
    const std::vector<std::string>& excludedTabActions() const { return excludedTabActions_; }
    void setExcludedTabActions(std::vector<std::string> rawValues);
    void setTabActionExcluded(bool excluded, ShortcutAction action);

    // ---- Snapping, tiling, resizing ----
    bool snapToEdgesEnabled() const { return snapToEdgesEnabled_; }
    void setSnapToEdgesEnabled(bool value);
    bool smartWindowSnapEnabled() const { return smartWindowSnapEnabled_; }
    void setSmartWindowSnapEnabled(bool value);
    bool coupledResizePreviewEnabled() const { return coupledResizePreviewEnabled_; }
    void setCoupledResizePreviewEnabled(bool value);
    bool nativeResizeCouplingEnabled() const { return nativeResizeCouplingEnabled_; }
    void setNativeResizeCouplingEnabled(bool value);
    bool windowTilingEnabled() const { return windowTilingEnabled_; }
    void setWindowTilingEnabled(bool value);
    bool adaptiveTilingEnabled() const { return adaptiveTilingEnabled_; }
    void setAdaptiveTilingEnabled(bool value);
    bool tileSizeCyclingEnabled() const { return tileSizeCyclingEnabled_; }
    void setTileSizeCyclingEnabled(bool value);
    // The range of a number the panel offers (its slider's ends). It bounds the slider only: a number
    // beyond it, stored or assigned, is kept as it is, and the slider shows it at its end.
    struct NumberRange {
        double lower, upper;
    };
    // Fractions of the visible frame (0.8 = 80 per cent).
    static constexpr NumberRange kAlmostMaximizeRange{0.6, 1.0};
    static constexpr NumberRange kCustomResizeRange{0.2, 1.0};
    double almostMaximizeWidthPercent() const { return almostMaximizeWidthPercent_; }
    void setAlmostMaximizeWidthPercent(double value);
    double almostMaximizeHeightPercent() const { return almostMaximizeHeightPercent_; }
    void setAlmostMaximizeHeightPercent(double value);
    bool almostMaximizeSettingsExpanded() const { return almostMaximizeSettingsExpanded_; }
    void setAlmostMaximizeSettingsExpanded(bool value);
    double customResizeWidthPercent() const { return customResizeWidthPercent_; }
    void setCustomResizeWidthPercent(double value);
    double customResizeHeightPercent() const { return customResizeHeightPercent_; }
    void setCustomResizeHeightPercent(double value);
    bool customResizeSettingsExpanded() const { return customResizeSettingsExpanded_; }
    void setCustomResizeSettingsExpanded(bool value);

    // ---- Gaps ----
    // The inner gap a person can choose starts at the minimum; the default is what switching gaps on gives,
    // and the outer gap's default likewise.
    static constexpr double kInnerGapMinimum = 6;
    static constexpr double kInnerGapDefault = 8;
    static constexpr double kOuterGapDefault = 8;
    // The inner gap's slider starts at no gap: below the minimum lies a gap not chosen yet, which switching
    // gaps on fills in.
    static constexpr NumberRange kInnerGapRange{0, 14};
    static constexpr NumberRange kOuterGapRange{0, 14};
    bool windowGapsEnabled() const { return windowGapsEnabled_; }
    // Switching on fills in default gaps: an inner gap below the minimum becomes the default, and so does an
    // untouched outer gap of 0.
    void setWindowGapsEnabled(bool value);
    double innerGap() const { return innerGap_; }
    void setInnerGap(double value);
    double outerGap() const { return outerGap_; }
    void setOuterGap(double value);

    // ---- Layout picker, throw to zone, trackpad ----
    bool layoutPickerEnabled() const { return layoutPickerEnabled_; }
    void setLayoutPickerEnabled(bool value);
    bool throwToZoneEnabled() const { return throwToZoneEnabled_; }
    void setThrowToZoneEnabled(bool value);
    bool trackpadThrowToZoneEnabled() const { return trackpadThrowToZoneEnabled_; }
    void setTrackpadThrowToZoneEnabled(bool value);
    bool trackpadLayoutPickerEnabled() const { return trackpadLayoutPickerEnabled_; }
    void setTrackpadLayoutPickerEnabled(bool value);
    std::optional<ShortcutAction> trackpadSwipeDownAction() const { return trackpadSwipeDownAction_; }
    void setTrackpadSwipeDownAction(std::optional<ShortcutAction> value);
    std::optional<ShortcutAction> trackpadFourFingerSwipeDownAction() const {
        return trackpadFourFingerSwipeDownAction_;
    }
    void setTrackpadFourFingerSwipeDownAction(std::optional<ShortcutAction> value);
    TrackpadTriggerMode trackpadThrowToZoneTriggerMode() const { return trackpadThrowToZoneTriggerMode_; }
    void setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode value);
    TrackpadTriggerMode trackpadLayoutPickerTriggerMode() const { return trackpadLayoutPickerTriggerMode_; }
    void setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode value);

    // ---- Tab groups ----
    bool tabbingEnabled() const { return tabbingEnabled_; }
    void setTabbingEnabled(bool value);
    TabBarPosition tabBarPosition() const { return tabBarPosition_; }
    void setTabBarPosition(TabBarPosition value);
    bool autoTabOnOverlap() const { return autoTabOnOverlap_; }
    void setAutoTabOnOverlap(bool value);
    bool tileOnManualGroup() const { return tileOnManualGroup_; }
    void setTileOnManualGroup(bool value);
    static constexpr NumberRange kTabBarThicknessRange{22, 44};
    double tabBarThickness() const { return tabBarThickness_; }
    void setTabBarThickness(double value);
    TabYellowButtonBehavior tabYellowButtonBehavior() const { return tabYellowButtonBehavior_; }
    void setTabYellowButtonBehavior(TabYellowButtonBehavior value);
    TabDisbandPlacement tabDisbandPlacement() const { return tabDisbandPlacement_; }
    void setTabDisbandPlacement(TabDisbandPlacement value);

    const std::set<ModifierKey>& layoutPickerModifierKeys() const { return layoutPickerModifierKeys_; }
    void setLayoutPickerModifierKeys(std::set<ModifierKey> keys);
    // As activeModifierKeys(), for the picker's keys.
    std::set<ModifierKey> activeLayoutPickerModifierKeys() const;
    uint64_t layoutPickerModifierFlags() const { return eventModifierMask(activeLayoutPickerModifierKeys()); }

    // ---- Favourites ----
    const std::vector<FavoriteLayoutRef>& unifiedFavorites() const { return unifiedFavorites_; }
    void setUnifiedFavorites(std::vector<FavoriteLayoutRef> favorites);
    std::vector<WindowLayout> favoriteBuiltinLayouts() const;
    std::vector<WindowLayout> nonFavoriteBuiltinLayouts() const;
    void addFavorite(const FavoriteLayoutRef& favorite);
    void removeFavorite(const FavoriteLayoutRef& favorite);
    void moveFavoriteUp(const FavoriteLayoutRef& favorite);
    void moveFavoriteDown(const FavoriteLayoutRef& favorite);

    // ---- Shortcuts ----
    const ShortcutMap& keyboardShortcuts() const { return keyboardShortcuts_; }
    void setKeyboardShortcuts(ShortcutMap shortcuts);
    // Sets (or, with nothing, removes) one action's hot key: one assignment of the whole map.
    void setKeyboardShortcut(ShortcutAction action, std::optional<KeyCombo> combo);
    void resetLayoutPickerDefaults();
    void resetShortcutDefaults();
    void resetToDefaults();

    // ---- Mouse gestures ----
    const GestureBindings& mouseGestureBindings() const { return mouseGestureBindings_; }
    void setMouseGestureBindings(GestureBindings bindings);
    bool mouseGesturesSectionExpanded() const { return mouseGesturesSectionExpanded_; }
    void setMouseGesturesSectionExpanded(bool value);
    void resetMouseGestureBindings();

    // ---- Snapshot (the settings part of the backup file) ----
    AppSettingsSnapshot makeSnapshot() const;
    void applySnapshot(const AppSettingsSnapshot& snapshot, const std::vector<FavoriteLayoutRef>& favorites);

    ObservationRegistrar& observation() { return observation_; }
    const CustomLayoutDirectory& customLayouts() const { return customLayouts_; }
    UserDefaults& defaults() const { return defaults_; }

private:
    enum class Callback { none, settings, shortcuts };
    // The typed rows of the settings table (`settings_options.h`): every option's key, field, default,
    // callback, setter, reset, backup and loading rule.
    template <typename T>
    struct Option;
    struct Options;
    friend const std::vector<SettingRow>& settingRows();

    template <typename T>
    void set(const Option<T>& option, T value);

    template <typename T, typename Handler>
    void assign(T& field, T value, std::string_view property, Handler&& handler) {
        if (field == value) {
            field = std::move(value);
            handler();
            return;
        }
        observation_.willChange(property);
        field = std::move(value);
        handler();
        observation_.didChange(property);
    }
    void notify(Callback callback) const;
    void applyImportedFavorites(const std::vector<FavoriteLayoutRef>& favorites);
    // Puts back the defaults of the options under `keys`, one assignment each, in this order.
    void resetOptions(std::initializer_list<const char*> keys);
    // Puts back the default hot key (or none) of every action `belongs` names, in one assignment.
    void resetShortcutsWhere(bool (*belongs)(ShortcutAction));

    UserDefaults& defaults_;
    LoginItems& loginItems_;
    const CustomLayoutDirectory& customLayouts_;
    ObservationRegistrar observation_;

    // The options' values; their defaults and loading rules are in their rows.
    std::set<ModifierKey> selectedModifierKeys_{};
    bool isEnabled_{};
    bool launchAtLogin_ = false;
    AppearanceMode appearanceMode_{};
    bool isCrashReportingEnabled_{};
    bool hasCompletedOnboarding_{};
    std::set<std::string> blacklistSet_{};
    std::vector<std::string> blacklistedBundleIDs_{};
    std::set<ShortcutAction> excludedTabActionsSet_{};
    std::vector<std::string> excludedTabActions_{};
    bool snapToEdgesEnabled_{};
    bool smartWindowSnapEnabled_{};
    bool coupledResizePreviewEnabled_{};
    bool nativeResizeCouplingEnabled_{};
    bool windowTilingEnabled_{};
    bool adaptiveTilingEnabled_{};
    bool tileSizeCyclingEnabled_{};
    double almostMaximizeWidthPercent_{};
    double almostMaximizeHeightPercent_{};
    bool almostMaximizeSettingsExpanded_{};
    double customResizeWidthPercent_{};
    double customResizeHeightPercent_{};
    bool customResizeSettingsExpanded_{};
    bool windowGapsEnabled_{};
    double innerGap_{};
    double outerGap_{};
    bool layoutPickerEnabled_{};
    bool throwToZoneEnabled_{};
    bool trackpadThrowToZoneEnabled_{};
    bool trackpadLayoutPickerEnabled_{};
    std::optional<ShortcutAction> trackpadSwipeDownAction_{};
    std::optional<ShortcutAction> trackpadFourFingerSwipeDownAction_{};
    TrackpadTriggerMode trackpadThrowToZoneTriggerMode_{};
    TrackpadTriggerMode trackpadLayoutPickerTriggerMode_{};
    bool tabbingEnabled_{};
    TabBarPosition tabBarPosition_{};
    bool autoTabOnOverlap_{};
    bool tileOnManualGroup_{};
    double tabBarThickness_{};
    TabYellowButtonBehavior tabYellowButtonBehavior_{};
    TabDisbandPlacement tabDisbandPlacement_{};
    std::set<ModifierKey> layoutPickerModifierKeys_{};
    std::vector<FavoriteLayoutRef> unifiedFavorites_{};
    ShortcutMap keyboardShortcuts_{};
    std::optional<std::vector<uint8_t>>
        unreadableShortcuts_;  // the stored map that could not be read, until kept aside
    GestureBindings mouseGestureBindings_{};
    bool mouseGesturesSectionExpanded_{};
};

// The repairs the loading rules and the backup import share.
namespace settings_loading {
// A stored or imported hot key without a modifier (no bit but the function key) would swallow a bare key
// everywhere: it becomes the action's default hot key, or nothing when the action has none.
std::optional<KeyCombo> repairedShortcut(ShortcutAction action, const KeyCombo& combo);
// Whether a mouse gesture may be bound to the action (window actions, tiling and display moves).
bool isGestureBindable(ShortcutAction action);
}  // namespace settings_loading

// The stored forms.
nlohmann::json shortcutsToJson(const ShortcutMap& shortcuts);
nlohmann::json gestureBindingsToJson(const GestureBindings& bindings);
nlohmann::json favoritesToJson(const std::vector<FavoriteLayoutRef>& favorites);

}  // namespace qv
