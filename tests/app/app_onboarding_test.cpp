// The tour's window: reused while visible, rebuilt otherwise, centred on the screen under the pointer.

#include <algorithm>

#include "app_test_support.h"
#include "app/accessibility_manager.h"
#include "onboarding/onboarding_step.h"
#include "platform/keyboard_layout.h"
#include "settings/localization.h"
#include "tilefall/tilefall_window.h"
#include "test_paths.h"

namespace qv::apptest {
namespace {

// Starts the program on a simulated desktop, opens the tour through the app delegate and checks
// its window, its steps and its effect on the settings. The delegate holds the current window and
// may replace it, while the view inside carries the mode and the flow of steps. Input reaches the
// tour at several levels: calls on its flow, presses on its panel, and keys sent through the
// desktop. Permission polling, the automatic move to the next step and the page change need time,
// which passes only when a test advances the run loop.
struct TourWorld {
    AppWorld w;
    explicit TourWorld(std::function<void(AppWorld&)> before = {}) {
        // Must come before the start: stored defaults, screens and the permission are what the
        // program finds at launch, and they decide whether it opens a tour by itself.
        if (before) before(w);
        w.startAndSettle();
    }
    // Looked up at each call, because showing the tour again after it was closed builds another
    // window and a pointer kept from before may be stale.
    app::OnboardingWindow* tour() { return w.delegate().onboardingWindow(); }
};

TEST(AppOnboarding, AVisibleTourIsBroughtForwardAndKeepsItsMode) {
    TourWorld t;
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    app::OnboardingWindow* first = t.tour();
    ASSERT_NE(first, nullptr);
    // The second request asks for another mode on purpose: a visible tour is only brought forward,
    // so the new mode is dropped.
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
    // The same request as in the test above, but with no visible window to reuse, so this time its
    // mode is taken.
    t.w.delegate().showOnboardingWindow(OnboardingMode::permissionRevoked);
    ASSERT_NE(t.tour(), nullptr);
    EXPECT_EQ(t.tour()->view().mode(), OnboardingMode::permissionRevoked);
    EXPECT_TRUE(t.tour()->isVisible());
}

TEST(AppOnboarding, TheFirstLaunchTourCompletesTheTourAsSoonAsItOpens) {
    // With the key gone the program takes this for a first launch and opens the tour itself;
    // nothing here asks for it.
    TourWorld t([](AppWorld& w) { w.defaults.removeObject(settings_keys::kHasCompletedOnboarding); });
    ASSERT_NE(t.tour(), nullptr);
    EXPECT_TRUE(t.tour()->isVisible());
    // The tour is still open here, so completion does not wait for its close. A program that quits
    // in the middle of the tour has it recorded as done.
    EXPECT_TRUE(t.w.settings().hasCompletedOnboarding());
    // Read from the defaults themselves too, so the value was written through and not just held by
    // the settings object.
    EXPECT_EQ(t.w.defaults.boolean(settings_keys::kHasCompletedOnboarding), true);
    EXPECT_TRUE(t.w.program->accessibilityManager().isPolling()) << "the shown tour watches the permission";
}

TEST(AppOnboarding, ItIsBuiltWithItsFixedChromeAndTheChosenAppearance) {
    TourWorld t([](AppWorld& w) { w.defaults.set(settings_keys::kAppearanceMode, std::string("dark")); });
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    app::OnboardingWindow& tour = *t.tour();
    EXPECT_EQ(tour.frame().size, (Size{720, 740})) << "the whole card, top bar and primary button included";
    EXPECT_EQ(tour.identifier(), "onboarding");
    EXPECT_EQ(tour.title(), "Quorvane");
    EXPECT_TRUE(tour.chrome().standardButtonsHidden);
    EXPECT_FALSE(tour.chrome().releasedWhenClosed);
    EXPECT_EQ(tour.appearance(), AppearanceName::darkAqua);
    EXPECT_EQ(tour.contentAppearance(), AppearanceName::darkAqua);
    EXPECT_FALSE(t.w.appearance.systemIsDark()) << "dark in a light system";
    EXPECT_TRUE(t.w.application.isActive());
    EXPECT_FALSE(t.w.delegate().dispatcher().stickyWindowTarget().has_value());
}

TEST(AppOnboarding, ItIsCentredOnTheScreenUnderThePointerAndKeptInsideItsVisibleFrame) {
    TourWorld t([](AppWorld& w) {
        // The third display is 600 high, less than the tour's 740, which the last part of this
        // test needs.
        w.useScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1), sim::makeScreen(Rect(1440, 0, 1920, 1080), 2, 60),
                      sim::makeScreen(Rect(-800, 0, 800, 600), 3)});
    });
    const auto screens = t.w.desktop.screens().screens();
    // On the second display: x from the whole frame, y from the visible frame.
    t.w.desktop.setPointer(Point{2000, 300});
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    const Rect f2 = screens[1]->frame, v2 = screens[1]->visibleFrame;
    // Half of 720 by 740 is 360 by 370. The second display's middle is at 1440 + 960 = 2400, so
    // the window starts at x = 2040.
    EXPECT_EQ(t.tour()->frame().origin, (Point{f2.midX() - 360, v2.midY() - 370}));

    // Moving the pointer and asking again re-centres the same window there; on a display lower than the
    // window it is aligned to the visible frame's bottom edge.
    t.w.desktop.setPointer(ScreenSpace::of(t.w.desktop.screens()).accessibilityPoint(Point{-400, 300}));
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    const Rect v3 = screens[2]->visibleFrame;
    // Centred in height, a 740 high window would reach below this display, so its bottom edge is
    // held at the visible frame's. The width still fits: from -760 to -40, within -800 to 0.
    EXPECT_EQ(t.tour()->frame().origin, (Point{-400 - 360, v3.minY()}));
}

// Where screen coordinates count the device pixels of a screen at twice the scale, the tour is as large as
// its points there, centred as at 1x.
TEST(AppOnboarding, OnAScaledScreenTheTourIsAsManyTimesLargerAndCentred) {
    TourWorld t([](AppWorld& w) { w.useScreens({sim::makeScreen(Rect(0, 0, 3840, 2160), 1)}); });
    t.w.panels->setContentScale(2);
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    const Rect v = t.w.desktop.screens().screens().front()->visibleFrame;
    EXPECT_EQ(t.tour()->panel().contentScale(), 2);
    // At scale 2 the window is 1440 by 1480, and half of that is taken off the middle: x = 1920 -
    // 720 = 1200.
    EXPECT_EQ(t.tour()->frame(), Rect(1920 - 720, v.midY() - 740, 1440, 1480));
    // The content keeps its size in points, so the page is laid out as at scale 1 and only the
    // panel's frame grows.
    EXPECT_EQ(t.tour()->panel().contentSize(), (Size{720, 740}));
}

TEST(AppOnboarding, TheTourClosesItsOwnWindowWhateverWindowIsKey) {
    TourWorld t;
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    app::OnboardingWindow* tour = t.tour();
    ASSERT_NE(tour, nullptr);
    // The game is opened later and holds the keyboard.
    TilefallWindow* game = t.w.program->tilefall();
    ASSERT_NE(game, nullptr);
    game->present();
    // If the tour were the key window, a close aimed at the key window would pass this test too.
    ASSERT_NE(t.w.application.keyWindow(), tour->windowNumber());
    // Seven moves lead from the first step to the last, so this count depends on the number of
    // steps.
    for (int i = 0; i < 7; ++i) tour->view().flow().advance();
    tour->view().flow().performPrimaryAction();
    EXPECT_FALSE(tour->isVisible()) << "the last step's button closes the tour";
    EXPECT_TRUE(game->isPresenting()) << "and leaves the key window alone";
    EXPECT_TRUE(t.w.settings().hasCompletedOnboarding());
}

TEST(AppOnboarding, AKeyboardOnlyUserWalksTheTourAndLeavesIt) {
    TourWorld t([](AppWorld& w) {
        // As the hosts do: the program's key window is where the desktop sends the keys.
        w.application.onKeyWindowChanged = [&w](uint32_t number) { w.desktop.setOwnKeyWindow(number); };
    });
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    app::OnboardingWindow* tour = t.tour();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(t.w.application.keyWindow(), tour->windowNumber()) << "the tour opens with the keyboard";
    OnboardingTour& view = tour->view();

    t.w.desktop.pressKey(keycodes::kReturn);
    EXPECT_EQ(view.flow().currentStep(), OnboardingStep::accessibility) << "Return is the primary button";
    t.w.desktop.pressKey(keycodes::kTab);
    t.w.desktop.pressKey(keycodes::kTab);
    // Two Tabs on the new page reach the finish control, so one step back with Shift-Tab lands on
    // the control before it, the back button.
    EXPECT_EQ(view.focusedControl(), TourControl::finish);
    t.w.desktop.pressKey(keycodes::kTab, eventflags::kShift);
    // Space acts on the focused control. It has to take the tour back here, where the primary
    // action would take it forward.
    t.w.desktop.pressKey(keycodes::kSpace);
    EXPECT_EQ(view.flow().currentStep(), OnboardingStep::welcome) << "Space pressed the focused back button";

    t.w.desktop.pressKey(keycodes::kEscape);
    EXPECT_FALSE(tour->isVisible()) << "Escape closes the tour";
    EXPECT_TRUE(t.w.settings().hasCompletedOnboarding());
    EXPECT_EQ(t.w.application.keyWindow(), 0u) << "the keys go back to the applications";
    // Drops the keys sent to the tour, so the first delivery below belongs to the Return pressed
    // after the close.
    t.w.desktop.clearDeliveries();
    t.w.desktop.pressKey(keycodes::kReturn);
    ASSERT_FALSE(t.w.desktop.deliveries().empty());
    EXPECT_NE(t.w.desktop.deliveries().front().pid, kOwnPid);
}

TEST(AppOnboarding, TheTourFollowsThePermissionAndMovesOnAfterTheGrant) {
    TourWorld t([](AppWorld& w) {
        w.defaults.removeObject(settings_keys::kHasCompletedOnboarding);
        // Both are needed: the missing key makes it a first launch, and the missing permission
        // gives the second step something to wait for.
        w.desktop.setTrusted(false);
    });
    app::OnboardingWindow* tour = t.tour();
    ASSERT_NE(tour, nullptr);
    ASSERT_EQ(tour->view().mode(), OnboardingMode::firstLaunch);
    tour->view().flow().advance();
    // The button's title shows what the flow knows: it offers to skip while the permission is
    // missing and to continue once it is granted.
    EXPECT_EQ(tour->view().flow().primaryButtonTitle(), "Skip for now");
    t.w.desktop.setTrusted(true);
    // The poll notices within its interval; the tour moves on 1.4 s after the change arrives.
    t.w.loop.advance(app::AccessibilityManager::kPollInterval + 0.1);
    // At most the interval and 0.1 s have passed since the grant, so the change has been noticed
    // but the tour has not yet moved on.
    EXPECT_EQ(tour->view().flow().primaryButtonTitle(), "Continue");
    // The change came by the end of the last advance, so a full delay more is enough for the move,
    // with no button pressed.
    t.w.loop.advance(OnboardingFlow::kAutoAdvanceDelay);
    EXPECT_EQ(tour->view().flow().currentStep(), OnboardingStep::modifierKey);
}

TEST(AppOnboarding, AnOpenTourTakesItsTextsAgainWhenTheLanguageChanges) {
    TourWorld t(
        [](AppWorld& w) { w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources"); });
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    ASSERT_NE(t.tour(), nullptr);
    OnboardingTour& tour = t.tour()->view();
    int redraws = 0;
    // The handler already set is kept and called from the new one. Replacing it outright would
    // stop the window's redraw, and shows() would search the old drawing.
    auto host = tour.onChange;
    tour.onChange = [&] {
        ++redraws;
        if (host) host();
    };
    // What the tour's window draws.
    auto shows = [&](const std::string& text) {
        for (const DrawCommand& c : t.tour()->panel().content())
            if (c.kind == DrawCommand::Kind::text && c.text == text) return true;
        return false;
    };
    EXPECT_TRUE(shows("Welcome to Quorvane"));
    t.w.program->localization().setLanguage(AppLanguage::de);
    // Counts the change notices: one switch of language gives exactly one.
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(shows("Willkommen bei Quorvane"));
    t.w.program->localization().setLanguage(AppLanguage::de);
    EXPECT_EQ(redraws, 1) << "choosing the same language changes nothing";
}

// A screen reader names the tour's window, in the interface language, and again when the language changes
// while it is open.
TEST(AppOnboarding, TheToursWindowIsNamedInTheInterfaceLanguage) {
    TourWorld t(
        [](AppWorld& w) { w.bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources"); });
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    ASSERT_NE(t.tour(), nullptr);
    EXPECT_EQ(t.tour()->panel().style().title, "Welcome Tour");
    t.w.program->localization().setLanguage(AppLanguage::de);
    // Taken from the same window, so an open tour is renamed in place and not rebuilt.
    EXPECT_EQ(t.tour()->panel().style().title, "Einführung") << "the open tour's window";
    t.tour()->close();
    // Changed while no tour is visible, so the name checked next has to be picked up when the new
    // window is built.
    t.w.program->localization().setLanguage(AppLanguage::ja);
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    EXPECT_EQ(t.tour()->panel().style().title, "ようこそツアー") << "a tour's window built anew";
}

// The tour's window draws the page and lists its controls: a click on its primary button, as the desktop
// delivers it to the window, moves the tour on, and the window draws the change through to its end.
TEST(AppOnboarding, TheWindowDrawsThePageAndItsStepChangeThrough) {
    TourWorld t;
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    ASSERT_NE(t.tour(), nullptr);
    Panel& window = t.tour()->panel();
    // The opacity of the first text command with exactly these words, or 0 if there is none. A
    // page faded out and a page no longer drawn therefore read the same.
    const auto drawn = [&](const std::string& text) {
        for (const DrawCommand& c : window.content())
            if (c.kind == DrawCommand::Kind::text && c.text == text) return c.color.alpha();
        return 0.0;
    };
    const std::string first = title(OnboardingStep::welcome), second = title(OnboardingStep::accessibility);
    EXPECT_EQ(drawn(first), 1.0);
    // A handler that may be empty, so it is checked before it is called.
    ASSERT_TRUE(window.accessibleElements);
    const std::vector<AccessibleNode> nodes = window.accessibleElements();
    // Found by its accessible name, which ties the list given to a screen reader to the place
    // where a click works.
    const auto primary =
        std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) { return n.name == "Get Started"; });
    ASSERT_NE(primary, nodes.end());
    EXPECT_EQ(primary->role, "button");

    ASSERT_TRUE(window.onMouseDown && window.onMouseUp);
    window.onMouseDown(PointerPress(primary->frame.center()));
    window.onMouseUp(primary->frame.center());
    EXPECT_EQ(t.tour()->view().flow().currentStep(), OnboardingStep::accessibility);
    // Less than a third of a second's worth of doubt is left by no timer here: at 0.3 of the
    // spring's length the change is under way, so both pages must be partly visible.
    t.w.loop.advance(OnboardingTour::kStepSpring * 0.3);
    EXPECT_GT(drawn(first), 0.0) << "the first page fades out";
    EXPECT_GT(drawn(second), 0.0) << "as the second fades in";
    // Long enough for the spring to finish, after which only the second page may be left.
    t.w.loop.advance(2);
    EXPECT_EQ(drawn(first), 0.0);
    EXPECT_EQ(drawn(second), 1.0) << "drawn at rest once the change is over";
}

// The tour's window has no title bar: a user moves it by any place of it that is no control, at every scale,
// and a press on a control stays the control's.
TEST(AppOnboarding, TheWindowMovesByItsBackgroundAndNotByItsControls) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "at " << scale << "x");
        // A fresh program for each scale, so neither the window's place nor the tour's step
        // carries over from the pass before.
        TourWorld t([&](AppWorld& w) { w.useScreens({sim::makeScreen(Rect(0, 0, 3840, 2160), 1)}); });
        t.w.panels->setContentScale(scale);
        t.w.delegate().showOnboardingWindow(OnboardingMode::help);
        sim::SimPanel* window = t.w.shownPanel("onboarding");
        ASSERT_NE(window, nullptr);
        // The page's title: words, no control.
        const std::string heading = title(OnboardingStep::welcome);
        const auto text = std::find_if(window->content().begin(), window->content().end(),
                                       [&](const DrawCommand& c) { return c.text == heading; });
        ASSERT_NE(text, window->content().end());
        const Point background = text->rect.center();
        // Makes sure that the press below lands on background. On a control it would rightly move
        // nothing.
        ASSERT_FALSE(t.tour()->view().hasControlAt(background));

        const Rect before = window->frame();
        window->mouseDown(PointerPress(background));
        window->mouseDragged(Point{background.x + 30, background.y + 20});
        // The window went with the pointer: the release is where the press was on it.
        window->mouseUp(background);
        // The drag is in the content's points with y downwards, the frame in screen units with y
        // upwards. So 30 right and 20 down moves the frame by +30 and -20 at scale 1, and by +60
        // and -40 at scale 2.
        EXPECT_EQ(window->frame(),
                  Rect(before.minX() + 30 * scale, before.minY() - 20 * scale, before.width(), before.height()));
        EXPECT_EQ(t.tour()->frame(), window->frame());

        // A press on the button and a drag off it move nothing, and press nothing.
        const std::vector<AccessibleNode> nodes = window->accessibleElements();
        const auto primary =
            std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& n) { return n.name == "Get Started"; });
        ASSERT_NE(primary, nodes.end());
        // The new place is the baseline from here on, since the first drag really moved the
        // window.
        const Rect moved = window->frame();
        window->mouseDown(PointerPress(primary->frame.center()));
        window->mouseDragged(background);
        window->mouseUp(background);
        EXPECT_EQ(window->frame(), moved);
        // The release came off the button, so the press is given up and the tour stays on its
        // first step.
        EXPECT_EQ(t.tour()->view().flow().currentStep(), OnboardingStep::welcome);
        // The right button never moves it.
        window->mouseDown(PointerPress(background, 1));
        // The same path that moved the window under the left button, so the button alone makes the
        // difference.
        window->mouseDragged(Point{background.x + 30, background.y + 20});
        window->mouseUp(Point{background.x + 30, background.y + 20});
        EXPECT_EQ(window->frame(), moved);
    }
}

TEST(AppOnboarding, TheTabGroupsSwitchDisbandsLiveGroups) {
    uint32_t a = 0, b = 0;
    TourWorld t([&](AppWorld& w) {
        a = w.addWindow(Rect(100, 128, 800, 600), "A", "com.example.a");
        b = w.addWindow(Rect(300, 300, 500, 400), "B", "com.example.b");
    });
    auto member = [&](uint32_t n) {
        // Read without a check for a missing window, so n must be a window that exists on the
        // desktop.
        const auto s = t.w.desktop.window(n);
        return std::make_shared<TabMember>(WindowIdentifier{s->pid, n}, s->element, s->bundleIdentifier, s->title);
    };
    qv::TabGroupManager& groups = *t.w.pending().tabGroupManager;
    // The group's frame is the first window's with a 28 high tab bar above it: 128 - 28 = 100 for
    // the top, 600 + 28 = 628 for the height. The group must really form, or counting none at the
    // end would prove nothing.
    ASSERT_TRUE(groups.createTabGroup({member(a), member(b)}, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28));
    t.w.delegate().showOnboardingWindow(OnboardingMode::help);
    // Switched in the tour's view and not in the settings, so this covers the whole way from the
    // control to the stored value and to the groups already on screen.
    t.tour()->view().setTabbingEnabled(false);
    EXPECT_FALSE(t.w.settings().tabbingEnabled());
    EXPECT_EQ(groups.groupCount(), 0u);
}

}  // namespace
}  // namespace qv::apptest
