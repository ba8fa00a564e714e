// The X11 own-window system installed for the program's windows: once gone it is no longer the one they
// reach, so a window that outlives it asks the null system rather than a destroyed one.

#include <gtest/gtest.h>

#include "platform/own_window_system.h"
#include "platform/system_tray.h"
#include "platform/x11/x11_own_window_system.h"

namespace qv::x11test {
namespace {

TEST(X11OwnWindowSystemTest, GoneItLeavesTheNullSystemInstalled) {
    OwnWindowSystem& none = ownWindowSystem();
    {
        x11::X11OwnWindowSystem system(nullptr);
        installOwnWindowSystem(&system);
        ASSERT_EQ(&ownWindowSystem(), &system);
        // A toolkit on another platform: its windows are not the server's, and no tray is asked of.
        EXPECT_FALSE(system.showsToolkitWindows());
        EXPECT_EQ(system.openSharedMemoryPane(), nullptr);
        EXPECT_EQ(system.watchSystemTray([] {}), nullptr);
    }
    EXPECT_EQ(&ownWindowSystem(), &none);
    EXPECT_FALSE(ownWindowSystem().showsToolkitWindows());
    // Nothing to ask: the toolkit's windows blend as they draw, and a pane is painted through the toolkit.
    EXPECT_EQ(ownWindowSystem().watchCompositor(), nullptr);
    EXPECT_EQ(ownWindowSystem().openSharedMemoryPane(), nullptr);
    EXPECT_EQ(ownWindowSystem().watchSystemTray([] {}), nullptr);
}

}  // namespace
}  // namespace qv::x11test
