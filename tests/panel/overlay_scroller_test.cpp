#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "panel/overlay_scroller.h"

namespace qv::panel {
namespace {

// A chamber 240 pt tall at y = 100; its track runs from 103 to 337 (234 pt).
const Rect kVisible(4, 100, 276, 240);

double red(Color c) { return ((c.argb >> 16) & 0xFF) / 255.0; }

TEST(OverlayScroller, NoScrollerWhileAllOfTheContentShows) {
    EXPECT_FALSE(overlayScrollerGeometry(kVisible, 200, 0, false)) << "shorter";
    EXPECT_FALSE(overlayScrollerGeometry(kVisible, 240, 0, false)) << "exactly as tall";
    EXPECT_FALSE(overlayScrollerGeometry(kVisible, 240.5, 0, false)) << "half a point over is no overflow";
    EXPECT_TRUE(overlayScrollerGeometry(kVisible, 240.6, 0, false));

    // Nothing is drawn then, even while scrolling or under the pointer.
    OverlayScroller s;
    s.scrolled(1);
    s.setPointer(true, true, 1);
    DisplayList out;
    s.draw(out, kVisible, 240.5, 0, ThemeEnvironment{}, 1, 1);
    EXPECT_TRUE(out.empty());
}

TEST(OverlayScroller, KnobFollowsTheOffsetAndTheShareThatShows) {
    struct Case {
        double content, offset;
        bool wide;
        Rect knob;
    };
    const std::vector<Case> cases = {
        {480, 0, false, Rect(272, 103, 6, 117)},     // half shows: half the track, at the top
        {480, 240, false, Rect(272, 220, 6, 117)},   // at the end: at the bottom
        {480, 120, true, Rect(270, 161.5, 8, 117)},  // halfway, wide under the pointer
        {480, -50, false, Rect(272, 103, 6, 117)},   // an overscroll holds it at the top
        {480, 1000, false, Rect(272, 220, 6, 117)},  // and at the bottom
        {480, std::nan(""), false, Rect(272, 103, 6, 117)},
        {24000, 0, false, Rect(272, 103, 6, 20)},      // a tiny share keeps a knob one can see
        {24000, 23760, false, Rect(272, 317, 6, 20)},  // and it reaches the end of the track
        // Almost all shows: nearly the whole track, with the little travel left used up at the end.
        {240.6, 0.6, false, Rect(272, 337 - 234 * 240 / 240.6, 6, 234 * 240 / 240.6)},
    };
    for (const auto& c : cases) {
        const auto g = overlayScrollerGeometry(kVisible, c.content, c.offset, c.wide);
        ASSERT_TRUE(g) << c.content;
        EXPECT_NEAR(g->knob.minY(), c.knob.minY(), 0.01) << c.content << " at " << c.offset;
        EXPECT_NEAR(g->knob.height(), c.knob.height(), 0.01) << c.content << " at " << c.offset;
        EXPECT_EQ(g->knob.minX(), c.knob.minX());
        EXPECT_EQ(g->knob.width(), c.knob.width());
        EXPECT_EQ(g->track.minY(), 103);
        EXPECT_EQ(g->track.maxY(), 337);
        EXPECT_EQ(g->track.maxX(), 278) << "2 pt in from the trailing edge";
    }
}

TEST(OverlayScroller, DraggingTheKnobMapsItsPlaceBackToAnOffset) {
    const auto g = overlayScrollerGeometry(kVisible, 480, 0, true);
    ASSERT_TRUE(g);
    struct Case {
        double knobTop, offset;
    };
    for (const Case& c :
         {Case{103, 0}, Case{161.5, 120}, Case{220, 240}, Case{0, 0}, Case{5000, 240}, Case{std::nan(""), 0}})
        EXPECT_DOUBLE_EQ(overlayScrollerOffsetForKnobTop(*g, c.knobTop, 240), c.offset) << c.knobTop;
    // A track shorter than the shortest knob: the knob fills it and has nowhere to go.
    const auto full = overlayScrollerGeometry(Rect(4, 100, 276, 16), 100, 0, true);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->knob, full->track);
    EXPECT_EQ(overlayScrollerOffsetForKnobTop(*full, 150, 84), 0);
}

TEST(OverlayScroller, RevealMovesAsLittleAsItCan) {
    struct Case {
        double offset, itemTop, itemHeight, expected;
    };
    const std::vector<Case> cases = {
        {100, 150, 28, 100},   // shows already
        {100, 100, 240, 100},  // fills the area exactly
        {100, 50, 28, 50},     // above: to the top
        {100, 90, 28, 90},     // cut at the top
        {100, 330, 28, 118},   // below: to the bottom (330 + 28 - 240)
        {100, 320, 28, 108},   // cut at the bottom
        {0, 500, 300, 500},    // taller than the area: its top
    };
    for (const auto& c : cases)
        EXPECT_EQ(scrollOffsetToReveal(c.offset, 240, c.itemTop, c.itemHeight), c.expected) << c.itemTop;
}

TEST(OverlayScroller, ShowsWhileScrollingThenHoldsAndFadesOnTheClock) {
    constexpr double kHold = OverlayScroller::kHold, kFade = OverlayScroller::kFade;
    OverlayScroller s;
    EXPECT_EQ(s.opacity(0), 0) << "hidden until something happens";
    EXPECT_FALSE(s.isAnimating(0));
    EXPECT_FALSE(s.fadeStart());

    s.scrolled(10);
    EXPECT_EQ(s.opacity(10), 1);
    EXPECT_EQ(s.fadeStart(), 10 + kHold);
    EXPECT_FALSE(s.isAnimating(10 + kHold / 2)) << "nothing changes while it holds";
    EXPECT_FALSE(s.isAnimating(10 + kHold + kFade + 0.01));
    EXPECT_NEAR(s.opacity(10 + kHold), 1, 1e-9);
    EXPECT_TRUE(s.isAnimating(10 + kHold));
    EXPECT_NEAR(s.opacity(10 + kHold + kFade / 2), 0.5, 1e-9);
    EXPECT_NEAR(s.opacity(10 + kHold + kFade), 0, 1e-9);
    EXPECT_FALSE(s.isAnimating(10 + kHold + kFade + 0.001));

    // Scrolling again during the fade brings it back whole and starts the hold again.
    s.scrolled(20);
    s.scrolled(20 + kHold + kFade / 2);
    EXPECT_EQ(s.opacity(20 + kHold + kFade), 1);
    EXPECT_EQ(s.fadeStart(), 20 + 2 * kHold + kFade / 2);
}

TEST(OverlayScroller, ThePointerOverTheChamberOrADragHoldsItShown) {
    constexpr double kHold = OverlayScroller::kHold, kFade = OverlayScroller::kFade;
    OverlayScroller s;
    s.setPointer(true, false, 20);
    EXPECT_EQ(s.opacity(20), 1) << "entering shows it";
    EXPECT_EQ(s.opacity(60), 1) << "and it stays while the pointer is over the chamber";
    EXPECT_FALSE(s.isAnimating(60));
    EXPECT_FALSE(s.fadeStart());
    EXPECT_FALSE(s.isWide());
    s.setPointer(true, true, 61);
    EXPECT_TRUE(s.isWide()) << "over its strip";
    s.setPointer(false, true, 62);
    EXPECT_FALSE(s.isWide()) << "the strip lies in the chamber";
    EXPECT_EQ(s.fadeStart(), 62 + kHold) << "leaving starts the hold";
    EXPECT_NEAR(s.opacity(62 + kHold + kFade), 0, 1e-9);

    s.beginDrag(70);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s.opacity(90), 1);
    EXPECT_FALSE(s.fadeStart());
    s.endDrag(90);
    EXPECT_FALSE(s.isDragging());
    EXPECT_EQ(s.fadeStart(), 90 + kHold);
    s.endDrag(95);
    EXPECT_EQ(s.fadeStart(), 90 + kHold) << "a second release is no activity";
}

TEST(OverlayScroller, DrawsAKnobAndUnderThePointerATrackInBothAppearances) {
    OverlayScroller s;
    ThemeEnvironment light;
    ThemeEnvironment dark;
    dark.scheme = kDarkScheme;
    DisplayList out;
    s.draw(out, kVisible, 480, 0, light, 100, 1);
    EXPECT_TRUE(out.empty()) << "never shown";

    s.scrolled(100);
    s.draw(out, kVisible, 480, 0, light, 100, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rect, Rect(272, 103, 6, 117));
    EXPECT_EQ(out[0].radius, 3) << "a capsule";
    EXPECT_LT(red(out[0].color), 0.1) << "dark knob on light content";
    const double lightAlpha = out[0].color.alpha();
    EXPECT_GT(lightAlpha, 0.2);

    out.clear();
    s.setPointer(true, true, 100);
    s.draw(out, kVisible, 480, 0, dark, 100, 0.5);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].rect, Rect(270, 103, 8, 234)) << "the track";
    EXPECT_EQ(out[1].rect, Rect(270, 103, 8, 117)) << "the wide knob";
    EXPECT_GT(red(out[1].color), 0.9) << "light knob on dark content";
    EXPECT_NEAR(out[1].color.alpha(), 0.25, 0.01) << "the chamber's own fade applies";

    out.clear();
    s.setPointer(false, false, 100);
    s.draw(out, kVisible, 480, 0, light, 100 + OverlayScroller::kHold + OverlayScroller::kFade / 2, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].color.alpha(), lightAlpha / 2, 0.01) << "half faded";
    out.clear();
    s.draw(out, kVisible, 480, 0, light, 100 + OverlayScroller::kHold + OverlayScroller::kFade, 1);
    EXPECT_TRUE(out.empty()) << "faded out";
}

}  // namespace
}  // namespace qv::panel
