// The coupling-line overlay: geometry of the bars, reuse of their views, fades and their guard.

#include "windows/coupling_preview_manager.h"
#include "windows/overlay_test_support.h"

namespace qv::testing {
namespace {

using Line = CouplingPreviewManager::CouplingLine;

// Checks the overlay that draws a bar where coupled windows meet. One panel encloses all the lines
// with a margin, and each line has a view placed relative to that panel. Showing a new list reuses
// the views from the front and hides the spare ones. Fades run on the virtual clock, so the tests
// tell apart the overlay's own state, which changes at once, and the panel, which stays up until
// its fade ends.
class CouplingLinesTest : public OverlayTest {
protected:
    CouplingPreviewManager& lines() {
        if (!manager_) manager_ = std::make_unique<CouplingPreviewManager>(panels, loop, &appearance);
        return *manager_;
    }
    // Goes through lines(), so the manager exists afterwards, but the panel is made only once
    // there is a line to show.
    sim::SimPanel* panel() { return static_cast<sim::SimPanel*>(lines().overlayPanel()); }

    const Line vertical{{100, 200}, {100, 500}, true};
    const Line horizontal{{300, 700}, {600, 700}, false};

private:
    std::unique_ptr<CouplingPreviewManager> manager_;
};

// The line runs from y 200 to 500 at x = 100. Nine points on each side give a panel at (91, 191),
// 18 wide and 318 high. Inside it the 4 pt bar is centred on the line, at 100 - 91 - 2 = 7.
TEST_F(CouplingLinesTest, AVerticalLineSitsInAPanelNinePointsLargerOnEachSide) {
    lines().show({vertical});
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->frame(), Rect(91, 191, 18, 318));
    ASSERT_EQ(lines().lineViews().size(), 1u);
    EXPECT_EQ(lines().lineViews()[0].frame, Rect(7, 9, 4, 300));
    EXPECT_FALSE(lines().lineViews()[0].hidden);
    EXPECT_TRUE(lines().isVisible());
    EXPECT_TRUE(panel()->isVisible());
    // The panel is already ordered in but still transparent, since the clock has not moved.
    EXPECT_EQ(panel()->alpha(), 0.0);
    advance(0.3);
    EXPECT_EQ(panel()->alpha(), 1.0);
}

TEST_F(CouplingLinesTest, AHorizontalLineIsAFourPointBarAlongItsSpan) {
    lines().show({horizontal, vertical});
    const Rect B = panel()->frame();
    // Together the lines span x 100 to 600 and y 200 to 700, so the panel is 500 + 18 = 518 on
    // each side.
    EXPECT_EQ(B, Rect(91, 191, 518, 518));
    EXPECT_EQ(lines().lineViews()[0].frame, Rect(300 - 91, 700 - 2 - 191, 300, 4));
    EXPECT_EQ(CouplingPreviewManager::boundingFrame({horizontal}), Rect(291, 691, 318, 18));
}

// On a screen whose coordinates count the device pixels of a 2x scale the bars lie where the windows meet,
// twice as thick in those pixels, with a margin twice as wide for their shadows.
TEST_F(CouplingLinesTest, OnAScaledScreenTheBarsStayInPlaceAndAreAsManyTimesThicker) {
    panels.setContentScale(2);
    lines().show({horizontal, vertical});
    EXPECT_EQ(panel()->contentScale(), 2);
    // The margin of 9 points is 18 pixels here: 100 - 18 = 82, and 500 + 36 = 536.
    EXPECT_EQ(panel()->frame(), Rect(82, 182, 536, 536));
    // In the panel's points from its bottom-left corner: a screen pixel is half a point.
    EXPECT_EQ(lines().lineViews()[0].frame, Rect((300 - 82) / 2.0, (700 - 182) / 2.0 - 2, 150, 4));
    // (100 - 82) / 2 - 2 = 7 across and (200 - 182) / 2 = 9 along, as at a scale of 1; the 300
    // pixels of length are 150 points.
    EXPECT_EQ(lines().lineViews()[1].frame, Rect((100 - 82) / 2.0 - 2, (200 - 182) / 2.0, 4, 150));
    DrawCommand bar;
    for (const DrawCommand& c : panel()->content())
        if (c.kind == DrawCommand::Kind::line) bar = c;
    EXPECT_EQ(bar.lineWidth * panel()->contentScale(), 8) << "twice the bar's 4 points";
    EXPECT_EQ(onScreen(*panel(), DrawCommand::Kind::shadow).radius, 2 * CouplingPreviewManager::kCornerRadius);
}

// Counts calls and not just results: neither the frame nor the content is set a second time.
TEST_F(CouplingLinesTest, TheSameLinesAgainChangeNothing) {
    lines().show({vertical});
    const int frames = panel()->setFrameCount();
    const int contents = panel()->contentChangeCount();
    lines().show({vertical});
    EXPECT_EQ(panel()->setFrameCount(), frames);
    EXPECT_EQ(panel()->contentChangeCount(), contents);
}

TEST_F(CouplingLinesTest, FewerLinesHideTheSpareViewsAndKeepThemForLater) {
    lines().show({vertical, horizontal});
    ASSERT_EQ(lines().lineViews().size(), 2u);
    lines().show({horizontal});
    ASSERT_EQ(lines().lineViews().size(), 2u);
    EXPECT_FALSE(lines().lineViews()[0].hidden);
    EXPECT_TRUE(lines().lineViews()[1].hidden);
    // View 0 held the vertical line before and now takes the horizontal one. The panel shrinks to
    // start at (291, 691), so the bar lies at 300 - 291 = 9 and 700 - 2 - 691 = 7.
    EXPECT_EQ(lines().lineViews()[0].frame, Rect(9, 7, 300, 4));
    EXPECT_EQ(lines().activeLines(), std::vector<Line>{horizontal});
}

TEST_F(CouplingLinesTest, AnEmptyListHidesAVisibleOverlayAndIsIgnoredOtherwise) {
    lines().show({});
    EXPECT_EQ(panels.madeCount(), 0);

    lines().show({vertical});
    advance(0.3);
    lines().show({});
    // The overlay counts as hidden as soon as the fade starts, while the panel itself is still up.
    EXPECT_FALSE(lines().isVisible());
    EXPECT_TRUE(lines().activeLines().empty());
    EXPECT_TRUE(panel()->isVisible());  // fading
    advance(0.2);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(lines().lineViews()[0].hidden);
}

TEST_F(CouplingLinesTest, LinesShownWhileTheOverlayFadesOutStayOnScreen) {
    lines().show({vertical});
    advance(0.3);
    lines().hide();
    // Partway through the fade out, so its completion is still pending when the new line arrives.
    advance(0.1);
    lines().show({horizontal});
    advance(1.0);
    EXPECT_TRUE(lines().isVisible());
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 1.0);
    EXPECT_FALSE(lines().lineViews()[0].hidden);
}

TEST_F(CouplingLinesTest, HidingImmediatelyTakesThePanelDownAtOnce) {
    lines().show({vertical});
    advance(0.1);  // still fading in
    lines().hideImmediately();
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 0.0);
    EXPECT_TRUE(lines().lineViews()[0].hidden);
    // Gives the interrupted fade in time to finish; it must not bring the alpha back.
    advance(0.5);
    EXPECT_EQ(panel()->alpha(), 0.0);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(CouplingLinesTest, BarsAreSteelBlueWhenDarkAndTheAccentColourOtherwise) {
    // Picks out the bar as the line command whose two colours are equal.
    auto barColour = [&] {
        for (const auto& c : panel()->content())
            if (c.kind == DrawCommand::Kind::line && c.color == c.secondColor) return c.color;
        return Color{};
    };
    lines().show({vertical});
    EXPECT_EQ(barColour(), Color::rgba(0, 0.478, 1.0, 0.92));
    appearance.setSystemDark(true);
    // A different line is shown on purpose, because the same list again would leave the content as
    // it was.
    lines().show({horizontal});
    EXPECT_EQ(barColour(), Color::rgba(0.65, 0.7, 0.8, 0.92));
}

}  // namespace
}  // namespace qv::testing
