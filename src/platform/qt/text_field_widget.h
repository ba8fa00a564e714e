#pragma once
// The one-line text field of the program's Qt views: the field model the panels' drawn fields keep
// (kit/text_field.h), painted with the display-list painter as they are, taking keys (the platform's
// Command and Option, as the program maps the host's keyboard), the host's input methods, clicks, drags
// and the clipboard. One field, so a name is edited the same way in every view.

#include <QWidget>

#include <functional>
#include <string>

#include "platform/panels.h"
#include "platform/qt/accessible_text.h"
#include "platform/kit/text_field.h"

namespace qv::qt {

class TextFieldWidget final : public QWidget {
public:
    // `clipboard`: where cut, copy and paste go (none: the program's installed one, if any).
    explicit TextFieldWidget(QWidget* parent = nullptr, Clipboard* clipboard = nullptr);

    const std::string& text() const { return field_.text(); }
    // Replaces the text (one line of it) without telling `onTextChanged`; the caret goes to its end.
    void setText(const std::string& text);
    // Selects from `anchor` to `caret` (byte offsets into the text; equal: the caret alone), as a screen
    // reader asks through the field's text interface.
    void select(size_t anchor, size_t caret);
    // Replaces [from, to) (byte offsets) with `with` as an edit of the user's, as a screen reader asks.
    void replace(size_t from, size_t to, const std::string& with);
    const TextField& field() const { return field_; }
    // The text's size in pixels and the scale of the box's padding, border and corners.
    void setLook(double fontPixels, double scale);

    // The text changed by an edit of the user (typing, deleting, pasting, undoing, an input method).
    std::function<void(const std::string&)> onTextChanged;
    // Return or Enter, and Escape, while the field has the keyboard.
    std::function<void()> onReturn;
    std::function<void()> onEscape;

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The text command the field draws, with its caret and selection when `editing` (while it has the
    // keyboard).
    DrawCommand textCommand(bool editing) const;
    TextFont measureFont() const;
    size_t positionAt(double x) const;
    void press(QMouseEvent* event);
    void edited(bool changed);
    // Tells a screen reader listening how the text, the caret and the selection changed.
    void announce();

    TextField field_;
    FieldAnnouncer announcer_{false};
    double fontPixels_ = 13;
    double scale_ = 1;
    int clicks_ = 0;
    qint64 lastPressTime_ = 0;
    QPointF lastPressAt_;
};

}  // namespace qv::qt
