#pragma once
// The custom-layout editor as display lists and accessibility nodes: what the hosts paint of the canvas (its
// material, grid, rulers, slots with their badges, handles and warnings, the slot being drawn), of the slot
// menu over it, and the controls a screen reader finds there, drawn from the canvas's state, so what is told
// is what shows. Lists and frames are in the editor panel's points (origin top left, y down).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/drawn_menu.h"
#include "platform/panels.h"

namespace qv {

class SlotCanvas;
struct EditorLayout;
struct EditorToolbar;

// The canvas over its whole bounds: the material, the gradient, the percent grid with its rulers and their
// labels, the info label, the slots in list order (later ones over earlier ones) and the slot being drawn.
void drawEditorCanvas(DisplayList& out, const SlotCanvas& canvas);
// The open slot menu's levels; nothing while it is closed.
void drawEditorSlotMenu(DisplayList& out, const DrawnMenu& menu);

// The warning of a slot too small to hold a window well, where the pointer finds it (panel points): its text
// for the tooltip, or none where no warning lies under `panelPoint`.
std::optional<std::string> editorWarningAt(const SlotCanvas& canvas, Point panelPoint);
// The warnings as a screen reader and the pointer meet them: an image named by its text, which is its
// tooltip too, where the pointer finds it; in slot order.
std::vector<AccessibleNode> editorWarningNodes(const SlotCanvas& canvas);

// The slots as a screen reader meets them, in slot order: named as their menu's header ("Slot 3"), their size
// and place as the value, pressed to select. The selected one has the keyboard unless the toolbar has it.
// `steps` ends each slot's key, so that a slot given a step in place is a new element a reader hears again.
std::vector<AccessibleNode> editorSlotNodes(SlotCanvas& canvas, bool toolbarHasKeyboard, uint64_t steps);
// The slots and, while the slot menu is open, the menu after them: the menu has the keyboard then, its
// highlighted item (the menu itself while none is) told focused, so the arrows are heard as they move.
std::vector<AccessibleNode> editorCanvasNodes(SlotCanvas& canvas, DrawnMenu& menu, bool toolbarHasKeyboard,
                                              uint64_t steps);

// The toolbar's buttons, in Tab's order after the name field.
enum class EditorButton { undo, redo, clear, cancel, save };
struct EditorButtonPlace {
    EditorButton button;
    Rect frame;
};
std::vector<EditorButtonPlace> editorButtons(const EditorLayout& layout);
// Whether the button acts now (Undo with something to undo, Clear All with slots to clear).
bool editorButtonEnabled(const EditorToolbar& toolbar, EditorButton button);
// The button under a point (panel points); none where there is none.
std::optional<EditorButton> editorButtonAt(const EditorLayout& layout, Point panelPoint);

// The toolbar where the layout put it: its rounded material, the slot count, and the buttons, dimmed where they
// cannot act and darker while `pressed` is held down. The name field lies over it, a control of its own.
void drawEditorToolbar(DisplayList& out, const EditorLayout& layout, const EditorToolbar& toolbar,
                       std::optional<EditorButton> pressed);
// The hints, line by line where the layout broke them.
void drawEditorHints(DisplayList& out, const EditorLayout& layout);

// The toolbar's controls as a screen reader meets them (named in the interface language, whole however the
// toolbar shows them): the count and the buttons, `focused` the one with the
// keyboard. Each button's press runs its action, which may close the editor.
std::vector<AccessibleNode> editorToolbarNodes(const EditorLayout& layout, const EditorToolbar& toolbar,
                                               std::optional<EditorButton> focused);
// The hints as one text, read whole, its frame the lines as drawn.
AccessibleNode editorHintsNode(const EditorLayout& layout, const std::string& hints);

}  // namespace qv
