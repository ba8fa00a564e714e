#pragma once
// The chips with which the tour picks the keys of one trigger (the move modifier or the picker
// modifier): which chip is selected, which one is the last key standing, which would make the two
// triggers equal, and what each chip's tooltip says. The settings' toggle rules refuse what a chip
// cannot do; a chip never refuses a tap itself unless it is disabled.

#include <array>
#include <optional>
#include <set>
#include <string>

#include "settings/settings_enums.h"

namespace qv {

struct ModifierChip {
    ModifierKey key = ModifierKey::shift;
    bool isSelected = false;
    bool isLast = false;
    bool wouldConflict = false;

    bool isEnabled() const { return !(wouldConflict && !isSelected); }
    double opacity() const { return isEnabled() ? 1.0 : 0.4; }
    std::string tooltip() const;
    // The face: the key's character (or the "globe" symbol for fn) above its name.
    const char* symbol() const;
    bool symbolIsSystemImage() const { return key == ModifierKey::fn; }
    const char* nameLine() const;
};

// One chip per key in the keys' declaration order.
std::array<ModifierChip, 5> modifierChips(const std::set<ModifierKey>& keys,
                                          const std::optional<std::set<ModifierKey>>& conflictWith);

}  // namespace qv
