// The tour's state machine: where each mode starts, every move at every step, the primary button's
// titles, the one automatic move after the permission arrives, and completion when the window closes.

#include <gtest/gtest.h>

#include <algorithm>

#include "onboarding_test_support.h"

namespace qv::onboardingtest {
namespace {

// Drives the tour's flow through its modes, moves, permission changes and closing, and compares
// the resulting step, direction and number of closes. A fresh TourWorld is used per scenario, and
// switches such as granted, asksForPermission and trackpad are set before show creates the tour.
// After that, grant changes the permission, and time passes only when the test advances the
// world's run loop, which makes the delayed automatic move exact to check. Steps are numbered 0 to
// 7, from welcome to allSet.
TEST(OnboardingFlow, EachModeStartsOnItsStepAndStartsThePoll) {
    const struct {
        OnboardingMode mode;
        OnboardingStep first;
        const char* back;
    } cases[] = {
        {OnboardingMode::firstLaunch, OnboardingStep::welcome, "xmark"},
        {OnboardingMode::help, OnboardingStep::welcome, "xmark"},
        {OnboardingMode::permissionRevoked, OnboardingStep::accessibility, "chevron.left"},
    };
    for (const auto& c : cases) {
        TourWorld w;
        OnboardingTour& t = w.show(c.mode);
        EXPECT_EQ(t.flow().currentStep(), c.first) << rawValue(c.mode);
        // The symbol matches what the back button does on that step: on welcome it closes the
        // tour, and on accessibility it goes back one step.
        EXPECT_STREQ(t.flow().backSymbol(), c.back) << rawValue(c.mode);
        EXPECT_EQ(w.polls, 1) << rawValue(c.mode);
        EXPECT_FALSE(t.flow().didAutoAdvanceFromAccessibility());
    }
}

TEST(OnboardingFlow, EveryNavigationAtEveryStep) {
    enum class Move { advance, retreat, back, primary, rightZone, leftZone };
    const Move moves[] = {Move::advance, Move::retreat, Move::back, Move::primary, Move::rightZone, Move::leftZone};
    for (int index = 0; index <= 7; ++index) {
        for (Move move : moves) {
            TourWorld w;
            // Help mode has no automatic move, so the step reached depends on the tested move
            // alone.
            OnboardingTour& t = w.show(OnboardingMode::help);
            for (int i = 0; i < index; ++i) t.flow().advance();
            ASSERT_EQ(t.flow().stepIndex(), index);
            int expected = index;
            int closes = 0;
            // Read after the walk to the starting step, so a move that does nothing is expected to
            // leave the direction as it was.
            bool forward = t.flow().goingForward();
            switch (move) {
                case Move::advance:
                    t.flow().advance();
                    // Advancing from the last step closes the tour and leaves the index at 7. The
                    // comma keeps both assignments of the next line inside the else branch, so the
                    // direction is expected to change only with the step.
                    if (index == 7) closes = 1;
                    else expected = index + 1, forward = true;
                    break;
                case Move::primary:
                    t.flow().performPrimaryAction();
                    if (index == 7) closes = 1;
                    else expected = index + 1, forward = true;
                    break;
                case Move::rightZone:
                    t.clickRightZone();
                    // Unlike advance and the primary button, the right zone does nothing on the
                    // last step: a stray click there must not close the tour.
                    if (index < 7) expected = index + 1, forward = true;
                    break;
                case Move::retreat:
                case Move::leftZone:
                    if (move == Move::retreat) t.flow().retreat();
                    else t.clickLeftZone();
                    // On the first step both of these do nothing, whereas the back button below
                    // closes the tour.
                    if (index > 0) expected = index - 1, forward = false;
                    break;
                case Move::back:
                    t.flow().backOrClose();
                    if (index == 0) closes = 1;
                    else expected = index - 1, forward = false;
                    break;
            }
            // The move appears as its number in the enum, from 0 for advance to 5 for leftZone.
            const std::string where = "step " + std::to_string(index) + ", move " + std::to_string(int(move));
            EXPECT_EQ(t.flow().stepIndex(), expected) << where;
            EXPECT_EQ(w.closes, closes) << where;
            EXPECT_EQ(t.flow().goingForward(), forward) << where;
        }
    }
}

TEST(OnboardingFlow, TheFinishButtonClosesFromAnyStep) {
    for (int index = 0; index <= 7; ++index) {
        TourWorld w;
        OnboardingTour& t = w.show(OnboardingMode::help);
        for (int i = 0; i < index; ++i) t.flow().advance();
        t.flow().close();
        EXPECT_EQ(w.closes, 1);
        // Closing leaves the step alone, so the index still tells where the user stopped.
        EXPECT_EQ(t.flow().stepIndex(), index);
    }
}

TEST(OnboardingFlow, PrimaryTitlesFollowTheStepAndThePermission) {
    // The two tables differ only at index 1, the accessibility step, where the permission turns
    // "Skip for now" into "Continue".
    const char* denied[] = {"Get Started", "Skip for now", "Continue", "Continue",
                            "Continue",    "Continue",     "Continue", "Let's Go!"};
    const char* granted[] = {"Get Started", "Continue", "Continue", "Continue",
                             "Continue",    "Continue", "Continue", "Let's Go!"};
    for (int i = 0; i <= 7; ++i) {
        // The dereference relies on 0 to 7 all being valid steps; -1 and 8 give an empty optional.
        const OnboardingStep step = *onboardingStep(i);
        EXPECT_EQ(primaryButtonTitle(step, false), denied[i]) << i;
        EXPECT_EQ(primaryButtonTitle(step, true), granted[i]) << i;
    }
    // The accessibility step's title follows the flag while it is shown, without moving on.
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::permissionRevoked);
    EXPECT_EQ(t.flow().primaryButtonTitle(), "Skip for now");
    w.grant(true);
    EXPECT_EQ(t.flow().primaryButtonTitle(), "Continue");
    // Three seconds is well past the 1.4 second delay of the automatic move, so a move scheduled
    // by mistake in this mode would show up here.
    w.runLoop.advance(3);
    EXPECT_EQ(t.flow().currentStep(), OnboardingStep::accessibility);
}

// Where every process may control the others' windows, the step that asks for that is passed over, in
// each direction and by every control that moves, and the page dots count the steps shown.
TEST(OnboardingFlow, WithoutAPermissionToAskForTheTourPassesOverItsStep) {
    const struct {
        OnboardingMode mode;
        int from;
        // A plain function pointer is enough because the lambdas capture nothing and receive the
        // tour as their argument.
        void (*move)(OnboardingTour&);
        int to;
    } cases[] = {
        {OnboardingMode::firstLaunch, 0, [](OnboardingTour& t) { t.flow().advance(); }, 2},
        {OnboardingMode::help, 0, [](OnboardingTour& t) { t.flow().performPrimaryAction(); }, 2},
        {OnboardingMode::help, 0, [](OnboardingTour& t) { t.clickRightZone(); }, 2},
        {OnboardingMode::help, 2, [](OnboardingTour& t) { t.flow().retreat(); }, 0},
        {OnboardingMode::help, 2, [](OnboardingTour& t) { t.flow().backOrClose(); }, 0},
        {OnboardingMode::help, 2, [](OnboardingTour& t) { t.clickLeftZone(); }, 0},
        {OnboardingMode::help, 2, [](OnboardingTour& t) { t.flow().advance(); }, 3},
        // A tour opened for a lost permission (which cannot happen there) starts at the beginning.
        {OnboardingMode::permissionRevoked, 0, [](OnboardingTour& t) { t.flow().advance(); }, 2},
    };
    for (const auto& c : cases) {
        TourWorld w;
        // Set before show, because the starting step already depends on it: the permission-revoked
        // mode begins at 0 here and not on the accessibility step.
        w.asksForPermission = false;
        OnboardingTour& t = w.show(c.mode);
        EXPECT_EQ(t.flow().stepIndex(), 0) << rawValue(c.mode);
        while (t.flow().stepIndex() < c.from) t.flow().advance();
        // The loop above can overshoot, since one advance goes from 0 to 2. A row starting from
        // step 1 would land on 2 and stop here instead of testing the wrong move.
        ASSERT_EQ(t.flow().stepIndex(), c.from);
        c.move(t);
        EXPECT_EQ(t.flow().stepIndex(), c.to) << rawValue(c.mode) << " from step " << c.from;
        EXPECT_EQ(w.closes, 0);
    }

    TourWorld w;
    w.asksForPermission = false;
    OnboardingTour& t = w.show(OnboardingMode::help);
    // The starting step is recorded before the loop, which adds a step after each advance. The
    // walk goes through 0, 2, 3, 4, 5, 6 and 7, and so gives seven entries.
    std::vector<OnboardingStep> seen{t.flow().currentStep()};
    while (t.flow().stepIndex() < kOnboardingLastIndex) {
        t.flow().advance();
        seen.push_back(t.flow().currentStep());
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), OnboardingStep::accessibility), 0);
    EXPECT_EQ(seen.back(), OnboardingStep::allSet);
    // Seven dots, the last one the wide one.
    w.runLoop.advance(2);
    const std::vector<Rect> dots = t.pageDotFrames();
    ASSERT_EQ(dots.size(), 7u);
    EXPECT_EQ(dots.back().width(), 25.0);
    EXPECT_EQ(dots.front().width(), 6.0);
    // The right edge of the last dot must lie as far from the right side as the first dot lies
    // from the left. A row still laid out for eight dots would fail this.
    EXPECT_DOUBLE_EQ(dots.back().maxX(), OnboardingTour::kWidth - dots.front().minX()) << "the row stays centred";
    t.flow().advance();
    EXPECT_EQ(w.closes, 1) << "the last step still closes the tour";
}

// Without a trackpad no step speaks of its touches; with one the steps that have them name them.
TEST(OnboardingFlow, TheStepsNameTrackpadTouchesOnlyWhereThereIsATrackpad) {
    for (const bool trackpad : {true, false}) {
        TourWorld w;
        w.trackpad = trackpad;
        OnboardingTour& t = w.show(OnboardingMode::help);
        // Page texts can be asked for by step, so the tour stays on its first step throughout.
        for (OnboardingStep step : kAllOnboardingSteps) {
            std::string shown;
            // The lines are joined with spaces so that the searches below cover the whole
            // subtitle, whichever line holds the phrase.
            for (const auto& line : t.pageText(step).subtitle) shown += line.text + " ";
            const bool names = shown.find("Trackpad") != std::string::npos;
            // The word must appear when both conditions hold and be absent otherwise, so a step
            // that has no touches may not mention the trackpad even where there is one.
            EXPECT_EQ(names, trackpad && mentionsTrackpad(step)) << caseName(step) << ": " << shown;
            if (mentionsTrackpad(step)) {
                EXPECT_NE(shown.find("Hold the picker modifier"), std::string::npos) << "the rest stays: " << shown;
            }
        }
    }
}

TEST(OnboardingFlow, StepTextsAndTheirRange) {
    // -1 and 8 are the nearest values outside the valid range of 0 to 7.
    EXPECT_FALSE(onboardingStep(-1).has_value());
    EXPECT_FALSE(onboardingStep(8).has_value());
    EXPECT_EQ(title(OnboardingStep::allSet), "You're All Set");
    EXPECT_EQ(subtitle(OnboardingStep::allSet, true), "");
    EXPECT_EQ(subtitle(OnboardingStep::tabGroups, true),
              "Stack windows like browser tabs \u2014 switch between them with a tab bar.");
    EXPECT_STREQ(caseName(OnboardingStep::throwToZone), "throwToZone");
}

TEST(OnboardingFlow, AFirstLaunchTourMovesOnOnce1Point4SecondsAfterTheGrant) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::firstLaunch);
    t.flow().advance();
    w.grant(true);
    // The flag is set at the grant, when the move is scheduled, and not when the step changes.
    EXPECT_TRUE(t.flow().didAutoAdvanceFromAccessibility());
    // 1.39 seconds falls just short of the 1.4 second delay, and the further 0.02 brings the total
    // to 1.41, so the two checks pin the delay from both sides.
    w.runLoop.advance(1.39);
    EXPECT_EQ(t.flow().currentStep(), OnboardingStep::accessibility);
    w.runLoop.advance(0.02);
    EXPECT_EQ(t.flow().currentStep(), OnboardingStep::modifierKey);
    EXPECT_TRUE(t.flow().goingForward());

    // Back on the step, a revoke and a new grant do not move on again while the view is shown.
    t.flow().retreat();
    w.grant(false);
    w.grant(true);
    // Long enough for a second move to have fired, had the new grant scheduled one.
    w.runLoop.advance(2);
    EXPECT_EQ(t.flow().currentStep(), OnboardingStep::accessibility);
}

TEST(OnboardingFlow, NoAutomaticMoveOutsideTheFirstLaunchOrOffTheStep) {
    struct Case {
        const char* what;
        OnboardingMode mode;
        // True means that the permission is there before the tour is shown, so no grant happens
        // while the tour is watching.
        bool grantedBefore;
        // The permission-revoked row needs no advance because that mode already starts on the
        // accessibility step; in the welcome row, zero keeps the tour off it.
        int advancesBeforeGrant;
    } cases[] = {
        {"help mode", OnboardingMode::help, false, 1},
        {"permission-revoked mode", OnboardingMode::permissionRevoked, false, 0},
        {"granted before the step", OnboardingMode::firstLaunch, true, 1},
        {"grant on the welcome step", OnboardingMode::firstLaunch, false, 0},
    };
    for (const Case& c : cases) {
        TourWorld w;
        w.granted = c.grantedBefore;
        OnboardingTour& t = w.show(c.mode);
        for (int i = 0; i < c.advancesBeforeGrant; ++i) t.flow().advance();
        const int before = t.flow().stepIndex();
        // A grant made before the tour must not be repeated here, or the row would test a change
        // of permission after all.
        if (!c.grantedBefore) w.grant(true);
        w.runLoop.advance(2);
        EXPECT_EQ(t.flow().stepIndex(), before) << c.what;
    }
}

TEST(OnboardingFlow, AUserWhoMovesOnByHandIsNotPushedAStepFurther) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::firstLaunch);
    t.flow().advance();
    w.grant(true);
    w.runLoop.advance(0.5);
    t.flow().performPrimaryAction();
    ASSERT_EQ(t.flow().currentStep(), OnboardingStep::modifierKey);
    // Together with the earlier 0.5 this makes 1.5 seconds since the grant, so the pending move
    // has come due. Carried out blindly, it would lead on to throwToZone.
    w.runLoop.advance(1.0);
    EXPECT_EQ(t.flow().currentStep(), OnboardingStep::modifierKey) << "the pending move must not skip a step";

    // Nor does it close a tour that the user has walked to its end meanwhile.
    TourWorld end;
    OnboardingTour& e = end.show(OnboardingMode::firstLaunch);
    e.flow().advance();
    end.grant(true);
    // Six advances lead from step 1 to step 7. An advance there closes the tour, so a leftover
    // move would show up as a close and not as a change of step.
    for (int i = 0; i < 6; ++i) e.flow().advance();
    end.runLoop.advance(2);
    EXPECT_EQ(e.flow().currentStep(), OnboardingStep::allSet);
    EXPECT_EQ(end.closes, 0);
}

TEST(OnboardingFlow, ATourGoneBeforeTheMoveIsLeftAlone) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::firstLaunch);
    t.flow().advance();
    // Emptying the loop first means that the count checked after the reset cannot include the
    // clips.
    w.runLoop.runUntilIdle();  // the clips the tour asked for arrive
    w.grant(true);
    // Destroys the tour, so the reference t must not be used from here on.
    w.tour.reset();
    // The scheduled move belonged to the tour and went with it: nothing left runs (or touches freed
    // memory, which the sanitizer build would catch).
    EXPECT_EQ(w.runLoop.runUntilIdle(), 0);
    w.runLoop.advance(2);
    EXPECT_EQ(w.closes, 0);
}

TEST(OnboardingFlow, ClosingCompletesTheTourInEveryMode) {
    for (OnboardingMode mode : {OnboardingMode::firstLaunch, OnboardingMode::help, OnboardingMode::permissionRevoked}) {
        TourWorld w;
        OnboardingTour& t = w.show(mode);
        EXPECT_FALSE(w.settings().hasCompletedOnboarding()) << rawValue(mode);
        t.flow().close();
        EXPECT_TRUE(w.settings().hasCompletedOnboarding()) << rawValue(mode);
        // The flag is also read from the defaults under its key, which shows that completion was
        // stored and not just held by the settings object.
        EXPECT_EQ(w.settingsWorld.defaults.boolean(settings_keys::kHasCompletedOnboarding), true);
    }
}

TEST(OnboardingFlow, ShowingAgainStartsOverButKeepsTheDirectionAndAspect) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::help);
    t.flow().advance();
    t.flow().advance();
    // The walk goes 0, 1, 2, 1. Ending on a retreat leaves the direction backward, so the check
    // below can tell a kept direction from one set forward again.
    t.flow().retreat();
    t.flow().applyVideoAspect(1.5);
    // Called on the same tour, as a second showing would do. A new tour would have no direction or
    // aspect to keep.
    t.didAppear();
    EXPECT_EQ(t.flow().stepIndex(), 0);
    EXPECT_FALSE(t.flow().goingForward());
    EXPECT_DOUBLE_EQ(t.flow().videoAspect(), 1.5);
    // One poll comes from the first showing and one from this second appearance.
    EXPECT_EQ(w.polls, 2);
}

}  // namespace
}  // namespace qv::onboardingtest
