#pragma once
// The toolkit's application on a private X server, for a suite: the toolkit binds to one display per
// process, so a suite makes both once and hands the environment back as it found it, for the suites after.

#include <algorithm>
#include <QApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/x11/x11_own_window_system.h"
#include "x11/x11_world.h"

namespace qv::x11test {

// The child of the root holding a window (its frame when the window manager manages it), and the root's
// children bottom to top.
inline xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    for (;;) {
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t) return 0;
        const xcb_window_t parent = t->parent;
        free(t);
        if (parent == root) return w;
        w = parent;
    }
}
inline std::vector<xcb_window_t> rootChildren(xcb_connection_t* c, xcb_window_t root) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!t) return {};
    const xcb_window_t* v = xcb_query_tree_children(t);
    std::vector<xcb_window_t> out(v, v + xcb_query_tree_children_length(t));
    free(t);
    return out;
}

// Whether `upper`'s top-level window lies above `lower`'s among the root's children (both there).
inline bool liesOver(xcb_connection_t* c, xcb_window_t root, xcb_window_t upper, xcb_window_t lower) {
    const auto order = rootChildren(c, root);
    const auto u = std::ranges::find(order, topLevelOf(c, root, upper));
    const auto l = std::ranges::find(order, topLevelOf(c, root, lower));
    return u != order.end() && l != order.end() && u > l;
}

// The window's bounding shape as the X server has it: whether each point (window coordinates) is in it.
inline std::vector<bool> inBoundingShape(xcb_connection_t* c, xcb_window_t w, const std::vector<Point>& points) {
    std::vector<bool> inside(points.size(), false);
    xcb_shape_get_rectangles_reply_t* r =
        xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!r) return inside;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r); ++i)
        for (size_t k = 0; k < points.size(); ++k)
            inside[k] = inside[k] || Rect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(points[k]);
    std::free(r);
    return inside;
}

// What the toolkit finds on its server as it starts, beyond a screen of 1280 x 800 of the output's own
// monitor at the toolkit's first scale.
struct ToolkitSetup {
    Size screen{1280, 800};
    std::vector<Rect> monitors;  // made before the toolkit starts, the first primary
    // The toolkit's scale as the desktops set it: the server's resources' Xft.dpi (none where 0), and the
    // scale of each monitor by name (QT_SCREEN_SCALE_FACTORS, none where empty).
    int xftDpi = 0;
    std::string monitorScales;
};
// A menu of entries with these titles, each doing nothing when chosen.
inline Menu menuOf(std::initializer_list<const char*> titles) {
    Menu menu;
    for (const char* title : titles) {
        MenuItem entry;
        entry.title = title;
        entry.action = [] {};
        menu.items.push_back(entry);
    }
    return menu;
}

class ToolkitOnServer {
public:
    // Empty `error` on success.
    ToolkitOnServer(std::string& error, bool withWindowManager, WindowManager manager = WindowManager::openbox,
                    const ToolkitSetup& setup = {})
        : server_(error, withWindowManager, setup.screen, manager) {
        if (!error.empty()) return;
        for (const char* name : {"DISPLAY", "QT_QPA_PLATFORM", "QT_SCREEN_SCALE_FACTORS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("DISPLAY", server_.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (setup.monitorScales.empty()) unsetenv("QT_SCREEN_SCALE_FACTORS");
        else setenv("QT_SCREEN_SCALE_FACTORS", setup.monitorScales.c_str(), 1);
        if (!setup.monitors.empty() || setup.xftDpi > 0) {
            Probe probe(server_.display());
            if (!setup.monitors.empty()) probe.setMonitors(setup.monitors, 0);
            if (setup.xftDpi > 0) {
                // As `xrdb -merge` leaves it on the root.
                const std::string resources = "Xft.dpi:\t" + std::to_string(setup.xftDpi) + "\n";
                xcb_change_property(probe.connection(), XCB_PROP_MODE_REPLACE, probe.root(), XCB_ATOM_RESOURCE_MANAGER,
                                    XCB_ATOM_STRING, 8, static_cast<uint32_t>(resources.size()), resources.data());
            }
            probe.sync();
        }
        static int argc = 1;
        static char name[] = "test_x11";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        // The program's windows' X side, as `quorvane --x11` installs it.
        const auto* toolkit = app_->nativeInterface<QNativeInterface::QX11Application>();
        ownWindowSystem_ = std::make_unique<x11::X11OwnWindowSystem>(toolkit ? toolkit->connection() : nullptr);
        installOwnWindowSystem(ownWindowSystem_.get());
    }
    ~ToolkitOnServer() {
        ownWindowSystem_.reset();
        app_.reset();
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    ToolkitOnServer(const ToolkitOnServer&) = delete;
    ToolkitOnServer& operator=(const ToolkitOnServer&) = delete;

    const std::string& display() const { return server_.display(); }
    XServer& server() { return server_; }
    bool ready() const { return app_ != nullptr; }

private:
    XServer server_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<x11::X11OwnWindowSystem> ownWindowSystem_;
};

// The program's X11 desktop beside the toolkit's windows on a suite's server: the run loop, the services the
// desktop installs (the routing of the program's own windows among them, as under `quorvane --x11`), a
// probe, the panels' factory, and one pump for the toolkit, the X connection and the run loop.
class ToolkitDesktop {
protected:
    // Opens the desktop on the display, then the probe and the panels' factory; the error, empty on success.
    std::string openDesktop(const std::string& display) {
        std::string error;
        desktop_ = x11::X11Desktop::open(loop_, center_, error, display.c_str());
        if (!desktop_) return error.empty() ? "the desktop did not open" : error;
        desktop_->install(services_);
        probe_ = std::make_unique<Probe>(display);
        panels_ = std::make_unique<qt::TopLevelPanelFactory>(*services_.screens, services_.ownWindows);
        return "";
    }
    void closeDesktop() {
        panel_.reset();
        panels_.reset();
        probe_.reset();
        desktop_.reset();
        QCoreApplication::processEvents();
        // The program's event loop deletes the panels' windows after the turn; the suite's pump never
        // returns to one, so the next test would find them still the toolkit's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Pumps the toolkit, the X connection and the run loop until `done` holds or the time is up.
    bool runUntil(const std::function<bool()>& done, double seconds = kLastGuardSeconds) {
        const double deadline = steadySeconds() + seconds;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            desktop_->dispatch();
            loop_.runDue();
            if (done()) return true;
            if (steadySeconds() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The status item's own window (it has one where no tray takes its icon) once it shows in the top right
    // corner of the 1280-wide screen; 0 if it never does.
    static constexpr Rect kStatusCorner{1280 - 36, 0, 36, 26};
    xcb_window_t statusWindowInCorner(qt::TopLevelStatusItem& item) {
        if (!item.ownWindow()) return 0;
        const auto w = static_cast<xcb_window_t>(item.ownWindow()->winId());
        const bool there = runUntil([&] {
            const auto f = probe_->frame(w);
            return item.ownWindow()->windowHandle()->isExposed() && f && *f == kStatusCorner;
        });
        return there ? w : 0;
    }

    // Lets everything in flight arrive, for checks that something did not happen.
    void settle(double seconds = 0.3) {
        runUntil([] { return false; }, seconds);
    }

    RealTimeLoop loop_;
    NotificationCenter center_;
    std::unique_ptr<x11::X11Desktop> desktop_;
    PlatformServices services_;
    std::unique_ptr<Probe> probe_;
    std::unique_ptr<qt::TopLevelPanelFactory> panels_;
    std::unique_ptr<Panel> panel_;
};

}  // namespace qv::x11test
