#include "platform/x11/host/window_names.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/own_window_system.h"

namespace qv::qt {

namespace {

void name(WId window, const QString& title) {
    if (!window) return;
    ownWindowSystem().nameWindow(static_cast<uint32_t>(window), title.toStdString());
    ownWindowSystem().flush();
}

}  // namespace

WindowNames::WindowNames() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

WindowNames::~WindowNames() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WindowNames::eventFilter(QObject* watched, QEvent* event) {
    // A widget's title change is told once the toolkit has written the new name. A native window is made
    // before the toolkit names it from its widget's title: it is named on the next turn.
    if (event->type() == QEvent::WindowTitleChange && watched->isWidgetType()) {
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->isWindow()) name(widget->internalWinId(), widget->windowTitle());
    } else if (event->type() == QEvent::PlatformSurface && watched->isWindowType() &&
               static_cast<const QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                   QPlatformSurfaceEvent::SurfaceCreated) {
        QPointer<QWindow> window(static_cast<QWindow*>(watched));
        if (window->isTopLevel())
            QTimer::singleShot(0, this, [window] {
                if (window && window->handle()) name(window->winId(), window->title());
            });
    }
    return false;
}

}  // namespace qv::qt
