/*
 * Works out each modifier chip's state by trying its toggle on a copy of the chosen keys, and
 * picks the tooltip and symbol from that state.
 */
#include "onboarding/modifier_chips.h"

namespace qv {

std::string ModifierChip::tooltip() const {
    if (isLast) return "At least one modifier must be selected";
    // A selected chip whose removal would conflict keeps its plain name here, just as isEnabled
    // leaves it enabled.
    if (wouldConflict && !isSelected) return "Same combo would conflict with the other trigger";
    return localizedName(key);
}

const char* ModifierChip::symbol() const {
    switch (key) {
        case ModifierKey::shift: return "\u21E7";
        case ModifierKey::fn: return "globe";
        case ModifierKey::control: return "\u2303";
        case ModifierKey::option: return "\u2325";
        case ModifierKey::command: return "\u2318";
    }
    return "";
}

const char* ModifierChip::nameLine() const { return shortName(key); }

std::array<ModifierChip, 5> modifierChips(const std::set<ModifierKey>& keys,
                                          const std::optional<std::set<ModifierKey>>& conflictWith) {
    std::array<ModifierChip, 5> chips;
    for (size_t i = 0; i < kAllModifierKeys.size(); ++i) {
        const ModifierKey key = kAllModifierKeys[i];
        ModifierChip& chip = chips[i];
        chip.key = key;
        chip.isSelected = keys.contains(key);
        chip.isLast = keys.size() == 1 && chip.isSelected;
        if (conflictWith) {
            // With {shift, option} chosen and {shift} on the other trigger, the option chip
            // conflicts because removing it leaves {shift}. Without a set to compare,
            // wouldConflict stays false.
            std::set<ModifierKey> toggled = keys;
            if (chip.isSelected) toggled.erase(key);
            else toggled.insert(key);
            chip.wouldConflict = toggled == *conflictWith;
        }
    }
    return chips;
}

}  // namespace qv
