#pragma once
// The simulated desktop: screens, applications with windows and menus, a front-to-back order, focus and
// activation, Spaces, and an event source for mouse, keyboard, hot-key and trackpad input. It implements
// every window-control facility of the platform layer against that one model, with the platform's error
// codes and failure modes, so that the program's own error handling runs for real.
//
// Everything runs on the main thread except the multitouch contact frames, which arrive on a thread of
// their own as they do on the platform. Deferred deliveries (accessibility notifications, workspace and
// screen notifications, hot-key presses, launches) go through the RunLoop given at construction, so the
// same model runs on a virtual clock in tests and in real time under the Qt host.
//
// Coordinates: windows, pointer and event locations are accessibility coordinates (origin at the top-left
// of the primary screen, y down); screen frames are screen coordinates (origin at the bottom-left of the
// primary screen, y up), as the platform reports them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/accessibility.h"
#include "platform/environment.h"
#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/clipboard.h"
#include "platform/desktop_backend.h"
#include "platform/notification_center.h"
#include "platform/services.h"
#include "platform/run_loop.h"
#include "platform/screens.h"
#include "platform/window_server.h"
#include "platform/workspace.h"

namespace qv::sim {

class SimDesktop;

// Height of a simulated window's title bar (points): where a press drags the window, and what the desktop
// window draws as its title bar.
inline constexpr double kTitleBarHeight = 28;

// ---------------------------------------------------------------------------------------------------
// Failure injection

// What a read answers instead of the model: an error, or success with this value (nothing = no value).
struct ReadOverride {
    AXError error = ax::kSuccess;
    std::optional<AXValue> value;
};

// Faults of one scope: a single element, one window (the window and its children), or one application
// (every element of it). All scopes that cover an element apply, application first.
struct ElementFaults {
    AXError everyCall = ax::kSuccess;              // every call on the element fails with this code
    std::map<std::string, AXError> refusedWrites;  // attribute → code of a refused write (e.g. -25200)
    std::set<std::string> ignoredWrites;           // writes that report success and change nothing
    std::set<std::string> missing;                 // attributes the element does not have (-25205)
    std::set<std::string> notSettable;             // isAttributeSettable says false (writes still run)
    std::map<std::string, ReadOverride> reads;     // reads answered with an error, no value or a wrong type
    std::set<std::string> refusedActions;          // actions that fail with kCannotComplete
    double latency = 0;         // seconds each call takes; longer than the messaging timeout → -25204
    bool refusesClose = false;  // the close button's press leaves the window open (an unsaved-changes prompt)
    AXError windowNumberError = ax::kSuccess;  // the window-number lookup fails with this code
    bool windowNumberZero = false;             // the window-number lookup answers 0
};

enum class WindowNumberLookup { available, absent };

// ---------------------------------------------------------------------------------------------------
// World description

struct MenuItemSpec {
    std::string title;
    bool enabled = true;
    std::optional<std::string> cmdChar;  // "AXMenuItemCmdChar"; nothing → the attribute has no value
    int cmdModifiers = 0;                // "AXMenuItemCmdModifiers" (ax::kMenuItemModifier… bits)
    std::vector<MenuItemSpec> children;  // a submenu (for a menu-bar item: its menu)
    // Runs on "AXPress" (main thread, synchronously inside the press).
    std::function<void(SimDesktop& desktop, int32_t pid)> onPress;
};

struct WindowSpec {
    std::string title;
    std::string identifier;
    std::string role = ax::kRoleWindow;
    std::string subrole = ax::kSubroleStandardWindow;
    Rect frame{100, 100, 800, 600};  // accessibility coordinates
    Size minSize{0, 0};              // 0 = no minimum; writes of AXSize clamp to [minSize, maxSize]
    std::optional<Size> maxSize;
    bool minimized = false;
    bool fullScreen = false;
    int space = 1;         // the Space the window lives on; 0 = every Space
    uint32_t number = 0;   // window-server number; 0 = assigned
    uint32_t color = 0;    // ARGB content colour for the desktop view; 0 = the app's icon colour
    double openDelay = 0;  // at launch: seconds after the application appears
    ElementFaults faults;  // window-scope faults from the start
};

enum class ReopenBehaviour { nothing, openWindowIfNone, openWindow };

// How an application answers the accessibility writes of another process: the notifications its windows
// send about a change that a write caused arrive this much later than the change, and this many times
// (real applications report a frame write late, and often twice).
struct WriteEcho {
    double delay = 0;      // seconds after the change, on top of the desktop's notification delay
    int copies = 1;        // deliveries of each notification
    double spacing = 0.1;  // seconds between copies
};

struct AppSpec {
    int32_t pid = 0;  // 0 = assigned
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool hidden = false;
    uint32_t iconColor = 0xFF808080;
    std::optional<std::string> iconPath;  // an image file shown as the icon; nothing = a tile of iconColor
    std::optional<std::string> bundlePath;
    std::vector<WindowSpec> windows;       // front to back
    std::vector<MenuItemSpec> menuBar;     // menu-bar items, each with its menu as children
    bool hasEnhancedUserInterface = true;  // whether the app element has "AXEnhancedUserInterface"
    bool enhancedUserInterface = false;
    double launchDelay = 0.5;  // openApplication/launchApp: seconds until the app appears
    ReopenBehaviour reopen = ReopenBehaviour::openWindowIfNone;
    WindowSpec reopenWindow;  // what a reopen opens
    ElementFaults faults;     // application-scope faults from the start
    WriteEcho writeEcho;      // notifications about changes caused by accessibility writes
};

// The simulated menu bar's height: a screen that has one keeps its top this many points out of its visible
// frame, and the desktop window draws the bar and the status items in that strip.
inline constexpr double kMenuBarHeight = 25;

// A screen from a frame (screen coordinates): visible frame without a menu bar at the top and a Dock on
// one edge.
enum class DockEdge { bottom, left, right };
Screen makeScreen(const Rect& frame, uint32_t displayNumber, double dockInset = 0, DockEdge dock = DockEdge::bottom,
                  double menuBarHeight = kMenuBarHeight, std::string name = {}, double refreshInterval = 1.0 / 60.0,
                  double scale = 2.0);

// ---------------------------------------------------------------------------------------------------
// Observation of the model

struct WindowState {
    uint32_t number = 0;
    int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::string appName;
    std::string title;
    std::string identifier;
    std::string role;
    std::string subrole;
    Rect frame;  // accessibility coordinates
    Size minSize;
    std::optional<Size> maxSize;
    bool minimized = false;
    bool hidden = false;   // its application is hidden
    bool focused = false;  // the focused window of the frontmost application
    bool main = false;     // its application's main window
    bool fullScreen = false;
    bool onScreen = false;  // listed by the window server now
    int space = 1;
    uint32_t color = 0;
    AXElement element;  // the window's current element
};

// One accessibility write or action, in call order.
struct AXLogEntry {
    enum class Kind { write, action };
    Kind kind = Kind::write;
    AXElement element;
    int32_t pid = 0;            // owner of the element, 0 when unknown
    uint32_t windowNumber = 0;  // the window concerned, 0 when none
    std::string name;           // attribute or action
    std::optional<AXValue> value;
    AXError result = ax::kSuccess;
};

struct AXCallCounts {
    std::map<std::string, int> reads;         // per attribute, one call each
    int multipleReads = 0;                    // batched reads, one call each whatever the number of attributes
    std::map<std::string, int> batchedReads;  // per attribute asked within them (no calls of their own)
    std::map<std::string, int> writes;        // per attribute
    std::map<std::string, int> actions;       // per action
    std::map<std::string, int> settableQueries;
    int elementAtPosition = 0;
    int pidQueries = 0;
    int windowNumberQueries = 0;
    int messagingTimeouts = 0;  // setMessagingTimeout calls
    int valueCreations = 0;
    int observerCreations = 0;
    int notificationRegistrations = 0;
    int timedOut = 0;   // calls that failed because they took longer than the timeout
    int total() const;  // every call counted above
};

// An input event as an application (or the desktop, pid 0) received it after the taps.
struct Delivery {
    int32_t pid = 0;
    uint32_t windowNumber = 0;  // the window under the pointer (mouse) or focused (keys), 0 = none
    Event event;
};

struct OpenRequest {
    std::string path;
    OpenConfiguration configuration;
};

struct RegisteredHotKey {
    HotKeyRef ref = 0;
    uint32_t keyCode = 0;
    uint32_t modifiers = 0;
    EventHotKeyID id;
};

enum class HotKeyRegistrationMode {
    normal,
    nullRef,  // registration answers noErr without a reference
};

enum class MultitouchLoadMode { available, missingFramework, missingSymbol, missingUnregister };

// One finger of a contact frame: normalised position (0…1, y up) and touch state (1…6 touch).
struct Touch {
    float x = 0.5f;
    float y = 0.5f;
    int32_t state = 4;
};

// A window of the program itself in the window list (a shown panel). `orderedBelow` places it right
// behind that window-server number; otherwise windows of a layer above 0 are listed in front of the
// applications' windows, higher layers first.
// The Dock on one display: a strip in the inset between the display's frame and its visible frame, with
// one tile per regular application. Accessibility coordinates.
struct DockTile {
    int32_t pid = 0;
    uint32_t iconColor = 0;
    Rect frame;
};
struct Dock {
    Rect frame;            // the Dock's own rounded background
    double thickness = 0;  // of the inset it sits in
    std::vector<DockTile> tiles;
};

struct OwnWindowEntry {
    WindowInfo info;
    uint32_t orderedBelow = 0;
    // When set and the window takes mouse events, mouse events over it go to the program (local monitors,
    // then this) instead of the application below.
    std::function<void(const Event& event)> mouseHandler;
    // The pointer moved off the window (it had moved over it before), as the window server reports an exit.
    std::function<void()> mouseExitHandler;
};

// ---------------------------------------------------------------------------------------------------

class SimDesktop final : public DesktopBackend {
public:
    // Centres not given are created and owned by the desktop.
    explicit SimDesktop(RunLoop& runLoop, NotificationCenter* defaultCenter = nullptr,
                        NotificationCenter* workspaceCenter = nullptr, NotificationCenter* distributedCenter = nullptr);
    ~SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // --- the platform facilities
    Accessibility& accessibility();
    WindowServer& windowServer();
    Screens& screens();
    const Screens& screens() const;
    Workspace& workspace();
    UrlOpener& urlOpener();
    // The simulated desktop's own clipboard: what its programs cut, copy and paste.
    MemoryClipboard& clipboard();
    EventTaps& eventTaps();
    AppEventMonitors& appEventMonitors();
    HotKeys& hotKeys();
    Multitouch& multitouch();
    NotificationCenter& notifications();
    NotificationCenter& workspaceNotifications();
    NotificationCenter& distributedNotifications();
    RunLoop& runLoop();
    // install() fills the services this desktop provides (and the run loop, and its own clipboard for a run
    // without a host), leaving the others untouched.

    // Fired synchronously after every change of the model (the desktop view repaints on it).
    std::function<void()> onChange;

    // --- screens and pointer
    // Replaces the configuration (screens without identity get one; a display number that stays keeps its
    // identity) and posts the screen-parameters change on the default centre on the next turn.
    // A primary screen (the first) whose frame does not start at (0, 0) throws std::invalid_argument.
    void setScreens(std::vector<Screen> screens);
    std::vector<ScreenRef> screenList() const;
    // The main screen: by default the screen of the focused window (else the first); can be pinned to a
    // display number, or made absent.
    void setMainScreen(std::optional<uint32_t> displayNumber);  // nothing = automatic
    void setNoMainScreen(bool none);
    void setPointer(Point axLocation);  // moves the pointer without an event
    Point pointer() const;              // accessibility coordinates
    // The window server's own cursor at a point: a resize cursor over a window's edge or corner (and for
    // the whole of an edge drag), nothing elsewhere. The point is in accessibility coordinates.
    std::optional<CursorKind> edgeCursorAt(Point p) const;

    // --- applications
    int32_t addApp(const AppSpec& spec);  // running now (launch notification follows)
    // Starts an application: it appears after spec.launchDelay, its windows open after their openDelay.
    // Returns the pid it will have.
    int32_t launchApp(const AppSpec& spec, bool activates = true);
    void quitApp(int32_t pid);  // windows destroyed, elements invalid, termination posted
    bool isRunning(int32_t pid) const;
    std::vector<int32_t> appPids() const;  // running, in workspace order
    AppSpec appSpec(int32_t pid) const;    // current description (name, bundle, policy…)
    bool activateApp(int32_t pid);         // as the user would: front, its windows forward
    void hideApp(int32_t pid);
    void unhideApp(int32_t pid);
    std::optional<int32_t> frontmostPid() const;
    void setOwnProcess(int32_t pid, std::optional<std::string> bundleIdentifier, std::string name = "Quorvane");
    // The program's own window holding keyboard focus (its key window), 0 = none: keys then go to the
    // program instead of the focused application.
    void setOwnKeyWindow(uint32_t windowNumber);
    // An event aimed at one of the program's windows that did not come through the window server (the host
    // of those windows hands it in): the program's local monitors, newest first; true when one consumed it.
    bool runOwnWindowMonitors(const Event& event);
    // Input that the host of the program's windows claims as theirs beyond what the window server routes
    // to them by itself: the global monitors, which watch other programs, never see it. Null: none.
    void setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent);

    // Installed applications (the Applications folder) and what opening one launches.
    // Installs (or, at a path already installed, replaces) an application; the workspace tells of it.
    void installApp(const InstalledApplication& app, const AppSpec& launchSpec);
    // Removes the application installed at `path`, if any; the workspace tells of it.
    void uninstallApp(const std::string& path);
    void setOpenError(const std::string& path, std::optional<std::string> localizedError);
    const std::vector<OpenRequest>& openRequests() const;
    const std::vector<std::string>& openedUrls() const;
    void setUrlOpenResult(bool accepted);

    // Workspace notifications on demand.
    void postSleep();
    void postWake();
    void postSessionResignActive();
    void postSessionBecomeActive();

    // --- Spaces
    void switchSpace(int space);  // posts the active-Space change
    void moveWindowToSpace(uint32_t windowNumber, int space);

    // --- windows (as the user or the application would change them; notifications follow)
    // Opens a window now (delay 0) or later; returns its window number (reserved now).
    uint32_t openWindow(int32_t pid, const WindowSpec& spec, double delay = 0);
    void closeWindow(uint32_t windowNumber);
    void userMoveWindow(uint32_t windowNumber, Point topLeft);
    void userResizeWindow(uint32_t windowNumber, const Rect& frame);  // clamped like a write
    void setMinimized(uint32_t windowNumber, bool minimized);
    void setTitle(uint32_t windowNumber, const std::string& title);
    void focusWindow(int32_t pid, uint32_t windowNumber);  // activates the app, raises and focuses the window
    void raiseWindow(uint32_t windowNumber);               // front of the order, main of its app
    // Enters full screen (frame = its screen's frame) or leaves it, animating back over `seconds` in a
    // burst of moves and resizes, to `exitFrame` or the frame it had before.
    void setFullScreen(uint32_t windowNumber, bool fullScreen, std::optional<Rect> exitFrame = {},
                       double seconds = 0.3);
    void setSizeLimits(uint32_t windowNumber, Size minSize, std::optional<Size> maxSize);
    // Gives the window a new element (the old handle goes stale) while it keeps its window number.
    AXElement replaceWindowElement(uint32_t windowNumber);
    std::optional<uint32_t> windowNumberOf(int32_t pid, const std::string& title) const;
    std::vector<uint32_t> windowsOf(int32_t pid) const;  // front to back
    AXElement windowElement(uint32_t windowNumber) const;

    // The Docks of the displays that leave an inset for one. A click on a tile activates its application and
    // shows it when hidden.
    std::vector<Dock> docks() const;

    // Every window front to back, including minimized, hidden and other Spaces' windows.
    std::vector<WindowState> describeWindows() const;
    std::optional<WindowState> window(uint32_t windowNumber) const;

    // --- accessibility
    void setTrusted(bool trusted, bool disableTaps = true);  // revoking sends tapDisabledByUserInput
    bool isTrusted() const;
    // Whether the trust is the user's to grant and take back; where it is not (as on X11), every process has it.
    void setTrustGrantedByUser(bool byUser);
    ElementFaults& appFaults(int32_t pid);
    ElementFaults& windowFaults(uint32_t windowNumber);
    ElementFaults& elementFaults(AXElement element);
    void clearFaults();
    void setWindowNumberLookup(WindowNumberLookup lookup);
    void setValueCreationFails(bool fails);
    void setObserverCreationError(AXError error);  // kSuccess = observers can be created
    void setAddNotificationError(AXError error);
    void setNotificationDelay(double seconds);  // after the change, on the main queue
    // How the application reports changes that accessibility writes caused (see WriteEcho).
    void setWriteEcho(int32_t pid, WriteEcho echo);
    // A free-form element of an application with the given attributes (for unusual hierarchies:
    // deep, cyclic or broken parent chains). Attributes can be changed later.
    AXElement makeElement(int32_t pid, std::map<std::string, AXValue> attributes);
    void setElementAttribute(AXElement element, const std::string& attribute, std::optional<AXValue> value);
    // Menus: the element of a menu-bar item or menu item by its title path ("File", "New Window").
    AXElement menuElement(int32_t pid, const std::vector<std::string>& titlePath) const;
    int pressCount(AXElement element) const;

    const AXCallCounts& axCounts() const;
    // The most recent writes and actions; the oldest are dropped past the capacity (100,000 by default).
    const std::vector<AXLogEntry>& axLog() const;
    void setAXLogCapacity(size_t entries);
    void resetAXRecords();  // counts and log

    // --- window list
    void setWindowListAvailable(bool available);
    // Mangles every answer (drop fields, duplicate entries…) after it is built.
    void setWindowListFilter(std::function<void(std::vector<WindowInfo>&)> filter);
    // Windows of the system (the Dock's overlays…), listed in front of everything.
    void setSystemWindows(std::vector<WindowInfo> windows);
    // The program's own windows; returns a token for unregisterOwnWindowSource.
    uint64_t registerOwnWindowSource(std::function<std::vector<OwnWindowEntry>()> source);
    void unregisterOwnWindowSource(uint64_t token);
    uint32_t allocateWindowNumber();

    // --- input
    // One mouse event (down/up/moved/dragged) at a location, through the taps to the application under
    // the pointer. The pointer follows.
    void mouse(EventType type, Point axLocation, uint64_t flags = 0, int64_t clickCount = 1);
    void flagsChanged(uint64_t flags);
    // Key down then key up; a registered hot key goes to the program's hot-key handler instead.
    void pressKey(uint16_t keyCode, uint64_t flags = 0);
    // `characters`: what the key types with its modifiers, when the source knows it (the desktop window
    // passes the host keyboard's text); empty leaves only the key's own character.
    void keyEvent(EventType type, uint16_t keyCode, uint64_t flags = 0, bool isRepeat = false,
                  const std::string& characters = {});
    uint64_t heldModifiers() const;
    // The system disables every tap for a slow callback.
    void disableTapsByTimeout();
    const std::vector<Delivery>& deliveries() const;
    void clearDeliveries();
    size_t activeTapCount() const;
    int tapCreations() const;

    // --- hot keys
    void holdSystemHotKey(uint32_t keyCode, uint32_t modifiers);  // another holder has the combination
    void releaseSystemHotKey(uint32_t keyCode, uint32_t modifiers);
    void setHotKeyRegistrationMode(HotKeyRegistrationMode mode);
    void setHotKeyIDReadFails(bool fails);
    std::vector<RegisteredHotKey> registeredHotKeys() const;
    int hotKeyRegistrations() const;    // registerHotKey calls
    int hotKeyUnregistrations() const;  // unregisterHotKey calls

    // --- multitouch
    void setMultitouchLoadMode(MultitouchLoadMode mode);
    MTDeviceRef addTrackpad();
    // Sends one contact frame to the device's callback on the multitouch thread (if registered and started).
    void sendTouches(MTDeviceRef device, const std::vector<Touch>& touches);
    // Waits until every frame sent so far has been delivered.
    void flushTouches();
    static std::vector<uint8_t> buildContactFrame(const std::vector<Touch>& touches);
    struct MultitouchCounts {
        int loads = 0, deviceLists = 0, registrations = 0, unregistrations = 0, starts = 0, stops = 0;
        int framesDelivered = 0;
    };
    MultitouchCounts multitouchCounts() const;

    struct State;  // the model, shared by the facility implementations

protected:
    DesktopFacilities facilities() override;
    void installOwn(PlatformServices& services) override;

private:
    WindowState describe(uint32_t windowNumber, const std::unordered_map<uint64_t, uint32_t>& focused) const;

    std::unique_ptr<State> s_;
};

// Two screens side by side, a few applications with windows in different colours.
void makeDemoDesktop(SimDesktop& desktop);

}  // namespace qv::sim
