/*
 * Shows a button in the desktop window that reports clicks to the program and pops up a menu for
 * it. The item registers with its host when built and leaves it when destroyed, and calls the host
 * again whenever its icon, highlight, press or menu state changes. A release over the button does
 * not call the program at once but queues the click for the event loop, and the click may then
 * open the menu, which blocks in a loop of its own. Since the item can be destroyed during either
 * wait, both watch its lifetime scope before touching it again.
 */
#include "platform/sim/host/qt_status_item.h"

#include <QAction>
#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>

#include <cmath>
#include <string_view>

#include "platform/input.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"
#include "platform/sim/host/desktop_window.h"
#include "platform/qt/symbols.h"
#include "platform/run_loop.h"
#include "platform/screens.h"

namespace qv::qt {

// -------------------------------------------------------------------------------------- status item

QtStatusItem::QtStatusItem(DesktopWindow* host, RunLoop* runLoop) : host_(host), runLoop_(runLoop) {
    if (host_) host_->addStatusItem(this);
}

QtStatusItem::~QtStatusItem() {
    // Ends the watches first, so a click still queued, or a menu still open, finds the item gone
    // and leaves its members alone.
    scope_.end();
    if (host_) host_->removeStatusItem(this);
}

void QtStatusItem::changed() {
    if (host_) host_->statusItemChanged(*this);
}

void QtStatusItem::setIcon(StatusIcon icon) {
    icon_ = icon;
    changed();
}

void QtStatusItem::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    changed();
}

Rect QtStatusItem::buttonScreenFrame() const {
    if (!host_) return Rect::zero();
    return host_->ownWindows().statusItemFrame(host_->ownWindows().statusItemIndex(this));
}

void QtStatusItem::deliverMouse(const Event& event) {
    switch (event.type) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
            pressed_ = true;
            changed();
            return;
        case EventType::leftMouseUp:
        case EventType::rightMouseUp: {
            pressed_ = false;
            changed();
            if (!host_) return;
            // Released elsewhere: no click, as with any button.
            if (!host_->viewport().screenToAXRect(buttonScreenFrame()).contains(event.location)) return;
            // A left release with Control held arrives as `leftMouseUp` but is reported as
            // `MouseButton::right`; the flags go along unchanged.
            const bool right = event.type == EventType::rightMouseUp || (event.flags & eventflags::kControl) != 0;
            const MouseButton button = right ? MouseButton::right : MouseButton::left;
            const uint64_t flags = event.flags;
            // The click runs on the next turn, outside the window server's event routing, because it may
            // open the menu and track it in a nested loop.
            QTimer::singleShot(0, host_.data(), [this, alive = scope_.watch(), button, flags] {
                if (alive.expired() || !onClick) return;
                // Runs a copy, since the handler may replace `onClick` or destroy the item while
                // it is running.
                auto click = onClick;
                click(button, flags);
            });
            return;
        }
        default: return;
    }
}

void QtStatusItem::popUpMenu(const Menu& menu) {
    // The menu's nested loop keeps handling events, so a second request can arrive while the first
    // is still in `exec`; it is dropped.
    if (menuOpen_) return;
    // The menu shows a copy: the program may rebuild its own model while this one is open.
    const Menu model = menu;
    // Points into `model`, so that copy has to stay alive until the picked action has been looked
    // up below.
    std::map<QAction*, const MenuItem*> chosen;
    std::unique_ptr<QMenu> qmenu = buildQMenu(model, &chosen, host_.data());

    QPoint at;
    if (host_) {
        const QRectF button = host_->viewport().screenRectToWidget(buttonScreenFrame());
        at = host_->mapToGlobal(button.bottomLeft().toPoint());
    }
    const LifetimeScope::Watch alive = scope_.watch();
    RunLoop* runLoop = runLoop_;  // read before the item can go away during the menu
    const bool wasTracking = runLoop && runLoop->isTracking();
    menuOpen_ = true;
    changed();
    if (runLoop) runLoop->setTracking(true);
    if (onMenuShown) {
        QMenu* shown = qmenu.get();
        auto hook = onMenuShown;
        // `exec` blocks, so the hook is queued beforehand and fires inside the menu's loop; with
        // the menu as context it is dropped if the menu is destroyed first.
        QTimer::singleShot(0, shown, [shown, hook] { hook(*shown); });
    }
    QAction* picked = qmenu->exec(at);

    // Tracking is switched off only if it was off before this menu, so an outer tracking loop
    // keeps its state. It uses locals alone and therefore comes before the check on the item.
    if (runLoop && !wasTracking) runLoop->setTracking(false);
    if (alive.expired()) return;  // the item went away while its menu was open
    menuOpen_ = false;
    changed();
    if (!picked) return;
    auto it = chosen.find(picked);
    if (it == chosen.end() || !it->second->action) return;
    auto action = it->second->action;
    action();
}

QtStatusBar::QtStatusBar(DesktopWindow& host, RunLoop* runLoop) : host_(&host), runLoop_(runLoop) {}

StatusItem& QtStatusBar::makeStatusItem() {
    // Each item is held by pointer, so the reference returned stays valid when the vector grows.
    items_.push_back(std::make_unique<QtStatusItem>(host_.data(), runLoop_));
    return *items_.back();
}

}  // namespace qv::qt
