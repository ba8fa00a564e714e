/*
 * Checks that the launch-at-login switch follows the system's login item and not a saved setting.
 * The tests set the status and failure text of the world's login items, call setLaunchAtLogin()
 * and look at the call counts, the getter and the log. When a request is refused, the getter goes
 * back to the real status and one error is logged.
 */
#include <gtest/gtest.h>

#include "settings/app_settings.h"
#include "settings/settings_test_support.h"

namespace qv {
namespace {

using testing::LogCapture;
using testing::ObservationLog;
using testing::SettingsWorld;

TEST(LaunchAtLogin, EveryAssignmentRegistersOrUnregistersWithoutACallback) {
    SettingsWorld world;
    auto& s = world.start();
    s.setLaunchAtLogin(true);
    EXPECT_TRUE(s.launchAtLogin());
    EXPECT_EQ(world.loginItems.current, LoginItemStatus::enabled);
    s.setLaunchAtLogin(true);
    EXPECT_EQ(world.loginItems.registerCalls, 2);  // an equal value still reaches the system
    s.setLaunchAtLogin(false);
    EXPECT_EQ(world.loginItems.unregisterCalls, 1);
    EXPECT_FALSE(s.launchAtLogin());
    // The status belongs to the login item, so the switch neither fires the two change callbacks
    // nor writes to the defaults.
    EXPECT_EQ(world.settingsChanged + world.shortcutsChanged, 0);
    EXPECT_EQ(world.defaults.totalWrites(), 0);
}

TEST(LaunchAtLogin, FailedRegistrationShowsTheRealStatusAndIsLoggedOnce) {
    SettingsWorld world;
    // An item waiting for approval is not enabled, so the switch starts as off.
    world.loginItems.current = LoginItemStatus::requiresApproval;
    world.loginItems.failure = "Operation not permitted";
    auto& s = world.start();
    ASSERT_FALSE(s.launchAtLogin());
    ObservationLog observed;
    // Attached after start(), so the events hold only what the setter causes.
    observed.attach(s.observation());
    LogCapture log;

    s.setLaunchAtLogin(true);
    // The toggle does not claim a registration the system refused.
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_EQ(world.loginItems.registerCalls, 1);
    ASSERT_EQ(log.sink().records().size(), 1u);
    const auto& record = log.sink().records().front();
    EXPECT_EQ(record.category, "settings");
    EXPECT_EQ(record.level, LogLevel::Error);
    EXPECT_EQ(record.message, "Launch at login update failed: Operation not permitted");
    // Observers saw it turn on and back off.
    EXPECT_EQ(observed.events, (std::vector<std::string>{"launchAtLogin:will", "launchAtLogin:did",
                                                         "launchAtLogin:will", "launchAtLogin:did"}));
    // The next start agrees.
    EXPECT_FALSE(world.start().launchAtLogin());
}

TEST(LaunchAtLogin, FailedUnregistrationKeepsTheItemShownAsRegistered) {
    SettingsWorld world;
    world.loginItems.current = LoginItemStatus::enabled;
    auto& s = world.start();
    world.loginItems.failure = "The item could not be removed";
    LogCapture log;
    s.setLaunchAtLogin(false);
    // The refused request leaves the item enabled, and the getter reports that instead of the
    // false just assigned.
    EXPECT_TRUE(s.launchAtLogin());
    EXPECT_EQ(log.count("settings", LogLevel::Error), 1u);
}

TEST(LaunchAtLogin, UnregisteringWhenAlreadyOffStillAsksTheSystemAndLogsItsRefusal) {
    SettingsWorld world;
    auto& s = world.start();
    world.loginItems.failure = "Operation not permitted: the item is not registered.";
    LogCapture log;
    s.setLaunchAtLogin(false);
    // The switch was already off, yet the request is still passed on, as with an equal value of
    // true.
    EXPECT_EQ(world.loginItems.unregisterCalls, 1);
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_EQ(log.count("settings", LogLevel::Error), 1u);
}

}  // namespace
}  // namespace qv
