/*
 * Checks what the settings object holds straight after loading, from an empty store, from single
 * stored values and from a hand-written JSON file. The in-memory tests follow one path: put values
 * into a fresh SettingsWorld, call start(), then read the result through dumpSettings or an
 * accessor. The order matters, because a value stored after start() would not take part in the
 * load under test. The file tests build AppSettings over FileUserDefaults instead and also capture
 * the log. Several tests further hold that loading leaves the store, the legacy swipe key and the
 * login item untouched.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_dump.h"
#include "settings/settings_test_support.h"
#include "test_folder.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::SettingsWorld;

// Parsed on the first call and kept for the rest of the run, so the returned reference stays
// valid. The comparison is between JSON values, so the order of members and the line breaks in the
// text don't matter, while the order inside arrays such as the favorites does.
const json& defaultDump() {
    static const json expected = json::parse(R"({
        "selectedModifierKeys": ["option"], "isEnabled": true, "appearanceMode": "system",
        "isCrashReportingEnabled": false, "hasCompletedOnboarding": false, "blacklistedBundleIDs": [],
        "excludedTabActions": ["almostMaximize"], "snapToEdgesEnabled": true, "smartWindowSnapEnabled": true,
        "coupledResizePreviewEnabled": true, "nativeResizeCouplingEnabled": true, "windowTilingEnabled": true,
        "adaptiveTilingEnabled": true, "tileSizeCyclingEnabled": true, "almostMaximizeWidthPercent": 0.8,
        "almostMaximizeHeightPercent": 0.8, "almostMaximizeSettingsExpanded": false, "customResizeWidthPercent": 0.6,
        "customResizeHeightPercent": 0.6, "customResizeSettingsExpanded": false, "windowGapsEnabled": false,
        "innerGap": 0.0, "outerGap": 0.0, "layoutPickerEnabled": true, "throwToZoneEnabled": true,
        "trackpadThrowToZoneEnabled": true, "trackpadLayoutPickerEnabled": true,
        "trackpadSwipeDownAction": "minimizeWindow", "trackpadFourFingerSwipeDownAction": "",
        "trackpadThrowToZoneTriggerMode": "tap", "trackpadLayoutPickerTriggerMode": "tap", "tabbingEnabled": true,
        "tabBarPosition": "top", "autoTabOnOverlap": true, "tileOnManualGroup": true, "tabBarThickness": 28.0,
        "tabYellowButtonBehavior": "keepGroupRestoreIndividually", "tabDisbandPlacement": "cascade",
        "layoutPickerModifierKeys": ["control", "option"],
        "unifiedFavorites.v1": [
            {"kind": "auto", "value": "auto"}, {"kind": "builtin", "value": "twoHorizontal"},
            {"kind": "builtin", "value": "twoVertical"}, {"kind": "builtin", "value": "threeLeftWide"},
            {"kind": "builtin", "value": "threeRightWide"}, {"kind": "builtin", "value": "threeColumns"},
            {"kind": "builtin", "value": "threeRows"}, {"kind": "builtin", "value": "fourGrid"},
            {"kind": "builtin", "value": "twoThirdsLeft"}],
        "keyboardShortcuts": {
            "centerWindow": {"keyCode": 13, "carbonModifiers": 6144},
            "maximizeRestore": {"keyCode": 36, "carbonModifiers": 6144},
            "almostMaximize": {"keyCode": 8, "carbonModifiers": 6144},
            "makeLarger": {"keyCode": 14, "carbonModifiers": 6144},
            "makeSmaller": {"keyCode": 15, "carbonModifiers": 6144},
            "customResize": {"keyCode": 50, "carbonModifiers": 6144},
            "restorePosition": {"keyCode": 51, "carbonModifiers": 6144},
            "tileLeft": {"keyCode": 123, "carbonModifiers": 6144},
            "tileRight": {"keyCode": 124, "carbonModifiers": 6144},
            "tileTop": {"keyCode": 126, "carbonModifiers": 6144},
            "tileBottom": {"keyCode": 125, "carbonModifiers": 6144},
            "tileFirstThird": {"keyCode": 0, "carbonModifiers": 6144},
            "tileCenterThird": {"keyCode": 1, "carbonModifiers": 6144},
            "tileLastThird": {"keyCode": 2, "carbonModifiers": 6144},
            "tileMaximizeHeight": {"keyCode": 126, "carbonModifiers": 6400},
            "tileMaximizeWidth": {"keyCode": 125, "carbonModifiers": 6400},
            "moveToNextDisplay": {"keyCode": 124, "carbonModifiers": 6400},
            "moveToPreviousDisplay": {"keyCode": 123, "carbonModifiers": 6400},
            "showLayoutPicker": {"keyCode": 37, "carbonModifiers": 6144}},
        "mouseGestureBindings": {"doubleLeftClick": "centerWindow", "doubleRightClick": "maximizeRestore",
                                 "leftRightCombo": "almostMaximize"},
        "mouseGesturesSectionExpanded": false
    })");
    return expected;
}

// With nothing stored, a setting that is added, removed or given another default makes the
// whole-dump comparison fail, so the text in defaultDump() has to change together with the
// settings.
TEST(SettingsLoading, EmptyStoreGivesEveryDefaultAndWritesNothing) {
    SettingsWorld world;
    const auto& s = world.start();
    EXPECT_EQ(dumpSettings(s), defaultDump());
    // Counts top-level members only: the nineteen shortcuts inside "keyboardShortcuts" count as
    // one. A member typed twice in the expected text would collapse into one while parsing and
    // show up here as a smaller size.
    EXPECT_EQ(defaultDump().size(), 43u);
    EXPECT_EQ(world.defaults.totalWrites(), 0);
    EXPECT_TRUE(world.defaults.keys().empty());
    // Both notification counters are checked through their sum: filling in defaults must not look
    // like a change to listeners.
    EXPECT_EQ(world.settingsChanged + world.shortcutsChanged, 0);
    // The login state has no member in the dump, so it needs a check of its own.
    EXPECT_FALSE(s.launchAtLogin());
    // The set form is derived from the list of names, and the default list holds the single name
    // "almostMaximize".
    EXPECT_EQ(s.excludedTabActionsSet(), (std::set<ShortcutAction>{ShortcutAction::almostMaximize}));
}

// One stored situation and what one option loads as (read back in its stored form).
struct LoadCase {
    // Becomes the last part of the generated test name, so it has to be unique within the table
    // and made of letters, digits or underscores; GoogleTest refuses other names.
    std::string label;
    // Everything the store holds before loading. An empty map stands for a setting that was never
    // stored, as in "swipeBothAbsent".
    std::map<std::string, DefaultsValue> stored;
    // Names the member of the dump to look at, which need not be one of the stored keys: the
    // legacy swipe cases store "trackpadMinimizeSwipeEnabled" and read "trackpadSwipeDownAction".
    std::string key;
    // A braced list of strings becomes a JSON array, even with one element, so {"option"} means
    // ["option"] and not the bare string. An empty list is spelled json::array() to leave no doubt
    // about its type.
    json expected;
};

// Holds no state of its own and only ties the parameter type to the suite. The world is a local of
// the test body, so no stored value passes from one case to the next.
class OptionLoading : public ::testing::TestWithParam<LoadCase> {};

// Runs once for each LoadCase. It looks at one dumped member only; that the remaining settings
// keep their values is the concern of the HandWrittenValue tests below.
TEST_P(OptionLoading, LoadsAsExpectedWithoutWritingBack) {
    const LoadCase& c = GetParam();
    SettingsWorld world;
    for (const auto& [k, v] : c.stored) world.defaults.set(k, v);
    // Taken after the seeding, so that writes made by the set() calls above are not charged to the
    // load.
    const int writesBefore = world.defaults.totalWrites();
    const auto& s = world.start();
    // at() throws when the dump lacks the member, so a misspelled key fails the case instead of
    // comparing against a null value.
    EXPECT_EQ(dumpSettings(s).at(c.key), c.expected);
    // Loading writes nothing back and removes no older key.
    EXPECT_EQ(world.defaults.totalWrites(), writesBefore);
    // Compares the stored values as well as the write count. In "moveKeysMixed", for example, the
    // load yields only "command", yet the store must still hold both "command" and "hyper".
    for (const auto& [k, v] : c.stored) EXPECT_EQ(world.defaults.object(k), v) << k;
}

using V = DefaultsValue;
using Strings = std::vector<std::string>;

// The fallback depends on how a value is wrong. A missing or wrongly typed list gives the default,
// but an empty exclusion list stays empty. A switch that is present but unreadable gives false
// even where the default is true, and an unreadable number gives 0. For the swipe action, a string
// decides even when empty or unknown: "teleport" gives "" and not "minimizeWindow". The number 3
// is no string, so the legacy key decides, and its false gives "". The preview switch ignores its
// stored false and stays true.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionLoading,
    ::testing::Values(
        // Modifier sets: unknown names skipped, an empty result gives the default set.
        LoadCase{
            "moveKeysOnlyUnknown", {{"selectedModifierKeys", V(Strings{"hyper"})}}, "selectedModifierKeys", {"option"}},
        LoadCase{"moveKeysEmpty", {{"selectedModifierKeys", V(Strings{})}}, "selectedModifierKeys", {"option"}},
        LoadCase{"moveKeysMixed",
                 {{"selectedModifierKeys", V(Strings{"command", "hyper"})}},
                 "selectedModifierKeys",
                 {"command"}},
        LoadCase{"moveKeysWrongType", {{"selectedModifierKeys", V("command")}}, "selectedModifierKeys", {"option"}},
        LoadCase{"moveKeysTwo",
                 {{"selectedModifierKeys", V(Strings{"shift", "fn"})}},
                 "selectedModifierKeys",
                 {"fn", "shift"}},
        LoadCase{"pickerKeysAbsent", {}, "layoutPickerModifierKeys", {"control", "option"}},
        LoadCase{"pickerKeysUnknown",
                 {{"layoutPickerModifierKeys", V(Strings{"Option"})}},
                 "layoutPickerModifierKeys",
                 {"control", "option"}},
        LoadCase{"pickerKeysEqualToMoveKeysStay",
                 {{"layoutPickerModifierKeys", V(Strings{"option"})}},
                 "layoutPickerModifierKeys",
                 {"option"}},
        // Booleans: a present value is read the forgiving way.
        LoadCase{"enabledFalse", {{"isEnabled", V(false)}}, "isEnabled", false},
        LoadCase{"enabledNumberZero", {{"isEnabled", V(0)}}, "isEnabled", false},
        LoadCase{"enabledStringYes", {{"isEnabled", V("YES")}}, "isEnabled", true},
        LoadCase{"enabledUnreadable", {{"isEnabled", V("maybe")}}, "isEnabled", false},
        LoadCase{"crashReportsTrue", {{"isCrashReportingEnabled", V(true)}}, "isCrashReportingEnabled", true},
        LoadCase{"onboardingTrue", {{"hasCompletedOnboarding", V(true)}}, "hasCompletedOnboarding", true},
        LoadCase{"snapOff", {{"snapToEdgesEnabled", V(false)}}, "snapToEdgesEnabled", false},
        LoadCase{"tilingOff", {{"windowTilingEnabled", V(false)}}, "windowTilingEnabled", false},
        LoadCase{"gesturesExpanded", {{"mouseGesturesSectionExpanded", V(true)}}, "mouseGesturesSectionExpanded", true},
        LoadCase{
            "couplingPreviewNotRead", {{"coupledResizePreviewEnabled", V(false)}}, "coupledResizePreviewEnabled", true},
        // Enumerations: exact raw values only.
        LoadCase{"appearanceCapitalised", {{"appearanceMode", V("Dark")}}, "appearanceMode", "system"},
        LoadCase{"appearanceDark", {{"appearanceMode", V("dark")}}, "appearanceMode", "dark"},
        LoadCase{"appearanceWrongType", {{"appearanceMode", V(2)}}, "appearanceMode", "system"},
        LoadCase{"triggerCapitalised",
                 {{"trackpadThrowToZoneTriggerMode", V("Click")}},
                 "trackpadThrowToZoneTriggerMode",
                 "tap"},
        LoadCase{"triggerClick",
                 {{"trackpadThrowToZoneTriggerMode", V("click")}},
                 "trackpadThrowToZoneTriggerMode",
                 "click"},
        LoadCase{"pickerTriggerOther",
                 {{"trackpadLayoutPickerTriggerMode", V("double")}},
                 "trackpadLayoutPickerTriggerMode",
                 "tap"},
        LoadCase{"barPositionCapitalised", {{"tabBarPosition", V("Left")}}, "tabBarPosition", "top"},
        LoadCase{"barPositionLeft", {{"tabBarPosition", V("left")}}, "tabBarPosition", "left"},
        LoadCase{"yellowUnknown",
                 {{"tabYellowButtonBehavior", V("explode")}},
                 "tabYellowButtonBehavior",
                 "keepGroupRestoreIndividually"},
        LoadCase{"yellowTogether",
                 {{"tabYellowButtonBehavior", V("keepGroupRestoreTogether")}},
                 "tabYellowButtonBehavior",
                 "keepGroupRestoreTogether"},
        LoadCase{"disbandAbsent", {}, "tabDisbandPlacement", "cascade"},
        LoadCase{"disbandStay", {{"tabDisbandPlacement", V("stayInPlace")}}, "tabDisbandPlacement", "stayInPlace"},
        // Lists are taken as stored.
        LoadCase{
            "excludedEmptyStaysEmpty", {{"excludedTabActions", V(Strings{})}}, "excludedTabActions", json::array()},
        LoadCase{"excludedKeepsUnknown",
                 {{"excludedTabActions", V(Strings{"tabNext", "warp"})}},
                 "excludedTabActions",
                 {"tabNext", "warp"}},
        LoadCase{"excludedWrongType", {{"excludedTabActions", V("tabNext")}}, "excludedTabActions", {"almostMaximize"}},
        LoadCase{"blacklist",
                 {{"blacklistedBundleIDs", V(Strings{"com.a", "com.b"})}},
                 "blacklistedBundleIDs",
                 {"com.a", "com.b"}},
        LoadCase{"blacklistWrongType", {{"blacklistedBundleIDs", V(7)}}, "blacklistedBundleIDs", json::array()},
        // An entry that is no string is dropped alone; the other names stay.
        LoadCase{"blacklistOneEntryNotAString",
                 {{"blacklistedBundleIDs", V(DefaultsArray{V("com.a"), V(3), V("com.b"), V(Data{0x01})})}},
                 "blacklistedBundleIDs",
                 {"com.a", "com.b"}},
        LoadCase{"excludedOneEntryNotAString",
                 {{"excludedTabActions", V(DefaultsArray{V(true), V("tabNext")})}},
                 "excludedTabActions",
                 {"tabNext"}},
        LoadCase{"modifiersOneEntryNotAString",
                 {{"selectedModifierKeys", V(DefaultsArray{V("command"), V(DefaultsArray{}), V("shift")})}},
                 "selectedModifierKeys",
                 {"command", "shift"}},
        // Numbers are kept as stored, beyond the panel's sliders or not; only a gap cannot be negative.
        LoadCase{"percentFive", {{"almostMaximizeWidthPercent", V(5.0)}}, "almostMaximizeWidthPercent", 5.0},
        LoadCase{"percentInteger", {{"customResizeHeightPercent", V(1)}}, "customResizeHeightPercent", 1.0},
        LoadCase{"percentInRange", {{"customResizeHeightPercent", V(0.25)}}, "customResizeHeightPercent", 0.25},
        LoadCase{"negativeGap", {{"innerGap", V(-4.0)}}, "innerGap", 0.0},
        LoadCase{"innerGapNotChosenYet", {{"innerGap", V(4.0)}}, "innerGap", 4.0},
        LoadCase{"outerGapBeyondTheSlider", {{"outerGap", V(40.0)}}, "outerGap", 40.0},
        LoadCase{"noGapChosenYet", {{"innerGap", V(0.0)}}, "innerGap", 0.0},
        LoadCase{"zeroThickness", {{"tabBarThickness", V(0.0)}}, "tabBarThickness", 0.0},
        LoadCase{"unreadableNumber", {{"outerGap", V("wide")}}, "outerGap", 0.0},
        // The swipe action and its older on/off key.
        LoadCase{"swipeEmptyBeatsLegacy",
                 {{"trackpadSwipeDownAction", V("")}, {"trackpadMinimizeSwipeEnabled", V(true)}},
                 "trackpadSwipeDownAction",
                 ""},
        LoadCase{"swipeBothAbsent", {}, "trackpadSwipeDownAction", "minimizeWindow"},
        LoadCase{"swipeLegacyOff", {{"trackpadMinimizeSwipeEnabled", V(false)}}, "trackpadSwipeDownAction", ""},
        LoadCase{
            "swipeLegacyOn", {{"trackpadMinimizeSwipeEnabled", V(true)}}, "trackpadSwipeDownAction", "minimizeWindow"},
        LoadCase{"swipeTileLeft",
                 {{"trackpadSwipeDownAction", V("tileLeft")}, {"trackpadMinimizeSwipeEnabled", V(false)}},
                 "trackpadSwipeDownAction",
                 "tileLeft"},
        LoadCase{"swipeUnknown", {{"trackpadSwipeDownAction", V("teleport")}}, "trackpadSwipeDownAction", ""},
        LoadCase{"swipeWrongTypeUsesLegacy",
                 {{"trackpadSwipeDownAction", V(3)}, {"trackpadMinimizeSwipeEnabled", V(false)}},
                 "trackpadSwipeDownAction",
                 ""},
        LoadCase{"fourFingerAbsent", {}, "trackpadFourFingerSwipeDownAction", ""},
        LoadCase{"fourFingerSet",
                 {{"trackpadFourFingerSwipeDownAction", V("minimizeAllWindows")}},
                 "trackpadFourFingerSwipeDownAction",
                 "minimizeAllWindows"},
        LoadCase{"fourFingerUnknown",
                 {{"trackpadFourFingerSwipeDownAction", V("MinimizeAllWindows")}},
                 "trackpadFourFingerSwipeDownAction",
                 ""},
        LoadCase{"fourFingerIgnoresLegacy",
                 {{"trackpadMinimizeSwipeEnabled", V(true)}},
                 "trackpadFourFingerSwipeDownAction",
                 ""}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.label; });

// A settings file written by hand: one value the program cannot take as written, beside eight good ones.
// It costs that setting alone, and is named once in the log: at error level when it cannot be read as
// meant, at info level when it is a number the setting cannot use. A number beyond a slider is no such one.
struct HandWrittenCase {
    // Used as the generated test name, under the same limits as the label of a LoadCase.
    std::string label;
    // Pasted into the file as raw text, so it must be one complete member without a trailing
    // comma. Being text, it can hold numbers such as 1e400 that no double literal could carry into
    // the test.
    std::string member;  // the value, as the file spells it
    // Serves twice: as the member looked up in the dump and as the text searched for in the log
    // messages. It must not be one of the eight keys the test writes itself, or the file would
    // hold that key twice.
    std::string key;
    json expected;
    // Without a value, no log record may mention the key at all; with one, exactly one record
    // must, at this level.
    std::optional<LogLevel> told;
};

class HandWrittenValue : public ::testing::TestWithParam<HandWrittenCase> {};

// Covers reading the file and loading the settings in one go, so a case passes whichever of the
// two steps reports the bad value, provided they don't both report it.
TEST_P(HandWrittenValue, CostsItsSettingAloneAndIsNamedOnce) {
    const HandWrittenCase& c = GetParam();
    test::TestFolder folder("hand-written");
    const auto file = folder.path() / "defaults.json";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before FileUserDefaults opens it below.
    std::ofstream(file) << "{\n"
                        << c.member << R"(,
        "isEnabled": false, "snapToEdgesEnabled": false, "windowGapsEnabled": true, "outerGap": 12,
        "tabBarPosition": "left", "selectedModifierKeys": ["fn"], "customResizeWidthPercent": 0.5,
        "hasCompletedOnboarding": true
    })";
    auto log = std::make_shared<CapturingLogSink>();
    // The previous sink is kept so that it can be put back; the sink is shared by the whole
    // program, and later tests would otherwise log into this one.
    const auto previous = Log::sink();
    // Has to come before the store is built, since a record may be written while the file is being
    // read as well as while the settings are being loaded.
    Log::setSink(log);
    FileUserDefaults stored(file);
    // Supplies the login items and the start store only; the values under test come from the file.
    // The settings object is declared after the store and the world, so it is destroyed before
    // them.
    SettingsWorld world;
    const auto s = std::make_unique<AppSettings>(stored, world.loginItems, world.startStore());
    // Put back before the first check, because a failing ASSERT leaves the function at once and
    // would skip a later restore. The records stay readable through the local pointer.
    Log::setSink(previous);
    // The file as a whole has to be accepted, even with 1e400 in it, which lies beyond the largest
    // double of about 1.8e308.
    EXPECT_FALSE(stored.setAsideFile().has_value());
    const json dump = dumpSettings(*s);
    EXPECT_EQ(dump.at(c.key), c.expected);
    // Each of the eight companions differs from its default, for instance 12 against 0 for the
    // outer gap and 0.5 against 0.6 for the width. A load that dropped the whole file and fell
    // back to defaults would therefore fail here.
    EXPECT_FALSE(s->isEnabled());
    EXPECT_FALSE(s->snapToEdgesEnabled());
    EXPECT_TRUE(s->windowGapsEnabled());
    EXPECT_EQ(s->outerGap(), 12.0);
    EXPECT_EQ(s->tabBarPosition(), TabBarPosition::left);
    EXPECT_EQ(s->selectedModifierKeys(), std::set<ModifierKey>{ModifierKey::fn});
    EXPECT_EQ(s->customResizeWidthPercent(), 0.5);
    EXPECT_TRUE(s->hasCompletedOnboarding());
    // Gathers the records whose message contains the key anywhere; records about other matters are
    // left out and don't disturb the count.
    std::vector<LogRecord> naming;
    for (const LogRecord& r : log->records())
        if (r.message.find(c.key) != std::string::npos) naming.push_back(r);
    // An ASSERT and not an EXPECT, because the level check below reads the first element, which
    // exists only when the count is right.
    ASSERT_EQ(naming.size(), c.told ? 1u : 0u) << ::testing::PrintToString(naming.size());
    if (c.told) {
        EXPECT_EQ(naming[0].level, *c.told) << naming[0].message;
    }
}

// Reading forgivingly and reporting are separate matters: "YES" becomes true without a record,
// while "maybe" becomes false with an error. A gap of -50 becomes 0 and is told at info level,
// whereas 1e300 still fits a double and is kept silently. A number out of range inside a list
// costs the entire list, unlike the wrongly typed entries above, which are dropped one by one.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandWrittenValue,
    ::testing::Values(
        HandWrittenCase{"numberTooLarge", R"("almostMaximizeWidthPercent": 1e400)", "almostMaximizeWidthPercent", 0.8,
                        LogLevel::Error},
        HandWrittenCase{"numberTooLargeInAList", R"("blacklistedBundleIDs": ["a", 1e999])", "blacklistedBundleIDs",
                        json::array(), LogLevel::Error},
        HandWrittenCase{"switchMaybe", R"("tileSizeCyclingEnabled": "maybe")", "tileSizeCyclingEnabled", false,
                        LogLevel::Error},
        HandWrittenCase{"switchYes", R"("tileSizeCyclingEnabled": "YES")", "tileSizeCyclingEnabled", true,
                        std::nullopt},
        HandWrittenCase{"listAsABareString", R"("layoutPickerModifierKeys": "control")", "layoutPickerModifierKeys",
                        json({"control", "option"}), LogLevel::Error},
        HandWrittenCase{"numberAsAWord", R"("tabBarThickness": "wide")", "tabBarThickness", 0.0, LogLevel::Error},
        HandWrittenCase{"choiceUnknown", R"("appearanceMode": "Dark")", "appearanceMode", "system", LogLevel::Error},
        // A gap cannot be negative: such a one is none.
        HandWrittenCase{"negativeGap", R"("innerGap": -50)", "innerGap", 0.0, LogLevel::Info},
        // Beyond the slider a number is still one the setting can use; the actions hold what it makes of a
        // frame to the screen.
        HandWrittenCase{"gapBeyondTheSlider", R"("innerGap": 16)", "innerGap", 16.0, std::nullopt},
        HandWrittenCase{"gapBeyondAnyScreen", R"("innerGap": 1e300)", "innerGap", 1e300, std::nullopt},
        HandWrittenCase{"gapWithinTheRange", R"("innerGap": 10)", "innerGap", 10.0, std::nullopt},
        HandWrittenCase{"gapNotChosenYet", R"("innerGap": 0)", "innerGap", 0.0, std::nullopt},
        HandWrittenCase{"percentBeyondTheSlider", R"("almostMaximizeHeightPercent": 5)", "almostMaximizeHeightPercent",
                        5.0, std::nullopt},
        HandWrittenCase{"thicknessBelowTheSlider", R"("tabBarThickness": 3)", "tabBarThickness", 3.0, std::nullopt}),
    [](const ::testing::TestParamInfo<HandWrittenCase>& info) { return info.param.label; });

// The list and the set answer different questions. The list keeps order, duplicates and unknown
// names as stored; the set is what remains once the names are turned into actions.
TEST(SettingsLoading, ExcludedActionSetHoldsOnlyKnownActions) {
    SettingsWorld world;
    world.defaults.set("excludedTabActions", std::vector<std::string>{"tabNext", "warp", "tabNext"});
    const auto& s = world.start();
    EXPECT_EQ(s.excludedTabActions(), (std::vector<std::string>{"tabNext", "warp", "tabNext"}));
    // Three stored names shrink to one action: "warp" names none, and the second "tabNext" adds
    // nothing to a set.
    EXPECT_EQ(s.excludedTabActionsSet(), (std::set<ShortcutAction>{ShortcutAction::tabNext}));
    EXPECT_TRUE(s.isTabActionExcluded(ShortcutAction::tabNext));
    // A stored list replaces the default and is not merged with it, so the action excluded by
    // default is allowed again here.
    EXPECT_FALSE(s.isTabActionExcluded(ShortcutAction::almostMaximize));
}

// The repeated "com.a" must not matter for lookups, and an identifier that is not listed must not
// match.
TEST(SettingsLoading, BlacklistSetMirrorsTheList) {
    SettingsWorld world;
    world.defaults.set("blacklistedBundleIDs", std::vector<std::string>{"com.a", "com.b", "com.a"});
    const auto& s = world.start();
    EXPECT_EQ(s.blacklistSet(), (std::set<std::string>{"com.a", "com.b"}));
    EXPECT_TRUE(s.isBlacklisted("com.b"));
    EXPECT_FALSE(s.isBlacklisted("com.c"));
}

// The old switch is consulted on each load and never turned into the newer key. Creating the new
// key, or deleting the old one, would break this.
TEST(SettingsLoading, LegacySwipeKeyIsNeitherMigratedToTheStoreNorRemoved) {
    SettingsWorld world;
    world.defaults.set("trackpadMinimizeSwipeEnabled", false);
    const auto& s = world.start();
    // The accessor has no value here, which is the state the dump spells as "" in the
    // "swipeLegacyOff" case.
    EXPECT_FALSE(s.trackpadSwipeDownAction().has_value());
    EXPECT_FALSE(world.defaults.hasObject("trackpadSwipeDownAction"));
    EXPECT_TRUE(world.defaults.hasObject("trackpadMinimizeSwipeEnabled"));
}

// The value comes from the system's login item and not from the store. Of the four states listed,
// only enabled counts as on; an item still waiting for approval counts as off.
TEST(SettingsLoading, LaunchAtLoginMirrorsTheLoginItem) {
    struct Case {
        LoginItemStatus status;
        bool expected;
    };
    for (const Case& c : {Case{LoginItemStatus::enabled, true}, Case{LoginItemStatus::notRegistered, false},
                          Case{LoginItemStatus::requiresApproval, false}, Case{LoginItemStatus::notFound, false}}) {
        // A new world for each state, with the status set before start(), so that neither the call
        // counters nor a loaded value carry over from the previous round.
        SettingsWorld world;
        world.loginItems.current = c.status;
        EXPECT_EQ(world.start().launchAtLogin(), c.expected) << static_cast<int>(c.status);
        // Reading the state must not change it: neither registering nor unregistering may happen
        // during a load.
        EXPECT_EQ(world.loginItems.registerCalls + world.loginItems.unregisterCalls, 0);
    }
}

}  // namespace
}  // namespace qv
