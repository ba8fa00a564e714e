/*
 * Builds the chips that pick a trigger's modifier keys and derives each chip's texts and width
 * from its state. modifierChips() sets the flags from the key set and the other trigger's set; the
 * other methods only read them, so chips go stale once either set changes and must be built again.
 */
#include "settings/modifier_chips.h"

#include <algorithm>
#include <cmath>

#include "platform/key_convention.h"
#include "settings/localization.h"

namespace qv {

std::string ModifierChip::tooltip() const {
    // A selected last key falls through to its refusal text; a selected key whose release would
    // conflict still shows its title here.
    if (isSelected && !isLast) return modifierKeyTitle(key);
    const std::string why = refusal(localized);
    return why.empty() ? modifierKeyTitle(key) : why;
}

std::string ModifierChip::refusal(const TextLookup& text) const {
    if (isLast) return text("onboarding.chipLastModifier", "At least one modifier must be selected");
    if (wouldConflict) return text("onboarding.chipConflict", "Same combo would conflict with the other trigger");
    return {};
}

std::string ModifierChip::symbol() const {
    if (!keyConvention().writesSymbols()) return {};
    switch (key) {
        case ModifierKey::shift: return "\u21E7";
        case ModifierKey::fn: return "globe";
        case ModifierKey::control: return "\u2303";
        case ModifierKey::option: return "\u2325";
        case ModifierKey::command: return "\u2318";
    }
    return "";
}

std::string ModifierChip::nameLine() const { return modifierKeyWord(key); }

double ModifierChip::width() const {
    constexpr double kSymbolChipWidth = 64, kWordPadding = 8;
    if (!symbol().empty()) return kSymbolChipWidth;
    // The advance is rounded up before padding: 50.3 gives 51 + 16 = 67, while 40 gives 56 and is
    // raised to 64.
    return std::max(kSymbolChipWidth, std::ceil(textMetrics().advance(nameLine(), kChipWordFont)) + 2 * kWordPadding);
}

std::vector<ModifierChip> modifierChips(const std::set<ModifierKey>& keys,
                                        const std::optional<std::set<ModifierKey>>& conflictWith) {
    std::vector<ModifierChip> chips;
    for (ModifierKey key : offeredModifierKeys()) {
        ModifierChip& chip = chips.emplace_back();
        chip.key = key;
        chip.isSelected = keys.contains(key);
        chip.isLast = keys.size() == 1 && chip.isSelected;
        if (conflictWith) {
            // Tries the press on a copy: with keys {option} and conflictWith {control, option},
            // the control chip conflicts and the shift chip does not.
            std::set<ModifierKey> toggled = keys;
            if (chip.isSelected) toggled.erase(key);
            else toggled.insert(key);
            chip.wouldConflict = toggled == *conflictWith;
        }
    }
    return chips;
}

}  // namespace qv
