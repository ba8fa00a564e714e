// The probe of system gestures that clash with the program's swipes, its cache, the observable flags,
// the Dock overlay test and the combinations the system already uses.

#include <gtest/gtest.h>

#include <cmath>

#include "input/gesture_conflict_monitor.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/virtual_run_loop.h"

namespace qv::test {
namespace {

using Probe = SystemGestureProbe;

// Each test gets its own virtual run loop, simulated desktop and preferences reader, and a probe
// that holds pointers into them. A test changes the simulated preferences, clock or windows and
// then asks the probe again. The probe is declared last, so it is destroyed before the objects it
// points to. The reader counts its reads, which is how the tests tell a cached answer from a fresh
// probe.
class GestureConflicts : public ::testing::Test {
protected:
    sim::VirtualRunLoop loop;
    sim::SimDesktop desktop{loop};
    sim::SimPreferencesReader prefs;
    Probe probe{Probe::Services{&loop, &prefs, &desktop.workspace(), &desktop.windowServer(), &desktop.screens(),
                                &desktop.urlOpener()}};

    void SetUp() override { desktop.setScreens({sim::makeScreen(Rect(0, 0, 1440, 900), 1)}); }
    // An empty value removes the key, so a table row can tell an absent preference from a stored
    // zero.
    void set(const char* domain, const char* key, std::optional<DefaultsValue> value) {
        if (value) prefs.set(domain, key, *value);
        else prefs.remove(domain, key);
    }
};

// A row gives the Dock's own switch and the three-finger value in the first and the Bluetooth
// trackpad domain; std::nullopt leaves the key absent. With dockOff set, neither trackpad domain
// may be read and the four-finger answer must be false as well.
struct PrefCase {
    const char* name;
    std::optional<DefaultsValue> dock, first3, second3;
    bool conflict3;
    // True just in the rows where the first domain holds a zero. An absent, non-zero or
    // non-numeric first value settles the matter as on, and the second domain is left alone.
    bool secondDomainRead;
    bool dockOff = false;
};

TEST_F(GestureConflicts, PreferenceCombinations) {
    // The four-finger key is 1 in the first domain for each row, so its conflict depends on the
    // Dock switch alone, and a read of the Bluetooth domain can come only from the three-finger
    // key.
    const PrefCase cases[] = {
        {"dock off hides everything", DefaultsValue(0), DefaultsValue(1), DefaultsValue(1), false, false, true},
        {"dock off as a Boolean", DefaultsValue(false), std::nullopt, std::nullopt, false, false, true},
        {"all absent means the system default", std::nullopt, std::nullopt, std::nullopt, true, false},
        {"dock of another type counts as on", DefaultsValue("no"), DefaultsValue(1), std::nullopt, true, false},
        {"first zero, second absent", std::nullopt, DefaultsValue(0), std::nullopt, true, true},
        {"zero in both domains", std::nullopt, DefaultsValue(0), DefaultsValue(0), false, true},
        {"first two wins over second zero", std::nullopt, DefaultsValue(2), DefaultsValue(0), true, false},
        {"first of another type counts as on", std::nullopt, DefaultsValue("x"), DefaultsValue(0), true, false},
        {"second non-zero", DefaultsValue(1), DefaultsValue(0), DefaultsValue(3), true, true},
        {"a fraction below one truncates to off", DefaultsValue(0.4), std::nullopt, std::nullopt, false, false, true},
        {"a number beyond 64 bits still counts as on", DefaultsValue(1e300), DefaultsValue(-1e300), std::nullopt, true,
         false},
        {"NaN is no number and counts as absent", DefaultsValue(std::nan("")), DefaultsValue(std::nan("")),
         DefaultsValue(0.0), true, false},
    };
    for (const PrefCase& c : cases) {
        // Assigning a new reader drops the values and the read counts of the row before, while the
        // address the probe holds stays the same.
        sim::SimPreferencesReader fresh;
        prefs = fresh;
        set(Probe::kDockDomain, Probe::kAppExposeGestureKey, c.dock);
        set(Probe::kTrackpadDomain, Probe::kThreeFingerVertSwipeKey, c.first3);
        set(Probe::kBluetoothTrackpadDomain, Probe::kThreeFingerVertSwipeKey, c.second3);
        set(Probe::kTrackpadDomain, Probe::kFourFingerVertSwipeKey, DefaultsValue(1));
        // The clock stands still between rows, so without this the probe would repeat the previous
        // row's answer.
        probe.clearCache();
        EXPECT_EQ(probe.appExposeConflict(3), c.conflict3) << c.name;
        EXPECT_EQ(prefs.readCount(Probe::kBluetoothTrackpadDomain) > 0, c.secondDomainRead) << c.name;
        if (c.dockOff) {
            EXPECT_EQ(prefs.readCount(Probe::kTrackpadDomain), 0) << c.name << ": the trackpad domains are not read";
            EXPECT_FALSE(probe.appExposeConflict(4)) << c.name;
        } else {
            EXPECT_TRUE(probe.appExposeConflict(4)) << c.name;
        }
        EXPECT_GT(prefs.synchronizeCount(Probe::kDockDomain), 0) << c.name;
    }
}

TEST_F(GestureConflicts, OnlyThreeAndFourFingersHaveAVerticalSwipe) {
    EXPECT_FALSE(probe.verticalSwipeGestureEnabled(2));
    EXPECT_FALSE(probe.verticalSwipeGestureEnabled(5));
    EXPECT_TRUE(probe.verticalSwipeGestureEnabled(4));
    // One read after three calls: finger counts 2 and 5 are refused before any preference is
    // looked at, and the absent four-finger key counts as on.
    EXPECT_EQ(prefs.readCount(Probe::kTrackpadDomain), 1);
}

TEST_F(GestureConflicts, CacheAnswersWithinOneSecondOfTheProbe) {
    EXPECT_TRUE(probe.appExposeConflict(3));
    const int reads = prefs.totalReads();
    // The first question probed both finger counts, so asking about four fingers costs no further
    // read.
    EXPECT_TRUE(probe.appExposeConflict(4));
    loop.advance(0.99);
    EXPECT_TRUE(probe.appExposeConflict(3));
    EXPECT_EQ(prefs.totalReads(), reads);
    set(Probe::kDockDomain, Probe::kAppExposeGestureKey, DefaultsValue(0));
    // 0.99 + 0.01 makes a full second. An age of exactly one second is already stale, so the Dock
    // switch set above is noticed now.
    loop.advance(0.01);
    EXPECT_FALSE(probe.appExposeConflict(3));
    EXPECT_GT(prefs.totalReads(), reads);
}

// A wall clock set back used to keep the cached answer for as long as it was set back.
TEST_F(GestureConflicts, CacheFreshnessIgnoresWallClockChanges) {
    EXPECT_TRUE(probe.appExposeConflict(3));
    loop.shiftWallClock(-3600);
    set(Probe::kDockDomain, Probe::kAppExposeGestureKey, DefaultsValue(0));
    // The wall clock now stands 3599 seconds before the first probe, so an age taken from it would
    // be negative and look fresh. Time on the run loop has moved one second, which is enough for a
    // new probe.
    loop.advance(1.0);
    EXPECT_FALSE(probe.appExposeConflict(3));
}

TEST_F(GestureConflicts, RefreshAlwaysProbesAndNotifiesOnlyRealChanges) {
    GestureConflictMonitor monitor(probe);
    EXPECT_TRUE(monitor.threeFingerAppExposeConflict());
    EXPECT_TRUE(monitor.fourFingerAppExposeConflict());
    std::vector<std::string> heard;
    monitor.observation().addObserver([&](std::string_view property, ObservationPhase phase) {
        if (phase == ObservationPhase::didChange) heard.emplace_back(property);
    });
    const int reads = prefs.totalReads();
    // No time has passed since the last probe, so the added reads show that a refresh goes round
    // the cache.
    monitor.refresh();
    EXPECT_GT(prefs.totalReads(), reads);
    EXPECT_TRUE(heard.empty());

    set(Probe::kTrackpadDomain, Probe::kFourFingerVertSwipeKey, DefaultsValue(0));
    set(Probe::kBluetoothTrackpadDomain, Probe::kFourFingerVertSwipeKey, DefaultsValue(0));
    // Both domains had to be zeroed: with the second one absent, the four-finger gesture would
    // still count as on.
    monitor.refresh();
    EXPECT_TRUE(monitor.threeFingerAppExposeConflict());
    EXPECT_FALSE(monitor.fourFingerAppExposeConflict());
    EXPECT_EQ(heard, (std::vector<std::string>{"fourFingerAppExposeConflict"}));
}

TEST_F(GestureConflicts, DockOverlayIsADockWindowTheSizeOfADisplay) {
    WindowInfo overlay;
    overlay.layer = 25;
    overlay.bounds = Rect(0, 0, 1440, 899);
    EXPECT_FALSE(probe.dockOverlayVisible()) << "no Dock running";

    sim::AppSpec dock;
    dock.bundleIdentifier = "com.apple.dock";
    dock.activationPolicy = ActivationPolicy::prohibited;
    overlay.ownerPID = desktop.addApp(dock);
    // The size may differ from the display's by less than two points: a height of 899 against 900
    // passes, 898 does not. The position is not compared, a window at the Dock's own level is
    // ruled out, and a missing layer does not rule a window out.
    struct Case {
        const char* name;
        Rect bounds;
        std::optional<int32_t> layer;
        bool visible;
    } cases[] = {
        {"within two points", Rect(0, 0, 1440, 899), 25, true},
        {"two points short", Rect(0, 0, 1440, 898), 25, false},
        {"at the Dock's own level", Rect(0, 0, 1440, 900), windowlist::kDockWindowLevel, false},
        {"without a layer", Rect(200, 300, 1441, 901), std::nullopt, true},
    };
    for (const Case& c : cases) {
        overlay.bounds = c.bounds;
        overlay.layer = c.layer;
        desktop.setSystemWindows({overlay});
        EXPECT_EQ(probe.dockOverlayVisible(), c.visible) << c.name;
    }
    // The copy comes from the last case, which was visible, so the missing bounds alone explain
    // the negative answer.
    WindowInfo noSize = overlay;
    noSize.bounds.reset();
    desktop.setSystemWindows({noSize});
    EXPECT_FALSE(probe.dockOverlayVisible());
    desktop.setSystemWindows({overlay});
    desktop.setWindowListAvailable(false);
    EXPECT_FALSE(probe.dockOverlayVisible());
}

TEST_F(GestureConflicts, OpensTheTrackpadPane) {
    probe.openTrackpadSettings();
    EXPECT_EQ(desktop.openedUrls(),
              (std::vector<std::string>{"x-apple.systempreferences:com.apple.Trackpad-Settings.extension"}));
}

TEST(SystemOwnedShortcuts, HoldsTheCommonCombinations) {
    const auto& set = SystemGestureProbe::systemOwnedShortcuts();
    // The exact size is pinned, so adding or removing a combination means changing this number
    // too.
    EXPECT_EQ(set.size(), 32u);
    EXPECT_TRUE(set.count({12, carbon::kCommand}));
    EXPECT_TRUE(set.count({23, carbon::kCommand}));
    EXPECT_TRUE(set.count({3, carbon::kCommand | carbon::kControl}));
    // Modifiers must match exactly: key 12 is held with Command alone, but not with Shift added.
    EXPECT_FALSE(set.count({12, carbon::kCommand | carbon::kShift}));
    EXPECT_FALSE(set.count({12, carbon::kOption}));
}

}  // namespace
}  // namespace qv::test
