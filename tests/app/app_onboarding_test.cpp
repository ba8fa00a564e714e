// The tour's window: reused while visible, rebuilt otherwise, centred on the screen under the pointer.

#include "app_test_support.h"

namespace qv::apptest {
namespace {

struct TourWorld {
    AppWorld w;
    explicit TourWorld(std::function<void(AppWorld&)> before = {}) {
        if (before) before(w);
        w.startAndSettle();
    }
    app::OnboardingWindow* tour() { return w.delegate().onboardingWindow(); }
};

TEST(AppOnboarding, AVisibleTourIsBroughtForwardAndKeepsItsMode) {
    TourWorld t;
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    app::OnboardingWindow* first = t.tour();
    ASSERT_NE(first, nullptr);
    t.w.delegate().showOnboardingWindow(OnboardingMode::permissionRevoked);
    EXPECT_EQ(t.tour(), first);
    EXPECT_EQ(t.tour()->view().mode(), OnboardingMode::help);
    EXPECT_EQ(t.w.panels->panelsWithIdentifier("onboarding").size(), 1u);
}

TEST(AppOnboarding, AClosedTourIsBuiltAnewWithTheNewMode) {
    TourWorld t;
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    t.tour()->close();
    EXPECT_TRUE(t.w.settings().hasCompletedOnboarding()) << "the tour's disappearance completes it";
    t.w.delegate().showOnboardingWindow(OnboardingMode::permissionRevoked);
    ASSERT_NE(t.tour(), nullptr);
    EXPECT_EQ(t.tour()->view().mode(), OnboardingMode::permissionRevoked);
    EXPECT_TRUE(t.tour()->isVisible());
}

TEST(AppOnboarding, TheFirstLaunchTourCompletesTheTourAsSoonAsItOpens) {
    TourWorld t([](AppWorld& w) { w.defaults.removeObject(settings_keys::kHasCompletedOnboarding); });
    ASSERT_NE(t.tour(), nullptr);
    EXPECT_TRUE(t.tour()->isVisible());
    EXPECT_TRUE(t.w.settings().hasCompletedOnboarding());
    EXPECT_EQ(t.w.defaults.boolean(settings_keys::kHasCompletedOnboarding), true);
    EXPECT_TRUE(t.w.program->accessibilityManager().isPolling()) << "the shown tour watches the permission";
}

TEST(AppOnboarding, ItIsBuiltWithItsFixedChromeAndTheChosenAppearance) {
    TourWorld t([](AppWorld& w) { w.defaults.set(settings_keys::kAppearanceMode, std::string("dark")); });
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    app::OnboardingWindow& tour = *t.tour();
    EXPECT_EQ(tour.frame().size, (Size{720, 680}));
    EXPECT_EQ(tour.identifier(), "onboarding");
    EXPECT_EQ(tour.title(), "Quorvane");
    EXPECT_TRUE(tour.chrome().standardButtonsHidden);
    EXPECT_FALSE(tour.chrome().releasedWhenClosed);
    EXPECT_EQ(tour.appearance(), AppearanceName::darkAqua);
    EXPECT_EQ(tour.contentAppearance(), AppearanceName::darkAqua);
    EXPECT_FALSE(t.w.appearance.systemIsDark()) << "dark in a light system";
    EXPECT_TRUE(t.w.application.isActive());
    EXPECT_FALSE(t.w.delegate().stickyWindowTarget().has_value());
}

TEST(AppOnboarding, ItIsCentredOnTheScreenUnderThePointerAndKeptInsideItsVisibleFrame) {
    TourWorld t([](AppWorld& w) {
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1920, 1080), 2, 60),
                      sim::makeScreen(Rect(-800, 0, 800, 600), 3)});
    });
    const auto screens = t.w.desktop.screens().screens();
    // On the second display: x from the whole frame, y from the visible frame.
    t.w.desktop.setPointer(Point{2000, 300});
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    const Rect f2 = screens[1]->frame, v2 = screens[1]->visibleFrame;
    EXPECT_EQ(t.tour()->frame().origin, (Point{f2.midX() - 360, v2.midY() - 340}));

    // Moving the pointer and asking again re-centres the same window there; on a display lower than the
    // window it is aligned to the visible frame's bottom edge.
    t.w.desktop.setPointer(toAXPoint(t.w.desktop.screens(), Point{-400, 300}));
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    const Rect v3 = screens[2]->visibleFrame;
    EXPECT_EQ(t.tour()->frame().origin, (Point{-400 - 360, v3.minY()}));
}

}  // namespace
}  // namespace qv::apptest
