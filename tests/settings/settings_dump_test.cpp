/*
 * Checks that the settings can be written out as one JSON object and that single options can be
 * assigned by their stored key. An assignment goes through the model, which may repair the value
 * or fill in related ones, so the outcome is checked in the dump, in the store and in the callback
 * counters of SettingsWorld. The legacy-key cases also start the settings a second time on the
 * same store, to compare the assignment with a restart.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_dump.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::SettingsWorld;

TEST(SettingsDump, EveryPersistedOptionUnderItsKey) {
    SettingsWorld world;
    auto& s = world.start();
    s.setLayoutPickerModifierKeys({ModifierKey::shift, ModifierKey::command, ModifierKey::control});
    s.setTrackpadFourFingerSwipeDownAction(ShortcutAction::hideApp);
    const json dump = dumpSettings(s);
    // A new persisted option has to raise this count.
    EXPECT_EQ(dump.size(), 43u);
    EXPECT_FALSE(dump.contains("launchAtLogin"));
    EXPECT_EQ(dump.at("layoutPickerModifierKeys"), json({"command", "control", "shift"}));  // sorted names
    EXPECT_EQ(dump.at("trackpadFourFingerSwipeDownAction"), "hideApp");
    EXPECT_TRUE(dump.at("keyboardShortcuts").is_object());
    // Each stored key holds what the dump shows for it.
    for (const auto& key : world.defaults.keys()) {
        if (key == "outerGapUserTouched") continue;
        const auto stored = world.defaults.object(key)->toPlainJson();
        if (key == "layoutPickerModifierKeys") {
            // Only the number of names is checked, which leaves open the order in which the set is
            // stored; the dump sorts the names.
            EXPECT_EQ(stored.size(), 3u);
        } else {
            EXPECT_EQ(stored, dump.at(key)) << key;
        }
    }
}

struct RawAssignCase {
    const char* key;
    json value;
    json expected;  // the dump's value afterwards
    // Calls expected from one assignment. Some options report nothing, such as snapToEdgesEnabled
    // with 0 and 0, and shortcuts use a callback separate from the settings one.
    int settingsCallbacks, shortcutsCallbacks;
};

// Found by GoogleTest through the type's namespace; it gives readable failure text in place of a
// byte dump.
void PrintTo(const RawAssignCase& c, std::ostream* os) { *os << c.key << " = " << c.value.dump(); }

class RawAssignment : public ::testing::TestWithParam<RawAssignCase> {};

TEST_P(RawAssignment, GoesThroughTheModel) {
    const auto& c = GetParam();
    SettingsWorld world;
    auto& s = world.start();
    ASSERT_TRUE(assignSetting(s, c.key, c.value));
    EXPECT_EQ(dumpSettings(s).at(c.key), c.expected);
    EXPECT_EQ(world.settingsChanged, c.settingsCallbacks);
    EXPECT_EQ(world.shortcutsChanged, c.shortcutsCallbacks);
    // The key is expected in the store even when the value was repaired, as with "Dark", which
    // becomes "system".
    EXPECT_TRUE(world.defaults.hasObject(c.key));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawAssignment,
    ::testing::Values(
        RawAssignCase{"isEnabled", false, false, 1, 0}, RawAssignCase{"snapToEdgesEnabled", false, false, 0, 0},
        RawAssignCase{"innerGap", 10, 10.0, 1, 0},
        RawAssignCase{"windowGapsEnabled", true, true, 3, 0},  // the gap rule fills in both gaps
        RawAssignCase{"appearanceMode", "Dark", "system", 1, 0},
        RawAssignCase{"selectedModifierKeys", json({"command", "hyper"}), json({"command"}), 1, 0},
        RawAssignCase{"trackpadSwipeDownAction", "", "", 1, 0}, RawAssignCase{"tabBarPosition", "left", "left", 1, 0},
        RawAssignCase{"excludedTabActions", json::array(), json::array(), 1, 0},
        RawAssignCase{"keyboardShortcuts", json::parse(R"({"tabNext": {"keyCode": 48, "carbonModifiers": 0}})"),
                      // The bare key has no default to fall back to and is dropped.
                      shortcutsToJson(AppSettings::defaultKeyboardShortcuts()), 0, 1},
        RawAssignCase{
            "mouseGestureBindings", json::parse(R"({"doubleLeftClick": null})"),
            json::parse(
                R"({"doubleLeftClick": null, "doubleRightClick": "maximizeRestore", "leftRightCombo": "almostMaximize"})"),
            1, 0},
        RawAssignCase{"unifiedFavorites.v1", json::parse(R"([{"kind": "builtin", "value": "nineGrid"}])"),
                      json::parse(R"([{"kind": "auto", "value": "auto"}, {"kind": "builtin", "value": "nineGrid"}])"),
                      1, 0},
        RawAssignCase{"coupledResizePreviewEnabled", false, false, 1, 0}));

// A value is read as the next start would read it from the store, legacy keys and all.
TEST(RawAssignmentKeys, AValueIsReadAgainstTheProgramsStoreWithItsLegacyKeys) {
    struct Case {
        const char* legacyKey;
        DefaultsValue legacyValue;
        const char* key;
        json expected;
    };
    for (const Case& c : {
             Case{"trackpadMinimizeSwipeEnabled", DefaultsValue(false), "trackpadSwipeDownAction", ""},
             Case{"favoriteLayouts", DefaultsValue(std::vector<std::string>{"nineGrid"}), "unifiedFavorites.v1",
                  json::parse(R"([{"kind": "auto", "value": "auto"}, {"kind": "builtin", "value": "nineGrid"}])")},
         }) {
        SettingsWorld world;
        auto& s = world.start();
        // Set after start(), so the model has not seen it yet. The null assigned next gives no
        // value of its own, and the reading falls back to the legacy key: a stored false turns the
        // swipe-down action into "", which is off.
        world.defaults.set(c.legacyKey, c.legacyValue);
        ASSERT_TRUE(assignSetting(s, c.key, nullptr));
        EXPECT_EQ(dumpSettings(s).at(c.key), c.expected) << c.key;
        // And the same as a restart reads it.
        EXPECT_EQ(dumpSettings(world.start()).at(c.key), c.expected) << c.key;
    }
}

TEST(RawAssignmentKeys, UnknownKeysChangeNothing) {
    SettingsWorld world;
    auto& s = world.start();
    // These include a legacy key and a key the settings keep in the store without offering it as
    // an option.
    for (const char* key : {"launchAtLogin", "outerGapUserTouched", "trackpadMinimizeSwipeEnabled", "appLanguage", ""})
        EXPECT_FALSE(assignSetting(s, key, true)) << key;
    // Zero writes also shows that start() on an empty store saves nothing.
    EXPECT_EQ(world.defaults.totalWrites(), 0);
}

TEST(RawAssignmentKeys, DataValuedKeys) {
    for (const char* key :
         {"keyboardShortcuts", "mouseGestureBindings", "unifiedFavorites.v1", "customLayouts.v1", "workspaces.v1"})
        EXPECT_TRUE(isDataValuedSettingKey(key)) << key;
    // Keys are matched whole: the backup key of the custom layouts begins with a data-valued key
    // but is not one itself.
    for (const char* key : {"selectedModifierKeys", "favoriteLayouts", "customLayouts.v1.corrupt-backup", "isEnabled"})
        EXPECT_FALSE(isDataValuedSettingKey(key)) << key;
}

}  // namespace
}  // namespace qv
