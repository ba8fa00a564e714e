/*
 * Holds the program's option values in memory and keeps them in step with the user defaults. The
 * constructor fills the fields through the rows of the settings table, then builds the lookup sets
 * derived from them. Later changes pass through assign(), which stores the new value in the field
 * and then runs a handler; the handlers written here save the field and call the option's
 * callback. Edits to favourites, shortcuts and excluded actions copy the current value, change the
 * copy and hand it whole to the setter, so each edit is a single assignment. Resets go through the
 * table rows or the whole-map shortcut setter.
 */
#include "settings/app_settings.h"
#include "platform/shared/bounded_json.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/corrupt_backup.h"
#include "foundation/program_wide.h"
#include "platform/environment.h"
#include "platform/log.h"
#include "platform/shared/login_items.h"
#include "platform/shared/user_defaults.h"
#include "foundation/json_coding.h"
#include "settings/settings_options.h"

namespace qv {

using namespace settings_keys;
using nlohmann::json;

// ---- Static tables ----------------------------------------------------------------------------------

const ShortcutMap& AppSettings::defaultKeyboardShortcuts() {
    // Built on first use and shared afterwards, so callers may keep the reference. The same key
    // code can appear twice when the modifiers differ: 126 with 0x1800 is tileTop, 126 with 0x1900
    // is tileMaximizeHeight.
    static const ShortcutMap table = [] {
        constexpr uint32_t kCO = carbon::kControl | carbon::kOption;  // 0x1800
        constexpr uint32_t kCOC = kCO | carbon::kCommand;             // 0x1900
        using A = ShortcutAction;
        return ShortcutMap{
            {A::centerWindow, {13, kCO}},         {A::maximizeRestore, {36, kCO}},
            {A::almostMaximize, {8, kCO}},        {A::makeLarger, {14, kCO}},
            {A::makeSmaller, {15, kCO}},          {A::customResize, {50, kCO}},
            {A::restorePosition, {51, kCO}},      {A::tileLeft, {123, kCO}},
            {A::tileRight, {124, kCO}},           {A::tileTop, {126, kCO}},
            {A::tileBottom, {125, kCO}},          {A::tileFirstThird, {0, kCO}},
            {A::tileCenterThird, {1, kCO}},       {A::tileLastThird, {2, kCO}},
            {A::tileMaximizeHeight, {126, kCOC}}, {A::tileMaximizeWidth, {125, kCOC}},
            {A::moveToNextDisplay, {124, kCOC}},  {A::moveToPreviousDisplay, {123, kCOC}},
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
    // Copies the first nine entries, so allWindowLayouts() must hold at least nine and its order
    // decides which ones are the defaults. Nine is also kFavoriteLimit.
    static const std::vector<WindowLayout> layouts(allWindowLayouts().begin(), allWindowLayouts().begin() + 9);
    return layouts;
}

// ---- Stored forms -------------------------------------------------------------------------------------

json shortcutsToJson(const ShortcutMap& shortcuts) {
    // Starting from an object makes an empty map serialise as {} and not as null. Actions are
    // keyed by their raw value, and an action without a hot key simply has no entry.
    json j = json::object();
    for (const auto& [action, combo] : shortcuts) j[rawValue(action)] = combo;
    return j;
}

json gestureBindingsToJson(const GestureBindings& bindings) {
    // A gesture that is present but bound to nothing is written as null, which keeps it distinct
    // from a gesture missing from the map.
    json j = json::object();
    for (const auto& [gesture, action] : bindings)
        j[rawValue(gesture)] = action ? json(rawValue(*action)) : json(nullptr);
    return j;
}

json favoritesToJson(const std::vector<FavoriteLayoutRef>& favorites) {
    // The array keeps the favourites in their order, and an empty list becomes [] and not null.
    json j = json::array();
    for (const auto& f : favorites) j.push_back(f);
    return j;
}

namespace {

bool contains(const std::vector<FavoriteLayoutRef>& list, const FavoriteLayoutRef& f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

// Turns stored action names into a set. Names that match no action are skipped and duplicates
// collapse, so the result can be smaller than the list, while the raw list itself keeps them.
std::set<ShortcutAction> knownActions(const std::vector<std::string>& rawValues) {
    std::set<ShortcutAction> set;
    for (const auto& raw : rawValues)
        if (auto a = shortcutActionFromRaw(raw)) set.insert(*a);
    return set;
}

}  // namespace

// ---- Repairs -------------------------------------------------------------------------------------------

namespace settings_loading {

std::optional<KeyCombo> repairedShortcut(ShortcutAction action, const KeyCombo& combo) {
    // Clears the function-key bit and looks at what is left. Modifiers of 0x1800 leave 0x1800, so
    // the combo is kept; 0 or 0x20000 alone leave 0, so tileLeft, for example, gets its default of
    // key 123 with 0x1800.
    if ((combo.carbonModifiers & ~uint32_t{0x20000}) != 0) return combo;
    const auto& defaults = AppSettings::defaultKeyboardShortcuts();
    auto it = defaults.find(action);
    if (it == defaults.end()) return std::nullopt;
    return it->second;
}

bool isGestureBindable(ShortcutAction action) {
    return AppSettings::mouseGestureAllowedCategories().count(category(action)) > 0;
}

}  // namespace settings_loading

// ---- Loading --------------------------------------------------------------------------------------------

AppSettings::AppSettings(UserDefaults& defaults, LoginItems& loginItems, const CustomLayoutDirectory& customLayouts)
    : defaults_(defaults), loginItems_(loginItems), customLayouts_(customLayouts) {
    // The rows load through a const reference, which keeps loading to reads of the defaults.
    const UserDefaults& d = defaults_;
    for (const SettingRow& row : settingRows()) row.load(*this, d);
    launchAtLogin_ = loginItems_.status() == LoginItemStatus::enabled;
    // Both sets are derived from lists the rows have just loaded, so they must be built after the
    // loop. From then on the list setters keep them in step.
    blacklistSet_ = std::set<std::string>(blacklistedBundleIDs_.begin(), blacklistedBundleIDs_.end());
    excludedTabActionsSet_ = knownActions(excludedTabActions_);
    if (d.data(kKeyboardShortcuts) && !StoredForm<ShortcutMap>::readsWhole(d, kKeyboardShortcuts)) {
        // What could not be read was dropped from the map: keep the stored data whole until it can be
        // copied aside, before the first write replaces it.
        unreadableShortcuts_ = d.data(kKeyboardShortcuts);
        Logger("settings")
            .error(
                "Stored keyboard shortcuts are partly or wholly unreadable; the readable ones are "
                "used. The stored data is kept under \"%s\" at the next change.",
                kKeyboardShortcutsCorruptBackup);
    }
}

AppSettings& AppSettings::shared() { return ProgramWide<AppSettings>::get("AppSettings"); }

// ---- Assignment ---------------------------------------------------------------------------------------

void AppSettings::notify(Callback callback) const {
    if (callback == Callback::settings && onSettingsChanged) onSettingsChanged();
    if (callback == Callback::shortcuts && onShortcutsChanged) onShortcutsChanged();
}

std::set<ModifierKey> AppSettings::activeModifierKeys() const {
    return carriedModifierKeys(selectedModifierKeys_, Options::selectedModifierKeys.fallback);
}

std::set<ModifierKey> AppSettings::activeLayoutPickerModifierKeys() const {
    return carriedModifierKeys(layoutPickerModifierKeys_, Options::layoutPickerModifierKeys.fallback);
}

void AppSettings::toggleModifierKey(ModifierKey key) {
    // Starts from the acting keys, not the stored ones, so a successful toggle stores what was
    // really in force plus or minus this key.
    auto copy = activeModifierKeys();
    if (copy.count(key)) {
        // With a single key left, switching it off is ignored, which keeps the set from becoming
        // empty.
        if (copy.size() < 2) return;
        copy.erase(key);
    } else {
        copy.insert(key);
    }
    // The two key sets must differ to tell a move from the picker. With move keys {a, b} and
    // picker keys {a}, switching b off would give {a}, so the toggle is dropped.
    if (copy == activeLayoutPickerModifierKeys()) return;
    setSelectedModifierKeys(std::move(copy));
}

// The mirror of toggleModifierKey(): the last key stays, and a result equal to the acting move
// keys is refused.
void AppSettings::toggleLayoutPickerModifierKey(ModifierKey key) {
    auto copy = activeLayoutPickerModifierKeys();
    if (copy.count(key)) {
        if (copy.size() < 2) return;
        copy.erase(key);
    } else {
        copy.insert(key);
    }
    if (copy == activeModifierKeys()) return;
    setLayoutPickerModifierKeys(std::move(copy));
}

// Shows the requested value first and then asks the system. The handler is empty because this
// option has no stored key and no change callback.
void AppSettings::setLaunchAtLogin(bool value) {
    assign(launchAtLogin_, value, "launchAtLogin", [] {});
    updateLaunchAtLogin(value);
}

// Registers or unregisters the login item without touching the field when that succeeds. On
// failure the field is read back from the system, so a toggle set by setLaunchAtLogin() can jump
// back.
void AppSettings::updateLaunchAtLogin(bool value) {
    const auto failure = value ? loginItems_.registerItem() : loginItems_.unregisterItem();
    if (!failure) return;
    Logger("settings").error("Launch at login update failed: %s", *failure);
    // The toggle must not claim a registration the system refused: show what the system holds now.
    assign(launchAtLogin_, loginItems_.status() == LoginItemStatus::enabled, "launchAtLogin", [] {});
}

// ---- Assignments with more than the plain write --------------------------------------------------------

void AppSettings::setBlacklistedBundleIDs(std::vector<std::string> ids) {
    const auto& option = Options::blacklistedBundleIDs;
    // assign() moves the new list into the field before it runs the handler, so the handler reads
    // the field and not the moved-from argument. The lookup set is rebuilt before the callback, so
    // a listener calling isBlacklisted() sees the new list.
    assign(blacklistedBundleIDs_, std::move(ids), option.key, [&] {
        assign(blacklistSet_, std::set<std::string>(blacklistedBundleIDs_.begin(), blacklistedBundleIDs_.end()),
               "_blacklistSet", [] {});
        defaults_.set(option.key, StoredForm<Options::Strings>::store(blacklistedBundleIDs_));
        notify(option.callback);
    });
}

void AppSettings::setExcludedTabActions(std::vector<std::string> rawValues) {
    const auto& option = Options::excludedTabActions;
    // Follows the same order as the excluded applications: list, derived set, stored value,
    // callback. The raw strings are saved as given, including names the set leaves out.
    assign(excludedTabActions_, std::move(rawValues), option.key, [&] {
        assign(excludedTabActionsSet_, knownActions(excludedTabActions_), "_excludedTabActionsSet", [] {});
        defaults_.set(option.key, StoredForm<Options::Strings>::store(excludedTabActions_));
        notify(option.callback);
    });
}

void AppSettings::setTabActionExcluded(bool excluded, ShortcutAction action) {
    // Works on the set, so excluding an action twice or allowing one that was not excluded changes
    // nothing in it. The list rebuilt from it holds recognised names only, once each.
    auto set = excludedTabActionsSet_;
    if (excluded) set.insert(action);
    else set.erase(action);
    std::vector<std::string> raw;
    for (ShortcutAction a : set) raw.emplace_back(rawValue(a));
    // Sorting by name makes the stored list independent of the order of the enum's values.
    std::sort(raw.begin(), raw.end());
    setExcludedTabActions(std::move(raw));
}

void AppSettings::setWindowGapsEnabled(bool value) {
    const auto& option = Options::windowGapsEnabled;
    assign(windowGapsEnabled_, value, option.key, [&] {
        defaults_.set(option.key, StoredForm<bool>::store(windowGapsEnabled_));
        // The gap setters run inside this handler, so both gaps are saved and announced before
        // this option's own callback. An inner gap of 3 becomes 8, while 6 stays; switching off
        // leaves both gaps as they are.
        if (windowGapsEnabled_) {
            if (innerGap_ < kInnerGapMinimum) setInnerGap(kInnerGapDefault);
            // The outer gap is filled in once; after the user has set it, a 0 stays 0.
            if (outerGap_ == 0 && !defaults_.boolForKey(kOuterGapUserTouched)) setOuterGap(kOuterGapDefault);
        }
        notify(option.callback);
    });
}

void AppSettings::setOuterGap(double value) {
    const auto& option = Options::outerGap;
    assign(outerGap_, value, option.key, [&] {
        defaults_.set(option.key, StoredForm<double>::store(outerGap_));
        // Marks the outer gap as set at every assignment, whether it comes from the user or from
        // setWindowGapsEnabled(). That is what makes the fill-in happen once: a later 0 is then
        // taken as a choice.
        defaults_.set(kOuterGapUserTouched, DefaultsValue(true));
        notify(option.callback);
    });
}

// ---- Favourites ---------------------------------------------------------------------------------------

void AppSettings::setUnifiedFavorites(std::vector<FavoriteLayoutRef> favorites) {
    const auto& option = Options::unifiedFavorites;
    // Observers know the list by its name without the stored form's version.
    assign(unifiedFavorites_, std::move(favorites), "unifiedFavorites", [&] {
        defaults_.set(option.key, StoredForm<Options::Favorites>::store(unifiedFavorites_));
        notify(option.callback);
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
    // The limit counts favourites of every kind. A tenth entry or a duplicate is ignored without a
    // save or a callback.
    if (unifiedFavorites_.size() >= kFavoriteLimit || contains(unifiedFavorites_, favorite)) return;
    auto next = unifiedFavorites_;
    next.push_back(favorite);
    setUnifiedFavorites(std::move(next));
}

void AppSettings::removeFavorite(const FavoriteLayoutRef& favorite) {
    // The automatic entry cannot be removed. Removing a favourite that is not in the list still
    // assigns the equal list, which saves and calls back but tells observers nothing.
    if (favorite.kind == FavoriteLayoutRef::Kind::automatic) return;
    auto next = unifiedFavorites_;
    std::erase(next, favorite);
    setUnifiedFavorites(std::move(next));
}

void AppSettings::moveFavoriteUp(const FavoriteLayoutRef& favorite) {
    auto it = std::find(unifiedFavorites_.begin(), unifiedFavorites_.end(), favorite);
    // A favourite that is missing or already first stays put, and this check also keeps i - 1 from
    // wrapping below zero. Moving b up in [a, b, c] gives [b, a, c].
    if (it == unifiedFavorites_.end() || it == unifiedFavorites_.begin()) return;
    const auto i = static_cast<size_t>(it - unifiedFavorites_.begin());
    auto next = unifiedFavorites_;
    std::swap(next[i], next[i - 1]);
    setUnifiedFavorites(std::move(next));
}

void AppSettings::moveFavoriteDown(const FavoriteLayoutRef& favorite) {
    auto it = std::find(unifiedFavorites_.begin(), unifiedFavorites_.end(), favorite);
    // The end test must come first, because it + 1 is not valid on the end iterator.
    if (it == unifiedFavorites_.end() || it + 1 == unifiedFavorites_.end()) return;
    const auto i = static_cast<size_t>(it - unifiedFavorites_.begin());
    auto next = unifiedFavorites_;
    std::swap(next[i], next[i + 1]);
    setUnifiedFavorites(std::move(next));
}

// ---- Shortcuts, gestures and resets ------------------------------------------------------------------

void AppSettings::setKeyboardShortcuts(ShortcutMap shortcuts) {
    const auto& option = Options::keyboardShortcuts;
    assign(keyboardShortcuts_, std::move(shortcuts), option.key, [&] {
        // Set only when loading found data it could not fully read. The copy must succeed before
        // the write below, which replaces the sole stored original.
        if (unreadableShortcuts_) {
            const auto key = preserveUnreadableData(defaults_, kKeyboardShortcutsCorruptBackup, *unreadableShortcuts_);
            if (key.empty()) {
                Logger("settings").error("Unreadable keyboard shortcuts could not be preserved; not saving over them.");
                // The new map is already in the field, so it takes effect for this run and
                // listeners are told, but the stored data stays untouched. unreadableShortcuts_ is
                // kept, so the next assignment tries the copy again.
                notify(option.callback);
                return;
            }
            Logger("settings").error("Unreadable keyboard shortcuts preserved under \"%s\" before saving.", key);
            // Once the data is kept aside, later assignments save directly and make no further
            // copies.
            unreadableShortcuts_.reset();
        }
        defaults_.set(option.key, StoredForm<ShortcutMap>::store(keyboardShortcuts_));
        notify(option.callback);
    });
}

void AppSettings::setKeyboardShortcut(ShortcutAction action, std::optional<KeyCombo> combo) {
    auto next = keyboardShortcuts_;
    if (combo) next[action] = *combo;
    else next.erase(action);
    setKeyboardShortcuts(std::move(next));
}

void AppSettings::resetMouseGestureBindings() { resetOptions({kMouseGestureBindings}); }

void AppSettings::resetOptions(std::initializer_list<const char*> keys) {
    // Each key must belong to a row of the settings table, because the lookup result is used
    // without a check.
    for (const char* key : keys) findSettingRow(key)->resetToDefault(*this);
}

void AppSettings::resetShortcutsWhere(bool (*belongs)(ShortcutAction)) {
    auto shortcuts = keyboardShortcuts_;
    const auto& defaults = defaultKeyboardShortcuts();
    // Walks all actions and not just the map, so a default hot key the user had removed comes
    // back, and an action without a default loses its custom one. Actions that do not belong keep
    // their current hot key.
    for (ShortcutAction action : allShortcutActions()) {
        if (!belongs(action)) continue;
        if (auto it = defaults.find(action); it != defaults.end()) shortcuts[action] = it->second;
        else shortcuts.erase(action);
    }
    setKeyboardShortcuts(std::move(shortcuts));
}

void AppSettings::resetShortcutDefaults() {
    // Layout hot keys are left alone here; resetLayoutPickerDefaults() takes care of them.
    resetShortcutsWhere([](ShortcutAction a) { return category(a) != ShortcutCategory::layouts; });
    resetMouseGestureBindings();
    resetOptions({kThrowToZoneEnabled, kTrackpadThrowToZoneEnabled, kTrackpadThrowToZoneTriggerMode,
                  kTileSizeCyclingEnabled, kTabbingEnabled, kTabBarPosition, kAutoTabOnOverlap, kTileOnManualGroup,
                  kTabBarThickness, kTabYellowButtonBehavior, kTabDisbandPlacement});
}

void AppSettings::resetLayoutPickerDefaults() {
    resetOptions({kUnifiedFavorites, kLayoutPickerEnabled, kLayoutPickerModifierKeys, kTrackpadLayoutPickerEnabled,
                  kTrackpadLayoutPickerTriggerMode});
    resetShortcutsWhere([](ShortcutAction a) { return isLayoutAction(a) || a == ShortcutAction::showLayoutPicker; });
}

void AppSettings::resetToDefaults() {
    // The gaps switch comes before the two gaps because switching it on can fill them in;
    // resetting the gaps afterwards leaves their own defaults in place.
    resetOptions({kSelectedModifierKeys, kLayoutPickerModifierKeys, kSnapToEdgesEnabled, kSmartWindowSnapEnabled,
                  kNativeResizeCouplingEnabled, kWindowTilingEnabled, kAdaptiveTilingEnabled,
                  kAlmostMaximizeWidthPercent, kAlmostMaximizeHeightPercent, kCustomResizeWidthPercent,
                  kCustomResizeHeightPercent, kWindowGapsEnabled, kInnerGap, kOuterGap});
    // After the outer gap's own marker write, so the marker is gone when the reset ends.
    defaults_.removeObject(kOuterGapUserTouched);
    resetOptions({kTrackpadSwipeDownAction, kTrackpadFourFingerSwipeDownAction, kExcludedTabActions});
    resetShortcutDefaults();
    resetLayoutPickerDefaults();
    // Assigns the complete default table last, so the final map equals it whatever the two partial
    // resets covered.
    setKeyboardShortcuts(defaultKeyboardShortcuts());
}

}  // namespace qv
