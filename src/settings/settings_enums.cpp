/*
 * Maps each settings enumeration to its stored name, English title and localized title, and parses
 * stored names back. The rawValue() overloads are the single source of spelling: parsing compares
 * against them, and the localization keys are built from them. Modifier keys also map to event
 * flag bits, through which keyConvention() decides what is offered and how a key is written.
 * Nothing is cached, so each call asks the current convention.
 */
#include "settings/settings_enums.h"

#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "platform/key_convention.h"
#include "settings/localization.h"

namespace qv {

namespace {

// Compares the text with rawValue() of each listed value, exactly and case-sensitively. An
// enumerator left out of its kAll… array could be written but never read back.
template <typename E, size_t N>
std::optional<E> fromRaw(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all)
        if (raw == rawValue(e)) return e;
    return std::nullopt;
}

// Strict counterpart of fromRaw(): a failure throws instead of giving nothing.
template <typename E, size_t N>
E decodeRaw(const nlohmann::json& j, const std::array<E, N>& all, const char* typeName) {
    // Checked before get<std::string>(), which would otherwise throw the JSON library's own type
    // error rather than DecodingError.
    if (!j.is_string()) throw DecodingError(std::string("Expected to decode ") + typeName + " from a string.");
    const auto raw = j.get<std::string>();
    if (auto e = fromRaw(all, raw)) return *e;
    throw DecodingError(std::string("Cannot initialize ") + typeName + " from invalid String value " + raw);
}

}  // namespace

// ---- Modifier keys --------------------------------------------------------------------------------

const char* rawValue(ModifierKey key) {
    switch (key) {
        case ModifierKey::shift: return "shift";
        case ModifierKey::fn: return "fn";
        case ModifierKey::control: return "control";
        case ModifierKey::option: return "option";
        case ModifierKey::command: return "command";
    }
    // Reached only by a value outside the enumerators. Without a default label in the switch,
    // compilers can warn when a new key has no case.
    return "shift";
}

std::optional<ModifierKey> modifierKeyFromRaw(std::string_view raw) { return fromRaw(kAllModifierKeys, raw); }

std::string englishTitle(ModifierKey key) {
    switch (key) {
        case ModifierKey::shift: return "⇧ Shift";
        case ModifierKey::fn: return "🌐 Function";
        case ModifierKey::control: return "⌃ Control";
        case ModifierKey::option: return "⌥ Option";
        case ModifierKey::command: return "⌘ Command";
    }
    return "";
}

const char* shortName(ModifierKey key) {
    switch (key) {
        case ModifierKey::shift: return "Shift";
        case ModifierKey::fn: return "Function";
        case ModifierKey::control: return "Control";
        case ModifierKey::option: return "Option";
        case ModifierKey::command: return "Command";
    }
    return "";
}

std::string localizedName(ModifierKey key) {
    // For fn this looks up "modifierKey.fn" with "🌐 Function" as the English text, so renaming a
    // raw value also changes its lookup key.
    return localized(std::string("modifierKey.") + rawValue(key), englishTitle(key));
}

uint64_t eventModifierFlag(ModifierKey key) {
    switch (key) {
        case ModifierKey::shift: return eventflags::kShift;
        case ModifierKey::fn: return eventflags::kFunction;
        case ModifierKey::control: return eventflags::kControl;
        case ModifierKey::option: return eventflags::kOption;
        case ModifierKey::command: return eventflags::kCommand;
    }
    return 0;
}

uint64_t eventModifierMask(const std::set<ModifierKey>& keys) {
    uint64_t mask = 0;
    for (ModifierKey k : keys) mask |= eventModifierFlag(k);
    return mask;
}

// A key without a flag would count as not carried, because eventModifierFlag() then gives 0.
bool isCarried(ModifierKey key) { return (keyConvention().carriedModifiers() & eventModifierFlag(key)) != 0; }

std::vector<ModifierKey> offeredModifierKeys() {
    std::vector<ModifierKey> keys;
    for (ModifierKey k : kAllModifierKeys)
        if (isCarried(k)) keys.push_back(k);
    return keys;
}

std::set<ModifierKey> carriedModifierKeys(const std::set<ModifierKey>& keys, const std::set<ModifierKey>& fallback) {
    std::set<ModifierKey> carried;
    for (ModifierKey k : keys)
        if (isCarried(k)) carried.insert(k);
    // Where fn is not carried but option is, {fn, option} becomes {option} and {fn} becomes the
    // fallback. The fallback is returned as given, without being filtered for carried keys.
    return carried.empty() && !keys.empty() ? fallback : carried;
}

std::string modifierKeyLabel(ModifierKey key) { return keyConvention().modifierName(eventModifierFlag(key)); }

std::string modifierKeyWord(ModifierKey key) {
    const KeyConvention& convention = keyConvention();
    return convention.writesSymbols() ? std::string(shortName(key)) : convention.modifierName(eventModifierFlag(key));
}

std::string modifierKeyTitle(ModifierKey key) {
    // localized() is consulted only in the symbol case; otherwise the convention's own word is
    // used unchanged.
    return keyConvention().writesSymbols() ? localizedName(key) : modifierKeyWord(key);
}

std::string modifierKeysText(const std::set<ModifierKey>& keys) {
    const KeyConvention& convention = keyConvention();
    // A mask holds no order, so the order and separators of the keys come from the convention
    // here.
    if (!convention.writesSymbols()) return convention.modifiersText(eventModifierMask(keys));
    std::string out;
    // Walking the array fixes the order whatever was pressed first: shift comes before option.
    for (ModifierKey k : kAllModifierKeys)
        if (keys.count(k)) out += convention.modifierName(eventModifierFlag(k));
    return out;
}

// ---- Appearance -----------------------------------------------------------------------------------

const char* rawValue(AppearanceMode mode) {
    // These strings are what the user defaults hold. After a respelling, an old stored value reads
    // as absent and the option loads its default.
    switch (mode) {
        case AppearanceMode::system: return "system";
        case AppearanceMode::light: return "light";
        case AppearanceMode::dark: return "dark";
    }
    return "system";
}

std::optional<AppearanceMode> appearanceModeFromRaw(std::string_view raw) { return fromRaw(kAllAppearanceModes, raw); }

std::string englishTitle(AppearanceMode mode) {
    switch (mode) {
        case AppearanceMode::system: return "System";
        case AppearanceMode::light: return "Light";
        case AppearanceMode::dark: return "Dark";
    }
    return "";
}

std::string localizedName(AppearanceMode mode) {
    return localized(std::string("appearance.") + rawValue(mode), englishTitle(mode));
}

// ---- Trackpad trigger -----------------------------------------------------------------------------

const char* rawValue(TrackpadTriggerMode mode) { return mode == TrackpadTriggerMode::click ? "click" : "tap"; }

std::optional<TrackpadTriggerMode> trackpadTriggerModeFromRaw(std::string_view raw) {
    return fromRaw(kAllTrackpadTriggerModes, raw);
}

std::string englishTitle(TrackpadTriggerMode mode) {
    // Any mode other than click counts as tap, here and in rawValue(), so a third mode would need
    // both conditionals changed.
    return mode == TrackpadTriggerMode::click ? "Double Click" : "Double Tap";
}

std::string localizedName(TrackpadTriggerMode mode) {
    return localized(std::string("trackpadTriggerMode.") + rawValue(mode), englishTitle(mode));
}

// Found by the JSON library through argument-dependent lookup, so get<TrackpadTriggerMode>() ends
// up here. When decodeRaw() throws, `mode` keeps its former value.
void from_json(const nlohmann::json& j, TrackpadTriggerMode& mode) {
    mode = decodeRaw(j, kAllTrackpadTriggerModes, "TrackpadTriggerMode");
}

// ---- Other windows --------------------------------------------------------------------------------

const char* rawValue(OtherWindowsBehavior behavior) {
    switch (behavior) {
        case OtherWindowsBehavior::doNothing: return "doNothing";
        case OtherWindowsBehavior::minimize: return "minimize";
        case OtherWindowsBehavior::hideApp: return "hideApp";
    }
    return "doNothing";
}

// Gives nothing for an unknown name, leaving the choice of a default to the caller, whereas
// from_json() throws for the same text.
std::optional<OtherWindowsBehavior> otherWindowsBehaviorFromRaw(std::string_view raw) {
    return fromRaw(kAllOtherWindowsBehaviors, raw);
}

std::string englishTitle(OtherWindowsBehavior behavior) {
    switch (behavior) {
        case OtherWindowsBehavior::doNothing: return "Do nothing";
        case OtherWindowsBehavior::minimize: return "Minimize them";
        case OtherWindowsBehavior::hideApp: return "Hide their apps";
    }
    return "";
}

std::string localizedName(OtherWindowsBehavior behavior) {
    // Joins the prefix "otherWindows." to the raw value: minimize is looked up as
    // "otherWindows.minimize", with "Minimize them" as its English text.
    return localized(std::string("otherWindows.") + rawValue(behavior), englishTitle(behavior));
}

void from_json(const nlohmann::json& j, OtherWindowsBehavior& behavior) {
    // The type name passed here serves only the error text.
    behavior = decodeRaw(j, kAllOtherWindowsBehaviors, "OtherWindowsBehavior");
}

// ---- Mouse gestures -------------------------------------------------------------------------------

const char* rawValue(MouseGesture gesture) {
    switch (gesture) {
        case MouseGesture::doubleLeftClick: return "doubleLeftClick";
        case MouseGesture::doubleRightClick: return "doubleRightClick";
        case MouseGesture::leftRightCombo: return "leftRightCombo";
    }
    // An out-of-range gesture is written as the first one, so the result is still a name that
    // mouseGestureFromRaw() accepts.
    return "doubleLeftClick";
}

std::optional<MouseGesture> mouseGestureFromRaw(std::string_view raw) { return fromRaw(kAllMouseGestures, raw); }

std::string englishTitle(MouseGesture gesture) {
    switch (gesture) {
        case MouseGesture::doubleLeftClick: return "Double Left-Click";
        case MouseGesture::doubleRightClick: return "Double Right-Click";
        case MouseGesture::leftRightCombo: return "Left + Right Click";
    }
    return "";
}

std::string localizedName(MouseGesture gesture) {
    return localized(std::string("mouseGesture.") + rawValue(gesture), englishTitle(gesture));
}

// Writes a plain JSON string such as "leftRightCombo", which mouseGestureFromRaw() can turn back
// into the gesture.
void to_json(nlohmann::json& j, MouseGesture gesture) { j = rawValue(gesture); }

}  // namespace qv
