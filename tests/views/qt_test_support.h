#pragma once
// Shared by the view tests: one QApplication for the whole test program (offscreen), and waiting on the
// real event loop with a generous time limit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <functional>

#include "test_folder.h"

namespace qv::test {

// The test program's QApplication: the one the text environment (tests/support) made before the first
// test, or else one created on first use and destroyed after the last test, while the rest of the
// program is still intact.
class QtEnvironment final : public ::testing::Environment {
public:
    static QApplication& app() {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
        if (!app_) {
            static int argc = 1;
            static char name[] = "test_views";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
        }
        return *app_;
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    static inline QApplication* app_ = nullptr;
};

inline QApplication& qtApp() {
    [[maybe_unused]] static ::testing::Environment* const registered =
        ::testing::AddGlobalTestEnvironment(new QtEnvironment);
    return QtEnvironment::app();
}

// Processes events until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Processes events for about `ms` milliseconds.
inline void pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

inline void click(QWidget* w, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    sendMouse(w, QEvent::MouseButtonPress, at, button, button, modifiers);
    sendMouse(w, QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
}

}  // namespace qv::test
