#include "layouts/custom_layout_editor_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "layouts/custom_layout_editor.h"
#include "layouts/slot_canvas.h"

namespace qv {

namespace {

constexpr uint16_t kReturnKey = 36, kEnterKey = 76, kSpaceKey = 49;
constexpr uint64_t kCommandModifiers = eventflags::kControl | eventflags::kOption | eventflags::kCommand;

Color rgba(int r, int g, int b, double a) { return Color::rgba(r / 255.0, g / 255.0, b / 255.0, a); }

// `from` listed under the node at `parent` of `out`: their tops hang from it, their own parents keep pointing
// at the nodes they came with.
void appendUnder(std::vector<AccessibleNode>& out, std::vector<AccessibleNode> from, int parent) {
    const int base = static_cast<int>(out.size());
    for (AccessibleNode& n : from) {
        n.parent = n.parent < 0 ? parent : n.parent + base;
        out.push_back(std::move(n));
    }
}

// What a button of the toolbar does: the action's own copy, since the toolbar may go with the editor while
// it runs.
std::function<void()> buttonAction(const EditorToolbar& toolbar, EditorButton button) {
    switch (button) {
        case EditorButton::undo: return toolbar.onUndo;
        case EditorButton::redo: return toolbar.onRedo;
        case EditorButton::clear: return toolbar.onClear;
        case EditorButton::cancel: return toolbar.onCancel;
        case EditorButton::save: return toolbar.onSave;
    }
    return nullptr;
}

}  // namespace

EditorPanelContent::EditorPanelContent(CustomLayoutEditorWindow& editor, Clipboard* clipboard, const std::string& name,
                                       std::function<void()> changed)
    : editor_(editor), name_(clipboard), changed_(std::move(changed)) {
    name_.setText(name);
}

void EditorPanelContent::changed() const {
    if (changed_) changed_();
}

std::function<void()> EditorPanelContent::redrawingAfter(std::function<void()> press) const {
    return [press = std::move(press), weak = editor_.weak_from_this()] {
        press();
        if (auto editor = weak.lock()) editor->redrawPanel();
    };
}

// ------------------------------------------------------------------------------------------ drawing

Rect EditorPanelContent::nameBox() const {
    const Rect r = editor_.layout().name;
    const double s = editor_.panel() ? editor_.panel()->contentScale() : 1.0;
    // Its edges on whole pixels, as a box drawn with a hairline border needs: the text's box is never rounded
    // smaller.
    const double left = std::floor(r.minX() * s) / s, top = std::floor(r.minY() * s) / s;
    const double right = std::ceil(r.maxX() * s) / s, bottom = std::ceil(r.maxY() * s) / s;
    return Rect(left, top, right - left, bottom - top);
}

void EditorPanelContent::drawNameField(DisplayList& out) const {
    const Rect box = nameBox();
    const double s = editor_.panel() ? editor_.panel()->contentScale() : 1.0;
    DrawCommand fill;
    fill.kind = DrawCommand::Kind::fillRoundedRect;
    fill.rect = box;
    fill.radius = kNameCornerRadius;
    fill.color = fill.secondColor = rgba(0, 0, 0, 0.25);
    out.push_back(fill);
    DrawCommand border = fill;
    border.kind = DrawCommand::Kind::strokeRoundedRect;
    border.rect = box.insetBy(0.5 / s, 0.5 / s);
    border.lineWidth = 1 / s;
    border.color = border.secondColor = rgba(255, 255, 255, 0.2);
    out.push_back(border);

    const TextField::Display d = name_.display();
    DrawCommand text;
    text.kind = DrawCommand::Kind::text;
    text.rect = Rect(box.minX() + kNameInset, box.minY(), std::max(0.0, box.width() - 2 * kNameInset), box.height());
    text.text = d.text;
    text.fontSize = EditorLayout::kNameFont.size;
    text.fontWeight = EditorLayout::kNameFont.weight;
    text.color = Color{0xFFFFFFFF};
    if (keyboard_ == Keyboard::name) {
        text.caret = codePointIndex(d.text, d.caret);
        text.selectionStart = codePointIndex(d.text, d.selectionStart);
        text.selectionEnd = codePointIndex(d.text, d.selectionEnd);
        text.selectionColor = rgba(10, 132, 255, 0.45);
        text.markedStart = codePointIndex(d.text, d.compositionStart);
        text.markedEnd = codePointIndex(d.text, d.compositionEnd);
    }
    if (d.text.empty()) {
        DrawCommand placeholder = text;
        placeholder.text = editor_.layout().placeholder.text;
        placeholder.caret = -1;
        placeholder.selectionStart = placeholder.selectionEnd = 0;
        placeholder.markedStart = placeholder.markedEnd = 0;
        placeholder.color = rgba(235, 235, 245, 0.3);
        out.push_back(std::move(placeholder));
    }
    out.push_back(std::move(text));
}

void EditorPanelContent::draw(DisplayList& out) const {
    const SlotCanvas* canvas = editor_.canvas();
    const EditorToolbar* toolbar = editor_.toolbar();
    if (!canvas || !toolbar) return;
    drawEditorCanvas(out, *canvas);
    // The menu keeps above the toolbar, which the hints' lines may cross.
    drawEditorSlotMenu(out, editor_.slotMenu());
    const EditorLayout l = editor_.layout();
    drawEditorToolbar(out, l, *toolbar, pressedButton_);
    drawNameField(out);
    drawEditorHints(out, l);
}

// ------------------------------------------------------------------------------------- accessibility

void EditorPanelContent::noteFrame() {
    const SlotCanvas* canvas = editor_.canvas();
    if (canvas && canvas->dragMode().kind == SlotCanvas::DragMode::Kind::none) slotSteps_ = canvas->selectedSlotSteps();
}

AccessibleNode EditorPanelContent::nameNode() {
    const EditorToolbar* toolbar = editor_.toolbar();
    AccessibleNode n;
    n.role = "textField";
    n.name = toolbar ? toolbar->text("Layout name") : std::string("Layout name");
    n.value = name_.text();
    n.frame = nameBox();
    n.truncated = editor_.layout().placeholder.truncated;
    n.focused = keyboard_ == Keyboard::name;
    n.caret = name_.caret();
    n.anchor = name_.anchor();
    n.key = "name";
    // What a screen reader or a script does through the node: each change shows, unless it closed the editor.
    const std::weak_ptr<CustomLayoutEditorWindow> weak = editor_.weak_from_this();
    const auto onContent = [weak](auto act) {
        return [weak, act](auto&&... args) {
            const auto editor = weak.lock();
            EditorPanelContent* content = editor ? editor->panelContent() : nullptr;
            if (!content) return;
            act(*content, args...);
            if (const auto still = weak.lock()) still->redrawPanel();
        };
    };
    n.press = onContent([](EditorPanelContent& c) { c.focusName(false); });
    n.pressAt = onContent([](EditorPanelContent& c, Point p) {
        c.focusName(false);
        c.name_.click(c.namePositionAt(p.x), 1, false);
    });
    n.setText = onContent([](EditorPanelContent& c, const std::string& text) {
        c.focusName(false);
        c.name_.setText(text);
        c.nameEdited();
    });
    n.typeText = onContent([](EditorPanelContent& c, const std::string& text) {
        c.focusName(false);
        if (c.name_.insert(text)) c.nameEdited();
    });
    n.sendKey = onContent([](EditorPanelContent& c, uint16_t keyCode, uint64_t flags) {
        c.focusName(false);
        Event event;
        event.type = EventType::keyDown;
        event.keyCode = keyCode;
        event.flags = flags;
        if (keyCode == kSpaceKey) event.characters = " ";
        // Escape and the editor's keys are the editor's in the field too; they may close it.
        if (c.editor_.handleEditorKey(event)) return;
        c.toolbarKey(event);
    });
    n.select = onContent([](EditorPanelContent& c, size_t anchor, size_t caret) {
        c.focusName(false);
        c.name_.placeCaret(anchor);
        c.name_.placeCaret(caret, true);
    });
    n.replaceText = onContent([](EditorPanelContent& c, size_t from, size_t to, const std::string& with) {
        c.focusName(false);
        if (c.name_.replaceRange(from, to, with)) c.nameEdited();
    });
    n.inputMethod = onContent([](EditorPanelContent& c, const std::string& commit, const std::string& preedit,
                                 size_t caret) { c.inputMethod(commit, preedit, caret); });
    n.dragTo = onContent([](EditorPanelContent& c, Point p) {
        if (c.nameClicks_ <= 1) c.name_.placeCaret(c.namePositionAt(p.x), true);
    });
    n.endEditing = onContent([](EditorPanelContent& c) { c.focusCanvas(); });
    return n;
}

std::vector<AccessibleNode> EditorPanelContent::nodes() {
    SlotCanvas* canvas = editor_.canvas();
    const EditorToolbar* toolbar = editor_.toolbar();
    if (!canvas || !toolbar) return {};
    const EditorLayout l = editor_.layout();
    const bool toolbarHasKeyboard = keyboard_ != Keyboard::canvas;
    std::vector<AccessibleNode> out;

    // The canvas, told with its count and keys; it has the keyboard itself while none of its slots does.
    std::vector<AccessibleNode> slots = editorCanvasNodes(*canvas, editor_.slotMenu(), toolbarHasKeyboard, slotSteps_);
    for (AccessibleNode& n : slots)
        if (n.press) n.press = redrawingAfter(n.press);
    AccessibleNode area;
    area.role = "canvas";
    area.name = toolbar->text("Slots");
    const std::string keys =
        "N adds a slot \u00B7 Arrows move the selected slot, Shift-arrows resize it \u00B7 Tab goes through the slots";
    area.context =
        toolbar->slotCountText() + ". " + (toolbar->localize ? toolbar->localize("editor.keyboardHints", keys) : keys);
    area.frame = canvas->bounds();
    area.focused = !toolbarHasKeyboard &&
                   std::none_of(slots.begin(), slots.end(), [](const AccessibleNode& n) { return n.focused; });
    // With the keyboard on the canvas itself, a count that changed under it (a delete, an undo, a redo) makes
    // it an element of its own, which a reader hears the keyboard arrive at with its count.
    area.key = "canvas:" + std::to_string(canvas->slots().size());
    out.push_back(std::move(area));
    // The slots, their warnings, and the open menu over them (its own parents counted from its first node).
    const auto count = static_cast<long>(std::min(canvas->slots().size(), slots.size()));
    std::vector<AccessibleNode> menu(std::make_move_iterator(slots.begin() + count),
                                     std::make_move_iterator(slots.end()));
    slots.resize(static_cast<size_t>(count));
    for (AccessibleNode& n : menu)
        if (n.parent >= 0) n.parent -= static_cast<int>(count);
    appendUnder(out, std::move(slots), 0);
    appendUnder(out, editorWarningNodes(*canvas), 0);
    appendUnder(out, std::move(menu), 0);

    AccessibleNode bar;
    bar.role = "group";
    bar.name = toolbar->text("Toolbar");
    bar.frame = l.toolbar;
    bar.key = "toolbar";
    const int barIndex = static_cast<int>(out.size());
    out.push_back(std::move(bar));
    std::vector<AccessibleNode> controls = editorToolbarNodes(l, *toolbar, focusedButton());
    for (AccessibleNode& n : controls)
        if (n.press) n.press = redrawingAfter(n.press);
    appendUnder(out, std::move(controls), barIndex);

    out.push_back(nameNode());
    out.push_back(editorHintsNode(l, editor_.hintText()));
    if (focusBeforeDrawing_ && canvas->dragMode().kind == SlotCanvas::DragMode::Kind::drawing)
        for (AccessibleNode& n : out) n.focused = n.key == *focusBeforeDrawing_;
    return out;
}

// ------------------------------------------------------------------------------------------- pointer

size_t EditorPanelContent::namePositionAt(double x) const {
    const Rect box = nameBox();
    const TextField::Display d = name_.display();
    const double width = std::max(0.0, box.width() - 2 * kNameInset);
    const double shift =
        keyboard_ == Keyboard::name ? editedTextShift(d.text, d.caret, EditorLayout::kNameFont, width) : 0;
    return textPositionAt(name_.text(), x - box.minX() - kNameInset + shift, EditorLayout::kNameFont);
}

void EditorPanelContent::mouseDown(const PointerPress& press) {
    SlotCanvas* canvas = editor_.canvas();
    if (!canvas) return;
    // While the slot menu is open the press is the menu's, which may close the editor.
    if (editor_.pressSlotMenu(press.at)) {
        press_ = Press::menu;
        return;
    }
    const Point p = press.at;
    if (nameBox().contains(p)) {
        press_ = Press::name;
        if (press.button != 0) return;
        focusName(false);
        nameClicks_ = press.clickCount;
        name_.click(namePositionAt(p.x), press.clickCount, (press.modifiers & eventflags::kShift) != 0);
        changed();
        return;
    }
    if (editor_.toolbarFrame().contains(p)) {
        press_ = Press::toolbar;
        const std::optional<EditorButton> button = editorButtonAt(editor_.layout(), p);
        if (press.button == 0 && button && editor_.toolbar() && editorButtonEnabled(*editor_.toolbar(), *button)) {
            pressedButton_ = button;
            changed();
        }
        return;
    }
    press_ = Press::canvas;
    focusBeforeDrawing_.reset();
    for (const AccessibleNode& n : nodes())
        if (n.focused) focusBeforeDrawing_ = n.key;
    // Pressing the canvas takes the keyboard back from the toolbar; a reader hears where the press leaves it
    // (the slot it selects or draws, else the canvas), not the slot selected on the way.
    if (keyboard_ != Keyboard::canvas) setKeyboard(Keyboard::canvas);
    const Point at = flippedWithin(p, canvas->bounds().height());
    if (press.button == 1) canvas->rightMouseDown(at);
    else if (press.button == 0) canvas->mouseDown(at);
    changed();
}

void EditorPanelContent::mouseDragged(Point p) {
    switch (press_) {
        case Press::canvas:
            if (SlotCanvas* canvas = editor_.canvas())
                canvas->mouseDragged(flippedWithin(p, canvas->bounds().height()));
            return;
        case Press::name:
            // A drag from a single click selects from where it started; after a double or triple click the word
            // or the whole text stays selected.
            if (nameClicks_ == 1 && keyboard_ == Keyboard::name) {
                name_.placeCaret(namePositionAt(p.x), true);
                changed();
            }
            return;
        default: return;
    }
}

void EditorPanelContent::mouseUp(Point p) {
    const Press press = std::exchange(press_, Press::none);
    if (press == Press::canvas) {
        focusBeforeDrawing_.reset();
        if (SlotCanvas* canvas = editor_.canvas()) canvas->mouseUp(flippedWithin(p, canvas->bounds().height()));
        return;
    }
    const std::optional<EditorButton> pressed = std::exchange(pressedButton_, std::nullopt);
    if (!pressed) return;
    changed();
    // Taken only where the press let go over the button it held.
    if (editorButtonAt(editor_.layout(), p) != pressed) return;
    // The action may close the editor, and this content with it.
    if (const EditorToolbar* toolbar = editor_.toolbar(); toolbar && editorButtonEnabled(*toolbar, *pressed))
        if (auto action = buttonAction(*toolbar, *pressed)) redrawingAfter(std::move(action))();
}

void EditorPanelContent::mouseMoved(Point p) {
    if (editor_.moveOverSlotMenu(p)) return;
    if (SlotCanvas* canvas = editor_.canvas()) canvas->mouseMoved(flippedWithin(p, canvas->bounds().height()));
}

// ------------------------------------------------------------------------------------------ keyboard

std::optional<EditorButton> EditorPanelContent::focusedButton() const {
    return keyboard_ == Keyboard::button ? focusedButton_ : std::nullopt;
}

void EditorPanelContent::setKeyboard(Keyboard keyboard, std::optional<EditorButton> button) {
    // What an input method was composing is kept when the keyboard leaves the field.
    if (keyboard_ == Keyboard::name && keyboard != Keyboard::name && name_.isComposing()) {
        name_.commitComposition(std::string(name_.composition()));
        nameEdited();
    }
    keyboard_ = keyboard;
    focusedButton_ = keyboard == Keyboard::button ? button : std::nullopt;
    editor_.setToolbarHasKeyboard(keyboard != Keyboard::canvas);
}

void EditorPanelContent::focusName(bool fromTab) {
    setKeyboard(Keyboard::name);
    // Reached by the keyboard, the field offers its whole text to be typed over.
    if (fromTab) name_.selectAll();
    changed();
}

void EditorPanelContent::focusCanvas() {
    if (keyboard_ == Keyboard::canvas) return;
    setKeyboard(Keyboard::canvas);
    changed();
}

std::vector<EditorPanelContent::Control> EditorPanelContent::toolbarControls() const {
    std::vector<Control> out{std::nullopt};
    const EditorToolbar* toolbar = editor_.toolbar();
    if (!toolbar) return out;
    for (const EditorButton b :
         {EditorButton::undo, EditorButton::redo, EditorButton::clear, EditorButton::cancel, EditorButton::save})
        if (editorButtonEnabled(*toolbar, b)) out.push_back(b);
    return out;
}

void EditorPanelContent::focusControl(Control control, bool fromTab) {
    if (!control) {
        focusName(fromTab);
        return;
    }
    setKeyboard(Keyboard::button, control);
    changed();
}

void EditorPanelContent::focusLastControl() { focusControl(toolbarControls().back(), true); }

void EditorPanelContent::tabFromToolbar(bool back) {
    const std::vector<Control> controls = toolbarControls();
    // The control with the keyboard: the field, or the button that has it.
    const auto at = std::find_if(controls.begin(), controls.end(), [this](const Control& c) {
        if (keyboard_ != Keyboard::button) return !c.has_value();
        return c.has_value() && focusedButton_.has_value() && *c == *focusedButton_;
    });
    if (at != controls.end()) {
        const auto next = back ? (at == controls.begin() ? controls.end() : at - 1) : at + 1;
        if (next != controls.end()) {
            focusControl(*next, true);
            return;
        }
    }
    // Past the toolbar: the canvas, at its first slot (Shift-Tab: its last).
    SlotCanvas* canvas = editor_.canvas();
    const auto slots = canvas ? static_cast<int64_t>(canvas->slots().size()) : 0;
    setKeyboard(Keyboard::canvas);
    if (slots > 0) canvas->setSelectedIndex(back ? slots - 1 : 0);
    changed();
}

void EditorPanelContent::nameEdited() {
    if (EditorToolbar* toolbar = editor_.toolbar()) toolbar->setName(name_.text());
}

void EditorPanelContent::inputMethod(const std::string& commit, const std::string& preedit, size_t preeditCaret) {
    if (keyboard_ != Keyboard::name) focusName(false);
    const std::string before = name_.text();
    if (!commit.empty()) name_.commitComposition(commit);
    name_.setComposition(preedit, preeditCaret);
    if (name_.text() != before) nameEdited();
    changed();
}

bool EditorPanelContent::toolbarKey(const Event& event) {
    if (keyboard_ == Keyboard::canvas) return false;
    const bool plain = !(event.flags & kCommandModifiers);
    if (plain && event.keyCode == SlotCanvas::kTabKey) {
        tabFromToolbar((event.flags & eventflags::kShift) != 0);
        return true;
    }
    if (keyboard_ == Keyboard::button) {
        if (!focusedButton_) return false;
        if (event.keyCode != kSpaceKey && event.keyCode != kReturnKey && event.keyCode != kEnterKey) return false;
        // The action may close the editor, and this content with it.
        if (const EditorToolbar* toolbar = editor_.toolbar(); toolbar && editorButtonEnabled(*toolbar, *focusedButton_))
            if (auto action = buttonAction(*toolbar, *focusedButton_)) redrawingAfter(std::move(action))();
        return true;
    }
    // Return is the toolbar's default action in the field: saving.
    if (event.keyCode == kReturnKey || event.keyCode == kEnterKey) {
        if (EditorToolbar* toolbar = editor_.toolbar(); toolbar && toolbar->onSave) {
            const auto save = toolbar->onSave;
            save();
        }
        return true;
    }
    // What the key types on the user's keyboard layout when the host knows it; else the key's own character.
    const std::string& characters = event.characters.empty() ? event.charactersIgnoringModifiers : event.characters;
    const std::string before = name_.text();
    const FieldKeyResult result = name_.key(event.keyCode, event.flags, characters, event.charactersIgnoringModifiers);
    if (result == FieldKeyResult::ignored) return false;
    if (name_.text() != before) nameEdited();
    changed();
    return true;
}

}  // namespace qv
