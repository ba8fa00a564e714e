#pragma once
// The program-wide managers as the shell's parts reach them: the program owns each one (see `Program`),
// and hands this one set of pointers to the delegate, the status item and the settings panel.

#include <memory>

namespace qv {
class AppSettings;
class CustomLayoutStore;
class GestureConflictMonitor;
class HotkeyManager;
class LocalizationManager;
class SystemGestureProbe;
class TrackpadMonitor;
class UpdaterManager;
}  // namespace qv

namespace qv::app {

class AccessibilityManager;

struct ProgramManagers {
    AppSettings* settings = nullptr;
    CustomLayoutStore* customLayouts = nullptr;
    LocalizationManager* localization = nullptr;
    AccessibilityManager* accessibilityManager = nullptr;
    HotkeyManager* hotkeys = nullptr;
    std::shared_ptr<TrackpadMonitor> trackpad;
    GestureConflictMonitor* gestureConflicts = nullptr;
    SystemGestureProbe* gestureProbe = nullptr;
    UpdaterManager* updaterManager = nullptr;  // none when the platform has no updater
};

}  // namespace qv::app
