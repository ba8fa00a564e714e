#include <gtest/gtest.h>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "workspaces/restore_toast.h"

namespace qv::workspaces {
namespace {

class RestoreToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        loop.runUntilIdle();
    }
    sim::SimPanel* panel() { return static_cast<sim::SimPanel*>(toast.panel()); }

    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    WorkspaceRestoreToastManager toast{&panels, loop, desktop.screens()};
};

TEST_F(RestoreToastTest, FadesInStaysFourSecondsAfterTheLastShowAndFadesOut) {
    toast.showRestoreToast("\"Work\" partially restored", "\u2022 Mail: 1 of 3 windows (timed out)");
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 0);
    EXPECT_EQ(panel()->level(), 25);
    EXPECT_TRUE(panel()->ignoresMouseEvents());
    EXPECT_FALSE(panel()->style().canBecomeKey);
    loop.advance(0.09);
    EXPECT_GT(toast.alpha(), 0);
    EXPECT_LT(toast.alpha(), 1);
    loop.advance(0.1);
    EXPECT_EQ(toast.alpha(), 1);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::shown);

    // A second toast 3 s later replaces the texts at full opacity and restarts the 4 s.
    loop.advance(2.81);
    toast.showRestoreToast("Second", "Body");
    EXPECT_EQ(toast.alpha(), 1);
    EXPECT_EQ(panel()->orderFrontCount(), 1);
    loop.advance(3.99);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::shown);
    loop.advance(0.02);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::fadingOut);
    // A show during the fade-out brings it back at once.
    toast.showRestoreToast("Third", "Body");
    EXPECT_EQ(toast.alpha(), 1);
    loop.advance(4.4);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::hidden);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_FALSE(toast.shown());
}

TEST_F(RestoreToastTest, SitsCentredBelowTheTopOfTheMainDisplay) {
    toast.showRestoreToast("Title", "Body");
    const Rect f = panel()->frame();
    // Visible frame (0, 0, 1440, 875) in screen coordinates: top at 875.
    EXPECT_EQ(f.midX(), 720);
    EXPECT_EQ(f.maxY(), 875 - 16);
    EXPECT_EQ(f.width(), 280);
    EXPECT_EQ(f.height(), 57);  // insets 12 + title 15 + 4 + one body line 14 + 12
}

TEST_F(RestoreToastTest, LayoutWrapsLongBodiesWithinItsBounds) {
    const auto small = WorkspaceRestoreToastManager::layout("T", "");
    EXPECT_EQ(small.size.width, 280);
    EXPECT_GE(small.size.height, 48);
    std::string longBody;
    for (int i = 0; i < 40; ++i) longBody += "word" + std::to_string(i) + " ";
    const auto wide = WorkspaceRestoreToastManager::layout("T", longBody + "\nsecond line");
    EXPECT_LE(wide.size.width, 420);
    EXPECT_GT(wide.size.width, 380);
    EXPECT_GT(wide.bodyLines.size(), 3u);
    for (const auto& [rect, line] : wide.bodyLines) EXPECT_LE(textWidth(line, 11), 362) << line;
    EXPECT_EQ(wide.bodyLines.back().second, "second line");
    // A word longer than the line is kept whole on a line of its own.
    const auto lines = wrapText("a " + std::string(100, 'x') + " b", 11, 362);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", std::string(100, 'x'), "b"}));
}

}  // namespace
}  // namespace qv::workspaces
