/*
 * Builds the simulated desktop, a trackpad monitor and an event monitor in one object, then turns
 * test calls such as leftDown or hold into desktop events. An event travels through the simulated
 * taps into the monitor, whose callbacks append to one shared list, labelled with the phase set at
 * that moment. Each input helper sets the phase, delivers the event and then drains the loop, so a
 * test can look at the records as soon as the helper returns. Tests usually configure first, send
 * input, and compare names() or the recorded points, clearing the records between steps.
 */
#pragma once
// A simulated desktop with one application under the pointer, a trackpad, and an event monitor whose
// every callback is recorded with the phase it ran in: "inline" while the desktop delivers the event
// through the taps, "posted" on the main queue turns that follow, "later" after the clock is advanced.

#include <memory>
#include <string>
#include <vector>

#include "input/event_monitor.h"
#include "settings/settings_enums.h"
#include "input/trackpad_monitor.h"
#include "platform/log.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::test {

inline constexpr uint64_t kCmd = eventflags::kCommand;
inline constexpr uint64_t kOpt = eventflags::kOption;
inline constexpr uint64_t kCtrl = eventflags::kControl;
inline constexpr uint64_t kShift = eventflags::kShift;
// Lies inside the window that the constructor opens at (100, 100), so input at the default
// position lands on the application.
inline const Point kP{300, 300};

struct Call {
    std::string phase;
    std::string name;
    // Empty for callbacks that take no position, such as onMoveEnd.
    std::optional<Point> point;
};

class InputHarness {
public:
    // Declared before the desktop, which takes a reference to it: members are built in this order
    // and destroyed in reverse, so the loop outlives the desktop.
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    std::shared_ptr<CapturingLogSink> log = std::make_shared<CapturingLogSink>();
    std::shared_ptr<TrackpadMonitor> trackpad;
    std::shared_ptr<EventMonitor> monitor;
    MTDeviceRef device = 0;
    int32_t appPid = 0;
    // The monitor gets a function that reads this field, so a test can flip it at any time without
    // configuring again.
    bool comboBound = true;
    bool pickerOpen = false;  // the layout picker shows, as its owner would say
    std::vector<Call> calls;
    std::string phase = "posted";

    explicit InputHarness(bool startMonitor = true) {
        // The sink is global to the process. It goes in first so that messages logged while the
        // objects below are built are captured too.
        Log::setSink(log);
        desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)});
        sim::AppSpec app;
        app.bundleIdentifier = "com.example.editor";
        app.name = "Editor";
        sim::WindowSpec window;
        window.title = "Doc";
        window.frame = Rect(100, 100, 800, 600);
        app.windows.push_back(window);
        appPid = desktop.addApp(app);
        desktop.activateApp(appPid);
        device = desktop.addTrackpad();
        trackpad = TrackpadMonitor::create(loop, &desktop.multitouch(), &desktop.workspaceNotifications());
        trackpad->start();
        monitor = EventMonitor::create(
            EventMonitor::Services{&loop, &desktop.eventTaps(), &desktop.accessibility(), &desktop.screens(), trackpad,
                                   [this] { return comboBound; }, [this] { return pickerOpen; }});
        // The callbacks are in place before the monitor starts. They capture this, so the harness
        // must stay at one address.
        record();
        if (startMonitor) monitor->start();
        settle();
        // Whatever setup caused is dropped after the loop has drained, so a test begins with empty
        // records. The log keeps its setup messages.
        calls.clear();
        desktop.clearDeliveries();
    }

    ~InputHarness() {
        if (monitor) monitor->stop();
        // Runs what was already posted while the members that the callbacks write to still exist.
        loop.runUntilIdle();
        trackpad->stop();
        // The global sink is replaced so that later tests do not log into this harness's captured
        // log.
        Log::setSink(std::make_shared<StderrLogSink>());
    }

    // The typical configuration: Command moves, Option picks, throw-to-zone on.
    void configure() {
        reconfigure([](EventMonitor::Configuration& c) {
            c.modifierFlag = kCmd;
            c.pickerModifierFlag = kOpt;
            c.throwToZoneEnabled = true;
        });
    }

    template <class Change>
    void reconfigure(Change change) {
        // Works on a copy of the current configuration, so fields that the change leaves alone
        // keep their values.
        EventMonitor::Configuration c = monitor->configuration();
        change(c);
        monitor->configure(c);
    }

    void record() {
        EventMonitor& m = *monitor;
        // The phase is read when the callback runs, not when it is installed. Only the pointer to
        // the name is captured, so names must be string literals.
        auto point = [this](const char* name) { return [this, name](Point p) { calls.push_back({phase, name, p}); }; };
        auto plain = [this](const char* name) {
            return [this, name] { calls.push_back({phase, name, std::nullopt}); };
        };
        m.onMoveStart = point("onMoveStart");
        m.onMoveDrag = point("onMoveDrag");
        m.onMoveEnd = plain("onMoveEnd");
        m.onResizeStart = point("onResizeStart");
        m.onResizeDrag = point("onResizeDrag");
        m.onResizeEnd = plain("onResizeEnd");
        m.onPotentialNativeResizeStart = point("onPotentialNativeResizeStart");
        m.onPotentialNativeResizeEnd = plain("onPotentialNativeResizeEnd");
        m.onDoubleLeftClick = point("onDoubleLeftClick");
        m.onDoubleRightClick = point("onDoubleRightClick");
        m.onLeftRightCombo = point("onLeftRightCombo");
        m.onPermissionLost = plain("onPermissionLost");
        m.onModifierActivated = plain("onModifierActivated");
        m.onModifierDeactivated = plain("onModifierDeactivated");
        m.onLayoutPickerToggle = point("onLayoutPickerToggle");
        m.onThrowStart = point("onThrowStart");
        m.onThrowDrag = point("onThrowDrag");
        m.onThrowEnd = point("onThrowEnd");
        m.onThrowCancel = plain("onThrowCancel");
        m.onTrackpadThrowToZone = point("onTrackpadThrowToZone");
        m.onTrackpadLayoutPicker = point("onTrackpadLayoutPicker");
        m.onStickyThrowConfirm = point("onStickyThrowConfirm");
        m.onStickyThrowCancel = plain("onStickyThrowCancel");
        m.onThreeFingerSwipeDown = point("onThreeFingerSwipeDown");
        m.onFourFingerSwipeDown = point("onFourFingerSwipeDown");
        m.onGestureAborted = [this](InterruptedGesture g) {
            // The gesture's name becomes part of the call's name, so a comparison of names() also
            // checks which gesture was interrupted.
            calls.push_back({phase, std::string("onGestureAborted:") + interruptedGestureName(g), std::nullopt});
        };
    }

    // Runs the main queue dry.
    void settle() {
        phase = "posted";
        loop.runUntilIdle();
    }
    void later(double seconds) {
        // Work that runs during the advance is labelled "later"; the label then returns to
        // "posted" for whatever follows.
        phase = "later";
        loop.advance(seconds);
        phase = "posted";
    }

    // Input as the user makes it; each event is followed by the main-queue turns it caused.
    void mouse(EventType type, uint64_t flags = 0, int64_t clicks = 1, Point at = kP) {
        // Set before delivery, so a callback made inside the tap reads "inline onMoveStart", while
        // the same callback made from the queue would read "posted onMoveStart".
        phase = "inline";
        desktop.mouse(type, at, flags, clicks);
        settle();
    }
    void leftDown(uint64_t flags = 0, int64_t clicks = 1) { mouse(EventType::leftMouseDown, flags, clicks); }
    void leftUp(uint64_t flags = 0, int64_t clicks = 1) { mouse(EventType::leftMouseUp, flags, clicks); }
    void rightDown(uint64_t flags = 0, int64_t clicks = 1) { mouse(EventType::rightMouseDown, flags, clicks); }
    void rightUp(uint64_t flags = 0, int64_t clicks = 1) { mouse(EventType::rightMouseUp, flags, clicks); }
    void leftDrag(uint64_t flags = 0, Point at = {320, 310}) { mouse(EventType::leftMouseDragged, flags, 1, at); }
    void rightDrag(uint64_t flags = 0, Point at = {320, 310}) { mouse(EventType::rightMouseDragged, flags, 1, at); }
    void hold(uint64_t flags) {
        phase = "inline";
        desktop.flagsChanged(flags);
        settle();
    }
    void key(uint16_t keyCode, uint64_t flags = 0) {
        phase = "inline";
        desktop.pressKey(keyCode, flags);
        settle();
    }
    // Rests `count` fingers on the trackpad; older samples leave the finger-count window first.
    void fingers(int count, double gap = 0.08) {
        // The loop is advanced directly, not through later(), so a timer that falls due in this
        // gap is recorded as "posted".
        loop.advance(gap);
        // A count of 0 sends an empty frame, which means no finger is resting. The count must not
        // be negative, because the cast would make it huge.
        std::vector<sim::Touch> touches(static_cast<size_t>(count), sim::Touch{0.5f, 0.5f, 4});
        desktop.sendTouches(device, touches);
        desktop.flushTouches();
        settle();
    }

    // Gives entries such as "posted onMoveEnd" in call order. Positions are left out, so a test
    // that cares about them reads calls.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.phase + " " + c.name);
        return out;
    }
    // Whether the application received an event of this type since the deliveries were last cleared.
    bool delivered(EventType type) const {
        for (const sim::Delivery& d : desktop.deliveries())
            if (d.event.type == type) return true;
        return false;
    }
    void clearRecords() {
        calls.clear();
        desktop.clearDeliveries();
        log->clear();
    }
};

}  // namespace qv::test
