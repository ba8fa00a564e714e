#pragma once
// The status item on a real desktop: in whatever tray the desktop offers, moving as trays come and go, and in a
// small window of its own while there is none. Which XEmbed tray holds it, and the colours that tray names or
// shows, it asks of the installed window system (`platform/system_tray.h`).

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/lifetime.h"
#include "platform/notification_center.h"
#include "platform/own_windows.h"
#include "platform/panels.h"

class QDBusConnection;
class QSystemTrayIcon;

namespace qv {
class RunLoop;
class Screens;
class SystemTrayWatch;
}  // namespace qv

namespace qv::qt {

class NotifierWatcherWatch;
class NotifierItemExport;
class SystemTrayEvents;

// How far two colours stand apart, as WCAG measures it: 1 (alike) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The colour the status image (a template image) is drawn in, in a tray: the tray's foreground where it
// says one, else light or dark, whichever stands out more from the tray's background behind the icon, where
// that is known; else light under a dark icon theme or a light palette text (a dark desktop theme), else dark.
QColor trayIconColor(const std::optional<QColor>& trayForeground, const std::optional<QColor>& trayBackground,
                     const QString& iconTheme, const QColor& paletteText);

// The status item, wherever the desktop lets it be, moving as trays come and go: a StatusNotifierItem where a
// host of those runs (its menu a DBusMenu, which the host shows itself on a right click), else the icon in
// the XEmbed tray that owns the screen's tray selection, else a small window of its own at the top right of
// the primary screen.
class TopLevelStatusItem final : public StatusItem {
public:
    enum class Place { ownWindow, tray, notifierHost };

    // Its own window follows the screens' changes posted on `center`, when given. Hosts of
    // StatusNotifierItems are looked for on `bus` (none: the session bus). Without `useTray` it keeps to its
    // own window.
    // `routing` places it: the screens count points, its windows and the tray's pixels (none: the same).
    TopLevelStatusItem(const Screens& screens, RunLoop* runLoop, bool useTray, NotificationCenter* center = nullptr,
                       const QDBusConnection* bus = nullptr, const OwnWindowRouting* routing = nullptr);
    ~TopLevelStatusItem() override;
    TopLevelStatusItem(const TopLevelStatusItem&) = delete;
    TopLevelStatusItem& operator=(const TopLevelStatusItem&) = delete;

    void setIcon(StatusIcon icon) override;
    StatusIcon icon() const override { return icon_; }
    void setToolTip(const std::string& text) override;
    void setHighlighted(bool highlighted) override;
    // The icon's place: in an XEmbed tray where the tray put it; with a host on the bus, which keeps the
    // icon's place to itself, across the panel (a dock) at the place the host gave with its last click on the
    // icon, or where the pointer was on the panel when the host opened the menu (`trayIconPlace`; the pointer
    // until the host says anything); its own window where that stands.
    Rect buttonScreenFrame() const override;
    void popUpMenu(const Menu& menu) override;
    bool isMenuOpen() const override { return menuOpen_; }

    Place place() const { return place_; }
    bool inTray() const { return place_ != Place::ownWindow; }
    QColor iconColor() const { return trayForeground_; }
    // The colour an XEmbed tray that names no foreground shows behind the icon, once read.
    const std::optional<QColor>& trayBackground() const { return trayBackground_; }
    // The XEmbed tray's icon.
    QIcon trayIcon() const;
    QWidget* ownWindow() const { return window_.data(); }
    // Where the top left of its menu of this size goes (both in the toolkit's global terms): from the
    // button's edge toward the inside of its screen, wholly in the visible frame.
    QPoint menuOrigin(const Rect& buttonScreenFrame, QSize size) const;

private:
    // Moves to where the item belongs now.
    void settle();
    void leavePlace();
    void makeOwnWindow();
    void dockInTray();
    bool offerToHost();
    // What the host on the bus asks.
    void hostActivated(MouseButton button, std::optional<QPoint> told);
    // Where the host's icon is now, by the place it told (device pixels), the pointer and the docks.
    void findHostIcon(std::optional<QPoint> told);
    void hostOpensMenu();
    void hostOpensSubmenu();
    void hostClosedMenu();
    void hostChose(const MenuItem& item);
    void refresh();
    void placeOwnWindow();
    // The colour the tray names, else the one it shows behind the icon (`learnTrayBackground`), as the tray
    // that holds the icon now has it.
    void learnTrayColor();
    // Where an XEmbed tray names no foreground: once the tray has shown the icon, the colour it lies on.
    void learnTrayBackground();

    const Screens& screens_;
    const OwnWindowRouting* routing_;
    // A rectangle of accessibility coordinates in device pixels, and back.
    Rect pixelsOf(const Rect& points) const { return routing_ ? routing_->devicePixelsOf(points) : points; }
    Rect pointsOf(const Rect& pixels) const { return routing_ ? routing_->pointsOf(pixels) : pixels; }
    RunLoop* runLoop_;
    bool useTray_;
    NotificationCenter* center_;
    StatusIcon icon_ = StatusIcon::enabled;
    std::string toolTip_;
    bool highlighted_ = false;
    bool menuOpen_ = false;
    Place place_ = Place::ownWindow;
    bool placed_ = false;
    std::unique_ptr<QObject> anchor_;  // the context of work the watches post
    std::unique_ptr<QSystemTrayIcon> tray_;
    QColor trayForeground_{40, 40, 40};
    QPointer<QObject> backgroundWatch_;  // until the tray's background behind the icon is read
    std::optional<QColor> trayBackground_;
    // The tray selection's owner, and the colours it names: a tray that comes in another's place (a panel
    // restarted with another theme) may name another foreground, or lie on another colour.
    std::unique_ptr<SystemTrayWatch> trayWatch_;
    std::unique_ptr<SystemTrayEvents> trayEvents_;  // hands the watch what it hears of
    std::unique_ptr<NotifierWatcherWatch> hostWatch_;
    std::unique_ptr<NotifierItemExport> notifier_;
    bool hostRefused_ = false;  // the bus would not take the item
    bool hostOpening_ = false;  // the host asks for the menu it opens
    bool prefilling_ = false;   // the host gets a menu before it first opens one
    bool menuShownByHost_ = false;
    std::optional<Point> hostAt_;        // where the host's icon was last found, in device pixels
    std::optional<Rect> hostFrame_;      // and the place across its panel there
    std::vector<uint64_t> shownOnHost_;  // what the host's images show: icon, highlight, colour
    // The tray's icon for each state shown so far (icon, highlight), in the colour of `trayIconsColor_`.
    // An icon made anew for each change would leave the toolkit's pixmap cache, which keys its scaled copies
    // by the icon, one more copy at each change: a panel opened and closed lights and dims the icon.
    std::map<std::pair<int, bool>, QIcon> trayIcons_;
    QRgb trayIconsColor_ = 0;
    QPointer<QWidget> window_;
    ObserverToken screensObserver_;
    LifetimeScope scope_;  // ended first as the item goes: the callbacks others hold do nothing then
};

class TopLevelStatusBar final : public StatusBar {
public:
    // `bus`: as for the items; it must outlive the bar.
    TopLevelStatusBar(const Screens& screens, RunLoop* runLoop, bool useTray, NotificationCenter* center = nullptr,
                      const QDBusConnection* bus = nullptr, const OwnWindowRouting* routing = nullptr)
        : screens_(screens), runLoop_(runLoop), useTray_(useTray), center_(center), bus_(bus), routing_(routing) {}
    StatusItem& makeStatusItem() override;

private:
    const Screens& screens_;
    RunLoop* runLoop_;
    bool useTray_;
    NotificationCenter* center_;
    const QDBusConnection* bus_;
    const OwnWindowRouting* routing_;
    std::vector<std::unique_ptr<TopLevelStatusItem>> items_;
};

}  // namespace qv::qt
