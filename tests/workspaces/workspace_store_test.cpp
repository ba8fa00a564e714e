/*
 * Tests the list of saved workspaces and its storage as JSON in an in-memory defaults object.
 * Constructing a store loads the list, or backs up bytes it cannot read; edits then go through
 * methods that validate, stamp the time, save and call the change callbacks. The first fixture
 * counts those callbacks, captures the log and sets the clock by hand, so a test can tell a real
 * change from a call that altered nothing. A second fixture runs one store through a chain of
 * edits and compares the stored text with a fresh encoding of the whole list after every step.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "workspaces/workspace_store.h"
#include "test_paths.h"

namespace qv::workspaces {
namespace {

using nlohmann::json;

// A file that cannot be opened yields an empty string here, which shows up later as a failed size
// check or as an exception from replace().
std::string fixtureText() {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/workspaces/fixtures/workspaces_full.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The time stamps are 1, far from the fixture's clock of 100, so a stamp renewed by the store
// stands out.
Workspace makeWorkspace(const std::string& name) {
    Workspace w;
    w.id = Uuid::random();
    w.name = name;
    w.createdAt = w.updatedAt = 1;
    return w;
}

class WorkspaceStoreTest : public ::testing::Test {
protected:
    // The log sink is global to the process, so the previous one is remembered and put back in
    // TearDown; otherwise later tests would write into this fixture's log.
    void SetUp() override {
        previousSink_ = Log::sink();
        Log::setSink(log_);
    }
    void TearDown() override { Log::setSink(previousSink_); }
    const std::vector<LogRecord>& logs() const { return log_->records(); }

    std::unique_ptr<WorkspaceStore> makeStore() {
        // The clock callback reads now_ at each call, so assigning now_ in a test sets the time of
        // the next edit. The counters are hooked up after construction, so loading is not counted.
        auto store = std::make_unique<WorkspaceStore>(defaults_, [this] { return now_; });
        store->onChanged = [this] { ++changes_; };
        store->onHotkeysChanged = [this] { ++hotkeyChanges_; };
        return store;
    }
    // The key must be present, since the result is dereferenced at once; tests for a missing key
    // use hasObject instead.
    std::string stored(const char* key) const { return stringFromData(*defaults_.data(key)); }

    InMemoryUserDefaults defaults_;
    std::shared_ptr<CapturingLogSink> log_ = std::make_shared<CapturingLogSink>();
    std::shared_ptr<LogSink> previousSink_;
    double now_ = 100;
    int changes_ = 0;
    int hotkeyChanges_ = 0;
};

TEST_F(WorkspaceStoreTest, LoadsTheStoredListAndSavesItBack) {
    defaults_.set(WorkspaceStore::kDefaultsKey, dataFromString(fixtureText()));
    // No load call is needed: the constructor reads the defaults, which must therefore be filled
    // first.
    auto store = makeStore();
    ASSERT_EQ(store->all().size(), 2u);
    store->save();
    // Parsed values are compared, so white space and the order of keys in the fixture do not
    // matter.
    EXPECT_EQ(json::parse(stored(WorkspaceStore::kDefaultsKey)), json::parse(fixtureText()));
    EXPECT_FALSE(defaults_.hasObject(WorkspaceStore::kCorruptBackupKey));
}

TEST_F(WorkspaceStoreTest, NoStoredValueStartsEmptyWithoutBackup) {
    auto store = makeStore();
    EXPECT_TRUE(store->all().empty());
    EXPECT_FALSE(defaults_.hasObject(WorkspaceStore::kCorruptBackupKey));
    // A missing value is a normal first start and not a failure, so nothing is logged.
    EXPECT_TRUE(logs().empty());
}

TEST_F(WorkspaceStoreTest, UnreadableDataIsKeptUnderTheBackupKeyUntilTheNextSave) {
    std::string bad = fixtureText();
    // Both quoted words are 10 characters long and the text stays well-formed JSON. The one
    // unknown value is enough to make the whole list unreadable.
    bad.replace(bad.find("\"appsOnly\""), 10, "\"onlyApps\"");
    defaults_.set(WorkspaceStore::kDefaultsKey, dataFromString(bad));
    auto store = makeStore();
    EXPECT_TRUE(store->all().empty());
    EXPECT_EQ(stored(WorkspaceStore::kCorruptBackupKey), bad);
    // Loading leaves the unreadable bytes under their own key; it is the save made by add() below
    // that replaces them.
    EXPECT_EQ(stored(WorkspaceStore::kDefaultsKey), bad);
    ASSERT_FALSE(logs().empty());
    EXPECT_NE(logs().front().message.find("Failed to load workspaces:"), std::string::npos);

    // A false result means success, since add() returns an error or nothing.
    ASSERT_FALSE(store->add(makeWorkspace("New")));
    EXPECT_EQ(json::parse(stored(WorkspaceStore::kDefaultsKey)).size(), 1u);
    EXPECT_EQ(stored(WorkspaceStore::kCorruptBackupKey), bad);
}

TEST_F(WorkspaceStoreTest, ADifferentLaterCorruptionNeverOverwritesTheBackup) {
    defaults_.set(WorkspaceStore::kCorruptBackupKey, dataFromString("[first]"));
    defaults_.set(WorkspaceStore::kCorruptBackupKey + std::string(".2"), dataFromString("[second]"));
    defaults_.set(WorkspaceStore::kDefaultsKey, dataFromString("[third]"));
    // The store itself is dropped at once; its constructor does the loading and the backup.
    makeStore();
    EXPECT_EQ(stored(WorkspaceStore::kCorruptBackupKey), "[first]");
    EXPECT_EQ(stored("workspaces.v1.corrupt-backup.2"), "[second]");
    // The plain key and .2 are taken by other bytes, so the third text goes to the next free
    // number.
    EXPECT_EQ(stored("workspaces.v1.corrupt-backup.3"), "[third]");

    // The same bytes again are not kept twice.
    makeStore();
    EXPECT_FALSE(defaults_.hasObject("workspaces.v1.corrupt-backup.4"));
}

TEST_F(WorkspaceStoreTest, DataNestedTooDeeplyIsKeptUnread) {
    // The brackets balance, so the text is valid JSON and its depth of 100,000 is the sole
    // obstacle.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    defaults_.set(WorkspaceStore::kDefaultsKey, dataFromString(deep));
    auto store = makeStore();
    EXPECT_TRUE(store->all().empty());
    EXPECT_EQ(stored(WorkspaceStore::kCorruptBackupKey), deep);
}

TEST_F(WorkspaceStoreTest, NamesAreTrimmedAndUniqueWithoutRegardToCase) {
    auto store = makeStore();
    EXPECT_FALSE(store->add(makeWorkspace("  Work \n")));
    EXPECT_EQ(store->all()[0].name, "Work");
    EXPECT_EQ(store->add(makeWorkspace("WORK")), WorkspaceStore::NameError::duplicateName);
    // A name of nothing but white space is empty once trimmed.
    EXPECT_EQ(store->add(makeWorkspace(" \t ")), WorkspaceStore::NameError::emptyName);
    // Unicode white space and canonical equivalence: "Café" composed and decomposed are one name.
    EXPECT_FALSE(store->add(makeWorkspace("\u00A0Caf\u00E9\u2003")));
    EXPECT_EQ(store->all()[1].name, "Caf\u00E9");
    // Here the accent is a combining mark after a capital E, so the match needs both case folding
    // and canonical equivalence.
    EXPECT_EQ(store->add(makeWorkspace("CAFE\u0301")), WorkspaceStore::NameError::duplicateName);
    // Two of the five calls succeeded, and a refused one tells nobody. Neither accepted workspace
    // has a hotkey, so the hotkey count stays at 0.
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(hotkeyChanges_, 0);
}

TEST_F(WorkspaceStoreTest, RenameChecksInOrderAndSkipsNoChange) {
    auto store = makeStore();
    Workspace w = makeWorkspace("Work");
    ASSERT_FALSE(store->add(w));
    ASSERT_FALSE(store->add(makeWorkspace("Play")));
    const int before = changes_;
    // Blank name and unknown identifier together report the name, which shows that the name is
    // checked first.
    EXPECT_EQ(store->rename(Uuid::random(), "  "), WorkspaceStore::NameError::emptyName);
    EXPECT_EQ(store->rename(Uuid::random(), "X"), WorkspaceStore::NameError::notFound);
    EXPECT_EQ(store->rename(w.id, "play"), WorkspaceStore::NameError::duplicateName);
    // Trimming gives the present name again, so the call succeeds without a save notice or a new
    // time stamp.
    EXPECT_FALSE(store->rename(w.id, "  Work  "));
    EXPECT_EQ(changes_, before);
    EXPECT_EQ(store->workspace(w.id)->updatedAt, 1);
    now_ = 200;
    // The workspace does not count as its own duplicate, so a change of case alone is allowed, and
    // it is a real change.
    EXPECT_FALSE(store->rename(w.id, "WORK"));
    EXPECT_EQ(store->workspace(w.id)->name, "WORK");
    EXPECT_EQ(store->workspace(w.id)->updatedAt, 200);
    EXPECT_EQ(changes_, before + 1);
}

TEST_F(WorkspaceStoreTest, DuplicateFindsAFreeNameWithoutHotkey) {
    auto store = makeStore();
    Workspace w = makeWorkspace("Work");
    w.hotkey = KeyCombo{1, 256};
    ASSERT_FALSE(store->add(w));
    ASSERT_FALSE(store->add(makeWorkspace("Work Copy")));
    ASSERT_FALSE(store->add(makeWorkspace("work copy 2")));
    EXPECT_EQ(hotkeyChanges_, 1);
    now_ = 500;
    const auto copy = store->duplicate(w.id);
    ASSERT_TRUE(copy);
    // "Work Copy" is taken, and "Work Copy 2" is taken by "work copy 2" because case is ignored,
    // so 3 is the first free number.
    EXPECT_EQ(copy->name, "Work Copy 3");
    EXPECT_FALSE(copy->hotkey);
    EXPECT_EQ(copy->createdAt, 500);
    EXPECT_EQ(copy->updatedAt, 500);
    EXPECT_NE(copy->id, w.id);
    // The copy leaves the hotkey behind, since two workspaces would otherwise claim one
    // combination; with no hotkey added, that callback stays silent.
    EXPECT_EQ(hotkeyChanges_, 1);
    EXPECT_FALSE(store->duplicate(Uuid::random()));
}

TEST_F(WorkspaceStoreTest, SettersSkipUnchangedValuesAndUnknownIdentifiers) {
    auto store = makeStore();
    Workspace w = makeWorkspace("Work");
    ASSERT_FALSE(store->add(w));
    const int before = changes_;
    // A new workspace already has the smart mode, so this sets what is there.
    store->setAdaptationMode(AdaptationMode::smart, w.id);
    store->setAdaptationMode(AdaptationMode::partialRestore, Uuid::random());
    store->setHotkey(std::nullopt, w.id);
    EXPECT_EQ(changes_, before);
    store->setAdaptationMode(AdaptationMode::partialRestore, w.id);
    store->setRestoreMode(WorkspaceRestoreMode::appsOnly, w.id);
    store->setHoverPreviewMode(WorkspaceHoverPreviewMode::disabled, w.id);
    store->setOtherWindowsBehavior(OtherWindowsBehavior::hideApp, w.id);
    EXPECT_EQ(changes_, before + 4);
    store->setHotkey(KeyCombo{3, 4}, w.id);
    store->setHotkey(KeyCombo{3, 4}, w.id);
    store->setHotkey(std::nullopt, w.id);
    // Of the three calls the middle one repeats the first, which leaves two changes; with the four
    // above that makes six.
    EXPECT_EQ(hotkeyChanges_, 2);
    EXPECT_EQ(changes_, before + 6);
    // The member needs this-> because the local variable of the same name hides it within its own
    // initializer. No save() comes before, so the setters must have saved by themselves.
    const auto stored = workspacesFromJson(json::parse(this->stored(WorkspaceStore::kDefaultsKey)));
    EXPECT_EQ(stored, store->all());
}

TEST_F(WorkspaceStoreTest, HotkeyLookupIgnoresTheNamedWorkspace) {
    auto store = makeStore();
    Workspace a = makeWorkspace("A"), b = makeWorkspace("B");
    a.hotkey = b.hotkey = KeyCombo{5, 256};
    // Assigning a whole list does not reject a shared hotkey, which gives the lookup two
    // candidates; the first in list order wins.
    store->setAll({a, b});
    EXPECT_EQ(store->workspaceUsingHotkey({5, 256}, std::nullopt), a.id);
    EXPECT_EQ(store->workspaceUsingHotkey({5, 256}, a.id), b.id);
    EXPECT_EQ(store->workspaceUsingHotkey({5, 512}, std::nullopt), std::nullopt);
}

TEST_F(WorkspaceStoreTest, FallbackChainsDropTheirOwnerAndDeletedWorkspaces) {
    auto store = makeStore();
    Workspace a = makeWorkspace("A"), b = makeWorkspace("B"), c = makeWorkspace("C");
    a.hotkey = KeyCombo{1, 1};
    for (const auto& w : {a, b, c}) ASSERT_FALSE(store->add(w));
    // The owner is dropped from its own chain and the others keep their order: b, a, c becomes a,
    // c.
    store->setFallbackChain({b.id, a.id, c.id}, b.id);
    EXPECT_EQ(store->workspace(b.id)->fallbackWorkspaceIDs, (std::vector<Uuid>{a.id, c.id}));
    const int before = changes_;
    store->setFallbackChain({a.id, c.id}, b.id);
    EXPECT_EQ(changes_, before);
    // The deleted identifier is put in twice, so the deletion below has to remove every occurrence
    // and not just the first.
    store->setFallbackChain({a.id, a.id}, c.id);

    now_ = 900;
    hotkeyChanges_ = 0;
    store->deleteWorkspace(a.id);
    EXPECT_EQ(store->all().size(), 2u);
    EXPECT_EQ(store->workspace(b.id)->fallbackWorkspaceIDs, (std::vector<Uuid>{c.id}));
    EXPECT_TRUE(store->workspace(c.id)->fallbackWorkspaceIDs.empty());
    EXPECT_EQ(store->workspace(c.id)->updatedAt, 900);
    // The deleted workspace held a hotkey, so those listening for hotkeys must be told, once.
    EXPECT_EQ(hotkeyChanges_, 1);

    store->deleteWorkspace(b.id);
    store->deleteWorkspace(c.id);
    // Emptying the list writes an empty array and does not remove the key.
    EXPECT_EQ(stored(WorkspaceStore::kDefaultsKey), "[]");
}

TEST_F(WorkspaceStoreTest, NonFiniteValuesAreRefusedWhereTheyEnter) {
    auto store = makeStore();
    Workspace w = makeWorkspace("Work");
    ASSERT_FALSE(store->add(w));
    WorkspaceWindowRecord bad;
    bad.bundleID = "x";
    // JSON has no way to write infinity; the library would put null in its place and the number
    // would be lost.
    bad.relativeFrame.x = std::numeric_limits<double>::infinity();
    EXPECT_EQ(store->updateWindows(w.id, {bad}, {}), WorkspaceStore::NameError::invalidValue);
    EXPECT_EQ(store->updateCapture(w.id, {bad}, {}, {}), WorkspaceStore::NameError::invalidValue);
    Workspace badNew = makeWorkspace("Bad");
    badNew.windows = {bad};
    EXPECT_EQ(store->add(badNew), WorkspaceStore::NameError::invalidValue);
    // The values are fine here, so the unknown identifier is what gets reported.
    EXPECT_EQ(store->updateWindows(Uuid::random(), {}, {}), WorkspaceStore::NameError::notFound);
    EXPECT_TRUE(store->workspace(w.id)->windows.empty());

    // A list assigned with a non-finite number (an import) is not written as null: the stored list stays.
    const std::string before = stored(WorkspaceStore::kDefaultsKey);
    Workspace imported = w;
    imported.windows = {bad};
    // Assigning a list does not check its numbers, so the save has to refuse it.
    store->setAll({imported});
    store->save();
    EXPECT_EQ(stored(WorkspaceStore::kDefaultsKey), before);
    EXPECT_NE(logs().back().message.find("Failed to save workspaces:"), std::string::npos);
}

TEST_F(WorkspaceStoreTest, AssigningAnEqualListTellsNoObserver) {
    auto store = makeStore();
    int notices = 0;
    // An observer is called for more than one phase of a change, so counting didChange alone gives
    // one notice per assignment.
    store->observation().addObserver([&](std::string_view, ObservationPhase p) {
        if (p == ObservationPhase::didChange) ++notices;
    });
    const Workspace w = makeWorkspace("A");
    store->setAll({w});
    store->setAll({w});
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace qv::workspaces

namespace qv::workspaces {
namespace {

class WorkspaceStoreSavingTest : public ::testing::Test {
protected:
    std::string stored() const { return stringFromData(*defaults_.data(WorkspaceStore::kDefaultsKey)); }
    InMemoryUserDefaults defaults_;
    double now_ = 100;
};

// A save re-encodes only the workspaces that changed; what it writes must stay the whole list's encoding
// through every kind of change, including ones that reorder, remove or replace workspaces.
TEST_F(WorkspaceStoreSavingTest, EverySaveWritesTheWholeListsEncoding) {
    // One store serves all the steps, so a save builds on what the earlier ones left behind.
    WorkspaceStore store(defaults_, [this] { return now_; });
    std::vector<Uuid> ids;
    for (const char* name : {"A", "B", "C"}) {
        Workspace w;
        w.id = Uuid::random();
        w.name = name;
        WorkspaceWindowRecord r;
        r.bundleID = std::string("com.example.") + name;
        r.relativeFrame = {0.1, 0.2, 0.3, 0.4, {}, {}, {}, {}};
        r.displayLogicalSize = {1440, 900};
        w.windows = {r};
        ASSERT_FALSE(store.add(w));
        ids.push_back(w.id);
    }
    // The steps run in order and depend on one another; ids keeps naming the three original
    // workspaces even after one of them is deleted.
    const std::vector<std::function<void()>> changes = {
        [&] { store.setRestoreMode(WorkspaceRestoreMode::appsOnly, ids[1]); },
        [&] { ASSERT_FALSE(store.rename(ids[0], "Alpha")); },
        [&] {
            store.setHotkey(KeyCombo{38, 0x100}, ids[2]);
        },
        [&] { store.duplicate(ids[1]); },
        [&] {
            // The chain names ids[2], which is deleted two steps later, so that deletion must
            // rewrite this workspace's entry too.
            store.setFallbackChain({ids[2], ids[0]}, ids[1]);
        },
        [&] { store.updateWindows(ids[0], {}, {}); },
        [&] { store.deleteWorkspace(ids[2]); },
        [&] {
            // An identifier twice in a list read from elsewhere: each element still writes its own text.
            auto list = store.all();
            list.push_back(list.front());
            // The twin shares the identifier but not the name, so encoded text looked up by
            // identifier alone would come out wrong for one of the two.
            list.back().name = "Twin";
            store.setAll(std::move(list));
            store.save();
        },
        [&] {
            // The list replaced wholesale (a restore of a backup): the same identifiers, other contents.
            auto list = store.all();
            // The twin, last until now, comes first and is renamed, so position and content change
            // in the same save.
            std::reverse(list.begin(), list.end());
            list.front().name = "Zed";
            store.setAll(std::move(list));
            store.save();
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        now_ += 1;
        changes[i]();
        // The exact text is compared, unlike in the loading test, so order and formatting must
        // agree as well. Steps are counted from 0.
        EXPECT_EQ(stored(), workspacesToJson(store.all()).dump()) << "after change " << i;
    }
}

}  // namespace
}  // namespace qv::workspaces
