#pragma once
// The toolkit's convention for a real desktop: keys and combinations in its native key text ("Ctrl+Alt+Left"
// on X11, "Strg+Alt+Links" with the toolkit's German translation installed), and only the modifiers the
// desktop's input carries (X has no modifier for the Function key).

#include "platform/key_convention.h"

namespace qv::qt {

class NativeKeyConvention final : public KeyConvention {
public:
    std::string combinationText(uint64_t modifiers, uint16_t keyCode, std::string_view character) const override;
    std::string modifiersText(uint64_t modifiers) const override;
    std::string modifierName(uint64_t modifier) const override;
    bool writesSymbols() const override { return false; }
    uint64_t carriedModifiers() const override;
    // A reader hears the button the focus reached, and Return there must not take another.
    bool returnPressesFocusedButton() const override { return true; }
};

}  // namespace qv::qt
