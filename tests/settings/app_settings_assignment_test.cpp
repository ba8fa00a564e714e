/*
 * Checks what assigning an option of AppSettings does: the value stored under its key, the
 * callback that runs, the events observers hear, and what a restart reads back. Each test builds
 * its own SettingsWorld, which holds the stored defaults and the callback counters and hands out
 * the settings object from start(). Values that a start should load must therefore be in the
 * defaults before start() is called. One table sends many options through the same steps, two
 * smaller tables cover the modifier toggles and the gap rule, and single tests handle side
 * effects, event order and derived values.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_dump.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using testing::ObservationLog;
using testing::SettingsWorld;
using A = ShortcutAction;

// Names the one callback counter that an assignment may move. With silent neither moves, though
// the write and the observer events are still required.
enum class Expect { settingsCallback, shortcutsCallback, silent };

struct AssignCase {
    // Does several jobs: it is the key in the defaults, the key in the settings dump, the base of
    // the observer event names and the source of the test name.
    const char* key;
    // Runs twice on the same object, so it must set a fixed value; a toggle would restore the
    // default on the second run.
    std::function<void(AppSettings&)> assign;  // assigns a value different from the default
    DefaultsValue stored;                      // what the key then holds
    Expect callback;
    // What the next start reads back, where loading changes the stored value (repairs, defaults filled in);
    // otherwise the reloaded option equals the assigned one.
    std::function<void(const AppSettings& reloaded)> reloaded = {};
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AssignCase. Without it a failing case would be printed as raw bytes instead of its key.
void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.key; }

class OptionAssignment : public ::testing::TestWithParam<AssignCase> {};

TEST_P(OptionAssignment, WritesItsKeyThenCallsItsCallback) {
    const AssignCase& c = GetParam();
    SettingsWorld world;
    auto& s = world.start();
    ObservationLog observed;
    observed.attach(s.observation());
    // Stays -1 if the callback never runs or runs before the key exists, so both mistakes fail the
    // later check for 1.
    int settingsAtWrite = -1;
    // Replaces the callback that counts for the world, so the lambda must raise settingsChanged
    // itself or the counts below would stay at 0.
    s.onSettingsChanged = [&] {
        ++world.settingsChanged;
        // The key is written before the callback runs.
        if (world.defaults.hasObject(c.key)) settingsAtWrite = world.defaults.writeCount(c.key);
    };

    c.assign(s);
    EXPECT_EQ(world.defaults.object(c.key), c.stored);
    EXPECT_EQ(world.defaults.writeCount(c.key), 1);
    EXPECT_EQ(world.settingsChanged, c.callback == Expect::settingsCallback ? 1 : 0);
    EXPECT_EQ(world.shortcutsChanged, c.callback == Expect::shortcutsCallback ? 1 : 0);
    // Silent options and shortcuts never reach the lambda, which leaves settingsAtWrite at -1, so
    // the order can be checked for this group only.
    if (c.callback == Expect::settingsCallback) {
        EXPECT_EQ(settingsAtWrite, 1);
    }
    // Observers hear of the option itself (a list option also of its set) before and after the change.
    const std::string property = std::string(c.key) == "unifiedFavorites.v1" ? "unifiedFavorites" : c.key;
    // Must be an ASSERT: front() and back() on an empty vector are undefined, so the test has to
    // stop here when nothing was heard.
    ASSERT_GE(observed.events.size(), 2u);
    // Only the outermost events are compared, because a list option puts the events of its set
    // between them: excludedTabActions yields four events, a plain option may yield two.
    EXPECT_EQ(observed.events.front(), property + ":will");
    EXPECT_EQ(observed.events.back(), property + ":did");
    const size_t heard = observed.events.size();

    // The same value again: written and reported again, but observers hear nothing.
    c.assign(s);
    EXPECT_EQ(world.defaults.writeCount(c.key), 2);
    EXPECT_EQ(world.settingsChanged, c.callback == Expect::settingsCallback ? 2 : 0);
    EXPECT_EQ(world.shortcutsChanged, c.callback == Expect::shortcutsCallback ? 2 : 0);
    EXPECT_EQ(observed.events.size(), heard);

    // A restart reads back what was written, and writes nothing over it.
    const auto before = world.defaults.object(c.key);
    // Copied out before the next start, so the comparison does not depend on s afterwards. at()
    // throws for a key that the dump lacks, so every key in the table must also appear in the
    // dump.
    const nlohmann::json assigned = dumpSettings(s).at(c.key);
    // A fresh world supplies the default. If the case assigned that same value, the comparison
    // after the restart would pass even when loading ignored the key.
    ASSERT_NE(assigned, dumpSettings(SettingsWorld().start()).at(c.key)) << "the case assigns the default";
    const AppSettings& restarted = world.start();
    // Checked before the reloaded value, so a repair made while loading has to stay in memory and
    // leave the stored value as it was.
    EXPECT_EQ(world.defaults.object(c.key), before);
    if (c.reloaded) c.reloaded(restarted);
    else EXPECT_EQ(dumpSettings(restarted).at(c.key), assigned);
}

using V = DefaultsValue;
using S = AppSettings;
using Strings = std::vector<std::string>;

// One row per option. outerGap and windowGapsEnabled are tested separately below: the first also
// writes a second key, and the second can change both gaps and so report more than once, which the
// counts in the shared test body would reject.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionAssignment,
    ::testing::Values(
        AssignCase{"selectedModifierKeys", [](S& s) { s.setSelectedModifierKeys({ModifierKey::command}); },
                   V(Strings{"command"}), Expect::settingsCallback},
        AssignCase{"isEnabled", [](S& s) { s.setIsEnabled(false); }, V(false), Expect::settingsCallback},
        AssignCase{"appearanceMode", [](S& s) { s.setAppearanceMode(AppearanceMode::dark); }, V("dark"), Expect::settingsCallback},
        AssignCase{"isCrashReportingEnabled", [](S& s) { s.setIsCrashReportingEnabled(true); }, V(true), Expect::settingsCallback},
        AssignCase{"hasCompletedOnboarding", [](S& s) { s.setHasCompletedOnboarding(true); }, V(true), Expect::silent},
        AssignCase{"blacklistedBundleIDs", [](S& s) { s.setBlacklistedBundleIDs({"com.x"}); }, V(Strings{"com.x"}), Expect::silent},
        AssignCase{"excludedTabActions", [](S& s) { s.setExcludedTabActions({"tabNext"}); }, V(Strings{"tabNext"}),
                   Expect::settingsCallback},
        AssignCase{"snapToEdgesEnabled", [](S& s) { s.setSnapToEdgesEnabled(false); }, V(false), Expect::silent},
        AssignCase{"smartWindowSnapEnabled", [](S& s) { s.setSmartWindowSnapEnabled(false); }, V(false), Expect::silent},
        AssignCase{"coupledResizePreviewEnabled", [](S& s) { s.setCoupledResizePreviewEnabled(false); }, V(false),
                   Expect::settingsCallback,
                   // Not read back: every start begins with the preview on.
                   [](const S& s) { EXPECT_TRUE(s.coupledResizePreviewEnabled()); }},
        AssignCase{"nativeResizeCouplingEnabled", [](S& s) { s.setNativeResizeCouplingEnabled(false); }, V(false),
                   Expect::settingsCallback},
        AssignCase{"windowTilingEnabled", [](S& s) { s.setWindowTilingEnabled(false); }, V(false), Expect::silent},
        AssignCase{"adaptiveTilingEnabled", [](S& s) { s.setAdaptiveTilingEnabled(false); }, V(false), Expect::silent},
        AssignCase{"tileSizeCyclingEnabled", [](S& s) { s.setTileSizeCyclingEnabled(false); }, V(false), Expect::silent},
        AssignCase{"almostMaximizeWidthPercent", [](S& s) { s.setAlmostMaximizeWidthPercent(0.9); }, V(0.9), Expect::silent},
        AssignCase{"almostMaximizeHeightPercent", [](S& s) { s.setAlmostMaximizeHeightPercent(0.7); }, V(0.7), Expect::silent},
        AssignCase{"almostMaximizeSettingsExpanded", [](S& s) { s.setAlmostMaximizeSettingsExpanded(true); }, V(true),
                   Expect::silent},
        AssignCase{"customResizeWidthPercent", [](S& s) { s.setCustomResizeWidthPercent(0.5); }, V(0.5), Expect::silent},
        AssignCase{"customResizeHeightPercent", [](S& s) { s.setCustomResizeHeightPercent(0.4); }, V(0.4), Expect::silent},
        AssignCase{"customResizeSettingsExpanded", [](S& s) { s.setCustomResizeSettingsExpanded(true); }, V(true),
                   Expect::silent},
        AssignCase{"innerGap", [](S& s) { s.setInnerGap(12); }, V(12.0), Expect::settingsCallback},
        AssignCase{"layoutPickerEnabled", [](S& s) { s.setLayoutPickerEnabled(false); }, V(false), Expect::settingsCallback},
        AssignCase{"throwToZoneEnabled", [](S& s) { s.setThrowToZoneEnabled(false); }, V(false), Expect::settingsCallback},
        AssignCase{"trackpadThrowToZoneEnabled", [](S& s) { s.setTrackpadThrowToZoneEnabled(false); }, V(false),
                   Expect::settingsCallback},
        AssignCase{"trackpadLayoutPickerEnabled", [](S& s) { s.setTrackpadLayoutPickerEnabled(false); }, V(false),
                   Expect::settingsCallback},
        AssignCase{"trackpadSwipeDownAction", [](S& s) { s.setTrackpadSwipeDownAction(std::nullopt); }, V(""),
                   Expect::settingsCallback},
        AssignCase{"trackpadFourFingerSwipeDownAction", [](S& s) { s.setTrackpadFourFingerSwipeDownAction(A::hideAllApps); },
                   V("hideAllApps"), Expect::settingsCallback},
        AssignCase{"trackpadThrowToZoneTriggerMode",
                   [](S& s) { s.setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode::click); }, V("click"),
                   Expect::settingsCallback},
        AssignCase{"trackpadLayoutPickerTriggerMode",
                   [](S& s) { s.setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode::click); }, V("click"),
                   Expect::settingsCallback},
        AssignCase{"tabbingEnabled", [](S& s) { s.setTabbingEnabled(false); }, V(false), Expect::settingsCallback},
        AssignCase{"tabBarPosition", [](S& s) { s.setTabBarPosition(TabBarPosition::right); }, V("right"),
                   Expect::settingsCallback},
        AssignCase{"autoTabOnOverlap", [](S& s) { s.setAutoTabOnOverlap(false); }, V(false), Expect::settingsCallback},
        AssignCase{"tileOnManualGroup", [](S& s) { s.setTileOnManualGroup(false); }, V(false), Expect::settingsCallback},
        AssignCase{"tabBarThickness", [](S& s) { s.setTabBarThickness(32); }, V(32.0), Expect::settingsCallback},
        AssignCase{"tabYellowButtonBehavior",
                   [](S& s) { s.setTabYellowButtonBehavior(TabYellowButtonBehavior::minimizeAndDisband); },
                   V("minimizeAndDisband"), Expect::settingsCallback},
        AssignCase{"tabDisbandPlacement", [](S& s) { s.setTabDisbandPlacement(TabDisbandPlacement::restoreOriginal); },
                   V("restoreOriginal"), Expect::settingsCallback},
        AssignCase{"layoutPickerModifierKeys", [](S& s) { s.setLayoutPickerModifierKeys({ModifierKey::shift}); },
                   V(Strings{"shift"}), Expect::settingsCallback},
        AssignCase{"unifiedFavorites.v1",
                   [](S& s) { s.setUnifiedFavorites({FavoriteLayoutRef::builtin(WindowLayout::nineGrid)}); },
                   V(dataFromString(R"([{"kind":"builtin","value":"nineGrid"}])")), Expect::settingsCallback,
                   // The automatic layout is always offered first.
                   [](const S& s) {
                       // One favorite was assigned and stored, yet two come back: loading puts the
                       // automatic entry in front of nineGrid, while the stored data keeps its
                       // single entry.
                       EXPECT_EQ(s.unifiedFavorites(), (std::vector<FavoriteLayoutRef>{
                                                           FavoriteLayoutRef::automatic(),
                                                           FavoriteLayoutRef::builtin(WindowLayout::nineGrid)}));
                   }},
        AssignCase{"keyboardShortcuts", [](S& s) { s.setKeyboardShortcuts({{A::tabNext, KeyCombo{48, 0x1000}}}); },
                   V(dataFromString(R"({"tabNext":{"carbonModifiers":4096,"keyCode":48}})")), Expect::shortcutsCallback,
                   // The assigned key, and the removed defaults back.
                   [](const S& s) {
                       // The assigned map held tabNext alone, so the expected result is the full
                       // default map with that one entry set on top. The modifiers 0x1000 appear
                       // as 4096 in the stored JSON.
                       ShortcutMap expected = AppSettings::defaultKeyboardShortcuts();
                       expected[A::tabNext] = KeyCombo{48, 0x1000};
                       EXPECT_EQ(s.keyboardShortcuts(), expected);
                   }},
        AssignCase{"mouseGestureBindings",
                   [](S& s) {
                       // A gesture bound to nullopt is stored as null rather than left out. The
                       // row has no reload check of its own, so all three bindings, the empty one
                       // included, must come back exactly as assigned.
                       s.setMouseGestureBindings({{MouseGesture::doubleLeftClick, std::nullopt},
                                                  {MouseGesture::doubleRightClick, A::tileLeft},
                                                  {MouseGesture::leftRightCombo, A::almostMaximize}});
                   },
                   V(dataFromString(
                       R"({"doubleLeftClick":null,"doubleRightClick":"tileLeft","leftRightCombo":"almostMaximize"})")),
                   Expect::settingsCallback},
        AssignCase{"mouseGesturesSectionExpanded", [](S& s) { s.setMouseGesturesSectionExpanded(true); }, V(true),
                   Expect::silent}),
    [](const ::testing::TestParamInfo<AssignCase>& info) {
        std::string name = info.param.key;
        // Googletest accepts only letters, digits and underscores in parameter names, so
        // "unifiedFavorites.v1" becomes "unifiedFavoritesv1".
        std::erase(name, '.');
        return name;
    });

TEST(SettingsAssignment, OuterGapAlwaysMarksTheUserTouch) {
    SettingsWorld world;
    auto& s = world.start();
    // Even a gap of 0 counts as the user's choice. The flag is what later keeps the gap rule from
    // turning that 0 into 8.
    s.setOuterGap(0);
    EXPECT_EQ(world.defaults.object("outerGap"), DefaultsValue(0.0));
    EXPECT_EQ(world.defaults.object("outerGapUserTouched"), DefaultsValue(true));
    // Two keys are written, but the assignment is reported once.
    EXPECT_EQ(world.settingsChanged, 1);
}

TEST(SettingsAssignment, ListAssignmentRebuildsItsSetBeforeWriting) {
    SettingsWorld world;
    auto& s = world.start();
    ObservationLog observed;
    observed.attach(s.observation());
    s.setExcludedTabActions({"tabPrev", "nope"});
    // The set holds only names that match an action, so "nope" is dropped from it.
    EXPECT_EQ(s.excludedTabActionsSet(), (std::set<A>{A::tabPrev}));
    // The set changes inside the change of the list, so the rebuilt set is already in place when
    // observers get the list's did event.
    EXPECT_EQ(observed.events, (std::vector<std::string>{"excludedTabActions:will", "_excludedTabActionsSet:will",
                                                         "_excludedTabActionsSet:did", "excludedTabActions:did"}));
    s.setBlacklistedBundleIDs({"com.x", "com.y"});
    EXPECT_TRUE(s.isBlacklisted("com.y"));
    EXPECT_EQ(world.settingsChanged, 1);  // the blacklist is silent
}

TEST(DerivedSettings, ModifierFlags) {
    SettingsWorld world;
    auto& s = world.start();
    // The defaults of a fresh start: a single bit for the move keys, and for the picker that bit
    // combined with another, 0x80000 | 0x40000 = 0xC0000.
    EXPECT_EQ(s.modifierFlags(), 0x80000u);
    EXPECT_EQ(s.layoutPickerModifierFlags(), 0xC0000u);
    s.setSelectedModifierKeys({ModifierKey::command, ModifierKey::fn});
    // Each key contributes one bit and the result is their union: 0x100000 | 0x800000 = 0x900000.
    // The option bit is gone because the assignment replaces the whole set.
    EXPECT_EQ(s.modifierFlags(), 0x900000u);
}

struct ToggleCase {
    const char* label;
    // Both sets are assigned before the toggle, since whether a toggle is allowed depends on the
    // other set too.
    std::set<ModifierKey> move, picker;
    bool toggleMove;  // which set the toggle works on
    ModifierKey key;
    std::set<ModifierKey> expected;  // of the toggled set
    // A refused toggle leaves the set alone, writes nothing and makes no callback.
    bool refused;
};

class ModifierToggle : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ModifierToggle, KeepsBothSetsNonEmptyAndDistinct) {
    const ToggleCase& c = GetParam();
    SettingsWorld world;
    auto& s = world.start();
    s.setSelectedModifierKeys(c.move);
    s.setLayoutPickerModifierKeys(c.picker);
    // Taken after the two setup assignments, which write and report themselves, so that only the
    // effect of the toggle is measured.
    const int writes = world.defaults.totalWrites(), calls = world.settingsChanged;
    if (c.toggleMove) s.toggleModifierKey(c.key);
    else s.toggleLayoutPickerModifierKey(c.key);
    EXPECT_EQ(c.toggleMove ? s.selectedModifierKeys() : s.layoutPickerModifierKeys(), c.expected);
    // Compares two booleans, so it works both ways: a refused toggle must leave the count
    // unchanged, and an accepted one must move it.
    EXPECT_EQ(world.defaults.totalWrites() == writes, c.refused);
    EXPECT_EQ(world.settingsChanged == calls, c.refused);
}

using M = ModifierKey;
// A toggle is refused if it would empty its set or make both sets equal. Adding control to
// {option} gives {control, option}, which is the picker set, so it is refused; adding command
// gives {option, command}, which is accepted although both sets still share option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModifierToggle,
    ::testing::Values(
        ToggleCase{"lastKeyStays", {M::option}, {M::control, M::option}, true, M::option, {M::option}, true},
        ToggleCase{
            "removeOneOfTwo", {M::option, M::shift}, {M::control, M::option}, true, M::option, {M::shift}, false},
        ToggleCase{"wouldEqualPicker", {M::option}, {M::control, M::option}, true, M::control, {M::option}, true},
        ToggleCase{
            "addCommand", {M::option}, {M::control, M::option}, true, M::command, {M::option, M::command}, false},
        ToggleCase{"pickerWouldEqualMove",
                   {M::option},
                   {M::control, M::option},
                   false,
                   M::control,
                   {M::control, M::option},
                   true},
        ToggleCase{"pickerLastKeyStays", {M::option}, {M::shift}, false, M::shift, {M::shift}, true},
        ToggleCase{
            "pickerAdd", {M::option}, {M::control, M::option}, false, M::fn, {M::control, M::option, M::fn}, false}),
    [](const ::testing::TestParamInfo<ToggleCase>& info) { return info.param.label; });

TEST(DerivedSettings, ExcludingTabActionsRebuildsASortedList) {
    SettingsWorld world;
    auto& s = world.start();
    s.setTabActionExcluded(true, A::tabNext);
    // Only tabNext was excluded here; almostMaximize is already excluded on a fresh start.
    EXPECT_EQ(world.defaults.stringArray("excludedTabActions"), (Strings{"almostMaximize", "tabNext"}));
    s.setTabActionExcluded(false, A::almostMaximize);
    EXPECT_EQ(world.defaults.stringArray("excludedTabActions"), (Strings{"tabNext"}));
    s.setTabActionExcluded(true, A::tabNext);
    EXPECT_EQ(world.defaults.stringArray("excludedTabActions"), (Strings{"tabNext"}));
    EXPECT_EQ(world.settingsChanged, 3);  // the repeated exclusion still reports
    // Assigned unsorted and with an unknown name, to show that the next exclusion rebuilds the
    // list from the set of actions instead of appending to it: "warp" disappears and
    // "centerWindow" sorts before "tabPrev".
    s.setExcludedTabActions({"warp", "tabPrev"});
    s.setTabActionExcluded(true, A::centerWindow);  // names that are no action are dropped
    EXPECT_EQ(world.defaults.stringArray("excludedTabActions"), (Strings{"centerWindow", "tabPrev"}));
}

struct GapCase {
    const char* label;
    double inner, outer;
    bool touched;
    double expectedInner, expectedOuter;
    // One for the switch plus one for each gap that is filled in: 3 when both change, 1 when
    // neither does.
    int callbacks;  // including the switch itself
};

class GapRule : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapRule, SwitchingGapsOnFillsInDefaults) {
    const GapCase& c = GetParam();
    SettingsWorld world;
    // Stored before the start, because assigning the gaps through the settings would add callbacks
    // to the count and setOuterGap would set the touched flag in every case.
    world.defaults.set("innerGap", c.inner);
    world.defaults.set("outerGap", c.outer);
    if (c.touched) world.defaults.set("outerGapUserTouched", true);
    auto& s = world.start();
    s.setWindowGapsEnabled(true);
    EXPECT_EQ(s.innerGap(), c.expectedInner);
    EXPECT_EQ(s.outerGap(), c.expectedOuter);
    EXPECT_EQ(world.settingsChanged, c.callbacks);
    EXPECT_EQ(world.defaults.boolForKey("windowGapsEnabled"), true);
}

// An inner gap of 6 stays, while 5.9 and -2 become 8. An outer gap of 0 becomes 8 only if it is
// untouched; 3 and 10 stay even without the flag.
INSTANTIATE_TEST_SUITE_P(Cases, GapRule,
                         ::testing::Values(GapCase{"bothFilled", 4, 0, false, 8, 8, 3},
                                           GapCase{"touchedOuterStaysZero", 4, 0, true, 8, 0, 2},
                                           GapCase{"innerSixStays", 6, 0, true, 6, 0, 1},
                                           GapCase{"innerJustBelowSix", 5.9, 3, false, 8, 3, 2},
                                           GapCase{"negativeInner", -2, 10, false, 8, 10, 2}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return info.param.label; });

TEST(GapRuleSequence, OuterGapIsFilledInOnlyOnce) {
    SettingsWorld world;
    auto& s = world.start();
    s.setWindowGapsEnabled(true);
    EXPECT_EQ(s.outerGap(), 8);
    // Filling in the gap sets the same flag as an assignment by the user, so the rule cannot apply
    // to the outer gap a second time.
    EXPECT_TRUE(world.defaults.boolForKey("outerGapUserTouched"));
    s.setOuterGap(0);
    s.setWindowGapsEnabled(false);
    EXPECT_EQ(s.innerGap(), 8);  // switching off changes no gap
    EXPECT_EQ(s.outerGap(), 0);
    s.setWindowGapsEnabled(true);
    // The gap is 0 again, as it was before the first switch, but the flag is now set, so it is not
    // raised to 8.
    EXPECT_EQ(s.outerGap(), 0);
}

TEST(SettingsAssignment, CallbacksSeeTheNewValue) {
    SettingsWorld world;
    auto& s = world.start();
    // Starts as true, so the test also fails if the callback never runs.
    bool seen = true;
    s.onSettingsChanged = [&] { seen = s.isEnabled(); };
    s.setIsEnabled(false);
    EXPECT_FALSE(seen);
}

}  // namespace
}  // namespace qv
