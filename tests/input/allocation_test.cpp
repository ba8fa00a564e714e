// The paths that run for every event of the system must not touch the heap: the mouse tap's callback
// when it lets an event through or forwards a drag, and the trackpad's frame processing at rest.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "input/event_monitor.h"
#include "input/trackpad_monitor.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (tCounting) ++tAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qv::test {
namespace {

template <typename F>
long allocationsOf(F&& body) {
    tAllocations = 0;
    tCounting = true;
    body();
    tCounting = false;
    return tAllocations;
}

TEST(InputAllocations, TapCallbackPassThroughAndDragsStayOffTheHeap) {
    sim::VirtualRunLoop loop;
    auto trackpad = TrackpadMonitor::create(loop, nullptr, nullptr);
    auto monitor = EventMonitor::create(
        EventMonitor::Services{&loop, nullptr, nullptr, nullptr, trackpad, [] { return true; }, {}});
    EventMonitor::Configuration configuration;
    configuration.modifierFlag = eventflags::kCommand;
    configuration.pickerModifierFlag = eventflags::kOption;
    monitor->configure(configuration);
    monitor->onMoveDrag = [](Point) {};
    Event e;
    e.location = {10, 10};
    e.clickState = 1;
    // A move begins with a Command press and ends with its release, past the window in which a press
    // would make the left-and-right combination.
    const auto setMoving = [&](bool moving) {
        if (monitor->isMoving() == moving) return;
        loop.advance(1.0);
        Event press = e;
        press.type = moving ? EventType::leftMouseDown : EventType::leftMouseUp;
        press.flags = eventflags::kCommand;
        monitor->handleTapEvent(press.type, press);
        loop.runUntilIdle();
        ASSERT_EQ(monitor->isMoving(), moving);
    };
    struct Case {
        EventType type;
        uint64_t flags;
        bool moving;
    } cases[] = {
        {EventType::leftMouseDragged, 0, false},
        {EventType::rightMouseDragged, 0, false},
        {EventType::flagsChanged, eventflags::kShift, false},
        {EventType::rightMouseDown, 0, false},
        {EventType::rightMouseUp, 0, false},
        {EventType::leftMouseDragged, eventflags::kCommand, true},
    };
    for (const Case& c : cases) {
        setMoving(c.moving);
        e.type = c.type;
        e.flags = c.flags;
        EXPECT_EQ(allocationsOf([&] {
                      for (int i = 0; i < 100; ++i) monitor->handleTapEvent(c.type, e);
                  }),
                  0)
            << static_cast<int>(c.type);
    }
    // A press that posts allocates its bounded piece of work, and only that.
    e.type = EventType::leftMouseDown;
    e.flags = eventflags::kCommand;
    setMoving(false);
    const long posting = allocationsOf([&] { monitor->handleTapEvent(EventType::leftMouseDown, e); });
    EXPECT_GE(posting, 1);
    EXPECT_LE(posting, 2);
    loop.runUntilIdle();
}

TEST(InputAllocations, ContactFramesAtRestStayOffTheHeap) {
    sim::VirtualRunLoop loop;
    auto monitor = TrackpadMonitor::create(loop, nullptr, nullptr);
    for (size_t n = 0; n <= 11; ++n) {
        const auto frame = sim::SimDesktop::buildContactFrame(std::vector<sim::Touch>(n, sim::Touch{0.3f, 0.6f, 4}));
        const void* data = frame.empty() ? nullptr : frame.data();
        monitor->contactFrame(data, static_cast<int32_t>(n));
        EXPECT_EQ(allocationsOf([&] {
                      for (int i = 0; i < 300; ++i) {
                          loop.advance(1.0 / 120.0);
                          monitor->contactFrame(data, static_cast<int32_t>(n));
                      }
                  }),
                  0)
            << n << " touches";
        monitor->contactFrame(nullptr, 0);
        loop.runUntilIdle();
    }
}

}  // namespace
}  // namespace qv::test
