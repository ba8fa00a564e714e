/*
 * Runs the custom layout store over in-memory user defaults with a clock the tests set by hand.
 * Edits such as add, update, setHotkey, duplicate and deleteLayout change the list, save it as
 * JSON under one defaults key and call onChanged, followed by onHotkeysChanged when a hot key is
 * affected. setAll replaces the list in memory without saving or calling back. The later tests
 * cover loading and saving that fail: unreadable data gives an empty list and is copied to a
 * backup key before the first save overwrites it. Building a second store over the same defaults
 * stands for a restart.
 */
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "layouts/custom_layout_store.h"
#include "settings/app_settings.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::LogCapture;
using testing::ObservationLog;
using testing::SettingsWorld;
using testing::storeJson;

// Dates 10 and 20 lie far from the test clock, which starts at 5000, so a store that stamps a
// layout is easy to tell from one that leaves it alone. The id is random, so two layouts of the
// same name stay distinct.
CustomLayout layoutNamed(const std::string& name, std::optional<KeyCombo> hotkey = std::nullopt) {
    return CustomLayout{Uuid::random(), name,    {Rect(0, 0, 0.5, 1), Rect(0.5, 0, 0.5, 1)}, false, hotkey,
                        Date{10},       Date{20}};
}

// Collects the store's callbacks in calls, in the order they arrive, so tests can check sequence
// as well as count. The clock callback reads now at each call, so assigning now changes the next
// time stamp. defaults is declared before store and therefore outlives it.
class CustomLayoutStoreTest : public ::testing::Test {
protected:
    void SetUp() override { makeStore(); }
    // Keeps defaults, so the new store loads whatever the previous one or the test wrote there.
    // The callbacks are attached after construction, so loading cannot add to calls. Earlier
    // entries in calls are kept.
    void makeStore() {
        store = std::make_unique<CustomLayoutStore>(defaults, [this] { return now; });
        store->onChanged = [this] { calls.push_back("changed"); };
        store->onHotkeysChanged = [this] { calls.push_back("hotkeys"); };
    }
    // Reads the saved value directly from defaults, past the store, to show what was really
    // written.
    std::optional<json> stored() const { return testing::storedJson(defaults, CustomLayoutStore::kDefaultsKey); }

    InMemoryUserDefaults defaults;
    double now = 5000;
    std::unique_ptr<CustomLayoutStore> store;
    std::vector<std::string> calls;
};

TEST_F(CustomLayoutStoreTest, DefaultNames) {
    struct Case {
        std::vector<std::string> names;
        const char* expected;
    };
    // The expected number is one more than the larger of the list length and the highest number
    // already in a default name. For "Custom Layout 3" and "x" that is max(2, 3) + 1 = 4; for
    // "Left" and "Right" it is max(2, 0) + 1 = 3.
    for (const Case& c :
         {Case{{}, "Custom Layout 1"}, Case{{"Custom Layout 3", "Custom Layout 4"}, "Custom Layout 5"},
          Case{{"Left", "Right"}, "Custom Layout 3"}, Case{{"Grid"}, "Custom Layout 2"},
          Case{{"Custom Layout 1", "Custom Layout 2", "Custom Layout 3"}, "Custom Layout 4"},
          Case{{"Custom Layout 2", "x"}, "Custom Layout 3"}, Case{{"Custom Layout 3", "x"}, "Custom Layout 4"}}) {
        std::vector<CustomLayout> list;
        for (const auto& n : c.names) list.push_back(layoutNamed(n));
        store->setAll(list);
        EXPECT_EQ(store->nextDefaultName(), c.expected);
    }
}

TEST_F(CustomLayoutStoreTest, AddSavesAndReportsAHotkeyOnlyWhenThereIsOne) {
    const auto plain = layoutNamed("Plain");
    store->add(plain);
    EXPECT_EQ(calls, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(store->all(), std::vector<CustomLayout>{plain});  // dates unchanged
    // A layout that brings a hot key gives two calls, the general change first, then the hot keys.
    store->add(layoutNamed("Keyed", KeyCombo{18, 0x1800}));
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "changed", "hotkeys"}));
    ASSERT_TRUE(stored().has_value());
    // The list is saved by add itself; no separate save call is needed.
    EXPECT_EQ(stored()->size(), 2u);
    // A new store reads back the same list.
    makeStore();
    EXPECT_EQ(store->all().size(), 2u);
    // Equality includes id, slots and dates, so the whole layout has to survive the trip through
    // JSON.
    EXPECT_EQ(store->all().front(), plain);
}

TEST_F(CustomLayoutStoreTest, UpdateStampsTheTimeAndReportsHotkeyChanges) {
    const auto layout = layoutNamed("Grid", KeyCombo{18, 0x1800});
    store->add(layout);
    calls.clear();

    auto edited = layout;
    edited.name = "Grid 2";
    // The caller's createdAt is taken over as given, while updatedAt is replaced with the clock's
    // 6000.
    edited.createdAt = Date{1};
    now = 6000;
    store->update(edited);
    // The layout has a hot key but the edit left it alone, so hotkeys is not reported.
    EXPECT_EQ(calls, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(store->layout(layout.id)->name, "Grid 2");
    EXPECT_EQ(store->layout(layout.id)->updatedAt, Date{6000});
    EXPECT_EQ(store->layout(layout.id)->createdAt, Date{1});

    edited.hotkey = KeyCombo{19, 0x1800};
    store->update(edited);
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "changed", "hotkeys"}));
    edited.hotkey.reset();
    store->update(edited);
    EXPECT_EQ(calls.back(), "hotkeys");
}

TEST_F(CustomLayoutStoreTest, UpdatingAnUnknownLayoutAddsItUnchanged) {
    const auto layout = layoutNamed("New");
    store->update(layout);
    EXPECT_EQ(store->all(), std::vector<CustomLayout>{layout});
    // The date stays 20 instead of becoming 5000: an unknown id takes the same path as add, which
    // does not stamp.
    EXPECT_EQ(store->all().front().updatedAt, Date{20});
    EXPECT_EQ(calls, (std::vector<std::string>{"changed"}));
}

TEST_F(CustomLayoutStoreTest, SetHotkey) {
    const auto layout = layoutNamed("Grid");
    store->add(layout);
    calls.clear();
    ObservationLog observed;
    observed.attach(store->observation());
    // The baseline is taken after add, which has already written once, so a no-op below must leave
    // the count exactly here.
    const int writes = defaults.totalWrites();

    store->setHotkey(std::nullopt, layout.id);             // clearing an absent hot key
    store->setHotkey(KeyCombo{1, 0x100}, Uuid::random());  // no such layout
    EXPECT_EQ(defaults.totalWrites(), writes);
    EXPECT_TRUE(calls.empty());

    now = 7000;
    store->setHotkey(KeyCombo{1, 0x100}, layout.id);
    EXPECT_EQ(store->layout(layout.id)->hotkey, (KeyCombo{1, 0x100}));
    EXPECT_EQ(store->layout(layout.id)->updatedAt, Date{7000});
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "hotkeys"}));
    // One setHotkey announces two separate changes of the list. The log was attached before the
    // two no-op calls, so this also shows that they announced nothing.
    EXPECT_EQ(observed.events, (std::vector<std::string>{"all:will", "all:did", "all:will", "all:did"}));

    store->setHotkey(KeyCombo{1, 0x100}, layout.id);  // the same hot key again
    // Still the two calls from the first assignment: an equal hot key is not treated as a change.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(CustomLayoutStoreTest, HotkeyLookup) {
    const KeyCombo combo{18, 0x1800};
    const auto first = layoutNamed("First", combo), second = layoutNamed("Second", combo),
               other = layoutNamed("Other", KeyCombo{18, 0x1900});
    // The list order decides between layouts with the same combination. other stands first but has
    // different modifiers, so first is found, and second once first is excluded.
    store->setAll({other, first, second});
    EXPECT_EQ(store->layoutUsingHotkey(combo, std::nullopt), first.id);
    EXPECT_EQ(store->layoutUsingHotkey(combo, first.id), second.id);
    store->setAll({first});
    EXPECT_FALSE(store->layoutUsingHotkey(combo, first.id).has_value());
    // 0x1000 is one of the bits in 0x1800, yet nothing matches: modifiers are compared as a whole,
    // not as a subset.
    EXPECT_FALSE(store->layoutUsingHotkey(KeyCombo{18, 0x1000}, std::nullopt).has_value());
}

TEST_F(CustomLayoutStoreTest, Duplicate) {
    const auto grid = layoutNamed("Grid", KeyCombo{18, 0x1800});
    store->add(grid);
    calls.clear();
    now = 8000;
    const auto copy = store->duplicate(grid.id);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->name, "Grid Copy");
    EXPECT_NE(copy->id, grid.id);
    EXPECT_EQ(copy->slots, grid.slots);
    EXPECT_FALSE(copy->isFavorite);
    // The copy leaves the hot key behind, so two layouts do not compete for it, and for the same
    // reason the calls below hold no "hotkeys".
    EXPECT_FALSE(copy->hotkey.has_value());
    EXPECT_EQ(copy->createdAt, Date{8000});
    EXPECT_EQ(copy->updatedAt, Date{8000});
    EXPECT_EQ(calls, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(store->duplicate(grid.id)->name, "Grid Copy");  // the suffix is not numbered
    EXPECT_EQ(store->duplicate(copy->id)->name, "Grid Copy Copy");
    EXPECT_FALSE(store->duplicate(Uuid::random()).has_value());
    // The original, two copies of it and a copy of the copy. The unknown id added nothing.
    EXPECT_EQ(store->all().size(), 4u);
}

TEST_F(CustomLayoutStoreTest, AssigningTheListNotifiesOnlyOnChangeAndNeverSaves) {
    ObservationLog observed;
    observed.attach(store->observation());
    const auto layout = layoutNamed("A");
    store->setAll({layout});
    store->setAll({layout});
    // The first assignment gives one will and did pair; the second is equal to the current list
    // and gives none.
    EXPECT_EQ(observed.events.size(), 2u);
    EXPECT_TRUE(calls.empty());
    // Assigning is not persistent by itself, so a list set this way is lost on restart unless a
    // later edit saves it.
    EXPECT_EQ(defaults.totalWrites(), 0);
}

TEST(CustomLayoutStoreDelete, RemovesTheLayoutAndReportsItBeforeTheChange) {
    SettingsWorld world;
    auto& store = world.startStore();
    std::vector<std::string> calls;
    store.onChanged = [&] { calls.push_back("changed"); };
    store.onHotkeysChanged = [&] { calls.push_back("hotkeys"); };
    store.onLayoutDeleted = [&](const Uuid& id) { calls.push_back("deleted " + id.uuidString()); };
    auto keyed = layoutNamed("Keyed", KeyCombo{18, 0x1800});
    keyed.isFavorite = true;
    const auto plain = layoutNamed("Plain");
    store.add(keyed);
    store.add(plain);
    calls.clear();

    store.deleteLayout(plain.id);
    // The deletion is reported by id before the general change, so a listener can drop its
    // references to the layout first. plain has no hot key, so nothing follows.
    EXPECT_EQ(calls, (std::vector<std::string>{"deleted " + plain.id.uuidString(), "changed"}));
    store.deleteLayout(keyed.id);
    EXPECT_EQ(calls, (std::vector<std::string>{"deleted " + plain.id.uuidString(), "changed",
                                               "deleted " + keyed.id.uuidString(), "changed", "hotkeys"}));
    EXPECT_TRUE(store.all().empty());
    EXPECT_FALSE(store.containsLayout(keyed.id));
    // An unknown id is ignored without any callback, which keeps the count at 5.
    store.deleteLayout(keyed.id);  // already gone
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(CustomLayoutStoreTest, UnreadableDataLoadsAsAnEmptyListAndIsLogged) {
    json record = customLayoutToJson(layoutNamed("A"));
    // One record lacking a required key spoils the whole list: the valid layout B beside it is not
    // loaded either.
    record.erase("isFavorite");
    storeJson(defaults, CustomLayoutStore::kDefaultsKey, json::array({customLayoutToJson(layoutNamed("B")), record}));
    // Capturing has to begin before makeStore, because the error is logged while the store is
    // being built.
    LogCapture log;
    makeStore();
    EXPECT_TRUE(store->all().empty());
    ASSERT_EQ(log.sink().records().size(), 1u);
    EXPECT_EQ(log.sink().records()[0].category, "app");
    EXPECT_EQ(log.sink().records()[0].level, LogLevel::Error);
    // rfind with position 0 matches at the start alone, so this checks the message's prefix and
    // leaves the details after it open.
    EXPECT_EQ(log.sink().records()[0].message.rfind("Failed to load custom layouts: ", 0), 0u);
    EXPECT_EQ(defaults.writeCount(CustomLayoutStore::kDefaultsKey), 1);  // only the test's own write
}

TEST_F(CustomLayoutStoreTest, UnreadableDataIsSetAsideBeforeTheFirstSave) {
    // Well-formed JSON that is not a layout, so decoding fails after parsing has succeeded.
    const Data unreadable = dataFromString(R"([{"id": "not a layout"}])");
    defaults.set(CustomLayoutStore::kDefaultsKey, unreadable);
    {
        // Swallows the loading error, so that log below counts just the message about the backup.
        LogCapture quiet;
        makeStore();
    }
    EXPECT_FALSE(defaults.hasObject(CustomLayoutStore::kCorruptBackupKey));  // loading writes nothing

    LogCapture log;
    store->add(layoutNamed("Fresh"));
    // The backup holds the original bytes, not a re-encoded form, so it must be taken before the
    // save replaces them.
    EXPECT_EQ(defaults.data(CustomLayoutStore::kCorruptBackupKey), unreadable);
    EXPECT_EQ(stored()->size(), 1u);
    ASSERT_EQ(log.count("app", LogLevel::Error), 1u);
    EXPECT_NE(log.sink().records()[0].message.find("customLayouts.v1.corrupt-backup"), std::string::npos);

    // Only once: later saves leave the preserved data alone.
    defaults.set(CustomLayoutStore::kCorruptBackupKey, dataFromString("kept"));
    // The stored data has been readable since the previous save, so this one has nothing to set
    // aside. The changed backup would reveal another copy.
    store->add(layoutNamed("Second"));
    EXPECT_EQ(defaults.data(CustomLayoutStore::kCorruptBackupKey), dataFromString("kept"));
}

TEST_F(CustomLayoutStoreTest, ASecondDifferentCorruptionKeepsTheFirstBackupAndTakesTheNextKey) {
    const std::string backup = CustomLayoutStore::kCorruptBackupKey;
    const Data first = dataFromString(R"([{"id": "first"}])");
    const Data second = dataFromString(R"([{"id": "second"}])");
    // Stands for a backup left by an earlier failure. Its bytes differ from the new ones, so it
    // may not be overwritten.
    defaults.set(backup, first);
    defaults.set(CustomLayoutStore::kDefaultsKey, second);
    {
        LogCapture quiet;
        makeStore();
    }
    LogCapture log;
    store->add(layoutNamed("Fresh"));
    EXPECT_EQ(defaults.data(backup), first);
    // With the plain key occupied, numbering goes on at 2.
    EXPECT_EQ(defaults.data(backup + ".2"), second);
    ASSERT_EQ(log.count("app", LogLevel::Error), 1u);
    EXPECT_NE(log.sink().records()[0].message.find(backup + ".2"), std::string::npos);

    // The same bytes corrupt again: the copy that holds them is reused, no third key appears.
    defaults.set(CustomLayoutStore::kDefaultsKey, second);
    {
        LogCapture quiet;
        makeStore();
        store->add(layoutNamed("Again"));
    }
    EXPECT_FALSE(defaults.hasObject(backup + ".3"));
}

TEST_F(CustomLayoutStoreTest, ReadableDataNeedsNoBackup) {
    store->add(layoutNamed("A"));
    // This store loaded its data successfully, so the next save may overwrite it without a copy.
    makeStore();
    store->add(layoutNamed("B"));
    EXPECT_FALSE(defaults.hasObject(CustomLayoutStore::kCorruptBackupKey));
    EXPECT_EQ(store->all().size(), 2u);
}

TEST_F(CustomLayoutStoreTest, NoStoredDataOrDataOfAnotherTypeLeavesTheListAlone) {
    // A string where data is expected counts as nothing stored: the list is empty and, unlike
    // undecodable data, no error is logged.
    defaults.set(CustomLayoutStore::kDefaultsKey, "not data");
    LogCapture log;
    makeStore();
    EXPECT_TRUE(store->all().empty());
    EXPECT_TRUE(log.sink().records().empty());
}

TEST_F(CustomLayoutStoreTest, ListThatCannotBeEncodedKeepsTheStoredOne) {
    store->add(layoutNamed("Good"));
    const auto before = defaults.data(CustomLayoutStore::kDefaultsKey);
    auto bad = layoutNamed("Bad");
    // JSON has no infinity, so encoding this slot fails and with it the whole save, including the
    // valid layout "Good".
    bad.slots[0].origin.x = std::numeric_limits<double>::infinity();
    LogCapture log;
    store->add(bad);
    EXPECT_EQ(store->all().size(), 2u);  // the change stays in memory
    EXPECT_EQ(defaults.data(CustomLayoutStore::kDefaultsKey), before);
    ASSERT_EQ(log.count("app", LogLevel::Error), 1u);
    EXPECT_EQ(log.sink().records()[0].message.rfind("Failed to save custom layouts: ", 0), 0u);
}

}  // namespace
}  // namespace qv
