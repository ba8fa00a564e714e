#pragma once
// The status item on the Qt host: a square button at the right end of the primary screen's menu bar in
// the desktop window, its four icons drawn here, and its menu shown as a QMenu.

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/input.h"
#include "platform/panels.h"

class QAction;
class QByteArray;
class QMenu;
class QPainter;
class QRectF;
class QColor;
class QString;
class QWidget;

namespace qv {
class RunLoop;
}

namespace qv::qt {

class DesktopWindow;

// Draws a status icon in `box`: enabled is the program's menu-bar image (a window with four arrows),
// disabled the same image at 70 % opacity, moving and resizing the system's four-way and diagonal arrows.
void paintStatusIcon(QPainter& painter, const QRectF& box, StatusIcon icon, const QColor& color);
// The same image as a symbolic icon (SVG): only filled shapes in one colour, which a tray that recolours
// symbolic icons fills with its own foreground, and which stands out on light and dark panels alike where a
// tray draws the file as it is. `highlighted` lays a faint veil of that colour behind it.
QByteArray statusIconSvg(StatusIcon icon, bool highlighted);

// The key-equivalent text of a menu item as the desktop writes keys (keyConvention): "⌃⌥←" on the simulated
// desktop, "Ctrl+Alt+Left" on X11; empty without a key equivalent.
QString keyEquivalentText(const MenuItem& item);

// Builds a QMenu from a menu model. `chosen` maps each action that can be chosen to its item (pointers
// into `menu`, which must outlive the QMenu).
std::unique_ptr<QMenu> buildQMenu(const Menu& menu, std::map<QAction*, const MenuItem*>* chosen = nullptr,
                                  QWidget* parent = nullptr);

class QtStatusItem final : public StatusItem {
public:
    QtStatusItem(DesktopWindow* host, RunLoop* runLoop);
    ~QtStatusItem() override;
    QtStatusItem(const QtStatusItem&) = delete;
    QtStatusItem& operator=(const QtStatusItem&) = delete;

    void setIcon(StatusIcon icon) override;
    StatusIcon icon() const override { return icon_; }
    void setToolTip(const std::string& text) override { toolTip_ = text; }
    const std::string& toolTip() const { return toolTip_; }
    void setHighlighted(bool highlighted) override;
    bool isHighlighted() const { return highlighted_ || pressed_ || menuOpen_; }
    Rect buttonScreenFrame() const override;
    void popUpMenu(const Menu& menu) override;
    bool isMenuOpen() const override { return menuOpen_; }

    // A mouse event the window server routed to the button. A release over the button clicks it: the
    // right button or a Control-click counts as a right click.
    void deliverMouse(const Event& event);

    // Runs once the menu is up, inside its tracking loop, with the QMenu shown (for tests and tours).
    std::function<void(QMenu& menu)> onMenuShown;

private:
    void changed();

    QPointer<DesktopWindow> host_;
    RunLoop* runLoop_;
    StatusIcon icon_ = StatusIcon::enabled;
    std::string toolTip_;
    bool highlighted_ = false;
    bool pressed_ = false;
    bool menuOpen_ = false;
    std::shared_ptr<QtStatusItem*> self_;  // expires with the item, for the deferred click and the menu
};

class QtStatusBar final : public StatusBar {
public:
    QtStatusBar(DesktopWindow& host, RunLoop* runLoop);
    StatusItem& makeStatusItem() override;
    const std::vector<std::unique_ptr<QtStatusItem>>& items() const { return items_; }

private:
    QPointer<DesktopWindow> host_;
    RunLoop* runLoop_;
    std::vector<std::unique_ptr<QtStatusItem>> items_;
};

}  // namespace qv::qt
