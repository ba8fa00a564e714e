#pragma once
// The platform services the running program uses, installed once by the composition root (src/app/).
// The program-wide managers are not made from these: the program owns them (see `ProgramWide`).

namespace qv {

class RunLoop;
class UserDefaults;
class PreferencesReader;
class NotificationCenter;
class LoginItems;
class KeyboardLayout;
class KeyConvention;
class Bundle;
class SystemLanguages;
class Accessibility;
class WindowServer;
class Screens;
class Workspace;
class EventTaps;
class AppEventMonitors;
class HotKeys;
class Multitouch;
class Cursors;
class UrlOpener;
class CrashReporter;
class Updater;
class PanelFactory;
class StatusBar;
class Appearance;
class Application;
class Dialogs;
class Clipboard;
class OwnWindowRouting;

struct PlatformServices {
    RunLoop* runLoop = nullptr;
    UserDefaults* defaults = nullptr;
    PreferencesReader* preferences = nullptr;
    NotificationCenter* notifications = nullptr;             // the program's default centre
    NotificationCenter* workspaceNotifications = nullptr;    // the workspace's centre
    NotificationCenter* distributedNotifications = nullptr;  // system-wide (appearance change)
    LoginItems* loginItems = nullptr;
    KeyboardLayout* keyboardLayout = nullptr;
    const KeyConvention* keyConvention = nullptr;  // how keys are written; none: the simulated system's
    Bundle* bundle = nullptr;
    SystemLanguages* languages = nullptr;
    Accessibility* accessibility = nullptr;
    WindowServer* windowServer = nullptr;
    Screens* screens = nullptr;
    Workspace* workspace = nullptr;
    EventTaps* eventTaps = nullptr;
    AppEventMonitors* appEventMonitors = nullptr;
    HotKeys* hotKeys = nullptr;
    Multitouch* multitouch = nullptr;
    Cursors* cursors = nullptr;
    UrlOpener* urlOpener = nullptr;
    CrashReporter* crashReporter = nullptr;
    Updater* updater = nullptr;
    PanelFactory* panels = nullptr;
    StatusBar* statusBar = nullptr;
    Appearance* appearance = nullptr;
    Application* application = nullptr;
    Dialogs* dialogs = nullptr;
    Clipboard* clipboard = nullptr;
    OwnWindowRouting* ownWindows = nullptr;  // the host of the program's own windows
};

// The installed services; every pointer is null until the composition root installs them.
PlatformServices& platform();
void installPlatform(const PlatformServices& services);

}  // namespace qv
