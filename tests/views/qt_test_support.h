#pragma once
// Shared by the view tests: one QApplication for the whole test program (offscreen), and waiting on the
// real event loop with a generous time limit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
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

// Processes events until `done` holds or `timeoutMs` passes; returns whether it held. The limit only stops a
// test whose event never comes, so it lies far beyond what a busy machine needs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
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

// The regions of the paint events a widget receives.
class PaintRegions final : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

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

// The largest difference of one channel between two images of one size, premultiplied as painted (a faint
// pixel's colour is not magnified); 255 when the sizes differ.
inline int worstChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int((p[col] >> shift) & 0xFF) - int((q[col] >> shift) & 0xFF)));
    }
    return worst;
}

}  // namespace qv::test
