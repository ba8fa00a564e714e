// The tour's page in the drawn kit, headless: what its display list shows at rest and through a step
// change, its material by the desktop's blur, the focus ring, and the pointer on the page's controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "onboarding/tour_page.h"
#include "onboarding_test_support.h"
#include "platform/kit/palette.h"

namespace qv::onboardingtest {
namespace {

// The text commands of a list, by their text.
const DrawCommand* textOf(const DisplayList& list, const std::string& text) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::text && c.text == text;
    });
    return it == list.end() ? nullptr : &*it;
}

// The first fill of a list whose box is `box` moved across by some distance, and how far.
std::optional<double> fillMovedFrom(const DisplayList& list, const Rect& box) {
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::fillRoundedRect && c.rect.size == box.size && c.rect.minY() == box.minY())
            return c.rect.minX() - box.minX();
    return std::nullopt;
}

TEST(TourPage, AStepChangeCrossFadesTheTextsAndSettlesOnTheNewPage) {
    TourWorld w;
    OnboardingTour& tour = w.show(OnboardingMode::help);
    const std::string welcome = title(OnboardingStep::welcome), access = title(OnboardingStep::accessibility);
    DisplayList page = tour.displayList();
    ASSERT_NE(textOf(page, welcome), nullptr) << "the first page shows at once, nothing slides in";
    EXPECT_EQ(textOf(page, welcome)->color.alpha(), 1.0);
    EXPECT_NE(textOf(page, tour.primaryButtonText().text), nullptr);
    EXPECT_EQ(textOf(page, access), nullptr);

    tour.flow().advance();
    w.runLoop.advance(OnboardingTour::kStepSpring * 0.3);
    page = tour.displayList();
    const DrawCommand* leaving = textOf(page, welcome);
    const DrawCommand* coming = textOf(page, access);
    ASSERT_NE(leaving, nullptr);
    ASSERT_NE(coming, nullptr);
    EXPECT_GT(leaving->color.alpha(), 0.0);
    EXPECT_LT(leaving->color.alpha(), 1.0);
    EXPECT_NEAR(leaving->color.alpha() + coming->color.alpha(), 1.0, 0.01) << "each page at its share";

    w.runLoop.advance(2);
    page = tour.displayList();
    EXPECT_EQ(textOf(page, welcome), nullptr);
    ASSERT_NE(textOf(page, access), nullptr);
    EXPECT_EQ(textOf(page, access)->color.alpha(), 1.0);
    EXPECT_NE(textOf(page, "Open Settings"), nullptr) << "the permission card, waiting";
}

// The card comes in from the side the tour moves towards, and settles in its place.
TEST(TourPage, TheCardSlidesInFromTheSideTheStepMovesTowards) {
    TourWorld w;
    OnboardingTour& tour = w.show(OnboardingMode::help);
    tour.flow().advance();
    w.runLoop.advance(2);
    const Rect card = tour.cardFrame();
    ASSERT_EQ(fillMovedFrom(tour.displayList(), card), 0.0);

    tour.flow().advance();  // to the move modifier's chips, forward
    tour.flow().retreat();  // and back to the permission card at once: it comes in from the left
    w.runLoop.advance(OnboardingTour::kStepSpring * 0.2);
    const auto back = fillMovedFrom(tour.displayList(), card);
    ASSERT_TRUE(back.has_value());
    EXPECT_LT(*back, 0);

    tour.flow().retreat();
    tour.flow().advance();  // forward onto it: from the right
    w.runLoop.advance(OnboardingTour::kStepSpring * 0.2);
    const auto forward = fillMovedFrom(tour.displayList(), card);
    ASSERT_TRUE(forward.has_value());
    EXPECT_GT(*forward, 0);
}

// Where the desktop blurs what lies behind the window the material lets it through; elsewhere it is opaque,
// so that a busy window behind does not show sharp through it.
TEST(TourPage, TheMaterialIsOpaqueUnlessTheDesktopBlursBehindIt) {
    TourWorld w;
    OnboardingTour& tour = w.show(OnboardingMode::help);
    const PaletteColor material = paletteColor(PaletteRole::tourWindow, ColorScheme{false, false});
    ASSERT_LT(material.opacity, 1.0);
    for (const bool opaque : {true, false}) {
        const DisplayList page = tour.displayList(opaque);
        ASSERT_GE(page.size(), kTourCommandsUnderMedia);
        const DrawCommand& fill = page.front();
        EXPECT_EQ(fill.rect, Rect(0, 0, OnboardingTour::kWidth, OnboardingTour::kHeight));
        EXPECT_EQ(fill.color.alpha(), opaque ? 1.0 : material.toColor().alpha());
        // What lies under the media is the material alone, its shade and its rim: nothing the page says.
        for (size_t i = 0; i < kTourCommandsUnderMedia; ++i)
            EXPECT_TRUE(page[i].kind == DrawCommand::Kind::fillRoundedRect ||
                        page[i].kind == DrawCommand::Kind::strokeRoundedRect)
                << i;
    }
}

TEST(TourPage, TheFocusRingSurroundsTheFocusedControlOnly) {
    TourWorld w;
    OnboardingTour& tour = w.show(OnboardingMode::help);
    const auto rings = [&] {
        std::vector<Rect> out;
        for (const DrawCommand& c : tour.displayList())
            if (c.kind == DrawCommand::Kind::strokeRoundedRect && c.lineWidth == 3) out.push_back(c.rect);
        return out;
    };
    EXPECT_TRUE(rings().empty()) << "no ring before the first Tab";
    for (const TourControl control : {TourControl::back, TourControl::finish, TourControl::primary}) {
        while (tour.focusedControl() != control) tour.moveFocus(true);
        const Rect frame = control == TourControl::back     ? OnboardingTour::backButtonFrame()
                           : control == TourControl::finish ? OnboardingTour::finishButtonFrame()
                                                            : OnboardingTour::primaryButtonFrame();
        const std::vector<Rect> shown = rings();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().center(), frame.center());
        EXPECT_GT(shown.front().width(), frame.width() + 4) << "around it, clear of its edge";
    }
}

// The pointer meets the page's controls where its nodes lie: a click is a press and a release on one control,
// and the hand shows over a tap zone but not over a button in front of it.
TEST(TourPage, ThePointerClicksAControlWhereItsNodeLies) {
    TourWorld w;
    OnboardingTour& tour = w.show(OnboardingMode::help);
    int changes = 0;
    tour.onChange = [&] { ++changes; };
    const auto click = [&](const Rect& r) {
        tour.mouseDown(PointerPress(r.center()));
        tour.mouseUp(r.center());
    };
    click(OnboardingTour::primaryButtonFrame());
    EXPECT_EQ(tour.flow().currentStep(), OnboardingStep::accessibility);
    EXPECT_GT(changes, 0) << "the page follows";

    tour.mouseDown(PointerPress(OnboardingTour::backButtonFrame().center()));
    tour.mouseUp(OnboardingTour::finishButtonFrame().center());
    EXPECT_EQ(tour.flow().currentStep(), OnboardingStep::accessibility) << "released on another control";
    EXPECT_EQ(w.closes, 0);
    tour.mouseDown(PointerPress(OnboardingTour::backButtonFrame().center(), 1));
    tour.mouseUp(OnboardingTour::backButtonFrame().center());
    EXPECT_EQ(tour.flow().currentStep(), OnboardingStep::accessibility) << "a right click presses nothing";

    const Rect right = OnboardingTour::rightZoneFrame(), finish = OnboardingTour::finishButtonFrame();
    tour.mouseMoved(right.center());
    EXPECT_TRUE(tour.rightZone().hasPushed());
    ASSERT_TRUE(right.contains(finish.center()));
    tour.mouseMoved(finish.center());
    EXPECT_FALSE(tour.rightZone().hasPushed()) << "the finish button lies in front of the zone";
    tour.mouseMoved(right.center());
    click(right);
    EXPECT_EQ(tour.flow().currentStep(), OnboardingStep::modifierKey) << "a click on the zone moves on";
    click(finish);
    EXPECT_EQ(w.closes, 1);
}

// The controls are nodes of the page: the switch says its state and its press turns tab groups off.
TEST(TourPage, TheTabGroupsSwitchIsANodeThatSaysAndTurnsItsState) {
    TourWorld w;
    OnboardingTour& tour = w.show(OnboardingMode::help);
    while (tour.currentCard() != OnboardingCard::tabGroupsToggle) tour.flow().advance();
    const auto toggle = [&] {
        const std::vector<AccessibleNode> nodes = tour.controls();
        const auto it = std::find_if(nodes.begin(), nodes.end(),
                                     [](const AccessibleNode& n) { return n.name == "Enable Tab Groups"; });
        return it == nodes.end() ? std::optional<AccessibleNode>() : std::optional<AccessibleNode>(*it);
    };
    ASSERT_TRUE(toggle());
    EXPECT_EQ(toggle()->role, "checkBox");
    EXPECT_EQ(toggle()->checked, true);
    EXPECT_EQ(toggle()->frame, tour.cardFrame()) << "the whole card is the switch's";
    toggle()->press();
    EXPECT_EQ(toggle()->checked, false);
    EXPECT_EQ(w.tabbingCalls, std::vector<bool>{false});
}

}  // namespace
}  // namespace qv::onboardingtest
