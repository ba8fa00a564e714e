/*
 * Checks the workspaces section at three levels: its model driven by direct calls, the free
 * functions that edit a workspace's apps and fallback chain, and the section body driven through a
 * simulated desktop. The model tests use a fixture that owns an in-memory store and hands the
 * model callbacks recording captures, opened URLs and alerts. The body tests reach elements by a
 * path of names, press or type into them, let the harness loop run, then read the store, the
 * element tree or the draw list. Permission and capture results are plain fixture members read at
 * call time, so a test can change them between two steps of one action. Elements and stored
 * workspaces are fetched again after a change, because an earlier copy does not follow it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "panel/theme_palette.h"
#include "platform/kit/text_metrics.h"
#include "platform/shared/user_defaults.h"
#include "sections_harness.h"
#include "sections/workspaces_section.h"
#include "sections/workspaces_section_model.h"

namespace qv::sections {
namespace {

using workspaces::Workspace;
using workspaces::WorkspaceStore;
using workspaces::WorkspaceWindowRecord;

// Builds a window record in which only the bundle identifier and the tab group vary. Frame and
// display size are the same for each record, so list comparisons in the tests turn on those two
// values.
WorkspaceWindowRecord windowOf(const std::string& bundleID, std::optional<Uuid> group = std::nullopt) {
    WorkspaceWindowRecord r;
    r.bundleID = bundleID;
    r.relativeFrame = {0, 0, 0.5, 0.5, {}, {}, {}, {}};
    r.displayLogicalSize = {1440, 900};
    r.tabGroupID = group;
    return r;
}

// The model under test comes with a real store over in-memory defaults, while everything that
// would reach the platform is replaced by a callback writing into a fixture member.
class WorkspacesSectionTest : public ::testing::Test {
protected:
    // The store's add yields a value that tests false on success, hence EXPECT_FALSE. The returned
    // workspace is the copy passed in, so later changes must be read through stored().
    Workspace addNamed(const std::string& name) {
        Workspace w;
        w.id = Uuid::random();
        w.name = name;
        EXPECT_FALSE(store.add(w));
        return w;
    }
    // Dereferences without a check, so it suits identifiers known to be in the store. Tests that
    // expect a workspace to be gone query the store directly.
    Workspace stored(const Uuid& id) const { return *store.workspace(id); }

    // Declaration order matters from here on: the store is built from these defaults and the
    // clock, and the model is built from the store, so each must be declared after what it uses.
    InMemoryUserDefaults defaults;
    double clock = 100;
    WorkspaceStore store{defaults, [this] { return clock; }};
    // Read by the callbacks at the moment of the call, which lets a test withdraw the permission
    // between a request and its confirmation.
    bool granted = true;
    std::vector<std::string> openedURLs;
    std::vector<std::pair<std::string, std::string>> alerts;
    workspaces::CaptureResult nextCapture;
    // Counts calls to the capture callback whatever they return, so a zero proves the model
    // stopped before trying to read windows.
    int captures = 0;
    // The callbacks hold the fixture's address, not copies of its values. A test may take this
    // set, replace one callback and build a second model that still shares the store and the
    // recorders.
    WorkspacesSectionDeps deps() {
        WorkspacesSectionDeps d;
        d.store = &store;
        d.capture = [this] {
            ++captures;
            // Without the permission the platform sees no windows at all.
            return granted ? nextCapture : workspaces::CaptureResult{};
        };
        d.accessibilityGranted = [this] { return granted; };
        d.openURL = [this](const std::string& url) { openedURLs.push_back(url); };
        d.now = [this] { return clock; };
        d.showAlert = [this](const std::string& t, const std::string& b) { alerts.emplace_back(t, b); };
        return d;
    }
    // Declared last because deps() takes the address of the store and its callbacks refer to the
    // members above.
    WorkspacesSectionModel model{deps()};
};

// The expected names follow a search that starts at one more than the number of stored workspaces
// and climbs while the name is taken. With "Workspace 1" and "Workspace 3" stored it starts at 3,
// finds it taken and gives 4; the gap at 2 is not filled. With just "workspace 3" stored it starts
// at 2, which is free.
TEST_F(WorkspacesSectionTest, DefaultCaptureNameSkipsTakenNames) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "Workspace 1"},
        {{"Workspace 1", "Workspace 3"}, "Workspace 4"},
        {{"workspace 3"}, "Workspace 2"},
        {{"Workspace 1", "Workspace 2", "Workspace 4"}, "Workspace 5"},
    };
    for (const auto& c : cases) {
        // Iterates over a copy, because deleting from the store changes the list that all()
        // exposes.
        for (const auto& w : std::vector<Workspace>(store.all())) store.deleteWorkspace(w.id);
        for (const auto& n : c.names) addNamed(n);
        EXPECT_EQ(model.defaultCaptureName(), c.expected) << ::testing::PrintToString(c.names);
    }
}

// The name is built when asked for, so a language switch affects the next proposal but not the
// names already stored.
TEST_F(WorkspacesSectionTest, TheDefaultNameIsInTheInterfaceLanguageOfTheMomentAndAStoredNameStays) {
    std::string language = "en";
    WorkspacesSectionDeps d = deps();
    // Captures the language by reference, so the model built once below sees each switch. Keys
    // other than the default name fall through to the English text.
    d.text = [&language](std::string_view key, std::string_view english) {
        if (key != "workspace.defaultName") return std::string(english);
        if (language == "de") return std::string("Arbeitsbereich %lld");
        if (language == "xx") return std::string("Bereich");
        return std::string(english);
    };
    WorkspacesSectionModel local(d);
    addNamed(local.defaultCaptureName());
    language = "de";
    // One workspace is stored, so the number is 2 even though the stored name is in another
    // language and does not collide.
    EXPECT_EQ(local.defaultCaptureName(), "Arbeitsbereich 2");
    EXPECT_EQ(store.all()[0].name, "Workspace 1") << "a stored name stays as stored";
    // A translation that lost its number still names the workspace, and the search for a free name ends.
    language = "xx";
    // "Bereich" has no place for a number, so each attempt would give the same text and a search
    // could not move past a taken name. The English pattern is expected instead, again with number
    // 2.
    EXPECT_EQ(local.defaultCaptureName(), "Workspace 2");
}

// The permission is checked before the form opens, so the user is not asked for a name that could
// not lead to a useful capture.
TEST_F(WorkspacesSectionTest, StartCaptureWithoutAccessOnlyOpensPrivacyPane) {
    granted = false;
    model.startCapture();
    EXPECT_FALSE(model.showingCaptureForm());
    ASSERT_EQ(openedURLs.size(), 1u);
    EXPECT_EQ(openedURLs[0], kAccessibilityPrivacyURL);
}

// Names are compared after trimming and without regard to case: "   " becomes empty, and "
// WORKSPACE 1 " collides with the stored "Workspace 1". A refusal leaves the form open with its
// message.
TEST_F(WorkspacesSectionTest, SaveCaptureRejectsBlankAndDuplicateNamesWithoutCapturing) {
    addNamed("Workspace 1");
    model.startCapture();
    EXPECT_EQ(model.captureName(), "Workspace 2");
    struct Case {
        std::string typed;
        std::string message;
    };
    for (const auto& c :
         std::vector<Case>{{"   ", "Type a name and press Enter."}, {"  WORKSPACE 1 ", "Pick a different name."}}) {
        model.setCaptureName(c.typed);
        EXPECT_FALSE(model.saveCapture());
        EXPECT_EQ(model.captureErrorText(), c.message);
        EXPECT_TRUE(model.showingCaptureForm());
    }
    // The name is checked before the windows are read, so two refused saves cost no capture.
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(store.all().size(), 1u);
}

// Covers the whole path of a successful save: the trimmed name, the chosen mode and the captured
// windows land in one new workspace behind the existing one, and settings the form does not offer
// get their defaults.
TEST_F(WorkspacesSectionTest, SaveCaptureStoresTheCaptureAtTheEndAndCloses) {
    addNamed("Home");
    nextCapture.windows = {windowOf("com.example.mail")};
    model.startCapture();
    model.setCaptureName("  Desk ");
    model.setCaptureMode(workspaces::WorkspaceRestoreMode::appsOnly);
    ASSERT_TRUE(model.saveCapture());
    EXPECT_FALSE(model.showingCaptureForm());
    EXPECT_FALSE(model.captureErrorText());
    const Workspace& w = store.all().back();
    EXPECT_EQ(w.name, "Desk");
    EXPECT_EQ(w.restoreMode, workspaces::WorkspaceRestoreMode::appsOnly);
    EXPECT_EQ(w.hoverPreviewMode, workspaces::WorkspaceHoverPreviewMode::enabled);
    EXPECT_FALSE(w.hotkey);
    EXPECT_TRUE(w.fallbackWorkspaceIDs.empty());
    EXPECT_EQ(w.windows, nextCapture.windows);
    // Reopening starts from fresh defaults.
    model.startCapture();
    // Home and Desk are stored by now, so the proposal counts on to 3. The mode chosen for Desk is
    // not carried over either.
    EXPECT_EQ(model.captureName(), "Workspace 3");
    EXPECT_EQ(model.captureMode(), workspaces::WorkspaceRestoreMode::appsAndLayout);
}

// The field takes the commit as a callback and closes on its result. A false result must leave it
// open, otherwise the user could neither correct the name nor escape from it.
TEST_F(WorkspacesSectionTest, RefusedCaptureSaveLeavesReturnAndEscapeLive) {
    addNamed("Desk");
    model.startCapture();
    model.setCaptureName("desk");
    // Passes the model's verdict on to the field: false for the taken name "desk", true once "Desk
    // 2" has been stored.
    auto save = [this] { return model.saveCapture(); };
    EXPECT_FALSE(model.captureField().pressReturn(save));
    EXPECT_TRUE(model.captureField().isOpen());
    model.setCaptureName("Desk 2");
    EXPECT_TRUE(model.captureField().pressReturn(save));
    EXPECT_EQ(store.all().back().name, "Desk 2");
    // A closed field takes no second commit.
    EXPECT_FALSE(model.captureField().pressReturn(save));
    EXPECT_EQ(store.all().size(), 2u);

    model.startCapture();
    model.setCaptureName(" ");
    EXPECT_FALSE(model.captureField().pressReturn(save));
    // Escape reports that it was handled although a refused Return came just before, and runs the
    // cancel callback, which closes the form.
    EXPECT_TRUE(model.captureField().pressEscape([this] { model.cancelCapture(); }));
    EXPECT_FALSE(model.showingCaptureForm());
}

// Rename refusals are reported by an alert, unlike the capture form, which shows its message
// inline. The stored name must stay untouched until a commit succeeds.
TEST_F(WorkspacesSectionTest, RenameFailuresShowTheirAlertAndKeepTheFieldOpen) {
    const Uuid home = addNamed("Home").id;
    addNamed("Work");
    struct Case {
        std::string typed;
        std::string title, body;
    };
    const std::vector<Case> cases = {
        {"  ", "Name can't be empty", "Type a name and press Enter."},
        {"WORK", "Name already exists", "Pick a different name."},
    };
    for (const auto& c : cases) {
        alerts.clear();
        // In the second round the field is still open from the first, with blank text in it.
        // Beginning the same rename again must raise no alert of its own, or the count of one
        // below would fail.
        model.beginRename(home);
        model.setRenameText(c.typed);
        EXPECT_FALSE(model.renameField().pressReturn([this] { return model.commitRename(); }));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], std::make_pair(c.title, c.body));
        EXPECT_EQ(model.renamingID(), home);
        EXPECT_TRUE(model.renameField().isOpen());
        EXPECT_EQ(stored(home).name, "Home");
    }
    // After a refusal the user can still fix the text and commit.
    model.setRenameText("Cabin");
    EXPECT_TRUE(model.renameField().pressReturn([this] { return model.commitRename(); }));
    EXPECT_EQ(stored(home).name, "Cabin");
    EXPECT_FALSE(model.renamingID());

    alerts.clear();
    model.beginRename(home);
    // The workspace disappears while its name is being edited. The commit then has nothing to
    // write to and reports a general failure rather than a problem with the text.
    store.deleteWorkspace(home);
    EXPECT_FALSE(model.commitRename());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Couldn't rename");
}

// A field opens focused with its whole text selected, so the first typed character replaces the
// proposal instead of being added to it.
TEST_F(WorkspacesSectionTest, NameFieldsOpenWithTheirTextSelectedSoTypingReplacesIt) {
    const Uuid home = addNamed("Home").id;
    model.startCapture();
    EXPECT_EQ(model.focusedField(), TextFieldID::capture);
    EXPECT_EQ(model.editor(TextFieldID::capture).selectedText(), "Workspace 2");
    model.typeIntoField(TextFieldID::capture, "Desk");
    EXPECT_EQ(model.captureName(), "Desk");
    EXPECT_FALSE(model.editor(TextFieldID::capture).hasSelection());
    model.cancelCapture();

    model.beginRename(home);
    EXPECT_EQ(model.editor(TextFieldID::rename).selectedText(), "Home");
    // Right collapses the selection to its end; Shift-Left then selects the last letter, which typing replaces.
    constexpr uint16_t kLeft = 123, kRight = 124;
    model.sendKeyToField(TextFieldID::rename, kRight, 0, "");
    model.sendKeyToField(TextFieldID::rename, kLeft, eventflags::kShift, "");
    EXPECT_EQ(model.editor(TextFieldID::rename).selectedText(), "e");
    // The selected "e" is replaced by the typed "r", which turns "Home" into "Homr" in the editor
    // while the store still holds "Home".
    model.sendKeyToField(TextFieldID::rename, 15, 0, "r");
    EXPECT_EQ(model.renameText(), "Homr");
    EXPECT_EQ(stored(home).name, "Home") << "editing stores nothing before the commit";
}

// One field has the focus at a time, and passing it on commits the field that had it. The test
// follows this across capture to rename, rename to rename, and rename back to capture.
TEST_F(WorkspacesSectionTest, AFieldThatLosesTheFocusCommits) {
    const Uuid home = addNamed("Home").id;
    const Uuid work = addNamed("Work").id;
    // The capture field gives the focus to a rename: it commits, which captures and stores.
    model.startCapture();
    model.setCaptureName("Desk");
    model.beginRename(home);
    // Home and Work plus the workspace just captured make three. The capture counter at one shows
    // that the focus loss ran the full save.
    ASSERT_EQ(store.all().size(), 3u);
    EXPECT_EQ(store.all().back().name, "Desk");
    EXPECT_EQ(captures, 1);
    EXPECT_FALSE(model.showingCaptureForm());
    EXPECT_EQ(model.focusedField(), TextFieldID::rename);

    // A rename begun on another row ends the open one with what was typed in it.
    model.setRenameText("Cabin");
    model.beginRename(work);
    EXPECT_EQ(stored(home).name, "Cabin");
    EXPECT_EQ(model.renamingID(), work);
    EXPECT_EQ(model.renameText(), "Work");

    // A refused commit on a focus loss raises its alert and keeps the field open, and its Return and
    // Escape still work once it has the focus again.
    model.setRenameText("  ");
    model.startCapture();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Name can't be empty");
    EXPECT_EQ(model.renamingID(), work);
    EXPECT_EQ(model.focusedField(), TextFieldID::capture);
    model.cancelCapture();
    EXPECT_FALSE(model.focusedField()) << "a closed field hands the focus to no one";
    // Cancelling the capture form does not return the focus to the rename that is still open, so
    // the test has to give it back before keys can reach it.
    model.focus(TextFieldID::rename);
    model.setRenameText("Studio");
    // Key code 36 is Return. The key goes through the field's own handling here, so the model
    // commits without the test passing a callback.
    EXPECT_TRUE(model.sendKeyToField(TextFieldID::rename, 36, 0, "\r"));
    EXPECT_EQ(stored(work).name, "Studio");
    EXPECT_EQ(captures, 1) << "the cancelled form committed nothing when it lost the focus";
}

// Leaving counts as a focus loss even when no other field takes over: closing the pane or the
// panel commits open text once, and a field already ended by Escape has nothing left to commit.
TEST_F(WorkspacesSectionTest, AFieldLeavingThePanelOrItsPaneCommitsAndAFinishedOneDoesNot) {
    const Uuid home = addNamed("Home").id;
    model.setOpenDetail(WorkspaceDetail{DetailKind::settings, home});
    model.beginRename(home);
    model.setRenameText("Cabin");
    // Closing the settings pane takes the field away: it commits.
    model.setOpenDetail(std::nullopt);
    EXPECT_EQ(stored(home).name, "Cabin");
    EXPECT_FALSE(model.renamingID());

    model.startCapture();
    model.setCaptureName("Desk");
    model.leavePanel();
    ASSERT_EQ(store.all().size(), 2u);
    EXPECT_EQ(store.all().back().name, "Desk");

    // Escape used the field up: leaving commits nothing more.
    model.startCapture();
    model.setCaptureName("Spare");
    // Key code 53 is Escape. It cancels "Spare", so the store stays at two workspaces and the
    // counter stays at the one capture made for "Desk".
    EXPECT_TRUE(model.sendKeyToField(TextFieldID::capture, 53, 0, "\x1b"));
    model.leavePanel();
    EXPECT_EQ(store.all().size(), 2u);
    EXPECT_EQ(captures, 1);
}

// Re-recording takes two steps, a request that leaves an action pending and a confirmation that
// runs it. The permission is read again at the confirmation, since it may have gone in between.
TEST_F(WorkspacesSectionTest, RerecordAfterPermissionLostKeepsTheWorkspace) {
    Workspace w;
    w.id = Uuid::random();
    w.name = "Desk";
    w.windows = {windowOf("com.example.mail")};
    ASSERT_FALSE(store.add(w));
    model.setOpenDetail(WorkspaceDetail{DetailKind::settings, w.id});
    model.requestRerecord(w.id);
    ASSERT_TRUE(model.pendingRowAction());
    granted = false;
    model.confirmRowAction();
    EXPECT_EQ(stored(w.id).windows, w.windows);
    // No capture was attempted. An empty result would otherwise have replaced the recorded window.
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(openedURLs, std::vector<std::string>{kAccessibilityPrivacyURL});
    EXPECT_FALSE(model.pendingRowAction());

    granted = true;
    // Two identical records must both survive, because each stands for a window and an application
    // may have several.
    nextCapture.windows = {windowOf("com.example.notes"), windowOf("com.example.notes")};
    model.requestRerecord(w.id);
    model.confirmRowAction();
    EXPECT_EQ(stored(w.id).windows, nextCapture.windows);
    EXPECT_EQ(stored(w.id).name, "Desk");
}

// A check before the capture is not enough: the permission can vanish while windows are being
// read, and the result is then empty. It has to be checked once more before the result overwrites
// the workspace.
TEST_F(WorkspacesSectionTest, ACaptureThatLostThePermissionOnTheWayIsNotStored) {
    Workspace w;
    w.id = Uuid::random();
    w.name = "Desk";
    w.windows = {windowOf("com.example.mail")};
    ASSERT_FALSE(store.add(w));
    // Everything but the capture callback is shared with the fixture, so the second model works on
    // the same store and records opened URLs in the same list.
    WorkspacesSectionDeps d = deps();
    d.capture = [this] {
        ++captures;
        granted = false;  // revoked while the windows were read
        return workspaces::CaptureResult{};
    };
    WorkspacesSectionModel racing(std::move(d));
    racing.requestRerecord(w.id);
    racing.confirmRowAction();
    // The counter at one shows that the first permission check passed and that the refusal came
    // after the capture.
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(stored(w.id).windows, w.windows);
    EXPECT_EQ(openedURLs, std::vector<std::string>{kAccessibilityPrivacyURL});
}

// Deleting a workspace also clears what refers to it. The open pane belonged to B and closes, and
// A's chain goes from {B} to empty.
TEST_F(WorkspacesSectionTest, DeleteClosesItsPaneAndLeavesOtherChains) {
    const Uuid a = addNamed("A").id;
    const Uuid b = addNamed("B").id;
    store.setFallbackChain({b}, a);
    model.setOpenDetail(WorkspaceDetail{DetailKind::settings, b});
    model.requestDelete(b);
    model.confirmRowAction();
    EXPECT_FALSE(store.workspace(b));
    EXPECT_FALSE(model.openDetail());
    EXPECT_TRUE(stored(a).fallbackWorkspaceIDs.empty());
}

// A pending confirmation and an open rename belong to the pane in which they began. Neither may
// carry over to B's pane, where the user would no longer see which workspace they concern.
TEST_F(WorkspacesSectionTest, ChangingThePaneDropsPendingActionAndRename) {
    const Uuid a = addNamed("A").id;
    const Uuid b = addNamed("B").id;
    model.setOpenDetail(WorkspaceDetail{DetailKind::settings, a});
    model.requestDelete(a);
    model.beginRename(a);
    model.setOpenDetail(WorkspaceDetail{DetailKind::apps, b});
    EXPECT_FALSE(model.pendingRowAction());
    EXPECT_FALSE(model.renamingID());
}

// S, M, S gives two entries, S with two windows and M with one. The position comes from an
// application's first window, so the later S raises a count without moving its entry.
TEST(WorkspaceApps, EntriesGroupWindowsByApplicationInFirstOrder) {
    Workspace w;
    w.windows = {windowOf("S"), windowOf("M"), windowOf("S")};
    const auto entries = workspaceAppEntries(w);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bundleID, "S");
    EXPECT_EQ(entries[0].windowCount, 2u);
    EXPECT_EQ(entries[1].bundleID, "M");
    EXPECT_EQ(entries[1].windowCount, 1u);
    EXPECT_TRUE(workspaceAppEntries(Workspace{}).empty());
}

// The active index has to follow the tab it points to when a member in front of it is removed, and
// to stay within the shortened list when the active tab itself goes.
TEST(WorkspaceApps, TabGroupWithoutKeepsTheActiveTab) {
    TabGroupRecord g;
    g.id = Uuid::random();
    g.memberBundleIDs = {"A", "B", "C"};
    // Titles are matched to members by position, and this list is deliberately one shorter than
    // the member list, so "C" has no title.
    g.memberTitles = {"a", "b"};
    g.memberAXIdentifiers = {std::nullopt, std::string("b"), std::string("c")};
    struct Case {
        int64_t active;
        std::string removed;
        std::vector<std::string> members;
        int64_t expectedActive;
    };
    // Removing the active last tab C pulls the index from 2 to 1. Removing the active B leaves it
    // at 1, which now means C. Removing A in front of the active B shifts it from 1 to 0. An
    // identifier that is not a member changes nothing.
    const std::vector<Case> cases = {
        {2, "C", {"A", "B"}, 1},
        {1, "B", {"A", "C"}, 1},
        {1, "A", {"B", "C"}, 0},
        {0, "X", {"A", "B", "C"}, 0},
    };
    for (const auto& c : cases) {
        g.activeIndex = c.active;
        const auto out = tabGroupWithout(g, c.removed);
        ASSERT_TRUE(out) << c.removed;
        EXPECT_EQ(out->memberBundleIDs, c.members) << c.removed;
        EXPECT_EQ(out->activeIndex, c.expectedActive) << c.removed;
    }
    // The shorter title list loses a title only where it reaches.
    g.activeIndex = 0;
    // C sits at index 2, past the two titles, so both stay. A sits at index 0 and takes its title
    // "a" with it.
    EXPECT_EQ(tabGroupWithout(g, "C")->memberTitles, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tabGroupWithout(g, "A")->memberTitles, (std::vector<std::string>{"b"}));
    // Both A tabs go at once and leave B alone. A group needs more than one member, so no group is
    // returned.
    g.memberBundleIDs = {"A", "A", "B"};
    EXPECT_FALSE(tabGroupWithout(g, "A"));
}

// Removing S leaves the first group with M alone, so that group is dropped. The second group has
// no S and must come through unchanged.
TEST_F(WorkspacesSectionTest, RemovingAnAppDissolvesItsGroupButLeavesTheOtherRecordsAlone) {
    TabGroupRecord dissolved, kept;
    dissolved.id = Uuid::random();
    dissolved.memberBundleIDs = {"S", "S", "M"};
    kept.id = Uuid::random();
    kept.memberBundleIDs = {"M", "N"};
    Workspace w;
    w.id = Uuid::random();
    w.name = "Desk";
    w.windows = {windowOf("S", dissolved.id), windowOf("S", dissolved.id), windowOf("M", dissolved.id),
                 windowOf("M", kept.id), windowOf("N", kept.id)};
    w.tabGroups = {dissolved, kept};
    ASSERT_FALSE(store.add(w));
    removeAppFromWorkspace(store, w, "S");
    const Workspace after = stored(w.id);
    // Five records minus the two of S leave three, in their former order.
    ASSERT_EQ(after.windows.size(), 3u);
    EXPECT_EQ(after.windows[0].bundleID, "M");
    EXPECT_EQ(after.windows[0].tabGroupID, dissolved.id) << "the record keeps the identifier of its dissolved group";
    EXPECT_EQ(after.windows[1].tabGroupID, kept.id);
    EXPECT_EQ(after.windows[2].tabGroupID, kept.id);
    ASSERT_EQ(after.tabGroups.size(), 1u);
    EXPECT_EQ(after.tabGroups[0].id, kept.id);
}

// The edit functions take a workspace as a snapshot and write the new chain to the store. The test
// therefore passes stored(a) anew each time; an old copy would carry an old chain.
TEST_F(WorkspacesSectionTest, FallbackChainCandidatesAndEdits) {
    const Uuid a = addNamed("A").id;
    const Uuid b = addNamed("B").id;
    const Uuid c = addNamed("C").id;
    // Reduces workspaces to their names so that a failed comparison prints something readable.
    auto names = [](const std::vector<Workspace>& ws) {
        std::vector<std::string> out;
        for (const auto& w : ws) out.push_back(w.name);
        return out;
    };
    // Candidates exclude the workspace itself and those already in its chain, and keep the order
    // of the store.
    EXPECT_EQ(names(fallbackCandidates(store, stored(a))), (std::vector<std::string>{"B", "C"}));
    addFallback(store, stored(a), c);
    EXPECT_EQ(names(fallbackCandidates(store, stored(a))), (std::vector<std::string>{"B"}));
    addFallback(store, stored(a), b);
    EXPECT_TRUE(fallbackCandidates(store, stored(a)).empty());
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c, b}));

    moveFallbackUp(store, stored(a), 0);  // out of range: nothing
    moveFallbackDown(store, stored(a), 1);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c, b}));
    // Index 1 is B, which trades places with C, so {C, B} becomes {B, C}. Removing index 0
    // afterwards takes out B.
    moveFallbackUp(store, stored(a), 1);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{b, c}));
    removeFallback(store, stored(a), 0);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c}));

    // An identifier no workspace carries stays as an unknown line and can be removed.
    const Uuid ghost = Uuid::random();
    addFallback(store, stored(a), ghost);
    const auto entries = fallbackEntries(store, stored(a));
    ASSERT_EQ(entries.size(), 2u);
    // Each entry pairs a chain position with the workspace found for it. The index must be the
    // position in the stored chain, as removal works by it even when the lookup finds nothing.
    EXPECT_EQ(entries[0].workspace->name, "C");
    EXPECT_EQ(entries[1].index, 1u);
    EXPECT_FALSE(entries[1].workspace);
    removeFallback(store, stored(a), 1);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c}));

    // Edits on a workspace deleted meanwhile store nothing.
    const Workspace stale = stored(b);
    store.deleteWorkspace(b);
    addFallback(store, stale, c);
    EXPECT_FALSE(store.workspace(b));
}

}  // namespace
}  // namespace qv::sections

namespace qv::sections {
namespace {

// The window count appears only when it differs from the number of apps: S, M has two of each and
// reads "2 apps", while S, M, S adds "3 windows". One app uses the singular and zero uses the
// plural.
TEST(WorkspacesSectionBody, SummaryCountsAppsAndWindows) {
    test::SectionsHarness h;
    struct Case {
        std::vector<std::string> apps;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "0 apps"},
        {{"S"}, "1 app"},
        {{"S", "S"}, "1 app \u00b7 2 windows"},
        {{"S", "M"}, "2 apps"},
        {{"S", "M", "S"}, "2 apps \u00b7 3 windows"},
    };
    for (const auto& c : cases) {
        workspaces::Workspace w;
        for (const auto& a : c.apps) w.windows.push_back(windowOf(a));
        EXPECT_EQ(workspaceSummaryText(w, h.sections->services()), c.expected);
    }
}

// Runs the main path through the real body: a capture refused without the permission, then one
// that is stored, then a restore started from the new row.
TEST(WorkspacesSectionBody, CapturesFromTheFormAndRestoresByRow) {
    test::SectionsHarness h;
    bool granted = false;
    workspaces::CaptureResult captured;
    captured.windows = {windowOf("com.example.mail"), windowOf("com.example.mail")};
    // Both callbacks read the locals by reference, so changing them later in the test affects the
    // section that is already open.
    h.sections->services().accessibilityGranted = [&granted] { return granted; };
    h.sections->services().captureWorkspace = [&captured] { return captured; };
    h.open(panel::PopoverSection::workspaces);
    EXPECT_TRUE(h.has({"No workspaces yet"}));

    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    EXPECT_FALSE(h.has({"Save"}));
    EXPECT_EQ(h.desktop.openedUrls(), std::vector<std::string>{kAccessibilityPrivacyURL});

    granted = true;
    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    ASSERT_TRUE(h.press({"Save"}));
    h.settle();
    ASSERT_EQ(h.spaces->all().size(), 1u);
    EXPECT_EQ(h.spaces->all()[0].name, "Workspace 1");
    EXPECT_EQ(h.spaces->all()[0].windows, captured.windows);
    EXPECT_FALSE(h.has({"No workspaces yet"}));

    // Drops whatever was posted earlier, so the single notification counted below comes from
    // pressing the row.
    h.posted.clear();
    ASSERT_TRUE(h.press({"Workspace 1"}));
    ASSERT_EQ(h.posted.size(), 1u);
    EXPECT_EQ(h.posted[0].name, kExecuteWorkspaceNotification);
    // The notification carries the identifier as text rather than the name, so a rename cannot
    // send a restore to the wrong workspace.
    EXPECT_EQ(h.posted[0].payload, NotificationPayload(notice::Workspace{h.spaces->all()[0].id.uuidString()}));
}

}  // namespace
}  // namespace qv::sections

namespace qv::sections {
namespace {

using workspaces::Workspace;
using workspaces::WorkspaceWindowRecord;

// A section body over stored workspaces, with the preview calls recorded.
class WorkspacesBodyTest : public ::testing::Test {
protected:
    // Replaces the services before a test opens the section. The callbacks refer to the fixture's
    // members, so permission and capture result can change while the section is open.
    WorkspacesBodyTest() {
        h.sections->services().accessibilityGranted = [this] { return granted; };
        h.sections->services().captureWorkspace = [this] { return captured; };
        h.sections->services().showWorkspacePreview = [this](const Workspace& w) { previews.push_back(w.name); };
        h.sections->services().hideWorkspacePreview = [this] { ++hides; };
    }
    // Adds one window record for each listed bundle identifier, so repeating one gives an
    // application several windows. Returns the identifier alone; the state is read back through
    // stored().
    Uuid add(const std::string& name, std::vector<std::string> apps = {}) {
        Workspace w;
        w.id = Uuid::random();
        w.name = name;
        for (const auto& a : apps) w.windows.push_back(windowOf(a));
        EXPECT_FALSE(h.spaces->add(w));
        return w.id;
    }
    Workspace stored(const Uuid& id) const { return *h.spaces->workspace(id); }
    // Sends the press and the release through the simulated desktop, so the key takes the same
    // route as a real one to the focused field. The short advance lets the loop deliver it before
    // the caller checks anything.
    void key(uint16_t code, uint64_t flags = 0) {
        h.desktop.keyEvent(EventType::keyDown, code, flags);
        h.desktop.keyEvent(EventType::keyUp, code, flags);
        h.loop.advance(0.01);
    }
    // Types at the caret or over the selection, as a user would, whereas setText replaces the
    // whole value. A failed ASSERT leaves just this helper, so the test itself runs on.
    void type(const std::vector<std::string>& path, const std::string& text) {
        const auto e = h.find(path);
        ASSERT_TRUE(e && e->typeText) << path.back();
        e->typeText(text);
    }
    void setText(const std::vector<std::string>& path, const std::string& text) {
        const auto e = h.find(path);
        ASSERT_TRUE(e && e->setText) << path.back();
        e->setText(text);
    }
    // Gives a copy of the element as it is now. After an edit the old copy still shows the old
    // value, caret and frame.
    std::optional<panel::PanelElement> element(const std::vector<std::string>& path) const { return h.find(path); }

    test::SectionsHarness h;
    bool granted = true;
    workspaces::CaptureResult captured;
    std::vector<std::string> previews;
    int hides = 0;
    // macOS virtual key codes. The delete key here is the one that erases backwards.
    static constexpr uint16_t kReturn = 36, kEscape = 53, kDelete = 51;
};

// A name too long for its line is drawn elided, and its element says so; a short one is whole and is not
// marked.
TEST_F(WorkspacesBodyTest, ALongNameIsElidedAndMarkedTruncated) {
    const std::string longName = "The quarterly planning workspace with every reference window open at once";
    add("Desk", {"S"});
    add(longName, {"S"});
    h.open(panel::PopoverSection::workspaces);
    // The element keeps the full name although the drawn text is shortened, so both the row and
    // its restore button can still be found by it.
    const auto full = element({longName, "Restore " + longName});
    ASSERT_TRUE(full) << "a screen reader still reads the whole name";
    EXPECT_TRUE(full->truncated);
    const auto shortOne = element({"Desk", "Restore Desk"});
    ASSERT_TRUE(shortOne);
    EXPECT_FALSE(shortOne->truncated);
    // What is drawn for it fits its frame and ends in an ellipsis.
    bool drawnElided = false;
    for (const DrawCommand& c : h.frame())
        if (c.kind == DrawCommand::Kind::text && c.rect == full->frame) {
            // Measures the drawn text with the font size and weight of its own draw command, so
            // the check holds whatever style the row uses.
            EXPECT_LE(textMetrics().advance(c.text, TextFont{c.fontSize, c.fontWeight, false}), c.rect.width());
            // The ellipsis takes three bytes in UTF-8, so the last three bytes are compared. The
            // text must be longer than that, or a bare ellipsis would pass.
            drawnElided = c.text.size() > 3 && c.text.compare(c.text.size() - 3, 3, "\u2026") == 0;
        }
    EXPECT_TRUE(drawnElided);
}

// The first click on a name is ambiguous, so its restore is held back for the double-click
// interval and dropped if a second click arrives. Clicks elsewhere on the row have no second
// meaning and need no wait.
TEST_F(WorkspacesBodyTest, NameClickWaitsForTheDoubleClickIntervalAndADoubleClickRenames) {
    const Uuid desk = add("Desk", {"S"});
    h.open(panel::PopoverSection::workspaces);
    const double interval = h.desktop.appEventMonitors().doubleClickInterval();

    ASSERT_TRUE(h.press({"Desk", "Restore Desk"}));
    h.loop.advance(interval * 0.8);
    EXPECT_TRUE(h.posted.empty()) << "a single click restores only once a double click is ruled out";
    // 0.8 and 0.4 intervals add up to 1.2, just past the limit, so the held click now counts as a
    // single one.
    h.loop.advance(interval * 0.4);
    ASSERT_EQ(h.posted.size(), 1u);
    EXPECT_EQ(h.posted[0].payload, NotificationPayload(notice::Workspace{desk.uuidString()}));

    // A click on the line away from the name restores at once.
    h.posted.clear();
    ASSERT_TRUE(h.press({"Desk"}));
    EXPECT_EQ(h.posted.size(), 1u);

    h.posted.clear();
    ASSERT_TRUE(h.press({"Desk", "Restore Desk"}));
    h.loop.advance(interval * 0.3);
    ASSERT_TRUE(h.press({"Desk", "Restore Desk"}));
    // Runs well past the point where the first click would have restored, which proves the second
    // click cancelled it rather than delaying it.
    h.loop.advance(interval * 2);
    EXPECT_TRUE(h.posted.empty());
    const auto field = element({"Desk", "Name"});
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role, "textField");
    EXPECT_EQ(field->value, "Desk");
    // While the name is edited, clicks on the line restore nothing.
    ASSERT_TRUE(h.press({"Desk"}));
    EXPECT_TRUE(h.posted.empty());
    EXPECT_FALSE(h.has({"Desk", "Rename"})) << "rename and duplicate show only with the settings pane";
}

// A screen reader reads the rename field's caret and selection from its element, and selects and edits
// through it as the user would.
TEST_F(WorkspacesBodyTest, TheNameFieldsElementCarriesItsCaretAndSelectionAndTakesAScreenReadersEdits) {
    const Uuid desk = add("Desk");
    h.open(panel::PopoverSection::workspaces);
    // The rename button is shown with the settings pane, so the pane has to be open first.
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Desk", "Rename"}));
    auto field = element({"Desk", "Name"});
    ASSERT_TRUE(field && field->role == "textField" && field->select && field->replaceText);
    EXPECT_TRUE(field->focused);
    // The field opens with the whole name selected, or the caret at its end.
    EXPECT_EQ(std::max(field->caret, field->anchor), 4u);

    // The first argument is the fixed end of the selection and the second the caret, so the order
    // of the two tells in which direction the selection extends.
    field->select(1, 3);
    field = element({"Desk", "Name"});
    EXPECT_EQ(field->anchor, 1u);
    EXPECT_EQ(field->caret, 3u);
    // Replaces all four letters regardless of the current selection, which still covers the middle
    // two. The caret ends up behind the inserted text with nothing selected.
    field->replaceText(0, 4, "Work");
    field = element({"Desk", "Name"});
    EXPECT_EQ(field->value, "Work");
    EXPECT_EQ(field->caret, 4u);
    EXPECT_EQ(field->anchor, 4u);
    key(kReturn);
    EXPECT_EQ(stored(desk).name, "Work");
}

// The clicks are close together in time but land on different names. Each must keep its own
// pending restore: were the second to replace or pair with the first, one notification would be
// missing.
TEST_F(WorkspacesBodyTest, ClicksOnTwoNamesAreTwoSingleClicks) {
    const Uuid a = add("A");
    const Uuid b = add("B");
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"A", "Restore A"}));
    h.loop.advance(0.1);
    ASSERT_TRUE(h.press({"B", "Restore B"}));
    h.loop.advance(1.0);
    ASSERT_EQ(h.posted.size(), 2u);
    EXPECT_EQ(h.posted[0].payload, NotificationPayload(notice::Workspace{a.uuidString()}));
    EXPECT_EQ(h.posted[1].payload, NotificationPayload(notice::Workspace{b.uuidString()}));
    EXPECT_FALSE(h.has({"A", "Name"})) << "no rename from clicks on different rows";
}

TEST_F(WorkspacesBodyTest, RenameFieldTakesKeysAndARefusedReturnLeavesReturnAndEscapeLive) {
    const Uuid desk = add("Desk");
    add("Work");
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Desk", "Rename"}));
    // Empties the field whether it opened with everything selected or with the caret at the end.
    // Presses on an empty field do nothing.
    for (int i = 0; i < 4; ++i) key(kDelete);
    key(13, eventflags::kShift);  // W
    key(31);                      // o
    key(15);                      // r
    key(40);                      // k
    EXPECT_EQ(element({"Desk", "Name"})->value, "Work");
    key(kReturn);
    ASSERT_EQ(h.dialogs.alerts().size(), 1u);
    EXPECT_EQ(h.dialogs.alerts()[0].messageText, "Name already exists");
    EXPECT_EQ(h.dialogs.alerts()[0].informativeText, "Pick a different name.");
    EXPECT_EQ(stored(desk).name, "Desk");
    // The refused commit did not use the field up: typing on and Return again commits.
    type({"Desk", "Name"}, "shop");
    key(kReturn);
    EXPECT_EQ(stored(desk).name, "Workshop");
    EXPECT_FALSE(h.has({"Workshop", "Name"}) && element({"Workshop", "Name"})->role == "textField");

    // Escape after a refusal closes the field and keeps the name.
    ASSERT_TRUE(h.press({"Workshop", "Rename"}));
    setText({"Workshop", "Name"}, "   ");
    key(kReturn);
    EXPECT_EQ(h.dialogs.alerts().back().messageText, "Name can't be empty");
    key(kEscape);
    EXPECT_FALSE(h.has({"Workshop", "Name"})) << "the field closed";
    EXPECT_TRUE(h.has({"Workshop", "Restore Workshop"}));
    EXPECT_EQ(stored(desk).name, "Workshop");
}

// Cancel takes the focus from the field, and a lost focus normally commits. The cancellation has
// to win, or pressing Cancel would store the workspace it was meant to discard.
TEST_F(WorkspacesBodyTest, CaptureFormTypesAName_CancelCommitsNothing_ReturnSaves) {
    add("Workspace 1");
    captured.windows = {windowOf("com.example.mail")};
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    EXPECT_EQ(element({"Workspace Name"})->value, "Workspace 2");
    setText({"Workspace Name"}, "Desk");
    ASSERT_TRUE(h.press({"Cancel"}));
    h.settle();
    EXPECT_FALSE(h.has({"Workspace Name"}));
    EXPECT_EQ(h.spaces->all().size(), 1u) << "Cancel does not commit the field first";

    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    EXPECT_EQ(element({"Workspace Name"})->value, "Workspace 2") << "reopening starts from the defaults";
    ASSERT_TRUE(h.press({"Restore", "Just open apps"}));
    EXPECT_EQ(element({"Restore"})->value, "Just open apps");
    // Trimmed and compared without case this equals the stored "Workspace 1", so Return is refused
    // and the form stays open with its message.
    setText({"Workspace Name"}, " workspace 1 ");
    key(kReturn);
    EXPECT_TRUE(h.has({"Pick a different name."}));
    setText({"Workspace Name"}, "");
    key(2, eventflags::kShift);  // D
    key(14);                     // e
    key(1);                      // s
    key(40);                     // k
    key(kReturn);
    ASSERT_EQ(h.spaces->all().size(), 2u);
    const Workspace& w = h.spaces->all().back();
    EXPECT_EQ(w.name, "Desk");
    // The mode was picked before the refused Return, so this also shows that a refusal keeps the
    // other choices in the form.
    EXPECT_EQ(w.restoreMode, workspaces::WorkspaceRestoreMode::appsOnly);
    EXPECT_EQ(w.windows, captured.windows);
    h.settle();
    EXPECT_FALSE(h.has({"Workspace Name"}));
    // A closed field takes no keys: they reach no one here.
    key(kReturn);
    EXPECT_EQ(h.spaces->all().size(), 2u);
}

// Editing works on whole visible characters and treats each edit as one undo step. The family
// emoji makes an error obvious, since cutting it apart would leave other visible characters
// behind.
TEST_F(WorkspacesBodyTest, CaptureNameFieldCutsCopiesPastesUndoesAndDeletesWholeCharacters) {
    // A family of three joined by zero-width joiners: one character on screen, five code points.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    // Virtual key codes of A, C, V, Z and the right arrow.
    constexpr uint16_t kA = 0, kC = 8, kV = 9, kZ = 6, kRight = 124;
    captured.windows = {windowOf("com.example.mail")};
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    setText({"Workspace Name"}, "Desk " + family);

    key(kA, eventflags::kCommand);
    key(kC, eventflags::kCommand);
    key(kDelete);
    EXPECT_EQ(element({"Workspace Name"})->value, "");
    EXPECT_EQ(h.desktop.clipboard().text(), "Desk " + family);
    key(kV, eventflags::kCommand);
    EXPECT_EQ(element({"Workspace Name"})->value, "Desk " + family) << "the paste restores the name";
    // The delete and the paste are separate steps. The first undo returns to the empty field and
    // the second to the full name.
    key(kZ, eventflags::kCommand);
    EXPECT_EQ(element({"Workspace Name"})->value, "") << "undo takes the paste back";
    key(kZ, eventflags::kCommand);
    EXPECT_EQ(element({"Workspace Name"})->value, "Desk " + family) << "and then the delete";

    // Moves the caret to the end and clears any selection the undo restored, so the next Backspace
    // takes one character and not the whole text.
    key(kRight);
    key(kDelete);
    EXPECT_EQ(element({"Workspace Name"})->value, "Desk ") << "Backspace takes the family whole";
    // A paste of several lines is one line of the name.
    h.desktop.clipboard().setText("Home\noffice\r\n");
    key(kV, eventflags::kCommand);
    // Each line break turns into one space, with the pair \r\n counting as one break. That leaves
    // one trailing space, which is trimmed when the name is saved.
    EXPECT_EQ(element({"Workspace Name"})->value, "Desk Home office ");
    key(kReturn);
    ASSERT_EQ(h.spaces->all().size(), 1u);
    EXPECT_EQ(h.spaces->all().back().name, "Desk Home office");
}

// During composition the text is provisional: it is drawn with a marked range but belongs to the
// value only once the input method commits it.
TEST_F(WorkspacesBodyTest, AComposedJapaneseNameIsShownUnderlinedWhileComposedAndStoredAsTyped) {
    const std::string sagyou = "\xE3\x81\x95\xE3\x81\x8E\xE3\x82\x87\xE3\x81\x86";  // さぎょう
    const std::string work = "\xE4\xBD\x9C\xE6\xA5\xAD";                            // 作業
    captured.windows = {windowOf("com.example.mail")};
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    auto field = element({"Workspace Name"});
    ASSERT_TRUE(field && field->inputMethod);
    EXPECT_TRUE(field->focused);
    // Nothing is committed yet, and the hiragana are the provisional text. The caret is passed as
    // its size in bytes, 12, yet the drawn caret below is at 4, since drawing counts characters.
    field->inputMethod("", sagyou, sagyou.size());
    DisplayList list;
    h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
    const auto shown = std::find_if(list.begin(), list.end(), [&](const DrawCommand& c) { return c.text == sagyou; });
    ASSERT_NE(shown, list.end()) << "the pre-edit text replaces the selected proposal on screen";
    EXPECT_EQ(shown->markedStart, 0);
    EXPECT_EQ(shown->markedEnd, 4);
    EXPECT_EQ(shown->caret, 4);

    // Commits the kanji and ends the composition with an empty provisional text, so the hiragana
    // vanish and the committed text alone is the value.
    element({"Workspace Name"})->inputMethod(work, "", 0);
    EXPECT_EQ(element({"Workspace Name"})->value, work);
    key(kReturn);
    ASSERT_EQ(h.spaces->all().size(), 1u);
    EXPECT_EQ(h.spaces->all().back().name, work);
}

// The pane has no save step: each choice is written as it is made. The fallback editor is shown
// just while the adaptation is set to the fallback chain.
TEST_F(WorkspacesBodyTest, SettingsPaneChoicesStoreAtOnceAndTheFallbackEditorFollowsTheAdaptation) {
    const Uuid a = add("A");
    const Uuid b = add("B");
    const Uuid c = add("C");
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"A", "Settings"}));
    h.settle();
    EXPECT_EQ(element({"A", "Restore"})->value, "Apply layout");
    EXPECT_EQ(element({"A", "Hover preview"})->value, "On");
    EXPECT_EQ(element({"A", "Other windows"})->value, "Do nothing");
    EXPECT_EQ(element({"A", "Adaptation"})->value, "Smart");
    EXPECT_FALSE(h.has({"Add fallback"}));

    const double before = stored(a).updatedAt;
    // Moves time on, so that an unwanted write would show as a newer updatedAt.
    h.loop.advance(5);
    ASSERT_TRUE(h.press({"A", "Other windows", "Do nothing"}));
    EXPECT_EQ(stored(a).updatedAt, before) << "picking the marked entry stores nothing";
    ASSERT_TRUE(h.press({"A", "Other windows", "Minimize them"}));
    EXPECT_EQ(stored(a).otherWindowsBehavior, OtherWindowsBehavior::minimize);
    EXPECT_EQ(element({"A", "Other windows"})->value, "Minimize them");

    ASSERT_TRUE(h.press({"A", "Adaptation", "Fallback chain"}));
    h.settle();
    EXPECT_TRUE(h.has({"Add workspaces to try when this layout's topology doesn't match."}));
    EXPECT_EQ(h.childNames({"Add fallback"}, "menuItem"), (std::vector<std::string>{"B", "C"}));
    ASSERT_TRUE(h.press({"Add fallback", "C"}));
    EXPECT_EQ(h.childNames({"Add fallback"}, "menuItem"), (std::vector<std::string>{"B"}));
    ASSERT_TRUE(h.press({"Add fallback", "B"}));
    // Both other workspaces are in the chain, so nothing is left to offer and the button is
    // disabled.
    EXPECT_FALSE(element({"Add fallback"})->enabled);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c, b}));
    // C is first and cannot move up, B is last and cannot move down.
    EXPECT_FALSE(element({"A", "C", "Move Up"})->enabled);
    EXPECT_FALSE(element({"A", "B", "Move Down"})->enabled);
    ASSERT_TRUE(h.press({"A", "B", "Move Up"}));
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{b, c}));
    ASSERT_TRUE(h.press({"A", "B", "Remove Fallback"}));
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c}));
    // C was second and is now alone. The shown position counts from 1 and follows the current
    // chain.
    EXPECT_EQ(element({"A", "C"})->value, "1.");

    // Another mode hides the editor; the chain stays for the next time.
    ASSERT_TRUE(h.press({"A", "Adaptation", "Smart"}));
    h.settle();
    EXPECT_FALSE(h.has({"Add fallback"}));
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c}));
}

TEST_F(WorkspacesBodyTest, HotKeyRecorderRefusesAnotherWorkspacesKeyButAcceptsItsOwn) {
    // The same three modifiers in two encodings: this mask is what a stored hot key holds, and the
    // next is what a keyboard event carries.
    const uint32_t cmdOptShift = hotkeymods::kCommand | hotkeymods::kOption | hotkeymods::kShift;
    const uint64_t flags = eventflags::kCommand | eventflags::kOption | eventflags::kShift;
    const Uuid desk = add("Desk");
    const Uuid other = add("Other");
    h.spaces->setHotkey(KeyCombo{38, cmdOptShift}, desk);   // J
    h.spaces->setHotkey(KeyCombo{40, cmdOptShift}, other);  // K
    // Registers the hot keys stored above, so the test can see them pause and return around a
    // recording.
    h.registerAll();
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    EXPECT_EQ(element({"Desk", "Record Shortcut"})->value, KeyCombo(KeyCombo{38, cmdOptShift}).displayString());
    const size_t registered = h.desktop.registeredHotKeys().size();
    ASSERT_TRUE(h.press({"Desk", "Record Shortcut"}));
    EXPECT_TRUE(h.desktop.registeredHotKeys().empty()) << "the program's hot keys pause while a recorder listens";

    key(40, flags);
    auto pill = element({"Desk", "Shortcut Recorder"});
    ASSERT_TRUE(pill);
    // The refused combination leaves the recorder open, and its text names the workspace that
    // holds the key.
    EXPECT_NE(pill->value->find("Other"), std::string::npos) << *pill->value;
    EXPECT_EQ(stored(desk).hotkey, (KeyCombo{38, cmdOptShift}));

    const double before = stored(desk).updatedAt;
    key(38, flags);
    EXPECT_FALSE(h.has({"Desk", "Shortcut Recorder"})) << "its own combination is accepted";
    EXPECT_EQ(stored(desk).hotkey, (KeyCombo{38, cmdOptShift}));
    // Recording the combination it already has writes nothing, so the timestamp stays.
    EXPECT_EQ(stored(desk).updatedAt, before);
    EXPECT_EQ(h.desktop.registeredHotKeys().size(), registered);

    // Clearing the other workspace's key frees it.
    ASSERT_TRUE(h.press({"Other", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Other", "Clear Shortcut"}));
    EXPECT_FALSE(stored(other).hotkey);
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Desk", "Record Shortcut"}));
    key(40, flags);
    EXPECT_EQ(stored(desk).hotkey, (KeyCombo{40, cmdOptShift}));

    // Closing the pane while the recorder listens ends it and brings the hot keys back.
    ASSERT_TRUE(h.press({"Desk", "Record Shortcut"}));
    EXPECT_TRUE(h.desktop.registeredHotKeys().empty());
    // The pane is open, so this press closes it. The recorder must end with it, because the hot
    // keys would otherwise stay paused with nothing on screen to resume them.
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    EXPECT_FALSE(h.desktop.registeredHotKeys().empty());
}

// The question is an element of its own, named by its text, so its Cancel and Delete are reached
// through that name and not confused with the pane's Delete.
TEST_F(WorkspacesBodyTest, DeleteAsksFirstThenRemovesTheWorkspaceFromOtherChains) {
    const Uuid a = add("A");
    const Uuid b = add("B");
    h.spaces->setFallbackChain({b}, a);
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"B", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"B", "Delete"}));
    ASSERT_TRUE(h.has({"Delete \"B\"?"}));
    ASSERT_TRUE(h.press({"Delete \"B\"?", "Cancel"}));
    EXPECT_FALSE(h.has({"Delete \"B\"?"}));
    EXPECT_TRUE(h.spaces->workspace(b));

    ASSERT_TRUE(h.press({"B", "Delete"}));
    ASSERT_TRUE(h.press({"Delete \"B\"?", "Delete"}));
    h.settle();
    EXPECT_FALSE(h.spaces->workspace(b));
    EXPECT_TRUE(stored(a).fallbackWorkspaceIDs.empty());
    EXPECT_FALSE(h.has({"B"}));
}

// Confirming without the permission opens the privacy pane and keeps the two recorded windows.
// Confirming again with it replaces them with the one captured window.
TEST_F(WorkspacesBodyTest, RerecordOnlyWithThePermissionAndNeverStoresACaptureMadeWithoutIt) {
    const Uuid desk = add("Desk", {"S", "M"});
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Desk", "Re-record"}));
    ASSERT_TRUE(h.has({"Replace this workspace with your current setup?"}));
    // The permission goes while the card is up; the capture then sees nothing.
    granted = false;
    captured = {};
    ASSERT_TRUE(h.press({"Replace this workspace with your current setup?", "Overwrite"}));
    EXPECT_EQ(stored(desk).windows.size(), 2u);
    EXPECT_EQ(h.desktop.openedUrls().back(), kAccessibilityPrivacyURL);

    granted = true;
    captured.windows = {windowOf("N")};
    ASSERT_TRUE(h.press({"Desk", "Re-record"}));
    ASSERT_TRUE(h.press({"Replace this workspace with your current setup?", "Overwrite"}));
    EXPECT_EQ(stored(desk).windows, captured.windows);
    EXPECT_TRUE(h.has({"Desk", "Re-record"})) << "the pane stays open";
}

// Removal works on an application, not a window, and asks on the line itself before it acts.
TEST_F(WorkspacesBodyTest, AppsPaneListsApplicationsAndRemovesOneInTwoSteps) {
    InstalledApplication notes{"com.example.notes", "Notes", "/Applications/Notes.app"};
    sim::AppSpec spec;
    spec.bundleIdentifier = notes.bundleIdentifier;
    spec.name = notes.name;
    h.desktop.installApp(notes, spec);
    const Uuid desk = add("Desk", {"com.example.notes", "com.example.mail", "com.example.notes"});
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Desk", "Apps"}));
    h.settle();
    // An installed application is listed by its name. One the desktop does not know falls back to
    // its bundle identifier and is marked as not installed.
    EXPECT_EQ(element({"Desk", "Notes"})->value, "2 windows");
    EXPECT_EQ(element({"Desk", "com.example.mail"})->value, "1 window, Not installed");

    ASSERT_TRUE(h.press({"Notes", "Remove App"}));
    EXPECT_TRUE(h.has({"Notes", "Remove?"}));
    ASSERT_TRUE(h.press({"com.example.mail", "Remove App"}));
    EXPECT_FALSE(h.has({"Notes", "Remove?"})) << "one line of a row asks at a time";
    ASSERT_TRUE(h.press({"com.example.mail", "Cancel"}));
    EXPECT_FALSE(h.has({"Remove?"}));
    EXPECT_EQ(stored(desk).windows.size(), 3u);

    ASSERT_TRUE(h.press({"Notes", "Remove App"}));
    ASSERT_TRUE(h.press({"Notes", "Remove"}));
    // Both Notes windows go in one step, so three records become one.
    ASSERT_EQ(stored(desk).windows.size(), 1u);
    EXPECT_EQ(stored(desk).windows[0].bundleID, "com.example.mail");
    EXPECT_FALSE(h.has({"Desk", "Notes"}));
    EXPECT_EQ(element({"Desk"})->value, "1 app");

    // Opening the settings pane drops a pending question.
    ASSERT_TRUE(h.press({"com.example.mail", "Remove App"}));
    ASSERT_TRUE(h.press({"Desk", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Desk", "Apps"}));
    h.settle();
    EXPECT_FALSE(h.has({"Remove?"}));

    ASSERT_TRUE(h.press({"com.example.mail", "Remove App"}));
    // Removing the last application leaves an empty workspace rather than deleting it, and the
    // pane says so.
    ASSERT_TRUE(h.press({"com.example.mail", "Remove"}));
    EXPECT_TRUE(h.has({"Desk", "No apps in this workspace"}));
}

// The three applications cover the three ways to draw a line: Notes with an image, Mail with a
// colour but no image, and one that is not installed.
TEST_F(WorkspacesBodyTest, AppsPaneShowsEachApplicationsIconAndAMissingOneInItalics) {
    InstalledApplication notes{"com.example.notes", "Notes", "/Applications/Notes.app", 0xFFF2C94C, "/icons/notes.png"};
    InstalledApplication mail{"com.example.mail", "Mail", "/Applications/Mail.app", 0xFF3D8BFD};
    h.desktop.installApp(notes, sim::AppSpec{});
    h.desktop.installApp(mail, sim::AppSpec{});
    add("Desk", {"com.example.notes", "com.example.mail", "com.example.gone"});
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Desk", "Apps"}));
    h.settle();
    DisplayList list;
    h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
    // Returns a pointer into the list, which stays valid because the list is not changed after it
    // has been drawn. The first match wins, and null means nothing like it was drawn.
    auto find = [&](DrawCommand::Kind kind, const std::string& text) -> const DrawCommand* {
        for (const auto& c : list)
            if (c.kind == kind && c.text == text) return &c;
        return nullptr;
    };
    const DrawCommand* image = find(DrawCommand::Kind::image, "/icons/notes.png");
    ASSERT_TRUE(image) << "an application with an image shows it";
    EXPECT_DOUBLE_EQ(image->rect.width(), 18);
    EXPECT_DOUBLE_EQ(image->rect.height(), 18);
    // Without an image: a tile of the application's colour with its initial.
    const DrawCommand* initial = find(DrawCommand::Kind::text, "M");
    ASSERT_TRUE(initial);
    const bool tile = std::any_of(list.begin(), list.end(), [&](const DrawCommand& c) {
        // The tile and the letter share one rectangle, which ties this fill to Mail's initial and
        // not to another shape of the same colour.
        return c.kind == DrawCommand::Kind::fillRoundedRect && c.color == Color{0xFF3D8BFD} && c.rect == initial->rect;
    });
    EXPECT_TRUE(tile);
    EXPECT_FALSE(find(DrawCommand::Kind::symbol, "app.fill")) << "no generic badge stands in for an icon";

    const DrawCommand* gone = find(DrawCommand::Kind::text, "com.example.gone");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->italic);
    const DrawCommand* installed = find(DrawCommand::Kind::text, "Notes");
    ASSERT_TRUE(installed);
    EXPECT_FALSE(installed->italic);
    const auto placeholders = std::count_if(list.begin(), list.end(), [](const DrawCommand& c) {
        return c.kind == DrawCommand::Kind::symbol && c.text == "questionmark.app.dashed";
    });
    EXPECT_EQ(placeholders, 1) << "only the missing application has no icon";
}

TEST_F(WorkspacesBodyTest, NameFieldShowsCaretAndSelectionAndClicksPlaceTheCaret) {
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    // Draws the body afresh on each call and looks for the text equal to the field's current
    // value. It returns the command by value because the list ends with the call.
    auto fieldText = [&]() -> std::optional<DrawCommand> {
        DisplayList list;
        h.body->draw(list, Point{0, 0}, panel::ThemeEnvironment{}, 1);
        for (const auto& c : list)
            if (c.kind == DrawCommand::Kind::text && c.text == element({"Workspace Name"})->value) return c;
        return std::nullopt;
    };
    auto shown = fieldText();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->selectionStart, 0);
    // "Workspace 1" has 11 characters, so the selection runs from 0 to 11 with the caret at its
    // end.
    EXPECT_EQ(shown->selectionEnd, 11) << "the proposal is selected when the field opens";
    EXPECT_EQ(shown->caret, 11);

    // A click lands on the boundary nearest to it in the measured text: just past "Work".
    const TextFont font{10, panel::themeWeightMedium, false};
    // The text starts at 8 in the field's own coordinates, so the boundary after "Work" lies at 8
    // plus its measured width. The font must match the one the field draws with, or the click
    // would land on another letter.
    const double afterWork = 8 + textMetrics().advance("Work", font);
    const auto field = element({"Workspace Name"});
    ASSERT_TRUE(field && field->pressAt);
    field->pressAt(Point{afterWork + 1, field->frame.height() / 2});
    shown = fieldText();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caret, 4);
    EXPECT_EQ(shown->selectionStart, shown->selectionEnd);
    type({"Workspace Name"}, "-");
    EXPECT_EQ(element({"Workspace Name"})->value, "Work-space 1");

    // Two clicks within the double-click interval select the word, three everything; Shift held extends.
    h.loop.advance(2);
    element({"Workspace Name"})->pressAt(Point{afterWork - 5, 10});
    h.loop.advance(0.1);
    element({"Workspace Name"})->pressAt(Point{afterWork - 5, 10});
    shown = fieldText();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->selectionStart, 0);
    // The hyphen typed before ends the word, so the double click takes "Work" and not
    // "Work-space".
    EXPECT_EQ(shown->selectionEnd, 4);
    h.loop.advance(0.1);
    element({"Workspace Name"})->pressAt(Point{afterWork - 5, 10});
    shown = fieldText();
    ASSERT_TRUE(shown);
    // The third click takes the whole value: "Work-space 1" has 12 characters.
    EXPECT_EQ(shown->selectionEnd - shown->selectionStart, 12);
    h.loop.advance(2);
    element({"Workspace Name"})->pressAt(Point{afterWork + 1, 10});
    h.desktop.flagsChanged(eventflags::kShift);
    // The click lies left of the text, so the caret goes to 0 while the anchor stays at 4 from the
    // click before. The selection is given in ascending order, and the caret tells which end
    // moves.
    element({"Workspace Name"})->pressAt(Point{2, 10});
    // Releases Shift again, otherwise the presses that follow would still count as held with it.
    h.desktop.flagsChanged(0);
    shown = fieldText();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->selectionStart, 0);
    EXPECT_EQ(shown->selectionEnd, 4);
    EXPECT_EQ(shown->caret, 0) << "a Shift-click moves the caret and keeps the anchor";
    ASSERT_TRUE(h.press({"Cancel"}));
    ASSERT_TRUE(h.press({"Capture Current Setup"}));
    h.settle();
    add("Home");
    ASSERT_TRUE(h.press({"Home", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Home", "Rename"}));
    EXPECT_FALSE(h.has({"Workspace Name"})) << "the capture field lost the focus to the rename and committed";
}

// A preview shows a layout, so it needs both a restore mode that applies one and the hover setting
// switched on. Hiding is tied to a preview that was shown, except on a pane change.
TEST_F(WorkspacesBodyTest, HoverPreviewsOnlyLayoutWorkspacesWithPreviewOn) {
    const Uuid desk = add("Desk", {"S"});
    const Uuid apps = add("Apps only", {"S"});
    h.spaces->setRestoreMode(workspaces::WorkspaceRestoreMode::appsOnly, apps);
    h.open(panel::PopoverSection::workspaces);
    const Rect deskLine = element({"Desk"})->frame;
    const Rect appsLine = element({"Apps only"})->frame;
    // Opening the section may already have asked for a hide, so later counts are taken relative to
    // this value.
    const int hidesBefore = hides;

    h.body->mouseMoved(Point{deskLine.midX(), deskLine.midY()});
    EXPECT_EQ(previews, std::vector<std::string>{"Desk"});
    h.body->mouseMoved(Point{appsLine.midX(), appsLine.midY()});
    EXPECT_EQ(hides, hidesBefore + 1) << "leaving the previewed row hides its preview";
    EXPECT_EQ(previews.size(), 1u) << "a workspace that only opens apps has no preview";
    // An empty point means the pointer has left the body.
    h.body->mouseMoved(std::nullopt);
    EXPECT_EQ(hides, hidesBefore + 1) << "leaving a row without a preview hides nothing";

    h.spaces->setHoverPreviewMode(workspaces::WorkspaceHoverPreviewMode::disabled, desk);
    h.body->mouseMoved(Point{deskLine.midX(), deskLine.midY()});
    EXPECT_EQ(previews.size(), 1u);

    ASSERT_TRUE(h.press({"Desk", "Apps"}));
    // The count rises although no preview is up at this moment: the pane change hides without
    // checking.
    EXPECT_EQ(hides, hidesBefore + 2) << "a pane change hides the preview";
}

// Both presses duplicate "Work" itself. The first copy takes "Work Copy", so the second needs a
// number and becomes "Work Copy 2". Copies go to the end of the list, and the hot key is left out
// because a combination belongs to one workspace.
TEST_F(WorkspacesBodyTest, DuplicateAppendsNumberedCopiesAndKeepsThePaneOpen) {
    const Uuid work = add("Work", {"S"});
    h.spaces->setHotkey(KeyCombo{38, hotkeymods::kCommand | hotkeymods::kOption}, work);
    h.open(panel::PopoverSection::workspaces);
    ASSERT_TRUE(h.press({"Work", "Settings"}));
    h.settle();
    ASSERT_TRUE(h.press({"Work", "Duplicate"}));
    ASSERT_TRUE(h.press({"Work", "Duplicate"}));
    ASSERT_EQ(h.spaces->all().size(), 3u);
    EXPECT_EQ(h.spaces->all()[1].name, "Work Copy");
    EXPECT_EQ(h.spaces->all()[2].name, "Work Copy 2");
    EXPECT_FALSE(h.spaces->all()[1].hotkey);
    // The settings button is marked as checked while its pane is open.
    EXPECT_TRUE(element({"Work", "Settings"})->checked.value_or(false));
}

// Two switches give four looks. Prominent moves the colour from the caption into the fill and
// drops the outline; destructive swaps the usual colour for red.
TEST(InlineActionButton, FourLooks) {
    struct Case {
        bool prominent, destructive;
        panel::ThemeColor caption, fill;
        double outlineOpacity;
    };
    // The plain outline is a fraction of the separator's opacity, so the expected value is derived
    // from the theme and follows it if the separator changes.
    const auto sep = panel::separatorColor(kLightScheme);
    const std::vector<Case> cases = {
        {false, false, panel::secondaryLabelColor(kLightScheme), panel::ThemeColor::clear(), sep.opacity * 0.72},
        {false, true, kSystemRed, panel::ThemeColor::clear(), 0.45},
        {true, false, panel::ThemeColor::white(1), panel::themeAccent, 0},
        {true, true, panel::ThemeColor::white(1), kSystemRed, 0},
    };
    for (const auto& c : cases) {
        const auto look = inlineButtonLook(c.prominent, c.destructive, kLightScheme);
        // Compares resolved colours, so two theme colours that come out the same count as equal.
        EXPECT_EQ(look.caption.toColor(), c.caption.toColor()) << c.prominent << c.destructive;
        EXPECT_EQ(look.fill.toColor(), c.fill.toColor()) << c.prominent << c.destructive;
        EXPECT_DOUBLE_EQ(look.outline.opacity, c.outlineOpacity) << c.prominent << c.destructive;
    }
    // The scheme changes the plain outline only.
    EXPECT_DOUBLE_EQ(inlineButtonLook(false, false, kDarkScheme).outline.opacity,
                     panel::separatorColor(kDarkScheme).opacity * 0.8);
}

}  // namespace
}  // namespace qv::sections
