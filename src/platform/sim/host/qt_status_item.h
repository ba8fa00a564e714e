#pragma once
// The status item in the desktop window: a square button at the right end of the primary screen's menu bar,
// its icons drawn and its menu shown as platform/qt/status_icon.h makes them.

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/panels.h"
#include "platform/qt/status_icon.h"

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
    LifetimeScope scope_;  // ends with the item, for the deferred click and the menu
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
