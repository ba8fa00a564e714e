/*
 * Tests how the ordered list of favourite layouts is encoded, loaded at start, built from older
 * keys when no usable list is stored, and edited afterwards. Loading and migration tests seed the
 * defaults or the custom layout store of a SettingsWorld first and then call start(), because the
 * list is worked out from what is there at that moment. They compare the whole list in order, so
 * position counts as much as membership. Several editing tests also compare write and callback
 * counts with a baseline, which tells a skipped change from one that was made.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "layouts/custom_layout_store.h"
#include "settings/app_settings.h"
#include "foundation/json_coding.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using nlohmann::json;
using testing::SettingsWorld;
using testing::storedJson;
using testing::storeJson;
using F = FavoriteLayoutRef;
using W = WindowLayout;

// The id is random on each call, so a test that later looks for the layout must keep the returned
// object and use its id. The flag and the last date are parameters because migration picks custom
// layouts by the flag and orders them by recency.
CustomLayout customLayout(const std::string& name, bool favorite, double updatedAt) {
    return CustomLayout{Uuid::random(), name, {Rect(0, 0, 1, 1)}, favorite, std::nullopt, Date{1}, Date{updatedAt}};
}

std::vector<F> builtins(std::initializer_list<W> layouts) {
    std::vector<F> out;
    for (W l : layouts) out.push_back(F::builtin(l));
    return out;
}

// Puts automatic in front, where loading places it when the stored list has none: {fourGrid}
// becomes {auto, fourGrid}. The list is taken by value, so a caller's own vector such as
// firstEight is not changed.
std::vector<F> withAuto(std::vector<F> rest) {
    rest.insert(rest.begin(), F::automatic());
    return rest;
}

TEST(FavoriteLayoutRef, JsonForm) {
    const Uuid id = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(json(F::builtin(W::twoHorizontal)), json::parse(R"({"kind":"builtin","value":"twoHorizontal"})"));
    // The id was parsed from lower case, yet the stored text is upper case. This pins the saved
    // spelling and not only the value.
    EXPECT_EQ(json(F::custom(id)), json::parse(R"({"kind":"custom","value":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"));
    EXPECT_EQ(json(F::automatic()), json::parse(R"({"kind":"auto","value":"auto"})"));
    EXPECT_EQ(json(F::custom(id)).get<F>(), F::custom(id));
    // For auto the value is ignored on reading, but it must be present: the next test expects an
    // auto entry without one to fail.
    EXPECT_EQ(json::parse(R"({"kind":"auto","value":"anything"})").get<F>(), F::automatic());
}

TEST(FavoriteLayoutRef, UnreadableEntries) {
    struct Case {
        const char* text;
        const char* message;  // nullptr: any decoding error
    };
    for (const Case& c :
         {Case{R"({"kind":"builtin","value":"sevenGrid"})", "Unknown WindowLayout rawValue: sevenGrid"},
          Case{R"({"kind":"custom","value":"not-a-uuid"})", "Invalid UUID string: not-a-uuid"},
          Case{R"({"kind":"auto"})", nullptr}, Case{R"({"kind":"favourite","value":"x"})", nullptr},
          Case{R"({"value":"twoHorizontal"})", nullptr}, Case{R"({"kind":"builtin","value":3})", nullptr}}) {
        try {
            json::parse(c.text).get<F>();
            // Reached only when decoding did not throw. An exception of a type other than
            // DecodingError is not caught below, so it fails the test as well.
            ADD_FAILURE() << "decoded " << c.text;
        } catch (const DecodingError& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

TEST(FavoriteLayoutRef, EqualityComparesTheCaseAndItsPayload) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_EQ(F::custom(a), F::custom(a));
    EXPECT_NE(F::custom(a), F::custom(b));
    EXPECT_NE(F::builtin(W::fourGrid), F::builtin(W::nineGrid));
    EXPECT_NE(F::automatic(), F::builtin(W::twoHorizontal));
    // Equal refs must hash alike, or unordered containers would miss entries they hold. Nothing is
    // checked for unequal refs, since those may legally share a hash.
    EXPECT_EQ(std::hash<F>()(F::custom(a)), std::hash<F>()(F::custom(a)));
}

TEST(FavoritesLoading, FreshStartGivesAutoAndTheFirstEightDefaults) {
    SettingsWorld world;
    const auto& s = world.start();
    EXPECT_EQ(s.unifiedFavorites(),
              withAuto(builtins({W::twoHorizontal, W::twoVertical, W::threeLeftWide, W::threeRightWide, W::threeColumns,
                                 W::threeRows, W::fourGrid, W::twoThirdsLeft})));
    // Start works out the defaults in memory without saving them, so the key is still absent
    // afterwards.
    EXPECT_FALSE(world.defaults.hasObject("unifiedFavorites.v1"));
}

TEST(FavoritesLoading, StoredListRules) {
    struct Case {
        const char* label;
        json stored;
        std::vector<F> expected;
    };
    std::vector<json> twelveWithAuto, twelveWithoutAuto;
    std::vector<F> twelveWithAutoExpected, firstEight;
    // The two stored lists differ only at index 5, where one holds automatic. That entry decides
    // the outcome: with it all twelve entries stay, without it automatic goes in front and only
    // built-ins 0 to 7 are kept, nine entries in all.
    for (size_t i = 0; i < 12; ++i) {
        const W l = allWindowLayouts()[i];
        twelveWithoutAuto.push_back(json(F::builtin(l)));
        twelveWithAuto.push_back(json(i == 5 ? F::automatic() : F::builtin(l)));
        twelveWithAutoExpected.push_back(i == 5 ? F::automatic() : F::builtin(l));
        if (i < 8) firstEight.push_back(F::builtin(l));
    }
    // An empty stored array is still a readable list, so it gives automatic alone and neither the
    // defaults nor the older key. An entry for a custom layout that the store does not hold is
    // dropped.
    const std::vector<Case> cases = {
        {"onlyFourGrid", json::array({json(F::builtin(W::fourGrid))}), withAuto(builtins({W::fourGrid}))},
        {"goneCustomLayout", json::array({json(F::custom(Uuid::random()))}), {F::automatic()}},
        {"twelveWithAutoKeptWhole", twelveWithAuto, twelveWithAutoExpected},
        {"twelveWithoutAuto", twelveWithoutAuto, withAuto(firstEight)},
        {"duplicatesAndOrderStay",
         json::array({json(F::builtin(W::nineGrid)), json(F::automatic()), json(F::builtin(W::nineGrid))}),
         {F::builtin(W::nineGrid), F::automatic(), F::builtin(W::nineGrid)}},
        {"emptyList", json::array(), {F::automatic()}},
    };
    for (const Case& c : cases) {
        SettingsWorld world;
        storeJson(world.defaults, "unifiedFavorites.v1", c.stored);
        world.defaults.set("favoriteLayouts", std::vector<std::string>{"nineGrid"});  // not used: the list is readable
        EXPECT_EQ(world.start().unifiedFavorites(), c.expected) << c.label;
    }
}

TEST(FavoritesLoading, ExistingCustomLayoutsStay) {
    SettingsWorld world;
    auto& store = world.startStore();
    const auto kept = customLayout("Kept", false, 5);
    store.add(kept);
    // The layout's favourite flag is false, yet its entry stays: for a stored list, being in the
    // store is what counts. The random id matches no layout, so that entry goes. The layout has to
    // be added before start() runs.
    storeJson(world.defaults, "unifiedFavorites.v1",
              json::array({json(F::custom(kept.id)), json(F::custom(Uuid::random())), json(F::builtin(W::sixGrid))}));
    EXPECT_EQ(world.start().unifiedFavorites(), withAuto({F::custom(kept.id), F::builtin(W::sixGrid)}));
}

TEST(FavoritesMigration, FromOlderKeys) {
    struct Case {
        const char* label;
        std::optional<std::vector<std::string>> favoriteLayouts, layoutPickerLayouts;
        std::optional<json> unified;  // stored but unreadable
        std::vector<F> expected;
    };
    std::vector<std::string> eleven;
    std::vector<F> firstEight;
    // Holds layouts 5 to 15, so a list taken from it can be told from one that begins at the first
    // layout.
    for (size_t i = 0; i < 11; ++i) eleven.push_back(rawValue(allWindowLayouts()[i + 5]));
    // With automatic in front and nine places in all, only layouts 5 to 12 of the eleven remain.
    for (size_t i = 0; i < 8; ++i) firstEight.push_back(F::builtin(allWindowLayouts()[i + 5]));
    // The sources rank as stored list, favoriteLayouts, layoutPickerLayouts, defaults. An empty
    // favoriteLayouts passes the turn on, and unknown names such as "warp" are skipped. A stored
    // list with some readable entries is used without the bad ones, so fourGrid, sevenGrid,
    // sixGrid gives fourGrid and sixGrid, and centerFocus is not consulted. If no entry can be
    // read, or the value is no array, the older keys decide.
    const std::vector<Case> cases = {
        {"favoriteLayoutsFiltered", std::vector<std::string>{"fourGrid", "warp", "nineGrid"}, std::nullopt,
         std::nullopt, withAuto(builtins({W::fourGrid, W::nineGrid}))},
        {"pickerLayoutsFirstNine", std::vector<std::string>{}, eleven, std::nullopt, withAuto(firstEight)},
        {"favoriteLayoutsWin", std::vector<std::string>{"sixGrid"}, eleven, std::nullopt,
         withAuto(builtins({W::sixGrid}))},
        {"nothingUsable", std::vector<std::string>{"warp"}, std::vector<std::string>{"drift"}, std::nullopt,
         withAuto(builtins({W::twoHorizontal, W::twoVertical, W::threeLeftWide, W::threeRightWide, W::threeColumns,
                            W::threeRows, W::fourGrid, W::twoThirdsLeft}))},
        {"unreadableEntryIsDroppedAlone", std::vector<std::string>{"centerFocus"}, std::nullopt,
         json::array({json(F::builtin(W::fourGrid)), json::parse(R"({"kind":"builtin","value":"sevenGrid"})"),
                      json(F::builtin(W::sixGrid))}),
         withAuto(builtins({W::fourGrid, W::sixGrid}))},
        {"noEntryReadableIsNoList", std::vector<std::string>{"centerFocus"}, std::nullopt,
         json::array({json::parse(R"({"kind":"builtin","value":"sevenGrid"})"), json(3)}),
         withAuto(builtins({W::centerFocus}))},
        {"notJson", std::vector<std::string>{"fiveRows"}, std::nullopt, json("just text"),
         withAuto(builtins({W::fiveRows}))},
    };
    for (const Case& c : cases) {
        SettingsWorld world;
        if (c.favoriteLayouts) world.defaults.set("favoriteLayouts", *c.favoriteLayouts);
        if (c.layoutPickerLayouts) world.defaults.set("layoutPickerLayouts", *c.layoutPickerLayouts);
        if (c.unified) storeJson(world.defaults, "unifiedFavorites.v1", *c.unified);
        // Taken after the seeding above, so that only writes made by start() would show as a
        // difference.
        const int writes = world.defaults.totalWrites();
        EXPECT_EQ(world.start().unifiedFavorites(), c.expected) << c.label;
        // Migration writes nothing and leaves the older keys in place.
        EXPECT_EQ(world.defaults.totalWrites(), writes) << c.label;
        EXPECT_EQ(world.defaults.hasObject("favoriteLayouts"), c.favoriteLayouts.has_value());
    }
}

TEST(FavoritesMigration, FavouriteCustomLayoutsFollowMostRecentFirst) {
    SettingsWorld world;
    auto& store = world.startStore();
    // "Plain" has the latest date, 300, but is not a favourite, so the result must leave it out.
    // The other two follow the names from favoriteLayouts, date 200 before date 100.
    const auto older = customLayout("Older", true, 100), newer = customLayout("Newer", true, 200),
               plain = customLayout("Plain", false, 300);
    store.add(older);
    store.add(plain);
    store.add(newer);
    world.defaults.set("favoriteLayouts", std::vector<std::string>{"fourGrid", "warp", "nineGrid"});
    EXPECT_EQ(world.start().unifiedFavorites(),
              withAuto({F::builtin(W::fourGrid), F::builtin(W::nineGrid), F::custom(newer.id), F::custom(older.id)}));
}

TEST(FavoritesMigration, CustomLayoutsFillOnlyUpToNine) {
    SettingsWorld world;
    auto& store = world.startStore();
    std::vector<CustomLayout> layouts;
    for (int i = 0; i < 3; ++i) {
        // The dates run 10, 11, 12, which makes the layout at index 2 the most recent.
        layouts.push_back(customLayout("L" + std::to_string(i), true, 10.0 + i));
        store.add(layouts.back());
    }
    world.defaults.set("favoriteLayouts",
                       std::vector<std::string>{"twoHorizontal", "twoVertical", "threeLeftWide", "threeRightWide",
                                                "threeColumns", "threeRows", "fourGrid"});
    // Seven built-ins and the two most recent custom layouts make nine; then auto takes the first place.
    const auto& favorites = world.start().unifiedFavorites();
    // Automatic, seven built-ins and two custom layouts would be ten, so the last is cut:
    // layouts[1] with date 11 drops out and layouts[2] with date 12 ends the list.
    ASSERT_EQ(favorites.size(), 9u);
    EXPECT_EQ(favorites.front(), F::automatic());
    EXPECT_EQ(favorites.back(), F::custom(layouts[2].id));
}

TEST(FavoriteOperations, AddRemoveAndMove) {
    SettingsWorld world;
    auto& s = world.start();
    s.setUnifiedFavorites({F::automatic(), F::builtin(W::fourGrid)});
    // Both baselines are read after setUnifiedFavorites, so its own effects do not count. Later,
    // writes stays fixed while calls is raised by the first add, which is why the same four
    // changes end as writes + 4 but calls + 3.
    const int writes = world.defaults.writeCount("unifiedFavorites.v1");
    int calls = world.settingsChanged;

    s.addFavorite(F::builtin(W::nineGrid));
    EXPECT_EQ(s.unifiedFavorites(), (std::vector<F>{F::automatic(), F::builtin(W::fourGrid), F::builtin(W::nineGrid)}));
    // The saved JSON must match the list in memory right after the edit, with no separate save
    // step.
    EXPECT_EQ(storedJson(world.defaults, "unifiedFavorites.v1"), json(s.unifiedFavorites()));
    EXPECT_EQ(world.settingsChanged, ++calls);

    // These five calls return without writing or reporting, so both counts stay where the first
    // add left them.
    s.addFavorite(F::builtin(W::nineGrid));       // already there
    s.moveFavoriteUp(F::automatic());             // already first
    s.moveFavoriteDown(F::builtin(W::nineGrid));  // already last
    s.moveFavoriteUp(F::builtin(W::sixGrid));     // absent
    s.removeFavorite(F::automatic());             // never removed
    EXPECT_EQ(world.defaults.writeCount("unifiedFavorites.v1"), writes + 1);
    EXPECT_EQ(world.settingsChanged, calls);

    // A move swaps the entry with its neighbour: nineGrid goes from index 2 to 1, then automatic
    // from 0 to 1. Automatic cannot be removed, but it is not bound to the first place.
    s.moveFavoriteUp(F::builtin(W::nineGrid));
    EXPECT_EQ(s.unifiedFavorites(), (std::vector<F>{F::automatic(), F::builtin(W::nineGrid), F::builtin(W::fourGrid)}));
    s.moveFavoriteDown(F::automatic());
    EXPECT_EQ(s.unifiedFavorites(), (std::vector<F>{F::builtin(W::nineGrid), F::automatic(), F::builtin(W::fourGrid)}));
    EXPECT_EQ(world.settingsChanged, calls + 2);

    // Removing an absent entry changes nothing but still writes and reports.
    s.removeFavorite(F::builtin(W::sixGrid));
    EXPECT_EQ(world.defaults.writeCount("unifiedFavorites.v1"), writes + 4);
    EXPECT_EQ(world.settingsChanged, calls + 3);
}

TEST(FavoriteOperations, RemoveTakesEveryEqualEntry) {
    SettingsWorld world;
    auto& s = world.start();
    s.setUnifiedFavorites({F::builtin(W::fourGrid), F::automatic(), F::builtin(W::fourGrid), F::builtin(W::sixGrid)});
    // Both copies go, from indices 0 and 2, and the remaining entries keep their order.
    s.removeFavorite(F::builtin(W::fourGrid));
    EXPECT_EQ(s.unifiedFavorites(), (std::vector<F>{F::automatic(), F::builtin(W::sixGrid)}));
}

TEST(FavoriteOperations, AddingStopsAtNine) {
    SettingsWorld world;
    auto& s = world.start();
    ASSERT_EQ(s.unifiedFavorites().size(), 9u);
    const int writes = world.defaults.totalWrites();
    // Adding to a full list is dropped silently, with no write and no callback. The limit applies
    // to adding; a stored list of twelve that contains automatic is still loaded whole.
    s.addFavorite(F::builtin(W::nineGrid));
    EXPECT_EQ(s.unifiedFavorites().size(), 9u);
    EXPECT_EQ(world.defaults.totalWrites(), writes);
    EXPECT_EQ(world.settingsChanged, 0);
}

TEST(FavoriteOperations, MovesTheFirstEqualEntry) {
    SettingsWorld world;
    auto& s = world.start();
    s.setUnifiedFavorites({F::builtin(W::sixGrid), F::builtin(W::fourGrid), F::automatic(), F::builtin(W::fourGrid)});
    // fourGrid stands at indices 1 and 3. The first one swaps with automatic at 2; choosing the
    // last one would change nothing, as it is already at the end.
    s.moveFavoriteDown(F::builtin(W::fourGrid));
    EXPECT_EQ(s.unifiedFavorites(), (std::vector<F>{F::builtin(W::sixGrid), F::automatic(), F::builtin(W::fourGrid),
                                                    F::builtin(W::fourGrid)}));
}

TEST(FavoriteOperations, BuiltinLayoutsInAndOutOfTheFavourites) {
    SettingsWorld world;
    const auto& s = world.start();
    const auto favorites = s.favoriteBuiltinLayouts();
    // The list has nine entries, but automatic is not a built-in layout and is left out.
    EXPECT_EQ(favorites.size(), 8u);
    EXPECT_EQ(favorites.front(), W::twoHorizontal);
    const auto others = s.nonFavoriteBuiltinLayouts();
    // Eight in and fifteen out make 23 built-in layouts, so adding a WindowLayout changes this
    // number.
    ASSERT_EQ(others.size(), 15u);
    EXPECT_EQ(others.front(), W::twoThirdsRight);
    EXPECT_EQ(others.back(), W::leftTwoThirdsRightThirds);
    // Strictly rising indexes show both that the layouts keep their own order and that none occurs
    // twice.
    for (size_t i = 1; i < others.size(); ++i) EXPECT_LT(index(others[i - 1]), index(others[i]));
}

TEST(FavoriteOperations, DeletingACustomLayoutRemovesItsFavourite) {
    SettingsWorld world;
    auto& store = world.startStore();
    const auto layout = customLayout("Grid", true, 1);
    store.add(layout);
    auto& s = world.start();
    // A fresh start has nine entries; make room first.
    s.removeFavorite(F::builtin(W::twoThirdsLeft));
    s.addFavorite(F::custom(layout.id));
    // Without this check the last one would also pass if the add had been refused.
    ASSERT_NE(std::find(s.unifiedFavorites().begin(), s.unifiedFavorites().end(), F::custom(layout.id)),
              s.unifiedFavorites().end());
    // Only the store is called here; the running settings must drop the entry themselves, without
    // another start.
    store.deleteLayout(layout.id);
    EXPECT_EQ(std::find(s.unifiedFavorites().begin(), s.unifiedFavorites().end(), F::custom(layout.id)),
              s.unifiedFavorites().end());
}

}  // namespace
}  // namespace qv
