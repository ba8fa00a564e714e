// A workspace captured while a window whose title holds bytes that are not UTF-8 is in front: the desktop
// hands the title over with U+FFFD, the workspace is stored, and it is there after a restart. A store that
// cannot save is told to the user, as a refused write is.

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "app/app_test_support.h"
#include "platform/shared/text_encoding.h"
#include "workspaces/workspace_manager.h"
#include "workspaces/workspace_store.h"

namespace qv::apptest {
namespace {

bool alertShown(const AppWorld& w, const std::string& title) {
    for (const AlertSpec& a : w.dialogs.alerts())
        if (a.messageText == title) return true;
    return false;
}

workspaces::Workspace captured(AppWorld& w, const std::string& name) {
    const workspaces::CaptureResult capture = w.workspaces().manager->captureWorkspace();
    workspaces::Workspace saved;
    saved.id = Uuid::random();
    saved.name = name;
    saved.windows = capture.windows;
    saved.capturedTopology = capture.capturedTopology;
    saved.tabGroups = capture.tabGroups;
    return saved;
}

TEST(OutsideText, AWorkspaceCapturedWithABrokenTitleInFrontIsStoredAndSurvivesARestart) {
    AppWorld w;
    w.addWindow(Rect(100, 100, 800, 600), "Caf\xE9 menu", "com.example.cafe");
    w.startAndSettle();
    const std::string expected = "Caf" + std::string(kReplacementCharacter) + " menu";

    const workspaces::Workspace morning = captured(w, "Morning");
    ASSERT_EQ(morning.windows.size(), 1u);
    EXPECT_EQ(morning.windows[0].windowTitle, expected) << "decoded where it entered";
    ASSERT_FALSE(w.workspaces().store->add(morning));
    // A change after it is saved too.
    ASSERT_FALSE(w.workspaces().store->rename(morning.id, "Morning Desk"));

    const auto stored = w.defaults.data(workspaces::WorkspaceStore::kDefaultsKey);
    ASSERT_TRUE(stored);
    const auto list = nlohmann::json::parse(stringFromData(*stored), nullptr, false);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "Morning Desk");

    w.program.reset();
    w.startAndSettle();
    const auto& all = w.workspaces().store->all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Morning Desk");
    ASSERT_EQ(all[0].windows.size(), 1u);
    EXPECT_EQ(all[0].windows[0].windowTitle, expected);
    EXPECT_FALSE(alertShown(w, "Settings Cannot Be Saved"));
}

TEST(OutsideText, AStoreThatCannotSaveIsToldToTheUserOnce) {
    AppWorld w;
    w.addWindow(Rect(100, 100, 800, 600), "Draft");
    w.startAndSettle();
    workspaces::WorkspaceStore& store = *w.workspaces().store;
    ASSERT_FALSE(store.add(captured(w, "Desk")));
    w.loop.runUntilIdle();
    ASSERT_FALSE(alertShown(w, "Settings Cannot Be Saved"));

    for (int i = 0; i < 2; ++i) {
        auto list = store.all();
        workspaces::Workspace broken = captured(w, "Broken " + std::to_string(i));
        ASSERT_FALSE(broken.windows.empty());
        broken.windows[0].relativeFrame.x = std::numeric_limits<double>::infinity();
        list.push_back(broken);
        store.setAll(std::move(list));
        store.save();
        w.loop.runUntilIdle();
    }

    int shown = 0;
    for (const AlertSpec& a : w.dialogs.alerts()) shown += a.messageText == "Settings Cannot Be Saved";
    EXPECT_EQ(shown, 1) << "told once, not at every failed save";
}

}  // namespace
}  // namespace qv::apptest
