// The one switch for tab groups that the settings and the tour share: off disbands the live groups.

#include "../settings/settings_test_support.h"
#include "tabgroups/tab_group_test_support.h"

namespace qv::testing {
namespace {

using TabbingSwitch = TabGroupTest;

// Both groups are checked because the switch acts on the whole manager rather than on one window's
// group. The sequence goes on first, then off, so that a write of the same value can be told apart
// from a real change.
TEST_F(TabbingSwitch, OffStoresTheSettingAndDisbandsEveryGroup) {
    SettingsWorld s;
    AppSettings& settings = s.start();
    const uint32_t a = addWindow(Rect(10, 40, 500, 400), "A"), b = addWindow(Rect(600, 40, 500, 400), "B");
    const uint32_t c = addWindow(Rect(0, 0, 300, 300), "C"), d = addWindow(Rect(0, 0, 300, 300), "D");
    // With a 28 pt bar on top, the frame of 800 × 628 leaves the members 800 × 600.
    ASSERT_TRUE(
        manager().createTabGroup({member(a), member(b)}, 0, 1, TabBarPosition::top, Rect(100, 100, 800, 628), 28));
    ASSERT_TRUE(manager().createTabGroup({member(c), member(d)}, 0, 1, TabBarPosition::top, Rect(0, 25, 600, 500), 28));

    manager().setTabbingEnabled(settings, true);
    EXPECT_EQ(manager().groupCount(), 2u) << "switching on leaves the groups alone";
    EXPECT_EQ(s.settingsChanged, 1) << "every write reports, also an unchanged value";

    manager().setTabbingEnabled(settings, false);
    EXPECT_FALSE(settings.tabbingEnabled());
    // Reads the stored value as well as the settings object, so a change held in memory alone
    // would fail here.
    EXPECT_EQ(s.defaults.boolean(settings_keys::kTabbingEnabled), false);
    EXPECT_EQ(manager().groupCount(), 0u);
    EXPECT_TRUE(logs->contains("window", "reason=settingsChanged")) << "disbanded for the setting";
}

}  // namespace
}  // namespace qv::testing
