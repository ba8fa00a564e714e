#include <gtest/gtest.h>

#include "platform/user_defaults.h"
#include "sections_harness.h"
#include "sections/workspaces_section.h"
#include "sections/workspaces_section_model.h"

namespace qv::sections {
namespace {

using workspaces::Workspace;
using workspaces::WorkspaceStore;
using workspaces::WorkspaceWindowRecord;

WorkspaceWindowRecord windowOf(const std::string& bundleID, std::optional<Uuid> group = std::nullopt) {
    WorkspaceWindowRecord r;
    r.bundleID = bundleID;
    r.relativeFrame = {0, 0, 0.5, 0.5, {}, {}, {}, {}};
    r.displayLogicalSize = {1440, 900};
    r.tabGroupID = group;
    return r;
}

class WorkspacesSectionTest : public ::testing::Test {
protected:
    Workspace addNamed(const std::string& name) {
        Workspace w;
        w.id = Uuid::random();
        w.name = name;
        EXPECT_FALSE(store.add(w));
        return w;
    }
    Workspace stored(const Uuid& id) const { return *store.workspace(id); }

    InMemoryUserDefaults defaults;
    double clock = 100;
    WorkspaceStore store{defaults, [this] { return clock; }};
    bool granted = true;
    std::vector<std::string> openedURLs;
    std::vector<std::pair<std::string, std::string>> alerts;
    workspaces::CaptureResult nextCapture;
    int captures = 0;
    WorkspacesSectionModel model{WorkspacesSectionDeps{
        &store,
        [this] {
            ++captures;
            // Without the permission the platform sees no windows at all.
            return granted ? nextCapture : workspaces::CaptureResult{};
        },
        [this] { return granted; },
        [this](const std::string& url) { openedURLs.push_back(url); },
        [this] { return clock; },
        nullptr,
        [this](const std::string& t, const std::string& b) { alerts.emplace_back(t, b); },
    }};
};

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
        for (const auto& w : std::vector<Workspace>(store.all())) store.deleteWorkspace(w.id);
        for (const auto& n : c.names) addNamed(n);
        EXPECT_EQ(model.defaultCaptureName(), c.expected) << ::testing::PrintToString(c.names);
    }
}

TEST_F(WorkspacesSectionTest, StartCaptureWithoutAccessOnlyOpensPrivacyPane) {
    granted = false;
    model.startCapture();
    EXPECT_FALSE(model.showingCaptureForm());
    ASSERT_EQ(openedURLs.size(), 1u);
    EXPECT_EQ(openedURLs[0], kAccessibilityPrivacyURL);
}

TEST_F(WorkspacesSectionTest, SaveCaptureRejectsBlankAndDuplicateNamesWithoutCapturing) {
    addNamed("Workspace 1");
    model.startCapture();
    EXPECT_EQ(model.captureName(), "Workspace 2");
    struct Case {
        std::string typed;
        std::string message;
    };
    for (const auto& c : std::vector<Case>{{"   ", "Type a name and press Enter."},
                                           {"  WORKSPACE 1 ", "Pick a different name."}}) {
        model.setCaptureName(c.typed);
        EXPECT_FALSE(model.saveCapture());
        EXPECT_EQ(model.captureErrorText(), c.message);
        EXPECT_TRUE(model.showingCaptureForm());
    }
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(store.all().size(), 1u);
}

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
    EXPECT_EQ(model.captureName(), "Workspace 3");
    EXPECT_EQ(model.captureMode(), workspaces::WorkspaceRestoreMode::appsAndLayout);
}

TEST_F(WorkspacesSectionTest, RefusedCaptureSaveLeavesReturnAndEscapeLive) {
    addNamed("Desk");
    model.startCapture();
    model.setCaptureName("desk");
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
    EXPECT_TRUE(model.captureField().pressEscape([this] { model.cancelCapture(); }));
    EXPECT_FALSE(model.showingCaptureForm());
}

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
    store.deleteWorkspace(home);
    EXPECT_FALSE(model.commitRename());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Couldn't rename");
}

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
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(openedURLs, std::vector<std::string>{kAccessibilityPrivacyURL});
    EXPECT_FALSE(model.pendingRowAction());

    granted = true;
    nextCapture.windows = {windowOf("com.example.notes"), windowOf("com.example.notes")};
    model.requestRerecord(w.id);
    model.confirmRowAction();
    EXPECT_EQ(stored(w.id).windows, nextCapture.windows);
    EXPECT_EQ(stored(w.id).name, "Desk");
}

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

TEST(WorkspaceApps, TabGroupWithoutKeepsTheActiveTab) {
    TabGroupRecord g;
    g.id = Uuid::random();
    g.memberBundleIDs = {"A", "B", "C"};
    g.memberTitles = {"a", "b"};
    g.memberAXIdentifiers = {std::nullopt, std::string("b"), std::string("c")};
    struct Case {
        int64_t active;
        std::string removed;
        std::vector<std::string> members;
        int64_t expectedActive;
    };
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
    EXPECT_EQ(tabGroupWithout(g, "C")->memberTitles, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tabGroupWithout(g, "A")->memberTitles, (std::vector<std::string>{"b"}));
    g.memberBundleIDs = {"A", "A", "B"};
    EXPECT_FALSE(tabGroupWithout(g, "A"));
}

TEST_F(WorkspacesSectionTest, RemovingAnAppClearsReferencesToItsDissolvedGroup) {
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
    ASSERT_EQ(after.windows.size(), 3u);
    EXPECT_FALSE(after.windows[0].tabGroupID);
    EXPECT_EQ(after.windows[1].tabGroupID, kept.id);
    EXPECT_EQ(after.windows[2].tabGroupID, kept.id);
    ASSERT_EQ(after.tabGroups.size(), 1u);
    EXPECT_EQ(after.tabGroups[0].id, kept.id);
}

TEST_F(WorkspacesSectionTest, FallbackChainCandidatesAndEdits) {
    const Uuid a = addNamed("A").id;
    const Uuid b = addNamed("B").id;
    const Uuid c = addNamed("C").id;
    auto names = [](const std::vector<Workspace>& ws) {
        std::vector<std::string> out;
        for (const auto& w : ws) out.push_back(w.name);
        return out;
    };
    EXPECT_EQ(names(fallbackCandidates(store, stored(a))), (std::vector<std::string>{"B", "C"}));
    addFallback(store, stored(a), c);
    EXPECT_EQ(names(fallbackCandidates(store, stored(a))), (std::vector<std::string>{"B"}));
    addFallback(store, stored(a), b);
    EXPECT_TRUE(fallbackCandidates(store, stored(a)).empty());
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c, b}));

    moveFallbackUp(store, stored(a), 0);  // out of range: nothing
    moveFallbackDown(store, stored(a), 1);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c, b}));
    moveFallbackUp(store, stored(a), 1);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{b, c}));
    removeFallback(store, stored(a), 0);
    EXPECT_EQ(stored(a).fallbackWorkspaceIDs, (std::vector<Uuid>{c}));

    // An identifier no workspace carries stays as an unknown line and can be removed.
    const Uuid ghost = Uuid::random();
    addFallback(store, stored(a), ghost);
    const auto entries = fallbackEntries(store, stored(a));
    ASSERT_EQ(entries.size(), 2u);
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

TEST(WorkspacesSectionBody, SummaryCountsAppsAndWindows) {
    test::SectionsHarness h;
    struct Case {
        std::vector<std::string> apps;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "0 apps"},
        {{"S", "M"}, "2 apps"},
        {{"S", "M", "S"}, "2 apps \u00b7 3 windows"},
    };
    for (const auto& c : cases) {
        workspaces::Workspace w;
        for (const auto& a : c.apps) w.windows.push_back(windowOf(a));
        EXPECT_EQ(workspaceSummaryText(w, h.sections->services()), c.expected);
    }
}

TEST(WorkspacesSectionBody, CapturesFromTheFormAndRestoresByRow) {
    test::SectionsHarness h;
    bool granted = false;
    workspaces::CaptureResult captured;
    captured.windows = {windowOf("com.example.mail"), windowOf("com.example.mail")};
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

    h.posted.clear();
    ASSERT_TRUE(h.press({"Workspace 1"}));
    ASSERT_EQ(h.posted.size(), 1u);
    EXPECT_EQ(h.posted[0].name, kExecuteWorkspaceNotification);
    EXPECT_EQ(h.posted[0].userInfo.value("workspaceID", ""), h.spaces->all()[0].id.uuidString());
}

}  // namespace
}  // namespace qv::sections
