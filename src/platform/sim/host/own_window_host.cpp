/*
 * Keeps the program's panels, status items and hosted widgets, and lists the shown panels and the
 * status items for the simulated window server. A mouse event comes back through the handler of a
 * list entry to `input_`, whose router calls `deliver` to find the target again by its window
 * number. Hosted widgets stay outside that list: they are ordinary child widgets of the desktop
 * window. List entries compute their bounds from the viewport at each request, while hosted
 * widgets hold pixel geometry, so `placeHostedWidgets` has to run after the viewport's scale or
 * offset changes.
 */
#include "platform/sim/host/own_window_host.h"

#include <QWidget>

#include <algorithm>

#include "platform/sim/host/desktop_viewport.h"
#include "platform/sim/host/qt_panels.h"
#include "platform/sim/host/qt_status_item.h"
#include "platform/screens.h"
#include "platform/sim/sim_desktop.h"
#include "platform/workspace.h"

namespace qv::qt {

namespace {

// The status window level: the menu bar's own items.
constexpr int kStatusItemLayer = 25;
// The owner name the window server lists the program's own windows under.
constexpr const char* kOwnerName = "Quorvane";
// Right margin of the status items in the menu bar (points).
constexpr double kStatusItemsRightMargin = 12;

// Screen coordinates grow upwards, so the bar is the strip between the two top edges: a frame
// ending at 900 with a visible frame ending at 876 gives 24. A visible frame that reaches higher
// gives 0, not a negative height.
double screenMenuBarHeight(const Screen& s) { return std::max(0.0, s.frame.maxY() - s.visibleFrame.maxY()); }

}  // namespace

OwnWindowHost::OwnWindowHost(QWidget& window, const DesktopViewport& viewport, sim::SimDesktop& desktop)
    : window_(window), viewport_(viewport), desktop_(desktop) {
    // The program's own windows as the simulated window server lists them: shown panels and the status
    // items, with the mouse handlers through which the window server routes events to them.
    const LifetimeScope::Watch alive = lifetime_.watch();
    // The desktop calls this whenever it wants the list, so entries are built from the current
    // state and nothing has to be registered again when a panel moves or hides.
    ownWindowSource_ = desktop_.registerOwnWindowSource([this, alive] {
        std::vector<sim::OwnWindowEntry> out;
        if (alive.expired()) return out;
        const int32_t pid = desktop_.workspace().ownPid();
        for (QtPanel* panel : shownPanels()) {
            // Built whole rather than field by field: assigning a text to an empty optional string of an
            // entry made just before trips the optimiser's uninitialised-use analysis (gcc 12, -O2).
            sim::OwnWindowEntry e{.info = WindowInfo{.number = panel->windowNumber(),
                                                     .ownerPID = pid,
                                                     .ownerName = std::string(kOwnerName),
                                                     .layer = panel->level(),
                                                     .bounds = viewport_.screenToAXRect(panel->frame()),
                                                     .alpha = panel->alpha(),
                                                     .name = panel->style().identifier,
                                                     .isOnScreen = true},
                                  .orderedBelow = panel->orderedBelow(),
                                  .mouseHandler = {},
                                  .mouseExitHandler = {}};
            if (!panel->ignoresMouseEvents()) {
                // The handlers keep the number, not the panel pointer, because the panel may be
                // removed while the desktop still holds the entry.
                const uint32_t number = panel->windowNumber();
                e.mouseHandler = [this, alive, number](const Event& event) {
                    // The watch is tested first because reading `input_` goes through `this`,
                    // which is gone once the watch has expired.
                    if (!alive.expired() && input_) input_->deliverToOwnWindow(number, event);
                };
                // Scripted pointers reach the panels only through the window server, which reports
                // the exit; the widget's own pointer is then no longer over the panel either.
                e.mouseExitHandler = [this, alive, number] {
                    if (alive.expired()) return;
                    // Hidden panels are searched too, so a panel that was hidden under the pointer
                    // still hears of the exit. A removed one is not found and the call does
                    // nothing.
                    const auto it = std::find_if(panels_.begin(), panels_.end(),
                                                 [number](const QtPanel* p) { return p->windowNumber() == number; });
                    if (it != panels_.end() && input_) input_->ownWindowExited(*it);
                };
            }
            out.push_back(std::move(e));
        }
        for (size_t i = 0; i < statusItems_.size(); ++i) {
            // `addStatusItem` and `removeStatusItem` change the list and the map together, so this
            // lookup finds an existing number and adds no entry with number 0.
            const uint32_t number = statusNumbers_[statusItems_[i]];
            sim::OwnWindowEntry e{
                .info = WindowInfo{.number = number,
                                   .ownerPID = pid,
                                   .ownerName = std::string(kOwnerName),
                                   .layer = kStatusItemLayer,
                                   .bounds = viewport_.screenToAXRect(statusItemFrame(static_cast<int>(i))),
                                   .alpha = 1.0,
                                   .name = std::nullopt,
                                   .isOnScreen = true},
                .orderedBelow = 0,
                .mouseHandler = {},
                .mouseExitHandler = {}};
            e.mouseHandler = [this, alive, number](const Event& event) {
                if (!alive.expired() && input_) input_->deliverToOwnWindow(number, event);
            };
            out.push_back(std::move(e));
        }
        // Front to back across panels and status items: the window server asks them in this order.
        std::stable_sort(out.begin(), out.end(), [](const sim::OwnWindowEntry& a, const sim::OwnWindowEntry& b) {
            // An entry without a layer counts as 0. Ties keep the order of insertion, so a panel
            // at level 25 comes before the status items, and panels of one level stay as
            // `shownPanels` ordered them.
            return a.info.layer.value_or(0) > b.info.layer.value_or(0);
        });
        return out;
    });
}

OwnWindowHost::~OwnWindowHost() {
    // Ended before anything else, so handlers copied out of the list earlier find the watch
    // expired. The desktop has to outlive this host, as the next calls use it.
    lifetime_.end();
    desktop_.unregisterOwnWindowSource(ownWindowSource_);
    desktop_.setOwnWindowEventTest(nullptr);
}

// ------------------------------------------------------------------------------------------- routing

bool OwnWindowHost::deliverToOwnWindow(Event& event) {
    // The monitors see the event before any window. When they return true it is delivered no
    // further, and the caller gets true.
    if (desktop_.runOwnWindowMonitors(event)) return true;
    if (input_) input_->deliverToOwnWindow(event.windowNumber, event);
    return false;
}

void OwnWindowHost::setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) {
    desktop_.setOwnWindowEventTest(std::move(isOwnWindowEvent));
}

void OwnWindowHost::orderBelow(uint32_t own, uint32_t other) {
    for (QtPanel* panel : panels_) {
        if (panel->windowNumber() != own) continue;
        // A zero `other` means no window to stay below, so the panel goes to the front.
        if (other) panel->orderBelow(other);
        else panel->orderFront();
        return;
    }
}

// Returns the panel that got the event. A status item gets its event too but yields null, so the
// router, which tracks hovering by the returned panel, records none for it.
QtPanel* OwnWindowHost::deliver(uint32_t number, const Event& event) {
    for (QtPanel* panel : panels_) {
        if (panel->windowNumber() != number || !panel->isVisible() || panel->ignoresMouseEvents()) continue;
        panel->deliverMouse(event);
        return panel;
    }
    for (const auto& [item, n] : statusNumbers_) {
        if (n != number) continue;
        item->deliverMouse(event);
        // Leaves the loop at once, so a handler that removes its own item from the map does not
        // break the iteration.
        break;
    }
    return nullptr;
}

// Both the process and the number must match; hidden panels count as well.
bool OwnWindowHost::isOwnWindow(int32_t pid, uint32_t window) const {
    return pid == desktop_.workspace().ownPid() &&
           (std::any_of(panels_.begin(), panels_.end(),
                        [&](const QtPanel* p) { return p->windowNumber() == window; }) ||
            std::any_of(statusNumbers_.begin(), statusNumbers_.end(),
                        [&](const auto& e) { return e.second == window; }));
}

// ------------------------------------------------------------------------------------------- windows

void OwnWindowHost::removePanel(QtPanel* panel) { std::erase(panels_, panel); }

void OwnWindowHost::addStatusItem(QtStatusItem* item) {
    statusItems_.push_back(item);
    statusNumbers_[item] = allocateWindowNumber();
}

// Places follow from the position in the list, so the items added after this one each move one
// place to the right.
void OwnWindowHost::removeStatusItem(QtStatusItem* item) {
    std::erase(statusItems_, item);
    statusNumbers_.erase(item);
}

uint32_t OwnWindowHost::allocateWindowNumber() { return desktop_.allocateWindowNumber(); }

std::vector<QtPanel*> OwnWindowHost::shownPanels() const {
    std::vector<QtPanel*> out;
    for (QtPanel* p : panels_)
        if (p->isVisible()) out.push_back(p);
    // Front-most first: the higher level wins, and within a level the larger order stamp.
    std::stable_sort(out.begin(), out.end(), [](const QtPanel* a, const QtPanel* b) {
        if (a->level() != b->level()) return a->level() > b->level();
        return a->orderStamp() > b->orderStamp();
    });
    return out;
}

Rect OwnWindowHost::statusItemFrame(int index) const {
    const auto screens = desktop_.screens().screens();
    // The -1 that `statusItemIndex` returns for an unknown item ends here as an empty rectangle.
    if (screens.empty() || index < 0) return Rect::zero();
    const Screen& primary = *screens.front();
    double bar = screenMenuBarHeight(primary);
    if (bar <= 0) bar = sim::kMenuBarHeight;
    // Square buttons, the first at the right end, later ones to its left.
    const double x = primary.frame.maxX() - kStatusItemsRightMargin - bar * (index + 1);
    // With a right edge at 1440 and a bar of 24, item 0 starts at 1440 - 12 - 24 = 1404 and item 1
    // at 1380. The y is the lower edge, since screen coordinates grow upwards.
    return Rect(x, primary.frame.maxY() - bar, bar, bar);
}

int OwnWindowHost::statusItemIndex(const QtStatusItem* item) const {
    auto it = std::find(statusItems_.begin(), statusItems_.end(), item);
    return it == statusItems_.end() ? -1 : static_cast<int>(it - statusItems_.begin());
}

void OwnWindowHost::hostWidget(QWidget* widget, const Rect& screenFrame) {
    if (!widget) return;
    // Drops an earlier entry, so hosting a widget again leaves one entry, now the last and thus
    // the front-most.
    unhostWidget(widget);
    widget->setParent(&window_);
    hosted_.push_back({widget, screenFrame});
    // Rounds outwards to whole pixels: edges at 10.4 and 20.2 become 10 and 21, so no part is cut
    // off.
    widget->setGeometry(viewport_.screenRectToWidget(screenFrame).toAlignedRect());
    // Qt hides a widget when its parent is set, so it has to be shown again.
    widget->show();
    widget->raise();
}

void OwnWindowHost::setHostedFrame(QWidget* widget, const Rect& screenFrame) {
    for (Hosted& h : hosted_)
        if (h.widget == widget) {
            // The screen frame is stored as well as applied, because `placeHostedWidgets` computes
            // the geometry from it again.
            h.frame = screenFrame;
            widget->setGeometry(viewport_.screenRectToWidget(screenFrame).toAlignedRect());
        }
}

void OwnWindowHost::unhostWidget(QWidget* widget) {
    // Only the entry goes; the widget keeps its parent and visibility. Entries whose widget
    // pointer has become null are swept out too.
    std::erase_if(hosted_, [&](const Hosted& h) { return !h.widget || h.widget == widget; });
}

std::vector<QWidget*> OwnWindowHost::hostedWidgets() const {
    std::vector<QWidget*> out;
    // Walks backwards because the widget hosted last was raised above the others, which gives
    // front to back.
    for (auto it = hosted_.rbegin(); it != hosted_.rend(); ++it)
        if (it->widget && it->widget->isVisible()) out.push_back(it->widget.data());
    return out;
}

void OwnWindowHost::placeHostedWidgets() {
    for (const Hosted& h : hosted_) {
        if (!h.widget) continue;
        h.widget->setGeometry(viewport_.screenRectToWidget(h.frame).toAlignedRect());
        // A panel that draws itself places its controls' accessible frames by the scale it was shown at.
        if (h.widget->property("qvScale").isValid()) h.widget->setProperty("qvScale", viewport_.scale());
    }
}

}  // namespace qv::qt
