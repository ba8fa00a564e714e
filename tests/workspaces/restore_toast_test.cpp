/*
 * Drives the restore toast through its fades on a virtual clock and checks its placement, size and
 * text layout. The timing and placement tests show a toast on a simulated panel and read the panel
 * back. The layout tests call the static layout function directly and measure its lines with the
 * same text metrics. Panel and phase depend on how far the loop has advanced, so the order of the
 * advances is part of each timing check.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"
#include "platform/kit/text_metrics.h"
#include "workspaces/restore_toast.h"

namespace qv::workspaces {
namespace {

class RestoreToastTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        loop.runUntilIdle();
    }
    // The cast holds because toast gets its panels from the SimPanelFactory below. Call it after a
    // toast has been shown.
    sim::SimPanel* panel() { return static_cast<sim::SimPanel*>(toast.panel()); }

    // Members are built in this order and each one uses those above it: desktop needs loop, panels
    // needs the desktop's screens, and toast needs all three.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPanelFactory panels{999, &desktop.screens()};
    WorkspaceRestoreToastManager toast{&panels, loop, desktop.screens()};
};

TEST_F(RestoreToastTest, FadesInStaysFourSecondsAfterTheLastShowAndFadesOut) {
    toast.showRestoreToast("\"Work\" partially restored", "\u2022 Mail: 1 of 3 windows (timed out)");
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->isVisible());
    // Already visible but still fully transparent, since no time has passed for the fade to move.
    EXPECT_EQ(panel()->alpha(), 0);
    EXPECT_EQ(panel()->level(), 25);
    // The toast must not take clicks or keyboard focus from the windows that were just restored.
    EXPECT_TRUE(panel()->ignoresMouseEvents());
    EXPECT_FALSE(panel()->style().canBecomeKey);
    // Checks only that the fade is under way, without fixing its curve. By 0.19 s it must be
    // complete.
    loop.advance(0.09);
    EXPECT_GT(toast.alpha(), 0);
    EXPECT_LT(toast.alpha(), 1);
    loop.advance(0.1);
    EXPECT_EQ(toast.alpha(), 1);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::shown);

    // A second toast 3 s later replaces the texts at full opacity and restarts the 4 s.
    loop.advance(2.81);
    // The clock is now at 0.09 + 0.1 + 2.81 = 3 s. Had the first timer kept running, the fade-out
    // would begin at 4 s, before the check at 6.99 s.
    toast.showRestoreToast("Second", "Body");
    EXPECT_EQ(toast.alpha(), 1);
    // The panel already on screen is reused, not ordered to the front again.
    EXPECT_EQ(panel()->orderFrontCount(), 1);
    loop.advance(3.99);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::shown);
    // Brings the time since the second show to 4.01 s, just past the 4 s stay.
    loop.advance(0.02);
    EXPECT_EQ(toast.phase(), WorkspaceRestoreToastManager::Phase::fadingOut);
    // A show during the fade-out brings it back at once.
    toast.showRestoreToast("Third", "Body");
    EXPECT_EQ(toast.alpha(), 1);
    // Covers the 4 s stay and leaves 0.4 s for the fade-out to finish.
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
    // The gap below the menu bar is 16, which puts the top edge at 859.
    EXPECT_EQ(f.maxY(), 875 - 16);
    EXPECT_EQ(f.width(), 280);
    EXPECT_EQ(f.height(), 57);  // insets 12 + title 15 + 4 + one body line 14 + 12
}

TEST_F(RestoreToastTest, OnAScaledScreenItIsAsManyTimesLargerAndAsFarBelowTheTop) {
    // Set before the first show, so that the panel already has the scale when the toast is laid
    // out.
    panels.setContentScale(2);
    toast.showRestoreToast("Title", "Body");
    EXPECT_EQ(panel()->contentScale(), 2);
    // The 280 × 57 toast and its gap of 16 all double, giving a 560 × 114 panel at x 440, y 729.
    // It stays centred on 720.
    EXPECT_EQ(panel()->frame(), Rect(720 - 280, 875 - 32 - 114, 560, 114));
}

TEST_F(RestoreToastTest, LayoutWrapsLongBodiesWithinItsBounds) {
    // An empty body still gets the minimum width, and a height of at least 48.
    const auto small = WorkspaceRestoreToastManager::layout("T", "");
    EXPECT_EQ(small.size.width, 280);
    EXPECT_GE(small.size.height, 48);
    std::string longBody;
    for (int i = 0; i < 40; ++i) longBody += "word" + std::to_string(i) + " ";
    const auto wide = WorkspaceRestoreToastManager::layout("T", longBody + "\nsecond line");
    EXPECT_LE(wide.size.width, 420);
    // Together with the upper bound of 420 this shows that a long body widens the toast before it
    // wraps.
    EXPECT_GT(wide.size.width, 380);
    EXPECT_GT(wide.bodyLines.size(), 3u);
    for (const auto& [rect, line] : wide.bodyLines) {
        // Measures with the body font. Another size or weight would give advances that say nothing
        // about the wrapping.
        EXPECT_LE(textMetrics().advance(line, TextFont{11, 400, false}), rect.width()) << line;
        // Keeps 16 free on the right, so that a line cannot run into the edge.
        EXPECT_LE(rect.maxX(), wide.size.width - 16) << line;
    }
    // A line break in the body is kept: this text starts its own line instead of joining the words
    // before it.
    EXPECT_EQ(wide.bodyLines.back().second, "second line");
    // A word longer than the line is broken between its letters rather than cut off: nothing is lost.
    const auto broken = WorkspaceRestoreToastManager::layout("T", "a " + std::string(100, 'x') + " b");
    std::string shown;
    for (const auto& [rect, line] : broken.bodyLines) {
        EXPECT_LE(textMetrics().advance(line, TextFont{11, 400, false}), rect.width()) << line;
        shown += line;
    }
    // Wrapping may keep or drop the space at a break, so spaces are removed and only the letters
    // are compared.
    std::erase(shown, ' ');
    EXPECT_EQ(shown, "a" + std::string(100, 'x') + "b");
    EXPECT_GE(broken.bodyLines.size(), 3u);
}

// Texts are measured, not guessed from their length: thirty wide letters take far more room than thirty
// narrow ones, a Japanese body fits its line, and a title too long for one line is elided and marked.
TEST_F(RestoreToastTest, LayoutMeasuresEveryScriptAndElidesALongTitle) {
    // Both strings have 30 characters. Only their measured widths can make one stay at the minimum
    // and the other grow.
    const auto narrow = WorkspaceRestoreToastManager::layout("T", std::string(30, 'i'));
    const auto wide = WorkspaceRestoreToastManager::layout("T", std::string(30, 'W'));
    EXPECT_EQ(narrow.size.width, 280);
    EXPECT_GT(wide.size.width, narrow.size.width + 50);
    const auto japanese =
        WorkspaceRestoreToastManager::layout("T", "ワークスペースを復元できませんでした。アプリを開いて");
    EXPECT_GT(japanese.size.width, 280);
    // The text has no spaces to break at, so one line means that the toast grew to fit it. It also
    // guards the index below.
    ASSERT_EQ(japanese.bodyLines.size(), 1u);
    EXPECT_LE(textMetrics().advance(japanese.bodyLines[0].second, TextFont{11, 400, false}),
              japanese.bodyLines[0].first.width());

    const std::string longTitle =
        "Arbeitsbereich konnte nicht wiederhergestellt werden, weil mehrere Bildschirme fehlen";
    const auto elided = WorkspaceRestoreToastManager::layout(longTitle, "");
    EXPECT_TRUE(elided.titleTruncated);
    EXPECT_LE(elided.size.width, 420);
    // Eliding must use the room available, so the toast stays near its maximum width instead of
    // cutting the title early.
    EXPECT_GT(elided.size.width, 380);
    EXPECT_NE(elided.titleText, longTitle);
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the string.
    EXPECT_EQ(elided.titleText.substr(elided.titleText.size() - 3), "\u2026");
    EXPECT_LE(textMetrics().advance(elided.titleText, TextFont{12, 600, false}), elided.title.width());
    const auto whole = WorkspaceRestoreToastManager::layout("Workspace restored", "");
    EXPECT_FALSE(whole.titleTruncated);
    EXPECT_EQ(whole.titleText, "Workspace restored");
    // The drawn title is the one the layout chose.
    const DisplayList drawn = WorkspaceRestoreToastManager::draw(elided);
    EXPECT_TRUE(
        std::any_of(drawn.begin(), drawn.end(), [&](const DrawCommand& c) { return c.text == elided.titleText; }));
}

}  // namespace
}  // namespace qv::workspaces
