// The settings table: the stored forms that need more than a line, the loading rules of their own, the
// erased rows every loop over the options walks, and the setters that are a plain assignment.

#include <algorithm>

#include "platform/log.h"
#include "platform/shared/bounded_json.h"
#include "platform/shared/stored_json.h"
#include "settings/settings_options.h"

namespace qv {

using nlohmann::json;

namespace {

// A missing value and bytes that are not valid JSON both give nothing. The result may still be any
// kind of JSON, so each caller tests for the object or array it needs.
std::optional<json> parseData(const UserDefaults& d, const char* key) {
    auto data = d.data(key);
    if (!data) return std::nullopt;
    auto j = parseBoundedJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (j.is_discarded()) return std::nullopt;
    return j;
}

const json& checkedObject(const json& j, const char* key) {
    if (!j.is_object()) throw DecodingError(std::string("Expected an object for \"") + key + "\".");
    return j;
}

// Names that match no layout are skipped, while order and repeats are kept. A missing key gives an
// empty list, which `favoritesRead` takes as the sign to try its next source.
std::vector<WindowLayout> knownLayouts(const UserDefaults& d, const char* key) {
    std::vector<WindowLayout> out;
    for (const auto& name : readableStrings(d, key).value_or(std::vector<std::string>{}))
        if (auto l = windowLayoutFromRaw(name)) out.push_back(*l);
    return out;
}

bool containsFavorite(const std::vector<FavoriteLayoutRef>& list, const FavoriteLayoutRef& f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

}  // namespace

// ---- Stored forms ---------------------------------------------------------------------------------------

std::optional<std::vector<std::string>> readableStrings(const UserDefaults& d, const char* key) {
    const auto value = d.object(key);
    const auto* array = value ? std::get_if<DefaultsArray>(&value->value) : nullptr;
    if (!array) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(array->size());
    // Entries of another type are skipped alone: `["a", 3, "b"]` gives two strings. An array of
    // numbers only gives an empty list, not the `nullopt` that means there is no array.
    for (const DefaultsValue& entry : *array)
        if (const auto* s = std::get_if<std::string>(&entry.value)) strings.push_back(*s);
    return strings;
}

// The strict counterpart of `readableStrings`: one entry that is no string fails the whole array
// instead of being skipped.
std::vector<std::string> checkedStringArray(const json& j, const char* key) {
    if (!j.is_array()) throw DecodingError(std::string("Expected an array of strings for \"") + key + "\".");
    std::vector<std::string> values;
    for (const auto& e : j) values.push_back(json_coding::asString(e, key));
    return values;
}

// Unknown names are dropped, and a set left empty counts as nothing read. An empty array is
// therefore handled like a missing key, and an empty set written by `dump` does not read back as
// an empty set.
std::optional<std::set<ModifierKey>> StoredForm<std::set<ModifierKey>>::known(const std::vector<std::string>& names) {
    T keys;
    for (const auto& n : names)
        if (auto k = modifierKeyFromRaw(n)) keys.insert(*k);
    if (keys.empty()) return std::nullopt;
    return keys;
}

std::vector<std::string> StoredForm<std::set<ModifierKey>>::names(const T& keys) {
    std::vector<std::string> out;
    for (ModifierKey k : keys) out.emplace_back(rawValue(k));
    return out;
}

std::optional<std::set<ModifierKey>> StoredForm<std::set<ModifierKey>>::read(const UserDefaults& d, const char* key) {
    return known(readableStrings(d, key).value_or(std::vector<std::string>{}));
}

// The set is ordered by enumerator value, so the names are sorted as text to keep the output the
// same if the enumerators are ever reordered.
json StoredForm<std::set<ModifierKey>>::dump(const T& v) {
    auto sorted = names(v);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

std::optional<ShortcutMap> StoredForm<ShortcutMap>::read(const UserDefaults& d, const char* key) {
    auto j = parseData(d, key);
    if (!j || !j->is_object()) return std::nullopt;
    // Entry by entry: the hot keys are independent of one another, so one that cannot be read costs
    // itself only (its action falls back as if it had no entry), never the user's other shortcuts.
    ShortcutMap map;
    for (const auto& [name, value] : j->items()) {
        auto action = shortcutActionFromRaw(name);
        if (!action) continue;
        KeyCombo combo;
        try {
            combo = value.get<KeyCombo>();
        } catch (const DecodingError&) {
            continue;
        }
        // `repairedShortcut` may refuse the combination. The action then has no entry, so the
        // `emplace` below, which fills only missing actions, gives it its default if it has one.
        if (auto repaired = settings_loading::repairedShortcut(*action, combo)) map[*action] = *repaired;
    }
    // A default the user removed comes back at the next start.
    for (const auto& [action, combo] : AppSettings::defaultKeyboardShortcuts()) map.emplace(action, combo);
    return map;
}

// Tells whether every stored combination can be decoded; a missing key counts as whole. Action
// names are not looked at, so an unknown name with a valid combination still gives true, though
// `read` leaves it out.
bool StoredForm<ShortcutMap>::readsWhole(const UserDefaults& d, const char* key) {
    if (!d.hasObject(key)) return true;
    auto j = parseData(d, key);
    if (!j || !j->is_object()) return false;
    for (const auto& [name, value] : j->items()) {
        try {
            (void)value.get<KeyCombo>();
        } catch (const DecodingError&) {
            return false;
        }
    }
    return true;
}

// Each combination is decoded and encoded again, so the snapshot holds it in the program's own
// form, and one bad entry throws for the whole map. Names are copied unchecked; `fromBackup` drops
// those that match no action.
json StoredForm<ShortcutMap>::checkBackup(const json& j, const char* key) {
    json out = json::object();
    for (const auto& [name, combo] : checkedObject(j, key).items()) out[name] = combo.get<KeyCombo>();
    return out;
}

// Unlike `read`, this adds no defaults: an action the backup does not name stays without a
// shortcut. Decoding errors are not caught here, so `j` must already be in the form that
// `checkBackup` returns.
std::optional<ShortcutMap> StoredForm<ShortcutMap>::fromBackup(const json& j) {
    ShortcutMap shortcuts;
    for (const auto& [name, combo] : j.items()) {
        auto action = shortcutActionFromRaw(name);
        if (!action) continue;
        if (auto repaired = settings_loading::repairedShortcut(*action, combo.get<KeyCombo>()))
            shortcuts[*action] = *repaired;
    }
    return shortcuts;
}

std::optional<GestureBindings> StoredForm<GestureBindings>::read(const UserDefaults& d, const char* key) {
    auto j = parseData(d, key);
    if (!j || !j->is_object()) return std::nullopt;
    const auto& defaults = AppSettings::defaultMouseGestureBindings();
    GestureBindings bindings;
    for (const auto& [name, value] : j->items()) {
        auto gesture = mouseGestureFromRaw(name);
        if (!gesture) continue;
        // A binding that is neither an action's name nor null is dropped alone: the gesture gets its
        // default below, as if it were not named, and the other gestures keep theirs.
        if (!value.is_null() && !value.is_string()) continue;
        // Null or an unknown action name leaves the gesture without an action, an action that may
        // not be bound gives way to the gesture's default, and a bindable one is kept.
        std::optional<ShortcutAction> action =
            value.is_string() ? shortcutActionFromRaw(value.get<std::string>()) : std::nullopt;
        // `at` throws for a gesture the defaults do not name, so the default map needs an entry
        // for every gesture.
        if (action && !settings_loading::isGestureBindable(*action)) action = defaults.at(*gesture);
        bindings[*gesture] = action;
    }
    for (const auto& [gesture, action] : defaults) bindings.emplace(gesture, action);
    return bindings;
}

// Only the shape is checked: null stays null and a string is copied even when it names no known
// action. Turning names into actions is left to `fromBackup`.
json StoredForm<GestureBindings>::checkBackup(const json& j, const char* key) {
    json out = json::object();
    for (const auto& [name, action] : checkedObject(j, key).items())
        out[name] = action.is_null() ? json(nullptr) : json(json_coding::asString(action, key));
    return out;
}

std::optional<GestureBindings> StoredForm<GestureBindings>::fromBackup(const json& j) {
    GestureBindings bindings;
    for (const auto& [name, value] : j.items()) {
        auto gesture = mouseGestureFromRaw(name);
        if (!gesture) continue;
        std::optional<ShortcutAction> action =
            value.is_null() ? std::nullopt : shortcutActionFromRaw(value.get<std::string>());
        // Here an action that may not be bound leaves the gesture empty, where `read` puts in the
        // default. Gestures the backup does not name still get their defaults below.
        if (action && !settings_loading::isGestureBindable(*action)) action = std::nullopt;
        bindings[*gesture] = action;
    }
    for (const auto& [gesture, action] : AppSettings::defaultMouseGestureBindings()) bindings.emplace(gesture, action);
    return bindings;
}

// ---- Loading rules of their own -------------------------------------------------------------------------

auto AppSettings::Options::swipeDownRead(const UserDefaults& d, const AppSettings& s, const Option<Action>& o)
    -> std::optional<Action> {
    // A value from the plain read wins; the older switch is asked only when there is none. That
    // switch counts as on when it is missing, so with neither key stored the option gets its
    // fallback.
    if (auto stored = Option<Action>::plainRead(d, s, o)) return stored;
    if (StoredForm<bool>::read(d, settings_keys::kLegacyTrackpadMinimizeSwipeEnabled).value_or(true)) return o.fallback;
    // An empty `Action` is a result in its own right: the swipe has no action, which differs from
    // a `nullopt` for nothing read.
    return Action{};
}

// Sources are tried in order: the stored list, the older favourites, the older picker layouts, the
// built-in defaults. Custom favourites are checked against the layouts held by `s`, so those have
// to be loaded before this runs. The result always contains the automatic layout.
auto AppSettings::Options::favoritesRead(const UserDefaults& d, const AppSettings& s, const Option<Favorites>&)
    -> std::optional<Favorites> {
    const CustomLayoutDirectory& customLayouts = s.customLayouts();
    Favorites list;
    bool decoded = false;
    if (auto j = parseData(d, settings_keys::kUnifiedFavorites); j && j->is_array()) {
        // Entry by entry: a favourite that cannot be read is dropped alone, the others keep their places. A
        // list of which nothing can be read is no list: the older keys are consulted as for a missing one.
        for (const auto& element : *j) {
            try {
                const auto f = element.get<FavoriteLayoutRef>();
                // Set before the layout is looked up: a list that names only custom layouts which
                // no longer exist was still readable, so the older keys do not replace it. It ends
                // up as the automatic layout alone.
                decoded = true;
                if (f.kind != FavoriteLayoutRef::Kind::custom || customLayouts.containsLayout(f.id)) list.push_back(f);
            } catch (const DecodingError&) {
            }
        }
        // An empty array is a readable list too, so the older keys do not refill it.
        decoded = decoded || j->empty();
    }
    if (!decoded) {
        std::vector<WindowLayout> layouts = knownLayouts(d, settings_keys::kLegacyFavoriteLayouts);
        if (layouts.empty()) {
            layouts = knownLayouts(d, settings_keys::kLegacyLayoutPickerLayouts);
            if (layouts.size() > AppSettings::kFavoriteLimit) layouts.resize(AppSettings::kFavoriteLimit);
        }
        if (layouts.empty()) layouts = AppSettings::defaultFavoriteLayouts();
        for (WindowLayout l : layouts) list.push_back(FavoriteLayoutRef::builtin(l));

        // Favourite custom layouts fill the places left, newest first: with two places free and
        // five such layouts not yet listed, the two newest get in. A list read from the current
        // key gets no such additions.
        for (const Uuid& id : customLayouts.favoriteLayoutsNewestFirst()) {
            const auto entry = FavoriteLayoutRef::custom(id);
            if (list.size() < AppSettings::kFavoriteLimit && !containsFavorite(list, entry)) list.push_back(entry);
        }
    }
    // The automatic layout is always offered.
    if (containsFavorite(list, FavoriteLayoutRef::automatic())) return list;
    // The automatic layout takes the first place and the others move down. A list that is already
    // full loses its last entry: if the limit were 6, six entries would become the automatic one
    // and the first five.
    Favorites withAuto{FavoriteLayoutRef::automatic()};
    for (const auto& f : list) {
        if (withAuto.size() >= AppSettings::kFavoriteLimit) break;
        withAuto.push_back(f);
    }
    return withAuto;
}

// Drops names that match no action and sorts the rest; repeats stay. If no name is known the
// result is an empty list rather than `nullopt`, which `applyBackup` would take as a reason to
// leave the setting alone.
auto AppSettings::Options::excludedTabActionsImport(const json& j) -> std::optional<Strings> {
    Strings excluded;
    for (const auto& raw : j.get<Strings>())
        if (shortcutActionFromRaw(raw)) excluded.push_back(raw);
    std::sort(excluded.begin(), excluded.end());
    return excluded;
}

auto AppSettings::Options::defaultFavorites() -> Favorites {
    Favorites favorites;
    for (WindowLayout l : AppSettings::defaultFavoriteLayouts()) favorites.push_back(FavoriteLayoutRef::builtin(l));
    return favorites;
}

// ---- The erased rows ------------------------------------------------------------------------------------

namespace {

// A number the option cannot use as it comes (`Option::usable`), said once where it came from.
template <typename Row>
void tellHeld(const Row& o, double given, double used, const char* from) {
    Logger("settings")
        .info(
            "The %{public}s value of %{public}s, %g, is no number the setting can use; the setting "
            "reads as %g",
            from, o.key, given, used);
}

// A stored value that the option cannot take as it is, said once, as the program starts: one that is not of
// the option's form (the setting then reads as its loading rule makes of it), or a number the program cannot
// use (`Option::usable`).
template <typename Row>
void tellUnusable(const UserDefaults& d, const Row& o, const typename Row::Value& loaded) {
    using T = typename Row::Value;
    // Decided while compiling: a form without `readable` gets no check at all, and that includes
    // the number check further down.
    if constexpr (requires { StoredForm<T>::readable(d, o.key); }) {
        if (!d.hasObject(o.key)) return;
        if (!StoredForm<T>::readable(d, o.key)) {
            Logger("settings")
                .error("The stored value of %{public}s is not %{public}s; the setting reads as %{public}s", o.key,
                       StoredForm<T>::kForm, storedText(StoredForm<T>::dump(loaded)));
            return;
        }
        if constexpr (std::is_same_v<T, double>) {
            const auto stored = d.number(o.key);
            if (stored && o.usable(*stored) != *stored) tellHeld(o, *stored, loaded, "stored");
        }
    }
}

// `Row` is an `AppSettings::Option<T>`, named through its value type.
template <typename Row>
SettingRow row(const Row& o) {
    using T = typename Row::Value;
    // The lambdas capture the option by reference, so it must live as long as the row, which
    // `settingRows()` keeps to the end of the program. The callables start empty, and the three
    // for the backup are filled only if the option is marked and its type is `CarriedInBackup`. An
    // option marked `inBackup` therefore needs such a type, because the snapshot code calls them
    // on the strength of that flag.
    SettingRow row{o.key, StoredAsData<T>, o.inBackup, {}, {}, {}, {}, {}, {}, {}};
    row.load = [&o](AppSettings& s, const UserDefaults& d) {
        // Loading writes the field directly and does not go through the setter. With `readAtStart`
        // off the option takes its fallback whatever is stored, and nothing is reported.
        s.*o.field = o.readAtStart ? o.load(d, s) : o.fallback;
        if (o.readAtStart) tellUnusable(d, o, s.*o.field);
    };
    // Goes through the setter, unlike `load`, and reads the stored value even when `readAtStart`
    // is off.
    row.assignStored = [&o](AppSettings& s, const UserDefaults& d) { (s.*o.setter)(o.load(d, s)); };
    row.resetToDefault = [&o](AppSettings& s) { (s.*o.setter)(o.fallback); };
    row.dump = [&o](const AppSettings& s) { return StoredForm<T>::dump(s.*o.field); };
    if constexpr (CarriedInBackup<T>) {
        if (o.inBackup) {
            row.backup = [&o](const AppSettings& s) { return StoredForm<T>::backup(s.*o.field); };
            row.checkBackup = [&o](const json& j) { return StoredForm<T>::checkBackup(j, o.key); };
            row.applyBackup = [&o](AppSettings& s, const json& j) {
                // An option's own `fromBackup` takes precedence over the one of its stored form.
                // If the chosen one returns nothing, the live setting stays as it is.
                const auto value = o.fromBackup ? o.fromBackup(j) : StoredForm<T>::fromBackup(j);
                if (!value) return;
                // The same number the file would load as, had it been stored.
                const T used = o.usable(*value);
                if constexpr (std::is_same_v<T, double>) {
                    if (used != *value) tellHeld(o, *value, used, "imported");
                }
                (s.*o.setter)(used);
            };
        }
    }
    return row;
}

}  // namespace

// Built at the first call and not changed afterwards, so the pointers from `findSettingRow` stay
// valid. The order has an effect: `applySnapshot` assigns in it, so moving a row changes when its
// setter runs. An option without a row here would be left out of snapshots and not be found by its
// key.
const std::vector<SettingRow>& settingRows() {
    using O = AppSettings::Options;
    static const std::vector<SettingRow> rows = {
        row(O::layoutPickerModifierKeys),
        row(O::selectedModifierKeys),
        row(O::isEnabled),
        row(O::appearanceMode),
        row(O::isCrashReportingEnabled),
        row(O::hasCompletedOnboarding),
        row(O::snapToEdgesEnabled),
        row(O::smartWindowSnapEnabled),
        row(O::coupledResizePreviewEnabled),
        row(O::nativeResizeCouplingEnabled),
        row(O::windowTilingEnabled),
        row(O::adaptiveTilingEnabled),
        row(O::tileSizeCyclingEnabled),
        row(O::almostMaximizeWidthPercent),
        row(O::almostMaximizeHeightPercent),
        row(O::almostMaximizeSettingsExpanded),
        row(O::customResizeWidthPercent),
        row(O::customResizeHeightPercent),
        row(O::customResizeSettingsExpanded),
        row(O::windowGapsEnabled),
        row(O::innerGap),
        row(O::outerGap),
        row(O::layoutPickerEnabled),
        row(O::throwToZoneEnabled),
        row(O::trackpadThrowToZoneEnabled),
        row(O::trackpadLayoutPickerEnabled),
        row(O::trackpadThrowToZoneTriggerMode),
        row(O::trackpadLayoutPickerTriggerMode),
        row(O::trackpadSwipeDownAction),
        row(O::trackpadFourFingerSwipeDownAction),
        row(O::tabbingEnabled),
        row(O::tabBarPosition),
        row(O::autoTabOnOverlap),
        row(O::tileOnManualGroup),
        row(O::tabBarThickness),
        row(O::tabYellowButtonBehavior),
        row(O::tabDisbandPlacement),
        row(O::excludedTabActions),
        row(O::blacklistedBundleIDs),
        row(O::mouseGestureBindings),
        row(O::mouseGesturesSectionExpanded),
        row(O::unifiedFavorites),
        row(O::keyboardShortcuts),
    };
    return rows;
}

// Compares the text of the keys, not their addresses. An unknown key gives null, which the caller
// has to test for.
const SettingRow* findSettingRow(std::string_view key) {
    for (const auto& row : settingRows())
        if (key == row.key) return &row;
    return nullptr;
}

// ---- Plain assignments ----------------------------------------------------------------------------------

void AppSettings::setSelectedModifierKeys(std::set<ModifierKey> keys) {
    set(Options::selectedModifierKeys, std::move(keys));
}
void AppSettings::setLayoutPickerModifierKeys(std::set<ModifierKey> keys) {
    set(Options::layoutPickerModifierKeys, std::move(keys));
}
void AppSettings::setIsEnabled(bool v) { set(Options::isEnabled, v); }
void AppSettings::setAppearanceMode(AppearanceMode v) { set(Options::appearanceMode, v); }
void AppSettings::setIsCrashReportingEnabled(bool v) { set(Options::isCrashReportingEnabled, v); }
void AppSettings::setHasCompletedOnboarding(bool v) { set(Options::hasCompletedOnboarding, v); }
void AppSettings::setSnapToEdgesEnabled(bool v) { set(Options::snapToEdgesEnabled, v); }
void AppSettings::setSmartWindowSnapEnabled(bool v) { set(Options::smartWindowSnapEnabled, v); }
void AppSettings::setCoupledResizePreviewEnabled(bool v) { set(Options::coupledResizePreviewEnabled, v); }
void AppSettings::setNativeResizeCouplingEnabled(bool v) { set(Options::nativeResizeCouplingEnabled, v); }
void AppSettings::setWindowTilingEnabled(bool v) { set(Options::windowTilingEnabled, v); }
void AppSettings::setAdaptiveTilingEnabled(bool v) { set(Options::adaptiveTilingEnabled, v); }
void AppSettings::setTileSizeCyclingEnabled(bool v) { set(Options::tileSizeCyclingEnabled, v); }
void AppSettings::setAlmostMaximizeWidthPercent(double v) { set(Options::almostMaximizeWidthPercent, v); }
void AppSettings::setAlmostMaximizeHeightPercent(double v) { set(Options::almostMaximizeHeightPercent, v); }
void AppSettings::setAlmostMaximizeSettingsExpanded(bool v) { set(Options::almostMaximizeSettingsExpanded, v); }
void AppSettings::setCustomResizeWidthPercent(double v) { set(Options::customResizeWidthPercent, v); }
void AppSettings::setCustomResizeHeightPercent(double v) { set(Options::customResizeHeightPercent, v); }
void AppSettings::setCustomResizeSettingsExpanded(bool v) { set(Options::customResizeSettingsExpanded, v); }
void AppSettings::setInnerGap(double v) { set(Options::innerGap, v); }
void AppSettings::setLayoutPickerEnabled(bool v) { set(Options::layoutPickerEnabled, v); }
void AppSettings::setThrowToZoneEnabled(bool v) { set(Options::throwToZoneEnabled, v); }
void AppSettings::setTrackpadThrowToZoneEnabled(bool v) { set(Options::trackpadThrowToZoneEnabled, v); }
void AppSettings::setTrackpadLayoutPickerEnabled(bool v) { set(Options::trackpadLayoutPickerEnabled, v); }
// `nullopt` is a valid value here: the swipe then has no action, which the backup carries as an
// empty string.
void AppSettings::setTrackpadSwipeDownAction(std::optional<ShortcutAction> v) {
    set(Options::trackpadSwipeDownAction, v);
}
void AppSettings::setTrackpadFourFingerSwipeDownAction(std::optional<ShortcutAction> v) {
    set(Options::trackpadFourFingerSwipeDownAction, v);
}
void AppSettings::setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode v) {
    set(Options::trackpadThrowToZoneTriggerMode, v);
}
void AppSettings::setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode v) {
    set(Options::trackpadLayoutPickerTriggerMode, v);
}
void AppSettings::setTabbingEnabled(bool v) { set(Options::tabbingEnabled, v); }
void AppSettings::setTabBarPosition(TabBarPosition v) { set(Options::tabBarPosition, v); }
void AppSettings::setAutoTabOnOverlap(bool v) { set(Options::autoTabOnOverlap, v); }
void AppSettings::setTileOnManualGroup(bool v) { set(Options::tileOnManualGroup, v); }
void AppSettings::setTabBarThickness(double v) { set(Options::tabBarThickness, v); }
void AppSettings::setTabYellowButtonBehavior(TabYellowButtonBehavior v) { set(Options::tabYellowButtonBehavior, v); }
void AppSettings::setTabDisbandPlacement(TabDisbandPlacement v) { set(Options::tabDisbandPlacement, v); }
// Takes the whole map, with nothing merged in. To leave a gesture without an action, keep it in
// the map with `nullopt`: a gesture missing from the stored map gets its default when
// `StoredForm<GestureBindings>::read` loads it.
void AppSettings::setMouseGestureBindings(GestureBindings bindings) {
    set(Options::mouseGestureBindings, std::move(bindings));
}
void AppSettings::setMouseGesturesSectionExpanded(bool v) { set(Options::mouseGesturesSectionExpanded, v); }

}  // namespace qv
