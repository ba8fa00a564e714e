/*
 * Checks keyboard shortcuts and mouse gestures on their way from stored text to the running model
 * and back, and the resets that touch them. The loading tests put raw JSON into the store, start
 * the settings and compare the repaired maps, so stored values have to be in place before start().
 * Loading is expected to leave the stored shortcuts as they are; a repaired map reaches the store
 * with the next change. The other tests assign values and then look at the store, the log and the
 * callback counters, and a second start() on the same world acts as a program restart.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::SettingsWorld;
using testing::storedJson;
using testing::storeJson;
using A = ShortcutAction;
using G = MouseGesture;

TEST(DefaultShortcuts, TheNineteenHotKeys) {
    const auto& d = AppSettings::defaultKeyboardShortcuts();
    ASSERT_EQ(d.size(), 19u);
    // Modifier masks are written in hexadecimal here and in decimal in the stored JSON: 0x1800 is
    // 6144, 0x1000 is 4096 and 0x1200 is 4608.
    EXPECT_EQ(d.at(A::centerWindow), (KeyCombo{13, 0x1800}));
    EXPECT_EQ(d.at(A::customResize), (KeyCombo{50, 0x1800}));
    EXPECT_EQ(d.at(A::tileMaximizeHeight), (KeyCombo{126, 0x1900}));
    EXPECT_EQ(d.at(A::moveToPreviousDisplay), (KeyCombo{123, 0x1900}));
    EXPECT_EQ(d.at(A::showLayoutPicker), (KeyCombo{37, 0x1800}));
    // insert() reports false for a combination already taken, so two default actions sharing a hot
    // key fail here.
    std::set<KeyCombo> distinct;
    for (const auto& [action, combo] : d) {
        EXPECT_TRUE(distinct.insert(combo).second) << rawValue(action);
        // The split by category matters to the resets: tab actions have no default and vanish on a
        // reset, and showLayoutPicker is the one layout action with a default to return to.
        EXPECT_NE(category(action), ShortcutCategory::tabs);
        if (category(action) == ShortcutCategory::layouts) {
            EXPECT_EQ(action, A::showLayoutPicker);
        }
    }
}

struct ShortcutLoadCase {
    // Becomes the test's name through the lambda at the end of the suite, so it must be unique and
    // hold only letters, digits or underscores.
    const char* label;
    std::optional<std::string> stored;            // raw data text
    std::map<A, std::optional<KeyCombo>> expect;  // entries checked (nothing: no entry)
    // Counts the nineteen defaults plus entries kept for actions without a default, so a kept
    // tabNext gives 20.
    size_t size;
};

class ShortcutLoading : public ::testing::TestWithParam<ShortcutLoadCase> {};

TEST_P(ShortcutLoading, RepairsAndRestoresDefaults) {
    const auto& c = GetParam();
    SettingsWorld world;
    if (c.stored) world.defaults.set("keyboardShortcuts", dataFromString(*c.stored));
    const auto& map = world.start().keyboardShortcuts();
    EXPECT_EQ(map.size(), c.size);
    for (const auto& [action, combo] : c.expect) {
        auto it = map.find(action);
        // A missing action is turned into nothing, so that one comparison covers a wrong
        // combination, an absent entry and an unwanted one.
        EXPECT_EQ(it == map.end() ? std::nullopt : std::optional<KeyCombo>(it->second), combo) << rawValue(action);
    }
    // The test's own set() accounts for the one write. More than that would mean that loading
    // saved the repaired map.
    EXPECT_EQ(world.defaults.writeCount("keyboardShortcuts"), c.stored ? 1 : 0);
}

// The default of tileLeft. moveToPreviousDisplay uses the same key code with 0x1900, so hot keys
// can differ in the mask alone.
const KeyCombo kLeftDefault{123, 0x1800};

// A combination without a modifier is refused: the default takes its place, or the entry is
// dropped where there is none, as for tabNext. The function bit, 131072, does not count by itself,
// but 131584 is that bit plus 512 for shift and is kept as 0x20200. An empty object does not
// record that defaults were removed, so all nineteen come back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortcutLoading,
    ::testing::Values(
        ShortcutLoadCase{"absent", std::nullopt, {{A::tileLeft, kLeftDefault}, {A::tabNext, std::nullopt}}, 19},
        ShortcutLoadCase{"userKeyKept",
                         R"({"tileLeft":{"keyCode":4,"carbonModifiers":6144}})",
                         {{A::tileLeft, KeyCombo{4, 0x1800}}, {A::centerWindow, KeyCombo{13, 0x1800}}},
                         19},
        ShortcutLoadCase{"bareKeyGetsDefault",
                         R"({"tileLeft":{"keyCode":4,"carbonModifiers":0}})",
                         {{A::tileLeft, kLeftDefault}},
                         19},
        ShortcutLoadCase{"functionBitAloneGetsDefault",
                         R"({"tileLeft":{"keyCode":4,"carbonModifiers":131072}})",
                         {{A::tileLeft, kLeftDefault}},
                         19},
        ShortcutLoadCase{"functionBitWithShiftKept",
                         R"({"tileLeft":{"keyCode":4,"carbonModifiers":131584}})",
                         {{A::tileLeft, KeyCombo{4, 0x20200}}},
                         19},
        ShortcutLoadCase{"bareKeyWithoutDefaultDropped",
                         R"({"tabNext":{"keyCode":48,"carbonModifiers":0}})",
                         {{A::tabNext, std::nullopt}},
                         19},
        ShortcutLoadCase{"tabKeyKept",
                         R"({"tabNext":{"keyCode":48,"carbonModifiers":4096}})",
                         {{A::tabNext, KeyCombo{48, 0x1000}}},
                         20},
        ShortcutLoadCase{"unknownActionSkipped", R"({"warpDrive":{"keyCode":1,"carbonModifiers":256}})", {}, 19},
        ShortcutLoadCase{"removedDefaultComesBack", R"({})", {{A::centerWindow, KeyCombo{13, 0x1800}}}, 19},
        ShortcutLoadCase{"notAnObject", R"([1,2])", {{A::tileLeft, kLeftDefault}}, 19},
        ShortcutLoadCase{"notJson", "shortcuts", {{A::tileLeft, kLeftDefault}}, 19},
        ShortcutLoadCase{"oneBadComboDroppedAlone",
                         R"({"tabNext":{"keyCode":48,"carbonModifiers":4096},"tabPrev":{"keyCode":48}})",
                         {{A::tabNext, KeyCombo{48, 0x1000}}, {A::tabPrev, std::nullopt}},
                         20}),
    [](const ::testing::TestParamInfo<ShortcutLoadCase>& info) { return info.param.label; });

struct GestureLoadCase {
    const char* label;
    std::optional<std::string> stored;
    // The full map after loading. Nothing in place of an action means that the gesture is off.
    std::map<G, std::optional<A>> expected;
};

class GestureLoading : public ::testing::TestWithParam<GestureLoadCase> {};

TEST_P(GestureLoading, KeepsAllowedBindingsAndFillsDefaults) {
    const auto& c = GetParam();
    SettingsWorld world;
    if (c.stored) world.defaults.set("mouseGestureBindings", dataFromString(*c.stored));
    EXPECT_EQ(world.start().mouseGestureBindings(), (GestureBindings(c.expected.begin(), c.expected.end())));
}

const std::map<G, std::optional<A>> kDefaultGestures = {{G::doubleLeftClick, A::centerWindow},
                                                        {G::doubleRightClick, A::maximizeRestore},
                                                        {G::leftRightCombo, A::almostMaximize}};

// Assigns nothing rather than erasing the entry: a gesture switched off stays in the map, while a
// missing one would be filled with its default.
std::map<G, std::optional<A>> gestures(G g, std::optional<A> a) {
    auto m = kDefaultGestures;
    m[g] = a;
    return m;
}

// Bad values end in different ways. A known action of a category that gestures may not use, such
// as tabNext, falls back to the default. An unknown action name, such as "beamUp", switches the
// gesture off. A value that is neither text nor null loses its entry, and the default fills the
// gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, GestureLoading,
    ::testing::Values(
        GestureLoadCase{"absent", std::nullopt, kDefaultGestures},
        GestureLoadCase{"nullIsOff", R"({"doubleLeftClick":null})", gestures(G::doubleLeftClick, std::nullopt)},
        GestureLoadCase{"tabActionFallsBack", R"({"doubleRightClick":"tabNext"})", kDefaultGestures},
        GestureLoadCase{"layoutActionFallsBack", R"({"doubleRightClick":"layoutAuto"})", kDefaultGestures},
        GestureLoadCase{"tilingKept", R"({"doubleRightClick":"tileLeft"})", gestures(G::doubleRightClick, A::tileLeft)},
        GestureLoadCase{"displayKept", R"({"leftRightCombo":"moveToNextDisplay"})",
                        gestures(G::leftRightCombo, A::moveToNextDisplay)},
        GestureLoadCase{"unknownActionIsOff", R"({"doubleRightClick":"beamUp"})",
                        gestures(G::doubleRightClick, std::nullopt)},
        GestureLoadCase{"unknownGestureIgnored", R"({"tripleClick":"tileLeft"})", kDefaultGestures},
        GestureLoadCase{"numberDropsItsEntryAlone", R"({"doubleLeftClick":null,"doubleRightClick":5})",
                        gestures(G::doubleLeftClick, std::nullopt)},
        GestureLoadCase{"objectDropsItsEntryAlone", R"({"doubleRightClick":{"a":1},"leftRightCombo":"tileRight"})",
                        gestures(G::leftRightCombo, A::tileRight)},
        GestureLoadCase{"notJson", "gestures", kDefaultGestures}),
    [](const ::testing::TestParamInfo<GestureLoadCase>& info) { return info.param.label; });

TEST(ShortcutChanges, ChangingOneEntryIsOneAssignment) {
    SettingsWorld world;
    auto& s = world.start();
    s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    s.setKeyboardShortcut(A::centerWindow, std::nullopt);
    // Each of the two setter calls is one report, and it goes to the shortcuts callback, not the
    // settings one.
    EXPECT_EQ(world.shortcutsChanged, 2);
    EXPECT_EQ(world.settingsChanged, 0);
    const auto stored = storedJson(world.defaults, "keyboardShortcuts");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->at("tabNext"), json::parse(R"({"keyCode":48,"carbonModifiers":4096})"));
    EXPECT_FALSE(stored->contains("centerWindow"));
    // The removed default is back after a restart.
    EXPECT_EQ(world.start().keyboardShortcuts().at(A::centerWindow), (KeyCombo{13, 0x1800}));
}

TEST(ShortcutChanges, AnUnreadableStoredMapIsLoggedAndCopiedAsideBeforeTheFirstWrite) {
    SettingsWorld world;
    // One entry of the wrong shape: the stored map is kept whole for the user, though only that entry is lost.
    const std::string stored = R"({"tileLeft":{"keyCode":123,"carbonModifiers":6144},"tabNext":{"keyCode":"x"}})";
    world.defaults.set("keyboardShortcuts", dataFromString(stored));
    testing::LogCapture log;
    auto& s = world.start();
    // tileLeft holds its own default here, as 6144 is 0x1800, and tabNext has no default, so what
    // remains after dropping the bad entry equals the defaults.
    EXPECT_EQ(s.keyboardShortcuts(), AppSettings::defaultKeyboardShortcuts());
    EXPECT_EQ(log.count("settings", LogLevel::Error), 1u) << "the loss is told";
    EXPECT_EQ(world.defaults.data("keyboardShortcuts"), dataFromString(stored)) << "loading writes nothing";
    EXPECT_FALSE(world.defaults.hasObject("keyboardShortcuts.corrupt-backup"));

    s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    // The copy holds the old stored bytes, readable entries included, so it has to be taken before
    // the new map replaces them.
    EXPECT_EQ(world.defaults.data("keyboardShortcuts.corrupt-backup"), dataFromString(stored));
    EXPECT_EQ(storedJson(world.defaults, "keyboardShortcuts")->at("tabNext"),
              json::parse(R"({"keyCode":48,"carbonModifiers":4096})"));
    // One error comes from loading and one more by the time of the first write.
    EXPECT_EQ(log.count("settings", LogLevel::Error), 2u);

    // The next change has nothing left to keep, and a second unreadable map does not replace the first copy.
    s.setKeyboardShortcut(A::tabNext, std::nullopt);
    // Written past the running model, so the new bad value is met at the next start() and copied
    // at the change after it. The first backup key is taken, hence the one ending in ".2".
    world.defaults.set("keyboardShortcuts", dataFromString("[1]"));
    world.start().setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    EXPECT_EQ(world.defaults.data("keyboardShortcuts.corrupt-backup"), dataFromString(stored));
    EXPECT_EQ(world.defaults.data("keyboardShortcuts.corrupt-backup.2"), dataFromString("[1]"));
}

TEST(ShortcutEntries, AnEntryThatCannotBeReadCostsOnlyItself) {
    struct Case {
        const char* label;
        const char* stored;
        std::map<A, KeyCombo> expected;  // entries that differ from the defaults, or are absent from them
        std::vector<A> absent;
    };
    const KeyCombo ctrlOptH{4, 0x1800}, ctrlOptJ{38, 0x1800};
    // What a bad entry turns into depends on its action: tileRight gets its default {124, 0x1800}
    // back, while tabNext has none and ends up absent. Readable neighbours keep the user's values,
    // so tileLeft stays {4, 0x1800}.
    const Case cases[] = {
        {"aKeyCodeThatIsText",
         R"({"tileLeft":{"keyCode":4,"carbonModifiers":6144},"centerWindow":{"keyCode":38,"carbonModifiers":6144},)"
         R"("tileRight":{"keyCode":"x","carbonModifiers":6144}})",
         {{A::tileLeft, ctrlOptH}, {A::centerWindow, ctrlOptJ}, {A::tileRight, KeyCombo{124, 0x1800}}},
         {}},
        {"aMissingModifierMask",
         R"({"tabNext":{"keyCode":48},"tabPrev":{"keyCode":48,"carbonModifiers":4608}})",
         {{A::tabPrev, KeyCombo{48, 0x1200}}},
         {A::tabNext}},
        {"anEntryThatIsNoObject",
         R"({"centerWindow":[38,6144],"tileLeft":{"keyCode":4,"carbonModifiers":6144}})",
         {{A::tileLeft, ctrlOptH}, {A::centerWindow, KeyCombo{13, 0x1800}}},
         {}},
        {"aNegativeKeyCode",
         R"({"tabNext":{"keyCode":-1,"carbonModifiers":4096},"centerWindow":{"keyCode":38,"carbonModifiers":6144}})",
         {{A::centerWindow, ctrlOptJ}},
         {A::tabNext}},
    };
    for (const Case& c : cases) {
        SettingsWorld world;
        world.defaults.set("keyboardShortcuts", dataFromString(c.stored));
        auto& s = world.start();
        ShortcutMap expected = AppSettings::defaultKeyboardShortcuts();
        for (const auto& [action, combo] : c.expected) expected[action] = combo;
        // Erasing an action that the defaults do not hold does nothing, so listing tabNext as
        // absent is harmless and states the expectation.
        for (A action : c.absent) expected.erase(action);
        EXPECT_EQ(s.keyboardShortcuts(), expected) << c.label;
        // The stored value is still kept aside whole before the first write replaces it.
        s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
        EXPECT_EQ(world.defaults.data("keyboardShortcuts.corrupt-backup"), dataFromString(c.stored)) << c.label;
    }
}

TEST(Resets, ShortcutDefaultsKeepLayoutKeysAndResetTheRest) {
    SettingsWorld world;
    auto& s = world.start();
    // Shortcuts of the layout category belong to the picker's reset, so this key and the changed
    // one of showLayoutPicker survive here. tabNext has no default and is removed, and tileLeft
    // returns to its default.
    s.setKeyboardShortcut(A::layoutFourGrid, KeyCombo{21, 0x1800});
    s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    s.setKeyboardShortcut(A::tileLeft, KeyCombo{4, 0x100});
    s.setKeyboardShortcut(A::showLayoutPicker, KeyCombo{38, 0x100});
    s.setMouseGestureBindings({{G::doubleLeftClick, std::nullopt}});
    s.setTabBarPosition(TabBarPosition::left);
    s.setTabBarThickness(40);
    s.setTrackpadThrowToZoneTriggerMode(TrackpadTriggerMode::click);
    s.setTileSizeCyclingEnabled(false);
    // The set-up above fires callbacks as well; clearing the counters leaves those of the reset
    // alone.
    world.settingsChanged = world.shortcutsChanged = 0;

    s.resetShortcutDefaults();
    const auto& map = s.keyboardShortcuts();
    EXPECT_EQ(map.at(A::layoutFourGrid), (KeyCombo{21, 0x1800}));
    EXPECT_EQ(map.count(A::tabNext), 0u);
    EXPECT_EQ(map.at(A::tileLeft), (KeyCombo{123, 0x1800}));
    EXPECT_EQ(map.at(A::showLayoutPicker), (KeyCombo{38, 0x100}));  // a layout-category action
    EXPECT_EQ(s.mouseGestureBindings(), (GestureBindings(kDefaultGestures.begin(), kDefaultGestures.end())));
    EXPECT_EQ(s.tabBarPosition(), TabBarPosition::top);
    EXPECT_EQ(s.tabBarThickness(), 28);
    EXPECT_EQ(s.trackpadThrowToZoneTriggerMode(), TrackpadTriggerMode::tap);
    EXPECT_TRUE(s.tileSizeCyclingEnabled());
    // Several entries change, but the map is replaced in one assignment and reported once.
    EXPECT_EQ(world.shortcutsChanged, 1);
    EXPECT_EQ(world.settingsChanged, 11);  // gestures and ten options; tile cycling is silent
}

TEST(Resets, LayoutPickerDefaults) {
    SettingsWorld world;
    auto& s = world.start();
    s.setKeyboardShortcut(A::layoutFourGrid, KeyCombo{21, 0x1800});
    s.setKeyboardShortcut(A::showLayoutPicker, KeyCombo{38, 0x100});
    s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    s.setLayoutPickerModifierKeys({ModifierKey::command});
    s.setLayoutPickerEnabled(false);
    world.settingsChanged = world.shortcutsChanged = 0;

    // The counterpart of resetShortcutDefaults(): layout shortcuts go back to their defaults,
    // which removes layoutFourGrid, while tabNext, outside the layout category, keeps the user's
    // key.
    s.resetLayoutPickerDefaults();
    EXPECT_EQ(s.keyboardShortcuts().count(A::layoutFourGrid), 0u);
    EXPECT_EQ(s.keyboardShortcuts().at(A::showLayoutPicker), (KeyCombo{37, 0x1800}));
    EXPECT_EQ(s.keyboardShortcuts().at(A::tabNext), (KeyCombo{48, 0x1000}));
    std::vector<FavoriteLayoutRef> nine;
    for (WindowLayout l : AppSettings::defaultFavoriteLayouts()) nine.push_back(FavoriteLayoutRef::builtin(l));
    EXPECT_EQ(s.unifiedFavorites(), nine);  // without the automatic entry until the next start
    EXPECT_EQ(s.layoutPickerModifierKeys(), (std::set<ModifierKey>{ModifierKey::control, ModifierKey::option}));
    EXPECT_TRUE(s.layoutPickerEnabled());
    EXPECT_EQ(world.shortcutsChanged, 1);
    EXPECT_EQ(world.settingsChanged, 5);
    // The next start puts the automatic entry first and drops the last default.
    const auto& restarted = world.start().unifiedFavorites();
    EXPECT_EQ(restarted.front(), FavoriteLayoutRef::automatic());
    EXPECT_EQ(restarted.back(), FavoriteLayoutRef::builtin(WindowLayout::twoThirdsLeft));
}

TEST(Resets, FullResetToDefaults) {
    SettingsWorld world;
    auto& s = world.start();
    s.setSelectedModifierKeys({ModifierKey::command});
    s.setWindowGapsEnabled(true);
    s.setOuterGap(15);
    s.setAlmostMaximizeWidthPercent(0.5);
    s.setTrackpadSwipeDownAction(std::nullopt);
    s.setTrackpadFourFingerSwipeDownAction(A::hideApp);
    s.setExcludedTabActions({});
    s.setKeyboardShortcut(A::tabNext, KeyCombo{48, 0x1000});
    s.setKeyboardShortcut(A::layoutNineGrid, KeyCombo{25, 0x1800});
    s.setIsEnabled(false);
    s.setAppearanceMode(AppearanceMode::dark);
    s.setBlacklistedBundleIDs({"com.keep"});
    s.setMouseGesturesSectionExpanded(true);
    world.settingsChanged = world.shortcutsChanged = 0;

    s.resetToDefaults();
    // The mark is removed, but the options themselves are written out with their default values,
    // so the store holds an explicit 0.0 and false after the reset.
    EXPECT_FALSE(world.defaults.hasObject("outerGapUserTouched"));
    EXPECT_EQ(world.defaults.object("outerGap"), DefaultsValue(0.0));
    EXPECT_EQ(world.defaults.object("windowGapsEnabled"), DefaultsValue(false));
    EXPECT_EQ(storedJson(world.defaults, "keyboardShortcuts"),
              shortcutsToJson(AppSettings::defaultKeyboardShortcuts()));
    EXPECT_EQ(s.keyboardShortcuts(), AppSettings::defaultKeyboardShortcuts());
    EXPECT_EQ(s.selectedModifierKeys(), (std::set<ModifierKey>{ModifierKey::option}));
    EXPECT_EQ(s.almostMaximizeWidthPercent(), 0.8);
    EXPECT_EQ(s.trackpadSwipeDownAction(), A::minimizeWindow);
    EXPECT_FALSE(s.trackpadFourFingerSwipeDownAction().has_value());
    EXPECT_EQ(s.excludedTabActions(), (std::vector<std::string>{"almostMaximize"}));
    EXPECT_EQ(s.innerGap(), 0);
    // Left alone by the reset.
    EXPECT_FALSE(s.isEnabled());
    EXPECT_EQ(s.appearanceMode(), AppearanceMode::dark);
    EXPECT_TRUE(s.isBlacklisted("com.keep"));
    EXPECT_TRUE(s.mouseGesturesSectionExpanded());
    // One call each from the shortcut reset and the picker reset, which run as part of this one,
    // and one more from the full reset itself.
    EXPECT_EQ(world.shortcutsChanged, 3);
    // Two modifier sets, coupling, three gap options, two swipes, the exclusions, eleven from the shortcut
    // reset and five from the picker reset.
    EXPECT_EQ(world.settingsChanged, 25);
}

TEST(Resets, GestureBindings) {
    SettingsWorld world;
    auto& s = world.start();
    s.setMouseGestureBindings({});
    s.resetMouseGestureBindings();
    EXPECT_EQ(s.mouseGestureBindings(), AppSettings::defaultMouseGestureBindings());
    EXPECT_EQ(
        storedJson(world.defaults, "mouseGestureBindings"),
        json::parse(
            R"({"doubleLeftClick":"centerWindow","doubleRightClick":"maximizeRestore","leftRightCombo":"almostMaximize"})"));
    // One report for the setter and one for the reset.
    EXPECT_EQ(world.settingsChanged, 2);
}

}  // namespace
}  // namespace qv
