/*
 * Checks how the settings are exported, read back and applied. A snapshot taken from live settings
 * becomes JSON, fromJson turns JSON back into a snapshot with the live settings filling the gaps,
 * and applySnapshot writes it into the settings together with a separate favourites list. The
 * tests follow that order: first the shape of the JSON and a full round trip, then decoding
 * errors, then what applying does with unknown names, odd numbers and missing layouts. Wrong JSON
 * types must fail at decoding, while unknown names get through it and are dropped, cleared or
 * replaced by the live value. Each test builds its own SettingsWorld, so no values carry over
 * between them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "layouts/custom_layout_store.h"
#include "settings/app_settings.h"
#include "foundation/json_coding.h"
#include "settings/settings_dump.h"
#include "settings/settings_snapshot.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::SettingsWorld;
using A = ShortcutAction;
using F = FavoriteLayoutRef;

// Gives the round trip values to carry that a fresh world would not show by itself, such as
// command and shift where the default modifier is option. An option left at its default here could
// be lost on the way without the final comparison noticing.
void customise(AppSettings& s) {
    s.setSelectedModifierKeys({ModifierKey::command, ModifierKey::shift});
    s.setLayoutPickerModifierKeys({ModifierKey::fn});
    s.setIsEnabled(false);
    s.setAppearanceMode(AppearanceMode::light);
    s.setSmartWindowSnapEnabled(false);
    s.setAlmostMaximizeWidthPercent(0.7);
    s.setCustomResizeHeightPercent(0.45);
    s.setWindowGapsEnabled(true);
    s.setInnerGap(3);
    s.setOuterGap(0);
    s.setTrackpadSwipeDownAction(std::nullopt);
    s.setTrackpadFourFingerSwipeDownAction(A::hideAllApps);
    s.setTrackpadLayoutPickerTriggerMode(TrackpadTriggerMode::click);
    s.setTabBarPosition(TabBarPosition::bottom);
    s.setTabBarThickness(31.5);
    s.setTabDisbandPlacement(TabDisbandPlacement::restoreOriginal);
    // Kept in alphabetical order because applying a snapshot sorts this list; in another order the
    // target could differ from the source.
    s.setExcludedTabActions({"tabNext", "tileLeft"});
    // The combination needs a modifier: applying repairs or removes bare keys, and the round trip
    // would no longer match.
    s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    s.setKeyboardShortcut(A::centerWindow, std::nullopt);
    s.setMouseGestureBindings({{MouseGesture::doubleLeftClick, std::nullopt},
                               {MouseGesture::doubleRightClick, A::tileRight},
                               {MouseGesture::leftRightCombo, A::almostMaximize}});
    s.setBlacklistedBundleIDs({"com.example.a", "com.example.b"});
    s.setIsCrashReportingEnabled(true);
}

TEST(SettingsSnapshot, WritesAllThirtySevenKeys) {
    SettingsWorld world;
    auto& s = world.start();
    // Two cleared actions, because the JSON writes them differently: a swipe without an action
    // becomes an empty string, a gesture without one becomes null.
    s.setTrackpadSwipeDownAction(std::nullopt);
    s.setMouseGestureBindings({{MouseGesture::doubleLeftClick, std::nullopt}});
    const json j = s.makeSnapshot().toJson();
    // The exact count makes a key that is added or dropped fail here, even if no other line names
    // it.
    EXPECT_EQ(j.size(), 37u);
    EXPECT_EQ(j.at("trackpadSwipeDownAction"), "");
    EXPECT_TRUE(j.at("mouseGestureBindings").at("doubleLeftClick").is_null());
    EXPECT_EQ(j.at("selectedModifierKeys"), json({"option"}));
    // 6144 is 0x1800, the same default combination that the importedBareKeyRepaired case expects
    // to get back.
    EXPECT_EQ(j.at("keyboardShortcuts").at("tileLeft"), json::parse(R"({"keyCode":123,"carbonModifiers":6144})"));
    // These settings stay out of the JSON. The favourites are among them because applySnapshot
    // takes them as its own argument.
    for (const char* absent : {"launchAtLogin", "coupledResizePreviewEnabled", "hasCompletedOnboarding",
                               "almostMaximizeSettingsExpanded", "mouseGesturesSectionExpanded", "unifiedFavorites"})
        EXPECT_FALSE(j.contains(absent)) << absent;
}

TEST(SettingsSnapshot, RoundTripCarriesEveryOption) {
    SettingsWorld source;
    auto& from = source.start();
    customise(from);
    const std::vector<F> favorites = {F::builtin(WindowLayout::nineGrid), F::automatic()};
    from.setUnifiedFavorites(favorites);
    const AppSettingsSnapshot snapshot = from.makeSnapshot();
    // Goes through real text and not just the json object, so the comparison also covers what
    // printing and parsing do to numbers and nulls.
    const json text = json::parse(snapshot.toJson().dump());

    SettingsWorld target;
    auto& to = target.start();
    // The fallback for missing keys is the untouched target, so a key lost from the text would
    // show up as a default value and break the equality below.
    const auto decoded = AppSettingsSnapshot::fromJson(text, to);
    EXPECT_EQ(decoded, snapshot);
    to.applySnapshot(decoded, favorites);

    json expected = dumpSettings(from), actual = dumpSettings(to);
    // The snapshot leaves the coupled preview switch alone; the favourites come beside it.
    expected.erase("coupledResizePreviewEnabled");
    actual.erase("coupledResizePreviewEnabled");
    EXPECT_EQ(actual, expected);
    // The marker is not one of the snapshot's keys; applying sets it itself, so the imported outer
    // gap counts as the user's choice.
    EXPECT_TRUE(target.defaults.boolForKey("outerGapUserTouched"));
}

TEST(SettingsSnapshot, DecodingIsLenientKeyByKeyButStrictOnTypes) {
    SettingsWorld world;
    auto& s = world.start();
    // Values set on the live settings so that the fallbacks below can be recognised.
    s.setInnerGap(9);
    s.setTabBarPosition(TabBarPosition::left);

    // Covers a present key, a null one, many absent ones and an unknown one; "extra" is ignored
    // without an error.
    const auto partial =
        AppSettingsSnapshot::fromJson(json::parse(R"({"isEnabled": false, "innerGap": null, "extra": 1})"), s);
    EXPECT_EQ(partial.values.at("isEnabled"), false);
    EXPECT_EQ(partial.values.at("innerGap"), 9.0);           // null takes the live value
    EXPECT_EQ(partial.values.at("tabBarPosition"), "left");  // absent takes the live value

    // Each entry has one fault. A number does not pass for a boolean, and leniency ends at the top
    // level: a shortcut without carbonModifiers is an error, not a gap to be filled.
    for (const char* bad :
         {R"({"innerGap": "8"})", R"({"isEnabled": 1})", R"({"selectedModifierKeys": [1]})",
          R"({"selectedModifierKeys": "option"})", R"({"keyboardShortcuts": {"tileLeft": {"keyCode": 4}}})",
          R"({"mouseGestureBindings": {"doubleLeftClick": 3}})", R"({"trackpadSwipeDownAction": false})", R"([])"}) {
        EXPECT_THROW(AppSettingsSnapshot::fromJson(json::parse(bad), s), DecodingError) << bad;
    }
}

TEST(SettingsSnapshot, NonFiniteNumbersCannotBeWritten) {
    SettingsWorld world;
    auto& s = world.start();
    s.setTabBarThickness(std::numeric_limits<double>::infinity());
    // JSON has no infinity, and the library's dump would print it as null, which fromJson reads as
    // "take the live value". Throwing keeps the number from being lost silently.
    EXPECT_THROW(s.makeSnapshot().toJson(), EncodingError);
}

// Applies `change` on top of the live snapshot and checks the result.
struct ApplyCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    // Holds only the keys under test; the others are filled from the live settings.
    json change;
    std::function<void(const AppSettings&)> check;
};

class SnapshotApplication : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(SnapshotApplication, ValidatesEveryValue) {
    const auto& c = GetParam();
    SettingsWorld world;
    auto& s = world.start();
    // Starting values that the "Keeps" cases expect to find again. The modifiers are command
    // because the default is option: a reset to the default would not pass for a kept value.
    s.setTabBarPosition(TabBarPosition::right);
    s.setAppearanceMode(AppearanceMode::dark);
    s.setSelectedModifierKeys({ModifierKey::command});
    const auto snapshot = AppSettingsSnapshot::fromJson(c.change, s);
    // Hands the current favourites back, so only the case's own change is at work.
    s.applySnapshot(snapshot, s.unifiedFavorites());
    c.check(s);
}

using S = AppSettings;
using GB = GestureBindings;

// An unknown name has different effects by kind of option: an enum option keeps its live value, a
// swipe action is cleared, and a list or map loses just that entry. Names are case-sensitive, so
// "Light" does not select the light appearance.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotApplication,
    ::testing::Values(
        ApplyCase{"knownModifierNamesSet", json::parse(R"({"selectedModifierKeys": ["option", "hyper"]})"),
                  [](const S& s) { EXPECT_EQ(s.selectedModifierKeys(), std::set<ModifierKey>{ModifierKey::option}); }},
        ApplyCase{"noKnownModifierNameKeeps", json::parse(R"({"selectedModifierKeys": ["hyper"]})"),
                  [](const S& s) { EXPECT_EQ(s.selectedModifierKeys(), std::set<ModifierKey>{ModifierKey::command}); }},
        ApplyCase{"emptyModifierListKeeps", json::parse(R"({"selectedModifierKeys": []})"),
                  [](const S& s) { EXPECT_EQ(s.selectedModifierKeys(), std::set<ModifierKey>{ModifierKey::command}); }},
        ApplyCase{"unknownAppearanceKeeps", json::parse(R"({"appearanceMode": "Light"})"),
                  [](const S& s) { EXPECT_EQ(s.appearanceMode(), AppearanceMode::dark); }},
        ApplyCase{"unknownBarPositionKeeps", json::parse(R"({"tabBarPosition": "middle"})"),
                  [](const S& s) { EXPECT_EQ(s.tabBarPosition(), TabBarPosition::right); }},
        ApplyCase{"unknownTriggerKeeps", json::parse(R"({"trackpadThrowToZoneTriggerMode": "Click"})"),
                  [](const S& s) { EXPECT_EQ(s.trackpadThrowToZoneTriggerMode(), TrackpadTriggerMode::tap); }},
        ApplyCase{"unknownPlacementKeeps", json::parse(R"({"tabDisbandPlacement": "fling"})"),
                  [](const S& s) { EXPECT_EQ(s.tabDisbandPlacement(), TabDisbandPlacement::cascade); }},
        ApplyCase{"unknownSwipeClears", json::parse(R"({"trackpadSwipeDownAction": "teleport"})"),
                  [](const S& s) { EXPECT_FALSE(s.trackpadSwipeDownAction().has_value()); }},
        ApplyCase{"knownSwipeSet", json::parse(R"({"trackpadFourFingerSwipeDownAction": "hideApp"})"),
                  [](const S& s) { EXPECT_EQ(s.trackpadFourFingerSwipeDownAction(), A::hideApp); }},
        ApplyCase{
            "excludedFilteredAndSorted",
            json::parse(R"({"excludedTabActions": ["tabGoTo2", "nope", "almostMaximize", "tabGoTo2"]})"),
            [](const S& s) {
                // "nope" is dropped and the rest sorted, but duplicates stay: four names go in,
                // three come out.
                EXPECT_EQ(s.excludedTabActions(), (std::vector<std::string>{"almostMaximize", "tabGoTo2", "tabGoTo2"}));
            }},
        ApplyCase{
            "gesturesRebuilt",
            json::parse(R"({"mouseGestureBindings": {"doubleLeftClick": "tileLeft", "doubleRightClick": "tabGoTo1"}})"),
            [](const S& s) {
                // tabGoTo1 is accepted as an excluded tab action but not for a gesture, which ends
                // up off. The gesture absent from the JSON still has its binding.
                EXPECT_EQ(s.mouseGestureBindings(), (GB{{MouseGesture::doubleLeftClick, A::tileLeft},
                                                        {MouseGesture::doubleRightClick, std::nullopt},
                                                        {MouseGesture::leftRightCombo, A::almostMaximize}}));
            }},
        ApplyCase{"gestureNullIsOff",
                  json::parse(R"({"mouseGestureBindings": {"leftRightCombo": null, "shake": "tileLeft"}})"),
                  [](const S& s) {
                      // Null inside the bindings means off, unlike null for a top-level key, which
                      // takes the live value. The unknown gesture "shake" is skipped.
                      EXPECT_EQ(s.mouseGestureBindings(), (GB{{MouseGesture::doubleLeftClick, A::centerWindow},
                                                              {MouseGesture::doubleRightClick, A::maximizeRestore},
                                                              {MouseGesture::leftRightCombo, std::nullopt}}));
                  }},
        ApplyCase{"emptyShortcutsRemoveAll", json::parse(R"({"keyboardShortcuts": {}})"),
                  [](const S& s) { EXPECT_TRUE(s.keyboardShortcuts().empty()); }},
        ApplyCase{
            "shortcutsReplacedNotMerged",
            json::parse(
                R"({"keyboardShortcuts": {"tabNext": {"keyCode": 48, "carbonModifiers": 4096}, "warp": {"keyCode": 1, "carbonModifiers": 256}}})"),
            [](const S& s) {
                // The imported map replaces the old one, so defaults such as the one for tileLeft
                // are gone, and the unknown action "warp" is left out. 4096 is 0x1000.
                EXPECT_EQ(s.keyboardShortcuts(), (ShortcutMap{{A::tabNext, KeyCombo{48, 0x1000}}}));
            }},
        // An imported combination without a modifier is repaired as at loading, never a bare system-wide key.
        ApplyCase{"importedBareKeyRepaired",
                  json::parse(R"({"keyboardShortcuts": {"tileLeft": {"keyCode": 0, "carbonModifiers": 0},
                                                        "tabNext": {"keyCode": 1, "carbonModifiers": 131072},
                                                        "tabPrev": {"keyCode": 2, "carbonModifiers": 131584}}})"),
                  [](const S& s) {
                      // Three outcomes: tileLeft has no modifier and returns to its default;
                      // tabNext has only 131072 (0x20000), which is not enough, and is removed;
                      // tabPrev has 131584 (0x20000 + 0x200) and is kept as imported.
                      EXPECT_EQ(s.keyboardShortcuts(), (ShortcutMap{{A::tileLeft, KeyCombo{123, 0x1800}},
                                                                    {A::tabPrev, KeyCombo{2, 0x20200}}}));
                  }},
        ApplyCase{"importedGapsWinOverTheGapRule",
                  json::parse(R"({"windowGapsEnabled": true, "innerGap": 2, "outerGap": 0})"),
                  [](const S& s) {
                      EXPECT_TRUE(s.windowGapsEnabled());
                      EXPECT_EQ(s.innerGap(), 2);
                      EXPECT_EQ(s.outerGap(), 0);
                      EXPECT_TRUE(s.defaults().boolForKey("outerGapUserTouched"));
                  }},
        ApplyCase{"numbersTakenUnchanged", json::parse(R"({"almostMaximizeWidthPercent": 5.0, "tabBarThickness": -1})"),
                  [](const S& s) {
                      // Numbers are not clamped on import, so code reading these options cannot
                      // count on a range.
                      EXPECT_EQ(s.almostMaximizeWidthPercent(), 5.0);
                      EXPECT_EQ(s.tabBarThickness(), -1);
                  }}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return info.param.label; });

TEST(SnapshotFavourites, KeepOnlyExistingCustomLayoutsOrFallBackToTheNineDefaults) {
    SettingsWorld world;
    auto& store = world.startStore();
    const CustomLayout kept{Uuid::random(), "Kept", {Rect(0, 0, 1, 1)}, false, std::nullopt, Date{1}, Date{1}};
    store.add(kept);
    auto& s = world.start();
    std::vector<F> nine;
    for (WindowLayout l : AppSettings::defaultFavoriteLayouts()) nine.push_back(F::builtin(l));

    // Neither random id is in the store, so nothing is left after filtering and the defaults step
    // in, just as for the empty list below.
    s.applySnapshot(s.makeSnapshot(), {F::custom(Uuid::random()), F::custom(Uuid::random())});
    EXPECT_EQ(s.unifiedFavorites(), nine);
    s.applySnapshot(s.makeSnapshot(), {});
    EXPECT_EQ(s.unifiedFavorites(), nine);

    // No cap and no automatic entry added.
    std::vector<F> eleven = {F::custom(kept.id), F::custom(Uuid::random())};
    // Makes twelve entries in all: the kept layout, an unknown id and ten built-in ones. Only the
    // unknown id is dropped, which leaves eleven with the kept layout still first.
    for (size_t i = 0; i < 10; ++i) eleven.push_back(F::builtin(allWindowLayouts()[i]));
    s.applySnapshot(s.makeSnapshot(), eleven);
    EXPECT_EQ(s.unifiedFavorites().size(), 11u);
    EXPECT_EQ(s.unifiedFavorites().front(), F::custom(kept.id));
}

TEST(SnapshotApplicationCallbacks, EveryOptionGoesThroughItsSetter) {
    SettingsWorld world;
    auto& s = world.start();
    // Starting the world may already have written defaults, so only the writes made after this
    // point are counted.
    const int writes = world.defaults.totalWrites();
    // Applies the settings' own values back to them: the setters must write and notify even when
    // nothing changes.
    s.applySnapshot(s.makeSnapshot(), s.unifiedFavorites());
    EXPECT_EQ(world.shortcutsChanged, 1);
    EXPECT_EQ(world.settingsChanged, 27);  // every snapshot option with a settings callback, and the favourites
    // Every option of the snapshot, the favourites and the outer-gap marker were written.
    EXPECT_EQ(world.defaults.totalWrites() - writes, 37 + 1 + 1);
}

}  // namespace
}  // namespace qv
