// The tour's media over time: each visit to a step plays that step's clip whichever way the user came,
// a tour that opens on a later step stands there from the start, and the page asks to be redrawn only
// while something on it moves (an animation, or a clip between two of its frames).

#include <gtest/gtest.h>

#include "onboarding/onboarding_step.h"
#include "onboarding_test_support.h"
#include "platform/keyboard_layout.h"

namespace qv::onboardingtest {
namespace {

std::string clipOf(OnboardingStep step) {
    const OnboardingMedia m = OnboardingTour::media(step);
    return m.resource + "." + m.fileExtension;
}

TEST(OnboardingTourMedia, EveryVisitToAStepPlaysItsClipFromEitherDirection) {
    // Each video step reached from the step before it and from the step after it (the last step, a
    // still, included), by every control that moves.
    enum class Move { primary, rightZone, leftZone, back };
    const struct {
        Move move;
        int delta;
    } moves[] = {{Move::primary, +1}, {Move::rightZone, +1}, {Move::leftZone, -1}, {Move::back, -1}};
    for (int target = 0; target <= 6; ++target) {
        for (const auto& m : moves) {
            const int from = target - m.delta;
            if (from < 0 || from > 7) continue;
            TourWorld w;
            OnboardingTour& t = w.show(OnboardingMode::help);
            // Walk past the target first, so the clip asked for is one shown before.
            for (int i = 0; i < 7; ++i) t.flow().advance();
            while (t.flow().stepIndex() > from) t.flow().retreat();
            ASSERT_EQ(t.flow().stepIndex(), from);
            w.runLoop.advance(5);  // long enough for a clip that plays once to hold its end
            switch (m.move) {
                case Move::primary: t.flow().performPrimaryAction(); break;
                case Move::rightZone: t.clickRightZone(); break;
                case Move::leftZone: t.clickLeftZone(); break;
                case Move::back: t.flow().backOrClose(); break;
            }
            w.runLoop.runUntilIdle();  // the clip arrives
            ASSERT_EQ(t.flow().stepIndex(), target);
            const OnboardingStep step = t.flow().currentStep();
            const std::string where = clipOf(step) + " from step " + std::to_string(from);
            ASSERT_TRUE(t.player().currentResourceKey()) << where;
            EXPECT_EQ(*t.player().currentResourceKey(), clipOf(step)) << where;
            EXPECT_NE(t.player().currentFrame(), nullptr) << where << ": the media area is blank";
            EXPECT_NEAR(t.player().position(), 0, 1e-9) << where << ": the clip starts from its beginning";
            EXPECT_EQ(w.media.opened.back().filename(), clipOf(step)) << where;
        }
    }
}

// The node a screen reader is told focused, and the page's title.
const AccessibleNode* focusedNode(const std::vector<AccessibleNode>& nodes) {
    for (const AccessibleNode& n : nodes)
        if (n.focused) return &n;
    return nullptr;
}

TEST(OnboardingTourMedia, APageTurnIsToldBeforeItsClipIsReady) {
    TourWorld w;
    w.media.holdOpens = true;
    OnboardingTour& t = w.show(OnboardingMode::help);
    w.media.finishOpen(0);
    w.runLoop.advance(3);
    int told = 0, mediaChanges = 0;
    std::vector<AccessibleNode> toldNodes;
    t.onChange = [&] {
        ++told;
        toldNodes = t.controls();
    };
    t.onMediaChange = [&] { ++mediaChanges; };

    ASSERT_TRUE(t.handleKeyDown(keycodes::kReturn, 0));
    ASSERT_EQ(t.flow().currentStep(), OnboardingStep::accessibility);
    // The new page is told while its clip is still being decoded: its title, and the page as the focus.
    EXPECT_EQ(told, 1);
    const AccessibleNode* focused = focusedNode(toldNodes);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->name, title(OnboardingStep::accessibility));
    EXPECT_TRUE(t.player().isOpening());
    EXPECT_FALSE(t.player().hasClip()) << "the old clip is gone and the new one not there yet";
    ASSERT_EQ(w.media.held.size(), 2u);
    EXPECT_EQ(w.media.held[1].file.filename(), "onboardVideo-2.mp4");
    EXPECT_EQ(mediaChanges, 0);

    // The clip arrives during the step change: the media is shown anew, the page is not told again.
    w.runLoop.advance(0.2);
    w.media.finishOpen(1);
    EXPECT_EQ(mediaChanges, 1);
    EXPECT_EQ(told, 1);
    ASSERT_NE(t.player().currentFrame(), nullptr);
    EXPECT_NEAR(t.player().position(), 0, 1e-9) << "from its first frame";
    EXPECT_EQ(t.player().currentFrame()->argb[0] & 0xFF, 0u);
}

TEST(OnboardingTourMedia, APageTurnedAgainOrATourClosedWhileAClipOpensShowsTheRightClipOrNone) {
    enum class Then { turnAgain, closeWindow, tourGone };
    for (Then then : {Then::turnAgain, Then::closeWindow, Then::tourGone}) {
        SCOPED_TRACE(static_cast<int>(then));
        TourWorld w;
        w.media.holdOpens = true;
        OnboardingTour& t = w.show(OnboardingMode::help);
        w.media.finishOpen(0);
        int mediaChanges = 0;
        t.onMediaChange = [&] { ++mediaChanges; };
        t.flow().advance();  // onboardVideo-2, held
        switch (then) {
            case Then::turnAgain: t.flow().advance(); break;  // onboardVideo-3, held too
            case Then::closeWindow: t.flow().close(); break;
            case Then::tourGone: w.tour.reset(); break;
        }
        // The decodes finish late, the first one asked for last.
        for (size_t i = w.media.held.size(); i-- > 1;) w.media.finishOpen(i);
        w.runLoop.advance(5);  // the step change settled
        if (then == Then::turnAgain) {
            EXPECT_EQ(mediaChanges, 1);
            ASSERT_TRUE(t.player().hasClip());
            EXPECT_EQ(*t.player().currentResourceKey(), "onboardVideo-3.mp4");
            EXPECT_NE(t.player().currentFrame(), nullptr);
        } else if (then == Then::closeWindow) {
            EXPECT_EQ(w.closes, 1);
            EXPECT_EQ(mediaChanges, 0);
            EXPECT_FALSE(t.player().hasClip()) << "a closed tour plays nothing";
            EXPECT_EQ(t.nextRedrawIn(), std::nullopt);
        } else {
            EXPECT_EQ(mediaChanges, 0) << "nothing reaches a tour that is gone";
        }
    }
}

TEST(OnboardingTourMedia, ATourOpenedForALostPermissionStandsOnItsStepFromTheStart) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::permissionRevoked);
    ASSERT_EQ(t.flow().currentStep(), OnboardingStep::accessibility);
    EXPECT_FALSE(t.isAnimating());
    EXPECT_EQ(t.stepTransition(), 1.0);
    EXPECT_EQ(t.leavingStep(), std::nullopt) << "nothing leaves: the welcome step was never shown";
    EXPECT_EQ(t.blurRadius(), 0.0);
    EXPECT_EQ(t.dotWidth(1), 25.0);
    EXPECT_EQ(t.dotWidth(0), 6.0);
    EXPECT_EQ(t.dotOpacity(0), 0.25);
    // At rest the current dot is the wide one, and the row of dots 6 pt apart is centred.
    const std::vector<Rect> resting = t.pageDotFrames();
    ASSERT_EQ(resting.size(), 8u);
    EXPECT_EQ(resting[0], Rect((OnboardingTour::kWidth - 109) / 2, 480, 6, 6));
    EXPECT_EQ(resting[1], Rect(resting[0].maxX() + 6, 480, 25, 6));
    EXPECT_EQ(resting[2], Rect(resting[1].maxX() + 6, 480, 6, 6));
    EXPECT_DOUBLE_EQ(resting[7].maxX(), OnboardingTour::kWidth - resting[0].minX());
    // Only the step's own clip was opened, once.
    ASSERT_EQ(w.media.opened.size(), 1u);
    EXPECT_EQ(w.media.opened.front().filename(), "onboardVideo-2.mp4");

    // A move by the user afterwards animates as ever.
    t.flow().retreat();
    EXPECT_TRUE(t.isAnimating());
    EXPECT_EQ(t.leavingStep(), OnboardingStep::accessibility);
    EXPECT_LT(t.stepTransition(), 1.0);
    // Mid-way the two dots that trade widths are between 6 and 25 pt, and the row stays centred and packed.
    w.runLoop.advance(0.05);
    const std::vector<Rect> moving = t.pageDotFrames();
    ASSERT_EQ(moving.size(), 8u);
    EXPECT_GT(moving[0].width(), 6.0);
    EXPECT_LT(moving[0].width(), 25.0);
    EXPECT_LT(moving[1].width(), 25.0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(moving[static_cast<size_t>(i)].width(), t.dotWidth(i)) << i;
    for (size_t i = 1; i < 8; ++i) EXPECT_DOUBLE_EQ(moving[i].minX(), moving[i - 1].maxX() + 6) << i;
    EXPECT_NEAR(moving[7].maxX(), OnboardingTour::kWidth - moving[0].minX(), 1e-9);
}

TEST(OnboardingTourMedia, ThePageAsksToBeRedrawnOnlyWhileSomethingMoves) {
    // Fake clips: 2 s, 20 frames of 0.1 s.
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::help);
    w.runLoop.runUntilIdle();  // the clip arrives
    // The welcome clip plays once: frame by frame, then it holds its last frame and nothing is due.
    ASSERT_TRUE(t.nextRedrawIn());
    EXPECT_NEAR(*t.nextRedrawIn(), 0.1, 0.005);
    w.runLoop.advance(1.95);
    EXPECT_EQ(t.nextRedrawIn(), std::nullopt) << "on the held last frame";
    w.runLoop.advance(10);
    EXPECT_EQ(t.nextRedrawIn(), std::nullopt);

    // A step change wants every frame until it rests; the first frame after that finds the page at rest.
    t.flow().advance();
    EXPECT_EQ(t.nextRedrawIn(), std::optional<double>(0.0));
    int frames = 0;
    while (t.nextRedrawIn() == std::optional<double>(0.0) && frames < 1000) {
        w.runLoop.advance(FrameTicker::kInterval);
        ++frames;
    }
    EXPECT_FALSE(t.isAnimating());
    EXPECT_EQ(t.stepTransition(), 1.0);
    EXPECT_EQ(t.blurRadius(), 0.0);
    EXPECT_LT(frames, 400) << "the animations rest within a few seconds";

    // The accessibility clip loops: the page is due at the clip's own frame rate, for ever.
    for (int i = 0; i < 30; ++i) {
        const std::optional<double> next = t.nextRedrawIn();
        ASSERT_TRUE(next);
        EXPECT_GT(*next, 0.0);
        EXPECT_LE(*next, 0.1 + 0.002);
        w.runLoop.advance(*next);
    }

    // The last step shows a still: nothing to redraw once it has come in.
    for (int i = 0; i < 6; ++i) t.flow().advance();
    ASSERT_EQ(t.flow().currentStep(), OnboardingStep::allSet);
    w.runLoop.advance(3);
    EXPECT_EQ(t.nextRedrawIn(), std::nullopt);
}

}  // namespace
}  // namespace qv::onboardingtest
