#include "platform/sim/host/input_router.h"

#include "platform/sim/host/desktop_window.h"

#include <QWheelEvent>

#include <QHelpEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "platform/qt/display_list_painter.h"
#include "platform/qt/key_mapping.h"
#include "platform/sim/host/own_window_host.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/qt/wheel_scroll.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/workspace.h"

namespace qv::qt {

namespace {

// Deliveries are only read right after each injection; the list is trimmed so a long session does not
// grow it without bound.
constexpr size_t kDeliveryTrimThreshold = 4096;

}  // namespace

DesktopInputRouter::DesktopInputRouter(DesktopWindow& window, sim::SimDesktop& desktop, OwnWindowHost& ownWindows)
    : window_(window), desktop_(desktop), ownWindows_(ownWindows) {}

std::optional<DesktopInputRouter::Delivered> DesktopInputRouter::inject(EventType type, Point ax, uint64_t flags,
                                                                        int64_t clickCount) {
    if (desktop_.deliveries().size() > kDeliveryTrimThreshold) desktop_.clearDeliveries();
    const size_t before = desktop_.deliveries().size();
    desktop_.mouse(type, ax, flags, clickCount);
    const auto& after = desktop_.deliveries();
    if (after.size() <= before) return std::nullopt;
    const sim::Delivery& d = after[before];
    return Delivered{d.pid, d.windowNumber};
}

bool DesktopInputRouter::isOwnWindow(const Delivered& d) const { return ownWindows_.isOwnWindow(d.pid, d.window); }

void DesktopInputRouter::deliverToOwnWindow(uint32_t number, const Event& event) {
    if (QtPanel* panel = ownWindows_.deliver(number, event)) lastMouseTarget_ = panel;
}

void DesktopInputRouter::panelRemoved(const QtPanel* panel) {
    if (hoverPanel_ == panel) hoverPanel_ = nullptr;
    if (lastMouseTarget_ == panel) lastMouseTarget_ = nullptr;
}

void DesktopInputRouter::ownWindowExited(QtPanel* panel) {
    if (hoverPanel_ == panel) hoverPanel_ = nullptr;
    if (panel->onMouseExited) {
        auto exited = panel->onMouseExited;
        exited();
    }
}

void DesktopInputRouter::setHeldFlags(uint64_t flags) {
    if (flags == heldFlags_) return;
    heldFlags_ = flags;
    desktop_.flagsChanged(flags);
}

void DesktopInputRouter::trackHover() {
    QtPanel* now = lastMouseTarget_;
    QtPanel* left = hoverPanel_;
    hoverPanel_ = now;
    if (left && left != now && left->onMouseExited) {
        auto exited = left->onMouseExited;
        exited();
    }
}

namespace {
bool isMouseUp(EventType t) {
    return t == EventType::leftMouseUp || t == EventType::rightMouseUp || t == EventType::otherMouseUp;
}
}  // namespace

void DesktopInputRouter::injectPointer(EventType type, Point ax, uint64_t flags, int64_t clickCount) {
    lastMouseTarget_ = nullptr;
    const std::optional<Delivered> d = inject(type, ax, flags, clickCount);
    const bool down =
        type == EventType::leftMouseDown || type == EventType::rightMouseDown || type == EventType::otherMouseDown;
    if (down) {
        capturedOwnWindow_.reset();
        if (d && isOwnWindow(*d)) capturedOwnWindow_ = d->window;
    } else if (capturedOwnWindow_ && type != EventType::mouseMoved) {
        // The simulated window server routes the program's windows by location only; keep the drags
        // and the release with the window that took the press, unless the taps swallowed them.
        if (d && !(isOwnWindow(*d) && d->window == *capturedOwnWindow_)) {
            Event event;
            event.type = type;
            event.location = ax;
            event.flags = flags;
            event.clickState = clickCount;
            event.timestamp = desktop_.runLoop().mediaTime();
            event.windowNumber = *capturedOwnWindow_;
            deliverToOwnWindow(*capturedOwnWindow_, event);
        }
        if (isMouseUp(type)) capturedOwnWindow_.reset();
    }
    if (type == EventType::mouseMoved) trackHover();
    if (window_.onWindowServerCursor) {
        // The program's own windows cover the edges of the windows below them.
        const bool overOwnWindow = type == EventType::mouseMoved && d && isOwnWindow(*d);
        window_.onWindowServerCursor(overOwnWindow ? std::nullopt : desktop_.edgeCursorAt(ax));
    }
}

void DesktopInputRouter::mouseButton(QMouseEvent* event, bool down, int64_t clickCount) {
    const Point ax = window_.viewport().widgetToAX(event->position());
    const uint64_t flags = eventFlagsForModifiers(event->modifiers());
    setHeldFlags(flags);
    EventType type;
    switch (event->button()) {
        case Qt::LeftButton: type = down ? EventType::leftMouseDown : EventType::leftMouseUp; break;
        case Qt::RightButton: type = down ? EventType::rightMouseDown : EventType::rightMouseUp; break;
        default: type = down ? EventType::otherMouseDown : EventType::otherMouseUp; break;
    }
    injectPointer(type, ax, flags, clickCount);
    event->accept();
}

void DesktopInputRouter::mouseMove(QMouseEvent* event) {
    const Point ax = window_.viewport().widgetToAX(event->position());
    const uint64_t flags = eventFlagsForModifiers(event->modifiers());
    setHeldFlags(flags);
    EventType type = EventType::mouseMoved;
    if (event->buttons() & Qt::LeftButton) type = EventType::leftMouseDragged;
    else if (event->buttons() & Qt::RightButton) type = EventType::rightMouseDragged;
    else if (event->buttons() != Qt::NoButton) type = EventType::otherMouseDragged;
    injectPointer(type, ax, flags, 0);
    event->accept();
}

bool DesktopInputRouter::wheel(QWheelEvent* event) {
    // The wheel scrolls the front program window under the pointer that takes the mouse, as the window
    // server sends scroll events to the window under the cursor.
    const Point ax = window_.viewport().widgetToAX(event->position());
    for (QtPanel* panel : ownWindows_.shownPanels()) {
        if (panel->ignoresMouseEvents() || !window_.viewport().screenToAXRect(panel->frame()).contains(ax)) continue;
        if (panel->onScrollWheel) {
            // The desktop window shows a simulated point as `scale` of its pixels.
            auto scroll = panel->onScrollWheel;
            scroll(panel->panelPoint(ax), wheelScrollPoints(*event, window_.viewport().scale()));
        }
        event->accept();
        return true;
    }
    return false;
}

void DesktopInputRouter::leave() {
    if (hoverPanel_ && hoverPanel_->onMouseExited) {
        auto exited = hoverPanel_->onMouseExited;
        hoverPanel_ = nullptr;
        exited();
    }
    hoverPanel_ = nullptr;
}

bool DesktopInputRouter::keyPress(QKeyEvent* event) {
    if (const uint64_t bit = eventFlagForModifierKey(event->key())) {
        setHeldFlags((eventFlagsForModifiers(event->modifiers()) & ~eventflags::kAlphaShift) | bit);
        event->accept();
        return true;
    }
    const uint64_t flags = eventFlagsForModifiers(event->modifiers());
    setHeldFlags(flags);
    if (auto code = keyCodeForKeyEvent(*event)) {
        // With the text the key types on the host's keyboard layout, for a text field that has the keyboard.
        desktop_.keyEvent(EventType::keyDown, *code, flags, event->isAutoRepeat(), event->text().toStdString());
        event->accept();
        return true;
    }
    // A key the platform has no code for types its character into the field that has the keyboard.
    for (QtPanel* panel : ownWindows_.shownPanels())
        if (panel->accessibleElements && typeUncodedKeyIntoFocusedField(panel->accessibleElements(), *event)) {
            event->accept();
            return true;
        }
    return false;
}

std::optional<QRectF> DesktopInputRouter::editedTextCaret() const {
    for (const QtPanel* panel : ownWindows_.shownPanels())
        for (const DrawCommand& c : panel->content())
            if (const auto caret = editedTextCaretRect(c, &window_)) {
                const QRectF frame = window_.viewport().screenRectToWidget(panel->frame());
                const double k = window_.viewport().scale();
                return QRectF(frame.x() + caret->x() * k, frame.y() + caret->y() * k, std::max(1.0, caret->width() * k),
                              caret->height() * k);
            }
    return std::nullopt;
}

void DesktopInputRouter::refreshTextInput() {
    // Only while a field is edited: otherwise an input method would take the keys that drive the
    // simulated desktop and the program's shortcuts.
    followEditedCaret(window_, textInputCaret_, editedTextCaret());
}

std::optional<QVariant> DesktopInputRouter::inputMethodQuery(Qt::InputMethodQuery query) const {
    return editedCaretQuery(query, editedTextCaret());
}

void DesktopInputRouter::inputMethod(QInputMethodEvent* event) {
    // The field that has the keyboard: the focused text field of the front-most panel that lists one.
    for (QtPanel* panel : ownWindows_.shownPanels())
        if (panel->accessibleElements && deliverToFocusedField(panel->accessibleElements(), *event)) {
            event->accept();
            return;
        }
    event->ignore();
}

bool DesktopInputRouter::keyRelease(QKeyEvent* event) {
    if (const uint64_t bit = eventFlagForModifierKey(event->key())) {
        setHeldFlags(eventFlagsForModifiers(event->modifiers()) & ~bit);
        event->accept();
        return true;
    }
    if (auto code = keyCodeForKeyEvent(*event)) {
        desktop_.keyEvent(EventType::keyUp, *code, eventFlagsForModifiers(event->modifiers()), event->isAutoRepeat());
        event->accept();
        return true;
    }
    return false;
}

void DesktopInputRouter::toolTip(QHelpEvent* help) {
    const std::vector<QtStatusItem*>& statusItems = ownWindows_.statusItems();
    for (size_t i = 0; i < statusItems.size(); ++i) {
        const QRectF button = window_.viewport().screenRectToWidget(ownWindows_.statusItemFrame(static_cast<int>(i)));
        if (!button.contains(help->pos()) || statusItems[i]->toolTip().empty()) continue;
        QToolTip::showText(help->globalPos(), QString::fromStdString(statusItems[i]->toolTip()), &window_,
                           button.toAlignedRect());
        return;
    }
    // The controls of the program's own panels: the front-most panel under the pointer that takes the
    // mouse answers, with the tooltip of its control there, if that control has one.
    const Point ax = window_.viewport().widgetToAX(help->pos());
    for (QtPanel* panel : ownWindows_.shownPanels()) {
        if (panel->ignoresMouseEvents() || !window_.viewport().screenToAXRect(panel->frame()).contains(ax)) continue;
        if (!panel->accessibleElements) break;
        const std::vector<AccessibleNode> nodes = panel->accessibleElements();
        const Point local = panel->panelPoint(ax);
        const AccessibleNode* node = toolTipNodeAt(nodes, local);
        if (!node) break;
        const Rect control = node->frame.offsetBy(ax.x - local.x, ax.y - local.y);
        QToolTip::showText(help->globalPos(), QString::fromStdString(node->help), &window_,
                           window_.viewport().axRectToWidget(control).toAlignedRect());
        return;
    }
    QToolTip::hideText();
    help->ignore();
}

void DesktopInputRouter::focusOut() { setHeldFlags(0); }

}  // namespace qv::qt
