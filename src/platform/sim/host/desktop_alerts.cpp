#include "platform/sim/host/desktop_alerts.h"

#include <QApplication>
#include <QEvent>

#include "platform/kit/alert_sheet.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/sim_desktop.h"

namespace qv::qt {

namespace {

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu: return true;
        default: return false;
    }
}

// While an alert is up in the desktop window, the rest of that window takes no input: the program's
// other windows wait for the answer, as under a modal alert, and a click elsewhere leaves the keyboard
// with the alert, which stays in front. An alert raised while another is up is the one that takes the
// input until it goes.
class AlertModality final : public QObject {
public:
    AlertModality(QWidget* desktop, std::function<QWidget*()> frontAlert)
        : desktop_(desktop), frontAlert_(std::move(frontAlert)) {
        qApp->installEventFilter(this);
    }
    ~AlertModality() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType() || !desktop_) return false;
        QWidget* alert = frontAlert_();
        if (!alert) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A view the desktop window shows or raises meanwhile (a panel's content) stays behind the alert.
        if ((event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) && widget != alert &&
            widget->parentWidget() == desktop_) {
            alert->raise();
            return false;
        }
        if (!isInput(event->type())) return false;
        if (widget == alert || alert->isAncestorOf(widget)) return false;
        if (widget != desktop_ && !desktop_->isAncestorOf(widget)) return false;
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            alert->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    QPointer<QWidget> desktop_;
    std::function<QWidget*()> frontAlert_;
};

}  // namespace

DesktopAlerts::DesktopAlerts(DesktopWindow* window, const Application* application)
    : AlertHost(window), window_(window), application_(application) {}

bool DesktopAlerts::showsAlerts() const { return window_ && window_->isVisible(); }

std::optional<Rect> DesktopAlerts::keyWindowFrame() const {
    const uint32_t key = application_ ? application_->keyWindow() : 0;
    if (!window_ || key == 0) return std::nullopt;
    for (const QtPanel* panel : window_->ownWindows().shownPanels())
        if (panel->windowNumber() == key) return panel->frame();
    return std::nullopt;
}

void DesktopAlerts::hostAlert(QWidget* alert, Size size) {
    if (!window_) return;
    sim::SimDesktop& desktop = window_->desktop();
    const Rect frame =
        placeAlert(size, keyWindowFrame(), desktop.screens().screens(), desktop.screens().mouseLocation());
    window_->ownWindows().hostWidget(alert, frame);
}

std::unique_ptr<QObject> DesktopAlerts::holdOffInput(std::function<QWidget*()> frontAlert) {
    return std::make_unique<AlertModality>(window_, std::move(frontAlert));
}

void DesktopAlerts::unhostAlert(QWidget* alert) {
    if (window_ && alert) window_->ownWindows().unhostWidget(alert);
}

}  // namespace qv::qt
