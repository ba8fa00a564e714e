// The program's own windows under each window manager the suite runs: the status item's own window in the
// monitor's corner with the work area at rest and as docks change it, the settings panel and the status
// menu opening above a tray at the bottom within the work area, a panel that holds the keys over another program's window (the layout picker's kind)
// showing and answering Escape, and a window at the level of ordinary windows (the tour's) going behind a
// window the user brings forward; and at every scale of the toolkit, the same windows landing on the
// server's pixels where the program puts them. Each test has an X server and a toolkit application of its
// own.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "layouts/custom_layout_editor.h"
#include "layouts/custom_layout_store.h"
#include "layouts/layout_manager.h"
#include "layouts/layout_picker_manager.h"
#include "platform/sim/sim_services.h"
#include "settings/app_settings.h"
#include "layouts/custom_layout_editor_panel.h"
#include "platform/qt/text_field_widget.h"
#include "platform/qt/accessible_tree.h"
#include "platform/qt/alert_widget.h"
#include "platform/qt/key_mapping.h"
#include "platform/kit/editing_keys.h"
#include "platform/qt/qt_services.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/x11/host/window_names.h"
#include "platform/shared/user_defaults.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/shared/user_defaults.h"
#include "workspaces/display_geometry.h"
#include "workspaces/workspace_preview.h"
#include "x11/x11_hints_recording.h"
#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_tray.h"
#include "x11/x11_world.h"

namespace qv::x11test {
namespace {

// The layout editor on the toolkit's host, as the program makes it.
std::shared_ptr<CustomLayoutEditorWindow> makeEditor(RunLoop& loop, const PlatformServices& services,
                                                     qt::TopLevelPanelFactory& panels, CustomLayoutStore& store) {
    CustomLayoutEditorWindow::Services s;
    s.runLoop = &loop;
    s.screens = services.screens;
    s.store = &store;
    s.panels = &panels;
    s.monitors = services.appEventMonitors;
    return CustomLayoutEditorWindow::create(s);
}

// The tour's kind of window: it takes the keyboard, activates the program, and sits at the level of
// ordinary windows.
PanelStyle tourStyle() {
    PanelStyle style;
    style.canBecomeKey = true;
    style.nonActivating = false;
    style.ignoresMouseEvents = false;
    style.level = 0;
    style.title = "Tour";
    return style;
}

std::string rectText(const std::optional<Rect>& r) {
    if (!r) return "nowhere";
    return std::to_string(int(r->minX())) + ", " + std::to_string(int(r->minY())) + ", " +
           std::to_string(int(r->width())) + " x " + std::to_string(int(r->height()));
}

// The window's normal hints as a manager reads them, for the failure's message.
std::string hintsText(const xcb_size_hints_t& h) {
    std::string out = "flags " + std::to_string(h.flags);
    if (h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE)
        out += ", min " + std::to_string(h.min_width) + " x " + std::to_string(h.min_height);
    if (h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE)
        out += ", max " + std::to_string(h.max_width) + " x " + std::to_string(h.max_height);
    if (h.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC)
        out += ", increments " + std::to_string(h.width_inc) + " x " + std::to_string(h.height_inc);
    if (h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE)
        out += ", base " + std::to_string(h.base_width) + " x " + std::to_string(h.base_height);
    return out;
}

// An X server and a toolkit application of the test's own, with the program's desktop on them.
class OwnWindowsOnServer : protected ToolkitDesktop {
protected:
    // What went wrong; empty on success.
    std::string start(WindowManager manager, const ToolkitSetup& setup = {}) {
        std::string error;
        toolkit_ = std::make_unique<ToolkitOnServer>(error, true, manager, setup);
        if (!error.empty()) return error;
        if (!toolkit_->ready()) return "the toolkit did not start";
        text_ = std::make_unique<SuiteText>();
        return openDesktop(toolkit_->display());
    }
    void stop() {
        closeDesktop();
        text_.reset();
        toolkit_.reset();
    }
    // A screen frame (the displays' points) in the server's pixels, where the program's windows land.
    Rect axFrame(const Rect& screenFrame) const {
        const Rect points = ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(screenFrame)).rect;
        return desktop_ ? desktop_->devicePixelsOf(points) : points;
    }
    // Where the server shows the status item's menu of three entries: it is closed as soon as it shows.
    Rect shownMenuFrame(qt::TopLevelStatusItem& item) {
        Rect shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* menu = QApplication::activePopupWidget();
            if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed()) return;
            if (const auto f = probe_->frame(static_cast<xcb_window_t>(menu->winId()))) shown = *f;
            menu->close();
        });
        poll.start(20);
        item.popUpMenu(menuOf({"One", "Two", "Three"}));
        return shown;
    }

    // Whether the hints name the frame's size as their least and their most.
    static bool sizeOnly(const xcb_size_hints_t& h, const Rect& frame) {
        return (h.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && (h.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) &&
               h.min_width == frame.width() && h.min_height == frame.height() && h.max_width == frame.width() &&
               h.max_height == frame.height();
    }
    // A window of the program's, as it is watched: whether the toolkit fixed its size, and how often it maps it.
    struct Watched {
        const char* name;
        QWidget* widget;
        bool fixedSize;
        int maps;
    };
    // Every value of the window's hints a manager may read among the recorded steps: the one in place as
    // the window is mapped and each one written while it shows. None has a base below zero; a window of a
    // fixed size has that size, the one it shows at now, as its least and its most; and the last, the
    // program's own, says its size and no other.
    void expectReadableHints(const Watched& w, const std::vector<HintsRecording::Step>& steps) {
        SCOPED_TRACE(w.name);
        const auto window = static_cast<xcb_window_t>(w.widget->winId());
        const auto frame = probe_->frame(window);
        ASSERT_TRUE(frame);
        const auto check = [&](const xcb_size_hints_t& h, const std::string& when) {
            EXPECT_FALSE((h.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) && (h.base_width < 0 || h.base_height < 0))
                << when << ": " << hintsText(h);
            if (w.fixedSize) {
                EXPECT_TRUE(sizeOnly(h, *frame))
                    << when << ": " << hintsText(h) << "; the window is " << rectText(frame);
            }
        };
        std::optional<xcb_size_hints_t> current;
        bool mapped = false;
        int maps = 0;
        for (const HintsRecording::Step& step : steps) {
            if (step.window != window) continue;
            switch (step.kind) {
                case HintsRecording::Step::Kind::hints:
                    current = step.hints;
                    if (mapped) check(step.hints, "written as it shows");
                    break;
                case HintsRecording::Step::Kind::map:
                    mapped = true;
                    ++maps;
                    ASSERT_TRUE(current) << "mapped with no hints";
                    check(*current, "in place at map " + std::to_string(maps));
                    break;
                case HintsRecording::Step::Kind::unmap: mapped = false; break;
                case HintsRecording::Step::Kind::message:
                case HintsRecording::Step::Kind::focus: break;
            }
        }
        EXPECT_EQ(maps, w.maps);
        ASSERT_TRUE(current);
        EXPECT_TRUE(sizeOnly(*current, *frame) && !(current->flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) &&
                    !(current->flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE))
            << "the last: " << hintsText(*current);
    }
    // Records the program's requests as it shows the status item's own window (of a size fixed in the
    // toolkit's terms), a panel that takes the keys on the first monitor and the tour's window on the last,
    // each at its monitor's scale and of an odd size, as points at a scale often give, and shows the panel
    // again; then checks each window's hints as a manager may have read them.
    void expectNoMisreadSizeHints() {
        xcb_connection_t* toolkit = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        std::string error;
        HintsRecording recording(toolkit_->display(), xcb_get_setup(toolkit)->resource_id_base, error);
        ASSERT_EQ(error, "");

        qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications, nullptr,
                                  services_.ownWindows);
        auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
        ASSERT_NE(item.ownWindow(), nullptr);
        PanelStyle picker;
        picker.canBecomeKey = true;
        picker.nonActivating = true;
        picker.ignoresMouseEvents = false;
        picker.level = 3;
        picker.title = "Picker";
        QWidget pickerView, tourView;
        // The picker at its monitor's left, the tour at its right: on one monitor neither covers the other,
        // which would leave it unexposed.
        const auto open = [&](const PanelStyle& style, const ScreenRef& screen, QWidget& view, bool left) {
            auto panel = panels_->makePanel(style);
            const Rect v = screen->visibleFrame;
            panel->setContentScale(panels_->contentScaleAt(Point{v.midX(), v.midY()}));
            panel->setFrame(Rect(left ? v.minX() + 40 : v.maxX() - 40 - 481, v.midY() - 180, 481, 363));
            static_cast<qt::TopLevelPanel&>(*panel).setContentWidget(&view);
            panel->orderFront();
            return panel;
        };
        auto pickerPanel = open(picker, services_.screens->screens().front(), pickerView, true);
        auto tourPanel = open(tourStyle(), services_.screens->screens().back(), tourView, false);
        const Watched watched[] = {{"the status item's own window", item.ownWindow(), true, 1},
                                   {"the picker", static_cast<qt::TopLevelPanel&>(*pickerPanel).window(), false, 2},
                                   {"the tour", static_cast<qt::TopLevelPanel&>(*tourPanel).window(), false, 1}};
        // Each on the screen with the program's hints in place; what each shows, for a failure's message.
        std::string shown;
        const auto settled = [&](const Watched& w) {
            const auto window = static_cast<xcb_window_t>(w.widget->winId());
            xcb_connection_t* c = probe_->connection();
            xcb_size_hints_t hints{};
            const auto f = probe_->frame(window);
            const bool exposed = w.widget->windowHandle()->isExposed();
            const bool read =
                xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, window), &hints, nullptr);
            shown += std::string("; ") + w.name + (exposed ? " exposed" : " not exposed") + " at " + rectText(f) +
                     ", " + (read ? hintsText(hints) : "no hints");
            return exposed && f && read && sizeOnly(hints, *f);
        };
        const auto allSettled = [&] {
            shown.clear();
            bool all = true;
            for (const Watched& w : watched) all = settled(w) && all;
            return all;
        };
        ASSERT_TRUE(runUntil(allSettled, 10)) << "a window did not show with its hints" << shown;
        pickerPanel->orderOut();
        ASSERT_TRUE(runUntil([&] { return !watched[1].widget->windowHandle()->isExposed(); }, 10));
        pickerPanel->orderFront();
        ASSERT_TRUE(runUntil(allSettled, 10)) << "the picker did not show again with its hints" << shown;
        // Everything the program sent has reached the server.
        std::free(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
        const std::vector<HintsRecording::Step> steps = recording.finish(error);
        ASSERT_EQ(error, "");

        for (const Watched& w : watched) expectReadableHints(w, steps);
        pickerPanel->orderOut();
        tourPanel->orderOut();
        static_cast<qt::TopLevelPanel&>(*pickerPanel).setContentWidget(nullptr);
        static_cast<qt::TopLevelPanel&>(*tourPanel).setContentWidget(nullptr);
    }

    std::unique_ptr<ToolkitOnServer> toolkit_;
    std::unique_ptr<SuiteText> text_;
};

class X11OwnWindowsTest : public ::testing::TestWithParam<WindowManager>, protected OwnWindowsOnServer {
protected:
    void SetUp() override {
        ASSERT_EQ(start(GetParam()), "");
        services_.appEventMonitors->addLocalMonitor(eventMaskBit(EventType::keyDown), [this](const Event& e) {
            local_.push_back(e);
            return false;
        });
    }
    void TearDown() override { stop(); }

    std::vector<Event> local_;
};

// The status item's own window stands in the monitor's top right corner whatever the work area says: its
// own band changes the work area, and a window manager that answers a band by moving the area's edges
// (metacity) had it chase them for ever.
TEST_P(X11OwnWindowsTest, TheStatusItemsOwnWindowKeepsToTheMonitorsCornerAsTheWorkAreaRestsAndChanges) {
    // Its own window even where the manager keeps a tray (fluxbox's toolbar).
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications, nullptr,
                              services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    const xcb_window_t w = statusWindowInCorner(item);
    ASSERT_NE(w, 0u) << "the window is not in the corner";
    const Rect corner = kStatusCorner;
    // The work area as the program last heard of it, compared over a while in which nothing else happens.
    const auto workArea = [&] { return services_.screens->screens().front()->visibleFrame; };
    settle();
    const Rect before = workArea();
    const Rect server = probe_->workArea();
    settle(1.0);
    EXPECT_EQ(workArea(), before);
    EXPECT_EQ(probe_->workArea(), server) << "the work area moves on its own";
    EXPECT_EQ(probe_->frame(w), corner);
    EXPECT_EQ(axFrame(item.buttonScreenFrame()), corner);
    // Its band runs across the monitor as a menu bar does, under every manager: metacity took a
    // full-height strip as wide as the window off the work area's side instead.
    EXPECT_EQ(server, Rect(0, corner.maxY(), 1280, 800 - corner.maxY()));

    // A dock on the right edge and one along the top: the work area shrinks from both sides, and the window
    // and its band stay.
    const std::vector<uint32_t> strut = probe_->strut(w);
    probe_->createDock(Rect(1240, 0, 40, 800), {0, 40, 0, 0});
    probe_->createDock(Rect(0, 0, 1280, 20), {0, 0, 20, 0});
    ASSERT_TRUE(runUntil([&] {
        const Rect v = services_.screens->screens().front()->visibleFrame;
        return v.maxX() == 1240 && v.maxY() <= 780;
    })) << "the program never heard of the docks";
    settle();
    EXPECT_EQ(axFrame(item.buttonScreenFrame()), corner);
    EXPECT_EQ(probe_->frame(w), corner);
    EXPECT_EQ(probe_->strut(w), strut) << "its band moved";
}

// A pager's switch to another desktop leaves the status item's own window on the screen, and its band out of
// that desktop's work area: without a tray it is the only way to the program.
TEST_P(X11OwnWindowsTest, TheStatusItemsOwnWindowShowsOnEveryDesktop) {
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications, nullptr,
                              services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    const xcb_window_t w = statusWindowInCorner(item);
    ASSERT_NE(w, 0u) << "the window is not in the corner";
    const auto viewable = [&] {
        xcb_connection_t* c = probe_->connection();
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return shown;
    };
    probe_->setCurrentDesktop(1);
    ASSERT_TRUE(runUntil([&] { return probe_->currentDesktop() == 1; })) << "the manager did not switch desktops";
    EXPECT_TRUE(runUntil([&] { return viewable() && probe_->workArea().minY() == kStatusCorner.maxY(); }, 10))
        << (viewable() ? "shown" : "not shown") << " on the second desktop, whose work area begins at "
        << probe_->workArea().minY();
    EXPECT_EQ(probe_->cardinal(w, "_NET_WM_DESKTOP"), 0xFFFFFFFFu) << "not on every desktop";
}

// A tray at the bottom of the screen (icewm's default): the settings panel and the status menu open above
// the icon, wholly inside the work area, where the window manager leaves them.
TEST_P(X11OwnWindowsTest, FromATrayAtTheBottomThePanelAndTheMenuOpenAboveTheIconWithinTheWorkArea) {
    BottomTray tray(toolkit_->display(), Size{1280, 800});
    ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "the toolkit sees no tray";
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    const Rect icon = tray.iconFrame();
    ASSERT_TRUE(runUntil([&] { return tray.pump() && axFrame(item.buttonScreenFrame()) == icon; }))
        << "the icon is at " << axFrame(item.buttonScreenFrame()).minX() << ", "
        << axFrame(item.buttonScreenFrame()).minY();
    const Rect workArea(0, 0, 1280, 800 - BottomTray::kHeight);
    ASSERT_TRUE(runUntil([&] { return axFrame(services_.screens->screens().front()->visibleFrame) == workArea; }))
        << "the window manager left the tray's band in the work area";

    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::make_unique<TallCard>());
    settings.showPanel(item.buttonScreenFrame(), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    const Rect planned = axFrame(panel.frame());
    ASSERT_TRUE(workArea.contains(planned));
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed() && probe_->frame(w) == planned; }))
        << "the window manager moved the panel";
    settle();
    EXPECT_EQ(probe_->frame(w), planned);
    // On the tray's top, tall, and across the icon.
    EXPECT_EQ(planned.maxY(), icon.minY() - (BottomTray::kHeight - BottomTray::kIconSide) / 2);
    EXPECT_EQ(planned.maxY(), workArea.maxY());
    EXPECT_GT(planned.height(), 600);
    EXPECT_LE(planned.minX(), icon.midX());
    EXPECT_GE(planned.maxX(), icon.midX());
    settings.hidePanel(false);

    // The status menu, as the toolkit shows it.
    const Rect menuFrame = shownMenuFrame(item);
    ASSERT_FALSE(menuFrame.isEmpty()) << "the menu never showed";
    EXPECT_TRUE(workArea.contains(menuFrame)) << menuFrame.minX() << ", " << menuFrame.minY();
    EXPECT_EQ(menuFrame.maxY(), workArea.maxY());
    EXPECT_EQ(menuFrame.maxX(), workArea.maxX()) << "lined up with the icon, then pushed inside";
    bar.reset();
}

// The layout picker's kind of panel: shown over another program's focused window, it stays on the screen
// and Escape reaches the program.
TEST_P(X11OwnWindowsTest, APanelThatHoldsTheKeysShowsStaysAndTakesEscape) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
    PanelStyle style;
    style.canBecomeKey = true;
    style.nonActivating = true;
    style.ignoresMouseEvents = false;
    style.title = "Layout Picker";
    panel_ = panels_->makePanel(style);
    panel_->setFrame(ScreenSpace::of(*services_.screens).toScreen(AXRect(Rect(480, 240, 320, 320))).rect);
    panel_->orderFront();
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    ASSERT_TRUE(
        runUntil([&] { return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed(); }));
    settle();
    EXPECT_TRUE(panel.window()->windowHandle()->isExposed()) << "the panel left the screen";
    probe_->key(9, true);  // Escape
    probe_->key(9, false);
    EXPECT_TRUE(runUntil([&] {
        return std::any_of(local_.begin(), local_.end(), [](const Event& e) { return e.keyCode == keycodes::kEscape; });
    })) << "Escape went elsewhere";
}

// The tour's kind of window sits at the level of ordinary windows: a window the user brings forward comes
// in front of it, rather than being tiled or centred out of sight beneath it.
TEST_P(X11OwnWindowsTest, AWindowAtTheOrdinaryLevelGoesBehindAnotherProgramsWindowBroughtForward) {
    panel_ = panels_->makePanel(tourStyle());
    panel_->setFrame(ScreenSpace::of(*services_.screens).toScreen(AXRect(Rect(320, 160, 640, 480))).rect);
    panel_->orderFront();
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    const auto tour = static_cast<xcb_window_t>(panel.window()->winId());
    // The server's own stacking, bottom to top, of the windows the manager framed them in (jwm lists its
    // clients' stacking the other way round).
    xcb_connection_t* c = probe_->connection();
    const auto children = [&](xcb_window_t w) {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
        if (!t) return std::make_pair(xcb_window_t(0), out);
        const xcb_window_t* v = xcb_query_tree_children(t);
        out.assign(v, v + xcb_query_tree_children_length(t));
        const xcb_window_t parent = t->parent;
        free(t);
        return std::make_pair(parent, out);
    };
    const auto stackedAt = [&](xcb_window_t w) -> ptrdiff_t {
        for (xcb_window_t parent = children(w).first; parent && parent != probe_->root(); parent = children(w).first)
            w = parent;
        const auto top = children(probe_->root()).second;
        // Not among the root's children: below everything, so that no order of it passes.
        const auto at = std::find(top.begin(), top.end(), w);
        return at == top.end() ? ptrdiff_t(-1) : at - top.begin();
    };
    const auto managed = [&](xcb_window_t w) {
        const auto list = probe_->clients();
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed() && managed(tour); }))
        << "the window was not shown";
    const xcb_window_t other = probe_->createWindow(Rect(400, 250, 300, 200), "Other", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return managed(other); })) << "the other window was not managed";
    probe_->activate(other);
    EXPECT_TRUE(runUntil([&] { return probe_->activeWindow() == other && stackedAt(other) > stackedAt(tour); }, 10))
        << "the window stays in front of the one brought forward";
}

// A tab bar's kind of overlay, ordered below another program's window, never lies over a window raised in
// front of that window, and comes back over it with the window: each manager raises differently (jwm
// restacks all its frames in one go, each under the one before). metacity is left out: it keeps every
// override-redirect window above the windows it manages, whatever the program asks.
TEST_P(X11OwnWindowsTest, AnOverlayOrderedBelowAWindowStaysUnderItAsWindowsAreRaised) {
    if (GetParam() == WindowManager::metacity) GTEST_SKIP() << "metacity stacks override-redirect windows itself";
    const xcb_window_t other = probe_->createWindow(Rect(300, 200, 300, 200), "Other", std::nullopt, std::nullopt);
    // Over the overlay's right half (the overlay spans 300 to 600 at 170 to 200).
    const xcb_window_t third = probe_->createWindow(Rect(450, 150, 300, 200), "Third", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] {
        const auto a = probe_->frame(other), b = probe_->frame(third);
        return a && b && a->height() > 200 && b->height() > 200;
    })) << "the windows were not framed";
    xcb_connection_t* c = probe_->connection();
    const auto place = [&](xcb_window_t w) {
        const auto order = rootChildren(c, probe_->root());
        const auto i = std::find(order.begin(), order.end(), topLevelOf(c, probe_->root(), w));
        return i == order.end() ? -1L : static_cast<long>(i - order.begin());
    };
    const auto raise = [&](xcb_window_t w, xcb_window_t over) {
        probe_->activate(w);
        return runUntil([&] { return place(w) > place(over); });
    };
    ASSERT_TRUE(raise(other, third));
    panel_ = panels_->makePanel(PanelStyle{});
    panel_->setFrame(ScreenSpace::of(*services_.screens).toScreen(AXRect(Rect(300, 170, 300, 30))).rect);
    panel_->orderBelow(other);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    ASSERT_TRUE(
        runUntil([&] { return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed(); }));
    const auto own = static_cast<xcb_window_t>(panel.window()->winId());
    const auto justBelowOther = [&] { return place(own) >= 0 && place(own) + 1 == place(other); };
    EXPECT_TRUE(runUntil(justBelowOther)) << "the overlay is not just below the window";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(raise(third, other));
        EXPECT_TRUE(runUntil([&] { return place(own) >= 0 && place(own) < place(third); }))
            << "the overlay lies over the window in front of its window";
        ASSERT_TRUE(raise(other, third));
        EXPECT_TRUE(runUntil(justBelowOther)) << "the overlay did not come back with its window";
    }
}

// A compositing manager may draw a window it does not manage over every window it does, whatever the server's
// order (KWin draws a tab group's bar over a window raised over the group, and over the layout editor), and
// metacity stacks such windows over its own. A tab bar's kind of overlay, ordered below a window, leaves out of
// its shape where the windows stacked over that one lie, and only there: it shows under them in any case.
TEST_P(X11OwnWindowsTest, AnOverlayOrderedBelowAWindowLeavesOutWhereTheWindowsStackedOverThatOneLie) {
    const xcb_window_t other = probe_->createWindow(Rect(300, 200, 300, 200), "Other", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(other) && probe_->frame(other)->height() > 200; }));
    panel_ = panels_->makePanel(PanelStyle{});
    panel_->setFrame(ScreenSpace::of(*services_.screens).toScreen(AXRect(Rect(300, 170, 300, 30))).rect);
    panel_->orderBelow(other);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    xcb_connection_t* c = probe_->connection();
    // Points near the overlay's two ends, in its own coordinates (it spans 300 to 600 at 170 to 200).
    const std::vector<Point> ends = {{20, 15}, {280, 15}};
    const auto shows = [&](const std::vector<bool>& expected) {
        return runUntil([&] {
            const QWindow* handle = panel.window()->windowHandle();
            return handle && handle->isExposed() &&
                   inBoundingShape(c, static_cast<xcb_window_t>(panel.window()->winId()), ends) == expected;
        });
    };
    ASSERT_TRUE(shows({true, true})) << "the overlay does not show whole";
    // Over the overlay's right half, and wider than it.
    const xcb_window_t third = probe_->createWindow(Rect(450, 150, 400, 200), "Third", std::nullopt, std::nullopt);
    ASSERT_TRUE(runUntil([&] { return probe_->frame(third) && liesOver(c, probe_->root(), third, other); }));
    EXPECT_TRUE(shows({true, false})) << "the overlay shows where a window stacked over its window lies";
    probe_->activate(other);
    ASSERT_TRUE(runUntil([&] { return liesOver(c, probe_->root(), other, third); }));
    EXPECT_TRUE(shows({true, true})) << "the overlay leaves out a window stacked under its window";
    // Over all of it, as the layout editor is.
    probe_->moveWindow(third, Point{250, 120});
    probe_->activate(third);
    ASSERT_TRUE(runUntil([&] {
        const auto f = probe_->frame(third);
        return f && f->minX() < 300 && f->minY() < 170 && liesOver(c, probe_->root(), third, other);
    })) << "the third window did not come over the overlay";
    EXPECT_TRUE(shows({false, false})) << "the overlay shows over a window that covers it";
    // At the front of every window again, it leaves nothing out.
    panel.orderFront();
    EXPECT_TRUE(shows({true, true})) << "the overlay at the front leaves windows out";
}

// An on-screen keyboard's window never takes the keyboard; its keys type into the window that has it. The
// layout editor over its whole monitor leaves such a window showing, whether the keyboard sits among ordinary
// windows or keeps itself above them, whatever the manager does with the editor's stacking (brought forward,
// as a click on it does) and wherever the keyboard is moved; a window that takes the keyboard is no such
// window, and with the keyboard gone the editor is whole again.
TEST_P(X11OwnWindowsTest, TheLayoutEditorLeavesAWindowThatNeverTakesTheKeyboardShowing) {
    xcb_connection_t* c = probe_->connection();
    const auto managed = [&](xcb_window_t w) {
        const auto list = probe_->clients();
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    const xcb_window_t ordinary = probe_->createWindow(Rect(300, 150, 300, 200), "Ordinary", Probe::Kind{});
    ASSERT_TRUE(runUntil([&] { return managed(ordinary); })) << "the ordinary window was not managed";
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    for (const bool keyboardKeepsAbove : {false, true}) {
        SCOPED_TRACE(keyboardKeepsAbove ? "a keyboard kept above ordinary windows"
                                        : "a keyboard among ordinary windows");
        const xcb_window_t keyboard =
            probe_->createWindow(Rect(200, 480, 600, 180), "Keyboard", Probe::Kind{.declinesInput = true});
        ASSERT_TRUE(runUntil([&] { return managed(keyboard) && probe_->frame(keyboard); }))
            << "the keyboard's window was not managed";
        if (keyboardKeepsAbove) probe_->changeState(keyboard, true, "_NET_WM_STATE_ABOVE");

        auto editor = makeEditor(loop_, services_, *panels_, store);
        editor->present(std::nullopt, services_.screens->screens().front());
        auto& panel = static_cast<qt::TopLevelPanel&>(*editor->panel());
        const auto editorWindow = static_cast<xcb_window_t>(panel.window()->winId());
        ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed() && managed(editorWindow); }))
            << "the editor was not shown";
        const Rect editorFrame = axFrame(panel.frame());
        // Points of the screen, each as the editor's window has it (its shape counts from its corner).
        const auto shows = [&](std::vector<Point> screenPoints) {
            for (Point& p : screenPoints) p = Point{p.x - editorFrame.minX(), p.y - editorFrame.minY()};
            return inBoundingShape(c, editorWindow, screenPoints);
        };
        const auto middleOf = [&](xcb_window_t w) {
            const Rect f = *probe_->frame(w);
            return Point{f.midX(), f.midY()};
        };
        const Point away{editorFrame.minX() + 40, editorFrame.maxY() - 20};  // no window there
        ASSERT_TRUE(editorFrame.contains(middleOf(keyboard))) << "the editor does not reach the keyboard";
        std::vector<bool> in;
        const auto leavesOutTheKeyboard = [&] {
            in = shows({middleOf(keyboard), middleOf(ordinary), away});
            return !in[0] && in[1] && in[2];
        };
        EXPECT_TRUE(runUntil(leavesOutTheKeyboard, 10))
            << "over the keyboard " << in[0] << ", over the ordinary window " << in[1] << ", elsewhere " << in[2];
        // Brought forward, as a click on it does.
        probe_->activate(editorWindow);
        EXPECT_TRUE(runUntil([&] { return probe_->activeWindow() == editorWindow; }, 10))
            << "the editor was not activated";
        EXPECT_TRUE(runUntil(leavesOutTheKeyboard, 10)) << "the editor brought forward covers the keyboard";
        // Moved, it leaves its old place covered again.
        const Point before = middleOf(keyboard);
        probe_->moveWindow(keyboard,
                           Point{probe_->frame(keyboard)->minX() + 250, probe_->frame(keyboard)->minY() - 200});
        ASSERT_TRUE(runUntil([&] { return middleOf(keyboard).x > before.x + 200; })) << "the keyboard did not move";
        EXPECT_TRUE(runUntil(
            [&] {
                in = shows({middleOf(keyboard), Point{before.x - 250, before.y + 60}});
                return !in[0] && in[1];
            },
            10))
            << "over the moved keyboard " << in[0] << ", over its old place " << in[1];

        xcb_destroy_window(c, keyboard);
        probe_->sync();
        EXPECT_TRUE(runUntil(
            [&] {
                in = shows({before, away});
                return in[0] && in[1];
            },
            10))
            << "the editor is not whole once the keyboard is gone";
        editor->close();
        loop_.runDue();
        ASSERT_TRUE(runUntil([&] { return !managed(editorWindow); }));
    }
}

// An on-screen keyboard over the layout editor's toolbar: the editor leaves the keyboard showing, and the
// toolbar (the name field typed into from that keyboard, Save, Cancel) shows clear of it, above it, at the
// least distance from its place; with the keyboard gone the toolbar is back at the bottom.
TEST_P(X11OwnWindowsTest, TheLayoutEditorsToolbarShowsClearOfAnOnScreenKeyboardOverIt) {
    xcb_connection_t* c = probe_->connection();
    const auto managed = [&](xcb_window_t w) {
        const auto list = probe_->clients();
        return std::find(list.begin(), list.end(), w) != list.end();
    };
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    auto editor = makeEditor(loop_, services_, *panels_, store);
    editor->present(std::nullopt, services_.screens->screens().front());
    auto& panel = static_cast<qt::TopLevelPanel&>(*editor->panel());
    const auto editorWindow = static_cast<xcb_window_t>(panel.window()->winId());
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed() && managed(editorWindow); }))
        << "the editor was not shown";
    const Rect editorFrame = axFrame(panel.frame());
    const double scale = panel.contentScale();
    const auto onScreen = [&](const Rect& r) {
        return Rect(editorFrame.minX() + r.minX() * scale, editorFrame.minY() + r.minY() * scale, r.width() * scale,
                    r.height() * scale);
    };
    const Rect atBottom = onScreen(editor->toolbarFrame());
    // Across the editor's lower part, the toolbar's place among it.
    const Rect keys(editorFrame.minX() + 60, atBottom.minY() - 120, editorFrame.width() - 120,
                    editorFrame.maxY() - atBottom.minY() + 100);
    const xcb_window_t keyboard = probe_->createWindow(keys, "Keyboard", Probe::Kind{.declinesInput = true});
    ASSERT_TRUE(runUntil([&] { return managed(keyboard) && probe_->frame(keyboard); }))
        << "the keyboard was not managed";
    ASSERT_TRUE(probe_->frame(keyboard)->intersects(atBottom))
        << "the keyboard is at " << rectText(probe_->frame(keyboard));

    Rect toolbar, name;
    const auto clearOfTheKeyboard = [&] {
        toolbar = onScreen(editor->toolbarFrame());
        name = onScreen(editor->layout().name);
        const Rect k = *probe_->frame(keyboard);
        return !toolbar.intersects(k) && editorFrame.contains(toolbar) && toolbar.maxY() <= k.minY();
    };
    EXPECT_TRUE(runUntil(clearOfTheKeyboard, 10))
        << "the toolbar at " << rectText(toolbar) << ", the keyboard at " << rectText(probe_->frame(keyboard));
    EXPECT_TRUE(toolbar.contains(name));

    xcb_destroy_window(c, keyboard);
    probe_->sync();
    EXPECT_TRUE(runUntil([&] { return onScreen(editor->toolbarFrame()) == atBottom; }, 10))
        << "the toolbar stays at " << rectText(onScreen(editor->toolbarFrame()));
    editor->close();
    loop_.runDue();
    ASSERT_TRUE(runUntil([&] { return !managed(editorWindow); }));
}

// The layout editor takes its keys the same whether it opened over another program's window, holding the
// keyboard while that window keeps the focus, or with the focus of its own (opened from the settings panel,
// the program active): Tab and Shift-Tab go through the slots and the name field in the editor's order, the
// field types, the arrows nudge the selected slot, and a screen reader is told the same control focused at
// each step.
TEST_P(X11OwnWindowsTest, TheLayoutEditorTakesItsKeysAlikeWhetherItHoldsTheKeyboardOrHasTheFocus) {
    const xcb_window_t other = probe_->createWindow(Rect(600, 300, 300, 200), "Other", std::nullopt, std::nullopt);
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    // The program's application on the toolkit's host: a key window takes the focus, activating raises it.
    qt::QtApplication application;
    application.onKeyWindowChanged = [this](uint32_t number) { panels_->makeKeyWindow(number); };
    application.onActivate = [this] { panels_->activate(); };
    // Keys as the keyboard sends them: Tab, Q, Right (Shift held for Shift-Tab).
    constexpr uint8_t kTab = 23, kQ = 24, kRight = 114, kShift = 50;
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "opened with the focus" : "opened holding the keyboard over another program");
        probe_->activate(other);
        ASSERT_TRUE(runUntil([&] { return probe_->activeWindow() == other; }));
        CustomLayoutEditorWindow::Services s;
        s.runLoop = &loop_;
        s.screens = services_.screens;
        s.store = &store;
        s.panels = panels_.get();
        s.monitors = services_.appEventMonitors;
        if (focused) s.application = &application;
        auto editor = CustomLayoutEditorWindow::create(s);
        CustomLayout layout;
        layout.id = Uuid::random();
        layout.name = "Two";
        layout.slots = {Rect(0.1, 0.1, 0.3, 0.5), Rect(0.6, 0.1, 0.3, 0.5)};
        editor->present(layout, services_.screens->screens().front());
        auto& panel = static_cast<qt::TopLevelPanel&>(*editor->panel());
        const auto editorWindow = static_cast<xcb_window_t>(panel.window()->winId());
        ASSERT_TRUE(runUntil([&] {
            return panel.window()->windowHandle()->isExposed() && panel.window()->isActiveWindow() &&
                   (focused ? probe_->activeWindow() == editorWindow : panels_->holdsKeyboard());
        })) << "the editor did not take the keyboard";
        // Holding the keyboard, the editor leaves the other window the focus under openbox, metacity and jwm;
        // icewm and fluxbox give a window that maps the focus of their own accord.
        // The names of the elements of the editor's window told focused now.
        const auto focusedElements = [&panel] {
            std::vector<QAccessibleInterface*> all;
            qt::accessibleDescendants(QAccessible::queryAccessibleInterface(panel.window()), all);
            std::vector<std::string> names;
            for (QAccessibleInterface* e : all)
                if (e->state().focused) names.push_back(e->text(QAccessible::Name).toStdString());
            return names;
        };

        SlotCanvas& canvas = *editor->canvas();
        const auto press = [&](uint8_t code, bool shift = false) {
            return [&, code, shift] {
                if (shift) probe_->key(kShift, true);
                probe_->key(code, true);
                probe_->key(code, false);
                if (shift) probe_->key(kShift, false);
            };
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            std::optional<int64_t> slot;  // the slot selected after it
            bool field;                   // whether the toolbar has the keyboard after it
            std::string name;
            std::vector<std::string> focused;  // the elements told focused after it
        };
        const Step steps[] = {
            {"Tab: the first slot", press(kTab), 0, false, "Two", {"Slot 1"}},
            {"Tab: the second slot", press(kTab), 1, false, "Two", {"Slot 2"}},
            {"Tab past the slots: the name field, its name selected",
             press(kTab),
             std::nullopt,
             true,
             "Two",
             {"Layout name"}},
            {"Q types over the name", press(kQ), std::nullopt, true, "q", {"Layout name"}},
            // Undo and Redo have nothing to do, and Tab passes them by.
            {"Tab from the field: the first button that acts", press(kTab), std::nullopt, true, "q", {"Clear All"}},
            {"Tab: the next button", press(kTab), std::nullopt, true, "q", {"Cancel"}},
            {"Tab: the last button", press(kTab), std::nullopt, true, "q", {"Save Changes"}},
            {"Tab past the toolbar: the first slot", press(kTab), 0, false, "q", {"Slot 1"}},
            {"Shift-Tab: back past the first slot to the last button",
             press(kTab, true),
             std::nullopt,
             true,
             "q",
             {"Save Changes"}},
            {"Shift-Tab back through the buttons", press(kTab, true), std::nullopt, true, "q", {"Cancel"}},
            {"Shift-Tab to the first button that acts", press(kTab, true), std::nullopt, true, "q", {"Clear All"}},
            {"Shift-Tab: the field", press(kTab, true), std::nullopt, true, "q", {"Layout name"}},
            {"Shift-Tab from the field: the last slot", press(kTab, true), 1, false, "q", {"Slot 2"}},
        };
        for (const Step& step : steps) {
            step.act();
            const bool reached = runUntil(
                [&] {
                    // Within the toolbar only the element told focused shows where the key went.
                    return canvas.selectedIndex() == step.slot && editor->toolbarHasKeyboard() == step.field &&
                           editor->currentName() == step.name && focusedElements() == step.focused;
                },
                5);
            EXPECT_TRUE(reached) << step.what << ": slot " << canvas.selectedIndex().value_or(-1) << ", field "
                                 << editor->toolbarHasKeyboard() << ", name " << editor->currentName();
            EXPECT_EQ(focusedElements(), step.focused) << step.what;
        }
        // → nudges the selected slot a percent of the canvas to the right.
        const Rect before = canvas.slots()[1];
        press(kRight)();
        EXPECT_TRUE(runUntil([&] { return canvas.slots()[1].minX() > before.minX(); }, 5))
            << "→ did not nudge the slot";
        EXPECT_NEAR(canvas.slots()[1].minX() - before.minX(), canvas.bounds().width() / 100, 1e-6);
        editor->close();
        loop_.runDue();
        ASSERT_TRUE(runUntil([&] { return !panels_->holdsKeyboard() && probe_->activeWindow() != editorWindow; }));
    }
}

// Saving a layout with no slot raises an alert in a window of its own, which takes the keyboard. Escape answers
// it as its one button would, and the keyboard goes back to the editor: its window has the server's focus again
// (a window manager gives a closing window's focus to whatever it likes, openbox to a window of its own), and
// the control that had it has it again, so the editor's next key reaches it.
TEST_P(X11OwnWindowsTest, TheLayoutEditorsAlertGoesByEscapeAndTheEditorKeepsTheKeyboard) {
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    qt::QtApplication application;
    application.onKeyWindowChanged = [this](uint32_t number) { panels_->makeKeyWindow(number); };
    application.onActivate = [this] { panels_->activate(); };
    qt::QtDialogs dialogs;
    CustomLayoutEditorWindow::Services s;
    s.runLoop = &loop_;
    s.screens = services_.screens;
    s.store = &store;
    s.panels = panels_.get();
    s.monitors = services_.appEventMonitors;
    s.application = &application;
    s.dialogs = &dialogs;
    auto editor = CustomLayoutEditorWindow::create(s);
    editor->present(std::nullopt, services_.screens->screens().front());
    auto& panel = static_cast<qt::TopLevelPanel&>(*editor->panel());
    const auto editorWindow = static_cast<xcb_window_t>(panel.window()->winId());
    // Where the server sends the keys: a window of the editor's (the toolkit's own or its frame's child).
    const auto serverFocusInEditor = [&] {
        xcb_connection_t* c = probe_->connection();
        xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = r ? r->focus : 0;
        std::free(r);
        return focus != 0 && topLevelOf(c, probe_->root(), focus) == topLevelOf(c, probe_->root(), editorWindow);
    };
    ASSERT_TRUE(runUntil([&] {
        return panel.window()->windowHandle()->isExposed() && panel.window()->isActiveWindow() && serverFocusInEditor();
    })) << "the editor did not take the keyboard";
    const auto nameHasKeyboard = [&] {
        return editor->panelContent() && editor->panelContent()->keyboard() == EditorPanelContent::Keyboard::name;
    };
    constexpr uint8_t kTab = 23, kEscape = 9, kControl = 37, kS = 39;
    // The desktop's Ctrl+S saves, as under `quorvane --x11`.
    const std::vector<EditingKey> savedKeys = EditingKeys::desktopKeys();
    qt::installToolkitEditingKeys();
    struct Restore {
        std::vector<EditingKey> keys;
        ~Restore() { EditingKeys::setDesktopKeys(keys); }
    } restore{savedKeys};
    // With no slot, Tab goes on to the toolbar's name field.
    probe_->key(kTab, true);
    probe_->key(kTab, false);
    ASSERT_TRUE(runUntil(nameHasKeyboard)) << "the name field did not take the keyboard";

    // What the program asks of the server and the window manager from here on, in order.
    xcb_connection_t* toolkit = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::string error;
    HintsRecording recording(toolkit_->display(), xcb_get_setup(toolkit)->resource_id_base, error);
    ASSERT_EQ(error, "");
    // The alert runs a loop of its own until answered: Escape goes once it has the keyboard.
    bool escaped = false;
    xcb_window_t alertWindow = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* alert = dialogs.shownAlert();
        if (escaped || !alert || !alert->isActiveWindow()) return;
        escaped = true;
        alertWindow = static_cast<xcb_window_t>(alert->winId());
        probe_->key(kEscape, true);
        probe_->key(kEscape, false);
    });
    answer.start(20);
    probe_->key(kControl, true);
    probe_->key(kS, true);
    probe_->key(kS, false);
    probe_->key(kControl, false);
    ASSERT_TRUE(runUntil([&] { return escaped; }))
        << "no alert took the keyboard: " << (dialogs.shownAlert() ? "one shows" : "none shows") << ", "
        << (editor->isAlertShowing() ? "the editor is asking" : "the editor asks nothing");
    ASSERT_TRUE(runUntil([&] { return !editor->isAlertShowing() && !dialogs.shownAlert(); }))
        << "Escape did not answer the alert";
    answer.stop();
    EXPECT_TRUE(editor->isPresenting());
    EXPECT_TRUE(runUntil([&] { return serverFocusInEditor() && panel.window()->isActiveWindow(); }))
        << "the editor's window did not get the keyboard back";
    // The editor asked for the keyboard back (of the window manager, or of the server for a window whose own
    // dialog has the focus) while the alert still showed: a window manager hands the focus of a window that
    // goes to a window of its choice (xfwm4: another program's, at times after it gave it to the editor), and
    // an alert that goes without the focus leaves it nothing to hand on.
    const std::vector<HintsRecording::Step> steps = recording.finish(error);
    ASSERT_EQ(error, "");
    const xcb_atom_t activate = serverAtom(probe_->connection(), "_NET_ACTIVE_WINDOW");
    std::optional<size_t> askedBack, alertGone;
    for (size_t i = 0; i < steps.size(); ++i) {
        const HintsRecording::Step& step = steps[i];
        if (step.kind == HintsRecording::Step::Kind::unmap && step.window == alertWindow && !alertGone) alertGone = i;
        const bool asks = (step.kind == HintsRecording::Step::Kind::message && step.messageType == activate) ||
                          step.kind == HintsRecording::Step::Kind::focus;
        if (asks && step.window == editorWindow && !askedBack) askedBack = i;
    }
    ASSERT_TRUE(alertGone) << "the alert's window was never unmapped";
    ASSERT_TRUE(askedBack) << "the editor never asked the window manager for the keyboard";
    EXPECT_LT(*askedBack, *alertGone) << "the editor asked for the keyboard only once the alert had gone";
    EXPECT_TRUE(nameHasKeyboard()) << "the name field lost the keyboard";
    // The editor's own keys reach it again: Escape closes it (nothing was changed).
    probe_->key(kEscape, true);
    probe_->key(kEscape, false);
    EXPECT_TRUE(runUntil([&] { return !editor->isPresenting(); })) << "Escape no longer reaches the editor";
    editor->close();
    loop_.runDue();
}

// fluxbox leaves a window out of its task bar only if the window says so as the manager takes it in: a panel
// the manager minimized, that the program put away and one click brought back, says so again.
TEST_P(X11OwnWindowsTest, APanelBroughtBackAfterTheManagerMinimizedItStaysOutOfTaskBars) {
    PanelStyle settings;  // the settings panel's kind
    settings.canBecomeKey = true;
    settings.nonActivating = true;
    settings.ignoresMouseEvents = false;
    settings.level = 101;
    settings.title = "Quorvane Settings";
    panel_ = panels_->makePanel(settings);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    QWidget view;
    panel.setContentWidget(&view);
    int closes = 0;
    panel_->onWindowSystemClose = [&] { ++closes; };
    panel_->setFrame(Rect(200, 200, 300, 240));
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    xcb_connection_t* c = probe_->connection();
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    };
    const xcb_atom_t state = atom("_NET_WM_STATE"), skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR"),
                     changeState = atom("WM_CHANGE_STATE");
    const auto atoms = [&](xcb_window_t of, xcb_atom_t property) {
        std::vector<xcb_atom_t> out;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, of, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (r) {
            const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    };
    const auto states = [&] { return atoms(w, state); };
    const auto has = [](const std::vector<xcb_atom_t>& list, xcb_atom_t a) {
        return std::ranges::find(list, a) != list.end();
    };
    // A state none of the program's windows asks and that moves nothing, among those the manager keeps:
    // openbox keeps no stickiness (a window on every desktop is its desktop's business there).
    const std::vector<xcb_atom_t> supported = atoms(probe_->root(), atom("_NET_SUPPORTED"));
    xcb_atom_t turned = atom("_NET_WM_STATE_STICKY");
    if (!has(supported, turned)) turned = atom("_NET_WM_STATE_DEMANDS_ATTENTION");
    ASSERT_TRUE(has(supported, turned)) << "the manager keeps neither stickiness nor a demand for attention";
    const auto toRoot = [&](xcb_atom_t type, std::array<uint32_t, 5> data) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = type;
        std::copy(data.begin(), data.end(), e.data.data32);
        xcb_send_event(c, 0, probe_->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        probe_->sync();
    };
    // What the manager believes of the window shows once it states the window's states itself: asked to turn
    // such a state over, fluxbox writes every state it holds.
    const auto managerLeavesItOut = [&] {
        const bool on = !has(states(), turned);
        toRoot(state, {on ? 1u : 0u, turned, 0, 1, 0});
        std::vector<xcb_atom_t> now;
        const bool told = runUntil(
            [&] {
                now = states();
                return has(now, turned) == on;
            },
            10);
        return told && has(now, skipTaskbar);
    };
    panel_->orderFront();
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed(); }, 10));
    EXPECT_TRUE(managerLeavesItOut()) << "the first time";
    // The manager minimizes it; the program puts it away.
    toRoot(changeState, {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
    ASSERT_TRUE(runUntil([&] { return !panel_->isVisible(); }, 10)) << "the manager did not minimize the panel";
    EXPECT_EQ(closes, 1);
    settle();
    // One click brings it back.
    panel_->orderFront();
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed(); }, 10));
    EXPECT_TRUE(managerLeavesItOut()) << "brought back";
    panel_->orderOut();
    panel.setContentWidget(nullptr);
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11OwnWindowsTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// At twice the scale (Xft.dpi 192, as a desktop's scaling leaves it), under each manager: each kind of the
// program's windows tells the manager its size and no other, and keeps it. The toolkit's own hints at that
// scale ask for increments of two from a base of minus two, which fluxbox honoured with windows 65534
// pixels square.
class X11TwiceScaledOwnWindowsTest : public ::testing::TestWithParam<WindowManager>, protected OwnWindowsOnServer {
protected:
    void SetUp() override {
        ToolkitSetup setup;
        setup.xftDpi = 192;
        ASSERT_EQ(start(GetParam(), setup), "");
        ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2);
    }
    void TearDown() override { stop(); }
};

TEST_P(X11TwiceScaledOwnWindowsTest, EachKindOfWindowSaysItsSizeAndNoOtherAndKeepsIt) {
    PanelStyle picker;  // the layout picker's and the settings panel's kind: above the others, takes keys
    picker.canBecomeKey = true;
    picker.nonActivating = true;
    picker.ignoresMouseEvents = false;
    picker.level = 3;
    picker.title = "Picker";
    PanelStyle overlay;  // out of the manager's hands
    overlay.canBecomeKey = false;
    overlay.ignoresMouseEvents = true;
    overlay.level = 3;
    struct Kind {
        const char* name;
        PanelStyle style;
    };
    const Kind kinds[] = {{"tour", tourStyle()}, {"picker", picker}, {"overlay", overlay}};
    const Rect v = services_.screens->screens().front()->visibleFrame;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto panel = panels_->makePanel(kind.style);
        panel->setContentScale(2);
        // An odd size, as points at a scale of two often give.
        const Size size{481, 363};
        panel->setFrame(Rect(v.midX() - 240, v.midY() - 180, size.width, size.height));
        auto& top = static_cast<qt::TopLevelPanel&>(*panel);
        QWidget view;
        top.setContentWidget(&view);
        panel->orderFront();
        const Rect planned = axFrame(panel->frame());
        const auto w = static_cast<xcb_window_t>(top.window()->winId());
        // Where it lands: the planned pixels, each edge rounded inward to the toolkit's units.
        const auto near = [](const Rect& a, const Rect& b) {
            return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 &&
                   std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
        };
        const auto there = [&] {
            const auto f = probe_->frame(w);
            return top.window()->windowHandle()->isExposed() && f && near(*f, planned);
        };
        // Its hints name the size it has, as its least and its most, and nothing else.
        xcb_size_hints_t hints{};
        const auto said = [&] {
            hints = {};
            xcb_connection_t* c = probe_->connection();
            const auto f = probe_->frame(w);
            return f && xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, w), &hints, nullptr) &&
                   (hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) && (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE) &&
                   hints.min_width == f->width() && hints.min_height == f->height() && hints.max_width == f->width() &&
                   hints.max_height == f->height() && !(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC) &&
                   (!(hints.flags & XCB_ICCCM_SIZE_HINT_BASE_SIZE) ||
                    (hints.base_width >= 0 && hints.base_height >= 0));
        };
        EXPECT_TRUE(runUntil([&] { return said() && there(); }, 10))
            << hintsText(hints) << "; the window is at " << rectText(probe_->frame(w)) << " instead of "
            << rectText(planned);
        // The manager has had its say: the window keeps its size, and the toolkit never had a larger one.
        settle();
        EXPECT_TRUE(there()) << "the window is at " << rectText(probe_->frame(w)) << " instead of "
                             << rectText(planned);
        const QSize kept = top.window()->size() * top.window()->devicePixelRatio();
        EXPECT_LE(std::abs(kept.width() - planned.width()), 1) << kept.width();
        EXPECT_LE(std::abs(kept.height() - planned.height()), 1) << kept.height();
        panel->orderOut();
        top.setContentWidget(nullptr);
    }
}

// A window the program puts at the top of the screen shows there, whatever frame the manager would give a
// window that asked for one: fluxbox framed the new window with its title bar first, found that reaching
// above the screen, and placed the window by its own rule instead (the tour, as tall as the screen at this
// scale, went from the middle to an edge).
TEST_P(X11TwiceScaledOwnWindowsTest, AWindowPutAtTheTopOfTheScreenShowsThere) {
    PanelStyle settings;  // the settings panel's and the editor's kind: above the others, takes keys
    settings.canBecomeKey = true;
    settings.ignoresMouseEvents = false;
    settings.level = 3;
    settings.title = "Settings";
    struct Kind {
        const char* name;
        PanelStyle style;
    };
    const Kind kinds[] = {{"tour", tourStyle()}, {"settings", settings}};
    const Rect v = services_.screens->screens().front()->visibleFrame;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto panel = panels_->makePanel(kind.style);
        panel->setContentScale(2);
        const Size size{360, 300};
        panel->setFrame(Rect(v.midX() - size.width / 2, v.maxY() - size.height, size.width, size.height));
        auto& top = static_cast<qt::TopLevelPanel&>(*panel);
        QWidget view;
        top.setContentWidget(&view);
        panel->orderFront();
        const Rect planned = axFrame(panel->frame());
        const Rect screen = axFrame(services_.screens->screens().front()->frame);
        // Nearer the screen's top than any title bar is tall.
        ASSERT_LT(planned.minY() - screen.minY(), 8) << rectText(planned);
        const auto w = static_cast<xcb_window_t>(top.window()->winId());
        const auto there = [&] {
            const auto f = probe_->frame(w);
            return top.window()->windowHandle()->isExposed() && f && std::abs(f->minX() - planned.minX()) <= 1 &&
                   std::abs(f->minY() - planned.minY()) <= 1;
        };
        EXPECT_TRUE(runUntil(there, 10)) << "the window is at " << rectText(probe_->frame(w)) << " instead of "
                                         << rectText(planned);
        settle();
        EXPECT_TRUE(there()) << "the window is at " << rectText(probe_->frame(w)) << " instead of "
                             << rectText(planned);
        panel->orderOut();
        top.setContentWidget(nullptr);
    }
}

// Under each manager, where the toolkit's hints at this scale once made fluxbox's windows 65534 pixels square.
TEST_P(X11TwiceScaledOwnWindowsTest, NoSizeHintsAnOwnWindowShowsWithCanBeMisread) { expectNoMisreadSizeHints(); }

// A manager that says it moved the status item's own window elsewhere (a synthetic ConfigureNotify, as the
// conventions have a manager tell a client of a move) has the program put it back in its corner. The toolkit
// writes its own hints as it places the window, asking at this scale for increments: the program's, its size
// and no other, are the last all the same.
TEST_P(X11TwiceScaledOwnWindowsTest, TheStatusItemsOwnWindowPutBackInItsCornerSaysItsSizeAndNoOther) {
    // A busy fluxbox may tell the toolkit of places the window never reaches until the program's few
    // corrections are spent, the toolkit then believing it 18 pixels above its corner: no set-up to start from.
    if (GetParam() == WindowManager::fluxbox) GTEST_SKIP() << "fluxbox may leave the toolkit's place wrong";
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications, nullptr,
                              services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    QWidget* own = item.ownWindow();
    ASSERT_NE(own, nullptr);
    const auto w = static_cast<xcb_window_t>(own->winId());
    xcb_connection_t* c = probe_->connection();
    xcb_size_hints_t hints{};
    const auto sizeOnly = [&] {
        hints = {};
        const auto f = probe_->frame(w);
        return f && xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, w), &hints, nullptr) &&
               OwnWindowsOnServer::sizeOnly(hints, *f) && !(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC);
    };
    // In its corner, where the toolkit believes it too (twice its units), with the program's hints.
    const auto settled = [&] {
        const auto f = probe_->frame(w);
        return own->windowHandle()->isExposed() && f && f->minX() == 2 * own->x() && f->minY() == 2 * own->y() &&
               sizeOnly();
    };
    ASSERT_TRUE(runUntil(settled, 10)) << hintsText(hints) << "; the window is at " << rectText(probe_->frame(w))
                                       << ", for the toolkit at " << own->x() << ", " << own->y();
    const QPoint corner = own->pos();

    // Where the toolkit believes the window, move by move.
    struct Moves : QObject {
        std::vector<QPoint> seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Move) seen.push_back(static_cast<QWidget*>(watched)->pos());
            return false;
        }
    } moves;
    own->installEventFilter(&moves);
    const auto geometry = probe_->frame(w);
    ASSERT_TRUE(geometry);
    xcb_configure_notify_event_t told{};
    told.response_type = XCB_CONFIGURE_NOTIFY;
    told.event = w;
    told.window = w;
    told.x = 400;
    told.y = 300;
    told.width = static_cast<uint16_t>(geometry->width());
    told.height = static_cast<uint16_t>(geometry->height());
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&told));
    probe_->sync();
    const auto putBack = [&] {
        const auto away = std::find_if(moves.seen.begin(), moves.seen.end(), [&](QPoint p) { return p != corner; });
        return away != moves.seen.end() && std::find(away, moves.seen.end(), corner) != moves.seen.end();
    };
    const auto seen = [&] {
        std::string out;
        for (const QPoint p : moves.seen) out += " " + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ";";
        return out;
    };
    ASSERT_TRUE(runUntil(putBack, 10)) << "the window was not put back at " << corner.x() << ", " << corner.y()
                                       << "; the toolkit saw it at" << seen();
    own->removeEventFilter(&moves);
    // Everything the program sent has reached the server.
    xcb_connection_t* toolkit = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(toolkit, xcb_get_input_focus(toolkit), nullptr));
    EXPECT_TRUE(sizeOnly()) << hintsText(hints) << "; the window is at " << rectText(probe_->frame(w));
}

INSTANTIATE_TEST_SUITE_P(EachManager, X11TwiceScaledOwnWindowsTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

// Where the C library's locale is not UTF-8 the toolkit writes a window's older name in the locale's terms:
// the program's windows still say theirs as their property's type has it, whatever the locale.
class X11WindowNameTest : public ::testing::Test, protected OwnWindowsOnServer {
protected:
    void SetUp() override {
        ASSERT_EQ(start(WindowManager::openbox), "");
        locale_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
    }
    void TearDown() override {
        std::setlocale(LC_ALL, locale_.c_str());
        stop();
    }
    // A text property of a window: its type's name and its bytes.
    std::pair<std::string, std::string> property(xcb_window_t w, const char* name) {
        xcb_connection_t* c = probe_->connection();
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = a ? a->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(a);
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_ATOM_ANY, 0, 4096), nullptr);
        std::pair<std::string, std::string> out;
        if (r && r->type != XCB_ATOM_NONE) {
            xcb_get_atom_name_reply_t* n = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, r->type), nullptr);
            if (n) out.first.assign(xcb_get_atom_name_name(n), static_cast<size_t>(xcb_get_atom_name_name_length(n)));
            std::free(n);
            out.second.assign(static_cast<const char*>(xcb_get_property_value(r)),
                              static_cast<size_t>(xcb_get_property_value_length(r)));
        }
        std::free(r);
        return out;
    }
    std::string locale_;
};

TEST_F(X11WindowNameTest, APanelsOlderNameIsLatin1TextOrUtf8TextAsItsTypeSaysUnderTheCLocale) {
    qt::WindowNames names;
    PanelStyle tour = tourStyle();
    tour.title = "Einführung";
    panel_ = panels_->makePanel(tour);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    QWidget view;
    panel.setContentWidget(&view);
    panel_->setFrame(Rect(200, 200, 300, 240));
    panel_->orderFront();
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    struct Case {
        std::string title;
        std::pair<std::string, std::string> wmName;
    };
    for (const Case& c : {Case{"Einführung", {"STRING", "Einf\xFChrung"}},
                          Case{"Café – Übersicht", {"UTF8_STRING", "Café – Übersicht"}},
                          Case{"Tour", {"STRING", "Tour"}}, Case{"Einführung", {"STRING", "Einf\xFChrung"}}}) {
        SCOPED_TRACE(c.title);
        panel_->setTitle(c.title);
        std::pair<std::string, std::string> wmName;
        EXPECT_TRUE(runUntil(
            [&] {
                wmName = property(w, "WM_NAME");
                return property(w, "_NET_WM_NAME").second == c.title && wmName == c.wmName;
            },
            5))
            << wmName.first << " \"" << wmName.second << "\"";
        EXPECT_EQ(property(w, "_NET_WM_NAME").first, "UTF8_STRING");
    }
    panel_->orderOut();
    panel.setContentWidget(nullptr);
}

// What the screen shows at a point of the server's pixels (as a compositing manager draws it, where one does):
// its red, green and blue.
std::optional<uint32_t> screenPixel(xcb_connection_t* c, xcb_window_t root, Point p) {
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(p.x),
                                          static_cast<int16_t>(p.y), 1, 1, ~0u),
                            nullptr);
    if (!image) return std::nullopt;
    uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(image), sizeof pixel);
    std::free(image);
    return pixel & 0xFFFFFF;
}

// The layout picker opened over the first screen with the screen's two halves chosen, its preview shown under
// its ring, both on the screen.
class PickerWithPreview {
public:
    PickerWithPreview(PlatformServices& services, RealTimeLoop& loop, qt::TopLevelPanelFactory& panels)
        : loop_(loop),
          layouts_(LayoutManager::Services{
              *services.accessibility, *services.windowServer, *services.screens, *services.workspace, store_, {}}),
          picker_(LayoutPickerManager::Services{settings_, store_, layouts_, *services.screens, loop, &panels,
                                                services.appEventMonitors, services.workspaceNotifications,
                                                services.workspace, std::nullopt, nullptr}) {
        settings_.setUnifiedFavorites(
            {FavoriteLayoutRef::builtin(WindowLayout::twoHorizontal), FavoriteLayoutRef::automatic()});
        picker_.toggle(Point{}, services.screens->screens().front(), true);
        opened_ = picker_.isVisible() && picker_.pickerPanel();
        if (opened_) picker_.selectItem(0);  // the screen's two halves
    }
    ~PickerWithPreview() {
        picker_.dismiss(false);
        loop_.runDue();
    }
    PickerWithPreview(const PickerWithPreview&) = delete;
    PickerWithPreview& operator=(const PickerWithPreview&) = delete;

    bool opened() const { return opened_; }
    // The preview and the ring are on the screen.
    bool shown() {
        return opened_ && picker_.previewPanel() && picker_.previewPanel()->window().isVisible() &&
               preview().window()->windowHandle()->isExposed() && ring().window()->windowHandle()->isExposed();
    }
    LayoutPickerManager& picker() { return picker_; }
    qt::TopLevelPanel& preview() { return static_cast<qt::TopLevelPanel&>(picker_.previewPanel()->window()); }
    qt::TopLevelPanel& ring() { return static_cast<qt::TopLevelPanel&>(picker_.pickerPanel()->window()); }
    xcb_window_t previewWindow() { return static_cast<xcb_window_t>(preview().window()->winId()); }
    xcb_window_t ringWindow() { return static_cast<xcb_window_t>(ring().window()->winId()); }
    // The left half's slot in the preview window's own coordinates (the panel counts from its bottom left),
    // its window `covered` in the server's pixels.
    Rect leftSlot(const Rect& covered) {
        const Rect f = picker_.previewPanel()->slots().at(0).frame;
        return Rect(f.minX(), covered.height() - f.maxY(), f.width(), f.height());
    }
    // In the server's pixels, from the preview's window `covered` and the ring's `ringFrame`: where the left
    // half's right outline crosses the ring's disc, off its middle mark, and the disc beside it over the half's
    // inside, which the preview leaves clear.
    std::pair<Point, Point> outlineAcrossTheRing(const Rect& covered, const Rect& ringFrame) {
        const Point crossing{covered.minX() + leftSlot(covered).maxX() - 2, ringFrame.midY() + 40};
        return {crossing, Point{crossing.x - 16, crossing.y}};
    }

private:
    RealTimeLoop& loop_;
    InMemoryUserDefaults defaults_;
    CustomLayoutStore store_{defaults_, [] { return 0.0; }};
    sim::SimLoginItems loginItems_;
    AppSettings settings_{defaults_, loginItems_, store_};
    LayoutManager layouts_;
    LayoutPickerManager picker_;
    bool opened_ = false;
};

// Without a compositing manager (the suite's managers run none), a workspace's preview over the screen
// hides nothing: its window shows only the slots' outlines and icons, the rest of the screen as it was, and
// lies under the settings panel it previews for.
class X11UncompositedPreviewTest : public ::testing::Test, protected OwnWindowsOnServer {
protected:
    void SetUp() override { ASSERT_EQ(start(WindowManager::openbox), ""); }
    void TearDown() override { stop(); }
};

TEST_F(X11UncompositedPreviewTest, AWorkspacesPreviewShowsItsOutlinesUnderThePanelItComesFrom) {
    ASSERT_FALSE(panels_->composited());
    PanelStyle settings;  // the settings panel's kind
    settings.canBecomeKey = true;
    settings.nonActivating = true;
    settings.ignoresMouseEvents = false;
    settings.level = 101;
    settings.title = "Settings";
    panel_ = panels_->makePanel(settings);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    // A solid card on its material, as the settings panel's: its window's shape is the whole of it.
    DrawCommand card;
    card.kind = DrawCommand::Kind::fillRoundedRect;
    card.rect = Rect(0, 0, 300, 240);
    card.color = Color::rgba(0.9, 0.9, 0.9, 1);
    panel_->setContent({card});
    panel_->setBackdrop(PanelBackdrop{card.rect, 12});
    // Over the slot's left outline, clear of its icon at the screen's middle.
    panel_->setFrame(Rect(2, 300, 300, 240));
    panel_->orderFront();
    const Rect panelFrame = axFrame(panel_->frame());
    const auto panelWindow = static_cast<xcb_window_t>(panel.window()->winId());
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle()->isExposed(); }, 10));

    workspaces::WorkspacePreviewManager::Services s;
    s.panels = panels_.get();
    s.runLoop = &loop_;
    s.screens = services_.screens;
    s.appIcon = [](const std::string&) -> std::optional<AppIcon> {
        AppIcon icon;
        icon.color = 0xFF3366CC;
        return icon;
    };
    s.dark = [] { return false; };
    workspaces::WorkspacePreviewManager preview(std::move(s));
    // One window over the whole screen: its slot lies over the settings panel.
    workspaces::Workspace workspace;
    workspace.id = Uuid::random();
    workspaces::WorkspaceWindowRecord record;
    record.bundleID = "org.example.editor";
    record.relativeFrame.width = 1;
    record.relativeFrame.height = 1;
    record.displayRole = workspaces::DisplayRole::primary();
    record.displayLogicalSize = {1280, 800};
    workspace.windows = {record};
    workspace.capturedTopology.displays = workspaces::topologyDescriptors(services_.screens->screens());
    preview.show(workspace);
    ASSERT_EQ(preview.panels().size(), 1u);
    Panel& shown = *preview.panels().begin()->second;
    auto& previewPanel = static_cast<qt::TopLevelPanel&>(shown);
    const auto w = static_cast<xcb_window_t>(previewPanel.window()->winId());
    const Rect covered = axFrame(shown.frame());
    ASSERT_TRUE(runUntil([&] { return previewPanel.window()->windowHandle()->isExposed(); }, 10));

    // Its window is shaped to the slot's outline and the app's icon at the slot's middle: the slot's inside
    // between the two, and the middle of the panel, are not in it; nor is the outline where the panel's
    // material lies over it (a manager may keep the preview's window over the panel's, as metacity does).
    const Point onOutline{8, panelFrame.minY() - 40 - covered.minY()};  // the slot's 3-point border, 6 points in
    const Point outlineUnderPanel{8, panelFrame.midY() - covered.minY()};
    const Point iconMiddle{covered.width() / 2, covered.height() / 2};
    const Point inside{covered.width() / 2 + 160,
                       covered.height() / 2};  // far from the border and the icon (48 points at most)
    const Point overPanel{panelFrame.midX() - covered.minX(), panelFrame.midY() - covered.minY()};
    ASSERT_TRUE(panelFrame.contains(Point{covered.minX() + outlineUnderPanel.x, covered.minY() + outlineUnderPanel.y}))
        << "the panel lies on no outline";
    ASSERT_GT(std::abs(overPanel.x - iconMiddle.x), 24) << "the panel's middle lies on the icon";
    std::vector<bool> in;
    EXPECT_TRUE(runUntil(
        [&] {
            in =
                inBoundingShape(probe_->connection(), w, {onOutline, iconMiddle, inside, overPanel, outlineUnderPanel});
            return in[0] && in[1] && !in[2] && !in[3] && !in[4];
        },
        10))
        << "outline " << in[0] << ", icon " << in[1] << ", inside " << in[2] << ", over the panel " << in[3]
        << ", outline under the panel " << in[4];
    // The settings panel lies over it.
    const auto above = [&] { return liesOver(probe_->connection(), probe_->root(), panelWindow, w); };
    EXPECT_TRUE(runUntil(above, 10)) << "the preview lies over the settings panel";
    preview.hide();
    panel_->orderOut();
}

// The layout picker's preview of a layout's slots, over the screen the picker opens on, hides nothing either:
// its window shows only the slots' outlines (no window over the whole screen shows its clear pixels, black
// here), and lies under the picker it previews for.
TEST_F(X11UncompositedPreviewTest, ThePickersPreviewShowsItsOutlinesUnderThePicker) {
    ASSERT_FALSE(panels_->composited());
    PickerWithPreview open(services_, loop_, *panels_);
    ASSERT_TRUE(open.opened()) << "the picker did not open";
    ASSERT_TRUE(runUntil([&] { return open.shown(); })) << "the picker and its preview did not show";
    const auto previewWindow = open.previewWindow();
    const auto ringWindow = open.ringWindow();
    const Rect covered = axFrame(open.preview().frame());
    const Rect ringFrame = axFrame(open.ring().frame());
    EXPECT_EQ(covered, axFrame(services_.screens->screens().front()->visibleFrame))
        << "the preview is not over its screen";
    ASSERT_EQ(open.picker().previewPanel()->slots().size(), 2u);
    const Rect left = open.leftSlot(covered);
    const Point onOutline{left.minX() + 1, left.midY() + 40};
    const Point inside{left.minX() + left.width() / 4, left.midY() + 40};
    const Point overPicker{ringFrame.minX() + 12 - covered.minX(), ringFrame.midY() - covered.minY()};
    ASSERT_TRUE(left.insetBy(12, 12).contains(overPicker)) << "the picker lies on no slot's inside";
    std::vector<bool> in;
    EXPECT_TRUE(runUntil(
        [&] {
            in = inBoundingShape(probe_->connection(), previewWindow, {onOutline, inside, overPicker});
            return in[0] && !in[1] && !in[2];
        },
        10))
        << "outline " << in[0] << ", inside " << in[1] << ", under the picker " << in[2];
    const auto pickerOver = [&] { return liesOver(probe_->connection(), probe_->root(), ringWindow, previewWindow); };
    EXPECT_TRUE(runUntil(pickerOver, 10)) << "the preview lies over the picker";
    // And the outline is solid: with nothing to blend it, a translucent pixel shows as its colour taken
    // towards black. The window keeps its pixels' transparency, so the outline's own pixels say it.
    xcb_connection_t* c = probe_->connection();
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, previewWindow), nullptr);
    ASSERT_NE(g, nullptr);
    const int depth = g->depth;
    std::free(g);
    ASSERT_EQ(depth, 32) << "the preview's window keeps no transparency of its own";
    uint32_t pixel = 0;
    const auto solidOutline = [&] {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, previewWindow, static_cast<int16_t>(left.minX()),
                          static_cast<int16_t>(onOutline.y), 1, 1, ~0u),
            nullptr);
        if (!image) return false;
        std::memcpy(&pixel, xcb_get_image_data(image), sizeof pixel);
        std::free(image);
        return (pixel >> 24) == 0xFF;
    };
    EXPECT_TRUE(runUntil(solidOutline, 10)) << "the outline's pixel is " << std::hex << pixel;
}

// Under a compositing manager the picker's preview blends over the whole screen, and the ring still lies over
// it: a manager that draws the server's order (xcompmgr) showed the preview's slots across the ring.
class X11CompositedPreviewTest : public X11UncompositedPreviewTest {};

TEST_F(X11CompositedPreviewTest, UnderACompositingManagerThePickersPreviewStillLiesUnderThePicker) {
    xcb_connection_t* c = probe_->connection();
    const xcb_window_t manager = takeCompositingSelection(c, probe_->root());
    probe_->sync();
    ASSERT_TRUE(runUntil([&] { return panels_->composited(); })) << "the program never heard of the compositor";
    {
        PickerWithPreview open(services_, loop_, *panels_);
        ASSERT_TRUE(open.opened()) << "the picker did not open";
        ASSERT_TRUE(runUntil([&] { return open.shown(); })) << "the picker and its preview did not show";
        const auto previewWindow = open.previewWindow();
        const auto ringWindow = open.ringWindow();
        // Blended, not cut to outlines: a slot's inside is the window's, and its pixels keep their transparency.
        const Rect covered = axFrame(open.preview().frame());
        ASSERT_EQ(open.picker().previewPanel()->slots().size(), 2u);
        const Rect left = open.leftSlot(covered);
        const Point inside{left.minX() + left.width() / 4, left.midY() + 40};
        EXPECT_TRUE(runUntil([&]() -> bool { return inBoundingShape(c, previewWindow, {inside})[0]; }, 10))
            << "the preview is cut to its outlines under a compositing manager";
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, previewWindow), nullptr);
        ASSERT_NE(g, nullptr);
        const int depth = g->depth;
        std::free(g);
        EXPECT_EQ(depth, 32) << "a compositing manager cannot blend the preview's window";
        const auto pickerOver = [&] { return liesOver(c, probe_->root(), ringWindow, previewWindow); };
        EXPECT_TRUE(runUntil(pickerOver, 10)) << "the preview lies over the picker";
        // A manager that draws the windows it does not frame over those it does (KWin) shows the preview over
        // the ring whatever the server's order: the preview holds nothing where the ring draws, and all the
        // rest of the screen still.
        const Rect ringFrame = axFrame(open.ring().frame());
        const Point underRing{ringFrame.midX() - covered.minX(), ringFrame.midY() + 40 - covered.minY()};
        const Point besideRing{ringFrame.minX() - 40 - covered.minX(), underRing.y};
        const Point ringCorner{ringFrame.minX() + 2 - covered.minX(), ringFrame.minY() + 2 - covered.minY()};
        std::vector<bool> in;
        EXPECT_TRUE(runUntil(
            [&] {
                in = inBoundingShape(c, previewWindow, {underRing, besideRing, ringCorner});
                return !in[0] && in[1] && in[2];
            },
            10))
            << "under the ring " << in[0] << ", beside it " << in[1] << ", at its window's clear corner " << in[2];
    }
    xcb_destroy_window(c, manager);
    probe_->sync();
}

// Where the preview's outlines cross the picker's ring, the screen shows the ring under every manager: metacity
// keeps the windows it does not frame (the preview's) over those it frames (the ring's) whatever the server's
// order, as KWin draws them composited.
TEST_P(X11OwnWindowsTest, ThePickersRingShowsOverItsPreviewsOutlines) {
    PickerWithPreview open(services_, loop_, *panels_);
    ASSERT_TRUE(open.opened()) << "the picker did not open";
    ASSERT_TRUE(runUntil([&] { return open.shown(); })) << "the picker and its preview did not show";
    ASSERT_EQ(open.picker().previewPanel()->slots().size(), 2u);
    const Rect covered = axFrame(open.preview().frame());
    const Rect ringFrame = axFrame(open.ring().frame());
    const auto [crossing, disc] = open.outlineAcrossTheRing(covered, ringFrame);
    ASSERT_LT(std::hypot(crossing.x - ringFrame.midX(), crossing.y - ringFrame.midY()), ringFrame.width() / 2 - 24)
        << "the outline does not cross the ring's disc";
    // The outline's pixels below the ring are the preview's, those across the ring not.
    const Point outline{crossing.x - covered.minX(), ringFrame.maxY() + 40 - covered.minY()};
    const Point underRing{crossing.x - covered.minX(), crossing.y - covered.minY()};
    xcb_connection_t* c = probe_->connection();
    std::vector<bool> in;
    EXPECT_TRUE(runUntil(
        [&] {
            in = inBoundingShape(c, open.previewWindow(), {outline, underRing});
            return in[0] && !in[1];
        },
        10))
        << "the outline below the ring " << in[0] << ", across it " << in[1];
    std::optional<uint32_t> atCrossing, onDisc;
    EXPECT_TRUE(runUntil(
        [&] {
            atCrossing = screenPixel(c, probe_->root(), crossing);
            onDisc = screenPixel(c, probe_->root(), disc);
            return atCrossing && onDisc && *atCrossing == *onDisc;
        },
        10))
        << "the screen shows " << std::hex << atCrossing.value_or(0) << " where the outline crosses the ring, "
        << onDisc.value_or(0) << " on the ring beside it";
}

// KWin composites the windows it does not frame (the preview's) over every window it frames (the ring's),
// whatever the server's order: the screen shows the ring where the preview's outline crosses it all the same.
class X11KWinPreviewTest : public ::testing::Test, protected OwnWindowsOnServer {
protected:
    void SetUp() override { ASSERT_EQ(start(WindowManager::kwin), ""); }
    void TearDown() override { stop(); }
};

TEST_F(X11KWinPreviewTest, TheScreenShowsThePickersRingOverItsPreview) {
    ASSERT_TRUE(runUntil([&] { return panels_->composited(); })) << "KWin does not composite";
    PickerWithPreview open(services_, loop_, *panels_);
    ASSERT_TRUE(open.opened()) << "the picker did not open";
    ASSERT_TRUE(runUntil([&] { return open.shown() && open.ring().alpha() == 1 && open.preview().alpha() == 1; }))
        << "the picker and its preview did not fade in";
    ASSERT_EQ(open.picker().previewPanel()->slots().size(), 2u);
    const Rect covered = axFrame(open.preview().frame());
    const Rect ringFrame = axFrame(open.ring().frame());
    // In the server's pixels: the left half's right outline across the ring's disc and below the ring, the disc
    // beside the outline, and the half's inside below the ring.
    const auto [crossing, disc] = open.outlineAcrossTheRing(covered, ringFrame);
    const Point outline{crossing.x, ringFrame.maxY() + 40};
    const Point inside{crossing.x - 40, outline.y};
    ASSERT_LT(std::hypot(crossing.x - ringFrame.midX(), crossing.y - ringFrame.midY()), ringFrame.width() / 2 - 24)
        << "the outline does not cross the ring's disc";
    xcb_connection_t* c = probe_->connection();
    std::optional<uint32_t> onOutline, onInside;
    ASSERT_TRUE(runUntil([&] {
        onOutline = screenPixel(c, probe_->root(), outline);
        onInside = screenPixel(c, probe_->root(), inside);
        return onOutline && onInside && *onOutline != *onInside;
    })) << "the screen shows no outline: "
        << std::hex << onOutline.value_or(0) << " on it, " << onInside.value_or(0) << " beside it";
    std::optional<uint32_t> atCrossing, onDisc;
    EXPECT_TRUE(runUntil([&] {
        atCrossing = screenPixel(c, probe_->root(), crossing);
        onDisc = screenPixel(c, probe_->root(), disc);
        return atCrossing && onDisc && *atCrossing == *onDisc;
    })) << "the screen shows "
        << std::hex << atCrossing.value_or(0) << " where the outline crosses the ring, " << onDisc.value_or(0)
        << " on the ring beside it";
}

// The toolkit at a scale: as a desktop's scaling setting leaves it for every monitor (Xft.dpi), or one
// monitor at another scale than its neighbour.
struct ToolkitScale {
    const char* name;
    int xftDpi;
    const char* monitorScales;
    double left, right;  // the scale the toolkit then has on each monitor
};

constexpr ToolkitScale kToolkitScales[] = {
    {"One", 96, "", 1, 1},
    {"OneAndAHalf", 144, "", 1.5, 1.5},
    {"Two", 192, "", 2, 2},
    {"TwoBesideOne", 0, "QV-0=2;QV-1=1", 2, 1},
    {"OneBesideTwo", 0, "QV-0=1;QV-1=2", 1, 2},
};

// The program's own windows land on the server's pixels where the program puts them, at every scale of the
// toolkit: two monitors side by side, the left one primary.
class X11ScaledOwnWindowsTest : public ::testing::TestWithParam<ToolkitScale>, protected OwnWindowsOnServer {
protected:
    static std::string text(const std::optional<Rect>& r) {
        if (!r) return "nowhere";
        return std::to_string(int(r->minX())) + ", " + std::to_string(int(r->minY())) + ", " +
               std::to_string(int(r->width())) + " x " + std::to_string(int(r->height()));
    }
    static constexpr int kMonitorWidth = 1280, kMonitorHeight = 800;
    static constexpr Size kScreen{2 * kMonitorWidth, kMonitorHeight};

    void SetUp() override {
        ToolkitSetup setup;
        setup.screen = kScreen;
        setup.monitors = {Rect(0, 0, kMonitorWidth, kMonitorHeight),
                          Rect(kMonitorWidth, 0, kMonitorWidth, kMonitorHeight)};
        setup.xftDpi = GetParam().xftDpi;
        setup.monitorScales = GetParam().monitorScales;
        ASSERT_EQ(start(WindowManager::openbox, setup), "");
        const auto screens = QGuiApplication::screens();
        ASSERT_EQ(screens.size(), 2u) << "the toolkit sees other screens than the monitors";
        EXPECT_EQ(screens[0]->devicePixelRatio(), GetParam().left);
        EXPECT_EQ(screens[1]->devicePixelRatio(), GetParam().right);
    }
    void TearDown() override { stop(); }
    // Whether two rectangles of the server's pixels agree to the pixel the toolkit's terms reach at a
    // scale of one and a half.
    static bool near(const Rect& a, const Rect& b) {
        return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 &&
               std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
    }
    // Whether each edge of a window's frame lies within a pixel of the plan's: the toolkit places a window
    // on its own whole units, each edge rounded inward, so at twice the scale an edge planned on an odd pixel
    // lands on the even one inside it (the window a unit, two pixels, smaller where both edges are odd). At one
    // and a half a plan in points falls on half pixels, rounded inward to a pixel and then to the toolkit's
    // unit: an edge comes within two pixels.
    static bool edgesNear(const Rect& a, const Rect& b) {
        const double slack = 2;
        return std::abs(a.minX() - b.minX()) <= slack && std::abs(a.minY() - b.minY()) <= slack &&
               std::abs(a.maxX() - b.maxX()) <= slack && std::abs(a.maxY() - b.maxY()) <= slack;
    }
    // Waits until the panel's window is on the screen at `planned` (X coordinates), and within `room` where
    // one is given; whether it came there.
    ::testing::AssertionResult landsAt(qt::TopLevelPanel& panel, const Rect& planned,
                                       std::optional<Rect> room = std::nullopt) {
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        const bool there = runUntil(
            [&] {
                const auto f = probe_->frame(w);
                return panel.window()->windowHandle()->isExposed() && f && edgesNear(*f, planned) &&
                       (!room || room->contains(*f));
            },
            10);
        const auto f = probe_->frame(w);
        if (there) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window is at " << text(f) << " instead of " << text(planned)
                                             << (room ? " within " + text(*room) : std::string());
    }
};

// A card that says where it was pressed.
class PressedCard final : public panel::PanelCardContent {
public:
    static constexpr double kHeight = 300;
    double cardHeight(double) override { return kHeight; }
    void drawCard(DisplayList&, double, const panel::ThemeEnvironment&) override {}
    bool isAnimating(double) const override { return false; }
    void mouseDown(const PointerPress& press) override { presses.push_back(press.at); }
    std::vector<Point> presses;
};

TEST_P(X11ScaledOwnWindowsTest, TheSettingsPanelOpensFromTheTrayIconInwardAndTakesPressesWhereTheyLand) {
    BottomTray tray(toolkit_->display(), kScreen);
    ASSERT_TRUE(runUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    const Rect icon = tray.iconFrame();
    ASSERT_TRUE(runUntil([&] { return tray.pump() && near(axFrame(item.buttonScreenFrame()), icon); }))
        << "the icon is at " << text(axFrame(item.buttonScreenFrame())) << " instead of " << text(icon);
    const Rect workArea(kMonitorWidth, 0, kMonitorWidth, kMonitorHeight - BottomTray::kHeight);
    ASSERT_TRUE(runUntil([&] { return axFrame(services_.screens->screens().back()->visibleFrame) == workArea; }));

    auto card = std::make_unique<PressedCard>();
    PressedCard& pressed = *card;
    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::move(card));
    settings.showPanel(item.buttonScreenFrame(), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    // As large as the desktop's windows on the icon's monitor: its points at that monitor's scale.
    using Popover = panel::PopoverPanelController;
    const double scale = GetParam().right;
    const Rect planned = axFrame(panel.frame());
    EXPECT_NEAR(planned.width(), Popover::kPanelWidth * scale, 1) << text(planned);
    EXPECT_NEAR(planned.height(), (PressedCard::kHeight + Popover::kVerticalExtra) * scale, 1) << text(planned);
    // Above the icon, from its side inward, on its monitor's work area: on whole points, within a point of its
    // edge (a work area that ends on an odd pixel at twice the scale ends between two points), and no more than
    // the half pixel a whole point of a monitor at one and a half may fall on past it, which the window, on
    // whole pixels within the plan's, is not.
    ASSERT_TRUE(planned.minX() >= workArea.minX() - 1 && planned.maxX() <= workArea.maxX() + 1 &&
                planned.minY() >= workArea.minY() - 1 && planned.maxY() <= workArea.maxY() + 1)
        << text(planned);
    EXPECT_GT(planned.maxY(), workArea.maxY() - scale) << text(planned);
    EXPECT_GE(icon.midX(), planned.minX());
    EXPECT_LE(icon.midX(), planned.maxX());
    ASSERT_TRUE(landsAt(panel, planned, workArea));
    settle();
    ASSERT_TRUE(landsAt(panel, planned, workArea)) << "the window manager moved the panel";

    // Drawn to its size: the card fills the window but for its clear margins, which the shape leaves out.
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    const double margin = Popover::kInsetReach;
    const Point middle{planned.width() / 2, planned.height() / 2};
    const Point rightMargin{planned.width() - margin * scale / 2, planned.height() / 2};
    const Point insideRightEdge{planned.width() - margin * scale - 2, planned.height() / 2};
    EXPECT_TRUE(runUntil(
        [&] {
            const auto in = inBoundingShape(probe_->connection(), w, {middle, rightMargin, insideRightEdge});
            return in[0] && !in[1] && in[2];
        },
        10))
        << "the card is not drawn to the window's size";

    // A press on the card reaches it where it landed, in the card's points.
    const Point at{planned.minX() + 100 * scale, planned.minY() + 200 * scale};
    probe_->moveTo(static_cast<int>(at.x), static_cast<int>(at.y));
    probe_->button(1, true);
    probe_->button(1, false);
    ASSERT_TRUE(runUntil([&] { return !pressed.presses.empty(); }, 10)) << "the press did not reach the card";
    const Point expected{100 - margin, 200 - Popover::kTopInset};
    EXPECT_NEAR(pressed.presses.front().x, expected.x, 1.5);
    EXPECT_NEAR(pressed.presses.front().y, expected.y, 1.5);
    settings.hidePanel(false);

    // The status menu, from the icon's corner of the work area inward.
    const Rect menuFrame = shownMenuFrame(item);
    ASSERT_FALSE(menuFrame.isEmpty());
    EXPECT_TRUE(workArea.contains(menuFrame)) << text(menuFrame);
    EXPECT_NEAR(menuFrame.maxY(), workArea.maxY(), 1) << text(menuFrame);
    EXPECT_NEAR(menuFrame.maxX(), workArea.maxX(), 1) << text(menuFrame);
    bar.reset();
}

// A card that lists one control, as the settings panel lists its rows (card points).
class ListedCard final : public panel::PanelCardContent {
public:
    static constexpr double kHeight = 300;
    static Rect control() { return Rect(20, 40, 100, 30); }
    double cardHeight(double) override { return kHeight; }
    void drawCard(DisplayList&, double, const panel::ThemeEnvironment&) override {}
    bool isAnimating(double) const override { return false; }
    std::vector<AccessibleNode> accessibleElements() const override {
        AccessibleNode n;
        n.role = "button";
        n.name = "Listed";
        n.frame = control();
        n.press = [] {};
        return {n};
    }
};

// What a screen reader finds at a point of the screen's pixels in `window`: the innermost element there, as
// the toolkit's bridge looks it up (the window's controls lie in a pane of its own).
QAccessibleInterface* elementAt(QAccessibleInterface* window, QPoint p) {
    QAccessibleInterface* found = nullptr;
    for (QAccessibleInterface* in = window->childAt(p.x(), p.y()); in; in = in->childAt(p.x(), p.y())) found = in;
    return found;
}

// A screen reader is told where the program's windows and their controls lie in the server's pixels, where
// the window system shows them and the pointer reaches them, at every scale: the panel's window, a control
// it draws, the layout editor's window and its name field; and the control
// under a point of those pixels is the one there.
TEST_P(X11ScaledOwnWindowsTest, AScreenReaderIsToldWhereEachWindowAndControlLiesInTheServersPixels) {
    const auto told = [](QAccessibleInterface* e) {
        const QRect r = e ? e->rect() : QRect();
        return Rect(r.x(), r.y(), r.width(), r.height());
    };
    const ScreenRef right = services_.screens->screens().back();
    const double scale = GetParam().right;
    const Rect v = right->visibleFrame;
    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::make_unique<ListedCard>());
    settings.showPanel(Rect(v.midX(), v.maxY() - 20, 20, 20), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    const Rect planned = axFrame(panel.frame());
    ASSERT_TRUE(landsAt(panel, planned));
    const auto shown = probe_->frame(static_cast<xcb_window_t>(panel.window()->winId()));
    ASSERT_TRUE(shown);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(panel.window());
    ASSERT_TRUE(window);
    // Told once the toolkit has heard where the manager put the window (it hears the frame's moves after the
    // window shows).
    EXPECT_TRUE(runUntil([&] { return near(told(window), *shown); }, 10))
        << "the window is told at " << text(told(window)) << ", shown at " << text(*shown);

    QAccessibleInterface* control = nullptr;
    for (QAccessibleInterface* e : qt::accessibleChildren(window))
        if (e->text(QAccessible::Name) == QStringLiteral("Listed")) control = e;
    ASSERT_TRUE(control);

    // The card's points from the window's corner, past its clear margin and top inset, at the monitor's scale.
    using Popover = panel::PopoverPanelController;
    const Rect c = ListedCard::control();
    const Rect expected(shown->minX() + (c.minX() + Popover::kInsetReach) * scale,
                        shown->minY() + (c.minY() + Popover::kTopInset) * scale, c.width() * scale, c.height() * scale);
    EXPECT_TRUE(near(told(control), expected)) << "told at " << text(told(control)) << " instead of " << text(expected);
    const QPoint middle(static_cast<int>(expected.midX()), static_cast<int>(expected.midY()));
    EXPECT_EQ(elementAt(window, middle), control) << "the control under its own middle";
    EXPECT_EQ(elementAt(window, QPoint(static_cast<int>(expected.minX()) - 4, middle.y())), nullptr)
        << "beside it, in the margin";
    settings.hidePanel(false);

    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    auto editor = makeEditor(loop_, services_, *panels_, store);
    editor->present(std::nullopt, right);
    auto& editorPanel = static_cast<qt::TopLevelPanel&>(*editor->panel());
    const Rect covered = axFrame(editorPanel.frame());
    ASSERT_TRUE(landsAt(editorPanel, covered));
    EXPECT_TRUE(near(told(QAccessible::queryAccessibleInterface(editorPanel.window())), covered))
        << text(told(QAccessible::queryAccessibleInterface(editorPanel.window())));
    // The window's drawn controls, the name field and the toolbar's buttons among them.
    std::vector<QAccessibleInterface*> controls;
    qt::accessibleDescendants(QAccessible::queryAccessibleInterface(editorPanel.window()), controls);
    const auto named = [&](QAccessible::Role role, const char* name) -> QAccessibleInterface* {
        for (QAccessibleInterface* e : controls)
            if (e->role() == role && e->text(QAccessible::Name) == QLatin1String(name)) return e;
        return nullptr;
    };
    const Rect name = editor->layout().name;
    const Rect field(covered.minX() + name.minX() * scale, covered.minY() + name.minY() * scale, name.width() * scale,
                     name.height() * scale);
    QAccessibleInterface* nameField = named(QAccessible::EditableText, "Layout name");
    ASSERT_TRUE(nameField);
    const auto within = [](const Rect& a, const Rect& b, double slack) {
        return std::abs(a.minX() - b.minX()) <= slack && std::abs(a.minY() - b.minY()) <= slack &&
               std::abs(a.width() - b.width()) <= slack && std::abs(a.height() - b.height()) <= slack;
    };
    EXPECT_TRUE(runUntil([&] { return within(told(nameField), field, 2 * scale); }))
        << "the name field is told at " << text(told(nameField)) << " instead of " << text(field);
    // A drawn button of its toolbar, told as the rest.
    QAccessibleInterface* undo = named(QAccessible::Button, "Undo");
    ASSERT_TRUE(undo);
    const Rect u = editor->layout().undo;
    const Rect undoPixels(covered.minX() + u.minX() * scale, covered.minY() + u.minY() * scale, u.width() * scale,
                          u.height() * scale);
    EXPECT_TRUE(runUntil([&] { return within(told(undo), undoPixels, 2 * scale); }))
        << "the undo button is told at " << text(told(undo)) << " instead of " << text(undoPixels);
    // Nothing to undo yet, so not enabled.
    EXPECT_EQ(undo->role(), QAccessible::Button);
    EXPECT_EQ(undo->text(QAccessible::Name), QStringLiteral("Undo"));
    EXPECT_TRUE(undo->state().disabled);
    editor->close();
    loop_.runDue();
}

// A window the window manager moves on its own (a user dragging it, the manager's keys, a pager) is told where
// it went, not where the program last put it: the window where the server shows it, its control as far from
// its corner in pixels as before (its content keeps the scale it was laid out at), and the control under a
// point there the one there; along its monitor, and onto the other one, whose scale may differ.
TEST_P(X11ScaledOwnWindowsTest, AWindowTheManagerMovesIsToldWhereItWent) {
    struct Move {
        const char* name;
        Point to;  // the frame's new corner (X coordinates)
    };
    const Move moves[] = {
        {"along its monitor", Point{kMonitorWidth + 140, 90}},
        {"onto the other monitor", Point{220, 130}},
    };
    const auto told = [](QAccessibleInterface* e) {
        const QRect r = e ? e->rect() : QRect();
        return Rect(r.x(), r.y(), r.width(), r.height());
    };
    const auto listed = [](QAccessibleInterface* window) -> QAccessibleInterface* {
        if (!window) return nullptr;
        for (QAccessibleInterface* e : qt::accessibleChildren(window))
            if (e->text(QAccessible::Name) == QStringLiteral("Listed")) return e;
        return nullptr;
    };
    const Rect v = services_.screens->screens().back()->visibleFrame;
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                               std::make_unique<ListedCard>());
        settings.showPanel(Rect(v.midX(), v.maxY() - 20, 20, 20), AppearanceName::aqua);
        auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
        ASSERT_TRUE(landsAt(panel, axFrame(panel.frame())));
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        const auto shown = probe_->frame(w);
        ASSERT_TRUE(shown);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(panel.window());
        ASSERT_TRUE(window);
        ASSERT_TRUE(runUntil([&] { return near(told(window), *shown); }, 10))
            << "before the move, the window is told at " << text(told(window)) << ", shown at " << text(*shown);
        ASSERT_TRUE(listed(window));
        const Rect controlBefore = told(listed(window));

        probe_->moveWindow(w, move.to);
        std::optional<Rect> moved;
        ASSERT_TRUE(runUntil(
            [&] {
                moved = probe_->frame(w);
                return moved && moved->minX() == move.to.x && moved->minY() == move.to.y;
            },
            10))
            << "the manager left the window at " << text(moved);
        EXPECT_TRUE(runUntil([&] { return near(told(window), *moved); }, 10))
            << "the window is told at " << text(told(window)) << ", shown at " << text(*moved);
        QAccessibleInterface* control = listed(window);
        ASSERT_TRUE(control);
        const Rect expected(controlBefore.minX() + moved->minX() - shown->minX(),
                            controlBefore.minY() + moved->minY() - shown->minY(), controlBefore.width(),
                            controlBefore.height());
        EXPECT_TRUE(near(told(control), expected))
            << "the control is told at " << text(told(control)) << " instead of " << text(expected);
        const QPoint middle(static_cast<int>(expected.midX()), static_cast<int>(expected.midY()));
        EXPECT_EQ(elementAt(window, middle), control) << "the control under its own middle";
        settings.hidePanel(false);
        loop_.runDue();
    }
}

// Each monitor counts its points at the toolkit's scale there, which its panels take: their frames count
// those points as their content does, and land on the monitor's pixels at that scale.
TEST_P(X11ScaledOwnWindowsTest, APanelTakesTheScaleOfTheMonitorItOpensOn) {
    const auto all = services_.screens->screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->backingScaleFactor, GetParam().left);
    EXPECT_EQ(all[1]->backingScaleFactor, GetParam().right);
    const auto middle = [](const Rect& r) { return Point{r.midX(), r.midY()}; };
    EXPECT_EQ(panels_->contentScaleAt(middle(all[0]->frame)), 1);
    EXPECT_EQ(panels_->contentScaleAt(middle(all[1]->frame)), 1);
    // Each monitor's pixels, its points at its scale, the two touching.
    EXPECT_EQ(axFrame(all[0]->frame), Rect(0, 0, kMonitorWidth, kMonitorHeight));
    EXPECT_EQ(axFrame(all[1]->frame), Rect(kMonitorWidth, 0, kMonitorWidth, kMonitorHeight));
    EXPECT_EQ(all[0]->frame.width(), kMonitorWidth / GetParam().left);
    EXPECT_EQ(all[1]->frame.minX(), all[0]->frame.maxX());
}

TEST_P(X11ScaledOwnWindowsTest, TheToursWindowOpensInTheMiddleOfThePrimaryScreenWithItsViewsInPlace) {
    panel_ = panels_->makePanel(tourStyle());
    // Where the program centres it, at the primary monitor's scale (smaller than the tour's 720 x 740 points,
    // which a monitor of 1280 x 800 pixels at twice the scale cannot hold).
    const Rect v = services_.screens->screens().front()->visibleFrame;
    const Size points{480, 360};
    // Its frame counts the screen's points as its content does; its pixels are its points at the scale.
    EXPECT_EQ(panels_->contentScaleAt(Point{v.midX(), v.midY()}), 1);
    const double scale = services_.screens->screens().front()->backingScaleFactor;
    const Size size{points.width * scale, points.height * scale};
    panel_->setFrame(Rect(v.midX() - points.width / 2, v.midY() - points.height / 2, points.width, points.height));
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    QWidget view;
    panel.setContentWidget(&view);
    panel_->orderFront();
    const Rect planned = axFrame(panel_->frame());
    EXPECT_TRUE(edgesNear(
        planned, Rect((kMonitorWidth - size.width) / 2, (kMonitorHeight - size.height) / 2, size.width, size.height)))
        << text(planned);
    EXPECT_TRUE(landsAt(panel, planned));
    // The view fills the window: the toolkit's whole units within the planned pixels, each edge rounded
    // inward, so at one and a half a window whose edges fall between units is a unit smaller, never larger.
    const double ratio = panel.window()->devicePixelRatioF();
    EXPECT_LE(view.width() * ratio, size.width + 0.01);
    EXPECT_LE(view.height() * ratio, size.height + 0.01);
    EXPECT_GT(view.width() * ratio, size.width - 2 * ratio);
    EXPECT_GT(view.height() * ratio, size.height - 2 * ratio);
    // The view lays out its own points: as many of the toolkit's units at every scale.
    EXPECT_NEAR(view.width(), points.width, 1);
    EXPECT_NEAR(view.height(), points.height, 1);
    // A view over part of a drawn panel (the tour's clip over its media's band) lies over its area's points,
    // and lets the pointer through to the window.
    panel.setContentWidget(nullptr);
    QWidget inset;
    panel.setInsetView(&inset, Rect(0, 60, points.width, 120));
    EXPECT_EQ(inset.parentWidget(), panel.window());
    EXPECT_TRUE(inset.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NEAR(inset.y(), 60, 1);
    EXPECT_NEAR(inset.width(), points.width, 1);
    EXPECT_NEAR(inset.height(), 120, 1);
    panel_->orderOut();
    panel.setInsetView(nullptr, Rect());
    EXPECT_EQ(inset.parentWidget(), nullptr);
}

// The layout editor covers its monitor's work area, its canvas and toolbar in points at that monitor's scale:
// the name field is as many times larger in the server's pixels as the points it takes.
TEST_P(X11ScaledOwnWindowsTest, TheLayoutEditorCoversItsMonitorAndItsNameFieldScalesWithIt) {
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    auto editor = makeEditor(loop_, services_, *panels_, store);
    const ScreenRef right = services_.screens->screens().back();
    editor->present(std::nullopt, right);
    auto& panel = static_cast<qt::TopLevelPanel&>(*editor->panel());
    const double scale = GetParam().right;
    EXPECT_EQ(right->backingScaleFactor, scale);
    EXPECT_EQ(panel.contentScale(), 1);
    const Rect planned = axFrame(panel.frame());
    EXPECT_EQ(planned, axFrame(right->visibleFrame));
    EXPECT_TRUE(landsAt(panel, planned));
    EXPECT_NEAR(editor->canvas()->bounds().width(), planned.width() / scale, 1e-9);

    // The name field is drawn with the rest, at the monitor's scale: told in the server's pixels where the
    // canvas's points put it, as many times larger as the scale.
    std::vector<QAccessibleInterface*> controls;
    qt::accessibleDescendants(QAccessible::queryAccessibleInterface(panel.window()), controls);
    QAccessibleInterface* field = nullptr;
    for (QAccessibleInterface* e : controls)
        if (e->role() == QAccessible::EditableText && e->text(QAccessible::Name) == QLatin1String("Layout name"))
            field = e;
    ASSERT_TRUE(field);
    const Rect name = editor->layout().name;
    const auto told = [&] { return field->rect(); };
    runUntil([&] { return std::abs(told().width() - name.width() * scale) <= 1.5 * scale; });
    EXPECT_NEAR(told().x(), planned.minX() + name.minX() * scale, 2 * scale);
    EXPECT_NEAR(told().y(), planned.minY() + name.minY() * scale, 2 * scale);
    EXPECT_NEAR(told().width(), name.width() * scale, 1.5 * scale);
    EXPECT_NEAR(told().height(), name.height() * scale, 1.5 * scale);
    editor->close();
    loop_.runDue();
}

// A size no screen holds, handed to one of the program's windows (as fluxbox once did), is not taken: the
// window goes back to its frame, and the toolkit never paints it at that size.
TEST_P(X11ScaledOwnWindowsTest, AWindowMadeLargerThanEveryScreenGoesBackToItsFrame) {
    PanelStyle overlay;  // out of the manager's hands: the size reaches the program unasked
    overlay.canBecomeKey = false;
    overlay.ignoresMouseEvents = true;
    overlay.level = 3;
    panel_ = panels_->makePanel(overlay);
    const Rect v = services_.screens->screens().front()->visibleFrame;
    panel_->setContentScale(GetParam().left);
    panel_->setFrame(Rect(v.minX() + 100, v.minY() + 100, 400, 300));
    panel_->orderFront();
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    const Rect planned = axFrame(panel_->frame());
    ASSERT_TRUE(landsAt(panel, planned));
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    QSize largest;  // the largest the toolkit painted it
    struct Sizes final : QObject {
        QSize* largest;
        explicit Sizes(QSize* l) : largest(l) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                const auto* widget = static_cast<QWidget*>(o);
                *largest = largest->expandedTo(widget->size() * widget->devicePixelRatio());
            }
            return false;
        }
    } sizes(&largest);
    panel.window()->installEventFilter(&sizes);
    const uint32_t huge[2] = {static_cast<uint32_t>(4 * kScreen.width), static_cast<uint32_t>(4 * kScreen.height)};
    xcb_configure_window(probe_->connection(), w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, huge);
    probe_->sync();
    // The server's word of the new size reaches the toolkit, which puts the window back.
    EXPECT_TRUE(landsAt(panel, planned));
    settle();
    EXPECT_TRUE(landsAt(panel, planned));
    const QSize store = panel.window()->backingStore()
                            ? panel.window()->backingStore()->size() * panel.window()->devicePixelRatio()
                            : QSize();
    EXPECT_LE(store.width(), kScreen.width + 1) << store.width();
    EXPECT_LE(store.height(), kScreen.height + 1) << store.height();
    EXPECT_LE(largest.width(), kScreen.width + 1) << largest.width();
    EXPECT_LE(largest.height(), kScreen.height + 1) << largest.height();
    panel.window()->removeEventFilter(&sizes);
    panel_->orderOut();
}

// A monitor unplugged under a window of the program's (a tab group's bar, gathered with its group): the
// toolkit may let go of the monitor before the program places the window on the primary one. The toolkit
// then counts the window at the primary monitor's scale, at the pixels it had, while its widget keeps the
// size it had before; the window still lands at the primary monitor's scale.
TEST_P(X11ScaledOwnWindowsTest, AWindowPlacedOnThePrimaryMonitorAsTheOtherGoesKeepsThePrimarysScale) {
    PanelStyle overlay;
    overlay.canBecomeKey = false;
    overlay.ignoresMouseEvents = true;
    overlay.level = 3;
    panel_ = panels_->makePanel(overlay);
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    const auto screens = services_.screens->screens();
    ASSERT_EQ(screens.size(), 2u);
    const Rect right = screens.back()->visibleFrame;
    panel_->setFrame(Rect(right.minX() + 100, right.minY() + 100, 300, 28));
    panel_->orderFront();
    ASSERT_TRUE(landsAt(panel, axFrame(panel_->frame())));
    const Rect left = screens.front()->visibleFrame;
    const Rect onPrimary(left.minX() + 100, left.minY() + 100, 300, 28);
    const Rect planned = axFrame(onPrimary);

    probe_->removeMonitor(1);
    ASSERT_TRUE(runUntil([&] { return QGuiApplication::screens().size() == 1; }, 10))
        << "the toolkit did not see the monitor go";
    panel_->setFrame(onPrimary);
    EXPECT_TRUE(landsAt(panel, planned));
    settle();
    EXPECT_TRUE(landsAt(panel, planned)) << "the window did not stay at the primary monitor's scale";
    panel_->orderOut();
}

TEST_P(X11ScaledOwnWindowsTest, TheStatusItemsOwnWindowSitsInThePrimaryScreensCornerAboveTheWorkArea) {
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications, nullptr,
                              services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    ASSERT_NE(item.ownWindow(), nullptr);
    const auto w = static_cast<xcb_window_t>(item.ownWindow()->winId());
    const auto inCorner = [&] {
        const auto f = probe_->frame(w);
        return item.ownWindow()->windowHandle()->isExposed() && f && std::abs(f->maxX() - kMonitorWidth) <= 1 &&
               f->minY() == 0 && probe_->workArea().minY() == f->maxY();
    };
    EXPECT_TRUE(runUntil(inCorner, 10)) << "the window is at " << text(probe_->frame(w)) << " and the work area at "
                                        << text(probe_->workArea());
    const auto f = probe_->frame(w);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(near(axFrame(item.buttonScreenFrame()), *f)) << text(axFrame(item.buttonScreenFrame()));
    // A screen reader is told it where it shows, as every other window of the program.
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(item.ownWindow());
    ASSERT_TRUE(told);
    const QRect r = told->rect();
    EXPECT_TRUE(near(Rect(r.x(), r.y(), r.width(), r.height()), *f))
        << "told at " << text(Rect(r.x(), r.y(), r.width(), r.height()));
}

// Every value of the size hints of the program's own windows a manager may act on, from the moment each
// window is made: the one in place as the window is mapped and each one written while it shows. The toolkit
// writes its own as it makes, places and shows a window, before the program's replace them, and a manager
// may act on the toolkit's meanwhile (from a base below zero, fluxbox made windows 65534 pixels square).
// Read once they settle, the hints show only the last value; the server's record of the program's requests
// shows each. (The toolkit also writes its own as it makes a window on the server, long before it maps it,
// and again as it maps it: no manager reads that first one.)
TEST_P(X11ScaledOwnWindowsTest, NoSizeHintsAnOwnWindowShowsWithCanBeMisread) { expectNoMisreadSizeHints(); }

// The wheel over a panel moves its content as the desktop means it and as far as on the simulated desktop,
// at every scale: a notch down (button 5) shows what lies below, moving the content up 40 of its points, a
// notch up (button 4) down again.
TEST_P(X11ScaledOwnWindowsTest, TheWheelOverAPanelMovesItsContentTheWayAndAsFarAsTheDesktopMeans) {
    PanelStyle style;
    style.canBecomeKey = true;
    style.ignoresMouseEvents = false;
    style.title = "Wheel";
    panel_ = panels_->makePanel(style);
    const ScreenRef right = services_.screens->screens().back();
    // The monitor's points, its content at the monitor's scale: a content point is a point of the frame.
    const double scale = GetParam().right;
    const Rect v = right->visibleFrame;
    const Size size{300, 200};
    panel_->setFrame(Rect(v.midX() - size.width / 2, v.midY() - size.height / 2, size.width, size.height));
    std::vector<std::pair<Point, double>> got;
    panel_->onScrollWheel = [&](Point p, double delta) { got.emplace_back(p, delta); };
    panel_->orderFront();
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    const Rect planned = axFrame(panel_->frame());
    ASSERT_TRUE(landsAt(panel, planned));
    settle();

    const Point at{planned.minX() + 100 * scale, planned.minY() + 50 * scale};
    probe_->moveTo(static_cast<int>(at.x), static_cast<int>(at.y));
    const struct {
        const char* what;
        uint8_t button;
        double points;  // how far each notch moves the content down
    } notches[] = {{"three notches down", 5, -40}, {"three notches up", 4, 40}};
    for (const auto& n : notches) {
        SCOPED_TRACE(n.what);
        got.clear();
        for (int i = 0; i < 3; ++i) {
            probe_->button(n.button, true);
            probe_->button(n.button, false);
        }
        ASSERT_TRUE(runUntil([&] { return got.size() >= 3; }, 10))
            << "the wheel reached the panel " << got.size() << " times";
        settle(0.1);
        double total = 0;
        for (const auto& [p, delta] : got) {
            EXPECT_NEAR(p.x, 100, 1.5);
            EXPECT_NEAR(p.y, 50, 1.5);
            total += delta;
        }
        EXPECT_DOUBLE_EQ(total, 3 * n.points);
    }

    panel_->orderOut();
}

// A touchpad's swipe over a panel moves its content as far as the fingers went on the screen: the server's
// pixels over the pixels a content point covers there. On either monitor, at every scale, and with the
// content scale of its own monitor (as the program gives it) or of the neighbour (its toolkit ratio not its
// content's scale). No test input reaches the server with pixels: the events are the toolkit's own, which
// scales the position to its units and hands a touchpad's distance on as the server counts it.
TEST_P(X11ScaledOwnWindowsTest, ATouchpadSwipeOverAPanelMovesItsContentAsFarAsTheFingersWentOnTheScreen) {
    const std::vector<ScreenRef> monitors = services_.screens->screens();
    ASSERT_EQ(monitors.size(), 2u);
    ASSERT_LT(monitors[0]->frame.minX(), monitors[1]->frame.minX());
    const double monitorScale[] = {GetParam().left, GetParam().right};
    struct Placement {
        size_t monitor;
        double contentScale;
    };
    std::vector<Placement> placements;
    for (size_t m : {0u, 1u})
        for (size_t of : {m, 1 - m})
            if (of == m || monitorScale[of] != monitorScale[m]) placements.push_back({m, monitorScale[of]});
    // The toolkit's wheel event for a touchpad whose driver counts a notch every 60 of its scroll axis's
    // pixels: the distance itself, and the angle it makes in eighths of a degree.
    const auto swipe = [](QPointF at, QPointF global, int pixels) {
        return QWheelEvent(at, global, QPoint(0, pixels), QPoint(0, pixels * 120 / 60), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
    };
    PanelStyle style;
    style.canBecomeKey = true;
    style.ignoresMouseEvents = false;
    style.title = "Swipe";
    for (const Placement& place : placements) {
        const double scale = place.contentScale;
        SCOPED_TRACE(std::string(place.monitor == 0 ? "left" : "right") + " monitor, content at " +
                     std::to_string(scale));
        panel_ = panels_->makePanel(style);
        // Its frame counts its monitor's points: a content point covers `scale` pixels where it is as many
        // of them as of the monitor's.
        const double framePerContent = scale / monitorScale[place.monitor];
        panel_->setContentScale(framePerContent);
        const Rect v = monitors[place.monitor]->visibleFrame;
        const Size size{300 * framePerContent, 200 * framePerContent};
        panel_->setFrame(Rect(v.midX() - size.width / 2, v.midY() - size.height / 2, size.width, size.height));
        std::vector<std::pair<Point, double>> got;
        panel_->onScrollWheel = [&](Point p, double delta) { got.emplace_back(p, delta); };
        panel_->orderFront();
        auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
        ASSERT_TRUE(landsAt(panel, axFrame(panel_->frame())));
        // The server has the window on its monitor at once; the toolkit takes that monitor's ratio only once
        // it has heard of the move, and a swipe before then would be read at the other monitor's.
        QScreen* const screen = QGuiApplication::screens()[int(place.monitor)];
        ASSERT_TRUE(runUntil([&] {
            return panel.window()->windowHandle()->screen() == screen &&
                   panel.window()->devicePixelRatioF() == monitorScale[place.monitor];
        })) << "the toolkit has the window on "
            << panel.window()->windowHandle()->screen()->name().toStdString() << " at a ratio of "
            << panel.window()->devicePixelRatioF();
        const double ratio = panel.window()->devicePixelRatioF();
        for (const int pixels : {-30, 24}) {
            SCOPED_TRACE(std::to_string(pixels) + " pixels");
            got.clear();
            const QPointF at(100 * scale / ratio, 50 * scale / ratio);
            QWheelEvent wheel = swipe(at, panel.window()->mapToGlobal(at), pixels);
            QCoreApplication::sendEvent(panel.window(), &wheel);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_NEAR(got[0].first.x, 100, 1e-9);
            EXPECT_NEAR(got[0].first.y, 50, 1e-9);
            EXPECT_NEAR(got[0].second, pixels / scale, 1e-9);
        }
        panel_->orderOut();
    }
}

INSTANTIATE_TEST_SUITE_P(EachScale, X11ScaledOwnWindowsTest, ::testing::ValuesIn(kToolkitScales),
                         [](const ::testing::TestParamInfo<ToolkitScale>& info) {
                             return std::string(info.param.name);
                         });

// icewm taking the display over with its task bar: its tray takes the status item, whose own window goes with
// the band it reserved along the top, and icewm moves every window it has by that change of the work area. Then
// openbox takes over again, keeping the places it finds, and the status item has its own window and band back.
// None of those moves is the user's: the settings panel stays under the status item's band throughout, and
// with openbox back the layout editor is where it was too, at one scale and at twice it.
class X11OwnWindowsThroughAReplacementTest : public ::testing::TestWithParam<int>, protected OwnWindowsOnServer {
protected:
    void SetUp() override {
        ToolkitSetup setup;
        setup.xftDpi = GetParam();
        ASSERT_EQ(start(WindowManager::openbox, setup), "");
    }
    void TearDown() override { stop(); }
};

TEST_P(X11OwnWindowsThroughAReplacementTest, ThePanelAndTheEditorStayWhereTheProgramPutThem) {
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications,
                                                       nullptr, services_.ownWindows);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_FALSE(item.inTray());
    const auto visible = [&] { return axFrame(services_.screens->screens().front()->visibleFrame); };
    ASSERT_TRUE(runUntil([&] {
        return probe_->workArea().minY() > 0 && visible().minY() == probe_->workArea().minY();
    })) << "the status item's band ends at "
        << probe_->workArea().minY() << ", the program's work area begins at " << visible().minY();
    const double band = probe_->workArea().minY();
    const ScreenRef screen = services_.screens->screens().front();

    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"},
                                           std::make_unique<ListedCard>());
    settings.showPanel(item.buttonScreenFrame(), AppearanceName::aqua);
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    auto editor = makeEditor(loop_, services_, *panels_, store);
    editor->present(std::nullopt, screen);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    auto& editorPanel = static_cast<qt::TopLevelPanel&>(*editor->panel());
    struct Shown {
        const char* name;
        qt::TopLevelPanel& panel;
        Rect planned;
    };
    const Shown shown[] = {{"the settings panel", panel, axFrame(panel.frame())},
                           {"the layout editor", editorPanel, axFrame(editorPanel.frame())}};
    ASSERT_GE(shown[0].planned.minY(), band);
    ASSERT_EQ(shown[1].planned, visible());
    const auto frameOf = [&](const Shown& s) {
        return probe_->frame(static_cast<xcb_window_t>(s.panel.window()->winId()));
    };
    const auto whereItWas = [&](const Shown& s) { return frameOf(s) == s.planned; };
    const auto allWhereTheyWere = [&] { return std::ranges::all_of(shown, whereItWas); };
    const auto misplaced = [&] {
        std::string text;
        for (const Shown& s : shown)
            if (!whereItWas(s))
                text += std::string("; ") + s.name + " is at " + rectText(frameOf(s)) + ", not " + rectText(s.planned);
        return text;
    };
    ASSERT_TRUE(runUntil(allWhereTheyWere, 10)) << misplaced();
    toolkit_->server().runMeanwhile([&](double seconds) { runUntil([] { return false; }, seconds); });

    toolkit_->server().showIcewmTaskBar();
    ASSERT_TRUE(toolkit_->server().replaceWindowManager(WindowManager::icewm));
    ASSERT_TRUE(runUntil([&] { return item.inTray() && probe_->workArea().minY() == 0; }, 15))
        << "the status item is " << (item.inTray() ? "in the tray" : "in its own window")
        << ", the work area begins at " << probe_->workArea().minY();
    // icewm keeps every window off its task bar: the editor, as tall as the work area was, comes only as near
    // as that lets it.
    EXPECT_TRUE(runUntil([&] { return whereItWas(shown[0]); }, 10)) << "under icewm" << misplaced();

    ASSERT_TRUE(toolkit_->server().replaceWindowManager(WindowManager::openbox));
    ASSERT_TRUE(runUntil([&] { return !item.inTray() && probe_->workArea().minY() == band; }, 15))
        << "the status item is " << (item.inTray() ? "in a tray" : "in its own window") << ", the work area begins at "
        << probe_->workArea().minY();
    EXPECT_TRUE(runUntil(allWhereTheyWere, 10)) << "under openbox again" << misplaced();
    toolkit_->server().runMeanwhile(nullptr);
    settings.hidePanel(false);
    editor->close();
    loop_.runDue();
    bar.reset();
}

// A window of the program's without a title bar (the tour) moves by its background as the manager moves a
// window by its title bar. Its frame is then where the user left it: a replacement of the manager leaves it
// there, where it would go back to where the program first put it.
TEST_P(X11OwnWindowsThroughAReplacementTest, AWindowTheUserMovedByItsBackgroundStaysWhereTheUserLeftIt) {
    std::unique_ptr<Panel> made = panels_->makePanel(tourStyle());
    auto& panel = static_cast<qt::TopLevelPanel&>(*made);
    const Rect visible = services_.screens->screens().front()->visibleFrame;
    panel.setFrame(Rect(visible.minX() + 50, visible.maxY() - 200, 200, 150));
    bool pressed = false;
    panel.onMouseDown = [&](const PointerPress& press) {
        pressed = true;
        panel.moveWithPointer(press.at);
    };
    panel.orderFront();
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    const Rect placed = axFrame(panel.frame());
    ASSERT_TRUE(runUntil([&] { return probe_->frame(w) == placed; }, 10)) << "the window never showed where placed";

    const int x = static_cast<int>(placed.midX()), y = static_cast<int>(placed.midY());
    probe_->moveTo(x, y);
    probe_->button(1, true);
    // The move starts from where the pointer is as the program hears of the press.
    ASSERT_TRUE(runUntil([&] { return pressed; })) << "the press never reached the window";
    for (int step = 1; step <= 8; ++step) probe_->moveTo(x + 10 * step, y + 5 * step);
    // The manager takes the move over when it hears of it, and follows the pointer from the next motion
    // on: the pointer stirs at its last place until the window is there.
    const Rect moved(placed.minX() + 80, placed.minY() + 40, placed.width(), placed.height());
    bool stir = false;
    ASSERT_TRUE(runUntil([&] {
        stir = !stir;
        probe_->moveTo(x + 80 + (stir ? 1 : 0), y + 40);
        probe_->moveTo(x + 80, y + 40);
        return probe_->frame(w) == moved;
    })) << "the window is at "
        << rectText(probe_->frame(w).value_or(Rect())) << ", not " << rectText(moved);
    probe_->button(1, false);
    EXPECT_TRUE(runUntil([&] { return axFrame(panel.frame()) == moved; }))
        << "the panel's frame is " << rectText(axFrame(panel.frame()));

    // The next manager frames the window where it finds it, and the program asks for its frame again.
    ASSERT_TRUE(toolkit_->server().replaceWindowManager(WindowManager::openbox));
    EXPECT_TRUE(
        runUntil([&] { return std::ranges::count(probe_->clients(), w) == 1 && probe_->frame(w) == moved; }, 15))
        << "after the replacement the window is at " << rectText(probe_->frame(w).value_or(Rect()));
    EXPECT_EQ(axFrame(panel.frame()), moved);
    panel.orderOut();
}

INSTANTIATE_TEST_SUITE_P(EachScale, X11OwnWindowsThroughAReplacementTest, ::testing::Values(96, 192),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 96 ? "One" : "Two");
                         });

}  // namespace
}  // namespace qv::x11test
