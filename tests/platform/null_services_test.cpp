/*
 * Checks that a panel and a cursor stack with no window system behind them still keep the state
 * they are given. The factory's panel stores frame, level, opacity, visibility and drawn content,
 * while its window number stays 0. The cursors form a stack over a base arrow that pop cannot
 * remove.
 */
#include <gtest/gtest.h>

#include "platform/shared/null_services.h"

namespace qv {
namespace {

TEST(NullPanel, KeepsItsStateWithoutAWindowNumber) {
    NullPanelFactory factory;
    PanelStyle style;
    style.identifier = "overlay";
    style.level = 5;
    auto panel = factory.makePanel(style);
    EXPECT_FALSE(panel->isVisible());
    panel->setFrame(Rect{10, 20, 300, 200});
    panel->setAlpha(1.5);
    panel->setLevel(7);
    panel->orderFront();
    // The callback fills the list it is handed, and content() then holds that one command.
    panel->redrawContent([](DisplayList& list) { list.push_back(DrawCommand{}); });

    EXPECT_EQ(panel->frame(), (Rect{10, 20, 300, 200}));
    EXPECT_EQ(panel->alpha(), 1.0);  // held to the range a panel takes
    panel->setAlpha(-0.5);
    EXPECT_EQ(panel->alpha(), 0.0);
    EXPECT_EQ(panel->level(), 7);
    EXPECT_EQ(panel->style().identifier, "overlay");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->content().size(), 1u);
    EXPECT_EQ(panel->windowNumber(), 0u);
    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
    // Ordering below another window also shows a hidden panel.
    panel->orderBelow(42);
    EXPECT_TRUE(panel->isVisible());
}

TEST(NullCursors, PushCoversAndPopUncoversWhileSetReplacesTheTop) {
    NullCursors cursors;
    EXPECT_EQ(cursors.current(), CursorKind::arrow);
    cursors.pop();  // nothing pushed: no change
    EXPECT_EQ(cursors.current(), CursorKind::arrow);
    cursors.push(CursorKind::openHand);
    // Replaces the open hand in place, so the depth stays one and the last pop returns to the
    // arrow.
    cursors.set(CursorKind::closedHand);
    cursors.push(CursorKind::resizeLeftRight);
    EXPECT_EQ(cursors.current(), CursorKind::resizeLeftRight);
    cursors.pop();
    EXPECT_EQ(cursors.current(), CursorKind::closedHand);
    cursors.pop();
    EXPECT_EQ(cursors.current(), CursorKind::arrow);
}

}  // namespace
}  // namespace qv
