/*
 * Checks the workspace model and its JSON form against a stored golden list. Reading and writing
 * must be exact inverses, optional fields may be missing or null, and one fault makes the whole
 * list unreadable. Tests load the fixture afresh, change one thing in the JSON or in the decoded
 * model, and look at the result or the exception. The rest covers equality and hashing, option
 * names, and the ISO 8601 dates used for backups.
 */
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/json_coding.h"
#include "workspaces/workspace_model.h"
#include "test_paths.h"

namespace qv::workspaces {
namespace {

using nlohmann::json;

// The path starts at the source directory, so the working directory does not matter. If the file
// cannot be opened the text stays empty and json::parse throws, which fails the test. Each call
// returns a separate copy that the caller may change.
json fixture(const std::string& name) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/workspaces/fixtures/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

TEST(WorkspaceModelTest, GoldenListRoundTripsExactly) {
    const json golden = fixture("workspaces_full.json");
    const std::vector<Workspace> list = workspacesFromJson(golden);
    // Stops here on a wrong count, because both entries are indexed below.
    ASSERT_EQ(list.size(), 2u);
    // Comparing with the golden JSON catches a key that writing drops, adds or renames. The next
    // check alone would miss a name that is wrong in the same way on both sides.
    EXPECT_EQ(workspacesToJson(list), golden);
    EXPECT_EQ(workspacesFromJson(workspacesToJson(list)), list);

    const Workspace& w = list[0];
    EXPECT_EQ(w.name, "Deep Work");
    ASSERT_TRUE(w.hotkey);
    EXPECT_EQ(w.hotkey->keyCode, 18u);
    EXPECT_EQ(w.adaptationMode, AdaptationMode::fallbackChain);
    // A quarter of a second has an exact binary form, so the comparison can be exact while still
    // showing that fractions survive.
    EXPECT_EQ(w.createdAt, 787536000.25);
    EXPECT_EQ(w.windows[0].relativeFrame.leftAnchor, GapAnchor::gapOf(GapKind::outer));
    EXPECT_EQ(w.windows[0].relativeFrame.bottomAnchor, GapAnchor::fixed());
    EXPECT_EQ(w.windows[1].displayRole, DisplayRole::secondary(SecondaryPosition::right, 0));
    EXPECT_FALSE(w.windows[1].axIdentifier);
    EXPECT_FALSE(w.windows[1].tabGroupID);
    // A group member without an identifier keeps its place as an empty entry, so the positions of
    // the other members do not shift.
    EXPECT_EQ(w.tabGroups[0].memberAXIdentifiers[1], std::nullopt);
    EXPECT_EQ(w.tabGroups[0].frame, Rect(0, 25, 720, 875));
    EXPECT_EQ(w.appCount(), 2u);
    EXPECT_EQ(list[1].appCount(), 0u);
    EXPECT_FALSE(list[1].hotkey);
}

TEST(WorkspaceModelTest, OptionalFieldsAreLeftOutAndReadAsAbsentWhenNull) {
    WorkspaceWindowRecord r;
    r.bundleID = "a";
    r.displayLogicalSize = {100, 100};
    const json j = toJson(r);
    // Unset optionals leave no key at all, not a key holding null.
    EXPECT_FALSE(j.contains("axIdentifier"));
    EXPECT_FALSE(j.contains("windowTitle"));
    EXPECT_FALSE(j.contains("tabGroupID"));
    EXPECT_EQ(windowRecordFromJson(j), r);

    json withNulls = j;
    withNulls["axIdentifier"] = nullptr;
    withNulls["windowTitle"] = nullptr;
    withNulls["tabGroupID"] = nullptr;
    // An unknown key is ignored, so a record with extra fields still reads as the same record.
    withNulls["somethingNew"] = 3;
    EXPECT_EQ(windowRecordFromJson(withNulls), r);

    json list = fixture("workspaces_full.json");
    list[0]["hotkey"] = nullptr;
    EXPECT_FALSE(workspacesFromJson(list)[0].hotkey);
    // Reading null and writing again normalises the list: the key disappears.
    EXPECT_FALSE(toJson(workspacesFromJson(list)[0]).contains("hotkey"));
}

// Each mutation of the golden list must make the whole list unreadable.
struct Rejection {
    const char* name;
    // Changes the JSON in place. It is given a new copy of the fixture for every case, so faults
    // do not add up.
    std::function<void(json&)> mutate;
};

TEST(WorkspaceModelTest, ReadingRejectsTheWholeListAtTheFirstFault) {
    // Faults sit in either workspace and at several depths, and each must stop the whole read. In
    // groupDisplayTooBig, 4294967296 is 2^32, one more than a 32-bit display number can hold, so
    // it has to be refused instead of wrapping to 0. Spelling counts as well: "AppsOnly" and
    // "Inner" differ from known values only in case.
    const std::vector<Rejection> cases = {
        {"missingTabGroups", [](json& j) { j[1].erase("tabGroups"); }},
        {"missingAdaptationMode", [](json& j) { j[0].erase("adaptationMode"); }},
        {"unknownRestoreMode", [](json& j) { j[1]["restoreMode"] = "AppsOnly"; }},
        {"unknownBehavior", [](json& j) { j[0]["otherWindowsBehavior"] = "close"; }},
        {"nullName", [](json& j) { j[0]["name"] = nullptr; }},
        {"badUuid", [](json& j) { j[0]["id"] = "not-a-uuid"; }},
        {"badFallbackUuid", [](json& j) { j[0]["fallbackWorkspaceIDs"][0] = 12; }},
        {"isoDate", [](json& j) { j[0]["createdAt"] = "2025-12-01T00:00:00Z"; }},
        {"roleBothKeys",
         [](json& j) {
             // The role now has both primary and secondary, which leaves no single answer.
             j[0]["windows"][0]["displayRole"]["secondary"] = {{"position", "left"}, {"index", 0}};
         }},
        {"roleNoKey", [](json& j) { j[0]["windows"][0]["displayRole"] = json::object(); }},
        {"primaryNumber",
         [](json& j) {
             // The primary key must hold an object, even though nothing in it is used; a number or
             // null is refused.
             j[0]["windows"][0]["displayRole"] = {{"primary", 1}};
         }},
        {"primaryNull",
         [](json& j) {
             j[0]["windows"][0]["displayRole"] = {{"primary", nullptr}};
         }},
        {"secondaryWithoutIndex", [](json& j) { j[0]["windows"][1]["displayRole"]["secondary"].erase("index"); }},
        {"fractionalIndex", [](json& j) { j[0]["windows"][1]["displayRole"]["secondary"]["index"] = 0.5; }},
        {"gapWithoutKind",
         [](json& j) {
             // A gap anchor needs its kind. An empty object is not read as some default gap.
             j[0]["windows"][0]["relativeFrame"]["leftAnchor"] = {{"gap", json::object()}};
         }},
        {"gapBadKind", [](json& j) { j[0]["windows"][0]["relativeFrame"]["leftAnchor"]["gap"]["kind"] = "Inner"; }},
        {"sizeOneNumber", [](json& j) { j[0]["windows"][0]["displayLogicalSize"] = {1440.0}; }},
        {"hotkeyNegative", [](json& j) { j[0]["hotkey"]["keyCode"] = -1; }},
        {"hotkeyMissingModifiers", [](json& j) { j[0]["hotkey"].erase("carbonModifiers"); }},
        {"groupMissingThickness", [](json& j) { j[0]["tabGroups"][0].erase("barThickness"); }},
        {"groupBadBar", [](json& j) { j[0]["tabGroups"][0]["barPosition"] = "middle"; }},
        {"groupDisplayTooBig", [](json& j) { j[0]["tabGroups"][0]["displayID"] = 4294967296.0; }},
        {"groupIdentifierNumber", [](json& j) { j[0]["tabGroups"][0]["memberAXIdentifiers"][0] = 3; }},
        {"notAnArray", [](json& j) { j = j[0]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json j = fixture("workspaces_full.json");
        c.mutate(j);
        // The type matters: an exception of the JSON library escaping from the reader would fail
        // the case.
        EXPECT_THROW(workspacesFromJson(j), DecodingError);
    }
}

TEST(WorkspaceModelTest, PayloadEnumerationsIgnoreForeignKeysAndContents) {
    // The one-key rule counts known keys only, so "tertiary" beside "primary" does no harm, and
    // neither does extra content inside "primary".
    EXPECT_EQ(displayRoleFromJson(json{{"primary", {{"x", 1}}}, {"tertiary", {}}}), DisplayRole::primary());
    // The index has to be a whole number but is not limited to zero and above: -3 is read as it
    // stands.
    EXPECT_EQ(displayRoleFromJson(json{{"secondary", {{"position", "below"}, {"index", -3}}}}),
              DisplayRole::secondary(SecondaryPosition::below, -3));
    EXPECT_EQ(gapAnchorFromJson(json{{"fixed", json::object()}}), GapAnchor::fixed());
    // Caught by hand because EXPECT_THROW checks only the type, and the message is compared here.
    // FAIL() reports the case where nothing is thrown.
    try {
        displayRoleFromJson(json{{"primary", json::object()}, {"secondary", {{"position", "left"}, {"index", 0}}}});
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
    }
}

TEST(WorkspaceModelTest, NonFiniteNumbersAreRefusedOnWriting) {
    std::vector<Workspace> list = workspacesFromJson(fixture("workspaces_full.json"));
    EXPECT_TRUE(isFinite(list[0]));
    // JSON has no NaN, and the library would write it as null, which could not be read back as a
    // number. One such value, however deep, refuses the whole list.
    list[0].windows[1].relativeFrame.width = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(isFinite(list[0]));
    EXPECT_THROW(workspacesToJson(list), EncodingError);
    // Puts a finite value back first, so that the infinite bar thickness is the only reason for
    // the second refusal.
    list[0].windows[1].relativeFrame.width = 0.5;
    list[0].tabGroups[0].barThickness = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(isFinite(list[0]));
    EXPECT_THROW(workspacesToJson(list), EncodingError);
}

TEST(WorkspaceModelTest, EqualityAndHashingFollowEveryField) {
    std::vector<Workspace> list = workspacesFromJson(fixture("workspaces_full.json"));
    Workspace other = list[0];
    // A change in the time stamp alone makes two workspaces unequal.
    other.updatedAt += 1;
    EXPECT_NE(other, list[0]);

    // Same displays, other order: unequal fingerprints.
    TopologyFingerprint reversed = list[0].capturedTopology;
    // Order is part of a fingerprint, so comparing two of them does not sort the displays first.
    std::swap(reversed.displays[0], reversed.displays[1]);
    EXPECT_NE(reversed, list[0].capturedTopology);

    // Negative zero equals zero and hashes alike.
    const DisplayDescriptor a{DisplayRole::primary(), {0.0, 900}};
    // 0.0 and -0.0 compare equal but differ in their bits. A hash taken from the raw bits would
    // give equal descriptors different hashes and break lookups in hashed containers.
    const DisplayDescriptor b{DisplayRole::primary(), {-0.0, 900}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The two left roles differ only in index and must remain separate entries, giving three in
    // all.
    std::unordered_set<DisplayRole> roles{DisplayRole::primary(), DisplayRole::secondary(SecondaryPosition::left, 0),
                                          DisplayRole::secondary(SecondaryPosition::left, 1)};
    EXPECT_EQ(roles.size(), 3u);
    EXPECT_TRUE(roles.contains(DisplayRole::secondary(SecondaryPosition::left, 1)));
    // A primary role's unused payload does not take part.
    DisplayRole stray = DisplayRole::primary();
    // The index means something for secondary roles only. Equality and hash must both skip it
    // here, or a set could hold two primary roles.
    stray.index = 4;
    EXPECT_EQ(stray, DisplayRole::primary());
    EXPECT_EQ(stray.hash(), DisplayRole::primary().hash());
}

TEST(WorkspaceModelTest, OptionNamesFallBackToEnglish) {
    EXPECT_EQ(displayName(WorkspaceRestoreMode::appsOnly), "Just open apps");
    EXPECT_EQ(displayName(WorkspaceRestoreMode::appsAndLayout), "Apply layout");
    EXPECT_EQ(displayName(WorkspaceHoverPreviewMode::disabled), "Off");
    EXPECT_EQ(displayName(AdaptationMode::partialRestore), "Partial restore");
    EXPECT_EQ(displayName(AdaptationMode::fallbackChain), "Fallback chain");
    // The raw spelling is the stored one and differs from the name shown, "Partial restore". An
    // unknown spelling gives nullopt here, while reading a whole list throws.
    EXPECT_EQ(adaptationModeFromRaw("partialRestore"), AdaptationMode::partialRestore);
    EXPECT_EQ(adaptationModeFromRaw("Smart"), std::nullopt);
}

TEST(WorkspaceModelTest, BackupDatesAreIso8601) {
    Workspace w = workspacesFromJson(fixture("workspaces_full.json"))[1];
    w.createdAt = 0;
    // Times count seconds from the start of 2001. That year has 365 days, so 86400 × 365 =
    // 31536000 seconds lands exactly on the start of 2002.
    w.updatedAt = 86400 * 365;
    const json j = toJson(w, DateCoding::iso8601);
    EXPECT_EQ(j["createdAt"], "2001-01-01T00:00:00Z");
    EXPECT_EQ(j["updatedAt"], "2002-01-01T00:00:00Z");
    // Whole seconds are used, so the written text holds the complete value and the workspace comes
    // back equal.
    EXPECT_EQ(workspaceFromJson(j, DateCoding::iso8601), w);
    // The date coding must match on both sides: without the argument, dates are expected as
    // numbers and the ISO text is refused.
    EXPECT_THROW(workspaceFromJson(j), DecodingError);
}

}  // namespace
}  // namespace qv::workspaces
