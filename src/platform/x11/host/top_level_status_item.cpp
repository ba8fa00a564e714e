#include "platform/x11/host/top_level_status_item.h"

#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "platform/own_window_system.h"
#include "platform/shared/popup_placement.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/x11/host/native_events.h"
#include "platform/qt/status_icon.h"
#include "platform/x11/host/status_notifier.h"
#include "platform/qt/toolkit_pixels.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/system_tray.h"
#include "platform/shared/tray_icon_place.h"

namespace qv::qt {

namespace {

constexpr int kOwnButtonWidth = 36;
constexpr int kOwnButtonHeight = 26;

QPixmap iconPixmap(StatusIcon icon, int side, bool highlighted, const QColor& color) {
    QPixmap pixmap(side, side);
    // The highlight is a veil of the image's own colour, which stands out from the tray as the image does.
    QColor veil = color;
    veil.setAlpha(60);
    pixmap.fill(highlighted ? veil : QColor(0, 0, 0, 0));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Whatever colour the tray's panel has, a disabled program's image keeps the enabled one's strength.
    paintStatusIcon(p, QRectF(0, 0, side, side), icon, color, DisabledLook::struck);
    return pixmap;
}

// The icon's state as it names the symbolic icon that shows it.
const char* stateName(StatusIcon icon) {
    switch (icon) {
        case StatusIcon::enabled: return "enabled";
        case StatusIcon::disabled: return "disabled";
        case StatusIcon::moving: return "moving";
        case StatusIcon::resizing: return "resizing";
    }
    return "enabled";
}

double relativeLuminance(const QColor& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor toQColor(const TrayColor& c) { return QColor::fromRgba64(c.red, c.green, c.blue); }

// Calls back after each paint of the toolkit's window for a tray icon (on the next turn, once the painting is
// done). The toolkit makes that window anew whenever the tray's window changes, so it is watched by its class.
class TrayIconPaintWatch final : public QObject {
public:
    explicit TrayIconPaintWatch(std::function<void(QWidget&)> painted) : painted_(std::move(painted)) {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys"))
            return false;
        QPointer<QWidget> widget(static_cast<QWidget*>(watched));
        QPointer<TrayIconPaintWatch> self(this);
        QTimer::singleShot(0, this, [self, widget] {
            if (!self || !widget) return;
            auto painted = self->painted_;
            painted(*widget);
        });
        return false;
    }

private:
    std::function<void(QWidget&)> painted_;
};

class StatusWindow final : public QWidget {
public:
    std::function<void(MouseButton, uint64_t)> onClick;
    StatusIcon icon = StatusIcon::enabled;
    bool highlighted = false;

    // At `topLeft` (the toolkit's terms), in the top band of the monitor that spans `monitorLeft` to
    // `monitorRight` (device pixels).
    void place(QPoint topLeft, int monitorLeft, int monitorRight) {
        target_ = topLeft;
        bandLeft_ = monitorLeft;
        bandRight_ = monitorRight;
        corrections_ = 0;
        move(topLeft);
        keepSize();
        reserve();
    }
    QPoint target() const { return target_; }
    // Its size and no other, in hints no manager misreads (see OwnWindowSystem::keepSize): after each time
    // the toolkit places or shows it.
    void keepSize() {
        const QRect placed = toDevicePixels(QRect(target_, size()));
        ownWindowSystem().keepSize(static_cast<uint32_t>(winId()),
                                   PixelRect{placed.x(), placed.y(), placed.width(), placed.height()});
    }

    StatusWindow() {
        // Told to a screen reader in the screen's device pixels, as the program's other windows are: the
        // toolkit's own telling, in its units, would be the one its bridge makes as the window first shows,
        // before any panel installed the program's.
        installPlainWidgetAccessibility();
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Quorvane"));
        setFixedSize(kOwnButtonWidth, kOwnButtonHeight);
        // On X11 it is a dock: the window manager keeps other windows (a maximized one's close button
        // among them) out of its place, and leaves it out of the work area.
        docked_ = ownWindowSystem().makeDock(static_cast<uint32_t>(winId()));
    }

protected:
    bool event(QEvent* event) override {
        // No base below zero in the toolkit's own hints, from before it maps the window (see TopLevelPanel's
        // window).
        if (event->type() == QEvent::WinIdChange && windowHandle()) windowHandle()->setBaseSize(QSize(0, 0));
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), highlighted ? QColor(200, 200, 205) : QColor(236, 236, 240));
        p.setRenderHint(QPainter::Antialiasing);
        const double side = height() - 6;
        paintStatusIcon(p, QRectF((width() - side) / 2, 3, side, side), icon, QColor(40, 40, 40), DisabledLook::struck);
    }

    // A window manager that lets the window land where it asked need not say so, and the toolkit may then
    // believe it elsewhere: asking again makes the manager answer. The toolkit writes its own hints as it
    // places the window, so the program's follow.
    void moveEvent(QMoveEvent*) override {
        if (!isVisible() || pos() == target_ || corrections_ >= 3) return;
        ++corrections_;
        QTimer::singleShot(0, this, [this] {
            if (pos() == target_) return;
            move(target_);
            keepSize();
        });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!rect().contains(e->position().toPoint()) || !onClick) return;
        const bool right = e->button() == Qt::RightButton || (e->modifiers() & Qt::ControlModifier);
        onClick(right ? MouseButton::right : MouseButton::left, eventFlagsForModifiers(e->modifiers()));
    }

private:
    // The band from the screen's top edge down to the window's bottom, across the whole monitor as a menu
    // bar is: a band as narrow as the window leaves the manager to choose the work area's shape, and one
    // that keeps the most room (metacity, marco) takes a full-height strip off the side instead.
    void reserve() {
        if (!docked_) return;
        const QRect placed = toDevicePixels(QRect(target_, size()));
        const auto bottom = static_cast<uint32_t>(std::max(0, placed.y() + placed.height()));
        const auto left = static_cast<uint32_t>(std::max(0, bandLeft_));
        const auto right = static_cast<uint32_t>(std::max(0, bandRight_ - 1));
        ownWindowSystem().reserveTopBand(static_cast<uint32_t>(winId()), bottom, left, right);
    }

    QPoint target_;
    int bandLeft_ = 0, bandRight_ = 0;
    int corrections_ = 0;
    bool docked_ = false;
};

}  // namespace

TopLevelStatusItem::TopLevelStatusItem(const Screens& screens, RunLoop* runLoop, bool useTray,
                                       NotificationCenter* center, const QDBusConnection* bus,
                                       const OwnWindowRouting* routing)
    : screens_(screens), routing_(routing), runLoop_(runLoop), useTray_(useTray), center_(center),
      anchor_(std::make_unique<QObject>()) {
    if (useTray) {
        // Trays come and go (a panel restarted, replaced, or started after the program, as a session's
        // autostart does): the item follows them, once the toolkit has seen what it makes of the change too.
        QObject* anchor = anchor_.get();
        trayWatch_ = ownWindowSystem().watchSystemTray([this, alive = scope_.watch(), anchor] {
            QTimer::singleShot(0, anchor, [this, alive] {
                if (alive.expired()) return;
                settle();
                if (place_ == Place::tray) learnTrayColor();
            });
        });
        if (trayWatch_) trayEvents_ = std::make_unique<SystemTrayEvents>(*trayWatch_, anchor);
        const QDBusConnection& onBus = bus ? *bus : QDBusConnection::sessionBus();
        hostWatch_ = std::make_unique<NotifierWatcherWatch>(onBus, [this, alive = scope_.watch()] {
            if (alive.expired()) return;
            TopLevelStatusItem& item = *this;
            const bool offered = item.place_ == Place::notifierHost;
            item.hostRefused_ = false;
            item.settle();
            // A watcher in another's place knows nothing of the item.
            if (offered && item.place_ == Place::notifierHost && item.notifier_) item.notifier_->announce();
        });
    }
    settle();
}

TopLevelStatusItem::~TopLevelStatusItem() {
    scope_.end();
    delete backgroundWatch_.data();
    if (window_) window_->deleteLater();
}

void TopLevelStatusItem::settle() {
    Place wanted = Place::ownWindow;
    if (useTray_ && hostWatch_ && hostWatch_->present() && !hostRefused_) {
        wanted = Place::notifierHost;
    } else if (useTray_ && trayWatch_ && trayWatch_->watching()) {
        if (trayWatch_->present()) wanted = Place::tray;
    } else if (useTray_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        wanted = Place::tray;
    }
    if (placed_ && wanted == place_) return;
    leavePlace();
    place_ = wanted;
    placed_ = true;
    switch (wanted) {
        case Place::notifierHost:
            if (offerToHost()) break;
            // The bus would not take it: the next place there is.
            hostRefused_ = true;
            placed_ = false;
            settle();
            return;
        case Place::tray: dockInTray(); break;
        case Place::ownWindow: makeOwnWindow(); break;
    }
    refresh();
}

void TopLevelStatusItem::leavePlace() {
    if (!placed_) return;
    // A menu the host shows goes with it.
    if (menuShownByHost_) hostClosedMenu();
    notifier_.reset();
    shownOnHost_.clear();
    hostAt_.reset();
    hostFrame_.reset();
    delete backgroundWatch_.data();
    backgroundWatch_ = nullptr;
    trayBackground_.reset();
    tray_.reset();
    screensObserver_.reset();
    if (window_) {
        window_->hide();
        window_->deleteLater();
        window_ = nullptr;
    }
}

void TopLevelStatusItem::makeOwnWindow() {
    auto* window = new StatusWindow;
    window->onClick = scope_.bind([this](MouseButton button, uint64_t flags) {
        if (onClick) onClick(button, flags);
    });
    window_ = window;
    if (!toolTip_.empty()) window->setToolTip(QString::fromStdString(toolTip_));
    placeOwnWindow();
    window->show();
    window->keepSize();
    // The work area it sits in may change (a panel of the desktop's comes or goes, a display changes).
    if (center_)
        screensObserver_ = center_->addObserver(notifications::kScreenParametersChanged,
                                                scope_.bind([this](const Notification&) { placeOwnWindow(); }));
}

void TopLevelStatusItem::dockInTray() {
    tray_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this, alive = scope_.watch()](QSystemTrayIcon::ActivationReason reason) {
                         if (alive.expired() || !onClick) return;
                         // A tray says which button, not which keys: a Control-click asks for the menu too.
                         const uint64_t flags = eventFlagsForModifiers(QGuiApplication::queryKeyboardModifiers());
                         auto click = onClick;
                         if (reason == QSystemTrayIcon::Trigger) click(MouseButton::left, flags);
                         if (reason == QSystemTrayIcon::Context) click(MouseButton::right, flags);
                     });
    if (!toolTip_.empty()) tray_->setToolTip(QString::fromStdString(toolTip_));
    learnTrayColor();
    refresh();
    // The toolkit's own hints for the icon's window ask, above a scale of one, for increments of the scale
    // from a base below zero: they are said anew after each time it paints the window, by which time the
    // toolkit has written its own. The watch goes with the icon.
    (new TrayIconPaintWatch([](QWidget& shown) {
        if (!shown.isVisible()) return;
        const QRect r = devicePixelsOf(shown);
        const PixelRect pixels{r.x(), r.y(), r.width(), r.height()};
        ownWindowSystem().keepSize(static_cast<uint32_t>(shown.winId()), pixels);
    }))->setParent(tray_.get());
    tray_->show();
}

bool TopLevelStatusItem::offerToHost() {
    notifier_ = std::make_unique<NotifierItemExport>(hostWatch_->bus());
    if (!notifier_->registered()) {
        notifier_.reset();
        return false;
    }
    const auto with = [this](auto f) { return scope_.bind([this, f](auto&&... args) { f(*this, args...); }); };
    notifier_->onActivate = with(
        [](TopLevelStatusItem& item, MouseButton button, std::optional<QPoint> at) { item.hostActivated(button, at); });
    notifier_->onMenuOpening = with([](TopLevelStatusItem& item) { item.hostOpensMenu(); });
    notifier_->onMenuOpened = with([](TopLevelStatusItem& item) {
        if (!item.menuShownByHost_) item.hostOpensMenu();
    });
    notifier_->onSubmenuOpening = with([](TopLevelStatusItem& item) { item.hostOpensSubmenu(); });
    notifier_->onMenuClosed = with([](TopLevelStatusItem& item) { item.hostClosedMenu(); });
    notifier_->onChosen = with([](TopLevelStatusItem& item, const MenuItem& chosen) { item.hostChose(chosen); });
    notifier_->setToolTip(QString::fromStdString(toolTip_));
    // The host takes the colours of no tray: the image follows the desktop's theme.
    trayForeground_ = trayIconColor(std::nullopt, std::nullopt, QIcon::themeName(),
                                    QGuiApplication::palette().color(QPalette::WindowText));
    // The host may read the menu before it first says it opens it: filled once the program has wired the
    // item.
    if (runLoop_)
        scope_.post(*runLoop_, [this] {
            if (!notifier_ || menuShownByHost_ || !onClick) return;
            const LifetimeScope::Watch alive = scope_.watch();
            prefilling_ = true;
            auto click = onClick;
            click(MouseButton::right, 0);
            if (!alive.expired()) prefilling_ = false;
        });
    return true;
}

void TopLevelStatusItem::findHostIcon(std::optional<QPoint> told) {
    std::vector<Rect> docks;
    for (const PixelRect& band : ownWindowSystem().dockBands())
        docks.emplace_back(band.x, band.y, band.width, band.height);
    const QPoint pointer = toDevicePixels(QCursor::pos());
    const std::optional<Point> at = told ? std::optional(Point{double(told->x()), double(told->y())}) : std::nullopt;
    const TrayIconPlace place = trayIconPlace(docks, at, Point{double(pointer.x()), double(pointer.y())}, hostAt_);
    hostAt_ = place.at;
    hostFrame_ = place.frame;
}

void TopLevelStatusItem::hostActivated(MouseButton button, std::optional<QPoint> told) {
    // A click on the icon: where the host says, else where the pointer is.
    findHostIcon(told ? told : std::optional(toDevicePixels(QCursor::pos())));
    if (!onClick) return;
    auto click = onClick;
    click(button, eventFlagsForModifiers(QGuiApplication::queryKeyboardModifiers()));
}

void TopLevelStatusItem::hostOpensMenu() {
    // A host that never said the last menu closed opens another: that one is done.
    if (menuShownByHost_) hostClosedMenu();
    // Opened by a click on the icon, or by a key with the pointer anywhere.
    findHostIcon(std::nullopt);
    if (!onClick) return;
    const LifetimeScope::Watch alive = scope_.watch();
    hostOpening_ = true;
    auto click = onClick;
    click(MouseButton::right, 0);
    if (!alive.expired()) hostOpening_ = false;
}

void TopLevelStatusItem::hostOpensSubmenu() {
    if (!menuShownByHost_) {
        // A host that opens a submenu without having said it opened the menu: the menu opens now.
        hostOpensMenu();
        return;
    }
    if (!onMenuNeedsUpdate) return;
    auto update = onMenuNeedsUpdate;
    update();
}

void TopLevelStatusItem::hostClosedMenu() {
    if (!menuShownByHost_) return;
    menuShownByHost_ = false;
    menuOpen_ = false;
    refresh();
    if (!onMenuClosed) return;
    auto closed = onMenuClosed;
    closed();
}

void TopLevelStatusItem::hostChose(const MenuItem& item) {
    const LifetimeScope::Watch alive = scope_.watch();
    auto action = item.action;
    if (action) action();
    // The host closed its menu on the choice, whether or not it says so.
    if (!alive.expired()) hostClosedMenu();
}

void TopLevelStatusItem::placeOwnWindow() {
    auto* window = static_cast<StatusWindow*>(window_.data());
    if (!window) return;
    const auto all = screens_.screens();
    if (all.empty()) return;
    // From the monitor, never the work area: the window's own band changes the work area, and a window
    // manager that answers a band by moving the area's edges would have it chase them for ever.
    const AXRect monitor = ScreenSpace::of(screens_).toAccessibility(ScreenRect(all.front()->frame));
    const QRect pixels = wholePixels(pixelsOf(monitor.rect), PixelRounding::inward);
    const QRect band = toToolkit(pixels);
    const QPoint at(band.x() + band.width() - kOwnButtonWidth, band.y());
    if (at == window->target() && window->isVisible()) return;
    window->place(at, pixels.left(), pixels.left() + pixels.width());
}

QPoint TopLevelStatusItem::menuOrigin(const Rect& button, QSize size) const {
    const ScreenSpace space = ScreenSpace::of(screens_);
    const auto toolkitPoint = [this](const AXRect& r) {
        return toToolkit(wholePixels(Rect(pixelsOf(Rect(r.rect.origin, Size{})).origin, Size{}), PixelRounding::inward))
            .topLeft();
    };
    ScreenRef screen;
    for (const ScreenRef& s : screens_.screens())
        if (s->frame.intersects(button)) {
            screen = s;
            break;
        }
    if (!screen) screen = screens_.mainScreen();
    if (!screen || button.isNull()) {
        const AXRect b = space.toAccessibility(ScreenRect(button));
        return toolkitPoint(AXRect(Rect(b.rect.minX(), b.rect.maxY(), 0, 0)));
    }
    // The menu's size in the points of the button's screen.
    const QSize pixels = toDevicePixels(QRect(toolkitPoint(space.toAccessibility(ScreenRect(button))), size)).size();
    const AXRect at = space.toAccessibility(ScreenRect(button));
    const Rect menuPoints = pointsOf(Rect(pixelsOf(at.rect).origin, Size{pixels.width() * 1.0, pixels.height() * 1.0}));
    const PopupEdge edge = popupEdge(button, screen->frame, screen->visibleFrame);
    // Placed within the visible frame as far as the toolkit's whole units reach: a menu of the toolkit's size
    // against an edge then lands on whole units and ends on the edge, not a pixel past it (an odd edge at
    // twice the scale).
    const AXRect v = space.toAccessibility(ScreenRect(screen->visibleFrame));
    const QRect within = toDevicePixels(toToolkit(wholePixels(pixelsOf(v.rect), PixelRounding::inward)));
    const Rect visible =
        space.toScreen(AXRect(pointsOf(Rect(within.x(), within.y(), within.width(), within.height())))).rect;
    const Rect frame = popupFrame(button, menuPoints.size, edge, visible, 0, false);
    return toolkitPoint(space.toAccessibility(ScreenRect(frame)));
}

void TopLevelStatusItem::learnTrayColor() {
    if (!tray_) return;
    const std::optional<TrayColor> named = trayWatch_ ? trayWatch_->foreground() : std::nullopt;
    const std::optional<QColor> word = named ? std::optional(toQColor(*named)) : std::nullopt;
    const QColor color =
        trayIconColor(word, std::nullopt, QIcon::themeName(), QGuiApplication::palette().color(QPalette::WindowText));
    if (color != trayForeground_) {
        trayForeground_ = color;
        refresh();
    }
    // A tray that names no foreground: the colour behind the icon, once the tray shows it.
    if (!word && !backgroundWatch_) learnTrayBackground();
}

void TopLevelStatusItem::learnTrayBackground() {
    backgroundWatch_ = new TrayIconPaintWatch([this, alive = scope_.watch()](QWidget& shown) {
        if (alive.expired()) return;
        TopLevelStatusItem& item = *this;
        if (!item.backgroundWatch_ || !shown.isVisible()) return;
        const std::optional<TrayColor> behind =
            item.trayWatch_ ? item.trayWatch_->backgroundBehind(static_cast<uint32_t>(shown.winId())) : std::nullopt;
        if (!behind) return;  // painted before the tray took it in
        const std::optional<QColor> background = toQColor(*behind);
        item.trayBackground_ = background;
        item.backgroundWatch_->deleteLater();
        item.backgroundWatch_ = nullptr;
        const QColor color = trayIconColor(std::nullopt, background, QIcon::themeName(),
                                           QGuiApplication::palette().color(QPalette::WindowText));
        if (color == item.trayForeground_) return;
        item.trayForeground_ = color;
        item.refresh();
    });
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor trayIconColor(const std::optional<QColor>& trayForeground, const std::optional<QColor>& trayBackground,
                     const QString& iconTheme, const QColor& paletteText) {
    if (trayForeground && trayForeground->isValid()) return *trayForeground;
    if (trayBackground && trayBackground->isValid()) {
        // Whichever stands out more (WCAG's contrast): a saturated panel may be dark to the eye at half lightness.
        const QColor light(240, 240, 240), dark(40, 40, 40);
        return contrastRatio(light, *trayBackground) >= contrastRatio(dark, *trayBackground) ? light : dark;
    }
    if (iconTheme.contains(QLatin1String("dark"), Qt::CaseInsensitive)) return QColor(240, 240, 240);
    if (paletteText.isValid() && paletteText.lightnessF() > 0.5) return paletteText;
    return QColor(40, 40, 40);
}

void TopLevelStatusItem::refresh() {
    const bool lit = highlighted_ || menuOpen_;
    if (tray_) {
        if (trayIconsColor_ != trayForeground_.rgba()) {
            trayIcons_.clear();
            trayIconsColor_ = trayForeground_.rgba();
        }
        auto [at, made] = trayIcons_.try_emplace({static_cast<int>(icon_), lit});
        if (made) at->second = QIcon(iconPixmap(icon_, 22, lit, trayForeground_));
        if (tray_->icon().cacheKey() != at->second.cacheKey()) tray_->setIcon(at->second);
    }
    if (notifier_) {
        // The host reads the images again on each word: only a change is worth one.
        const std::vector<uint64_t> shown{static_cast<uint64_t>(icon_), lit, trayForeground_.rgba()};
        if (shown != shownOnHost_) {
            shownOnHost_ = shown;
            std::vector<QImage> images;
            for (const int side : {16, 22, 24, 32, 48})
                images.push_back(iconPixmap(icon_, side, lit, trayForeground_).toImage());
            const QString name = QStringLiteral("quorvane-%1%2-symbolic")
                                     .arg(QLatin1String(stateName(icon_)), lit ? QStringLiteral("-lit") : QString());
            notifier_->setIcon(name, statusIconSvg(icon_, lit), images);
        }
    }
    if (auto* w = static_cast<StatusWindow*>(window_.data())) {
        w->icon = icon_;
        w->highlighted = lit;
        w->update();
    }
}

QIcon TopLevelStatusItem::trayIcon() const { return tray_ ? tray_->icon() : QIcon(); }

void TopLevelStatusItem::setIcon(StatusIcon icon) {
    icon_ = icon;
    refresh();
}

void TopLevelStatusItem::setToolTip(const std::string& text) {
    toolTip_ = text;
    if (tray_) tray_->setToolTip(QString::fromStdString(text));
    if (notifier_) notifier_->setToolTip(QString::fromStdString(text));
    if (window_) window_->setToolTip(QString::fromStdString(text));
}

void TopLevelStatusItem::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    refresh();
}

Rect TopLevelStatusItem::buttonScreenFrame() const {
    const ScreenSpace space = ScreenSpace::of(screens_);
    if (tray_) {
        const QRect g = toDevicePixels(tray_->geometry());
        if (g.isValid()) return space.toScreen(AXRect(pointsOf(Rect(g.x(), g.y(), g.width(), g.height())))).rect;
    }
    if (notifier_ && hostFrame_) return space.toScreen(AXRect(pointsOf(*hostFrame_))).rect;
    if (tray_ || notifier_) {
        // Before the host said anything, the pointer is on the icon when a click asks.
        const QPoint at = toDevicePixels(QCursor::pos());
        return space.toScreen(AXRect(pointsOf(Rect(at.x(), at.y(), 1, 1)))).rect;
    }
    // Its own window where it stands, else the top right of the primary screen.
    if (const auto* window = static_cast<const StatusWindow*>(window_.data()); window && window->isVisible()) {
        const QRect at = toDevicePixels(QRect(window->target(), QSize(kOwnButtonWidth, kOwnButtonHeight)));
        return space.toScreen(AXRect(pointsOf(Rect(at.x(), at.y(), at.width(), at.height())))).rect;
    }
    const auto all = screens_.screens();
    if (all.empty()) return Rect(0, 0, kOwnButtonWidth, kOwnButtonHeight);
    const Rect v = all.front()->frame;
    return Rect(v.maxX() - kOwnButtonWidth, v.maxY() - kOwnButtonHeight, kOwnButtonWidth, kOwnButtonHeight);
}

void TopLevelStatusItem::popUpMenu(const Menu& menu) {
    if (notifier_ && (hostOpening_ || prefilling_ || menuShownByHost_)) {
        // The host shows it: handed over, and open until the host closes it (a menu handed before the host
        // opens one is only there for it to read).
        notifier_->setMenu(menu);
        if (hostOpening_ && !menuShownByHost_) {
            menuShownByHost_ = true;
            menuOpen_ = true;
            refresh();
        }
        return;
    }
    if (menuOpen_) return;
    const Menu model = menu;  // the program may rebuild its own model while this one is open
    std::map<QAction*, const MenuItem*> chosen;
    std::unique_ptr<QMenu> qmenu = buildQMenu(model, &chosen, nullptr);
    const QPoint at = menuOrigin(buttonScreenFrame(), qmenu->sizeHint());
    const LifetimeScope::Watch alive = scope_.watch();
    RunLoop* runLoop = runLoop_;
    const bool wasTracking = runLoop && runLoop->isTracking();
    menuOpen_ = true;
    refresh();
    if (runLoop) runLoop->setTracking(true);
    QAction* picked = qmenu->exec(at);
    if (runLoop && !wasTracking) runLoop->setTracking(false);
    if (alive.expired()) return;
    menuOpen_ = false;
    refresh();
    if (!picked) return;
    auto it = chosen.find(picked);
    if (it == chosen.end() || !it->second->action) return;
    auto action = it->second->action;
    action();
}

StatusItem& TopLevelStatusBar::makeStatusItem() {
    items_.push_back(std::make_unique<TopLevelStatusItem>(screens_, runLoop_, useTray_, center_, bus_, routing_));
    return *items_.back();
}

}  // namespace qv::qt
