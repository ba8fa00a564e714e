#include "layouts/views/custom_layout_editor_views.h"

#include "layouts/custom_layout_editor_drawing.h"

#include <limits>

#include <QAccessible>
#include <QWindow>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/qt/accessible_tree.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/panel_painters.h"
#include "platform/qt/display_list_changes.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/text_field_widget.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/symbols.h"
#include "platform/qt/view_style.h"
#include "settings/localization.h"

namespace qv::layouts_views {

namespace {

// The editor keeps the dark look in either scheme.
QColor color(PaletteRole role) { return qt::paletteQColor(role, kDarkScheme); }
const QColor kAccent = color(PaletteRole::systemAccent);
// The full-screen material under the canvas: the desktop shows through, darkened and flattened.
const QColor kMaterial = color(PaletteRole::editorBackdrop);

QColor white(double a) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(a)); }

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    const double clamped = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    path.addRoundedRect(r, clamped, clamped);
    return path;
}

// An icon-only toolbar button: the symbol drawn in the label colour, dimmed when disabled.
class IconButton final : public QPushButton {
public:
    IconButton(const char* symbol, const QString& name, const QString& help, QWidget* parent)
        : QPushButton(parent), symbol_(symbol) {
        setAccessibleName(name);
        setToolTip(help);
        setScale(1.0);
        setFlat(true);
        // Tab reaches it in the editor's own order (CustomLayoutEditorView::tabFromToolbar); taking no focus of
        // its own, it is not given the keyboard as the window opens, which is the canvas's.
        setFocusPolicy(Qt::NoFocus);
    }

    void setScale(double scale) {
        scale_ = scale;
        setFixedSize(QSizeF(30 * scale, 26 * scale).toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) p.fillPath(rounded(QRectF(rect()), 6 * scale_), white(0.15));
        qt::drawSymbol(p, QRectF(rect()), symbol_, isEnabled() ? white(0.9) : white(0.3), 16 * scale_);
    }

private:
    const char* symbol_;
    double scale_ = 1.0;
};

// The toolbar's rounded frosted background with its thin border.
class ToolbarBackground final : public QWidget {
public:
    explicit ToolbarBackground(QWidget* parent) : QWidget(parent) { setAccessibleName(QStringLiteral("Toolbar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // From an image kept for its size: its rounded rim would otherwise be a blend of a hundred rows
        // and more at twice the points, which Qt hands to its thread pool.
        qt::paintCachedLayer(p, QRectF(rect()), qt::LayerKey("editorToolbar") << QRectF(rect()), [this](QPainter& q) {
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            q.fillPath(rounded(r, CustomLayoutEditorWindow::kToolbarCornerRadius), color(PaletteRole::editorToolbar));
            q.strokePath(rounded(r, CustomLayoutEditorWindow::kToolbarCornerRadius), QPen(white(0.18), 1.0));
        });
    }
};

Event keyEventFrom(const QKeyEvent& e) {
    Event event;
    event.type = EventType::keyDown;
    event.keyCode = qt::keyCodeForKeyEvent(e).value_or(0xFFFF);
    event.flags = qt::eventFlagsForModifiers(e.modifiers());
    event.charactersIgnoringModifiers = qt::charactersIgnoringModifiers(e, event.keyCode);
    return event;
}

// A toolbar button with a title: as wide as the editor's layout made it, its title set in the layout's font.
class TitledButton final : public QPushButton {
public:
    TitledButton(bool prominent, QWidget* parent) : QPushButton(parent), prominent_(prominent) {
        setFocusPolicy(Qt::NoFocus);  // as an icon button's
    }
    void setScale(double scale) {
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale_, scale_);
        const QRectF r(0, 0, width() / scale_, height() / scale_);
        // The shape from an image kept for its size and state; the title is set on the device.
        qt::paintCachedLayer(p, r, qt::LayerKey("editorButton") << r << prominent_ << isDown(), [&](QPainter& q) {
            const QPainterPath shape = rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 6);
            if (prominent_) {
                q.fillPath(shape, isDown() ? QColor(0, 110, 230) : kAccent);
            } else {
                q.fillPath(shape, white(isDown() ? 0.22 : 0.12));
                q.strokePath(shape, QPen(white(0.16), EditorLayout::kButtonBorder));
            }
        });
        const TextFont& font = prominent_ ? EditorLayout::kSaveButtonFont : EditorLayout::kButtonFont;
        p.setFont(qt::textFont(this, font.size, font.weight));
        p.setPen(isEnabled() ? Qt::white : white(0.3));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool prominent_;
    double scale_ = 1.0;
};

// Lines of text where a layout placed them (points, relative to the widget), in one font and colour. The
// label's own text is the whole text, which is what a screen reader reads.
class PlacedLines final : public QLabel {
public:
    explicit PlacedLines(QWidget* parent) : QLabel(parent) {}
    void setLines(std::vector<EditorText> lines, const TextFont& font, double scale) {
        lines_ = std::move(lines);
        font_ = font;
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.scale(scale_, scale_);
        p.setFont(qt::textFont(this, font_.size, font_.weight));
        p.setPen(color(PaletteRole::materialSecondaryLabel));
        for (const EditorText& line : lines_)
            p.drawText(QRectF(line.frame.minX(), line.frame.minY(), line.frame.width(), line.frame.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(line.text));
    }

private:
    std::vector<EditorText> lines_;
    TextFont font_;
    double scale_ = 1.0;
};

}  // namespace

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

    toolbar_ = new ToolbarBackground(this);
    EditorToolbar& model_ = *editor.toolbar();
    // A plain field: the canvas, not the name, holds the keyboard when the editor opens.
    name_ = new qt::TextFieldWidget(toolbar_);
    name_->setAccessibleName(QStringLiteral("Layout name"));
    name_->setText(model_.name);
    name_->installEventFilter(this);
    count_ = new PlacedLines(toolbar_);
    undo_ = new IconButton("arrow.uturn.backward", QStringLiteral("Undo"), QString::fromStdString(model_.undoHelp()),
                           toolbar_);
    redo_ = new IconButton("arrow.uturn.forward", QStringLiteral("Redo"), QString::fromStdString(model_.redoHelp()),
                           toolbar_);
    clear_ = new TitledButton(false, toolbar_);
    cancel_ = new TitledButton(false, toolbar_);
    save_ = new TitledButton(true, toolbar_);
    // Each action goes back to the editor; the editor may close (and this view go) inside it.
    auto call = [this](std::function<void()> EditorToolbar::*member) {
        return [this, member] {
            EditorToolbar* model = toolbarModel();
            if (model && model->*member) (model->*member)();
        };
    };
    connect(undo_, &QPushButton::clicked, this, call(&EditorToolbar::onUndo));
    connect(redo_, &QPushButton::clicked, this, call(&EditorToolbar::onRedo));
    connect(clear_, &QPushButton::clicked, this, call(&EditorToolbar::onClear));
    connect(cancel_, &QPushButton::clicked, this, call(&EditorToolbar::onCancel));
    connect(save_, &QPushButton::clicked, this, call(&EditorToolbar::onSave));

    nameCoordinator_.onTextChanged = [this](const std::string& text) {
        if (EditorToolbar* model = toolbarModel()) model->setName(text);
    };
    name_->onTextChanged = [this](const std::string& text) { nameCoordinator_.textDidChange(text); };

    // The keyboard's order: the slots, then the name field and the toolbar's buttons that can act, then the
    // slots again.
    for (QWidget* control : std::initializer_list<QWidget*>{undo_, redo_, clear_, cancel_, save_})
        control->installEventFilter(this);
    QPointer<CustomLayoutEditorView> self = this;
    editor.onKeyboardLeavesCanvas = [self](int direction) {
        if (!self) return;
        if (direction > 0) self->name_->setFocus(Qt::TabFocusReason);
        else if (QWidget* last = self->lastToolbarControl()) last->setFocus(Qt::BacktabFocusReason);
    };

    hints_ = new PlacedLines(this);
    // The hints lie over the canvas: presses go through them to the slots below.
    hints_->setAttribute(Qt::WA_TransparentForMouseEvents);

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
    const EditorToolbar* model = toolbarModel();
    if (!model) return;
    // Every title is read again, so a change of the interface language shows at once.
    undo_->setEnabled(model->canUndo());
    undo_->setToolTip(QString::fromStdString(model->undoHelp()));
    redo_->setEnabled(model->canRedo());
    redo_->setToolTip(QString::fromStdString(model->redoHelp()));
    clear_->setEnabled(model->canClear());
    place();
}

void CustomLayoutEditorView::place() {
    auto editor = editor_.lock();
    if (!editor) return;
    const SlotCanvas* model = editor->canvas();
    const double s = model && model->bounds().width() > 0 && width() > 0 ? width() / model->bounds().width() : 1.0;
    canvas_->setGeometry(rect());
    // Everything where the editor's layout put it, scaled to the view; a text's box is never rounded smaller.
    const EditorLayout l = editor->layout();
    const auto scaled = [s](const Rect& r, Point origin = {}) {
        return QRectF((r.minX() - origin.x) * s, (r.minY() - origin.y) * s, r.width() * s, r.height() * s)
            .toAlignedRect();
    };
    toolbar_->setGeometry(scaled(l.toolbar));
    const Point t = l.toolbar.origin;
    name_->setGeometry(scaled(l.name, t));
    if (s != appliedScale_) {
        appliedScale_ = s;
        name_->setLook(EditorLayout::kNameFont.size * s, s);
        // The fonts the texts are painted in at this scale, for what asks a widget for its font.
        const auto font = [s](QWidget* w, const TextFont& f) { w->setFont(qt::textFont(w, f.size * s, f.weight)); };
        font(count_, EditorLayout::kCountFont);
        font(hints_, EditorLayout::kHintFont);
        font(clear_, EditorLayout::kButtonFont);
        font(cancel_, EditorLayout::kButtonFont);
        font(save_, EditorLayout::kSaveButtonFont);
    }
    name_->setPlaceholder(l.placeholder.text);
    name_->setProperty(qt::kTruncatedProperty, l.placeholder.truncated);
    // A screen reader hears a text whole, however the toolbar shows it, and in the interface language like
    // every text it reads.
    const EditorToolbar* toolbar = toolbarModel();
    if (toolbar) {
        const std::pair<QWidget*, const char*> names[] = {
            {canvas_, "Slots"}, {toolbar_, "Toolbar"}, {name_, "Layout name"}, {undo_, "Undo"}, {redo_, "Redo"}};
        for (const auto& [widget, english] : names)
            widget->setAccessibleName(QString::fromStdString(toolbar->text(english)));
    }
    count_->setGeometry(scaled(l.count.frame, t));
    count_->setText(QString::fromStdString(l.count.text));
    count_->setAccessibleName(QString::fromStdString(toolbar ? toolbar->slotCountText() : l.count.text));
    static_cast<PlacedLines*>(count_)->setLines(
        {EditorText{l.count.text, Rect(0, 0, l.count.frame.width(), l.count.frame.height()), false}},
        EditorLayout::kCountFont, s);
    count_->setProperty(qt::kTruncatedProperty, l.count.truncated);
    undo_->setGeometry(scaled(l.undo, t));
    redo_->setGeometry(scaled(l.redo, t));
    for (QPushButton* b : {undo_, redo_}) static_cast<IconButton*>(b)->setScale(s);
    const std::tuple<QPushButton*, const EditorText*, std::string> buttons[] = {
        {clear_, &l.clear, toolbar ? toolbar->text("Clear All") : l.clear.text},
        {cancel_, &l.cancel, toolbar ? toolbar->text("Cancel") : l.cancel.text},
        {save_, &l.save, toolbar ? toolbar->saveTitle() : l.save.text}};
    for (const auto& [button, laid, title] : buttons) {
        button->setText(QString::fromStdString(laid->text));
        button->setAccessibleName(QString::fromStdString(title));
        button->setProperty(qt::kTruncatedProperty, laid->truncated);
        button->setGeometry(scaled(laid->frame, t));
        static_cast<TitledButton*>(button)->setScale(s);
    }
    // The hints in one block from the first line's corner.
    Rect block = l.hints.empty() ? Rect() : l.hints.front().frame;
    for (const EditorText& line : l.hints) block = block.unionWith(line.frame);
    std::vector<EditorText> lines = l.hints;
    for (EditorText& line : lines) line.frame = line.frame.offsetBy(-block.minX(), -block.minY());
    hints_->setText(QString::fromStdString(editor->hintText()));
    hints_->setGeometry(scaled(block));
    static_cast<PlacedLines*>(hints_)->setLines(std::move(lines), EditorLayout::kHintFont, s);
    hints_->raise();
}

void CustomLayoutEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CustomLayoutEditorView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CustomLayoutEditorView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CustomLayoutEditorView::paintEvent(QPaintEvent*) {
    // The full-screen material is the canvas's, which covers the view: drawn with its grid in one image.
    if (canvas_ && canvas_->geometry() == rect()) return;
    QPainter p(this);
    p.fillRect(rect(), kMaterial);
}

std::vector<QWidget*> CustomLayoutEditorView::toolbarControls() const {
    std::vector<QWidget*> out;
    for (QWidget* w : std::initializer_list<QWidget*>{name_, undo_, redo_, clear_, cancel_, save_})
        if (w && w->isVisible() && w->isEnabled()) out.push_back(w);
    return out;
}

QWidget* CustomLayoutEditorView::lastToolbarControl() const {
    const std::vector<QWidget*> controls = toolbarControls();
    return controls.empty() ? nullptr : controls.back();
}

void CustomLayoutEditorView::tabFromToolbar(QWidget* from, bool back) {
    auto editor = editor_.lock();
    if (!editor) return;
    const Qt::FocusReason reason = back ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    const std::vector<QWidget*> controls = toolbarControls();
    const auto at = std::find(controls.begin(), controls.end(), from);
    if (at != controls.end()) {
        const auto next = back ? (at == controls.begin() ? controls.end() : at - 1) : at + 1;
        if (next != controls.end()) {
            (*next)->setFocus(reason);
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
    const std::vector<QWidget*> controls{name_, undo_, redo_, clear_, cancel_, save_};
    const auto control = std::find(controls.begin(), controls.end(), watched);
    if (control == controls.end() || !editor) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        editor->setToolbarHasKeyboard(true);
        // The slot that had the keyboard has it no more: a screen reader hears the slot again when the
        // keyboard comes back to it.
        canvas_->updateChanged();
    }
    if (event->type() == QEvent::FocusOut) editor->setToolbarHasKeyboard(false);
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Return is the toolbar's default action in the field; Escape and the Command keys are the editor's
    // even while the field is being edited.
    if (watched == name_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (EditorToolbar* model = editor->toolbar(); model && model->onSave) model->onSave();
        return true;
    }
    if (editor->handleEditorKey(keyEventFrom(*key))) return true;
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && plain) {
        tabFromToolbar(*control, key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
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
