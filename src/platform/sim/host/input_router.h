#pragma once
// The input router: how the desktop window's mouse, keys and input methods become the simulated desktop's
// input. It keeps the press one of the program's windows holds (the window server captures the mouse for the
// window under a press), the panel the pointer hovers, the modifiers held, and the caret the input methods
// were told of; it shows the tooltips of the status items and of the panels' controls.

#include <QRectF>
#include <QVariant>

#include <cstdint>
#include <optional>

#include "platform/input.h"
#include "platform/sim/host/own_window_host.h"

class QHelpEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace qv::sim {
class SimDesktop;
}

namespace qv::qt {

class DesktopWindow;
class QtPanel;

class DesktopInputRouter final : public OwnWindowInput {
public:
    DesktopInputRouter(DesktopWindow& window, sim::SimDesktop& desktop, OwnWindowHost& ownWindows);

    // The window's events, each answered here. Those that return whether they were taken leave the rest
    // to the widget.
    void mouseButton(QMouseEvent* event, bool down, int64_t clickCount);
    void mouseMove(QMouseEvent* event);
    bool wheel(QWheelEvent* event);
    void leave();
    bool keyPress(QKeyEvent* event);
    bool keyRelease(QKeyEvent* event);
    // Keys released while another window has focus never arrive: the modifiers are let go now.
    void focusOut();
    // Shows the tooltip of the status item or panel control under the pointer, or hides any.
    void toolTip(QHelpEvent* event);
    void inputMethod(QInputMethodEvent* event);
    // What the input methods ask of the text being edited; nothing when no field is edited.
    std::optional<QVariant> inputMethodQuery(Qt::InputMethodQuery query) const;
    // Turns the input methods on while a panel's text field is edited, and tells them where its caret is.
    void refreshTextInput();

    // Hands a mouse event to one of the program's own windows directly.
    void deliverToOwnWindow(uint32_t number, const Event& event) override;
    // The window server's pointer left a panel.
    void ownWindowExited(QtPanel* panel) override;
    // A panel goes: nothing routes to it any more.
    void panelRemoved(const QtPanel* panel);

private:
    // Where an injected event went: nowhere (the taps swallowed it), or this process and window.
    struct Delivered {
        int32_t pid = 0;
        uint32_t window = 0;
    };
    void injectPointer(EventType type, Point ax, uint64_t flags, int64_t clickCount);
    // Injects a mouse event through the simulated desktop; nothing when the taps swallowed it.
    std::optional<Delivered> inject(EventType type, Point ax, uint64_t flags, int64_t clickCount);
    bool isOwnWindow(const Delivered& d) const;
    void setHeldFlags(uint64_t flags);
    // The caret of the text being edited in the front-most shown panel (widget pixels), if any.
    std::optional<QRectF> editedTextCaret() const;
    void trackHover();

    DesktopWindow& window_;
    sim::SimDesktop& desktop_;
    OwnWindowHost& ownWindows_;
    uint64_t heldFlags_ = 0;
    std::optional<QRectF> textInputCaret_;  // the caret the input methods were last told of
    QtPanel* hoverPanel_ = nullptr;
    QtPanel* lastMouseTarget_ = nullptr;  // the panel the last injected event reached
    // The own window that took the last press: it keeps the drags and the release, as the window server
    // captures the mouse for the window under a press.
    std::optional<uint32_t> capturedOwnWindow_;
};

}  // namespace qv::qt
