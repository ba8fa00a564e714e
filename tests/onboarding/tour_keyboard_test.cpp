// The tour by keyboard alone: Tab and Shift-Tab go round the controls the step shows, Space presses the
// focused one, Return the primary button, Escape closes; keys with Command, Control or Option are not the
// tour's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "onboarding_test_support.h"
#include "platform/environment.h"
#include "platform/input.h"
#include "platform/key_convention.h"
#include "platform/keyboard_layout.h"

namespace qv::onboardingtest {
namespace {

using keycodes::kEscape;
using keycodes::kKeypadEnter;
using keycodes::kReturn;
using keycodes::kSpace;
using keycodes::kTab;

TEST(OnboardingKeyboard, TabGoesRoundTheControlsOfEachStep) {
    using C = TourControl;
    const struct {
        int step;
        bool granted;
        std::vector<TourControl> order;
    } cases[] = {
        {0, false, {C::back, C::finish, C::primary}},
        {1, false, {C::back, C::finish, C::openSettings, C::primary}},
        {1, true, {C::back, C::finish, C::primary}},  // no Open Settings once the permission is there
        {5, false, {C::back, C::finish, C::tabGroupsSwitch, C::primary}},
        {7, false, {C::back, C::finish, C::primary}},
    };
    for (const auto& c : cases) {
        TourWorld w;
        w.granted = c.granted;
        OnboardingTour& t = w.show(OnboardingMode::help);
        for (int i = 0; i < c.step; ++i) t.flow().advance();
        EXPECT_EQ(t.focusableControls(), c.order) << "step " << c.step;
        EXPECT_EQ(t.focusedControl(), std::nullopt) << "nothing has the focus before the first Tab";
        std::vector<TourControl> visited;
        for (size_t i = 0; i < c.order.size() + 1; ++i) {
            ASSERT_TRUE(t.handleKeyDown(kTab, 0));
            visited.push_back(*t.focusedControl());
        }
        std::vector<TourControl> expected = c.order;
        expected.push_back(c.order.front());  // round again
        EXPECT_EQ(visited, expected) << "step " << c.step;
        // Shift-Tab goes back the same way.
        ASSERT_TRUE(t.handleKeyDown(kTab, eventflags::kShift));
        EXPECT_EQ(t.focusedControl(), c.order.back()) << "step " << c.step;
    }
}

// A chip that cannot be chosen now (it would make the two triggers equal) is reached by Tab all the same, as
// the pointer reaches it, so a screen reader says it is unavailable and why; Space on it changes nothing.
TEST(OnboardingKeyboard, TabReachesEveryChipAndSpaceLeavesOneThatCannotBeChosen) {
    TourWorld w;
    w.settings().setSelectedModifierKeys({ModifierKey::control, ModifierKey::option});
    w.settings().setLayoutPickerModifierKeys({ModifierKey::control, ModifierKey::option, ModifierKey::shift});
    OnboardingTour& t = w.show(OnboardingMode::help);
    t.flow().advance();
    t.flow().advance();
    ASSERT_EQ(t.currentCard(), OnboardingCard::moveModifier);
    const auto chips = *t.chips();
    std::vector<TourControl> expected{TourControl::back, TourControl::finish};
    std::optional<TourControl> disabled;
    for (size_t i = 0; i < chips.size(); ++i) {
        const auto chip = static_cast<TourControl>(static_cast<int>(TourControl::chip0) + int(i));
        expected.push_back(chip);
        if (!chips[i].isEnabled()) disabled = chip;
    }
    expected.push_back(TourControl::primary);
    ASSERT_TRUE(disabled) << "one chip (shift) cannot be chosen";
    EXPECT_EQ(t.focusableControls(), expected);

    for (size_t i = 0; i < expected.size() && t.focusedControl() != disabled; ++i)
        ASSERT_TRUE(t.handleKeyDown(kTab, 0));
    ASSERT_EQ(t.focusedControl(), disabled) << "Tab never reached the chip";
    ASSERT_TRUE(t.handleKeyDown(kSpace, 0));
    EXPECT_EQ(w.settings().selectedModifierKeys(), (std::set<ModifierKey>{ModifierKey::control, ModifierKey::option}));
    EXPECT_EQ(t.focusedControl(), disabled);
}

TEST(OnboardingKeyboard, SpacePressesTheFocusedControl) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::help);
    EXPECT_TRUE(t.handleKeyDown(kSpace, 0));
    EXPECT_EQ(t.flow().stepIndex(), 0) << "Space with nothing focused presses nothing";

    // Tab, Tab, Tab: the primary button. Space walks the tour and the focus stays on the button.
    for (int i = 0; i < 3; ++i) t.handleKeyDown(kTab, 0);
    ASSERT_EQ(t.focusedControl(), TourControl::primary);
    t.handleKeyDown(kSpace, 0);
    EXPECT_EQ(t.flow().stepIndex(), 1);
    EXPECT_EQ(t.focusedControl(), TourControl::primary);

    // Shift-Tab to Open Settings on the accessibility step; Space opens the privacy pane.
    t.handleKeyDown(kTab, eventflags::kShift);
    ASSERT_EQ(t.focusedControl(), TourControl::openSettings);
    t.handleKeyDown(kSpace, 0);
    EXPECT_EQ(w.urls.opened, std::vector<std::string>{OnboardingTour::kAccessibilitySettingsUrl});
    EXPECT_EQ(t.flow().stepIndex(), 1);

    // The focus on a control the next step lacks goes; the next Tab starts from the first control.
    t.flow().advance();
    EXPECT_EQ(t.focusedControl(), std::nullopt);

    // On the tab-groups step, Space on the switch flips the setting through the shared operation.
    t.flow().advance();
    t.flow().advance();
    t.flow().advance();
    ASSERT_EQ(t.currentCard(), OnboardingCard::tabGroupsToggle);
    const bool before = w.settings().tabbingEnabled();
    for (int i = 0; i < 3; ++i) t.handleKeyDown(kTab, 0);
    ASSERT_EQ(t.focusedControl(), TourControl::tabGroupsSwitch);
    t.handleKeyDown(kSpace, 0);
    EXPECT_EQ(w.settings().tabbingEnabled(), !before);
    EXPECT_EQ(w.tabbingCalls, std::vector<bool>{!before});

    // Shift-Tab twice: the back button; Space goes back a step.
    t.handleKeyDown(kTab, eventflags::kShift);
    t.handleKeyDown(kTab, eventflags::kShift);
    ASSERT_EQ(t.focusedControl(), TourControl::back);
    t.handleKeyDown(kSpace, 0);
    EXPECT_EQ(t.flow().stepIndex(), 4);
}

TEST(OnboardingKeyboard, ReturnPressesThePrimaryButtonAndEscapeCloses) {
    const struct {
        uint16_t key;
        uint64_t flags;
        bool used;
        int stepAfter;
        int closes;
    } cases[] = {
        {kReturn, 0, true, 1, 0},
        {kKeypadEnter, 0, true, 1, 0},
        {kEscape, 0, true, 0, 1},
        {kReturn, eventflags::kCommand, false, 0, 0},
        {kTab, eventflags::kControl, false, 0, 0},
        {kSpace, eventflags::kOption, false, 0, 0},
        {keycodes::kA, 0, false, 0, 0},
        {keycodes::kLeftArrow, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        TourWorld w;
        OnboardingTour& t = w.show(OnboardingMode::help);
        EXPECT_EQ(t.handleKeyDown(c.key, c.flags), c.used) << c.key << "/" << c.flags;
        EXPECT_EQ(t.flow().stepIndex(), c.stepAfter) << c.key << "/" << c.flags;
        EXPECT_EQ(w.closes, c.closes) << c.key << "/" << c.flags;
    }
    // On the last step Return is "Let's Go!": it closes the tour.
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::help);
    for (int i = 0; i < 7; ++i) t.handleKeyDown(kReturn, 0);
    ASSERT_EQ(t.flow().currentStep(), OnboardingStep::allSet);
    EXPECT_EQ(w.closes, 0);
    t.handleKeyDown(kReturn, 0);
    EXPECT_EQ(w.closes, 1);
}

// A PC desktop's way (the X11 host's): Return presses the button the keyboard is on, since that is the one a
// screen reader named; on a switch or with nothing focused it still takes the primary button.
class ReturnOnTheFocusedButton final : public KeyConvention {
public:
    std::string combinationText(uint64_t, uint16_t, std::string_view) const override { return ""; }
    std::string modifiersText(uint64_t) const override { return ""; }
    std::string modifierName(uint64_t) const override { return ""; }
    bool writesSymbols() const override { return false; }
    uint64_t carriedModifiers() const override { return 0; }
    bool returnPressesFocusedButton() const override { return true; }
};

TEST(OnboardingKeyboard, OnAPcDesktopReturnPressesTheFocusedButton) {
    const ReturnOnTheFocusedButton pc;
    struct Convention {
        const KeyConvention* saved = platform().keyConvention;
        ~Convention() { platform().keyConvention = saved; }
    } convention;
    const struct {
        const char* what;
        bool pc;
        int tabs;  // from step 5 (back, finish, the tab groups' switch, primary), Shift-Tab when negative
        int stepAfter;
        int closes;
    } cases[] = {
        {"nothing focused", true, 0, 6, 0},
        {"Back", true, 1, 4, 0},
        {"the button that ends the tour", true, 2, 5, 1},
        {"the switch", true, 3, 6, 0},
        {"the primary button", true, -1, 6, 0},
        {"Back, on the simulated desktop", false, 1, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform().keyConvention = c.pc ? static_cast<const KeyConvention*>(&pc) : &symbolKeyConvention();
        TourWorld w;
        OnboardingTour& t = w.show(OnboardingMode::help);
        for (int i = 0; i < 5; ++i) t.flow().advance();
        for (int i = 0; i < std::abs(c.tabs); ++i) t.handleKeyDown(kTab, c.tabs < 0 ? eventflags::kShift : 0);
        const bool tabbing = t.tabbingEnabled();
        EXPECT_TRUE(t.handleKeyDown(kReturn, 0));
        EXPECT_EQ(t.flow().stepIndex(), c.stepAfter);
        EXPECT_EQ(w.closes, c.closes);
        EXPECT_EQ(t.tabbingEnabled(), tabbing) << "Return toggled the switch";
    }
}

}  // namespace
}  // namespace qv::onboardingtest
