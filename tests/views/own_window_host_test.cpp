// The desktop window's routing for the program's own windows: the local monitors ahead of a window, the
// input claimed as the program's kept from the global monitors, and a panel stacked below an application's
// window and back in front.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "desktop_fixture.h"
#include "platform/environment.h"
#include "platform/sim/host/own_window_host.h"

namespace qv::test {
namespace {

class OwnWindowHostTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        desktop->install(services);
        window->install(services);
        PanelStyle style;
        style.ignoresMouseEvents = false;
        style.identifier = "probe";
        panel = panels->makePanel(style);
        panel->setFrame(Rect(200, 300, 300, 200));  // screen coordinates: AX (200, 400)–(500, 600)
        panel->orderFront();
        panel->onMouseDown = [this](const PointerPress& press) { presses.push_back(press.at); };
    }

    void TearDown() override {
        if (monitor) services.appEventMonitors->removeMonitor(monitor);
        panel.reset();
        DesktopFixture::TearDown();
    }

    Event pressOnPanel() const {
        Event e;
        e.type = EventType::leftMouseDown;
        e.location = Point{250, 450};
        e.clickState = 1;
        e.windowNumber = panel->windowNumber();
        return e;
    }

    PlatformServices services;
    std::unique_ptr<Panel> panel;
    std::vector<Point> presses;
    uint64_t monitor = 0;
};

TEST_F(OwnWindowHostTest, TheWindowInstallsItsRoutingWithTheServices) {
    EXPECT_EQ(services.ownWindows, &window->ownWindows());
}

TEST_F(OwnWindowHostTest, LocalMonitorsComeBeforeTheWindow) {
    bool consume = true;
    std::vector<uint32_t> seen;
    monitor = services.appEventMonitors->addLocalMonitor(eventMaskBit(EventType::leftMouseDown), [&](const Event& e) {
        seen.push_back(e.windowNumber);
        return consume;
    });
    Event press = pressOnPanel();
    EXPECT_TRUE(services.ownWindows->deliverToOwnWindow(press));
    EXPECT_EQ(seen, std::vector<uint32_t>{panel->windowNumber()});
    EXPECT_TRUE(presses.empty()) << "a consumed press never reaches the panel";

    consume = false;
    EXPECT_FALSE(services.ownWindows->deliverToOwnWindow(press));
    ASSERT_EQ(presses.size(), 1u);
    // In the panel's own coordinates, top-left origin.
    EXPECT_EQ(presses.front(), (Point{50, 50}));
}

TEST_F(OwnWindowHostTest, ClaimedInputNeverReachesTheGlobalMonitors) {
    std::vector<EventType> global;
    monitor = services.appEventMonitors->addGlobalMonitor(eventMaskBit(EventType::keyDown),
                                                          [&](const Event& e) { global.push_back(e.type); });
    constexpr uint16_t kKeyA = 0;
    services.ownWindows->setOwnWindowEventTest([](const Event& e) { return e.type == EventType::keyDown; });
    desktop->keyEvent(EventType::keyDown, kKeyA);
    EXPECT_TRUE(global.empty());

    services.ownWindows->setOwnWindowEventTest(nullptr);
    desktop->keyEvent(EventType::keyDown, kKeyA);
    EXPECT_EQ(global, std::vector<EventType>{EventType::keyDown});
}

TEST_F(OwnWindowHostTest, OrdersAPanelBelowAnApplicationWindowAndBackInFront) {
    auto* qtPanel = dynamic_cast<qt::QtPanel*>(panel.get());
    ASSERT_NE(qtPanel, nullptr);
    services.ownWindows->orderBelow(panel->windowNumber(), frontWindow);
    EXPECT_EQ(qtPanel->orderedBelow(), frontWindow);
    EXPECT_TRUE(panel->isVisible());

    services.ownWindows->orderBelow(panel->windowNumber(), 0);
    EXPECT_EQ(qtPanel->orderedBelow(), 0u);
    EXPECT_TRUE(panel->isVisible());
    // A number that is none of the program's windows orders nothing.
    services.ownWindows->orderBelow(frontWindow, backWindow);
    EXPECT_EQ(qtPanel->orderedBelow(), 0u);
}

// A view over part of a drawn panel (a clip) lies over its area of the panel's frame while the panel shows,
// and a press over it still reaches the panel.
TEST_F(OwnWindowHostTest, AnInsetViewLiesOverItsAreaWhileThePanelShows) {
    auto* drawn = dynamic_cast<qt::QtPanel*>(panel.get());
    ASSERT_NE(drawn, nullptr);
    QWidget inset;
    drawn->setInsetView(&inset, Rect(10, 20, 100, 50));
    // The panel's top edge is at screen y 500: the area, 20 to 70 points down, at 430 to 480.
    EXPECT_EQ(inset.parentWidget(), window.get());
    EXPECT_EQ(inset.geometry(), window->viewport().screenRectToWidget(Rect(210, 430, 100, 50)).toAlignedRect());
    EXPECT_TRUE(inset.isVisible());
    EXPECT_TRUE(inset.testAttribute(Qt::WA_TransparentForMouseEvents));

    Event press = pressOnPanel();
    EXPECT_FALSE(services.ownWindows->deliverToOwnWindow(press));
    ASSERT_EQ(presses.size(), 1u) << "the press over the view is the panel's";
    EXPECT_EQ(presses.front(), (Point{50, 50}));

    panel->orderOut();
    EXPECT_FALSE(inset.isVisible());
    panel->orderFront();
    EXPECT_TRUE(inset.isVisible());
    drawn->setInsetView(nullptr, Rect());
    EXPECT_FALSE(inset.isVisible());
}

}  // namespace
}  // namespace qv::test
