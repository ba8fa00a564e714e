#pragma once
// The X11 backend's accessibility, window list and screens, over the model of the clients and the parts
// each needs besides (x11_accessibility.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/lifetime.h"
#include "platform/screens.h"
#include "platform/shared/monitor_points.h"
#include "platform/window_server.h"
#include "platform/x11/x11_client_model.h"
#include "platform/x11/x11_observers.h"

namespace qv {
class NotificationCenter;
class RunLoop;
}  // namespace qv

namespace qv::x11 {

class X11Input;
class X11Popups;
class X11RunningApps;
class X11ScreensModel;
struct X11Display;

// The client model's notices as the notifications they are: a client's, told the observers of its
// application; a process's, posted to the workspace's observers in the main queue's next turn.
class X11AccessibilityNotices final : public ClientNoticeListener {
public:
    X11AccessibilityNotices(X11Observers& observers, RunLoop& loop, NotificationCenter& workspaceCenter)
        : observers_(observers), loop_(loop), workspaceCenter_(workspaceCenter) {}
    void clientNotice(xcb_window_t w, int32_t pid, ClientNotice notice) override;
    void processNotice(int32_t pid, ProcessNotice notice) override;

private:
    X11Observers& observers_;
    RunLoop& loop_;
    NotificationCenter& workspaceCenter_;
    LifetimeScope lifetime_;
};

// Frames, sizes and positions in the displays' points (`units`); the client model's device pixels stay
// behind it.
class X11Accessibility final : public Accessibility {
public:
    X11Accessibility(X11ClientModel& model, const X11Display& display, const MonitorPoints& units, X11Popups& popups,
                     X11Observers& observers, X11RunningApps& running)
        : model_(model), display_(display), units_(units), popups_(popups), observers_(observers), running_(running) {}
    AXElement systemWide() override { return AXElement{element::kSystemWide}; }
    AXElement application(int32_t pid) override { return element::application(pid); }
    AXError copyAttributeValue(AXElement element, const std::string& attribute, std::optional<AXValue>& out) override;
    AXError copyMultipleAttributeValues(AXElement element, std::span<const std::string> attributes,
                                        std::vector<AXAttributeResult>& out) override;
    AXError setAttributeValue(AXElement element, const std::string& attribute, const AXValue& value) override;
    AXError isAttributeSettable(AXElement element, const std::string& attribute, bool& settable) override;
    AXError performAction(AXElement element, const std::string& action) override;
    AXError copyElementAtPosition(AXElement root, float x, float y, AXElement& out) override;
    AXError getPid(AXElement element, int32_t& pid) override;
    AXError setMessagingTimeout(AXElement element, float seconds) override;
    std::optional<AXValue> createValue(Point point) override { return AXValue{point}; }
    std::optional<AXValue> createValue(Size size) override { return AXValue{size}; }
    bool hasWindowNumberLookup() const override { return true; }
    AXError windowNumber(AXElement element, uint32_t& number) override;
    bool hasFrameWrite() const override { return true; }
    AXError setFrame(AXElement element, const Rect& frame) override;
    // Nothing on X11 stands between a client and another client's windows.
    bool isProcessTrusted(bool) override { return true; }
    bool isTrustGrantedByUser() const override { return false; }
    AXError createObserver(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) override;

private:
    AXError readWindow(xcb_window_t w, const std::string& a, std::optional<AXValue>& out);
    AXError readApplication(int32_t pid, const std::string& a, std::optional<AXValue>& out);
    // Writes a window's frame given in points, or its position or size alone, at whole device pixels.
    AXError writeFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size);
    X11ClientModel& model_;
    const X11Display& display_;
    const MonitorPoints& units_;
    X11Popups& popups_;
    X11Observers& observers_;
    X11RunningApps& running_;
};

class X11WindowServer final : public WindowServer {
public:
    X11WindowServer(X11ClientModel& model, const X11Display& display, const X11ScreensModel& screens,
                    X11RunningApps& running)
        : model_(model), display_(display), screens_(screens), running_(running) {}
    std::optional<std::vector<WindowInfo>> copyWindowList(uint32_t options, uint32_t relativeToWindow) override;
    MinimizeButtonName minimizeButtonName() const override { return MinimizeButtonName::minimizeButton; }

private:
    X11ClientModel& model_;
    const X11Display& display_;
    const X11ScreensModel& screens_;
    X11RunningApps& running_;
};

class X11Screens final : public Screens {
public:
    X11Screens(const X11ScreensModel& screens, const X11ClientModel& model, X11Input& input)
        : screens_(screens), model_(model), input_(input) {}
    std::vector<ScreenRef> screens() const override;
    std::optional<Rect> primaryFrame() const override;
    ScreenRef mainScreen() const override;
    uint32_t mainDisplayID() const override;
    Point mouseLocation() const override;

private:
    const X11ScreensModel& screens_;
    const X11ClientModel& model_;
    X11Input& input_;
};

}  // namespace qv::x11
