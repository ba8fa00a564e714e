/*
 * Builds Qt mouse and key events and delivers them synchronously through sendEvent. A press picks
 * its target by position and remembers it, and moves and releases go there until no button is
 * held. One gesture should therefore keep to one WidgetMouse and one root, while key events carry
 * no state between calls.
 */
#include "platform/qt/widget_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace qv::qt {

namespace {

QWidget* widgetAt(QWidget* root, QPointF pos) {
    QWidget* child = root->childAt(pos.toPoint());
    return child ? child : root;
}

}  // namespace

void WidgetMouse::send(QWidget* target, QEvent::Type type, QPointF rootPos, QWidget* root, Qt::MouseButton button,
                       Qt::KeyboardModifiers modifiers) {
    if (!target) return;
    const QPointF local = target->mapFrom(root, rootPos);
    const QPointF global = root->mapToGlobal(rootPos);
    QMouseEvent event(type, local, local, global, button, held_, modifiers);
    QApplication::sendEvent(target, &event);
}

void WidgetMouse::press(QWidget* root, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWidget* target = widgetAt(root, pos);
    grabbed_ = target;
    held_ |= button;
    send(target, QEvent::MouseButtonPress, pos, root, button, modifiers);
}

void WidgetMouse::move(QWidget* root, QPointF pos, Qt::KeyboardModifiers modifiers) {
    // The grab is a QPointer: if the grabbed widget is destroyed mid-drag it reads null, and the
    // point decides again.
    QWidget* target = grabbed_ ? grabbed_.data() : widgetAt(root, pos);
    send(target, QEvent::MouseMove, pos, root, Qt::NoButton, modifiers);
}

void WidgetMouse::release(QWidget* root, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWidget* target = grabbed_ ? grabbed_.data() : widgetAt(root, pos);
    // Qt reports the buttons still down after a release, so the button leaves held_ before the
    // event is built. With left and right down, releasing left sends right alone and keeps the
    // grab.
    held_ &= ~button;
    if (!held_) grabbed_ = nullptr;
    send(target, QEvent::MouseButtonRelease, pos, root, button, modifiers);
}

void WidgetMouse::click(QWidget* root, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    press(root, pos, button, modifiers);
    release(root, pos, button, modifiers);
}

void sendKey(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (!target) return;
    // Chosen once, so the release follows the press even if the press moves the focus.
    QWidget* receiver = target->focusWidget() ? target->focusWidget() : target;
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
    QApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
    QApplication::sendEvent(receiver, &release);
}

void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        // Qt's codes for Latin letters are those of the capitals: 'a' and 'A' both send 0x41, and
        // only 'A' adds Shift.
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        sendKey(target, key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
}

}  // namespace qv::qt
