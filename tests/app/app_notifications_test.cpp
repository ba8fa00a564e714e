// The program's own notifications: custom layouts, workspaces, the editor, the tour, closing the panel,
// and a change of the displays.

#include "app_test_support.h"

namespace qv::apptest {
namespace {

namespace pn = app::program_notifications;

// Posts the program's own notifications to a started program and checks what follows in its
// layouts, editor, tour and panel. NotifyWorld starts the program with two fakes in place of the
// workspace store and the restorer: the store knows one workspace, and the restorer only writes
// down the name and time of a restore. Some handlers put their work off for a moment, so the tests
// post, check what happened at once, then advance the run loop's clock and check again.
struct OneWorkspace final : app::WorkspaceListPort {
    app::WorkspaceSummary stored{Uuid::random(), "Desk", std::nullopt};
    std::vector<app::WorkspaceSummary> all() const override { return {stored}; }
    std::optional<app::WorkspaceSummary> workspace(const Uuid& id) const override {
        // Any other id gives nullopt, so a well-formed random id stands for an unknown workspace.
        if (id == stored.id) return stored;
        return std::nullopt;
    }
};
// Restores nothing. Its two expectations hold every call to being a fresh restore: no step of a
// chain, and no workspace visited before it. The loop must be set before the first restore,
// because its clock is read there.
struct RecordingRestores final : app::WorkspaceRestorePort {
    std::vector<std::pair<std::string, double>> restores;  // name, time
    RunLoop* loop = nullptr;
    void setWindowManager(std::weak_ptr<WindowManager>) override {}
    void restoreWorkspace(const app::WorkspaceSummary& w, bool chainStep, const std::set<Uuid>& visited) override {
        EXPECT_FALSE(chainStep);
        EXPECT_TRUE(visited.empty());
        restores.push_back({w.name, loop->mediaTime()});
    }
};

struct NotifyWorld {
    AppWorld w;
    OneWorkspace store;
    RecordingRestores restores;
    uint32_t window = 0;

    explicit NotifyWorld(std::function<void(AppWorld&)> before = {}) {
        window = w.addWindow(Rect(100, 100, 800, 600));
        restores.loop = &w.loop;
        // The hook keeps this and hands out the addresses of two members, so a NotifyWorld must
        // stay where it was built.
        w.adjust = [this](AppDelegate::Environment& env) {
            env.workspaceStore = &store;
            env.workspaceManager = &restores;
        };
        // Comes ahead of the start so that a test can change the defaults or take the permission
        // away and have the program find it so at launch.
        if (before) before(w);
        w.startAndSettle();
    }
    void openPanel() {
        w.statusItem().click(MouseButton::left);
        w.loop.runUntilIdle();
    }
};

TEST(AppNotifications, ACustomLayoutWithoutARememberedWindowGoesToTheMainScreen) {
    NotifyWorld n;
    CustomLayout layout;
    layout.id = Uuid::random();
    layout.name = "Full";
    layout.slots = {Rect(0, 0, 1, 1)};
    n.w.program->customLayouts().add(layout);
    n.w.post(pn::kExecuteCustomLayout, notice::Layout{layout.id.uuidString()});
    EXPECT_EQ(n.w.lastLayout(), LayoutReference::custom(layout.id));
    EXPECT_TRUE(n.w.lastLayoutOn(n.w.desktop.screens().mainScreen()));
    // The panel was never opened, so no window was remembered and the main screen is the fallback.
    EXPECT_FALSE(n.w.delegate().dispatcher().stickyWindowTarget().has_value());
}

TEST(AppNotifications, MalformedIdentifiersAreIgnored) {
    NotifyWorld n;
    n.openPanel();
    const std::string workspace = n.store.stored.id.uuidString();
    // Three ways to be wrong: no payload, a real workspace's id in the wrong kind of payload, and
    // the right kind holding text that is no UUID.
    for (const NotificationPayload& payload : {NotificationPayload(), NotificationPayload(notice::Workspace{workspace}),
                                               NotificationPayload(notice::Layout{"not-a-uuid"})}) {
        n.w.post(pn::kExecuteCustomLayout, payload);
        n.w.post(pn::kEditCustomLayout, payload);
    }
    n.w.post(pn::kExecuteWorkspace, notice::Workspace{"nope"});
    // The id is the stored workspace's, but it comes in a layout payload: the kind of payload
    // counts, not only its text.
    n.w.post(pn::kExecuteWorkspace, notice::Layout{workspace});
    // Longer than the delays before a restore and before the editor opens, so work wrongly queued
    // would have shown by the checks below.
    n.w.loop.advance(0.5);
    EXPECT_FALSE(n.w.program->layoutManager().lastLayoutState());
    EXPECT_FALSE(n.w.program->customLayoutEditor().isPresenting());
    EXPECT_TRUE(n.restores.restores.empty());
    EXPECT_TRUE(n.w.delegate().isPopoverVisible());
}

TEST(AppNotifications, AWorkspaceIsRestoredATenthOfASecondAfterThePanelCloses) {
    NotifyWorld n;
    n.openPanel();
    // Read before the post, from the same clock the fake reads, so the difference checked at the
    // end is the delay itself.
    const double t0 = n.w.loop.mediaTime();
    n.w.post(pn::kExecuteWorkspace, notice::Workspace{n.store.stored.id.uuidString()});
    EXPECT_FALSE(n.w.delegate().isPopoverVisible());
    EXPECT_FALSE(n.w.delegate().dispatcher().stickyWindowTarget().has_value());
    EXPECT_EQ(n.w.workspaces().preview->hideCount(), 2) << "once by the handler, once as the panel closed";
    EXPECT_TRUE(n.restores.restores.empty());
    n.w.loop.advance(0.1);
    ASSERT_EQ(n.restores.restores.size(), 1u);
    EXPECT_EQ(n.restores.restores[0].first, "Desk");
    EXPECT_NEAR(n.restores.restores[0].second - t0, 0.1, 1e-9);
}

TEST(AppNotifications, AnUnknownWorkspaceDoesNothingAndThePanelStaysOpen) {
    NotifyWorld n;
    n.openPanel();
    // Well formed, so it gets past the parsing and fails only when the store is asked for it.
    n.w.post(pn::kExecuteWorkspace, notice::Workspace{Uuid::random().uuidString()});
    n.w.loop.advance(0.5);
    EXPECT_TRUE(n.restores.restores.empty());
    EXPECT_TRUE(n.w.delegate().isPopoverVisible());
}

TEST(AppNotifications, AWorkspaceWithoutThePermissionOpensThePrivacyPane) {
    NotifyWorld n([](AppWorld& w) { w.desktop.setTrusted(false); });
    n.openPanel();
    n.w.post(pn::kExecuteWorkspace, notice::Workspace{n.store.stored.id.uuidString()});
    n.w.loop.advance(0.5);
    // Comparing the whole list also shows that the pane was opened once and that nothing else was
    // opened.
    EXPECT_EQ(n.w.desktop.openedUrls(), std::vector<std::string>{app::kAccessibilityPrivacyURL});
    EXPECT_TRUE(n.restores.restores.empty());
    EXPECT_TRUE(n.w.delegate().isPopoverVisible());
}

TEST(AppNotifications, ASwitchedOffProgramIgnoresLayoutsAndWorkspaces) {
    NotifyWorld n([](AppWorld& w) { w.defaults.set(settings_keys::kIsEnabled, false); });
    n.openPanel();
    n.w.post(pn::kExecuteCustomLayout, notice::Layout{Uuid::random().uuidString()});
    n.w.post(pn::kExecuteWorkspace, notice::Workspace{n.store.stored.id.uuidString()});
    n.w.loop.advance(0.5);
    EXPECT_FALSE(n.w.program->layoutManager().lastLayoutState());
    EXPECT_TRUE(n.restores.restores.empty());
    EXPECT_TRUE(n.w.delegate().isPopoverVisible());
}

TEST(AppNotifications, ClosingThePanelByNotificationIsImmediate) {
    NotifyWorld n;
    n.openPanel();
    // Without a remembered window here, the last check of this test would prove nothing.
    ASSERT_TRUE(n.w.delegate().dispatcher().stickyWindowTarget().has_value());
    n.w.post(pn::kClosePopoverPanel);
    // The clock is not advanced between the post and these checks, so a close that waited for a
    // timer would fail.
    EXPECT_FALSE(n.w.delegate().isPopoverVisible());
    EXPECT_FALSE(n.w.shownPanel("popoverPanel"));
    EXPECT_FALSE(n.w.delegate().dispatcher().stickyWindowTarget().has_value());
}

TEST(AppNotifications, TheEditorOpensAfterThePanelHasGone) {
    NotifyWorld n;
    n.openPanel();
    n.w.post(pn::kOpenCustomLayoutEditor);
    EXPECT_FALSE(n.w.delegate().isPopoverVisible());
    auto& editor = n.w.program->customLayoutEditor();
    // Checked at 0.14 s and again at 0.16 s, which pins the opening between the two.
    n.w.loop.advance(0.14);
    EXPECT_FALSE(editor.isPresenting());
    n.w.loop.advance(0.02);
    ASSERT_TRUE(editor.isPresenting());
    EXPECT_FALSE(editor.editingID().has_value()) << "a new layout";
    EXPECT_EQ(editor.screen(), n.w.desktop.screens().mainScreen());
    // Closed so that the checks below start from an editor that is not presenting.
    editor.close();

    CustomLayout layout;
    layout.id = Uuid::random();
    layout.name = "Edit me";
    layout.slots = {Rect(0, 0, 1, 1)};
    n.w.program->customLayouts().add(layout);
    n.w.post(pn::kEditCustomLayout, notice::Layout{Uuid::random().uuidString()});
    n.w.loop.advance(0.2);
    EXPECT_FALSE(editor.isPresenting()) << "an unknown layout is not edited";
    n.w.post(pn::kEditCustomLayout, notice::Layout{layout.id.uuidString()});
    n.w.loop.advance(0.2);
    ASSERT_TRUE(editor.isPresenting());
    EXPECT_EQ(editor.editingID(), layout.id);
    EXPECT_EQ(editor.currentName(), "Edit me");
}

TEST(AppNotifications, DelayedWorkFromNotificationsDoesNotOutliveTheProgram) {
    NotifyWorld n;
    n.openPanel();
    n.w.post(pn::kExecuteWorkspace, notice::Workspace{n.store.stored.id.uuidString()});
    // Both posts leave work waiting: the restore is due after 0.1 s, the editor a little later.
    n.w.post(pn::kOpenCustomLayoutEditor);
    // The editor belongs to the program: reaching it after this would be a use after free.
    n.w.program.reset();
    // The loop and the fake outlive the program, so work still queued would run now and be
    // recorded.
    n.w.loop.advance(1.0);
    EXPECT_TRUE(n.restores.restores.empty()) << "a restore posted before the program stopped does not run";
}

TEST(AppNotifications, TheTourReopensInHelpModeAtItsFirstStep) {
    // Launched without the permission, the program has already opened a tour in another mode, so
    // finding help mode later shows that the request took effect.
    NotifyWorld n([](AppWorld& w) { w.desktop.setTrusted(false); });
    app::OnboardingWindow* first = n.w.delegate().onboardingWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->view().mode(), OnboardingMode::permissionRevoked);
    n.openPanel();
    n.w.post(pn::kShowOnboardingTour);
    EXPECT_FALSE(n.w.delegate().isPopoverVisible());
    // Asked for again, because the window behind the first pointer may be gone once it is
    // replaced.
    app::OnboardingWindow* tour = n.w.delegate().onboardingWindow();
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour->view().mode(), OnboardingMode::help);
    EXPECT_TRUE(tour->isVisible());
    int shown = 0;
    // Adds 1 for each visible panel, so a closed one that is still listed does not count.
    for (auto* p : n.w.panels->panelsWithIdentifier("onboarding")) shown += p->isVisible();
    EXPECT_EQ(shown, 1) << "the old window was closed";
}

TEST(AppNotifications, ADisplayChangeForgetsTheLastLayoutAndTheFrameState) {
    NotifyWorld n;
    n.w.quickAction(ShortcutAction::layoutTwoHorizontal);
    ASSERT_TRUE(n.w.program->layoutManager().lastLayoutState().has_value());
    n.w.delegate().dispatcher().performAction(ShortcutAction::maximizeRestore, n.w.contextOf(n.window), nullptr);
    // Both kinds of state must exist before the displays change, or finding them gone would prove
    // nothing.
    ASSERT_TRUE(n.w.delegate().windowManager().memory().hasMaximizeSessions());
    n.w.useScreens({sim::makeScreen(Rect(0, 0, 1920, 1080), 1)});
    EXPECT_FALSE(n.w.program->layoutManager().lastLayoutState().has_value());
    EXPECT_FALSE(n.w.delegate().windowManager().memory().hasMaximizeSessions());
    // One change of the displays is handled once.
    EXPECT_EQ(n.w.count("Screen parameters changed — invalidated frame-dependent state."), 1);
}

}  // namespace
}  // namespace qv::apptest
