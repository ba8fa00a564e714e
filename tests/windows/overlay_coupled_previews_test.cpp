// The coupled-window previews: one panel per neighbour, icons, fades and their guard.

#include "platform/screens.h"
#include "windows/coupled_resize_preview_manager.h"
#include "windows/overlay_test_support.h"

namespace qv::testing {
namespace {

// Checks the panels that stand in for neighbours during a coupled resize. The fixture starts two
// applications with different icon colours and builds the manager on first use. Each update hands
// over the complete list: a listed key gets a panel or moves the one it has, and a key left out
// loses its panel at once. hide() fades the panels instead, and an update during that fade has to
// win over its completion. The virtual clock decides how far a fade has come.
class CoupledPreviewsTest : public OverlayTest {
protected:
    void SetUp() override {
        // The base sets up the log sink and the 1440 by 900 screen that the expected frames are
        // worked out from.
        OverlayTest::SetUp();
        sim::AppSpec a;
        a.bundleIdentifier = "com.example.a";
        a.iconColor = 0xFFCC3333;
        pidA = desktop.addApp(a);
        sim::AppSpec b;
        b.bundleIdentifier = "com.example.b";
        b.iconColor = 0xFF33CC33;
        pidB = desktop.addApp(b);
        loop.runUntilIdle();
    }
    CoupledResizePreviewManager& previews() {
        // The mode is read through a callback, so a test can change it after the manager is built.
        if (!manager_)
            manager_ = std::make_unique<CoupledResizePreviewManager>(
                panels, loop, desktop.screens(), desktop.workspace(), &appearance, [this] { return mode; });
        return *manager_;
    }
    // Gives null for a key without a preview, so tests that depend on a new panel assert it before
    // using it.
    Panel* panelOf(const CoupledPreviewKey& key) {
        const auto* p = previews().previewPanel(key);
        return p ? p->panel.get() : nullptr;
    }

    int32_t pidA = 0, pidB = 0;
    AppearanceMode mode = AppearanceMode::system;

private:
    std::unique_ptr<CoupledResizePreviewManager> manager_;
};

// Frames come in with y growing downwards and panels count from the bottom: on a screen 900 high,
// y 100 and height 300 become 900 - 100 - 300 = 500. The icons are centred, so 64 in a 400 by 300
// frame lies at (168, 118) and 24 in an 80 by 60 frame at (28, 18).
TEST_F(CoupledPreviewsTest, EachNeighbourGetsAPanelAtItsFrameWithItsApplicationsIcon) {
    const CoupledPreviewKey a{pidA, 11}, b{pidB, 22};
    previews().update({{a, Rect(100, 100, 400, 300)}, {b, Rect(500, 100, 80, 60)}});
    EXPECT_TRUE(previews().isActive());
    ASSERT_NE(panelOf(a), nullptr);
    EXPECT_EQ(panelOf(a)->frame(), ScreenSpace::of(desktop.screens()).toScreen(AXRect(Rect(100, 100, 400, 300))).rect);
    EXPECT_EQ(panelOf(a)->frame(), Rect(100, 500, 400, 300));
    EXPECT_TRUE(panelOf(a)->isVisible());
    EXPECT_EQ(previews().previewPanel(a)->icon, Color{0xFFCC3333});
    EXPECT_EQ(previews().previewPanel(b)->icon, Color{0xFF33CC33});
    // A quarter of the shorter side, capped at 64 and raised to 24.
    EXPECT_EQ(previews().previewPanel(a)->iconFrame, Rect(168, 118, 64, 64));
    EXPECT_EQ(previews().previewPanel(b)->iconFrame, Rect(28, 18, 24, 24));
    advance(0.2);
    EXPECT_EQ(panelOf(a)->alpha(), 1.0);
}

// On a screen whose coordinates count the device pixels of a 2x scale a preview keeps its neighbour's frame
// there; its border, corners and icon are twice as large in those pixels.
TEST_F(CoupledPreviewsTest, OnAScaledScreenTheFrameStaysAndItsBorderCornersAndIconAreAsManyTimesLarger) {
    // Set before the first update, so that the panel is made at this scale.
    panels.setContentScale(2);
    const CoupledPreviewKey a{pidA, 11};
    previews().update({{a, Rect(100, 100, 800, 600)}});
    ASSERT_NE(panelOf(a), nullptr);
    // The scale does not enter the frame: 900 - 100 - 600 = 200, as at a scale of 1.
    EXPECT_EQ(panelOf(a)->frame(), Rect(100, 200, 800, 600));
    const DrawCommand border = onScreen(*panelOf(a), DrawCommand::Kind::strokeRoundedRect);
    EXPECT_EQ(border.rect, Rect(0, 0, 800, 600)) << "the whole frame";
    EXPECT_EQ(border.lineWidth, 2 * CoupledResizePreviewManager::kBorderWidth);
    EXPECT_EQ(border.radius, 2 * CoupledResizePreviewManager::kCornerRadius);
    // A quarter of the shorter side in points (75), capped at 64 points: 128 of the screen's pixels.
    const Rect icon = previews().previewPanel(a)->iconFrame;
    // Icon frames are in points: the 800 by 600 frame is 400 by 300 points, with its centre at
    // (200, 150).
    EXPECT_EQ(icon, Rect(200 - 32, 150 - 32, 64, 64));
}

TEST_F(CoupledPreviewsTest, PanelsAreReusedAndShownPanelsOnlyMove) {
    const CoupledPreviewKey a{pidA, 11};
    previews().update({{a, Rect(100, 100, 400, 300)}});
    advance(0.2);
    previews().update({{a, Rect(110, 100, 390, 300)}});
    EXPECT_EQ(panels.madeCount(), 1);
    EXPECT_EQ(panelOf(a)->alpha(), 1.0);  // no new fade
    // A panel already on screen is moved without asking for an immediate redraw.
    EXPECT_FALSE(static_cast<sim::SimPanel*>(panelOf(a))->lastFrameDisplayed());

    previews().hide();
    advance(0.3);
    EXPECT_FALSE(panelOf(a)->isVisible());
    EXPECT_EQ(panelOf(a)->alpha(), 1.0);  // ready for the next fade in
    previews().update({{a, Rect(100, 100, 400, 300)}});
    EXPECT_EQ(panels.madeCount(), 1);
    EXPECT_TRUE(panelOf(a)->isVisible());
    // The hidden panel stood at 1, so showing it again has to set it to 0 for the fade to be seen.
    EXPECT_EQ(panelOf(a)->alpha(), 0.0);
}

TEST_F(CoupledPreviewsTest, ANeighbourNoLongerListedGoesAtOnce) {
    const CoupledPreviewKey a{pidA, 11}, b{pidB, 22};
    previews().update({{a, Rect(100, 100, 400, 300)}, {b, Rect(500, 100, 400, 300)}});
    advance(0.2);
    previews().update({{a, Rect(100, 100, 400, 300)}});
    // Checked without advancing the clock: a neighbour that drops out does not fade.
    EXPECT_FALSE(panelOf(b)->isVisible());
    EXPECT_TRUE(panelOf(a)->isVisible());
    EXPECT_EQ(previews().visibleKeys().size(), 1u);
    // An empty list removes the last panel just as directly, without going through hide().
    previews().update({});
    EXPECT_FALSE(panelOf(a)->isVisible());
    EXPECT_FALSE(previews().isActive());
}

TEST_F(CoupledPreviewsTest, HidingWhenNothingIsShownDoesNothing) {
    previews().hide();
    EXPECT_FALSE(previews().isActive());
    EXPECT_EQ(panels.madeCount(), 0);
    // No fade was started, so the generation has not moved, and no panel was made just to be
    // hidden.
    EXPECT_EQ(previews().fadeGeneration(), 0);
}

TEST_F(CoupledPreviewsTest, PreviewsShownAgainWhileFadingOutStayOnScreen) {
    const CoupledPreviewKey a{pidA, 11};
    previews().update({{a, Rect(100, 100, 400, 300)}});
    advance(0.2);
    previews().hide();
    // Stops partway through the fade out, while its completion is still to come.
    advance(0.08);
    previews().update({{a, Rect(100, 100, 420, 300)}});
    // Runs well past the end of the old fade, whose completion must not take the panel down again.
    advance(1.0);
    EXPECT_TRUE(previews().isActive());
    EXPECT_TRUE(panelOf(a)->isVisible());
    EXPECT_EQ(panelOf(a)->alpha(), 1.0);
}

TEST_F(CoupledPreviewsTest, TheChosenAppearanceWinsOverTheSystems) {
    const CoupledPreviewKey a{pidA, 11};
    mode = AppearanceMode::dark;
    previews().update({{a, Rect(100, 100, 400, 300)}});
    EXPECT_TRUE(previews().previewPanel(a)->dark);
    EXPECT_EQ(previews().previewPanel(a)->appearance, AppearanceName::darkAqua);
    mode = AppearanceMode::system;
    appearance.setSystemDark(false);
    // Key and frame are the same as before, so the new appearance must be taken up even when
    // nothing moves. Following the system leaves the panel without an appearance of its own.
    previews().update({{a, Rect(100, 100, 400, 300)}});
    EXPECT_FALSE(previews().previewPanel(a)->dark);
    EXPECT_FALSE(previews().previewPanel(a)->appearance.has_value());
}

}  // namespace
}  // namespace qv::testing
