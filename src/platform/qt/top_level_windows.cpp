#include "platform/qt/top_level_windows.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWheelEvent>

#include <algorithm>

#include "platform/qt/display_list_painter.h"
#include "platform/qt/qt_status_item.h"
#include "platform/run_loop.h"
#include "platform/screens.h"

namespace qv::qt {

// ------------------------------------------------------------------------------------------- panels

class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(TopLevelPanel& panel) : panel_(&panel) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating, panel.style().nonActivating);
        setMouseTracking(true);
        if (!panel.style().title.empty()) setWindowTitle(QString::fromStdString(panel.style().title));
        setFlags();
    }
    void detach() { panel_ = nullptr; }
    void setFlags() {
        if (!panel_) return;
        // Panels that take the keyboard stay the window manager's, so it can give them the focus;
        // overlays are placed exactly where the program says, above everything.
        Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
        if (panel_->style().canBecomeKey)
            flags |= Qt::Tool;
        else
            flags |= Qt::ToolTip | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus;
        if (panel_->ignoresMouseEvents()) flags |= Qt::WindowTransparentForInput;
        const bool shown = isVisible();
        setWindowFlags(flags);
        if (shown) show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!panel_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintDisplayList(p, panel_->content());
        if (const auto* painter = panel_->factory_.painter(panel_->style().identifier)) (*painter)(p, *panel_);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!panel_) return;
        const Point pt = point(e);
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton && panel_->onOtherMouseDown &&
            panel_->onOtherMouseDown(pt, e->button() == Qt::MiddleButton ? 2 : 3))
            return;
        if (panel_->onMouseDown) panel_->onMouseDown(pt);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!panel_) return;
        const Point pt = point(e);
        if (e->buttons() != Qt::NoButton) {
            if (panel_->onMouseDragged) panel_->onMouseDragged(pt);
        } else if (panel_->onMouseMoved) {
            panel_->onMouseMoved(pt);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (panel_ && panel_->onMouseUp) panel_->onMouseUp(point(e));
    }
    void leaveEvent(QEvent*) override {
        if (panel_ && panel_->onMouseExited) panel_->onMouseExited();
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!panel_ || !panel_->onScrollWheel) return;
        const QPointF p = e->position();
        panel_->onScrollWheel(Point{p.x(), p.y()}, -e->angleDelta().y() / 8.0);
    }

private:
    static Point point(QMouseEvent* e) { return Point{e->position().x(), e->position().y()}; }
    TopLevelPanel* panel_;
};

TopLevelPanel::TopLevelPanel(TopLevelPanelFactory& factory, const PanelStyle& style)
    : factory_(factory), style_(style), level_(style.level), ignoresMouse_(style.ignoresMouseEvents),
      hasShadow_(style.hasShadow) {
    window_ = new PanelWindow(*this);
}

TopLevelPanel::~TopLevelPanel() {
    if (auto* w = static_cast<PanelWindow*>(window_.data())) {
        w->detach();
        w->hide();
        w->deleteLater();
    }
}

void TopLevelPanel::place() {
    if (!window_) return;
    window_->setGeometry(factory_.globalRect(frame_));
}

void TopLevelPanel::setFrame(const Rect& screenFrame, bool display) {
    frame_ = screenFrame;
    place();
    if (display && window_) window_->update();
}

void TopLevelPanel::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (window_) window_->setWindowOpacity(alpha_);
}

void TopLevelPanel::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_) return;
    ignoresMouse_ = ignores;
    if (auto* w = static_cast<PanelWindow*>(window_.data())) w->setFlags();
}

void TopLevelPanel::orderFront() {
    visible_ = true;
    if (!window_) return;
    place();
    window_->show();
    window_->raise();
}

void TopLevelPanel::orderOut() {
    visible_ = false;
    if (window_) window_->hide();
}

void TopLevelPanel::orderBelow(uint32_t) {
    // Stacking under another program's window is the window manager's call; the panel shows.
    visible_ = true;
    if (!window_) return;
    place();
    window_->show();
}

void TopLevelPanel::setContent(DisplayList content) {
    content_ = std::move(content);
    contentChanged();
}

void TopLevelPanel::contentChanged() {
    if (window_) window_->update();
}

uint32_t TopLevelPanel::windowNumber() const {
    return window_ && window_->isVisible() ? static_cast<uint32_t>(window_->winId()) : 0;
}

std::unique_ptr<Panel> TopLevelPanelFactory::makePanel(const PanelStyle& style) {
    return std::make_unique<TopLevelPanel>(*this, style);
}

const TopLevelPanelFactory::PanelPainter* TopLevelPanelFactory::painter(const std::string& identifier) const {
    auto it = painters_.find(identifier);
    return it == painters_.end() ? nullptr : &it->second;
}

QRect TopLevelPanelFactory::globalRect(const Rect& screenFrame) const {
    const AXRect ax = ScreenSpace::of(screens_).toAccessibility(ScreenRect(screenFrame));
    return QRect(static_cast<int>(std::lround(ax.rect.minX())), static_cast<int>(std::lround(ax.rect.minY())),
                 static_cast<int>(std::lround(ax.rect.width())), static_cast<int>(std::lround(ax.rect.height())));
}

// ------------------------------------------------------------------------------------------ status item

namespace {

constexpr int kOwnButtonWidth = 36;
constexpr int kOwnButtonHeight = 26;

QPixmap iconPixmap(StatusIcon icon, int side, bool highlighted) {
    QPixmap pixmap(side, side);
    pixmap.fill(highlighted ? QColor(0, 0, 0, 60) : Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintStatusIcon(p, QRectF(0, 0, side, side), icon, QColor(40, 40, 40));
    return pixmap;
}

class StatusWindow final : public QWidget {
public:
    std::function<void(MouseButton, uint64_t)> onClick;
    StatusIcon icon = StatusIcon::enabled;
    bool highlighted = false;

    StatusWindow() {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Quorvane"));
        setFixedSize(kOwnButtonWidth, kOwnButtonHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), highlighted ? QColor(200, 200, 205) : QColor(236, 236, 240));
        p.setRenderHint(QPainter::Antialiasing);
        const double side = height() - 6;
        paintStatusIcon(p, QRectF((width() - side) / 2, 3, side, side), icon, QColor(40, 40, 40));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!rect().contains(e->position().toPoint()) || !onClick) return;
        const bool right = e->button() == Qt::RightButton || (e->modifiers() & Qt::ControlModifier);
        onClick(right ? MouseButton::right : MouseButton::left, 0);
    }
};

}  // namespace

TopLevelStatusItem::TopLevelStatusItem(const Screens& screens, RunLoop* runLoop, bool useTray)
    : screens_(screens), runLoop_(runLoop), self_(std::make_shared<TopLevelStatusItem*>(this)) {
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    auto click = [weak](MouseButton button, uint64_t flags) {
        auto self = weak.lock();
        if (self && *self && (*self)->onClick) (*self)->onClick(button, flags);
    };
    if (useTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [click](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) click(MouseButton::left, 0);
            if (reason == QSystemTrayIcon::Context) click(MouseButton::right, 0);
        });
        refresh();
        tray_->show();
        return;
    }
    auto* window = new StatusWindow;
    window->onClick = click;
    window_ = window;
    const Rect frame = buttonScreenFrame();
    const AXRect ax = ScreenSpace::of(screens_).toAccessibility(ScreenRect(frame));
    window->move(static_cast<int>(ax.rect.minX()), static_cast<int>(ax.rect.minY()));
    window->show();
}

TopLevelStatusItem::~TopLevelStatusItem() {
    *self_ = nullptr;
    if (window_) window_->deleteLater();
}

void TopLevelStatusItem::refresh() {
    if (tray_) tray_->setIcon(QIcon(iconPixmap(icon_, 22, highlighted_ || menuOpen_)));
    if (auto* w = static_cast<StatusWindow*>(window_.data())) {
        w->icon = icon_;
        w->highlighted = highlighted_ || menuOpen_;
        w->update();
    }
}

void TopLevelStatusItem::setIcon(StatusIcon icon) {
    icon_ = icon;
    refresh();
}

void TopLevelStatusItem::setToolTip(const std::string& text) {
    if (tray_) tray_->setToolTip(QString::fromStdString(text));
    if (window_) window_->setToolTip(QString::fromStdString(text));
}

void TopLevelStatusItem::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    refresh();
}

Rect TopLevelStatusItem::buttonScreenFrame() const {
    const ScreenSpace space = ScreenSpace::of(screens_);
    if (tray_) {
        const QRect g = tray_->geometry();
        if (g.isValid()) return space.toScreen(AXRect(Rect(g.x(), g.y(), g.width(), g.height()))).rect;
    }
    // The top right of the primary screen's visible frame.
    const auto all = screens_.screens();
    if (all.empty()) return Rect(0, 0, kOwnButtonWidth, kOwnButtonHeight);
    const Rect v = all.front()->visibleFrame;
    return Rect(v.maxX() - kOwnButtonWidth, v.maxY() - kOwnButtonHeight, kOwnButtonWidth, kOwnButtonHeight);
}

void TopLevelStatusItem::popUpMenu(const Menu& menu) {
    if (menuOpen_) return;
    const Menu model = menu;  // the program may rebuild its own model while this one is open
    std::map<QAction*, const MenuItem*> chosen;
    std::unique_ptr<QMenu> qmenu = buildQMenu(model, &chosen, nullptr);
    const AXRect button = ScreenSpace::of(screens_).toAccessibility(ScreenRect(buttonScreenFrame()));
    QPoint at(static_cast<int>(button.rect.minX()), static_cast<int>(button.rect.maxY()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::min(at.x(), area.right() - qmenu->sizeHint().width()));
    }
    std::weak_ptr<TopLevelStatusItem*> weak = self_;
    RunLoop* runLoop = runLoop_;
    const bool wasTracking = runLoop && runLoop->isTracking();
    menuOpen_ = true;
    refresh();
    if (runLoop) runLoop->setTracking(true);
    QAction* picked = qmenu->exec(at);
    if (runLoop && !wasTracking) runLoop->setTracking(false);
    auto self = weak.lock();
    if (!self || !*self) return;
    menuOpen_ = false;
    refresh();
    if (!picked) return;
    auto it = chosen.find(picked);
    if (it == chosen.end() || !it->second->action) return;
    auto action = it->second->action;
    action();
}

StatusItem& TopLevelStatusBar::makeStatusItem() {
    items_.push_back(std::make_unique<TopLevelStatusItem>(screens_, runLoop_, useTray_));
    return *items_.back();
}

}  // namespace qv::qt
