// The program's own windows under each window manager the suite runs: the status item's own window in the
// monitor's corner with the work area at rest and as docks change it, the settings panel and the status
// menu opening above a tray at the bottom within the work area, a panel that holds the keys over another program's window (the layout picker's kind)
// showing and answering Escape, and a window at the level of ordinary windows (the tour's) going behind a
// window the user brings forward; and at every scale of the toolkit, the same windows landing on the
// server's pixels where the program puts them. Each test has an X server and a toolkit application of its
// own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "layouts/custom_layout_editor.h"
#include "layouts/custom_layout_store.h"
#include "layouts/views/custom_layout_editor_views.h"
#include "platform/qt/text_field_widget.h"
#include "platform/x11/host/top_level_status_item.h"
#include "platform/x11/host/top_level_windows.h"
#include "platform/shared/user_defaults.h"
#include "x11/x11_text.h"
#include "x11/x11_toolkit.h"
#include "x11/x11_tray.h"
#include "x11/x11_world.h"

namespace qv::x11test {
namespace {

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
    Rect axFrame(const Rect& screenFrame) const {
        return ScreenSpace::of(*services_.screens).toAccessibility(ScreenRect(screenFrame)).rect;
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
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications);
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
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar.makeStatusItem());
    const xcb_window_t w = statusWindowInCorner(item);
    ASSERT_NE(w, 0u) << "the window is not in the corner";
    const auto viewable = [&] {
        xcb_connection_t* c = probe_->connection();
        xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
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
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    const Rect icon = tray.iconFrame();
    ASSERT_TRUE(runUntil([&] { return tray.pump() && axFrame(item.buttonScreenFrame()) == icon; }))
        << "the icon is at " << axFrame(item.buttonScreenFrame()).minX() << ", " << axFrame(item.buttonScreenFrame()).minY();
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
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed(); }));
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
    ASSERT_TRUE(runUntil([&] { return panel.window()->windowHandle() && panel.window()->windowHandle()->isExposed(); }));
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

INSTANTIATE_TEST_SUITE_P(EachManager, X11OwnWindowsTest, ::testing::ValuesIn(kWindowManagers),
                         [](const ::testing::TestParamInfo<WindowManager>& info) {
                             return std::string(windowManagerName(info.param));
                         });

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
        return std::to_string(int(r->minX())) + ", " + std::to_string(int(r->minY())) + ", " + std::to_string(int(r->width())) +
               " x " + std::to_string(int(r->height()));
    }
    static constexpr int kMonitorWidth = 1280, kMonitorHeight = 800;
    static constexpr Size kScreen{2 * kMonitorWidth, kMonitorHeight};

    void SetUp() override {
        ToolkitSetup setup;
        setup.screen = kScreen;
        setup.monitors = {Rect(0, 0, kMonitorWidth, kMonitorHeight), Rect(kMonitorWidth, 0, kMonitorWidth, kMonitorHeight)};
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
    // Waits until the panel's window is on the screen at `planned` (X coordinates); whether it came there.
    ::testing::AssertionResult landsAt(qt::TopLevelPanel& panel, const Rect& planned) {
        const auto w = static_cast<xcb_window_t>(panel.window()->winId());
        const bool there = runUntil([&] {
            const auto f = probe_->frame(w);
            return panel.window()->windowHandle()->isExposed() && f && near(*f, planned);
        }, 10);
        const auto f = probe_->frame(w);
        if (there) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the window is at " << text(f) << " instead of " << text(planned);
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
    auto bar = std::make_unique<qt::TopLevelStatusBar>(*services_.screens, &loop_, true, services_.notifications);
    auto& item = static_cast<qt::TopLevelStatusItem&>(bar->makeStatusItem());
    ASSERT_TRUE(item.inTray());
    const Rect icon = tray.iconFrame();
    ASSERT_TRUE(runUntil([&] { return tray.pump() && near(axFrame(item.buttonScreenFrame()), icon); }))
        << "the icon is at " << text(axFrame(item.buttonScreenFrame())) << " instead of " << text(icon);
    const Rect workArea(kMonitorWidth, 0, kMonitorWidth, kMonitorHeight - BottomTray::kHeight);
    ASSERT_TRUE(runUntil([&] { return axFrame(services_.screens->screens().back()->visibleFrame) == workArea; }));

    auto card = std::make_unique<PressedCard>();
    PressedCard& pressed = *card;
    panel::PopoverPanelController settings({panels_.get(), &loop_, services_.screens, nullptr, "Settings"}, std::move(card));
    settings.showPanel(item.buttonScreenFrame(), AppearanceName::aqua);
    auto& panel = static_cast<qt::TopLevelPanel&>(*settings.panel());
    // As large as the desktop's windows on the icon's monitor: its points at that monitor's scale.
    using Popover = panel::PopoverPanelController;
    const double scale = GetParam().right;
    const Rect planned = axFrame(panel.frame());
    EXPECT_NEAR(planned.width(), Popover::kPanelWidth * scale, 1) << text(planned);
    EXPECT_NEAR(planned.height(), (PressedCard::kHeight + Popover::kVerticalExtra) * scale, 1) << text(planned);
    // Above the icon, from its side inward, on its monitor's work area.
    ASSERT_TRUE(workArea.contains(planned)) << text(planned);
    EXPECT_EQ(planned.maxY(), workArea.maxY());
    EXPECT_GE(icon.midX(), planned.minX());
    EXPECT_LE(icon.midX(), planned.maxX());
    ASSERT_TRUE(landsAt(panel, planned));
    settle();
    ASSERT_TRUE(landsAt(panel, planned)) << "the window manager moved the panel";

    // Drawn to its size: the card fills the window but for its clear margins, which the shape leaves out.
    const auto w = static_cast<xcb_window_t>(panel.window()->winId());
    const double margin = Popover::kInsetReach;
    const Point middle{planned.width() / 2, planned.height() / 2};
    const Point rightMargin{planned.width() - margin * scale / 2, planned.height() / 2};
    const Point insideRightEdge{planned.width() - margin * scale - 2, planned.height() / 2};
    EXPECT_TRUE(runUntil([&] {
        const auto in = inBoundingShape(probe_->connection(), w, {middle, rightMargin, insideRightEdge});
        return in[0] && !in[1] && in[2];
    }, 10)) << "the card is not drawn to the window's size";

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

// Each monitor's panels take its scale: the picker, the tour and the drag preview ask for the scale where
// they open.
TEST_P(X11ScaledOwnWindowsTest, APanelTakesTheScaleOfTheMonitorItOpensOn) {
    const auto all = services_.screens->screens();
    ASSERT_EQ(all.size(), 2u);
    const auto middle = [](const Rect& r) { return Point{r.midX(), r.midY()}; };
    EXPECT_EQ(panels_->contentScaleAt(middle(all[0]->frame)), GetParam().left);
    EXPECT_EQ(panels_->contentScaleAt(middle(all[1]->frame)), GetParam().right);
    // Its first and last pixels.
    EXPECT_EQ(panels_->contentScaleAt(Point{all[1]->frame.minX(), all[1]->frame.maxY() - 1}), GetParam().right);
    EXPECT_EQ(panels_->contentScaleAt(Point{all[0]->frame.maxX() - 1, all[0]->frame.minY()}), GetParam().left);
}

TEST_P(X11ScaledOwnWindowsTest, TheToursWindowOpensInTheMiddleOfThePrimaryScreenWithItsViewFillingIt) {
    panel_ = panels_->makePanel(tourStyle());
    // Where the program centres it, at the primary monitor's scale (smaller than the tour's 720 x 740 points,
    // which a monitor of 1280 x 800 pixels at twice the scale cannot hold).
    const Rect v = services_.screens->screens().front()->visibleFrame;
    const Size points{480, 360};
    const double scale = panels_->contentScaleAt(Point{v.midX(), v.midY()});
    panel_->setContentScale(scale);
    const Size size{points.width * scale, points.height * scale};
    panel_->setFrame(Rect(v.midX() - size.width / 2, v.midY() - size.height / 2, size.width, size.height));
    auto& panel = static_cast<qt::TopLevelPanel&>(*panel_);
    QWidget view;
    panel.setContentWidget(&view);
    panel_->orderFront();
    const Rect planned = axFrame(panel_->frame());
    EXPECT_EQ(planned, Rect((kMonitorWidth - size.width) / 2, (kMonitorHeight - size.height) / 2, size.width, size.height));
    EXPECT_TRUE(landsAt(panel, planned));
    const double ratio = panel.window()->devicePixelRatioF();
    EXPECT_NEAR(view.width() * ratio, size.width, 1);
    EXPECT_NEAR(view.height() * ratio, size.height, 1);
    // The view lays out its own points: as many of the toolkit's units at every scale.
    EXPECT_NEAR(view.width(), points.width, 1);
    EXPECT_NEAR(view.height(), points.height, 1);
    panel_->orderOut();
    panel.setContentWidget(nullptr);
}

// The layout editor covers its monitor's work area, its canvas and toolbar in points at that monitor's scale:
// the name field, a widget of the toolkit's, is as many times larger in the server's pixels as the rest.
TEST_P(X11ScaledOwnWindowsTest, TheLayoutEditorCoversItsMonitorAndItsNameFieldScalesWithIt) {
    InMemoryUserDefaults defaults;
    CustomLayoutStore store{defaults, [] { return 100.0; }};
    CustomLayoutEditorWindow::Services s;
    s.runLoop = &loop_;
    s.screens = services_.screens;
    s.store = &store;
    s.panels = panels_.get();
    s.monitors = services_.appEventMonitors;
    auto editor = CustomLayoutEditorWindow::create(s);
    layouts_views::installEditorViews(*panels_, *editor);
    const ScreenRef right = services_.screens->screens().back();
    editor->present(std::nullopt, right);
    auto& panel = static_cast<qt::TopLevelPanel&>(*editor->panel());
    const double scale = GetParam().right;
    EXPECT_EQ(panel.contentScale(), scale);
    const Rect planned = axFrame(panel.frame());
    EXPECT_EQ(planned, axFrame(right->visibleFrame));
    EXPECT_TRUE(landsAt(panel, planned));
    EXPECT_NEAR(editor->canvas()->bounds().width(), planned.width() / scale, 1e-9);

    auto* view = dynamic_cast<layouts_views::CustomLayoutEditorView*>(panel.contentWidget());
    ASSERT_TRUE(view);
    QWidget* field = view->nameField();
    const Rect name = editor->layout().name;
    // The window's frame is the server's at once; the toolkit lays the view out at the monitor's scale once
    // it has heard that the window is on that monitor.
    runUntil([&] {
        return std::abs(field->width() * panel.window()->devicePixelRatioF() - name.width() * scale) <= 1.5;
    });
    const double ratio = panel.window()->devicePixelRatioF();
    const QPoint at = field->mapTo(panel.window(), QPoint(0, 0));
    // The toolbar and the field inside it each land on the toolkit's units.
    EXPECT_NEAR(at.x() * ratio, name.minX() * scale, 2 * ratio);
    EXPECT_NEAR(at.y() * ratio, name.minY() * scale, 2 * ratio);
    EXPECT_NEAR(field->width() * ratio, name.width() * scale, 1.5);
    EXPECT_NEAR(field->height() * ratio, name.height() * scale, 1.5);
    editor->close();
    loop_.runDue();
}

TEST_P(X11ScaledOwnWindowsTest, TheStatusItemsOwnWindowSitsInThePrimaryScreensCornerAboveTheWorkArea) {
    qt::TopLevelStatusBar bar(*services_.screens, &loop_, false, services_.notifications);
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
}

INSTANTIATE_TEST_SUITE_P(EachScale, X11ScaledOwnWindowsTest, ::testing::ValuesIn(kToolkitScales),
                         [](const ::testing::TestParamInfo<ToolkitScale>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::x11test
