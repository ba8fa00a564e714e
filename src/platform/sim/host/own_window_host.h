#pragma once
// Owns the program's own windows in the desktop window: the panels, status items and hosted views, their
// stacking, their entries in the simulated window list, and the routing of the window server's input to them.

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/lifetime.h"
#include "platform/own_windows.h"

class QWidget;

namespace qv::sim {
class SimDesktop;
}

namespace qv::qt {

class DesktopViewport;
class QtPanel;
class QtStatusItem;

// Where the window server's mouse events for the program's windows go on: the desktop window's input
// router, which keeps the press a window holds and the panel the pointer is over.
class OwnWindowInput {
public:
    // Hands a mouse event to one of the program's own windows directly.
    virtual void deliverToOwnWindow(uint32_t number, const Event& event) = 0;
    // The window server's pointer left a panel.
    virtual void ownWindowExited(QtPanel* panel) = 0;

protected:
    ~OwnWindowInput() = default;
};

class OwnWindowHost final : public OwnWindowRouting {
public:
    // `window`: the desktop window, which the hosted views are children of, placed by `viewport`.
    OwnWindowHost(QWidget& window, const DesktopViewport& viewport, sim::SimDesktop& desktop);
    ~OwnWindowHost() override;
    OwnWindowHost(const OwnWindowHost&) = delete;
    OwnWindowHost& operator=(const OwnWindowHost&) = delete;

    // Where the window server's mouse events for the windows go on (none: nowhere). It must outlive the host.
    void setInput(OwnWindowInput* input) { input_ = input; }

    // --- routing (OwnWindowRouting)
    // The program's local monitors first; what they leave goes to the window `event.windowNumber` names.
    bool deliverToOwnWindow(Event& event) override;
    // The simulated window server routes the windows it lists by itself; input the test claims beyond that
    // is kept from the global monitors.
    void setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) override;
    // The panel with window number `own` below the application window `other`, or in front with 0.
    void orderBelow(uint32_t own, uint32_t other) override;
    // The simulated desktop's taps see every press before any window does, so nothing needs grabbing; the
    // sets are kept for the host's own checks.
    void setPointerGrabModifiers(std::vector<uint64_t> flagSets) override { grabModifiers_ = std::move(flagSets); }

    // Hands a mouse event to the own window with this number (panel or status item); the panel it reached.
    QtPanel* deliver(uint32_t number, const Event& event);
    // Whether a delivery to this process and window reached one of the program's windows.
    bool isOwnWindow(int32_t pid, uint32_t window) const;

    // --- the windows
    void addPanel(QtPanel* panel) { panels_.push_back(panel); }
    void removePanel(QtPanel* panel);
    void addStatusItem(QtStatusItem* item);
    void removeStatusItem(QtStatusItem* item);
    uint32_t allocateWindowNumber();
    uint64_t nextOrderStamp() { return ++orderStamp_; }
    // Shown panels front to back: higher levels first, then the most recently ordered front.
    std::vector<QtPanel*> shownPanels() const;
    const std::vector<QtStatusItem*>& statusItems() const { return statusItems_; }
    // The status item buttons' frames, in screen coordinates: the first at the right end of the primary
    // screen's menu bar, later ones to its left.
    Rect statusItemFrame(int index) const;
    int statusItemIndex(const QtStatusItem* item) const;

    // Qt views shown as children of the desktop window at a frame in screen coordinates, above everything
    // it draws; their geometry follows the viewport.
    void hostWidget(QWidget* widget, const Rect& screenFrame);
    void setHostedFrame(QWidget* widget, const Rect& screenFrame);
    void unhostWidget(QWidget* widget);
    // Front to back.
    std::vector<QWidget*> hostedWidgets() const;
    // Places every hosted view again (the viewport changed).
    void placeHostedWidgets();

private:
    struct Hosted {
        QPointer<QWidget> widget;
        Rect frame;
    };

    QWidget& window_;
    const DesktopViewport& viewport_;
    sim::SimDesktop& desktop_;
    OwnWindowInput* input_ = nullptr;
    std::vector<uint64_t> grabModifiers_;
    std::vector<QtPanel*> panels_;
    std::vector<QtStatusItem*> statusItems_;
    std::map<QtStatusItem*, uint32_t> statusNumbers_;  // their window-server numbers
    std::vector<Hosted> hosted_;
    uint64_t orderStamp_ = 0;
    uint64_t ownWindowSource_ = 0;
    LifetimeScope lifetime_;  // the window-list source and its mouse handlers end with the host
};

}  // namespace qv::qt
