#pragma once
// The rows that choose how a drag or a gesture is triggered: the modifier chips of the move and resize
// trigger or of the gesture trigger, one per key the desktop's input carries (the two sets never become
// equal, and neither loses its last key),
// and a trackpad trigger's mode, or "No Trackpad" where there is none.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sections/section_rows.h"
#include "sections/section_services.h"
#include "settings/modifier_chips.h"
#include "settings/settings_enums.h"

namespace qv::sections {

enum class TriggerTarget { moveResize, gesture };

// The row's chips, one per key the desktop's input carries, as the tour's are: selected, the last key,
// whether a click would make the two triggers equal. They show the keys that act
// (AppSettings::activeModifierKeys).
std::vector<ModifierChip> triggerChips(const AppSettings& settings, TriggerTarget target);
// A chip's face as the desktop writes the key: "⇧", "fn", "⌃", "⌥", "⌘" on the simulated desktop; "Alt"… on X11.
std::string modifierSymbol(ModifierKey key);
// The keys of a set as the desktop writes them: in case order, as symbols without separators ("⌃⌥"), or
// "Ctrl+Alt" on X11.
std::string modifierSummary(const std::set<ModifierKey>& keys);

std::unique_ptr<RowItem> makeTriggerRow(const SectionServices& services, TriggerTarget target);

// `isOn`/`setOn` and `mode`/`setMode` edit one trackpad trigger's pair of options.
std::unique_ptr<RowItem> makeTrackpadTriggerRow(const SectionServices& services, std::string title,
                                                std::function<bool()> isOn, std::function<void(bool)> setOn,
                                                std::function<TrackpadTriggerMode()> mode,
                                                std::function<void(TrackpadTriggerMode)> setMode);

}  // namespace qv::sections
