// The step cards: the chips' flags and tooltips, what each step shows, and the settings the cards change.

#include <gtest/gtest.h>

#include <filesystem>

#include "onboarding_test_support.h"
#include "settings/localization.h"
#include "foundation/program_wide.h"
#include "test_paths.h"

namespace qv::onboardingtest {
namespace {

using K = ModifierKey;

// Covers the modifier chips, the media and card of each step, the settings that the cards change,
// and the cursor handling of the tap zones. The chip tests call modifierChips directly and pick
// one result by key with the helper here, which returns a reference into the caller's vector. The
// other behavioural tests build a TourWorld, show a tour in some mode, advance its flow to the
// step whose card is wanted, and then act on the tour. Effects are read back from the world: its
// settings, recorded tabbing calls, opened URLs and cursor stack.
const ModifierChip& chip(const std::vector<ModifierChip>& chips, K key) {
    for (const ModifierChip& c : chips)
        if (c.key == key) return c;
    // There is no chip to refer to here, so a missing key ends the test with an exception instead
    // of handing back a bad reference.
    throw std::logic_error("no chip");
}

// A conflict is judged on the set as it would be after the toggle. With {control, option} against
// {control, option, shift}, adding shift makes the two equal; against {control}, removing option
// does. The first chip is disabled, while the second stays enabled and keeps its ordinary tooltip.
TEST(ModifierChips, FlagsOpacityAndTooltips) {
    struct Case {
        const char* what;
        std::set<K> keys;
        // std::nullopt stands for no other trigger, so there is nothing to collide with and both
        // such rows expect no conflict.
        std::optional<std::set<K>> conflictWith;
        K key;
        // The rows fill these by position. Reordering them still compiles and silently swaps the
        // expectations.
        bool selected, last, conflict, enabled;
        const char* tooltip;
    } cases[] = {
        {"the only key",
         {K::command},
         std::set<K>{K::option},
         K::command,
         true,
         true,
         false,
         true,
         "At least one modifier must be selected"},
        {"adding would equal the other",
         {K::control, K::option},
         std::set<K>{K::control, K::option, K::shift},
         K::shift,
         false,
         false,
         true,
         false,
         "Same combo would conflict with the other trigger"},
        {"an ordinary unselected key",
         {K::control, K::option},
         std::set<K>{K::control, K::option, K::shift},
         K::command,
         false,
         false,
         false,
         true,
         "\u2318 Command"},
        {"removing would equal the other",
         {K::control, K::option},
         std::set<K>{K::control},
         K::option,
         true,
         false,
         true,
         true,
         "\u2325 Option"},
        {"no other trigger",
         {K::control, K::option},
         std::nullopt,
         K::shift,
         false,
         false,
         false,
         true,
         "\u21E7 Shift"},
        {"no other trigger, last key",
         {K::fn},
         std::nullopt,
         K::fn,
         true,
         true,
         false,
         true,
         "At least one modifier must be selected"},
    };
    for (const Case& c : cases) {
        // The vector needs a name because m refers into it for the rest of the loop body.
        const auto chips = modifierChips(c.keys, c.conflictWith);
        const ModifierChip& m = chip(chips, c.key);
        EXPECT_EQ(m.isSelected, c.selected) << c.what;
        EXPECT_EQ(m.isLast, c.last) << c.what;
        EXPECT_EQ(m.wouldConflict, c.conflict) << c.what;
        EXPECT_EQ(m.isEnabled(), c.enabled) << c.what;
        // Opacity follows the enabled flag alone. The last selected key therefore expects 1.0,
        // although its tooltip says that it cannot be removed.
        EXPECT_DOUBLE_EQ(m.opacity(), c.enabled ? 1.0 : 0.4) << c.what;
        EXPECT_EQ(m.tooltip(), c.tooltip) << c.what;
    }
}

// Why a chip cannot be pressed is said in the interface language.
TEST(ModifierChips, TooltipsSpeakTheInterfaceLanguage) {
    InMemoryUserDefaults defaults;
    sim::SimBundle bundle;
    // The translations come from the source tree's own resources, so rewording the German strings
    // there means changing the expectations below.
    bundle.setResourcesDirectory(std::filesystem::path(QV_SOURCE_DIR) / "resources");
    sim::SimSystemLanguages system;
    LocalizationManager localization(defaults, bundle, system);
    // Neither modifierChips nor tooltip() is handed a localization, so the language has to reach
    // them through this installation. Being declared after the manager, it is destroyed before it.
    ProgramWide<LocalizationManager>::Installation installed(localization);
    localization.setLanguage(AppLanguage::de);
    // The chip refers into a temporary vector, which lives until the end of the full expression.
    // The tooltip has to be read within that same expression.
    EXPECT_EQ(chip(modifierChips({K::command}, std::set<K>{K::option}), K::command).tooltip(),
              "Mindestens eine Sondertaste muss ausgewählt sein");
    EXPECT_EQ(
        chip(modifierChips({K::control, K::option}, std::set<K>{K::control, K::option, K::shift}), K::shift).tooltip(),
        "Dieselbe Kombination würde mit dem anderen Auslöser kollidieren");
}

TEST(ModifierChips, FacesInDeclarationOrder) {
    const auto chips = modifierChips({K::option}, std::nullopt);
    const char* names[] = {"Shift", "Function", "Control", "Option", "Command"};
    const char* symbols[] = {"\u21E7", "globe", "\u2303", "\u2325", "\u2318"};
    // This is an ASSERT because the loop below indexes five chips and would read past the end of a
    // shorter vector.
    ASSERT_EQ(chips.size(), 5u) << "the simulated desktop's input carries every key";
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(chips[i].nameLine(), names[i]);
        EXPECT_EQ(chips[i].symbol(), symbols[i]);
        // Index 1 is the Function key, whose symbol is the image name "globe"; the other four
        // symbols are characters to be drawn as text.
        EXPECT_EQ(chips[i].symbolIsSystemImage(), i == 1);
    }
}

TEST(OnboardingCards, MediaAndCardOfEachStep) {
    const struct {
        OnboardingStep step;
        const char* resource;
        bool loops;
        OnboardingCard card;
    } cases[] = {
        {OnboardingStep::welcome, "onboardVideo-1", false, OnboardingCard::none},
        {OnboardingStep::accessibility, "onboardVideo-2", true, OnboardingCard::accessibilityStatus},
        {OnboardingStep::modifierKey, "onboardVideo-3", true, OnboardingCard::moveModifier},
        {OnboardingStep::throwToZone, "onboardVideo-4", true, OnboardingCard::pickerModifier},
        {OnboardingStep::layoutPicker, "onboardVideo-5", false, OnboardingCard::pickerModifier},
        {OnboardingStep::tabGroups, "onboardVideo-6", true, OnboardingCard::tabGroupsToggle},
        {OnboardingStep::workspaces, "onboardVideo-7", true, OnboardingCard::none},
    };
    // The final step is kept out of the table because it shows a still image and not a looping or
    // single-run mp4.
    for (const auto& c : cases) {
        const OnboardingMedia m = OnboardingTour::media(c.step);
        EXPECT_EQ(m.kind, OnboardingMedia::Kind::video);
        EXPECT_EQ(m.resource, c.resource);
        EXPECT_EQ(m.fileExtension, "mp4");
        EXPECT_EQ(m.loops, c.loops) << c.resource;
        EXPECT_EQ(OnboardingTour::card(c.step), c.card) << c.resource;
    }
    const OnboardingMedia last = OnboardingTour::media(OnboardingStep::allSet);
    EXPECT_EQ(last.kind, OnboardingMedia::Kind::still);
    EXPECT_EQ(last.resource + "." + last.fileExtension, "onboardImage-8.jpg");
    EXPECT_EQ(OnboardingTour::card(OnboardingStep::allSet), OnboardingCard::none);
}

TEST(OnboardingCards, ChipsChangeTheTriggerOfTheirStepUnderTheSettingsRules) {
    TourWorld w;
    // The two triggers start one key apart, so a single toggle of shift on either side would make
    // them equal.
    w.settings().setSelectedModifierKeys({K::control, K::option});
    w.settings().setLayoutPickerModifierKeys({K::control, K::option, K::shift});
    OnboardingTour& t = w.show(OnboardingMode::help);
    EXPECT_FALSE(t.chips().has_value()) << "the welcome step has no chips";
    t.flow().advance();
    t.flow().advance();  // the move modifier
    // Adding shift would give {control, option, shift}, the picker's set, so the toggle is refused
    // and the stored keys stay as they were.
    t.toggleChip(K::shift);
    EXPECT_EQ(w.settings().selectedModifierKeys(), (std::set<K>{K::control, K::option})) << "equal to the picker keys";
    t.toggleChip(K::command);
    EXPECT_EQ(w.settings().selectedModifierKeys(), (std::set<K>{K::control, K::option, K::command}));
    EXPECT_TRUE(chip(*t.chips(), K::command).isSelected);

    // The order matters here. Removing shift leaves the picker with {control, option}, which
    // differs from the move keys only because command was added to them above.
    t.flow().advance();  // the picker modifier, on throw to zone
    t.toggleChip(K::shift);
    EXPECT_EQ(w.settings().layoutPickerModifierKeys(), (std::set<K>{K::control, K::option}));
    // The same toggleChip call edits whichever trigger the current step shows, so the move keys
    // must come through this toggle unchanged.
    EXPECT_EQ(w.settings().selectedModifierKeys(), (std::set<K>{K::control, K::option, K::command}));
}

TEST(OnboardingCards, TheTabGroupsSwitchGoesThroughTheSharedOperation) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::help);
    // Five advances lead from welcome (0) to tab groups (5).
    for (int i = 0; i < 5; ++i) t.flow().advance();
    ASSERT_EQ(t.currentCard(), OnboardingCard::tabGroupsToggle);
    EXPECT_TRUE(t.tabbingEnabled());
    t.setTabbingEnabled(false);
    // Comparing the whole list also proves that the operation ran exactly once for the one change.
    EXPECT_EQ(w.tabbingCalls, (std::vector<bool>{false}));
    EXPECT_FALSE(w.settings().tabbingEnabled());
    t.flow().advance();
    EXPECT_FALSE(w.settings().tabbingEnabled()) << "leaving the step keeps the value";
}

TEST(OnboardingCards, OpenSettingsOpensThePrivacyPane) {
    TourWorld w;
    // This mode opens directly on the accessibility step, so no advance is needed first.
    OnboardingTour& t = w.show(OnboardingMode::permissionRevoked);
    t.openAccessibilitySettings();
    EXPECT_EQ(
        w.urls.opened,
        (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"}));
}

TEST(OnboardingTapZones, PushAndPopStayBalancedAndNeverTakeAnotherCursor) {
    TourWorld w;
    OnboardingTour& t = w.show(OnboardingMode::help);
    // Another component's cursor is on the stack.
    w.cursors.push(CursorKind::resizeLeftRight);
    // The tour is 720 or so units of layout away from being tested by exact edges here: left and
    // right each fall well inside one zone, and outside falls in neither.
    const Point left{100, 200}, right{600, 200}, outside{360, 700};

    // At the first step the left zone cannot move: entering pushes nothing, leaving pops nothing.
    t.pointerMoved(left);
    EXPECT_FALSE(t.leftZone().hasPushed());
    t.pointerMoved(outside);
    EXPECT_EQ(w.cursors.stack().size(), 1u);
    EXPECT_EQ(w.cursors.current(), CursorKind::resizeLeftRight);

    // The right zone can: hand while inside, back when leaving.
    t.pointerMoved(right);
    EXPECT_EQ(w.cursors.current(), CursorKind::pointingHand);
    // Going straight from one zone to the other must pop the right zone's hand even though the
    // left zone, still immovable at the first step, pushes none.
    t.pointerMoved(left);
    EXPECT_EQ(w.cursors.current(), CursorKind::resizeLeftRight);

    // At the last step the right zone cannot move either.
    t.pointerMoved(outside);
    // The pointer is moved out beforehand so that no zone holds a hand while the seven advances
    // lead to the last step.
    for (int i = 0; i < 7; ++i) t.flow().advance();
    t.pointerMoved(right);
    EXPECT_FALSE(t.rightZone().hasPushed());
    t.pointerExited();
    EXPECT_EQ(w.cursors.current(), CursorKind::resizeLeftRight);

    // A hand still up when the window closes goes with it.
    t.pointerMoved(left);
    EXPECT_EQ(w.cursors.current(), CursorKind::pointingHand);
    // Closing has to pop the hand without a pointer exit, or the other component would be left
    // with the wrong cursor on top.
    t.flow().close();
    EXPECT_EQ(w.cursors.current(), CursorKind::resizeLeftRight);
    // Checked at the end so that it covers the whole sequence, including the zones that were left
    // without having pushed.
    EXPECT_EQ(w.cursors.unbalancedPops(), 0);
}

}  // namespace
}  // namespace qv::onboardingtest
