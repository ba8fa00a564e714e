/*
 * Joins the TextField model to Qt. Key, input method, mouse and focus events become calls on
 * `field_`, which holds the text, the caret and the selection; the widget then repaints and tells
 * the screen reader, the input method and `onTextChanged` as far as each is concerned. Painting
 * and the input method's caret rectangle share one text command, and clicks are measured with the
 * same inset and font size, so the three agree on where a character stands. The accessible object
 * keeps no text of its own: it reads and edits through the widget.
 */
#include "platform/qt/text_field_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "platform/clipboard.h"
#include "platform/environment.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/accessible_text.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/toolkit_pixels.h"

namespace qv::qt {

namespace {

// Both are at scale one and multiplied by `scale_` where used. Drawing and hit testing must take
// the same padding, or clicks land beside the character aimed at.
constexpr double kPaddingX = 6;
constexpr double kRadius = 6;

// The field as a screen reader and a script meet it: editable text, its text as the value and through the
// text interfaces (characters, the caret, the selection, edits), its label as its name.
class TextFieldAccessible final : public QAccessibleWidget, public AccessibleFieldText {
public:
    explicit TextFieldAccessible(TextFieldWidget* field)
        : QAccessibleWidget(field, QAccessible::EditableText), field_(field) {}
    // The result is a bare `void*`, so each cast must name the exact interface: with several base
    // classes their addresses within the object differ, and returning plain `this` would hand Qt
    // the wrong one.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::fromStdString(field_->text());
        return QAccessibleWidget::text(t);
    }
    // The widget's `setText` keeps quiet towards `onTextChanged`, so a value set from outside
    // calls it here. Edits through `replaceInField` need no such call, since `replace` ends in
    // `edited`.
    void setText(QAccessible::Text t, const QString& text) override {
        if (t != QAccessible::Value) return QAccessibleWidget::setText(t, text);
        field_->setText(text.toStdString());
        if (field_->onTextChanged) field_->onTextChanged(field_->text());
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        addFieldStates(s, field_->hasFocus());
        return s;
    }
    // In the screen's device pixels, as every element of the program's windows (toolkit_pixels.h).
    QRect rect() const override { return devicePixelsOf(*field_); }
    using AccessibleFieldText::text;

protected:
    std::string fieldText() const override { return field_->text(); }
    size_t fieldCaret() const override { return field_->field().caret(); }
    size_t fieldAnchor() const override { return field_->field().anchor(); }
    void selectInField(size_t anchor, size_t caret) override { field_->select(anchor, caret); }
    void replaceInField(size_t from, size_t to, const std::string& with) override { field_->replace(from, to, with); }

private:
    // Not owned; the widget the interface was made for.
    TextFieldWidget* field_;
};

// Channels run 0 to 255, alpha 0 to 1.
Color rgba(int r, int g, int b, double a) { return Color::rgba(r / 255.0, g / 255.0, b / 255.0, a); }

}  // namespace

TextFieldWidget::TextFieldWidget(QWidget* parent, Clipboard* clipboard) : QWidget(parent) {
    // Runs once per process, when the first field is built. The class has no Q_OBJECT, so the
    // class name Qt passes cannot tell it from a plain QWidget; the `dynamic_cast` does, and null
    // leaves other objects to other factories.
    static const bool factoryInstalled = [] {
        installPlainWidgetAccessibility();
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* field = dynamic_cast<TextFieldWidget*>(object);
            return field ? new TextFieldAccessible(field) : nullptr;
        });
        return true;
    }();
    (void)factoryInstalled;
    field_.setClipboard(clipboard ? clipboard : platform().clipboard);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TextFieldWidget::setText(const std::string& text) {
    field_.setText(text);
    announce();
    update();
}

// The first call puts caret and anchor together, the second moves the caret alone: `select(2, 5)`
// leaves the anchor at 2 and the caret at 5.
void TextFieldWidget::select(size_t anchor, size_t caret) {
    field_.placeCaret(anchor);
    field_.placeCaret(caret, true);
    edited(false);
}

void TextFieldWidget::replace(size_t from, size_t to, const std::string& with) {
    edited(field_.replaceRange(from, to, with));
}

void TextFieldWidget::setLook(double fontPixels, double scale) {
    fontPixels_ = fontPixels;
    scale_ = scale;
    // `sizeHint` depends on both values, so the layout has to ask again.
    updateGeometry();
    update();
}

// With the defaults (13 pixels, scale 1) the height is 13 * 1.4 + 6 = 24.2, rounded to 24.
QSize TextFieldWidget::sizeHint() const { return QSizeF(220 * scale_, fontPixels_ * 1.4 + 6 * scale_).toSize(); }

TextFont TextFieldWidget::measureFont() const { return TextFont{fontPixels_, 400, false}; }

// The model counts in bytes, the draw command in code points: a caret after the "é" of "éa" is
// byte 2 but index 1. Without `editing` the caret, selection and composition are left unset.
DrawCommand TextFieldWidget::textCommand(bool editing) const {
    const TextField::Display d = field_.display();
    DrawCommand c;
    c.kind = DrawCommand::Kind::text;
    const double inset = kPaddingX * scale_;
    // A widget narrower than its two paddings gets an empty text rectangle, not a negative one.
    c.rect = Rect(inset, 0, std::max(0.0, width() - 2 * inset), height());
    c.text = d.text;
    c.fontSize = fontPixels_;
    c.color = Color{0xFFFFFFFF};
    if (editing) {
        c.caret = codePointIndex(d.text, d.caret);
        c.selectionStart = codePointIndex(d.text, d.selectionStart);
        c.selectionEnd = codePointIndex(d.text, d.selectionEnd);
        c.selectionColor = rgba(10, 132, 255, 0.45);
        c.markedStart = codePointIndex(d.text, d.compositionStart);
        c.markedEnd = codePointIndex(d.text, d.compositionEnd);
    }
    return c;
}

void TextFieldWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DisplayList list;
    DrawCommand box;
    box.kind = DrawCommand::Kind::fillRoundedRect;
    box.rect = Rect(0, 0, width(), height());
    box.radius = kRadius * scale_;
    box.color = box.secondColor = rgba(0, 0, 0, 0.25);
    list.push_back(box);
    DrawCommand border = box;
    border.kind = DrawCommand::Kind::strokeRoundedRect;
    // Half a unit inward, so that the line's outer half is not cut off at the widget's edge.
    border.rect = Rect(0.5, 0.5, width() - 1, height() - 1);
    border.color = border.secondColor = rgba(255, 255, 255, 0.2);
    list.push_back(border);
    DrawCommand text = textCommand(hasFocus());
    list.push_back(text);
    paintDisplayList(p, list);
}

// The common end of the user's actions. `changed` gates only the callback, which comes last, when
// the repaint is queued and the listeners have been told.
void TextFieldWidget::edited(bool changed) {
    update();
    if (QInputMethod* im = QGuiApplication::inputMethod(); im && hasFocus()) im->update(Qt::ImQueryInput);
    announce();
    if (changed && onTextChanged) onTextChanged(field_.text());
}

void TextFieldWidget::announce() {
    // Noted even while no screen reader listens, so that one that comes hears the next change alone.
    QAccessibleInterface* element = screenReaderListens() ? QAccessible::queryAccessibleInterface(this) : nullptr;
    announcer_.announce(element, FieldHeard{field_.text(), field_.caret(), field_.anchor(), false});
}

void TextFieldWidget::keyPressEvent(QKeyEvent* event) {
    // Kept from the model, so that a tab is never typed into the text.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return QWidget::keyPressEvent(event);
    const uint64_t flags = eventFlagsForModifiers(event->modifiers());
    const std::string typed = event->text().toStdString();
    const auto code = keyCodeForKeyEvent(*event);
    const std::string before = field_.text();
    FieldKeyResult result = FieldKeyResult::ignored;
    // Keys without a known code can still type their text, but not with Command or Control held,
    // so an unmapped shortcut leaves no characters behind.
    if (code) result = field_.key(*code, flags, typed, charactersIgnoringModifiers(*event, *code));
    else if (!(flags & (eventflags::kCommand | eventflags::kControl)) && field_.insert(typed))
        result = FieldKeyResult::edited;
    switch (result) {
        // Left unaccepted, the event goes on to the parent widget.
        case FieldKeyResult::ignored: event->ignore(); return;
        case FieldKeyResult::commit:
            // `field_` is read again after this callback and `onEscape`, so a handler must not
            // delete the widget on the spot.
            if (onReturn) onReturn();
            break;
        case FieldKeyResult::cancel:
            if (onEscape) onEscape();
            break;
        case FieldKeyResult::edited:
        case FieldKeyResult::moved: break;
    }
    event->accept();
    // Comparing the texts, not the result, decides: typing "a" over a selected "a" is no change.
    edited(field_.text() != before);
}

void TextFieldWidget::inputMethodEvent(QInputMethodEvent* event) {
    const std::string before = field_.text();
    // One event can carry both a commit and a new composition. The commit goes first, so that the
    // new composition follows the committed text; an empty preedit string ends the composition.
    if (!event->commitString().isEmpty()) field_.commitComposition(event->commitString().toStdString());
    field_.setComposition(event->preeditString().toStdString(), preeditCaretBytes(*event));
    event->accept();
    edited(field_.text() != before);
}

QVariant TextFieldWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle:
        case Qt::ImAnchorRectangle:
            if (const auto caret = editedTextCaretRect(textCommand(true), this)) return *caret;
            return QRectF();
        case Qt::ImSurroundingText: return QString::fromStdString(field_.text());
        case Qt::ImCursorPosition:
            // Qt counts in UTF-16 units, so the bytes before the caret are converted and measured:
            // "é" is two bytes but one unit, an emoji of four bytes two units.
            return static_cast<int>(QString::fromStdString(field_.text().substr(0, field_.caret())).size());
        case Qt::ImAnchorPosition:
            return static_cast<int>(QString::fromStdString(field_.text().substr(0, field_.anchor())).size());
        case Qt::ImCurrentSelection: return QString::fromStdString(field_.selectedText());
        default: return QWidget::inputMethodQuery(query);
    }
}

// Undoes the drawing's offsets: the padding, and the shift that keeps the caret of a long text in
// view, which applies only with focus. With padding 6 and shift 40, x = 26 is 60 into the text.
size_t TextFieldWidget::positionAt(double x) const {
    const TextField::Display d = field_.display();
    const double inset = kPaddingX * scale_;
    const double shift = hasFocus() ? editedTextShift(d.text, d.caret, measureFont(), width() - 2 * inset) : 0;
    return textPositionAt(field_.text(), x - inset + shift, measureFont());
}

void TextFieldWidget::press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Each press is compared with the one before it, so a series can go past two: at an interval
    // of 400 ms, presses at 0, 300 and 600 ms count 1, 2, 3.
    const bool series = now - lastPressTime_ <= QApplication::doubleClickInterval() &&
                        (event->position() - lastPressAt_).manhattanLength() < 6;
    clicks_ = series ? clicks_ + 1 : 1;
    lastPressTime_ = now;
    lastPressAt_ = event->position();
    // The mouse reason keeps `focusInEvent` from selecting the whole text.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    field_.click(positionAt(event->position().x()), clicks_, (event->modifiers() & Qt::ShiftModifier) != 0);
    event->accept();
    edited(false);
}

void TextFieldWidget::mousePressEvent(QMouseEvent* event) { press(event); }
// Qt sends the second press of a pair as a double click instead of a press; without this the count
// would miss it.
void TextFieldWidget::mouseDoubleClickEvent(QMouseEvent* event) { press(event); }

void TextFieldWidget::mouseMoveEvent(QMouseEvent* event) {
    // A drag from a single click selects from where it started.
    if (!(event->buttons() & Qt::LeftButton) || clicks_ != 1) return QWidget::mouseMoveEvent(event);
    // `true` keeps the anchor where the press put it.
    field_.placeCaret(positionAt(event->position().x()), true);
    event->accept();
    announce();
    update();
}

void TextFieldWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Reached by the keyboard, the field offers its whole text to be typed over, as the platform's does.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) field_.selectAll();
    announce();
    update();
}

void TextFieldWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // What an input method was composing is kept when the keyboard goes elsewhere.
    const std::string before = field_.text();
    // If this alters the text, `onTextChanged` hears of it below, as it does of typing.
    if (field_.isComposing()) field_.commitComposition(field_.composition());
    edited(field_.text() != before);
}

}  // namespace qv::qt
