#pragma once
// Input to the program's widgets through the path a user's input takes: mouse events go to the widget
// under the point (the one that took a press keeps the drags and the release, as a window grabs the
// mouse), key events to the focused widget or the one named, each through the application's event
// dispatch so focus, propagation and event filters behave as for real input.

#include <QEvent>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace qv::qt {

class WidgetMouse {
public:
    // `pos` in the root widget's coordinates.
    void press(QWidget* root, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void move(QWidget* root, QPointF pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void release(QWidget* root, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void click(QWidget* root, QPointF pos, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

private:
    void send(QWidget* target, QEvent::Type type, QPointF rootPos, QWidget* root, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers);

    QPointer<QWidget> grabbed_;
    Qt::MouseButtons held_;
};

// Presses and releases a key on `target` (its focus widget when it has one).
void sendKey(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
// Types text into `target`, one character at a time.
void typeText(QWidget* target, const QString& text);

}  // namespace qv::qt
