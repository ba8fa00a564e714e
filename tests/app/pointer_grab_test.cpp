// The program keeps the window system's pointer grab on the gestures' modifiers, as the settings hold them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app_test_support.h"
#include "platform/own_windows.h"
#include "settings/settings_enums.h"

namespace qv::apptest {
namespace {

// The window system's side for the program's own windows, recording what the program asks of it.
class RecordingRouting final : public OwnWindowRouting {
public:
    bool deliverToOwnWindow(Event&) override { return false; }
    void setOwnWindowEventTest(std::function<bool(const Event&)>) override {}
    void orderBelow(uint32_t, uint32_t) override {}
    void setPointerGrabModifiers(std::vector<uint64_t> flagSets) override { grabs.push_back(std::move(flagSets)); }

    std::vector<std::vector<uint64_t>> grabs;
};

TEST(PointerGrab, FollowsTheGestureModifiersFromLaunch) {
    AppWorld world;
    RecordingRouting routing;
    PlatformServices services = world.services();
    services.ownWindows = &routing;
    world.program = std::make_unique<app::Program>(services, app::Program::Managers::own, world.adjust);
    EXPECT_TRUE(routing.grabs.empty()) << "nothing is grabbed before the program has launched";
    world.program->start();
    world.loop.runUntilIdle();

    AppSettings& settings = world.program->settings();
    ASSERT_FALSE(routing.grabs.empty());
    EXPECT_EQ(routing.grabs.back(),
              (std::vector<uint64_t>{settings.modifierFlags(), settings.layoutPickerModifierFlags()}));

    settings.setSelectedModifierKeys({ModifierKey::control, ModifierKey::shift});
    settings.setLayoutPickerModifierKeys({ModifierKey::command});
    const uint64_t move = eventflags::kControl | eventflags::kShift;
    EXPECT_EQ(routing.grabs.back(), (std::vector<uint64_t>{move, eventflags::kCommand}));

    // Once the program is gone, a change of the settings reaches no routing it left behind.
    const size_t before = routing.grabs.size();
    world.program.reset();
    EXPECT_EQ(routing.grabs.size(), before);
}

}  // namespace
}  // namespace qv::apptest
