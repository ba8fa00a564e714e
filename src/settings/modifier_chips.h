#pragma once
// The chips with which the tour and the settings panel pick the keys of one trigger (the move modifier or
// the picker modifier): which chip is selected, which one is the last key standing, which would make the
// two triggers equal, what each chip's tooltip says and why a press changes nothing. The settings' toggle
// rules refuse what a chip cannot do; a chip never refuses a tap itself unless it is disabled.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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
    // A text in the interface language: its key and its English.
    using TextLookup = std::function<std::string(std::string_view key, std::string_view english)>;
    // Why a press changes nothing (the trigger's last key, or a set equal to the other trigger's, whether the
    // press would add the key or let it go); empty where a press acts. A screen reader, which hears nothing
    // change, is told it; the pointer's tooltip of a chosen chip keeps the key's name.
    std::string refusal(const TextLookup& text) const;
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
