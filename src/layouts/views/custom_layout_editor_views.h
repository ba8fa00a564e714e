#pragma once
// The Qt views of the custom-layout editor: the slot canvas painted from its model, the floating toolbar
// with the name field and its buttons, and the hint label, all inside the editor's panel. The state lives
// in the editor and its canvas; these views paint it and hand every press and key back to them.

#include <QLineEdit>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <string>
#include <vector>

#include "layouts/custom_layout_editor.h"
#include "layouts/custom_layout_editor_drawing.h"
#include "layouts/rename_field.h"

namespace qv::qt {
class AccessibleNodeTree;
class TextFieldWidget;
}  // namespace qv::qt

namespace qv::layouts_views {

// A text field that takes the keyboard, with its whole text selected, the first time it is placed in a
// window; never again after that.
// Lets `field` take text of any length: names are kept as typed, never cut.
void keepsWholeText(QLineEdit& field);

class FocusingTextField : public QLineEdit {
public:
    explicit FocusingTextField(QWidget* parent = nullptr);
    bool didFocusOnce() const { return didFocusOnce_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool didFocusOnce_ = false;
};

// Shows the canvas and the slot menu over it as their display lists (layouts/custom_layout_editor_drawing),
// painted by the one painter, and their nodes to screen readers. Mouse input goes to the model in canvas
// points (origin bottom-left).
class SlotCanvasView final : public QWidget {
public:
    explicit SlotCanvasView(SlotCanvas& canvas, QWidget* parent = nullptr);
    ~SlotCanvasView() override;
    // Canvas points of a widget position.
    Point canvasPoint(QPointF widget) const;
    // Panel points (top-left origin) of a widget position.
    Point panelPoint(QPointF widget) const;
    double scale() const;
    // The editor whose slot menu the canvas shows and routes the pointer to.
    void setEditor(std::weak_ptr<CustomLayoutEditorWindow> editor) { editor_ = std::move(editor); }
    // Repaints what changed since the last call: where the commands of the canvas's list and of the menu's
    // that changed paint, before and after; everything when the size changed; nothing when nothing changed.
    void updateChanged();
    // What the last updateChanged asked to repaint (widget pixels); empty when nothing.
    const QRegion& lastDamage() const { return lastDamage_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<AccessibleNode> canvasNodes();
    // What a reader is to hear of a change the pointer did not make visible to it: the selected slot changed
    // in place (an arrow, a resize, an undo), or the count with no slot selected; and the canvas's
    // description, its count and keys.
    void noteChangesToTell();

    SlotCanvas& canvas_;
    std::weak_ptr<CustomLayoutEditorWindow> editor_;
    std::unique_ptr<qt::AccessibleNodeTree> accessibility_;
    // The slots' identities end in the count of steps the selected slot was given in place, each of which
    // makes it an element of its own that a reader hears the keyboard arrive at with its new size and place;
    // read while no drag goes on, so that a drag is told where it ends.
    uint64_t slotSteps_ = 0;
    std::optional<size_t> countHeard_;
    // What the canvas draws (panel points) and the slot menu over it, at the scale and size they were drawn
    // for: the last updateChanged's, against which the next one finds what changed.
    // A level or a row of the slot menu: where it reaches (panel points) and what it shows.
    struct MenuPiece {
        std::string id;
        QRectF reach;
        std::string look;
    };
    struct Drawn {
        DisplayList canvas;
        DisplayList menu;
        std::vector<MenuPiece> menuPieces;
        double scale = 0;
        QSize size;
    };
    Drawn drawn() const;
    Drawn shown_;
    QRegion lastDamage_;
};

class ToolbarView;
class HintsView;

// The editor's content: the canvas with the slot menu, the toolbar and the hints, each drawn by the one painter
// from the editor's display lists and told to screen readers from their nodes; the name field over the toolbar
// is a text field of the toolkit's, where input methods reach it.
class CustomLayoutEditorView final : public QWidget {
public:
    explicit CustomLayoutEditorView(CustomLayoutEditorWindow& editor, QWidget* parent = nullptr);
    ~CustomLayoutEditorView() override;
    // Reads the toolbar's providers again.
    void refreshToolbar();
    SlotCanvasView* canvasView() const { return canvas_; }
    qt::TextFieldWidget* nameField() const { return name_; }
    // The toolbar's button with the keyboard; none while the keyboard is elsewhere.
    std::optional<EditorButton> focusedButton() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Presses on the editor's own background stay in the editor: they never fall through to the desktop.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A control of the toolbar the keyboard reaches: the name field (none), or a button.
    using Control = std::optional<EditorButton>;
    // Places the toolbar, the name field and the hints where the editor's layout puts them, at the scale the
    // editor is shown at, so that they look the same at every zoom of the desktop window.
    void place();
    // The toolbar's controls the keyboard reaches now, in Tab's order: the name field, then each button that
    // can act.
    std::vector<Control> toolbarControls() const;
    void focusControl(Control control, Qt::FocusReason reason);
    // Tab or Shift-Tab on a control of the toolbar: the next control, or past the toolbar the slots.
    void tabFromToolbar(Control from, bool back);
    // The name field or a button took the keyboard or let it go.
    void toolbarKeyboardChanged(bool has);
    double appliedScale_ = 0;  // the scale the name field's look was set for
    // The view may outlive the editor (a panel's content is dropped later): every use checks.
    std::weak_ptr<CustomLayoutEditorWindow> editor_;
    EditorToolbar* toolbarModel() const;
    SlotCanvasView* canvas_ = nullptr;
    ToolbarView* toolbar_ = nullptr;
    qt::TextFieldWidget* name_ = nullptr;
    HintsView* hints_ = nullptr;
    RenameFieldCoordinator nameCoordinator_;
};

// Gives the editor its view whenever it opens on the host's panels (the desktop window's, or top-level
// windows'). The editor must outlive the host's use of it.
void installEditorViews(CustomLayoutEditorWindow& editor);

}  // namespace qv::layouts_views
