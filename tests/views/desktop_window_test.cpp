#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "desktop_fixture.h"
#include "platform/keyboard_layout.h"
#include "platform/qt/qt_services.h"
#include "platform/sim/sim_services.h"

namespace qv::test {
namespace {

using DesktopWindowTest = DesktopFixture;

TEST_F(DesktopWindowTest, MapsWidgetPointsToAccessibilityCoordinatesAtOneUniformScale) {
    EXPECT_DOUBLE_EQ(window->viewport().scale(), kScale);
    struct Case {
        QPointF widget;
        Point ax;
    };
    const Case cases[] = {
        {{12, 12}, {0, 0}},          // top-left of the primary screen
        {{732, 12}, {1440, 0}},      // top-left of the screen on its right
        {{1452, 462}, {2880, 900}},  // bottom-right of the desktop
        {{112, 62}, {200, 100}},
    };
    for (const Case& c : cases) {
        const Point ax = window->viewport().widgetToAX(c.widget);
        EXPECT_NEAR(ax.x, c.ax.x, 1e-9);
        EXPECT_NEAR(ax.y, c.ax.y, 1e-9);
        const QPointF back = window->viewport().axToWidget(c.ax);
        EXPECT_NEAR(back.x(), c.widget.x(), 1e-9);
        EXPECT_NEAR(back.y(), c.widget.y(), 1e-9);
    }
    // Screen coordinates flip through the primary screen's height: a rectangle 100 pt above the primary's
    // bottom edge sits 100 pt above the bottom in the window.
    const QRectF r = window->viewport().screenRectToWidget(Rect(1540, 100, 200, 50));
    EXPECT_EQ(r, QRectF(12 + 1540 * kScale, 12 + (900 - 150) * kScale, 100, 25));
}

TEST_F(DesktopWindowTest, ResizingKeepsTheDesktopFittedAndCentred) {
    window->resize(window->viewport().sizeForScale(0.25).width() + 200, window->viewport().sizeForScale(0.25).height());
    EXPECT_DOUBLE_EQ(window->viewport().scale(), 0.25);
    // Extra width is shared left and right.
    EXPECT_NEAR(window->viewport().axToWidget({0, 0}).x(), 12 + 100, 1e-9);
    const Point ax = window->viewport().widgetToAX(window->viewport().axToWidget({333, 444}));
    EXPECT_NEAR(ax.x, 333, 1e-9);
    EXPECT_NEAR(ax.y, 444, 1e-9);
}

TEST_F(DesktopWindowTest, DraggingATitleBarMovesTheWindowAndRaisesIt) {
    const Rect before = frameOf(backWindow);
    const QPointF grab = at(before.midX(), before.minY() + 10);
    sendMouse(window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(desktop->describeWindows().front().number, backWindow) << "a click brings the window to the front";
    for (int i = 1; i <= 5; ++i)
        sendMouse(window.get(), QEvent::MouseMove, grab + QPointF(10 * i, 6 * i), Qt::NoButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, grab + QPointF(50, 30), Qt::LeftButton, Qt::NoButton);

    const Rect after = frameOf(backWindow);
    EXPECT_DOUBLE_EQ(after.minX(), before.minX() + 50 / kScale);
    EXPECT_DOUBLE_EQ(after.minY(), before.minY() + 30 / kScale);
    EXPECT_EQ(after.size, before.size);
}

TEST_F(DesktopWindowTest, DraggingAWindowBodyDoesNotMoveIt) {
    const Rect before = frameOf(frontWindow);
    const QPointF grab = at(before.midX(), before.midY());
    sendMouse(window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseMove, grab + QPointF(40, 40), Qt::NoButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, grab + QPointF(40, 40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frameOf(frontWindow), before);
}

TEST_F(DesktopWindowTest, MouseInputPassesTheEventTapsWhichMaySwallowIt) {
    struct Seen {
        EventType type;
        Point location;
        uint64_t flags;
    };
    std::vector<Seen> seen;
    bool swallow = false;
    const uint64_t mask = eventMaskBit(EventType::leftMouseDown) | eventMaskBit(EventType::leftMouseDragged) |
                          eventMaskBit(EventType::leftMouseUp);
    auto tap = desktop->eventTaps().createTap(mask, [&](EventType type, Event& e) {
        seen.push_back({type, e.location, e.flags});
        return swallow ? TapDisposition::swallow : TapDisposition::pass;
    });
    ASSERT_NE(tap, nullptr);

    const QPointF p = at(300, 110);
    sendMouse(window.get(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, EventType::leftMouseDown);
    EXPECT_NEAR(seen[0].location.x, 300, 1e-9);
    EXPECT_NEAR(seen[0].location.y, 110, 1e-9);
    EXPECT_EQ(seen[0].flags & eventflags::kDeviceIndependentMask, eventflags::kOption);
    sendMouse(window.get(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);

    // With the tap swallowing, a title-bar drag never reaches the window server's drag handling.
    swallow = true;
    const Rect before = frameOf(frontWindow);
    sendMouse(window.get(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseMove, p + QPointF(30, 30), Qt::NoButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, p + QPointF(30, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(frameOf(frontWindow), before);
    EXPECT_EQ(seen.back().type, EventType::leftMouseUp);
}

TEST_F(DesktopWindowTest, KeyPressesReachHotKeysAndOtherwiseTheFocusedApplication) {
    std::vector<EventHotKeyID> pressed;
    const uint64_t handler = desktop->hotKeys().installHandler([&](const HotKeyEvent& e) {
        EventHotKeyID id;
        if (e.getHotKeyID(id) == oserr::kNoErr) pressed.push_back(id);
        return oserr::kNoErr;
    });
    HotKeyRef ref = 0;
    ASSERT_EQ(desktop->hotKeys().registerHotKey(keycodes::kLeftArrow, hotkeymods::kControl | hotkeymods::kOption,
                                                {0x51564B59, 7}, ref),
              oserr::kNoErr);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(window.get(), &down);
    QApplication::sendEvent(window.get(), &up);
    ASSERT_TRUE(waitUntil([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed.front().id, 7u);

    desktop->clearDeliveries();
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier | Qt::ShiftModifier, "A");
    QApplication::sendEvent(window.get(), &plain);
    ASSERT_FALSE(desktop->deliveries().empty());
    const sim::Delivery& d = desktop->deliveries().back();
    EXPECT_EQ(d.pid, pid);
    EXPECT_EQ(d.windowNumber, frontWindow);
    EXPECT_EQ(d.event.type, EventType::keyDown);
    EXPECT_EQ(d.event.keyCode, keycodes::kA);
    EXPECT_EQ(d.event.flags & eventflags::kDeviceIndependentMask, eventflags::kCommand | eventflags::kShift);

    // Tab reaches the application too, even with a hosted view that could take the focus.
    QWidget* hosted = new QWidget;
    hosted->setFocusPolicy(Qt::StrongFocus);
    window->ownWindows().hostWidget(hosted, Rect(100, 100, 100, 100));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &tab);
    EXPECT_EQ(desktop->deliveries().back().event.keyCode, keycodes::kTab);
    window->ownWindows().unhostWidget(hosted);
    delete hosted;
    desktop->hotKeys().removeHandler(handler);
}

TEST_F(DesktopWindowTest, ModifierKeysChangeTheHeldFlags) {
    std::vector<uint64_t> changes;
    auto tap = desktop->eventTaps().createTap(eventMaskBit(EventType::flagsChanged), [&](EventType, Event& e) {
        changes.push_back(e.flags & eventflags::kDeviceIndependentMask);
        return TapDisposition::pass;
    });
    QKeyEvent ctrlDown(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(window.get(), &ctrlDown);
    QApplication::sendEvent(window.get(), &altDown);
    QApplication::sendEvent(window.get(), &ctrlUp);
    EXPECT_EQ(changes, (std::vector<uint64_t>{eventflags::kControl, eventflags::kControl | eventflags::kOption,
                                              eventflags::kOption}));
    EXPECT_EQ(desktop->heldModifiers(), eventflags::kOption);
}

TEST_F(DesktopWindowTest, HiddenMinimizedAndOtherSpacesWindowsAreNotDrawn) {
    // A pixel of the back window's body shows its colour until it is minimized or leaves the Space.
    const Rect back = frameOf(backWindow);
    const QPoint probe = at(back.minX() + 40, back.maxY() - 40).toPoint();
    const QColor shown = window->render().pixelColor(probe);
    EXPECT_EQ(shown, QColor::fromRgba(0xFF20A040));
    desktop->setMinimized(backWindow, true);
    EXPECT_NE(window->render().pixelColor(probe), shown);
    desktop->setMinimized(backWindow, false);
    desktop->moveWindowToSpace(backWindow, 2);
    EXPECT_NE(window->render().pixelColor(probe), shown);
}

// The sum of a pixel's colour channels: lower is darker.
int brightness(const QColor& c) { return c.red() + c.green() + c.blue(); }

TEST_F(DesktopWindowTest, AWindowsShadowFallsOnEachSideOfItAndFadesOut) {
    // The front window against the wallpaper alone (the window minimized): close to its edges the shadow
    // darkens the wallpaper, further out it is gone. The probes keep clear of the focused window's outline.
    const Rect f = frameOf(frontWindow);
    struct Probe {
        const char* where;
        Point ax;
        bool shaded;
    };
    const Probe probes[] = {
        {"left", {f.minX() - 4, f.midY()}, true},       {"right", {f.maxX() + 4, f.midY()}, true},
        {"below", {f.midX(), f.maxY() + 5}, true},      {"below the left corner", {f.minX() + 2, f.maxY() + 5}, true},
        {"far left", {f.minX() - 24, f.midY()}, false}, {"far below", {f.midX(), f.maxY() + 30}, false},
    };
    const QImage shown = window->render();
    desktop->setMinimized(frontWindow, true);
    const QImage bare = window->render();
    for (const Probe& probe : probes) {
        const QPoint px = window->viewport().axToWidget(probe.ax).toPoint();
        const int darker = brightness(bare.pixelColor(px)) - brightness(shown.pixelColor(px));
        if (probe.shaded) EXPECT_GE(darker, 6) << probe.where;
        else EXPECT_EQ(darker, 0) << probe.where;
    }
}

TEST_F(DesktopWindowTest, AWindowsShadowAndFaceHaveTheSameCornersAndEdgesAtAnySize) {
    // Over a plain backdrop (a large window behind), the front window at two sizes: the corners of its
    // shadow, body and title bar are the same pixels, moved with the window's edges, and its edges and
    // title bar are the same all along them.
    sim::WindowSpec backdrop;
    backdrop.title = "Backdrop";
    backdrop.frame = Rect(20, 40, 1400, 840);
    backdrop.color = 0xFF336699;
    desktop->openWindow(pid, backdrop);
    desktop->focusWindow(pid, frontWindow);
    desktop->setMinimized(backWindow, true);
    const Point origin{100, 100};
    const auto shadowAt = [&](double width, double height) {
        desktop->userResizeWindow(frontWindow, Rect(origin.x, origin.y, width, height));
        return window->render();
    };
    // Sizes apart by whole pixels (the fixture shows two points a pixel).
    const QImage small = shadowAt(300, 200), large = shadowAt(700, 460);
    const QPoint grow = at(700, 460).toPoint() - at(300, 200).toPoint();
    const auto patch = [&](const QImage& image, double x, double y, double w, double h, QPoint shift = {}) {
        return image.copy(QRect(at(x, y).toPoint() + shift, at(x + w, y + h).toPoint() + shift));
    };
    const double left = origin.x, top = origin.y, right = origin.x + 300, bottom = origin.y + 200;
    EXPECT_EQ(patch(small, left - 12, top - 6, 40, 30), patch(large, left - 12, top - 6, 40, 30)) << "top left";
    EXPECT_EQ(patch(small, right - 28, top - 6, 40, 30), patch(large, right - 28, top - 6, 40, 30, {grow.x(), 0}))
        << "top right";
    EXPECT_EQ(patch(small, left - 12, bottom - 20, 40, 36), patch(large, left - 12, bottom - 20, 40, 36, {0, grow.y()}))
        << "bottom left";
    EXPECT_EQ(patch(small, right - 28, bottom - 20, 40, 36), patch(large, right - 28, bottom - 20, 40, 36, grow))
        << "bottom right";
    // Along the large window's edges, one column below it and one row beside it at two places each.
    const QImage below = patch(large, 300, bottom - 4, 2, 18, {0, grow.y()});
    EXPECT_EQ(below, patch(large, 550, bottom - 4, 2, 18, {0, grow.y()})) << "bottom edge";
    EXPECT_EQ(patch(large, left - 12, 200, 16, 2), patch(large, left - 12, 400, 16, 2)) << "left edge";
    EXPECT_EQ(patch(large, right - 4, 200, 16, 2, {grow.x(), 0}), patch(large, right - 4, 400, 16, 2, {grow.x(), 0}))
        << "right edge";
    // The title bar, its line beneath and the outline above, between the buttons and the title.
    EXPECT_EQ(patch(large, left + 90, top - 4, 2, 36), patch(large, left + 250, top - 4, 2, 36)) << "title bar";
    // The shadow is there: darker than the backdrop just below the window, the backdrop further out.
    const QColor plain = QColor::fromRgba(0xFF336699);
    EXPECT_LT(brightness(large.pixelColor(at(500, bottom + 4).toPoint() + QPoint(0, grow.y()))), brightness(plain));
    EXPECT_EQ(large.pixelColor(at(500, bottom + 40).toPoint() + QPoint(0, grow.y())), plain);
}

TEST_F(DesktopWindowTest, AWindowsBodyIsWholeWhereverTheDeviceHoldsTheWindow) {
    // On a screen of one and a half device pixels a point, a window placed at an odd point of its own
    // window lies half a device pixel off the device's whole pixels. Its body, down the middle from below
    // the title bar to its bottom edge, is its colour all the way: no row of the pieces it is
    // drawn from is left out, nor any drawn twice. The line runs clear of the application's name.
    const Rect f = frameOf(backWindow);
    const double across = f.minX() + f.width() / 5;
    const double ratio = 1.5;
    for (const QPoint offset : {QPoint(0, 0), QPoint(1, 1), QPoint(0, 3)}) {
        SCOPED_TRACE(::testing::Message() << "at " << offset.x() << "," << offset.y());
        QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            window->QWidget::render(&painter, offset);
        }
        const QPointF top = window->viewport().axToWidget({across, f.minY() + sim::kTitleBarHeight + 4});
        const QPointF bottom = window->viewport().axToWidget({across, f.maxY() - 3});
        const int x = int((top.x() + offset.x()) * ratio);
        const QColor body = image.pixelColor(x, int((top.y() + offset.y()) * ratio));
        for (int y = int((top.y() + offset.y()) * ratio); y < int((bottom.y() + offset.y()) * ratio); ++y)
            ASSERT_EQ(image.pixelColor(x, y), body) << "row " << y;
    }
}

TEST_F(DesktopWindowTest, ATranslucentWindowShowsItsShadowThroughItsBody) {
    // An opaque body hides the middle of its shadow; a translucent one lets the shadow under all of it
    // show, as the window server would composite it.
    sim::WindowSpec spec;
    spec.title = "Glass";
    spec.frame = Rect(1600, 200, 600, 400);
    spec.color = 0x80FF0000;
    const uint32_t glass = desktop->openWindow(pid, spec);
    const QPoint middle = window->viewport().axToWidget({1900, 400}).toPoint();
    const QColor over = window->render().pixelColor(middle);
    desktop->setMinimized(glass, true);
    const QColor wallpaper = window->render().pixelColor(middle);
    // Half of the body colour over the bare wallpaper: what the pixel would be without a shadow under it.
    const QColor unshaded(128 + wallpaper.red() / 2, wallpaper.green() / 2, wallpaper.blue() / 2);
    EXPECT_LE(brightness(over), brightness(unshaded) - 3);
    EXPECT_GT(over.red(), wallpaper.red()) << "the body is drawn over the shadow";
}

TEST_F(DesktopWindowTest, NothingIsDrawnOutsideTheScreens) {
    // The right screen 300 pt lower than the left: the desktop's bounds hold two areas no screen shows,
    // above the right screen and below the left one.
    desktop->setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25, "Left"),
                         sim::makeScreen(Rect(1440, -300, 1440, 900), 2, 0, sim::DockEdge::bottom, 25, "Right")});
    // The back window across the corner between the screens and the area above the right one; the front
    // window on the left screen with its bottom edge close enough to that screen's edge that its shadow
    // would fall below it.
    desktop->userMoveWindow(backWindow, {1200, 150});
    desktop->userMoveWindow(frontWindow, {100, 895 - frameOf(frontWindow).height()});
    ASSERT_EQ(frameOf(backWindow).origin, (Point{1200, 150}));
    const QImage image = window->render();
    const QColor background(0x1E, 0x1F, 0x22);
    const QColor body = QColor::fromRgba(0xFF20A040);
    struct Probe {
        const char* where;
        Point ax;
        QColor expected;
    };
    const Probe probes[] = {
        {"the back window on the left screen", {1300, 400}, body},
        {"the back window on the right screen", {1600, 400}, body},
        {"the back window above the right screen", {1600, 250}, background},
        {"the front window's shadow below the left screen", {400, 903}, background},
        {"the window's margin", {-6, 400}, background},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.pixelColor(window->viewport().axToWidget(probe.ax).toPoint()), probe.expected) << probe.where;
}

TEST_F(DesktopWindowTest, AWindowFarLargerThanAnyScreenIsDrawnAsFarAsItShows) {
    // A script may give a window any frame. What shows of it is drawn; nothing is measured or made whole.
    struct Case {
        const char* what;
        Rect frame;
        std::optional<Point> body;  // a point that shows the window's body, if any shows
    };
    const Case cases[] = {
        {"tall", Rect(300, 200, 800, 6e8), Point{700, 600}},
        {"huge", Rect(300, 200, 1e302, 1e302), Point{1600, 600}},
        {"huge and covering everything", Rect(-1e302, -1e302, 2e302, 2e302), Point{2000, 600}},
        {"far away", Rect(1e302, 1e302, 600, 400), std::nullopt},
    };
    const QColor body = QColor::fromRgba(0xFF20A040);
    const QColor background(0x1E, 0x1F, 0x22);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop->setMinimized(frontWindow, true);
        desktop->setMinimized(backWindow, true);
        sim::WindowSpec spec;
        spec.title = "Large";
        spec.frame = c.frame;
        const uint32_t large = desktop->openWindow(pid, spec);
        ASSERT_EQ(frameOf(large), c.frame);
        const QImage image = window->render();
        if (c.body) EXPECT_EQ(image.pixelColor(window->viewport().axToWidget(*c.body).toPoint()), body);
        else EXPECT_NE(image.pixelColor(window->viewport().axToWidget({700, 600}).toPoint()), body);
        EXPECT_EQ(image.pixelColor(window->viewport().axToWidget({-6, 400}).toPoint()), background)
            << "the margin stays bare";
        // The area a repaint of it covers is a rectangle of the widget's size or less, not an overflow.
        for (const auto& look : window->look().windows) {
            if (look.number != large) continue;
            EXPECT_TRUE(look.painted.isEmpty() || window->rect().adjusted(-200, -200, 200, 200).contains(look.painted))
                << look.painted.x() << "," << look.painted.y() << " " << look.painted.width() << "x"
                << look.painted.height();
        }
        desktop->closeWindow(large);
    }
}

// The window's picture drawn afresh, with nothing of what it kept from earlier frames: a resize away and
// back starts its picture over.
QImage drawnAfresh(qt::DesktopWindow& window) {
    const QSize size = window.size();
    window.resize(size + QSize(40, 40));
    pump(10);
    window.resize(size);
    pump(10);
    return window.render();
}

// What the system draws around the applications, as a person sees it: the menu bar of each screen, the
// status item's ink and the title bar of each window (clear of its buttons and title), each as its
// grey level in a picture of the window.
struct SystemChromeProbe {
    std::vector<std::pair<std::string, QPoint>> bars;  // menu bars and title bars
    QRect statusButton;
};

std::vector<std::string> probeFailures(const QImage& image, const SystemChromeProbe& probe, bool dark) {
    std::vector<std::string> out;
    for (const auto& [what, point] : probe.bars) {
        const int grey = qGray(image.pixel(point));
        if (dark ? grey > 80 : grey < 180) out.push_back(what + " is " + std::to_string(grey));
    }
    // The icon's ink stands out from the bar: dark on a light bar, light on a dark one.
    int darkest = 255, lightest = 0;
    for (int y = probe.statusButton.top(); y <= probe.statusButton.bottom(); ++y)
        for (int x = probe.statusButton.left(); x <= probe.statusButton.right(); ++x) {
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
        }
    if (dark ? lightest < 180 : darkest > 120)
        out.push_back("the status item's ink runs from " + std::to_string(darkest) + " to " + std::to_string(lightest));
    return out;
}

TEST_F(DesktopWindowTest, TheMenuBarsStatusItemsAndTitleBarsFollowTheSystemsAppearance) {
    StatusItem& item = statusBar->makeStatusItem();
    item.setIcon(StatusIcon::moving);
    SystemChromeProbe probe;
    const qt::DesktopViewport& viewport = window->viewport();
    probe.statusButton = viewport.axRectToWidget(viewport.screenToAXRect(item.buttonScreenFrame())).toAlignedRect();
    probe.bars = {{"the left menu bar", at(700, 12).toPoint()}, {"the right menu bar", at(2100, 12).toPoint()}};
    for (const uint32_t number : {frontWindow, backWindow}) {
        const Rect f = frameOf(number);
        probe.bars.emplace_back(desktop->window(number)->title + "'s title bar",
                                at(f.maxX() - 40, f.minY() + 8).toPoint());
    }
    sim::SimAppearance appearance(&desktop->distributedNotifications());
    window->setAppearance(&appearance);
    pump(10);
    EXPECT_FALSE(window->showsDark());
    for (const std::string& failure : probeFailures(window->render(), probe, false))
        ADD_FAILURE() << "light: " << failure;

    // The system turning dark repaints them, with nothing else of the desktop changed; and back.
    PaintRegions paints;
    window->installEventFilter(&paints);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light again");
        paints.painted = QRegion();
        appearance.setSystemDark(dark);
        pump(30);
        EXPECT_EQ(window->showsDark(), dark);
        for (const auto& [what, point] : probe.bars)
            EXPECT_TRUE(paints.painted.contains(point)) << what << " repainted";
        EXPECT_TRUE(paints.painted.contains(probe.statusButton)) << "the status item repainted";
        const QImage shown = window->render();
        for (const std::string& failure : probeFailures(shown, probe, dark)) ADD_FAILURE() << failure;
        if (dark) {
            EXPECT_TRUE(shown.save(QString::fromStdString((pictureFolder() / "desktop-dark.png").string()), "PNG"));
        }
    }

    // The program's own appearance is not the system's: setting it leaves the desktop as it is.
    appearance.setApplicationAppearance(AppearanceName::darkAqua);
    pump(10);
    EXPECT_FALSE(window->showsDark());
    // Without an appearance the desktop is light.
    appearance.setSystemDark(true);
    pump(10);
    ASSERT_TRUE(window->showsDark());
    window->setAppearance(nullptr);
    pump(10);
    EXPECT_FALSE(window->showsDark());
    for (const std::string& failure : probeFailures(window->render(), probe, false))
        ADD_FAILURE() << "none: " << failure;
    window->removeEventFilter(&paints);
}

TEST_F(DesktopWindowTest, OnTheQtHostTheDesktopTurnsDarkWithTheApplicationsPalette) {
    qt::QtAppearance host;
    window->setAppearance(&host);
    pump(10);
    ASSERT_FALSE(window->showsDark()) << "the test's palette is light";
    PaintRegions paints;
    window->installEventFilter(&paints);
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(36, 36, 38));
    dark.setColor(QPalette::WindowText, QColor(236, 236, 238));
    QApplication::setPalette(dark);
    pump(30);
    const bool turnedDark = window->showsDark();
    const bool menuBarRepainted = paints.painted.contains(at(700, 12).toPoint());
    const int menuBar = qGray(window->render().pixel(at(700, 12).toPoint()));
    QApplication::setPalette(light);
    pump(30);
    EXPECT_TRUE(turnedDark);
    EXPECT_TRUE(menuBarRepainted);
    EXPECT_LT(menuBar, 80);
    EXPECT_FALSE(window->showsDark()) << "light again with the palette";
    window->removeEventFilter(&paints);
    window->setAppearance(nullptr);
}

TEST_F(DesktopWindowTest, MovingAWindowRepaintsWhereItWasAndWhereItIsOnly) {
    PaintRegions paints;
    window->installEventFilter(&paints);
    const Rect before = frameOf(backWindow);
    desktop->userMoveWindow(backWindow, {before.minX() + 200, before.minY() + 40});
    const Rect after = frameOf(backWindow);
    // The repaint comes whenever the loop gets to it: wait for the regions it must cover, then check what it spared.
    const auto paintedAt = [&](double x, double y) { return paints.painted.contains(at(x, y).toPoint()); };
    const auto coversMove = [&] {
        for (const Rect& r : {before, after})
            // The window's corners, and the shadow below it too.
            if (!paintedAt(r.minX(), r.minY()) || !paintedAt(r.maxX() - 1, r.maxY() - 1) ||
                !paintedAt(r.midX(), r.maxY() + 10))
                return false;
        return true;
    };
    EXPECT_TRUE(waitUntil(coversMove)) << "the window's old and new places were not both repainted";
    const Rect front = frameOf(frontWindow);
    EXPECT_FALSE(paints.painted.contains(at(front.midX(), front.midY()).toPoint())) << "the front window is untouched";
    EXPECT_FALSE(paints.painted.contains(at(2700, 800).toPoint())) << "so is the far corner of the right screen";

    // Another application in front repaints the menu bars that name it and the window that lost the focus.
    const uint32_t focused = desktop->window(frontWindow)->focused ? frontWindow : backWindow;
    ASSERT_TRUE(desktop->window(focused)->focused);
    paints.painted = QRegion();
    sim::AppSpec other;
    other.bundleIdentifier = "com.example.mail";
    other.name = "Mail";
    desktop->activateApp(desktop->addApp(other));
    const Rect lostFocus = frameOf(focused);
    const auto coversActivation = [&] {
        for (const double x : {30.0, 1430.0, 1500.0, 2850.0})
            if (!paintedAt(x, 12)) return false;
        return paintedAt(lostFocus.midX(), lostFocus.midY());
    };
    EXPECT_TRUE(waitUntil(coversActivation))
        << "the menu bars and the window that had the focus were not all repainted";
    EXPECT_FALSE(paints.painted.contains(at(2700, 800).toPoint())) << "not the rest of the desktop";

    // A change beyond the windows and the menu bars' title, a screen renamed, repaints everything.
    paints.painted = QRegion();
    desktop->setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1, 0, sim::DockEdge::bottom, 25, "Left"),
                         sim::makeScreen(Rect(1440, 0, 1440, 900), 2, 0, sim::DockEdge::bottom, 25, "Studio")});
    EXPECT_TRUE(waitUntil([&] { return paints.painted == QRegion(window->rect()); }))
        << "repainted only " << paints.painted.boundingRect().width() << " x "
        << paints.painted.boundingRect().height();
    window->removeEventFilter(&paints);
}

TEST_F(DesktopWindowTest, PaintingOnlyTheDamageLeavesTheSamePictureAsAFullPaint) {
    // One picture kept up to date by painting only what each change touched, as the screen is.
    QImage kept = window->render();
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a move",
         [&] {
             desktop->userMoveWindow(backWindow, {760, 260});
         }},
        {"a move onto the other screen",
         [&] {
             desktop->userMoveWindow(frontWindow, {1300, 120});
         }},
        {"a raise", [&] { desktop->focusWindow(pid, backWindow); }},
        {"a new title", [&] { desktop->setTitle(backWindow, "A much longer title than before"); }},
        {"a resize", [&] { desktop->userResizeWindow(backWindow, Rect(700, 200, 420, 300)); }},
        {"a minimize", [&] { desktop->setMinimized(frontWindow, true); }},
        {"another application in front",
         [&] {
             sim::AppSpec other;
             other.bundleIdentifier = "com.example.mail";
             other.name = "Mail";
             desktop->activateApp(desktop->addApp(other));
         }},
        {"the first application in front again", [&] { desktop->activateApp(pid); }},
    };
    for (const Change& change : changes) {
        const qt::DesktopLook before = window->look();
        change.apply();
        const QRegion damaged = qt::damagedArea(before, window->look(), window->rect());
        EXPECT_FALSE(damaged.isEmpty()) << change.what;
        // The widget renders a region with the region's top left at the given point.
        QPainter painter(&kept);
        window->QWidget::render(&painter, damaged.boundingRect().topLeft(), damaged);
        painter.end();
        // Smoothed edges cut by a clip of several rectangles may round a level apart; a pixel left over
        // from before the change differs by far more.
        EXPECT_LE(worstChannelDifference(kept, drawnAfresh(*window)), 2) << change.what;
    }
}

TEST_F(DesktopWindowTest, AWindowInThePlaceOfAnotherLeavesNothingOfItAroundItsRoundedCorners) {
    // Where an opaque body covers the wallpaper wholly, the wallpaper is not drawn beneath it: everywhere
    // else, its rounded corners and smoothed edges included, the picture shows nothing of what was there
    // before. A red window makes way for a green one of the same frame, at a fraction of a pixel.
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const Rect frame(400.3, 520.7, 301.1, 201.3);
        sim::WindowSpec red;
        red.title = "Red";
        red.frame = frame;
        red.color = 0xFFFF0000;
        const uint32_t first = desktop->openWindow(pid, red);
        const auto renderAt = [&] {
            QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            QPainter painter(&image);
            window->QWidget::render(&painter);
            painter.end();
            return image;
        };
        renderAt();
        desktop->closeWindow(first);
        sim::WindowSpec green = red;
        green.title = "Green";
        green.color = 0xFF00C000;
        const uint32_t second = desktop->openWindow(pid, green);
        const QImage kept = renderAt();
        window->resize(window->size() + QSize(40, 40));
        pump(10);
        window->resize(window->size() - QSize(40, 40));
        pump(10);
        EXPECT_LE(worstChannelDifference(kept, renderAt()), 2);
        desktop->closeWindow(second);
    }
}

// How a picture drawn afresh gets to the device: straight, as after a change of the desktop, or through
// the window's kept picture, as an expose with nothing changed.
enum class Route { direct, keptPicture };

// Changes everything the window shows, and nothing else: a screen's name gains or loses a trailing space.
void renameAScreen(sim::SimDesktop& desktop) {
    std::vector<Screen> screens;
    for (const ScreenRef& s : desktop.screens().screens()) screens.push_back(*s);
    std::string& name = screens.front().localizedName;
    name = !name.empty() && name.back() == ' ' ? name.substr(0, name.size() - 1) : name + " ";
    desktop.setScreens(screens);
}

// A change of everything the window shows, not yet painted, after which it shows what it showed before:
// a screen renamed and painted, then renamed back.
void changeEverything(sim::SimDesktop& desktop, qt::DesktopWindow& window) {
    renameAScreen(desktop);
    window.render();
    renameAScreen(desktop);
}

// Makes the window drop its kept picture: a resize away and back, and the paints that follow.
void forgetKeptPicture(qt::DesktopWindow& window) {
    const QSize size = window.size();
    window.resize(size + QSize(40, 40));
    pump(10);
    window.resize(size);
    pump(10);
}

// The window drawn afresh into an image of `ratio` device pixels a widget pixel, by at most `threads`
// threads, with its bands' record of who drew what.
QImage drawnAfreshAt(sim::SimDesktop& desktop, qt::DesktopWindow& window, double ratio, int threads,
                     Route route = Route::direct) {
    forgetKeptPicture(window);
    // Straight after a change of everything, before the window's own paint on screen takes it.
    if (route == Route::direct) changeEverything(desktop, window);
    qt::DesktopWindow::setPaintThreads(threads);
    const QSize size = window.size();
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::black);
    QPainter painter(&image);
    window.QWidget::render(&painter);
    painter.end();
    EXPECT_EQ(window.lastPaintWasDirect(), route == Route::direct);
    qt::DesktopWindow::setPaintThreads(0);
    return image;
}

// Where two images of one size first differ, or nothing.
std::optional<QPoint> firstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return QPoint(x, y);
    return std::nullopt;
}

// Windows across the middle of the window and its quarters, where the bands of two and of four threads
// meet: their shadows, title bars, titles and names cross those edges. One of them is translucent.
void openWindowsAcrossBands(sim::SimDesktop& desktop, int32_t pid) {
    struct Spec {
        const char* title;
        Rect frame;
        uint32_t color;
    };
    const Spec specs[] = {
        {"A title across the middle of the window", Rect(300, 436, 700, 300), 0},
        {"Glass", Rect(1150, 150, 700, 620), 0x80FF0000},
        {"Quarter", Rect(1600, 530, 600, 280), 0xFF3060C0},
        {"Top quarter", Rect(2000, 190, 600, 180), 0},
    };
    for (const Spec& spec : specs) {
        sim::WindowSpec w;
        w.title = spec.title;
        w.frame = spec.frame;
        w.color = spec.color;
        desktop.openWindow(pid, w);
    }
}

// A panel drawn from its display list, with a shadow and a text, over windows and wallpaper.
std::unique_ptr<Panel> showPanelOverTheDesktop(PanelFactory& panels) {
    PanelStyle style;
    style.hasShadow = true;
    style.level = 0;
    std::unique_ptr<Panel> panel = panels.makePanel(style);
    panel->setFrame(Rect(900, 300, 520, 260));
    DrawCommand face;
    face.rect = Rect(0, 0, 520, 260);
    face.radius = 12;
    face.color = Color{0xF0F4F4F8};
    DrawCommand label;
    label.kind = DrawCommand::Kind::text;
    label.rect = Rect(20, 20, 480, 40);
    label.text = "A panel over the desktop";
    label.color = Color{0xFF202020};
    panel->setContent({face, label});
    panel->orderFront();
    pump(30);
    return panel;
}

TEST_F(DesktopWindowTest, DrawingInBandsOnSeveralThreadsLeavesTheSamePictureAsOneThread) {
    openWindowsAcrossBands(*desktop, pid);
    for (const bool withPanel : {false, true}) {
        std::unique_ptr<Panel> panel;
        if (withPanel) panel = showPanelOverTheDesktop(*panels);
        for (const double ratio : {1.0, 2.0}) {
            const QImage one = drawnAfreshAt(*desktop, *window, ratio, 1);
            ASSERT_EQ(window->lastPaintBands().size(), 1u);
            for (const Route route : {Route::direct, Route::keptPicture}) {
                SCOPED_TRACE(::testing::Message()
                             << "ratio " << ratio << (withPanel ? ", a panel shown" : "")
                             << (route == Route::direct ? ", straight" : ", through the kept picture"));
                const QImage several = drawnAfreshAt(*desktop, *window, ratio, 4, route);
                // The panel's drawings are cached by the program and drawn by its views' painters, which
                // are not for other threads: a repaint that reaches a panel is drawn by one thread.
                if (withPanel) EXPECT_EQ(window->lastPaintBands().size(), 1u);
                else EXPECT_GT(window->lastPaintBands().size(), 1u);
                ASSERT_EQ(one.size(), several.size());
                const std::optional<QPoint> differs = firstDifference(one, several);
                EXPECT_FALSE(differs) << "first at " << differs->x() << "," << differs->y();
            }
        }
        if (panel) panel->orderOut();
    }
}

TEST_F(DesktopWindowTest, AChangeDrawnStraightOntoADeviceHoldingTheWindowElsewhereLandsInPlace) {
    // As in a backing store where the window is scrolled partly out of its viewport: the device's image
    // holds the window from a widget pixel inside it, so the window's top left lies outside the image.
    // A panel over it too, drawn by the program's own painters through the device's move.
    openWindowsAcrossBands(*desktop, pid);
    const QPoint cut(37, 21);
    for (const bool withPanel : {false, true})
        for (const double ratio : {1.0, 2.0})
            for (const int threads : {1, 4}) {
                SCOPED_TRACE(::testing::Message()
                             << "ratio " << ratio << ", threads " << threads << (withPanel ? ", a panel shown" : ""));
                std::unique_ptr<Panel> panel;
                if (withPanel) panel = showPanelOverTheDesktop(*panels);
                const QImage whole = drawnAfreshAt(*desktop, *window, ratio, threads);
                forgetKeptPicture(*window);
                changeEverything(*desktop, *window);
                qt::DesktopWindow::setPaintThreads(threads);
                QImage image((window->size() - QSize(cut.x(), cut.y())) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::black);
                QPainter painter(&image);
                window->QWidget::render(&painter, -cut);
                painter.end();
                qt::DesktopWindow::setPaintThreads(0);
                EXPECT_TRUE(window->lastPaintWasDirect());
                const QImage expected = whole.copy(QRect(cut * ratio, image.size()));
                const std::optional<QPoint> differs = firstDifference(expected, image);
                EXPECT_FALSE(differs) << "first at " << differs->x() << "," << differs->y();
                if (panel) panel->orderOut();
            }
}

TEST_F(DesktopWindowTest, EveryPixelOfALargeRepaintIsDrawnByExactlyOneThread) {
    openWindowsAcrossBands(*desktop, pid);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        drawnAfreshAt(*desktop, *window, ratio, 4);
        const std::vector<QRegion> bands = window->lastPaintBands();
        ASSERT_GT(bands.size(), 1u);
        QRegion drawn;
        for (const QRegion& band : bands) {
            EXPECT_FALSE(band.isEmpty()) << "a thread drew nothing";
            EXPECT_TRUE(drawn.intersected(band).isEmpty()) << "drawn twice";
            drawn += band;
        }
        EXPECT_EQ(drawn, QRegion(window->rect())) << "some of the window not drawn";
    }
    // A small change is drawn by the calling thread alone: spreading it would cost more than it saves.
    qt::DesktopWindow::setPaintThreads(4);
    window->render();
    desktop->userMoveWindow(backWindow, {820, 310});
    window->render();
    EXPECT_EQ(window->lastPaintBands().size(), 1u);
    qt::DesktopWindow::setPaintThreads(0);
}

// A view that draws translucently, as the tour does over the desktop: a dark veil and a half-clear face.
// A second coat of it over the first, or of the desktop's own shadow under it, shows at once.
class TranslucentView final : public QWidget {
public:
    TranslucentView() { setAttribute(Qt::WA_TranslucentBackground); }
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 10, 10);
        ++frames;
    }
};

TEST_F(DesktopWindowTest, AViewHostedAboveLooksOnScreenAfterManyFramesAsDrawnAfresh) {
    // The window repaints beneath a translucent view at each of its frames; on screen that must leave the
    // same picture as the desktop and the view drawn once, with the panel's shadow, at full alpha and
    // fading (the view then goes through an opacity effect).
    for (const double alpha : {1.0, 0.6}) {
        PanelStyle style;
        style.hasShadow = true;
        style.level = 0;
        auto panel = panels->makePanel(style);
        // Over the back window's corner and the wallpaper: screen (700, 250) is AX (700, 410).
        panel->setFrame(Rect(700, 250, 360, 220));
        TranslucentView view;
        dynamic_cast<qt::QtPanel&>(*panel).setContentWidget(&view);
        panel->orderFront();
        panel->setAlpha(alpha);
        pump(30);
        for (int frame = 0; frame < 6; ++frame) {
            const int before = view.frames;
            view.update();
            ASSERT_TRUE(waitUntil([&] { return view.frames > before; })) << alpha;
        }
        // A window moved meanwhile, away from the view: the window's own change is drawn as well.
        desktop->userMoveWindow(frontWindow, {60, 60});
        pump(30);
        view.update();
        pump(30);
        // A change of everything (a screen renamed) goes straight to the screen, past the window's kept
        // picture: the view's next frames must not bring back what that picture held before.
        renameAScreen(*desktop);
        pump(30);
        for (int frame = 0; frame < 2; ++frame) {
            view.update();
            pump(30);
        }
        const QImage onScreen = window->screen()->grabWindow(window->winId()).toImage();

        const QImage afresh = drawnAfresh(*window);
        ASSERT_EQ(onScreen.size(), afresh.size()) << alpha;
        EXPECT_LE(worstChannelDifference(onScreen, afresh), 2) << alpha;
        panel->orderOut();
        dynamic_cast<qt::QtPanel&>(*panel).setContentWidget(nullptr);
        pump(10);
    }
}

}  // namespace
}  // namespace qv::test
