/*
 * Puts panels, status items, hosted widgets and tooltips on a simulated desktop drawn in one Qt
 * window, then checks pixels, repainted regions, the window list and the events that reach the
 * handlers. Two vertical directions meet here: panel frames are screen rectangles measured from
 * the bottom, while at() takes points measured from the top and turns them into widget positions.
 * Handlers and panel content use a third origin, the panel's own top left corner. Tests that watch
 * repaints change something, deliver Qt's posted events and only then read what was recorded,
 * while the pixel tests call render() directly.
 */
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <vector>

#include "desktop_fixture.h"
#include "support/paint_count.h"
#include "platform/window_server.h"

namespace qv::test {
namespace {

using PanelsTest = DesktopFixture;

// Both colors get the same value, so the rectangle comes out in one flat color that a pixel check
// can compare exactly.
DrawCommand fill(Rect r, uint32_t argb) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::fillRoundedRect;
    c.rect = r;
    c.color = Color{argb};
    c.secondColor = Color{argb};
    return c;
}

// Builds a panel and shows it as the last step, when frame and content are already set. The
// content rectangle starts at (0, 0) because drawing is relative to the panel, not the screen. The
// caller owns the result and has to keep it in a variable for as long as the panel should exist.
std::unique_ptr<Panel> makePanel(PanelFactory& factory, Rect screenFrame, uint32_t argb, bool interactive,
                                 int level = 3) {
    PanelStyle style;
    style.ignoresMouseEvents = !interactive;
    style.level = level;
    auto panel = factory.makePanel(style);
    panel->setFrame(screenFrame);
    panel->setContent({fill(Rect(0, 0, screenFrame.width(), screenFrame.height()), argb)});
    panel->orderFront();
    return panel;
}

TEST_F(PanelsTest, PanelsAreDrawnAtTheirScreenCoordinates) {
    // Screen frame (200, 500, 300, 100): its top edge is 900 - 600 = 300 pt below the primary's top.
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, false);
    const QImage image = window->render();
    const QColor magenta(255, 0, 255);
    // The probes sit 5 points either side of the edges: the panel spans x 200 to 500 and, from the
    // top, y 300 to 400. A frame placed without the vertical flip would cover y 500 to 600 and
    // miss the first two.
    EXPECT_EQ(image.pixelColor(at(205, 305).toPoint()), magenta);
    EXPECT_EQ(image.pixelColor(at(495, 395).toPoint()), magenta);
    EXPECT_NE(image.pixelColor(at(195, 305).toPoint()), magenta);
    EXPECT_NE(image.pixelColor(at(205, 295).toPoint()), magenta);
    EXPECT_NE(image.pixelColor(at(205, 405).toPoint()), magenta);
    panel->orderOut();
    EXPECT_NE(window->render().pixelColor(at(300, 350).toPoint()), magenta);
}

TEST_F(PanelsTest, AHiddenPanelsChangesCostTheDesktopWindowNoFrame) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, false);
    PaintCount count;
    window->installEventFilter(&count);
    // Qt queues and merges repaint requests as posted events, so they must be delivered before
    // counting. Merging is also why the tests ask for at least one paint rather than an exact
    // number.
    const auto settle = [] { QCoreApplication::sendPostedEvents(); };
    settle();
    panel->orderOut();
    settle();
    EXPECT_GE(count.paints, 1) << "ordering a shown panel out erases it";

    // Changes of every kind to the hidden panel.
    count.paints = 0;
    panel->setContent({fill(Rect(0, 0, 300, 100), 0xFF00FF00)});
    panel->setFrame(Rect(250, 500, 300, 100), true);
    panel->setAlpha(0.5);
    panel->setLevel(5);
    panel->setHasShadow(true);
    // Ordering out a panel that is already hidden must cost nothing either.
    panel->orderOut();
    settle();
    EXPECT_EQ(count.paints, 0);

    // Shown again, it is drawn with what changed meanwhile.
    panel->setAlpha(1.0);
    panel->orderFront();
    settle();
    EXPECT_GE(count.paints, 1);
    // Pure green depends on the alpha having gone back to 1; at 0.5 the pixel would mix with what
    // lies below. The probe is 10 points inside the moved frame's left edge at 250 and 5 below its
    // top at 300.
    EXPECT_EQ(window->render().pixelColor(at(260, 305).toPoint()), QColor(0, 255, 0));
}

TEST_F(PanelsTest, APanelsChangesRepaintWhereItWasAndWhereItIsOnly) {
    // Over the front window, with a shadow reaching past its frame.
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, false);
    panel->setHasShadow(true);
    const auto settle = [] { QCoreApplication::sendPostedEvents(); };
    settle();
    PaintRegions paints;
    window->installEventFilter(&paints);
    // One picture kept up to date by painting only what each change repainted, as the screen is.
    QImage kept = window->render();
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The order matters, since every step starts from the state the one before left. The resize,
    // for example, keeps the bottom edge at 380, so the top edge, measured from the top of the
    // screen, goes from 900 - 480 = 420 down to 900 - 440 = 460, and the strip given up has to be
    // repainted too.
    const Change changes[] = {
        {"new content", [&] { panel->setContent({fill(Rect(0, 0, 300, 100), 0xFF00FF00)}); }},
        {"a move", [&] { panel->setFrame(Rect(420, 380, 300, 100), true); }},
        {"a resize", [&] { panel->setFrame(Rect(420, 380, 200, 60), true); }},
        {"a fade", [&] { panel->setAlpha(0.4); }},
        {"the shadow off", [&] { panel->setHasShadow(false); }},
        {"below the front window", [&] { panel->orderBelow(frontWindow); }},
        {"to the front again", [&] { panel->orderFront(); }},
        {"ordered out", [&] { panel->orderOut(); }},
        {"shown again", [&] { panel->orderFront(); }},
    };
    for (const Change& change : changes) {
        // Emptied for every change, so a region painted for an earlier step cannot satisfy or fail
        // this one.
        paints.painted = QRegion();
        change.apply();
        settle();
        EXPECT_FALSE(paints.painted.isEmpty()) << change.what;
        // Far from the panel: the other screen, the menu bar's left end, the front window's far corner.
        for (const Point far : {Point{2200, 450}, Point{20, 10}, Point{110, 110}})
            EXPECT_FALSE(paints.painted.contains(at(far.x, far.y).toPoint())) << change.what;
        QPainter painter(&kept);
        // Copies only the repainted rectangles into the kept picture, each to its own place. A
        // pixel that changed without being repainted stays stale there and shows up in the
        // comparison with a full render below. The call names QWidget because the window's own
        // render(), which returns an image, hides the base class's overloads.
        for (const QRect& r : paints.painted) window->QWidget::render(&painter, r.topLeft(), QRegion(r));
        painter.end();
        // Smoothed edges cut by a clip may round a level apart; a pixel left over from before the change
        // differs by far more.
        EXPECT_LE(worstChannelDifference(kept, window->render()), 2) << change.what;
    }
    window->removeEventFilter(&paints);
}

TEST_F(PanelsTest, AStatusItemsChangeRepaintsItsButtonOnly) {
    StatusItem& item = statusBar->makeStatusItem();
    // Delivers the repaint caused by the new item before the filter is installed, so that only the
    // two changes below are recorded.
    QCoreApplication::sendPostedEvents();
    PaintRegions paints;
    window->installEventFilter(&paints);
    item.setHighlighted(true);
    item.setIcon(StatusIcon::moving);
    QCoreApplication::sendPostedEvents();
    // The button's frame is measured from the bottom of the screen and is flipped here to suit
    // at(). The probes then take its centre, a point 60 to its left and one in the middle of the
    // desktop.
    const Rect button = window->viewport().screenToAXRect(item.buttonScreenFrame());
    EXPECT_TRUE(paints.painted.contains(at(button.midX(), button.midY()).toPoint()));
    EXPECT_FALSE(paints.painted.contains(at(button.minX() - 60, button.midY()).toPoint()));
    EXPECT_FALSE(paints.painted.contains(at(700, 450).toPoint()));
    window->removeEventFilter(&paints);
}

TEST_F(PanelsTest, LevelsOrderPanelsAboveWindowsAndAlphaBlends) {
    // Over the front window (100…700 × 100…500): a low-level red panel, a higher-level blue one across
    // half of it, made after the red one but ordered front before it.
    auto blue = makePanel(*panels, Rect(300, 500, 200, 100), 0xFF0000FF, false, 5);
    auto red = makePanel(*panels, Rect(200, 500, 200, 100), 0xFFFF0000, false, 3);
    QImage image = window->render();
    // Red spans x 200 to 400 and blue 300 to 500, so 250 is red alone and 350 is where they
    // overlap.
    EXPECT_EQ(image.pixelColor(at(250, 350).toPoint()), QColor(255, 0, 0)) << "above the application window";
    EXPECT_EQ(image.pixelColor(at(350, 350).toPoint()), QColor(0, 0, 255)) << "the higher level wins";

    red->setAlpha(0.5);
    const QColor blended = window->render().pixelColor(at(250, 350).toPoint());
    // The window below is 0xFF20A040. Half of red over it gives (255 + 32) / 2, about 143, for red
    // and 160 / 2 = 80 for green; the tolerance of 3 absorbs rounding.
    EXPECT_NEAR(blended.red(), (255 + 0x20) / 2, 3);
    EXPECT_NEAR(blended.green(), 0xA0 / 2, 3);
}

TEST_F(PanelsTest, APanelOrderedBelowAWindowIsCoveredByIt) {
    // Straddles the front window's left edge (x = 100).
    auto panel = makePanel(*panels, Rect(50, 500, 100, 100), 0xFFFF00FF, false);
    // Being placed below a window outweighs the panel's level of 3, which would otherwise keep it
    // above. The panel spans x 50 to 150, so 60 is still uncovered and 140 lies under the window.
    panel->orderBelow(frontWindow);
    const QImage image = window->render();
    EXPECT_EQ(image.pixelColor(at(60, 350).toPoint()), QColor(255, 0, 255));
    EXPECT_EQ(image.pixelColor(at(140, 350).toPoint()), QColor::fromRgba(0xFF20A040));
}

TEST_F(PanelsTest, ShownPanelsAreListedByTheWindowServerInFrontOfApplications) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, false);
    auto list = desktop->windowServer().copyWindowList(windowlist::kOptionOnScreenOnly, 0);
    ASSERT_TRUE(list && !list->empty());
    EXPECT_EQ(list->front().number, panel->windowNumber());
    // The window list measures from the top: the frame's bottom of 500 and height of 100 become y
    // = 900 - 600 = 300.
    EXPECT_EQ(list->front().bounds, Rect(200, 300, 300, 100));
    EXPECT_EQ(list->front().layer, 3);
    panel->orderOut();
    list = desktop->windowServer().copyWindowList(windowlist::kOptionOnScreenOnly, 0);
    for (const WindowInfo& info : *list) EXPECT_NE(info.number, panel->windowNumber());
}

TEST_F(PanelsTest, InteractivePanelsTakeTheMouseInPanelCoordinatesAndKeepADrag) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, true);
    // All three handlers append to one list, so it records the order of the calls as well as their
    // points.
    std::vector<std::pair<char, Point>> got;
    panel->onMouseDown = [&](const PointerPress& press) { got.emplace_back('d', press.at); };
    panel->onMouseDragged = [&](Point p) { got.emplace_back('g', p); };
    panel->onMouseUp = [&](Point p) { got.emplace_back('u', p); };

    sendMouse(window.get(), QEvent::MouseButtonPress, at(210, 320), Qt::LeftButton, Qt::LeftButton);
    // The drag leaves the panel; it still belongs to the panel that took the press.
    sendMouse(window.get(), QEvent::MouseMove, at(210, 520), Qt::NoButton, Qt::LeftButton);
    sendMouse(window.get(), QEvent::MouseButtonRelease, at(210, 520), Qt::LeftButton, Qt::NoButton);

    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, 'd');
    EXPECT_EQ(got[0].second, (Point{10, 20}));
    EXPECT_EQ(got[1].first, 'g');
    // 520 - 300 = 220, well past the panel's height of 100: drag points are not clamped to the
    // panel.
    EXPECT_EQ(got[1].second, (Point{10, 220}));
    EXPECT_EQ(got[2].first, 'u');
    for (const sim::Delivery& d : desktop->deliveries()) {
        if (d.event.type == EventType::leftMouseDown) {
            EXPECT_NE(d.pid, pid) << "the window below must not get the press";
        }
    }
}

TEST_F(PanelsTest, PanelsIgnoringTheMouseLetClicksThrough) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, false);
    bool panelGotIt = false;
    panel->onMouseDown = [&](const PointerPress&) { panelGotIt = true; };
    // The point lies inside both the panel and the front window behind it, so the click has
    // somewhere to go once the panel declines it.
    click(window.get(), at(210, 320));
    EXPECT_FALSE(panelGotIt);
    ASSERT_FALSE(desktop->deliveries().empty());
    EXPECT_EQ(desktop->deliveries().front().pid, pid);
    EXPECT_EQ(desktop->deliveries().front().windowNumber, frontWindow);
}

TEST_F(PanelsTest, MovingOffAnInteractivePanelReportsTheExit) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, true);
    std::vector<Point> moves;
    int exits = 0;
    panel->onMouseMoved = [&](Point p) { moves.push_back(p); };
    panel->onMouseExited = [&] { ++exits; };
    sendMouse(window.get(), QEvent::MouseMove, at(250, 350), Qt::NoButton, Qt::NoButton);
    sendMouse(window.get(), QEvent::MouseMove, at(260, 350), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(exits, 0);
    // x = 600 is past the panel's right edge at 500. The move counts as one exit and adds no point
    // to the moves.
    sendMouse(window.get(), QEvent::MouseMove, at(600, 350), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(moves, (std::vector<Point>{{50, 50}, {60, 50}}));
}

TEST_F(PanelsTest, AControlsTooltipShowsOverItAndTheFrontMostControlAnswers) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, true);  // AX (200, 300, 300, 100)
    panel->accessibleElements = [] {
        AccessibleNode group;
        group.role = "group";
        group.name = "Bar";
        group.frame = Rect(0, 0, 300, 100);
        AccessibleNode a;
        a.role = "button";
        a.name = "A";
        a.help = "Alpha";
        a.frame = Rect(10, 10, 60, 40);
        // The parent is an index into the returned vector, where 0 is the group; B inherits it by
        // being copied from A.
        a.parent = 0;
        AccessibleNode b = a;
        b.name = "B";
        b.help = "Beta";
        b.frame = Rect(50, 10, 60, 40);
        return std::vector<AccessibleNode>{group, a, b};
    };
    // Sends the help event straight to the window, so no hover delay is involved, and returns an
    // empty string when no tip is showing.
    auto tipAt = [&](double axX, double axY) {
        const QPoint pos = at(axX, axY).toPoint();
        QHelpEvent help(QEvent::ToolTip, pos, window->mapToGlobal(pos));
        QApplication::sendEvent(window.get(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    // In panel coordinates A spans x 10 to 70 and B 50 to 110. 220 gives 20, inside A alone; 260
    // gives 60, inside both, where the later element wins.
    EXPECT_EQ(tipAt(220, 320), "Alpha");
    EXPECT_EQ(tipAt(260, 320), "Beta") << "the later control lies in front";
    // The tooltip is shared by the whole application, so it is dismissed rather than left for the
    // next test.
    QToolTip::hideText();
}

TEST_F(PanelsTest, HostedWidgetsFollowTheirScreenFrameAndTheScale) {
    QWidget* view = new QWidget;
    window->ownWindows().hostWidget(view, Rect(1540, 500, 400, 200));
    EXPECT_EQ(view->parentWidget(), window.get());
    EXPECT_EQ(view->geometry(), window->viewport().screenRectToWidget(Rect(1540, 500, 400, 200)).toAlignedRect());
    // At the starting scale of one half, 400 x 200 points take 200 x 100 pixels; the resize to a
    // quarter must halve that again without another call to hostWidget.
    EXPECT_EQ(view->geometry().size(), QSize(200, 100));
    window->resize(window->viewport().sizeForScale(0.25));
    EXPECT_EQ(view->geometry().size(), QSize(100, 50));
    // Unhosted before it is deleted, so the window stops placing the widget while it still exists.
    window->ownWindows().unhostWidget(view);
    delete view;
}

// The wheel over a panel moves its content as the desktop means it: a notch down (the wheel's top turned
// toward the hand, a negative angle) shows what lies below, moving the content up 40 points, and a
// touchpad's pixels move it as far as the fingers went, here at half scale twice as many points.
TEST_F(PanelsTest, TheWheelOverAPanelMovesItsContentTheWayAndAsFarAsTheDesktopMeans) {
    auto panel = makePanel(*panels, Rect(200, 500, 300, 100), 0xFFFF00FF, true);  // AX (200, 300, 300, 100)
    std::vector<std::pair<Point, double>> got;
    panel->onScrollWheel = [&](Point p, double delta) { got.emplace_back(p, delta); };
    // A full notch of 120 is worth 40 points. Where pixels are given they win over the angle: -30
    // pixels at half scale make -60 points, while the angle of -90 would have made -30. The
    // inverted flag changes no sign, because the deltas arrive already turned.
    const struct {
        const char* what;
        QPoint angle, pixels;
        bool inverted;
        double points;  // how far the content moves down
    } cases[] = {
        {"a notch down", {0, -120}, {}, false, -40},
        {"a notch up", {0, 120}, {}, false, 40},
        {"half a notch of a fine wheel", {0, -60}, {}, false, -20},
        {"a desktop scrolling naturally turned the notch already", {0, 120}, {}, true, 40},
        {"a touchpad's swipe up", {0, -90}, {0, -30}, false, -60},
        {"a touchpad's swipe down, natural", {0, 45}, {0, 15}, true, 30},
        {"sideways only", {-120, 0}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        got.clear();
        const QPointF pos = at(250, 330);
        QWheelEvent wheel(pos, window->mapToGlobal(pos), c.pixels, c.angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, c.inverted);
        QCoreApplication::sendEvent(window.get(), &wheel);
        // Exactly one call is expected for every event, even the sideways one, which reports a
        // distance of 0.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, (Point{50, 30}));
        EXPECT_DOUBLE_EQ(got[0].second, c.points);
    }
    // Off the panel the wheel is another program's.
    got.clear();
    const QPointF off = at(600, 330);
    QWheelEvent wheel(off, window->mapToGlobal(off), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_TRUE(got.empty());
}

}  // namespace
}  // namespace qv::test
