#pragma once
// The layout editor's panel as it draws itself: the canvas with the slot menu over it, the toolbar with its
// name field and buttons, and the hints, as one display list of the drawn kit, and the controls a screen
// reader finds there from the same state. It keeps what the panel's own controls hold between events: the
// name as it is being edited, which control has the keyboard (the canvas, the name field or a button) and
// the button held down. Points are the panel's (origin top left).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "layouts/custom_layout_editor_drawing.h"
#include "platform/input.h"
#include "platform/kit/text_field.h"
#include "platform/panels.h"

namespace qv {

class Clipboard;
class CustomLayoutEditorWindow;

class EditorPanelContent {
public:
    // Where the panel's keyboard is: on the canvas (its selected slot, else the canvas itself), in the name
    // field, or on a button of the toolbar.
    enum class Keyboard { canvas, name, button };

    // `changed` asks for the panel to be drawn again; it may run while the editor is inside a handler of its
    // own, never after the editor dropped this content.
    EditorPanelContent(CustomLayoutEditorWindow& editor, Clipboard* clipboard, const std::string& name,
                       std::function<void()> changed);

    // Everything the panel shows, back to front.
    void draw(DisplayList& out) const;
    // The canvas (its slots, their warnings and the open slot menu), the toolbar's count and buttons, the name
    // field and the hints.
    std::vector<AccessibleNode> nodes();
    // Takes note of the slot the keyboard is on before a frame is drawn and told: a slot given a step in place
    // is told again, except while the pointer still drags it, which is told where it ends.
    void noteFrame();

    void mouseDown(const PointerPress& press);
    void mouseDragged(Point p);
    void mouseUp(Point p);
    void mouseMoved(Point p);

    // A key while a control of the toolbar has the keyboard, after the editor's own keys (Escape, saving,
    // undoing) were offered: Tab's round, Return in the field saving, Space or Return on a button taking it,
    // and the field's editing keys. Whether the key was used up.
    bool toolbarKey(const Event& event);
    // An input method's text for the name field (committed, then the pre-edit text and the caret in it).
    void inputMethod(const std::string& commit, const std::string& preedit, size_t preeditCaret);

    // The name field takes the keyboard; from Tab, with its whole text selected to be typed over.
    void focusName(bool fromTab);
    // The last control of Tab's round takes the keyboard (Shift-Tab from the slots).
    void focusLastControl();
    // The canvas takes the keyboard back.
    void focusCanvas();

    Keyboard keyboard() const { return keyboard_; }
    // The button with the keyboard; none while the keyboard is elsewhere.
    std::optional<EditorButton> focusedButton() const;
    const TextField& nameField() const { return name_; }

    // The name field's box and its text's inset from the box's sides.
    static constexpr double kNameInset = 6, kNameCornerRadius = 6;

private:
    // A control of the toolbar the keyboard reaches: the name field (none), or a button.
    using Control = std::optional<EditorButton>;
    std::vector<Control> toolbarControls() const;
    void focusControl(Control control, bool fromTab);
    // Tab or Shift-Tab from the control with the keyboard: the next control, or past the toolbar the slots.
    void tabFromToolbar(bool back);
    void setKeyboard(Keyboard keyboard, std::optional<EditorButton> button = std::nullopt);
    // The name field's box where the layout puts it, in whole points as its pixels fall at the panel's scale.
    Rect nameBox() const;
    size_t namePositionAt(double x) const;
    // The field's text changed by the user: the toolbar's name follows.
    void nameEdited();
    void drawNameField(DisplayList& out) const;
    AccessibleNode nameNode();
    // The press runs, then the panel shows what it changed, unless the press closed the editor.
    std::function<void()> redrawingAfter(std::function<void()> press) const;
    void changed() const;

    CustomLayoutEditorWindow& editor_;
    TextField name_;
    std::function<void()> changed_;
    Keyboard keyboard_ = Keyboard::canvas;
    std::optional<EditorButton> focusedButton_;
    // Where the press that goes on began: the toolbar's strip takes no part in the canvas's gestures.
    enum class Press { none, canvas, toolbar, name, menu };
    Press press_ = Press::none;
    std::optional<EditorButton> pressedButton_;
    int64_t nameClicks_ = 0;
    // While a new slot is being drawn the keyboard's place is open (the press let the selected slot go, the
    // release selects the new one): a reader is told it stays where it was as the press came.
    std::optional<std::string> focusBeforeDrawing_;
    // The slot steps the nodes are told with (SlotCanvas::selectedSlotSteps), as of the last frame that
    // was not a drag's.
    uint64_t slotSteps_ = 0;
};

}  // namespace qv
