// The tile overlay: inset frames, fades with their generation guard, icons and the appearance.

#include "settings/settings_enums.h"
#include "windows/overlay_test_support.h"
#include "windows/tile_overlay_manager.h"

namespace qv::testing {
namespace {

// Checks the overlay that marks where a window would land. A zone or a free frame is inset by 6
// and given to one reused panel, which holds an effect view and, for a free frame, possibly an
// icon. Showing and hiding start fades on the virtual clock. A generation number lets the
// completion of an overtaken fade be recognised and ignored, so a panel shown again is not taken
// down by an earlier hide.
class TileOverlayTest : public OverlayTest {
protected:
    TileOverlayManager& overlay() {
        // The mode is read through a callback, so a test can switch it on a manager that already
        // exists.
        if (!overlay_)
            overlay_ = std::make_unique<TileOverlayManager>(panels, loop, &appearance, [this] { return mode; });
        return *overlay_;
    }
    // Null until something has been shown, as the manager makes its panel only then.
    sim::SimPanel* panel() { return static_cast<sim::SimPanel*>(overlay().overlayPanel()); }

    AppearanceMode mode = AppearanceMode::system;

private:
    std::unique_ptr<TileOverlayManager> overlay_;
};

// Six points come off each side: 100 - 12 = 88 wide and 400 - 12 = 388 high. The effect view fills
// the panel and starts at its own origin, (0, 0).
TEST_F(TileOverlayTest, AZoneIsShownSixPointsInsideItsFrameAndFadesIn) {
    overlay().showZone(TileZone::leftHalf, Rect(0, 0, 100, 400));
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->frame(), Rect(6, 6, 88, 388));
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 0.0);
    EXPECT_EQ(overlay().activeZone(), TileZone::leftHalf);
    EXPECT_EQ(overlay().effectView().frame, Rect(0, 0, 88, 388));
    EXPECT_TRUE(panel()->ignoresMouseEvents());
    EXPECT_EQ(panel()->level(), 3);

    // Partly visible after 0.1 s and complete after 0.2 s, which bounds the length of the fade in.
    advance(0.1);
    EXPECT_GT(panel()->alpha(), 0.0);
    EXPECT_LT(panel()->alpha(), 1.0);
    advance(0.1);
    EXPECT_EQ(panel()->alpha(), 1.0);
}

TEST_F(TileOverlayTest, TheSameZoneAgainOnlyMovesThePanelWithoutRedisplay) {
    overlay().showZone(TileZone::rightHalf, Rect(720, 0, 720, 875));
    advance(0.3);
    const int frames = panel()->setFrameCount();
    const int contents = panel()->contentChangeCount();

    overlay().showZone(TileZone::rightHalf, Rect(720, 0, 720, 875));
    // Repeating a zone still sets the frame once more, but without a redraw, new content or
    // another order to the front.
    EXPECT_EQ(panel()->setFrameCount(), frames + 1);
    EXPECT_FALSE(panel()->lastFrameDisplayed());
    EXPECT_EQ(panel()->contentChangeCount(), contents);
    EXPECT_EQ(panel()->orderFrontCount(), 1);

    // A new zone does redraw the panel: 720 - 12 = 708 by 438 - 12 = 426.
    overlay().showZone(TileZone::topLeftQuarter, Rect(0, 437, 720, 438));
    EXPECT_TRUE(panel()->lastFrameDisplayed());
    EXPECT_EQ(panel()->frame(), Rect(6, 443, 708, 426));
    EXPECT_EQ(overlay().activeZone(), TileZone::topLeftQuarter);
}

// Unlike a repeated zone, a repeated free frame does not even reach the panel; the count goes up
// only when the width changes from 400 to 410.
TEST_F(TileOverlayTest, TheSameFrameAgainChangesNothing) {
    overlay().showFrame(std::nullopt, Rect(100, 100, 400, 300));
    advance(0.3);
    const int frames = panel()->setFrameCount();
    overlay().showFrame(std::nullopt, Rect(100, 100, 400, 300));
    EXPECT_EQ(panel()->setFrameCount(), frames);
    overlay().showFrame(std::nullopt, Rect(100, 100, 410, 300));
    EXPECT_EQ(panel()->setFrameCount(), frames + 1);
}

// Sizes are taken after the inset. The 300 by 200 frame gives 60 and the 100 by 50 frame 15, three
// tenths of the shorter side; for 1000 by 800 that would be 240, so the limit of 64 applies. There
// is no lower limit at 15.
TEST_F(TileOverlayTest, TheIconIsCentredAtAQuarterOfTheShorterSideUpTo64Points) {
    struct Case {
        Rect frame;  // before the 6 pt inset
        double side;
    } cases[] = {{Rect(0, 0, 312, 212), 60}, {Rect(0, 0, 1012, 812), 64}, {Rect(0, 0, 112, 62), 15}};
    for (const auto& c : cases) {
        overlay().showFrame(AppIcon{0xFF3366CC, "N", std::nullopt}, c.frame);
        const auto& icon = overlay().iconView();
        const Size target = c.frame.insetBy(6, 6).size;
        EXPECT_FALSE(icon.hidden);
        EXPECT_EQ(icon.frame, Rect((target.width - c.side) / 2, (target.height - c.side) / 2, c.side, c.side));
        EXPECT_EQ(icon.image, (AppIcon{0xFF3366CC, "N", std::nullopt}));
    }
    // A zone has no icon, so both the view and the image of the last frame must be cleared.
    overlay().showZone(TileZone::fullScreen, Rect(0, 0, 1440, 875));
    EXPECT_TRUE(overlay().iconView().hidden);
    EXPECT_FALSE(overlay().iconView().image.has_value());
}

// On a screen whose coordinates count the device pixels of a 2x scale the zone keeps its frame there; its
// border, corners and icon are twice as large in those pixels.
TEST_F(TileOverlayTest, OnAScaledScreenTheFrameStaysAndItsBorderCornersAndIconAreAsManyTimesLarger) {
    panels.setContentScale(2);
    overlay().showFrame(AppIcon{0xFF3366CC, "N", std::nullopt}, Rect(0, 0, 1012, 812));
    ASSERT_NE(panel(), nullptr);
    // The inset is not scaled: it is 6 in screen coordinates here too.
    EXPECT_EQ(panel()->frame(), Rect(6, 6, 1000, 800));
    const DrawCommand border = onScreen(*panel(), DrawCommand::Kind::strokeRoundedRect);
    EXPECT_EQ(border.rect, Rect(0, 0, 1000, 800)) << "the whole frame";
    EXPECT_EQ(border.lineWidth, 2 * TileOverlayManager::kBorderWidth);
    EXPECT_EQ(border.radius, 2 * TileOverlayManager::kCornerRadius);
    EXPECT_EQ(onScreen(*panel(), DrawCommand::Kind::fillRoundedRect).rect, Rect(0, 0, 1000, 800));
    const Rect icon = overlay().iconView().frame;
    EXPECT_EQ(icon.size, (Size{64, 64})) << "the largest icon, in points";
    // Icon frames are in points, and the panel is 500 points wide, so the middle at 250 is pixel
    // 500.
    EXPECT_EQ(icon.midX() * 2, 500) << "centred in the frame";

    overlay().showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
    EXPECT_EQ(panel()->frame(), Rect(6, 6, 708, 863));
    // An odd height survives the conversion: 863 pixels are 431.5 points and come back as 863.
    EXPECT_EQ(onScreen(*panel(), DrawCommand::Kind::strokeRoundedRect).rect, Rect(0, 0, 708, 863));
}

TEST_F(TileOverlayTest, HidingFadesOutThenOrdersThePanelOut) {
    overlay().showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
    advance(0.3);
    overlay().hide();
    // Hiding clears the zone at once, while the panel stays up until the fade has run.
    EXPECT_TRUE(overlay().isFadingOut());
    EXPECT_FALSE(overlay().activeZone().has_value());
    EXPECT_TRUE(panel()->isVisible());
    advance(0.2);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(overlay().isFadingOut());
    EXPECT_EQ(panel()->alpha(), 0.0);
}

TEST_F(TileOverlayTest, HidingTwiceLetsOnlyTheLastFadeOrderThePanelOut) {
    overlay().showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
    advance(0.3);
    overlay().hide();
    advance(0.05);
    overlay().hide();  // no zone any more, but still on screen: a new fade
    // Taken after the second hide, so the last check shows that finishing the fade does not raise
    // it again.
    const int generation = overlay().previewGeneration();
    loop.runUntilIdle();  // the first fade's completion arrives and is ignored
    EXPECT_TRUE(panel()->isVisible());
    // The second hide overtook the first, so only the later completion may order the panel out,
    // and the count ends at 1 and not 2.
    EXPECT_EQ(panel()->orderOutCount(), 0);
    advance(0.2);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(panel()->orderOutCount(), 1);
    EXPECT_EQ(overlay().previewGeneration(), generation);
}

TEST_F(TileOverlayTest, AShowDuringAFadeOutKeepsThePanelOnScreenAtFullAlpha) {
    overlay().showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
    advance(0.3);
    overlay().hide();
    advance(0.05);
    // The same zone as before the hide, so the overlay must not take it for a mere repeat and
    // leave the fade out running.
    overlay().showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
    EXPECT_FALSE(overlay().isFadingOut());
    advance(1.0);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 1.0);
    // A full second covers the end of the old fade, and its completion ordered nothing out.
    EXPECT_EQ(panel()->orderOutCount(), 0);
}

TEST_F(TileOverlayTest, HidingWhatWasNeverShownDoesNothing) {
    overlay().hide();
    // The panel is made by the first show, so hiding before that has nothing to act on and starts
    // no generation.
    EXPECT_EQ(overlay().overlayPanel(), nullptr);
    EXPECT_EQ(panels.madeCount(), 0);
    EXPECT_EQ(overlay().previewGeneration(), 0);
}

TEST_F(TileOverlayTest, TheChosenAppearanceDecidesTheAlphas) {
    struct Case {
        AppearanceMode mode;
        bool systemDark;
        double viewAlpha;
        double borderAlpha;
    } cases[] = {
        {AppearanceMode::dark, false, 0.6, 0.6},
        {AppearanceMode::light, true, 0.5, 0.7},
        {AppearanceMode::system, true, 0.6, 0.6},
        {AppearanceMode::system, false, 0.5, 0.7},
    };
    for (const auto& c : cases) {
        mode = c.mode;
        appearance.setSystemDark(c.systemDark);
        // Zone and frame stay the same in each round, so the appearance has to be applied even on
        // a repeat.
        overlay().showZone(TileZone::leftHalf, Rect(0, 0, 720, 875));
        EXPECT_DOUBLE_EQ(overlay().effectView().alpha, c.viewAlpha) << rawValue(c.mode);
        EXPECT_NEAR(overlay().effectView().borderColor.alpha(), c.borderAlpha, 0.003) << rawValue(c.mode);
    }
}

}  // namespace
}  // namespace qv::testing
