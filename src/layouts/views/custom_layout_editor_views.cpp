#include "layouts/views/custom_layout_editor_views.h"

#include "layouts/custom_layout_editor_drawing.h"

#include <limits>

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/qt/accessible_tree.h"
#include "platform/qt/content_widget_panel.h"
#include "platform/qt/display_list_changes.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/text_field_widget.h"
#include "platform/qt/key_mapping.h"

namespace qv::layouts_views {

namespace {

Event keyEventFrom(const QKeyEvent& e) {
    Event event;
    event.type = EventType::keyDown;
    event.keyCode = qt::keyCodeForKeyEvent(e).value_or(0xFFFF);
    event.flags = qt::eventFlagsForModifiers(e.modifiers());
    event.charactersIgnoringModifiers = qt::charactersIgnoringModifiers(e, event.keyCode);
    return event;
}

bool isPlainTab(const QKeyEvent& key) {
    const bool plain = !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return plain && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab);
}

bool isBackTab(const QKeyEvent& key) { return key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier); }

}  // namespace

// ----------------------------------------------------------------------------------------- toolbar

// The toolbar as the editor draws it (its material, the count and the buttons, by the one painter) with its
// count and buttons as nodes under it. A press is held on a button until the pointer lets go over it; the
// keyboard on a button is the view's own focus.
class ToolbarView final : public QWidget {
public:
    ToolbarView(std::weak_ptr<CustomLayoutEditorWindow> editor, QWidget* parent)
        : QWidget(parent), editor_(std::move(editor)) {
        // The nodes hang from a widget of their own over the toolbar: this one takes the keyboard for the button
        // that has it, and the toolbar is not told focused beside that button.
        nodesHost_ = new QWidget(this);
        nodesHost_->setAttribute(Qt::WA_TransparentForMouseEvents);
        tree_ = std::make_unique<qt::AccessibleNodeTree>(
            nodesHost_, [this] { return nodes(); }, QAccessible::Grouping,
            // In whole pixels that cover the control, as a widget of the frame would lie: a text's box is never
            // rounded smaller.
            [this](const Rect& frame) {
                const Point o = origin();
                return QRectF(QRectF((frame.minX() - o.x) * scale_, (frame.minY() - o.y) * scale_,
                                     frame.width() * scale_, frame.height() * scale_)
                                  .toAlignedRect());
            });
        nodesHost_->setAccessibleName(QStringLiteral("Toolbar"));
        // Tab reaches its buttons in the editor's own order (CustomLayoutEditorView::tabFromToolbar); it takes no
        // focus of its own, so it is not given the keyboard as the window opens, which is the canvas's.
        setFocusPolicy(Qt::NoFocus);
    }

    void setScale(double scale) {
        scale_ = scale;
        nodesHost_->setGeometry(rect());
        update();
    }
    // The widget a screen reader finds the toolbar's controls under.
    QWidget* controls() const { return nodesHost_; }
    std::optional<EditorButton> focusedButton() const { return focused_; }
    // Gives the keyboard to `button`, heard as it comes.
    void focusButton(EditorButton button, Qt::FocusReason reason) {
        focused_ = button;
        // The button is heard taking the keyboard, not the toolbar it passes through.
        if (!hasFocus()) {
            qt::focusUnheard(*this, reason);
            tree_->keyboardArrivedUnheard();
        }
        update();
        tree_->announceChanges();
    }
    // What it shows changed (a button enabled, a title, the count): painted again and listed anew. The count is
    // the canvas's to tell, with the slot it tells of.
    void changed() {
        update();
        tree_->refresh();
    }
    std::function<void(std::optional<EditorButton> from, bool back)> onTab;
    std::function<void(bool has)> onKeyboard;

protected:
    void paintEvent(QPaintEvent*) override {
        auto editor = editor_.lock();
        if (!editor || !editor->toolbar()) return;
        const EditorLayout l = editor->layout();
        DisplayList list;
        drawEditorToolbar(list, l, *editor->toolbar(), pressed_);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale_, scale_);
        p.translate(-origin().x, -origin().y);
        qt::paintDisplayList(p, list);
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        auto editor = editor_.lock();
        if (!editor || !editor->toolbar() || event->button() != Qt::LeftButton) return;
        const std::optional<EditorButton> button = editorButtonAt(editor->layout(), panelPoint(event->position()));
        if (button && editorButtonEnabled(*editor->toolbar(), *button)) {
            pressed_ = button;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        const std::optional<EditorButton> pressed = std::exchange(pressed_, std::nullopt);
        if (!pressed) return;
        update();
        auto editor = editor_.lock();
        if (!editor || editorButtonAt(editor->layout(), panelPoint(event->position())) != pressed) return;
        press(*pressed);
    }
    void keyPressEvent(QKeyEvent* event) override {
        auto editor = editor_.lock();
        if (!editor || !focused_) return QWidget::keyPressEvent(event);
        // Escape and the editor's keys are the editor's wherever the keyboard is.
        if (editor->handleEditorKey(keyEventFrom(*event))) return;
        if (isPlainTab(*event)) {
            if (onTab) onTab(focused_, isBackTab(*event));
            return;
        }
        const int key = event->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            press(*focused_);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    bool focusNextPrevChild(bool) override { return false; }
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        if (onKeyboard) onKeyboard(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        focused_.reset();
        if (onKeyboard) onKeyboard(false);
        // Where the keyboard went tells of itself.
        changed();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const std::vector<AccessibleNode> shown = nodes();
            if (const AccessibleNode* n = toolTipNodeAt(shown, panelPoint(help->pos()))) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(n->help), this);
                return true;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

private:
    std::vector<AccessibleNode> nodes() {
        auto editor = editor_.lock();
        if (!editor || !editor->toolbar()) return {};
        std::vector<AccessibleNode> out = editorToolbarNodes(editor->layout(), *editor->toolbar(), focused_);
        // A press from a screen reader is a click's: the editor may close inside it.
        for (AccessibleNode& n : out)
            if (n.press)
                n.press = [press = n.press, self = QPointer<ToolbarView>(this)] {
                    press();
                    if (self) self->changed();
                };
        return out;
    }
    // Where the widget lies in panel points: its place is the toolbar's rounded out to whole pixels, and what it
    // draws and tells stays where the layout put it.
    Point origin() const { return Point{pos().x() / scale_, pos().y() / scale_}; }
    Point panelPoint(QPointF widget) const {
        const Point o = origin();
        return {widget.x() / scale_ + o.x, widget.y() / scale_ + o.y};
    }
    void press(EditorButton button) {
        auto editor = editor_.lock();
        EditorToolbar* toolbar = editor ? editor->toolbar() : nullptr;
        if (!toolbar || !editorButtonEnabled(*toolbar, button)) return;
        std::function<void()> action;
        switch (button) {
            case EditorButton::undo: action = toolbar->onUndo; break;
            case EditorButton::redo: action = toolbar->onRedo; break;
            case EditorButton::clear: action = toolbar->onClear; break;
            case EditorButton::cancel: action = toolbar->onCancel; break;
            case EditorButton::save: action = toolbar->onSave; break;
        }
        // The editor, and this view with it, may close inside the action.
        QPointer<ToolbarView> self = this;
        if (action) action();
        if (self) self->changed();
    }

    std::weak_ptr<CustomLayoutEditorWindow> editor_;
    QWidget* nodesHost_ = nullptr;
    std::unique_ptr<qt::AccessibleNodeTree> tree_;
    double scale_ = 1.0;
    std::optional<EditorButton> pressed_;
    std::optional<EditorButton> focused_;
};

// The hints drawn where the editor's layout broke them, read whole as one text. Presses go through them to the
// slots below.
class HintsView final : public QWidget {
public:
    explicit HintsView(std::weak_ptr<CustomLayoutEditorWindow> editor, QWidget* parent)
        : QWidget(parent), editor_(std::move(editor)) {
        tree_ = std::make_unique<qt::AccessibleNodeTree>(
            this,
            [this]() -> std::vector<AccessibleNode> {
                auto editor = editor_.lock();
                if (!editor) return {};
                return {editorHintsNode(editor->layout(), editor->hintText())};
            },
            QAccessible::Grouping,
            [this](const Rect& frame) {
                return QRectF((frame.minX() - origin_.x) * scale_, (frame.minY() - origin_.y) * scale_,
                              frame.width() * scale_, frame.height() * scale_);
            });
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The hints' block starts at `origin` (panel points), shown at `scale`.
    void place(Point origin, double scale) {
        origin_ = origin;
        scale_ = scale;
        update();
        tree_->announceChanges();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        auto editor = editor_.lock();
        if (!editor) return;
        DisplayList list;
        drawEditorHints(list, editor->layout());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale_, scale_);
        p.translate(-origin_.x, -origin_.y);
        qt::paintDisplayList(p, list);
    }

private:
    std::weak_ptr<CustomLayoutEditorWindow> editor_;
    std::unique_ptr<qt::AccessibleNodeTree> tree_;
    Point origin_;
    double scale_ = 1.0;
};

// -------------------------------------------------------------------------------------- text field

void keepsWholeText(QLineEdit& field) {
    // A line field stops taking text at 32,767 characters unless told otherwise, and cuts a longer text
    // it is given without a word. A name is kept as the user typed or pasted it, however long.
    field.setMaxLength(std::numeric_limits<int>::max());
}

FocusingTextField::FocusingTextField(QWidget* parent) : QLineEdit(parent) { keepsWholeText(*this); }

void FocusingTextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (didFocusOnce_) return;
    didFocusOnce_ = true;
    // After the window has settled; nothing when the field has left it meanwhile.
    QPointer<FocusingTextField> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->window()) return;
        self->setFocus(Qt::OtherFocusReason);
        self->selectAll();
    });
}

// ------------------------------------------------------------------------------------------ canvas

SlotCanvasView::SlotCanvasView(SlotCanvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    // The slots, in slot order, are the canvas's controls: placed from canvas points (origin bottom-left)
    // into the view.
    accessibility_ = std::make_unique<qt::AccessibleNodeTree>(
        this, [this] { return canvasNodes(); }, QAccessible::Canvas,
        [this](const Rect& frame) {
            const double s = scale();
            return QRectF(frame.minX() * s, frame.minY() * s, frame.width() * s, frame.height() * s);
        });
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Slots"));
}

SlotCanvasView::~SlotCanvasView() = default;

// The slots, and over them the open slot menu, as the canvas's display list shows them; a press on a menu
// item repaints what it changed.
std::vector<AccessibleNode> SlotCanvasView::canvasNodes() {
    const auto editor = editor_.lock();
    if (!editor) return editorSlotNodes(canvas_, false, slotSteps_);
    std::vector<AccessibleNode> nodes =
        editorCanvasNodes(canvas_, editor->slotMenu(), editor->toolbarHasKeyboard(), slotSteps_);
    const QPointer<SlotCanvasView> self = this;
    for (AccessibleNode& n : nodes)
        if (n.role != "button" && n.press)
            n.press = [press = n.press, self] {
                press();
                if (self) self->updateChanged();
            };
    return nodes;
}

double SlotCanvasView::scale() const {
    const double w = canvas_.bounds().width();
    return w > 0 && width() > 0 ? width() / w : 1.0;
}

Point SlotCanvasView::canvasPoint(QPointF widget) const {
    const double s = scale();
    return flippedWithin(Point{widget.x() / s, widget.y() / s}, canvas_.bounds().height());
}

SlotCanvasView::Drawn SlotCanvasView::drawn() const {
    Drawn d;
    drawEditorCanvas(d.canvas, canvas_);
    if (auto editor = editor_.lock(); editor && editor->slotMenu().isOpen()) {
        drawEditorSlotMenu(d.menu, editor->slotMenu());
        // A level reaches three points past its frame with its shadow; a row draws inside its own.
        for (const DrawnMenu::Level& level : editor->slotMenu().levels()) {
            const Rect& f = level.frame;
            d.menuPieces.push_back({"level " + std::to_string(d.menuPieces.size()),
                                    QRectF(f.minX(), f.minY(), f.width(), f.height()).adjusted(-3, -3, 3, 3),
                                    {}});
            for (const DrawnMenu::Row& row : level.rows) {
                std::string id = "row";
                for (const size_t index : row.path) id += " " + std::to_string(index);
                const std::string look = row.title + (row.highlighted ? "|h" : "") + (row.item->enabled ? "|e" : "") +
                                         (row.item->checked ? "|c" : "") + (row.item->submenu.empty() ? "" : "|s");
                d.menuPieces.push_back(
                    {std::move(id), QRectF(row.frame.minX(), row.frame.minY(), row.frame.width(), row.frame.height()),
                     look});
            }
        }
    }
    d.scale = scale();
    d.size = size();
    return d;
}

void SlotCanvasView::paintEvent(QPaintEvent* event) {
    // What the canvas shows now, which the last updateChanged may not have seen yet (a resize).
    const Drawn now = drawn();
    // Only the commands that reach the repainted region (widget pixels), the grid's long lines among them
    // clipped to it; the slot menu over everything of the canvas.
    const QRegion& region = event->region();
    const auto reaching = [&](const DisplayList& list) {
        DisplayList some;
        for (const DrawCommand& c : list) {
            const QRectF b = qt::paintedBounds(c);
            const QRect mapped =
                QRectF(b.x() * now.scale, b.y() * now.scale, b.width() * now.scale, b.height() * now.scale)
                    .toAlignedRect();
            if (!b.isEmpty() && region.intersects(mapped)) some.push_back(c);
        }
        return some;
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(now.scale, now.scale);
    qt::paintDisplayList(p, reaching(now.canvas));
    qt::paintDisplayList(p, reaching(now.menu));
}

void SlotCanvasView::updateChanged() {
    Drawn now = drawn();
    // The size moves everything; else what changed in the canvas's list and in the menu's, each apart, so that
    // a row of the menu changing is not the canvas's change.
    if (now.scale != shown_.scale || now.size != shown_.size) {
        lastDamage_ = QRegion(rect());
    } else {
        lastDamage_ = QRegion();
        const double s = now.scale;
        std::vector<QRectF> changed = qt::changedAreas(shown_.canvas, now.canvas);
        // The menu by its levels and rows: a highlight that moves changes two rows, not the commands between.
        const auto addChanged = [&changed](const std::vector<MenuPiece>& from, const std::vector<MenuPiece>& in) {
            for (const MenuPiece& piece : from) {
                const auto same =
                    std::find_if(in.begin(), in.end(), [&](const MenuPiece& p) { return p.id == piece.id; });
                if (same == in.end() || same->reach != piece.reach || same->look != piece.look)
                    changed.push_back(piece.reach);
            }
        };
        addChanged(shown_.menuPieces, now.menuPieces);
        addChanged(now.menuPieces, shown_.menuPieces);
        for (const QRectF& r : changed)
            lastDamage_ += QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s)
                               .toAlignedRect()
                               .adjusted(-1, -1, 1, 1)
                               .intersected(rect());
    }
    shown_ = std::move(now);
    if (!lastDamage_.isEmpty()) update(lastDamage_);
    // A slot the keyboard moved to is heard as the focus. While a new slot is being drawn the keyboard's place
    // is open: the press let the selected slot go, and the release selects the new slot (heard alone) or
    // leaves the keyboard on the canvas.
    if (canvas_.dragMode().kind == SlotCanvas::DragMode::Kind::drawing) return;
    noteChangesToTell();
    accessibility_->announceChanges();
}

void SlotCanvasView::noteChangesToTell() {
    const auto editor = editor_.lock();
    const EditorToolbar* toolbar = editor ? editor->toolbar() : nullptr;
    if (toolbar) {
        const std::string english =
            "N adds a slot · Arrows move the selected slot, Shift-arrows resize it · Tab goes "
            "through the slots";
        const std::string keys = toolbar->localize ? toolbar->localize("editor.keyboardHints", english) : english;
        const QString description = QString::fromStdString(toolbar->slotCountText() + ". " + keys);
        if (accessibleDescription() != description) setAccessibleDescription(description);
    }
    // A slot being moved or resized by the pointer is told where it ends, as the press lets go.
    if (canvas_.dragMode().kind != SlotCanvas::DragMode::Kind::none) return;
    slotSteps_ = canvas_.selectedSlotSteps();
    // The keyboard on the canvas itself, and the count changed under it (an undo, a redo): the canvas is told
    // again, with its count.
    const size_t count = canvas_.slots().size();
    if (!canvas_.validSelection() && countHeard_ && *countHeard_ != count && editor && !editor->toolbarHasKeyboard())
        accessibility_->keyboardArrivedUnheard();
    countHeard_ = count;
}

Point SlotCanvasView::panelPoint(QPointF widget) const {
    const double s = scale();
    return {widget.x() / s, widget.y() / s};
}

void SlotCanvasView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // While the slot menu is open the press is the menu's.
    // The menu asks the canvas to repaint what changed in it.
    if (auto editor = editor_.lock(); editor && editor->pressSlotMenu(panelPoint(event->position()))) return;
    // Pressing the canvas takes the keyboard back from the name field. A screen reader hears where the press
    // leaves it (the slot it selects or draws, else the canvas), not the window it passes through.
    if (QWidget* top = window(); top && top->focusWidget() != top) {
        qt::focusUnheard(*top, Qt::MouseFocusReason);
        if (top->hasFocus()) accessibility_->keyboardArrivedUnheard();
    }
    const Point p = canvasPoint(event->position());
    if (event->button() == Qt::RightButton) canvas_.rightMouseDown(p);
    else if (event->button() == Qt::LeftButton) canvas_.mouseDown(p);
}

void SlotCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (auto editor = editor_.lock(); editor && editor->moveOverSlotMenu(panelPoint(event->position()))) return;
    const Point p = canvasPoint(event->position());
    if (event->buttons() & Qt::LeftButton) canvas_.mouseDragged(p);
    else canvas_.mouseMoved(p);
}

void SlotCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) canvas_.mouseUp(canvasPoint(event->position()));
}

bool SlotCanvasView::event(QEvent* event) {
    // The keyboard back in the editor's window (an alert over it went): a screen reader hears the slot that
    // has it, after the window that took it back, which the toolkit tells first.
    if (event->type() == QEvent::WindowActivate) {
        const auto nodes = editorSlotNodes(canvas_, editor_.lock() && editor_.lock()->toolbarHasKeyboard(), slotSteps_);
        if (std::any_of(nodes.begin(), nodes.end(), [](const AccessibleNode& n) { return n.focused; })) {
            accessibility_->keyboardArrivedUnheard();
            QMetaObject::invokeMethod(
                this, [this] { accessibility_->announceChanges(); }, Qt::QueuedConnection);
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto warning = editorWarningAt(canvas_, panelPoint(help->pos()))) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(*warning), this);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// ------------------------------------------------------------------------------------------ editor

CustomLayoutEditorView::CustomLayoutEditorView(CustomLayoutEditorWindow& editor, QWidget* parent)
    : QWidget(parent), editor_(editor.weak_from_this()) {
    setAccessibleName(QString::fromStdString(editor.panel() ? editor.panel()->style().title : std::string()));
    SlotCanvas& canvasModel = *editor.canvas();
    canvas_ = new SlotCanvasView(canvasModel, this);
    QPointer<SlotCanvasView> canvasView = canvas_;
    canvasModel.onNeedsDisplay = [canvasView] {
        if (canvasView) canvasView->updateChanged();
    };
    canvas_->setEditor(editor_);

    toolbar_ = new ToolbarView(editor_, this);
    EditorToolbar& model_ = *editor.toolbar();
    // A plain field: the canvas, not the name, holds the keyboard when the editor opens. It lies over the
    // toolbar, a widget of its own where input methods reach it.
    name_ = new qt::TextFieldWidget(this);
    name_->setAccessibleName(QStringLiteral("Layout name"));
    name_->setText(model_.name);
    name_->installEventFilter(this);
    nameCoordinator_.onTextChanged = [this](const std::string& text) {
        if (EditorToolbar* model = toolbarModel()) model->setName(text);
    };
    name_->onTextChanged = [this](const std::string& text) { nameCoordinator_.textDidChange(text); };

    // The keyboard's order: the slots, then the name field and the toolbar's buttons that can act, then the
    // slots again.
    toolbar_->onTab = [this](std::optional<EditorButton> from, bool back) { tabFromToolbar(from, back); };
    toolbar_->onKeyboard = [this](bool has) { toolbarKeyboardChanged(has); };
    QPointer<CustomLayoutEditorView> self = this;
    editor.onKeyboardLeavesCanvas = [self](int direction) {
        if (!self) return;
        if (direction > 0) self->name_->setFocus(Qt::TabFocusReason);
        else self->focusControl(self->toolbarControls().back(), Qt::BacktabFocusReason);
    };

    hints_ = new HintsView(editor_, this);

    refreshToolbar();
}

CustomLayoutEditorView::~CustomLayoutEditorView() {
    auto editor = editor_.lock();
    if (SlotCanvas* model = editor ? editor->canvas() : nullptr) {
        model->onNeedsDisplay = nullptr;
    }
}

EditorToolbar* CustomLayoutEditorView::toolbarModel() const {
    auto editor = editor_.lock();
    return editor ? editor->toolbar() : nullptr;
}

void CustomLayoutEditorView::refreshToolbar() {
    // Every title is read again, so a change of the interface language shows at once.
    place();
    toolbar_->changed();
}

std::optional<EditorButton> CustomLayoutEditorView::focusedButton() const { return toolbar_->focusedButton(); }

void CustomLayoutEditorView::place() {
    auto editor = editor_.lock();
    if (!editor) return;
    const SlotCanvas* model = editor->canvas();
    const double s = model && model->bounds().width() > 0 && width() > 0 ? width() / model->bounds().width() : 1.0;
    canvas_->setGeometry(rect());
    // Everything where the editor's layout put it, scaled to the view; a text's box is never rounded smaller.
    const EditorLayout l = editor->layout();
    const auto scaled = [s](const Rect& r) {
        return QRectF(r.minX() * s, r.minY() * s, r.width() * s, r.height() * s).toAlignedRect();
    };
    toolbar_->setGeometry(scaled(l.toolbar));
    toolbar_->setScale(s);
    name_->setGeometry(scaled(l.name));
    if (s != appliedScale_) {
        appliedScale_ = s;
        name_->setLook(EditorLayout::kNameFont.size * s, s);
    }
    name_->setPlaceholder(l.placeholder.text);
    name_->setProperty(qt::kTruncatedProperty, l.placeholder.truncated);
    // A screen reader hears a text whole, however the toolbar shows it, and in the interface language like
    // every text it reads.
    if (const EditorToolbar* toolbar = toolbarModel()) {
        const std::pair<QWidget*, const char*> names[] = {
            {canvas_, "Slots"}, {toolbar_->controls(), "Toolbar"}, {name_, "Layout name"}};
        for (const auto& [widget, english] : names)
            widget->setAccessibleName(QString::fromStdString(toolbar->text(english)));
    }
    // The hints in one block from the first line's corner.
    Rect block = l.hints.empty() ? Rect() : l.hints.front().frame;
    for (const EditorText& line : l.hints) block = block.unionWith(line.frame);
    hints_->setGeometry(scaled(block));
    hints_->place(Point{hints_->x() / s, hints_->y() / s}, s);
    toolbar_->raise();
    name_->raise();
    hints_->raise();
}

void CustomLayoutEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CustomLayoutEditorView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CustomLayoutEditorView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

std::vector<CustomLayoutEditorView::Control> CustomLayoutEditorView::toolbarControls() const {
    std::vector<Control> out;
    if (name_ && name_->isVisible() && name_->isEnabled()) out.push_back(std::nullopt);
    const EditorToolbar* toolbar = toolbarModel();
    if (!toolbar) return out;
    for (const EditorButton b :
         {EditorButton::undo, EditorButton::redo, EditorButton::clear, EditorButton::cancel, EditorButton::save})
        if (editorButtonEnabled(*toolbar, b)) out.push_back(b);
    return out;
}

void CustomLayoutEditorView::focusControl(Control control, Qt::FocusReason reason) {
    if (!control) name_->setFocus(reason);
    else toolbar_->focusButton(*control, reason);
}

void CustomLayoutEditorView::toolbarKeyboardChanged(bool has) {
    auto editor = editor_.lock();
    if (!editor) return;
    // Either of the toolbar's widgets: the keyboard leaves the toolbar only when neither has it.
    editor->setToolbarHasKeyboard(has || name_->hasFocus() || toolbar_->hasFocus());
    // The slot that had the keyboard has it no more: a screen reader hears the slot again when the keyboard
    // comes back to it.
    if (has) canvas_->updateChanged();
}

void CustomLayoutEditorView::tabFromToolbar(Control from, bool back) {
    auto editor = editor_.lock();
    if (!editor) return;
    const Qt::FocusReason reason = back ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    const std::vector<Control> controls = toolbarControls();
    const auto at = std::find(controls.begin(), controls.end(), from);
    if (at != controls.end()) {
        const auto next = back ? (at == controls.begin() ? controls.end() : at - 1) : at + 1;
        if (next != controls.end()) {
            focusControl(*next, reason);
            return;
        }
    }
    // Past the toolbar: the canvas, at its first slot (Shift-Tab: its last).
    SlotCanvas* canvas = editor->canvas();
    const auto slots = canvas ? static_cast<int64_t>(canvas->slots().size()) : 0;
    // The slot the keyboard comes to tells of itself: the window it passes through is not heard, nor the
    // canvas between the slot that was selected and this one.
    if (QWidget* top = window(); top && slots > 0) qt::focusUnheard(*top, reason);
    else if (top) top->setFocus(reason);
    if (slots > 0) canvas->setSelectedIndex(back ? slots - 1 : 0);
}

bool CustomLayoutEditorView::eventFilter(QObject* watched, QEvent* event) {
    auto editor = editor_.lock();
    if (watched != name_ || !editor) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) toolbarKeyboardChanged(true);
    if (event->type() == QEvent::FocusOut) toolbarKeyboardChanged(false);
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Return is the toolbar's default action in the field; Escape and the Command keys are the editor's
    // even while the field is being edited.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (EditorToolbar* model = editor->toolbar(); model && model->onSave) model->onSave();
        return true;
    }
    if (editor->handleEditorKey(keyEventFrom(*key))) return true;
    if (isPlainTab(*key)) {
        tabFromToolbar(std::nullopt, isBackTab(*key));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------ install

void installEditorViews(CustomLayoutEditorWindow& editor) {
    auto view = std::make_shared<QPointer<CustomLayoutEditorView>>();
    editor.onOpened = [view](CustomLayoutEditorWindow& e) {
        auto* panel = dynamic_cast<qt::ContentWidgetPanel*>(e.panel());
        if (!panel || !e.canvas() || !e.toolbar()) return;
        auto* content = new CustomLayoutEditorView(e);
        *view = content;
        panel->setContentWidget(content);
        e.viewAttached();
    };
    editor.onToolbarRefresh = [view] {
        if (*view) (*view)->refreshToolbar();
    };
    editor.onClosing = [view](CustomLayoutEditorWindow& e) {
        if (auto* panel = dynamic_cast<qt::ContentWidgetPanel*>(e.panel())) panel->setContentWidget(nullptr);
        // The close may run inside one of the view's own handlers.
        if (*view) (*view)->deleteLater();
        *view = nullptr;
    };
}

}  // namespace qv::layouts_views
