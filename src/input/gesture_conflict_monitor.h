#pragma once
// System gestures that clash with the program's: whether the system binds the three- and four-finger
// swipes down to App Exposé (read from the Dock's and the trackpad's own preferences and cached briefly
// for bursts of swipes), whether a full-screen Dock overlay is on screen, the trackpad pane of the system
// settings, and the key combinations that the system and most applications already use.

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/shared/user_defaults.h"
#include "platform/window_server.h"
#include "platform/workspace.h"
#include "foundation/key_combo.h"
#include "settings/observation.h"

namespace qv {

class SystemGestureProbe {
public:
    static constexpr const char* kDockDomain = "com.apple.dock";
    static constexpr const char* kAppExposeGestureKey = "showAppExposeGestureEnabled";
    static constexpr const char* kTrackpadDomain = "com.apple.AppleMultitouchTrackpad";
    static constexpr const char* kBluetoothTrackpadDomain = "com.apple.driver.AppleBluetoothMultitouch.trackpad";
    static constexpr const char* kThreeFingerVertSwipeKey = "TrackpadThreeFingerVertSwipeGesture";
    static constexpr const char* kFourFingerVertSwipeKey = "TrackpadFourFingerVertSwipeGesture";
    static constexpr const char* kTrackpadSettingsURL =
        "x-apple.systempreferences:com.apple.Trackpad-Settings.extension";
    // A cached answer is used while younger than this, in seconds of the monotonic clock.
    static constexpr double cacheLifetime = 1.0;
    // A Dock window this close to a display's size in both dimensions covers that display.
    static constexpr double overlaySizeTolerance = 2.0;

    struct Services {
        RunLoop* runLoop = nullptr;
        PreferencesReader* preferences = nullptr;
        Workspace* workspace = nullptr;
        WindowServer* windowServer = nullptr;
        Screens* screens = nullptr;
        UrlOpener* urlOpener = nullptr;
    };

    // The running program's probe (see `ProgramWide`).
    static SystemGestureProbe& shared();
    explicit SystemGestureProbe(Services services) : services_(services) {}

    bool appExposeGestureEnabled();
    // False for a finger count other than 3 or 4.
    bool verticalSwipeGestureEnabled(int fingers);
    // The cached conflict of a swipe down with that many fingers.
    bool appExposeConflict(int fingers);
    void clearCache();
    bool dockOverlayVisible();
    void openTrackpadSettings();

    static const std::set<KeyCombo>& systemOwnedShortcuts();

private:
    std::optional<DefaultsValue> read(const char* domain, const char* key);

    Services services_;
    std::optional<std::pair<bool, bool>> cachedConflicts_;
    double cacheFilledAt_ = 0;
};

// The two conflict flags the gestures section of the settings shows; observers hear only real changes.
class GestureConflictMonitor {
public:
    // The running program's monitor (see `ProgramWide`).
    static GestureConflictMonitor& shared();
    explicit GestureConflictMonitor(SystemGestureProbe& probe);

    bool threeFingerAppExposeConflict() const { return threeFingerAppExposeConflict_; }
    bool fourFingerAppExposeConflict() const { return fourFingerAppExposeConflict_; }
    ObservationRegistrar& observation() { return observation_; }

    // Probes afresh and stores each flag that changed.
    void refresh();
    void openTrackpadSettings() { probe_.openTrackpadSettings(); }

private:
    void store(bool& field, std::string_view property, bool value);

    SystemGestureProbe& probe_;
    bool threeFingerAppExposeConflict_ = false;
    bool fourFingerAppExposeConflict_ = false;
    ObservationRegistrar observation_;
};

}  // namespace qv
