// Arrangements of several real windows: a layout, a tab group whose bar follows its window, and a
// workspace captured and restored, each read back from the X server.

#include "layouts/layout_manager.h"
#include "layouts/layout_reference.h"
#include "platform/sim/sim_services.h"
#include "tabgroups/tab_bar_overlay_manager.h"
#include "tabgroups/tab_group_manager.h"
#include "workspaces/workspace_manager.h"
#include "x11/x11_fixture.h"

namespace qv::x11test {
namespace {

// Each test starts real X clients, has the program rearrange them through a manager or a hot key,
// and then compares the frames the probe reads with the ones expected. The clients and the window
// manager run as processes of their own, so results are polled with runUntil instead of being read
// once. A zero window id from launch ends a test before anything is arranged.
TEST_F(X11Test, TwoColumnLayoutPutsTwoRealWindowsSideBySideInTheWorkArea) {
    const xcb_window_t a = launch({"xlogo", "-name", "layoutA", "-geometry", "200x150+80+90"}, "layoutA");
    const xcb_window_t b = launch({"xlogo", "-name", "layoutB", "-geometry", "260x170+500+300"}, "layoutB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    focus(b);
    const auto screens = world_->services().screens->screens();
    ASSERT_FALSE(screens.empty());

    world_->program().layoutManager().apply(LayoutReference::builtin(WindowLayout::twoHorizontal),
                                            world_->program().delegate().windowManager(), screens.front());

    const Rect area = probe_->workArea();
    const Rect left(area.minX(), area.minY(), area.width() / 2, area.height());
    const Rect right(area.midX(), area.minY(), area.width() / 2, area.height());
    // Either order of the windows passes: the test requires both columns to be filled, not which
    // window gets which.
    ASSERT_TRUE(world_->runUntil([&] {
        return (frameFits(a, left) && frameFits(b, right)) || (frameFits(a, right) && frameFits(b, left));
    })) << "the windows were not laid out in two columns";
}

TEST_F(X11Test, TabGroupBarFollowsItsRealWindowWhenTheGroupIsTiled) {
    const xcb_window_t a = launch({"xlogo", "-name", "tabA", "-geometry", "300x200+200+200"}, "tabA");
    const xcb_window_t b = launch({"xlogo", "-name", "tabB", "-geometry", "300x200+600+300"}, "tabB");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    TabGroupManager& groups = *world_->program().pending().tabGroupManager;
    const auto [group, members] = groupWindows({a, b});
    const TabMemberRef first = members.front();
    ASSERT_NE(group, nullptr);

    // The bar is a panel of the program's over the active window's top edge.
    const ScreenSpace space = ScreenSpace::of(*world_->services().screens);
    // Converts the first visible bar panel to accessibility coordinates, in which it is compared
    // with the probe's frames; with no visible bar the result is empty and a polling caller tries
    // again.
    auto barFrame = [&]() -> std::optional<Rect> {
        for (sim::SimPanel* p : world_->panels().panelsWithIdentifier(TabBarOverlayManager::kBarIdentifier))
            if (p->isVisible()) return space.toAccessibility(ScreenRect(p->frame())).rect;
        return std::nullopt;
    };
    // The bar must match the window's left edge and width to within a pixel, while its bottom may
    // lie from 1 pixel above the window's top to 29 below. For a window top at 200, bar bottoms
    // from 199 to 229 pass.
    auto barOnWindow = [&](xcb_window_t w) {
        const auto bar = barFrame();
        const auto f = probe_->frame(w);
        return bar && f && std::abs(bar->minX() - f->minX()) < 1 && std::abs(bar->width() - f->width()) < 1 &&
               bar->maxY() <= f->minY() + 29 && bar->maxY() >= f->minY() - 1;
    };
    ASSERT_TRUE(world_->runUntil([&] { return barOnWindow(a); })) << "no bar over the group's window";
    // Taken before the tile, because barOnWindow allows a 30-pixel band: the later comparison also
    // catches a bar that followed the window but settled at another height.
    const double offset = barFrame()->minY() - probe_->frame(a)->minY();
    focus(a);

    press({xkey::kControl, xkey::kAlt}, xkey::kLeft);

    const Rect area = probe_->workArea();
    // Only the left edge, the half width and the bar's place are required here; the window's top
    // and height are not compared.
    ASSERT_TRUE(world_->runUntil([&] {
        const auto f = probe_->frame(a);
        return f && std::abs(f->minX() - area.minX()) < 1 && std::abs(f->width() - area.width() / 2) < 1 &&
               barOnWindow(a);
    })) << "the bar did not follow the tiled window";
    EXPECT_NEAR(barFrame()->minY() - probe_->frame(a)->minY(), offset, 1.0);
    EXPECT_EQ(groups.groupForWindow(first->id()), group) << "the group came apart";
}

TEST_F(X11Test, WorkspaceRestorePutsMovedRealWindowsBackWhereTheyWereCaptured) {
    const xcb_window_t term = launch({"xterm", "-name", "wsterm", "-geometry", "50x12+120+140"}, "wsterm");
    const xcb_window_t logo = launch({"xlogo", "-name", "wslogo", "-geometry", "220x160+700+260"}, "wslogo");
    ASSERT_NE(term, 0u);
    ASSERT_NE(logo, 0u);
    const Rect termBefore = *probe_->frame(term);
    const Rect logoBefore = *probe_->frame(logo);
    workspaces::WorkspaceManager& manager = *world_->program().workspaces().manager;

    const workspaces::CaptureResult captured = manager.captureWorkspace();
    // A lower bound, so other windows in the capture do not fail the test.
    ASSERT_GE(captured.windows.size(), 2u);
    workspaces::Workspace workspace;
    workspace.id = Uuid::random();
    workspace.name = "Desk";
    workspace.windows = captured.windows;
    workspace.capturedTopology = captured.capturedTopology;

    probe_->moveWindow(term, Point{600, 420});
    probe_->moveWindow(logo, Point{60, 60});
    // The moves must have landed before the restore, or the final checks could pass on windows
    // that had never left their places.
    ASSERT_TRUE(world_->runUntil([&] {
        return probe_->frame(term)->origin == (Point{600, 420}) && probe_->frame(logo)->origin == (Point{60, 60});
    }));

    manager.restoreWorkspace(workspace);

    // A timeout here does not end the test, so the two checks below still run and show which
    // window is out of place.
    EXPECT_TRUE(world_->runUntil([&] { return frameFits(term, termBefore) && frameFits(logo, logoBefore); }))
        << "the windows did not return";
    EXPECT_TRUE(frameFits(term, termBefore));
    EXPECT_TRUE(frameFits(logo, logoBefore));
}

}  // namespace
}  // namespace qv::x11test
