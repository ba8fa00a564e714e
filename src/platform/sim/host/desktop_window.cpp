// The desktop window itself: what it is made of (the viewport, the host of the program's windows, the
// scene, the painter and the input router, each a class of its own), and how a change of the desktop
// reaches the screen.

#include "platform/sim/host/desktop_window.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>

#include <utility>

#include "platform/sim/host/desktop_painter.h"
#include "platform/sim/host/desktop_scene.h"
#include "platform/sim/host/input_router.h"
#include "platform/sim/host/own_window_host.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/qt/symbols.h"
#include "platform/sim/sim_desktop.h"

namespace qv::qt {

DesktopWindow::DesktopWindow(sim::SimDesktop& desktop, QWidget* parent)
    : QWidget(parent), desktop_(desktop), viewport_(desktop.screens()),
      ownWindows_(std::make_unique<OwnWindowHost>(*this, viewport_, desktop)),
      painter_(std::make_unique<DesktopPainter>()),
      router_(std::make_unique<DesktopInputRouter>(*this, desktop, *ownWindows_)),
      scene_(std::make_unique<DesktopSceneReader>(*this, desktop, viewport_, *ownWindows_)) {
    ownWindows_->setInput(router_.get());
    ensureFontsLoaded();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Quorvane — Desktop"));

    previousOnChange_ = desktop_.onChange;
    desktop_.onChange = [this] { modelChanged(); };

    relayout();
    shownLook_ = look();
}

DesktopWindow::~DesktopWindow() {
    // The program's windows leave the window list first: nothing routes to them while the window goes.
    ownWindows_.reset();
    desktop_.onChange = previousOnChange_;
}

void DesktopWindow::install(PlatformServices& services) { services.ownWindows = ownWindows_.get(); }

void DesktopWindow::modelChanged() {
    if (previousOnChange_) previousOnChange_();
    relayout();
    // Only what the changes touched is painted again. A burst of changes (an action moving many windows)
    // is compared once, when the event loop comes round.
    if (lookPending_) return;
    lookPending_ = true;
    QTimer::singleShot(0, this, [this] { catchUp(); });
}

void DesktopWindow::catchUp() {
    if (!lookPending_) return;
    lookPending_ = false;
    DesktopLook now = look();
    const QRegion damaged = damagedArea(shownLook_, now, rect());
    shownLook_ = std::move(now);
    if (!damaged.isEmpty()) damage(damaged);
}

void DesktopWindow::damage(const QRegion& area) {
    painter_->damage(area);
    update(area);
}

void DesktopWindow::paintEvent(QPaintEvent* event) {
    // A change of the desktop not yet compared (the comparison waits for the event loop) is compared now,
    // so that the kept picture never shows what was there before it.
    catchUp();
    QPainter p(this);
    painter_->paint(p, event->region().intersected(rect()), size(),
                    [this](double ratio) { return scene_->makeScene(ratio, systemDark_, *painter_); });
}

QImage DesktopWindow::render() {
    QImage image(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::black);
    QWidget::render(&image);
    return image;
}

DesktopLook DesktopWindow::look() const { return scene_->look(systemDark_); }

const std::vector<QRegion>& DesktopWindow::lastPaintBands() const { return painter_->lastPaintBands(); }

bool DesktopWindow::lastPaintWasDirect() const { return painter_->lastPaintWasDirect(); }

void DesktopWindow::setPaintThreads(int threads) { DesktopPainter::setPaintThreads(threads); }

// --------------------------------------------------------------------------------------------- appearance

void DesktopWindow::setAppearance(const Appearance* appearance) {
    appearance_ = appearance;
    // The simulated system says when its appearance changes; the host's shows in its palette (see event).
    themeObserver_ =
        appearance ? desktop_.distributedNotifications().addObserver(
                         notifications::kInterfaceThemeChanged, [this](const Notification&) { appearanceChanged(); })
                   : ObserverToken();
    appearanceChanged();
}

void DesktopWindow::appearanceChanged() {
    const bool dark = appearance_ && appearance_->systemIsDark();
    if (dark == systemDark_) return;
    systemDark_ = dark;
    // The look holds the appearance: compared with the look last shown, as any change of the desktop is.
    lookPending_ = true;
    catchUp();
}

// --------------------------------------------------------------------------------------------- geometry

void DesktopWindow::relayout() {
    viewport_.place(size());
    if (const std::optional<double> zoom = viewport_.zoom()) {
        // The desktop may have grown or shrunk (screens added or removed): the scroll area follows.
        const QSize wanted = viewport_.sizeForScale(*zoom);
        if (minimumSize() != wanted) {
            setMinimumSize(wanted);
            updateGeometry();
        }
    }
    ownWindows_->placeHostedWidgets();
    // Where the panels are painted at the scale and place from now on; a new scale or place repaints the
    // whole window.
    for (auto& [panel, area] : panelAreas_) area = scene_->panelArea(*panel);
}

void DesktopWindow::setZoom(std::optional<double> zoom) {
    if (!viewport_.setZoom(zoom)) return;
    if (!viewport_.zoom()) {
        setMinimumSize(0, 0);
        updateGeometry();
    }
    relayout();
    // Every pixel changes: later changes are measured from what the new scale shows.
    shownLook_ = look();
    lookPending_ = false;
    damage(rect());
}

QSize DesktopWindow::sizeHint() const { return viewport_.sizeForScale(viewport_.zoom().value_or(viewport_.scale())); }

void DesktopWindow::resizeEvent(QResizeEvent*) {
    relayout();
    // A resize paints everything again: later changes are measured from what it shows.
    shownLook_ = look();
    lookPending_ = false;
    painter_->startAfresh(rect());
}

// ------------------------------------------------------------------------------------ own windows

void DesktopWindow::removePanel(QtPanel* panel) {
    ownWindows_->removePanel(panel);
    router_->panelRemoved(panel);
    if (const auto it = panelAreas_.find(panel); it != panelAreas_.end()) {
        damage(it->second);
        panelAreas_.erase(it);
    }
}

void DesktopWindow::panelChanged(const QtPanel& panel) {
    // A panel's frames (a section opening, a toast fading) touch only the panel: the desktop around it
    // stays as it is.
    const QRect now = scene_->panelArea(panel);
    QRect& before = panelAreas_[&panel];
    const QRegion damaged = QRegion(before).united(now);
    before = now;
    if (!damaged.isEmpty()) damage(damaged);
    router_->refreshTextInput();
}

void DesktopWindow::panelOpened(const QtPanel& panel) {
    if (!onOwnWindowOpened || panel.ignoresMouseEvents() || !panel.style().canBecomeKey) return;
    const QRect area = viewport_.screenRectToWidget(panel.frame()).toAlignedRect();
    // A copy: the view may scroll, and a scroll may reach back here.
    auto opened = onOwnWindowOpened;
    opened(area);
}

void DesktopWindow::statusItemChanged(const QtStatusItem& item) {
    const int index = ownWindows_->statusItemIndex(&item);
    if (index >= 0) damage(scene_->paintedArea(viewport_.screenToAXRect(ownWindows_->statusItemFrame(index))));
}

void DesktopWindow::addStatusItem(QtStatusItem* item) {
    ownWindows_->addStatusItem(item);
    damage(rect());
}

void DesktopWindow::removeStatusItem(QtStatusItem* item) {
    ownWindows_->removeStatusItem(item);
    damage(rect());
}

// ------------------------------------------------------------------------------------------------ input

void DesktopWindow::mousePressEvent(QMouseEvent* event) { router_->mouseButton(event, true, 1); }

void DesktopWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt turns the second press of a double click into this event; the platform counts clicks instead.
    router_->mouseButton(event, true, 2);
}

void DesktopWindow::mouseReleaseEvent(QMouseEvent* event) { router_->mouseButton(event, false, 1); }

void DesktopWindow::mouseMoveEvent(QMouseEvent* event) { router_->mouseMove(event); }

void DesktopWindow::wheelEvent(QWheelEvent* event) {
    if (!router_->wheel(event)) QWidget::wheelEvent(event);
}

void DesktopWindow::leaveEvent(QEvent*) { router_->leave(); }

void DesktopWindow::keyPressEvent(QKeyEvent* event) {
    if (!router_->keyPress(event)) QWidget::keyPressEvent(event);
}

void DesktopWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!router_->keyRelease(event)) QWidget::keyReleaseEvent(event);
}

void DesktopWindow::focusOutEvent(QFocusEvent* event) {
    router_->focusOut();
    QWidget::focusOutEvent(event);
}

QVariant DesktopWindow::inputMethodQuery(Qt::InputMethodQuery query) const {
    return router_->inputMethodQuery(query).value_or(QWidget::inputMethodQuery(query));
}

void DesktopWindow::inputMethodEvent(QInputMethodEvent* event) { router_->inputMethod(event); }

bool DesktopWindow::event(QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) appearanceChanged();
    if (event->type() == QEvent::KeyPress) {
        // Tab belongs to the simulated desktop, not to moving the focus between hosted views.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        router_->toolTip(static_cast<QHelpEvent*>(event));
        return true;
    }
    return QWidget::event(event);
}

}  // namespace qv::qt
