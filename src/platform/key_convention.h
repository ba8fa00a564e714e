#pragma once
// How the interface writes keys and combinations, and which modifiers reach the program at all: a
// platform convention. The simulated desktop writes the glyphs of the system it simulates ("⌃ ⌥ W") and
// its input carries a Function modifier; a real desktop's host writes what its users' keyboards say
// ("Ctrl+Alt+W", in the interface language) and offers only the modifiers its input carries.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The key code of a key known only by the character it prints (a menu's key equivalent "S").
inline constexpr uint16_t kKeyKnownByCharacter = 0xFFFF;

class KeyConvention {
public:
    virtual ~KeyConvention() = default;
    // A combination: `modifiers` among eventflags::kControl, kOption, kShift and kCommand (others are
    // ignored), the key by its platform key code and `character`, what the user's layout prints on it
    // upper-cased ("Z", "Ä"; empty for a key that prints nothing).
    virtual std::string combinationText(uint64_t modifiers, uint16_t keyCode, std::string_view character) const = 0;
    // The modifiers alone, as they are held while a combination is being typed; "" for none.
    virtual std::string modifiersText(uint64_t modifiers) const = 0;
    // One modifier key (a single eventflags bit, kFunction included) as a chip shows it.
    virtual std::string modifierName(uint64_t modifier) const = 0;
    // Whether modifiers are written as symbols (then a chip adds the key's word below the symbol).
    virtual bool writesSymbols() const = 0;
    // The modifier flags the desktop's input can carry; a trigger on any other never fires.
    virtual uint64_t carriedModifiers() const = 0;
    // Whether Return presses the button that has the keyboard, as in a PC desktop's dialogs, rather than the
    // default button wherever the focus is.
    virtual bool returnPressesFocusedButton() const { return false; }
};

// The simulated system's convention: modifier glyphs in the order ⌃ ⌥ ⇧ ⌘, joined by spaces, then the
// key's glyph or character ("⌃ ⌥ ←"), and the Function key among the modifiers.
class SymbolKeyConvention final : public KeyConvention {
public:
    std::string combinationText(uint64_t modifiers, uint16_t keyCode, std::string_view character) const override;
    std::string modifiersText(uint64_t modifiers) const override;
    std::string modifierName(uint64_t modifier) const override;
    bool writesSymbols() const override { return true; }
    uint64_t carriedModifiers() const override;
    // The glyph or fixed name of a key whose name does not depend on the keyboard layout ("←", "F5",
    // "Space"); null for the others.
    static const char* fixedKeyName(uint16_t keyCode);
};

// The installed convention (PlatformServices::keyConvention), the simulated system's when none is.
const KeyConvention& keyConvention();
// The one SymbolKeyConvention the simulated desktop installs.
const KeyConvention& symbolKeyConvention();

}  // namespace qv
