#pragma once
// The X11 backend's displays: RandR's monitors with the work area and the docks' bands taken off each, read
// again whenever RandR, the root or the window manager's work area says they changed (x11_screens_model.cpp).
// Private to src/platform/x11.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/screens.h"
#include "platform/shared/monitor_points.h"
#include "platform/x11/x11_struts.h"

namespace qv::x11 {

class X11ClientModel;
class X11Connection;
struct X11Display;

class X11ScreensModel {
public:
    X11ScreensModel(X11Connection& conn, const X11Display& display, const X11ClientModel& model);
    X11ScreensModel(const X11ScreensModel&) = delete;
    X11ScreensModel& operator=(const X11ScreensModel&) = delete;

    // Once the display is open: asks for RandR's notices where the server has RandR.
    void begin();
    // Whether an event is RandR's news of a display that came, went or changed.
    bool isChangeEvent(uint8_t type) const;

    // The scale of a monitor (device pixels per point) by its rectangle of pixels: the toolkit's there, as the
    // desktop scales its own windows. Unset, every monitor is at 1. Read again at the next refresh.
    void setScale(std::function<double(const Rect& monitorPixels)> scaleOf) { scaleOf_ = std::move(scaleOf); }

    // What a refresh changed: whether the displays did, and the windows of a display that went away, each
    // with its frame on the displays that remain in device pixels (only when asked to rehome them).
    struct Change {
        bool changed = false;
        std::vector<std::pair<uint32_t, Rect>> rehomed;
    };
    // Reads the displays, the work area and the docks' bands again.
    Change refresh(bool rehome);

    // The displays, the primary one first, in screen coordinates and points.
    const std::vector<ScreenRef>& screens() const { return screens_; }
    // The displays' device pixels and points: where the root's pixels meet the program's points. The same
    // object for as long as the model lives, renewed by each refresh that changes the displays.
    const MonitorPoints& units() const { return units_; }
    // Each display's visible part (its work area), in root coordinates (device pixels).
    std::vector<Rect> roomsInRoot() const;
    // The time between two frames of the fastest display.
    double refreshInterval() const;
    // The window manager's current desktop, as the last refresh read it.
    uint32_t currentDesktop() const { return currentDesktop_; }

private:
    struct Output;
    // The displays as RandR 1.5 lists its monitors, the primary one first.
    std::vector<Output> getMonitors();
    // The displays as an older RandR gives them: its connected outputs with a mode, the primary one first.
    std::vector<Output> getOutputs();
    // The work area of the current desktop (_NET_WORKAREA), the whole screen without one.
    Rect getWorkArea();
    // The struts of the docks that hold on the current desktop (x11_struts.h): one wait.
    std::vector<Strut> getDockStruts();
    Rect visibleOf(const Rect& monitor, const std::vector<Strut>& struts) const;
    // A display in root coordinates (device pixels): its identity, its frame and its visible part.
    struct InRoot {
        uint64_t identity;
        Rect frame;
        Rect visible;
        double scale;
    };
    std::vector<InRoot> inRootOf(const std::vector<Output>& outputs, const Rect& workArea,
                                 const std::vector<Strut>& struts) const;
    // The displays in the program's terms: screen coordinates in each one's points.
    static std::vector<ScreenRef> screensOf(const std::vector<Output>& outputs, const std::vector<InRoot>& inRoot,
                                            const MonitorPoints& units);
    // The windows of the displays that went away, with their frames on those in `next` (device pixels).
    std::vector<std::pair<uint32_t, Rect>> rehomedFrames(const std::vector<InRoot>& next) const;

    X11Connection& conn_;
    xcb_connection_t* const c_;
    const X11Display& display_;
    const X11ClientModel& model_;
    uint8_t randrEvent_ = 0;      // first event code of RandR, 0 without it
    bool randrMonitors_ = false;  // RandR 1.5: the server lists monitors
    uint32_t currentDesktop_ = 0;
    std::function<double(const Rect&)> scaleOf_;
    std::vector<InRoot> inRoot_;
    MonitorPoints units_;
    std::vector<ScreenRef> screens_;
};

}  // namespace qv::x11
