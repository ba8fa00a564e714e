#pragma once
// The chips with which the tour picks the keys of one trigger (the move modifier or the picker
// modifier): which chip is selected, which one is the last key standing, which would make the two
// triggers equal, and what each chip's tooltip says. The settings' toggle rules refuse what a chip
// cannot do; a chip never refuses a tap itself unless it is disabled.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kit/text_metrics.h"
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
    // The face: where the desktop writes keys as symbols, the key's character (or the "globe" symbol for
    // fn) above its word; else the desktop's word for the key alone, and no symbol ("").
    std::string symbol() const;
    bool symbolIsSystemImage() const { return key == ModifierKey::fn; }
    std::string nameLine() const;
    // The chip's width: the symbol chips' 64 points, or what the word needs at kChipWordFont.
    double width() const;
};

// The word's font on a chip without a symbol.
inline constexpr TextFont kChipWordFont{13, 600};

// One chip per key the desktop's input carries, in the keys' declaration order.
std::vector<ModifierChip> modifierChips(const std::set<ModifierKey>& keys,
                                        const std::optional<std::set<ModifierKey>>& conflictWith);

}  // namespace qv
