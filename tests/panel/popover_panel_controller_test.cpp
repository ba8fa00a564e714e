#include <gtest/gtest.h>

#include <algorithm>

#include "panel/popover_panel_controller.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::panel {
namespace {

class FakeScreens final : public Screens {
public:
    std::vector<ScreenRef> list;
    ScreenRef main;
    std::vector<ScreenRef> screens() const override { return list; }
    ScreenRef mainScreen() const override { return main; }
    uint32_t mainDisplayID() const override { return 1; }
    Point mouseLocation() const override { return {}; }

    ScreenRef add(Rect frame, Rect visible) {
        auto s = std::make_shared<Screen>();
        s->frame = frame;
        s->visibleFrame = visible;
        list.push_back(s);
        if (!main) main = s;
        return s;
    }
};

class FakeCard final : public PanelCardContent {
public:
    double height = 0;
    double movingUntil = 0;  // the card's own animation runs until then
    double cardHeight(double) override { return height; }
    void drawCard(DisplayList&, double, const ThemeEnvironment&) override {}
    bool isAnimating(double now) const override { return now < movingUntil; }
};

// A button 22 pt wide whose bottom edge is at y 1055, centred at `midX`.
Rect button(double midX) { return Rect(midX - 11, 1055, 22, 22); }

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() : panels(1), appearance(nullptr) {
        screens.add(Rect(0, 0, 1440, 1080), Rect(0, 4, 1440, 1050));
        auto c = std::make_unique<FakeCard>();
        card = c.get();
        controller = std::make_unique<PopoverPanelController>(
            PopoverPanelController::Services{&panels, &loop, &screens, &appearance, "Quorvane Settings"}, std::move(c));
        controller->onClose = [this] { ++closes; };
    }
    sim::SimPanel& panel() { return static_cast<sim::SimPanel&>(*controller->panel()); }

    sim::VirtualRunLoop loop;
    FakeScreens screens;
    sim::SimPanelFactory panels;
    sim::SimAppearance appearance;
    FakeCard* card = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
    int closes = 0;
};

TEST_F(ControllerTest, AnchorTable) {
    struct Case {
        double midX;
        double x;
        double unit;
    };
    const Case cases[] = {{700, 546, 0.5}, {1420, 1136, 284.0 / 308}, {30, -4, 34.0 / 308}, {700.5, 547, 153.5 / 308}};
    for (const Case& c : cases) {
        const PanelAnchor a = PopoverPanelController::computePanelAnchor(button(c.midX), screens);
        EXPECT_EQ(a.x, c.x) << c.midX;
        EXPECT_EQ(a.top, 1057);
        EXPECT_DOUBLE_EQ(a.sourceUnitX, c.unit) << c.midX;
    }
}

TEST_F(ControllerTest, ANarrowScreenPutsThePanelAtItsLeftBound) {
    FakeScreens narrow;
    narrow.add(Rect(100, 0, 280, 1080), Rect(100, 4, 280, 1050));
    for (double mid : {120.0, 240.0, 370.0})
        EXPECT_EQ(PopoverPanelController::computePanelAnchor(button(mid), narrow).x, 96);
}

TEST_F(ControllerTest, AButtonWithoutAWindowAnchorsAtTheOrigin) {
    const PanelAnchor a = PopoverPanelController::computePanelAnchor(Rect::null(), screens);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.sourceUnitX, 0.5);
}

TEST_F(ControllerTest, HeightFollowsTheContentWithinTheScreen) {
    card->height = 600;
    controller->showPanel(button(700), AppearanceName::system);
    EXPECT_EQ(panel().frame(), Rect(546, 433, 308, 624));
    controller->handleContentHeight(1200);
    EXPECT_EQ(panel().frame(), Rect(546, 13, 308, 1044));
    // Zero is ignored; a change within the tolerance sets nothing.
    const int sets = panel().setFrameCount();
    controller->handleContentHeight(0);
    EXPECT_EQ(*controller->lastContentHeight(), 1200);
    controller->handleContentHeight(600);
    EXPECT_EQ(panel().setFrameCount(), sets + 1);
    panel().setFrame(Rect(546.4, 433.4, 308.4, 623.6));
    const int before = panel().setFrameCount();
    controller->handleContentHeight(600);
    EXPECT_EQ(panel().setFrameCount(), before);
}

// The panels of a real desktop, whose window manager moves a window that leaves the work area.
class WorkAreaPanels final : public PanelFactory {
public:
    std::unique_ptr<Panel> makePanel(const PanelStyle& style) override { return sim.makePanel(style); }
    bool keepsPanelsInVisibleFrame() const override { return true; }
    sim::SimPanelFactory sim{1};
};

// On a real desktop the status item may sit in a tray on any edge, or in the program's own window at the
// screen's top right, whose band runs across the top: the panel opens from the icon toward the inside of the
// screen and lies wholly in the visible frame, clear margins and all, where the window manager leaves it.
TEST(PopoverPanelPlacementTest, FromATrayOnAnotherEdgeThePanelOpensInwardWithinTheVisibleFrame) {
    struct Case {
        const char* where;
        Rect visible, button;
        Rect shortFrame, tallFrame;  // for a card 600 high, then one taller than the screen
        double startOffsetY;         // where the card starts as it comes in: toward the button
    };
    const Case cases[] = {
        // A bottom tray at the right end (icewm's default): above it, its bottom edge fixed as it grows.
        {"bottom tray", Rect(0, 26, 1440, 1054), Rect(1400, 1, 22, 22), Rect(1132, 26, 308, 624),
         Rect(1132, 26, 308, 1048), 4},
        {"left tray", Rect(30, 0, 1410, 1080), Rect(3, 500, 22, 22), Rect(30, 199, 308, 624), Rect(30, 0, 308, 1074),
         0},
        {"right tray", Rect(0, 0, 1410, 1080), Rect(1415, 1040, 22, 22), Rect(1102, 456, 308, 624),
         Rect(1102, 6, 308, 1074), 0},
        // No tray: the status window at the top right, its band 26 high; under the band, against the right edge.
        {"status window", Rect(0, 0, 1440, 1054), Rect(1404, 1054, 36, 26), Rect(1132, 430, 308, 624),
         Rect(1132, 6, 308, 1048), -4},
    };
    for (const Case& c : cases) {
        FakeScreens screens;
        screens.add(Rect(0, 0, 1440, 1080), c.visible);
        sim::VirtualRunLoop loop;
        WorkAreaPanels panels;
        sim::SimAppearance appearance(nullptr);
        auto card = std::make_unique<FakeCard>();
        FakeCard& content = *card;
        content.height = 600;
        PopoverPanelController controller({&panels, &loop, &screens, &appearance, "Quorvane Settings"},
                                          std::move(card));
        controller.showPanel(c.button, AppearanceName::system);
        EXPECT_EQ(controller.chromeLook(loop.mediaTime()).offsetY, c.startOffsetY) << c.where;
        const Rect shown = controller.panel()->frame();
        EXPECT_EQ(shown, c.shortFrame) << c.where;
        EXPECT_TRUE(c.visible.contains(shown)) << c.where;
        controller.handleContentHeight(2000);
        EXPECT_EQ(controller.panel()->frame(), c.tallFrame) << c.where;
        EXPECT_TRUE(c.visible.contains(controller.panel()->frame())) << c.where;
    }
}

TEST_F(ControllerTest, AFirstShowWithoutAReportedHeightKeepsTheInitialHeight) {
    controller->showPanel(button(700), AppearanceName::system);
    EXPECT_EQ(panel().frame().height(), 200);
    EXPECT_FALSE(controller->lastContentHeight());
}

TEST_F(ControllerTest, TheHeightCapUsesTheButtonsScreenNearItsLeftEdge) {
    // A short display to the left of the primary: the anchor at x -4 lies inside it.
    screens.add(Rect(-1000, 0, 1000, 1100), Rect(-1000, 0, 1000, 500));
    card->height = 1200;
    controller->showPanel(button(30), AppearanceName::system);
    EXPECT_EQ(panel().frame().origin.x, -4);
    EXPECT_EQ(panel().frame().height(), 1044);
}

TEST_F(ControllerTest, ShowPresentsOnTheNextTurn) {
    card->height = 300;
    controller->showPanel(button(700), AppearanceName::system);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_FALSE(controller->isPresented());
    loop.runUntilIdle();
    EXPECT_TRUE(controller->isPresented());
}

TEST_F(ControllerTest, AHideDuringShowingKeepsTheCardHidden) {
    controller->showPanel(button(700), AppearanceName::system);
    controller->hidePanel(true);
    loop.runUntilIdle();
    EXPECT_FALSE(controller->isPresented());
    loop.advance(0.2);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(ControllerTest, AnimatedHideWaitsAndClosesOnce) {
    controller->showPanel(button(700), AppearanceName::system);
    loop.runUntilIdle();
    controller->hidePanel(true);
    EXPECT_TRUE(controller->isClosing());
    loop.advance(0.1);
    controller->hidePanel(true);  // ignored while closing
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(closes, 0);
    loop.advance(0.07);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->isClosing());
    EXPECT_EQ(closes, 1);
    controller->hidePanel(true);  // not visible: left alone
    loop.advance(1);
    EXPECT_EQ(closes, 1);
}

TEST_F(ControllerTest, ShowHideShowNeverLeavesTheScreen) {
    controller->showPanel(button(700), AppearanceName::system);
    loop.runUntilIdle();
    controller->hidePanel(true);
    loop.advance(0.05);
    controller->showPanel(button(700), AppearanceName::system);
    loop.advance(1);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(controller->isPresented());
    EXPECT_EQ(panel().orderOutCount(), 0);
    EXPECT_EQ(closes, 0);
}

TEST_F(ControllerTest, UnanimatedAndReducedMotionHidesAreImmediate) {
    controller->showPanel(button(700), AppearanceName::system);
    controller->hidePanel(false);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(closes, 1);

    appearance.setReduceMotion(true);
    controller->showPanel(button(700), AppearanceName::system);
    loop.runUntilIdle();
    controller->hidePanel(true);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(closes, 2);
}

TEST_F(ControllerTest, TheChromeSpringsInFromUnderTheButton) {
    controller->showPanel(button(700), AppearanceName::system);
    auto look = controller->chromeLook(loop.mediaTime());
    EXPECT_DOUBLE_EQ(look.scale, 0.975);
    EXPECT_DOUBLE_EQ(look.offsetY, -4);
    EXPECT_DOUBLE_EQ(look.opacity, 0);
    loop.runUntilIdle();
    loop.advance(0.05);
    look = controller->chromeLook(loop.mediaTime());
    EXPECT_GT(look.scale, 0.975);
    EXPECT_LT(look.scale, 1);
    EXPECT_GT(look.opacity, 0);
    loop.advance(0.5);
    look = controller->chromeLook(loop.mediaTime());
    EXPECT_EQ(look.scale, 1);
    EXPECT_EQ(look.offsetY, 0);
    EXPECT_EQ(look.opacity, 1);

    // Under Reduce Motion the card only fades.
    appearance.setReduceMotion(true);
    controller->hidePanel(false);
    controller->showPanel(button(700), AppearanceName::system);
    loop.runUntilIdle();
    loop.advance(0.05);
    look = controller->chromeLook(loop.mediaTime());
    EXPECT_EQ(look.scale, 1);
    EXPECT_EQ(look.offsetY, 0);
    EXPECT_GT(look.opacity, 0);
    EXPECT_LT(look.opacity, 1);
}

TEST(PopoverPresentationTest, TheCardFadesOnlyWhereItsPartlyClearPixelsBlend) {
    using P = PopoverPanelController;
    struct Case {
        bool blends, reduceMotion;
        P::Presentation expected;
    };
    const Case cases[] = {{true, false, P::Presentation::spring},
                          {true, true, P::Presentation::fade},
                          {false, false, P::Presentation::immediate},
                          {false, true, P::Presentation::immediate}};
    for (const Case& c : cases)
        EXPECT_EQ(P::presentation(c.blends, c.reduceMotion), c.expected) << c.blends << c.reduceMotion;
}

// Where nothing composites the screen, a partly clear card shows dark: the panel's first frame is its card at
// full opacity, and an animated hide takes it away at once rather than fading it through dark.
TEST_F(ControllerTest, WhereNothingBlendsTheCardShowsWhollyFromItsFirstFrameAndGoesAtOnce) {
    panels.setBlendsTranslucency(false);
    card->height = 300;
    controller->showPanel(button(700), AppearanceName::aqua);
    ASSERT_TRUE(panel().isVisible());
    const DisplayList first = panel().content();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(controller->chromeLook(loop.mediaTime()).opacity, 1);
    loop.runUntilIdle();
    EXPECT_TRUE(controller->isPresented());
    loop.advance(1);
    const DisplayList rest = panel().content();
    ASSERT_EQ(first.size(), rest.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].color, rest[i].color) << "command " << i << " of the first frame is not as at rest";
        EXPECT_EQ(first[i].rect, rest[i].rect) << "command " << i;
    }
    controller->hidePanel(true);
    EXPECT_FALSE(controller->isVisible()) << "a fade out would darken the card";
    EXPECT_EQ(closes, 1);
}

// The card's material lets the desktop behind it through only where the desktop blurs it: the panel names its
// rounded card as its backdrop, and the card is opaque unless the desktop blurs behind it.
TEST_F(ControllerTest, TheCardIsTheBackdropAndOpaqueUnlessTheDesktopBlursBehindIt) {
    card->height = 300;
    for (const bool blurs : {false, true}) {
        SCOPED_TRACE(blurs ? "a desktop that blurs" : "a desktop that does not blur");
        panels.setBlursBehindPanels(blurs);
        controller->showPanel(button(700), AppearanceName::aqua);
        loop.advance(1);
        const Rect expected(PopoverPanelController::kInsetReach, PopoverPanelController::kTopInset, 284, 300);
        ASSERT_TRUE(panel().backdrop());
        EXPECT_EQ(panel().backdrop()->rect, expected);
        EXPECT_EQ(panel().backdrop()->cornerRadius, 20);
        const auto fill = std::find_if(panel().content().begin(), panel().content().end(), [](const DrawCommand& c) {
            return c.kind == DrawCommand::Kind::fillRoundedRect;
        });
        ASSERT_NE(fill, panel().content().end());
        EXPECT_EQ(fill->rect, expected);
        if (blurs) EXPECT_LT(fill->color.alpha(), 1) << "the material is opaque over a blur";
        else EXPECT_EQ(fill->color.alpha(), 1) << "the window behind shows through the card";
        controller->hidePanel(false);
    }
}

// On a desktop whose screen coordinates count the device pixels of a screen scaled 2x, the panel is twice as
// large in them, placed from the button as at 1x, and draws its card in its own points.
TEST_F(ControllerTest, OnAScaledScreenThePanelIsAsManyTimesLargerAndDrawsInPoints) {
    panels.setContentScale(2);
    card->height = 300;
    const Rect b(700 - 22, 1055 - 22, 44, 44);  // the button, twice as large
    controller->showPanel(b, AppearanceName::aqua);
    EXPECT_EQ(panel().contentScale(), 2);
    // 308 x (300 + 24) points, centred under the button; the top from its bottom as at 1x, twice as far.
    EXPECT_EQ(panel().frame(), Rect(700 - 308, 1033 + 4 - 648, 616, 648));
    EXPECT_EQ(panel().contentSize(), (Size{308, 324}));
    loop.advance(1);
    const auto card = std::find_if(panel().content().begin(), panel().content().end(),
                                   [](const DrawCommand& c) { return c.kind == DrawCommand::Kind::fillRoundedRect; });
    ASSERT_NE(card, panel().content().end());
    EXPECT_EQ(card->rect, Rect(PopoverPanelController::kInsetReach, PopoverPanelController::kTopInset, 284, 300));
    // The height cap keeps the reserve in points.
    controller->handleContentHeight(1200);
    EXPECT_EQ(panel().frame().height(), 1050 - 12);
}

TEST_F(ControllerTest, FramesRunOnTheTickerWhileTheChromeOrTheCardMovesAndNoneAtRest) {
    controller->showPanel(button(700), AppearanceName::system);
    loop.runUntilIdle();
    const auto framesOver = [&](double seconds) {
        const int before = panel().contentChangeCount();
        loop.advance(seconds);
        return panel().contentChangeCount() - before;
    };
    // The chrome springs in over about a quarter of a second: a frame per tick until it rests.
    const int springing = framesOver(0.5);
    EXPECT_GE(springing, 20);
    EXPECT_LE(springing, static_cast<int>(0.5 / FrameTicker::kInterval) + 1);
    EXPECT_EQ(loop.pendingCount(), 0u) << "at rest: no timer";
    const uint64_t wakes = loop.wakeCount();
    EXPECT_EQ(framesOver(5), 0);
    EXPECT_EQ(loop.wakeCount(), wakes) << "at rest: no wakes";

    // The card's own motion draws frames until it ends, and no longer.
    card->movingUntil = loop.mediaTime() + 0.2;
    card->onChange();
    const int moving = framesOver(0.5);
    EXPECT_GE(moving, static_cast<int>(0.2 / FrameTicker::kInterval));
    EXPECT_LE(moving, static_cast<int>(0.2 / FrameTicker::kInterval) + 3);
    EXPECT_EQ(loop.pendingCount(), 0u);

    // Hidden while the card moves: the frames stop with the window.
    card->movingUntil = loop.mediaTime() + 10;
    card->onChange();
    controller->hidePanel(true);
    loop.advance(1);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(framesOver(2), 0);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST_F(ControllerTest, TheWindowIsAKeyablePopUpLevelPanel) {
    controller->showPanel(button(700), AppearanceName::system);
    const PanelStyle& style = panel().style();
    EXPECT_EQ(style.level, 101);
    EXPECT_TRUE(style.canBecomeKey);
    EXPECT_TRUE(style.nonActivating);
    EXPECT_FALSE(style.hasShadow);
    EXPECT_EQ(panels.madeCount(), 1);
    controller->hidePanel(false);
    controller->showPanel(button(700), AppearanceName::system);
    EXPECT_EQ(panels.madeCount(), 1);  // created once, kept
}

}  // namespace
}  // namespace qv::panel
