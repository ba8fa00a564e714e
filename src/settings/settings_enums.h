#pragma once
// The small enumerations of the settings: the modifier keys of the move and picker gestures, the interface
// appearance, the trigger of the trackpad gestures, what a workspace restore does with other windows, and
// the mouse gestures. Each is stored by its raw value, the case name, and has a localized title looked up
// under a prefix plus the raw value, with an English default.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/input.h"  // the event modifier-flag bits (eventflags::)

namespace qv {

// ---- Modifier keys --------------------------------------------------------------------------------

enum class ModifierKey { shift, fn, control, option, command };
inline constexpr std::array<ModifierKey, 5> kAllModifierKeys = {
    ModifierKey::shift, ModifierKey::fn, ModifierKey::control, ModifierKey::option, ModifierKey::command};
const char* rawValue(ModifierKey key);
std::optional<ModifierKey> modifierKeyFromRaw(std::string_view raw);
std::string englishTitle(ModifierKey key);
// The key's bare English name ("Shift", "Function", …), the caption under a modifier chip's symbol.
const char* shortName(ModifierKey key);
std::string localizedName(ModifierKey key);
// The bit of the platform's event modifier flags the key stands for.
uint64_t eventModifierFlag(ModifierKey key);
// The union of the flags of every key in the set; 0 for the empty set.
uint64_t eventModifierMask(const std::set<ModifierKey>& keys);
// Whether the desktop's input carries the key at all (keyConvention(): X has no modifier for Function).
bool isCarried(ModifierKey key);
// The keys a trigger offers: those the desktop carries, in declaration order.
std::vector<ModifierKey> offeredModifierKeys();
// The keys of `keys` the desktop carries; `fallback` when it carries none of them (an empty set stays empty).
std::set<ModifierKey> carriedModifierKeys(const std::set<ModifierKey>& keys, const std::set<ModifierKey>& fallback);
// The key on a chip as the desktop writes it: "⌥" on the simulated desktop, "Alt" on X11.
std::string modifierKeyLabel(ModifierKey key);
// The key's word: shortName() where keys are written as symbols ("Option"), else the desktop's ("Alt").
std::string modifierKeyWord(ModifierKey key);
// The key's title: localizedName() where keys are written as symbols ("⌥ Option"), else the desktop's word.
std::string modifierKeyTitle(ModifierKey key);
// The keys of a set as the desktop writes them: symbols in declaration order without separators
// ("⇧⌃⌥"), or the desktop's text of the modifiers held together ("Ctrl+Alt").
std::string modifierKeysText(const std::set<ModifierKey>& keys);

// ---- Appearance -----------------------------------------------------------------------------------

enum class AppearanceMode { system, light, dark };
inline constexpr std::array<AppearanceMode, 3> kAllAppearanceModes = {AppearanceMode::system, AppearanceMode::light,
                                                                      AppearanceMode::dark};
const char* rawValue(AppearanceMode mode);
std::optional<AppearanceMode> appearanceModeFromRaw(std::string_view raw);
std::string englishTitle(AppearanceMode mode);
std::string localizedName(AppearanceMode mode);

// ---- Trackpad trigger -----------------------------------------------------------------------------

enum class TrackpadTriggerMode { click, tap };
inline constexpr std::array<TrackpadTriggerMode, 2> kAllTrackpadTriggerModes = {TrackpadTriggerMode::click,
                                                                                TrackpadTriggerMode::tap};
const char* rawValue(TrackpadTriggerMode mode);
std::optional<TrackpadTriggerMode> trackpadTriggerModeFromRaw(std::string_view raw);
std::string englishTitle(TrackpadTriggerMode mode);
std::string localizedName(TrackpadTriggerMode mode);
// A single JSON string; decoding anything but a raw value throws.
void from_json(const nlohmann::json& j, TrackpadTriggerMode& mode);

// ---- Other windows on workspace restore -----------------------------------------------------------

enum class OtherWindowsBehavior { doNothing, minimize, hideApp };
inline constexpr std::array<OtherWindowsBehavior, 3> kAllOtherWindowsBehaviors = {
    OtherWindowsBehavior::doNothing, OtherWindowsBehavior::minimize, OtherWindowsBehavior::hideApp};
const char* rawValue(OtherWindowsBehavior behavior);
std::optional<OtherWindowsBehavior> otherWindowsBehaviorFromRaw(std::string_view raw);
std::string englishTitle(OtherWindowsBehavior behavior);
std::string localizedName(OtherWindowsBehavior behavior);
void from_json(const nlohmann::json& j, OtherWindowsBehavior& behavior);

// ---- Mouse gestures -------------------------------------------------------------------------------

enum class MouseGesture { doubleLeftClick, doubleRightClick, leftRightCombo };
inline constexpr std::array<MouseGesture, 3> kAllMouseGestures = {
    MouseGesture::doubleLeftClick, MouseGesture::doubleRightClick, MouseGesture::leftRightCombo};
const char* rawValue(MouseGesture gesture);
std::optional<MouseGesture> mouseGestureFromRaw(std::string_view raw);
std::string englishTitle(MouseGesture gesture);
std::string localizedName(MouseGesture gesture);
void to_json(nlohmann::json& j, MouseGesture gesture);

}  // namespace qv
