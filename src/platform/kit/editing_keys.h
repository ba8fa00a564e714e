#pragma once
// The keys of the standard editing commands in the program's text fields and editor. ⌘ always takes
// them (⌘A, ⌘C, ⌘X, ⌘V, ⌘Z, ⇧⌘Z, ⌘S); a host whose desktop has other conventions adds that desktop's
// keys (Ctrl+A… on X11, as the toolkit's standard key bindings say), and the texts that name a command's
// key name the desktop's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class EditCommand { selectAll, copy, cut, paste, undo, redo, save };

struct EditingKey {
    EditCommand command = EditCommand::selectAll;
    uint16_t keyCode = 0;  // the platform's key code (keycodes::kA…)
    uint64_t flags = 0;    // among eventflags::kShift, kControl, kOption and kCommand; the others are ignored
    bool operator==(const EditingKey&) const = default;
};

class EditingKeys {
public:
    // The command a key press stands for: ⌘'s keys, then the desktop's; nothing for any other key. A
    // letter key is the letter the user's layout gives it (letterFor), any other key its key code.
    static std::optional<EditCommand> commandFor(uint16_t keyCode, uint64_t flags,
                                                 std::string_view charactersIgnoringModifiers);
    // The lower-case Latin letter a key press stands for in a command: the layout's
    // (`charactersIgnoringModifiers`, as the host read it) when that is a Latin letter; the key's letter on
    // a US keyboard when the host gave none or a letter of another script (Cyrillic, Greek), so a command
    // is still at hand there; 0 for a key that types something else, or no letter at all.
    static char letterFor(uint16_t keyCode, std::string_view charactersIgnoringModifiers);
    // The desktop's keys, in the order the host lists them (the first of a command is the one shown);
    // none (the default) leaves ⌘'s alone, as on the simulated desktop.
    static void setDesktopKeys(std::vector<EditingKey> keys);
    static const std::vector<EditingKey>& desktopKeys();
    // How the interface writes a command's key: the desktop's first one as the desktop's convention
    // writes it ("Ctrl+Z", "Strg+Umschalt+Z"; "Ctrl+Shift+Z" where none is installed), or ⌘'s ("⌘Z",
    // "⇧⌘Z") without one.
    static std::string keyText(EditCommand command);
};

}  // namespace qv
