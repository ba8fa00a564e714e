#pragma once
// The simulated desktop's model and the facility implementations that read and change it. Private to
// src/platform/sim/.

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/clipboard.h"
#include "platform/lifetime.h"
#include "platform/shared/event_dispatch.h"
#include "platform/sim/sim_desktop.h"

namespace qv::sim {

// How far a window's resize grip reaches inside and outside its edges.
inline constexpr double kEdgeGripInside = 4;
inline constexpr double kEdgeGripOutside = 4;
inline constexpr double kDefaultMessagingTimeout = 6.0;
inline constexpr uint64_t kSystemWideId = 1;

enum class ElementKind {
    systemWide,
    application,
    window,
    closeButton,
    content,
    menuBar,
    menuBarItem,
    menu,
    menuItem,
    custom
};

struct ElementRec {
    static ElementRec make(ElementKind kind, int32_t pid = 0, uint64_t appInstance = 0, AXElement parent = {}) {
        ElementRec r;
        r.kind = kind;
        r.pid = pid;
        r.appInstance = appInstance;
        r.parent = parent;
        return r;
    }
    ElementKind kind = ElementKind::custom;
    int32_t pid = 0;
    uint64_t appInstance = 0;  // 0: no running application behind it
    uint32_t window = 0;       // window, close button and content elements
    bool valid = true;
    double messagingTimeout = 0;  // 0: the global one
    // Menus.
    std::string title;
    bool enabled = true;
    std::optional<std::string> cmdChar;
    int cmdModifiers = 0;
    std::function<void(SimDesktop&, int32_t)> onPress;
    std::vector<AXElement> children;
    AXElement parent;
    int presses = 0;
    // Free-form elements.
    std::map<std::string, AXValue> attributes;
};

struct WindowRec {
    uint32_t number = 0;
    int32_t pid = 0;
    uint64_t appInstance = 0;
    std::string title, identifier, role, subrole;
    Rect frame;
    Size minSize;
    std::optional<Size> maxSize;
    bool minimized = false;
    bool fullScreen = false;
    Rect frameBeforeFullScreen;
    // Where the gathering of a display that went away put it, until anything moves it from there.
    std::optional<Rect> placedFromDisplayGone;
    int space = 1;
    uint32_t color = 0;
    AXElement element, closeButton, content;
};

struct AppRec {
    uint64_t instance = 0;
    AppSpec spec;  // identity and behaviour; its window list is not kept up to date
    bool hidden = false;
    bool enhancedUserInterface = false;
    AXElement element;
    AXElement menuBar;
    uint32_t lastFocused = 0;  // for change notifications
};

struct ObserverState {
    int32_t pid = 0;
    uint64_t appInstance = 0;
    AXObserverCallback callback;
    std::set<std::pair<uint64_t, std::string>> registrations;
    bool alive = true;
};

struct OwnSource {
    uint64_t token = 0;
    std::function<std::vector<OwnWindowEntry>()> source;
};

// ---------------------------------------------------------------------------------------------------

class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(SimDesktop::State& s) : s_(s) {}
    AXElement systemWide() override;
    AXElement application(int32_t pid) override;
    AXError copyAttributeValue(AXElement element, const std::string& attribute, std::optional<AXValue>& out) override;
    AXError copyMultipleAttributeValues(AXElement element, std::span<const std::string> attributes,
                                        std::vector<AXAttributeResult>& out) override;
    AXError setAttributeValue(AXElement element, const std::string& attribute, const AXValue& value) override;
    AXError isAttributeSettable(AXElement element, const std::string& attribute, bool& settable) override;
    AXError performAction(AXElement element, const std::string& action) override;
    AXError copyElementAtPosition(AXElement root, float x, float y, AXElement& out) override;
    AXError getPid(AXElement element, int32_t& pid) override;
    AXError setMessagingTimeout(AXElement element, float seconds) override;
    std::optional<AXValue> createValue(Point point) override;
    std::optional<AXValue> createValue(Size size) override;
    bool hasWindowNumberLookup() const override;
    AXError windowNumber(AXElement element, uint32_t& number) override;
    bool isProcessTrusted(bool prompt) override;
    bool isTrustGrantedByUser() const override;
    AXError createObserver(int32_t pid, AXObserverCallback callback, std::unique_ptr<AXObserver>& out) override;

private:
    // The element, when the call may reach it (permission, a live element, an application that answers in
    // time); else the error of the whole call.
    AXError reach(AXElement element, ElementRec*& rec);
    // One attribute of a reached element, its injected faults first.
    AXError readAnswer(const ElementRec& rec, AXElement element, const std::string& attribute,
                       std::optional<AXValue>& out);
    AXError read(const ElementRec& rec, AXElement element, const std::string& attribute, std::optional<AXValue>& out);
    AXError write(ElementRec& rec, AXElement element, const std::string& attribute, const AXValue& value);
    SimDesktop::State& s_;
};

class SimWindowServer final : public WindowServer {
public:
    explicit SimWindowServer(SimDesktop::State& s) : s_(s) {}
    std::optional<std::vector<WindowInfo>> copyWindowList(uint32_t options, uint32_t relativeToWindow) override;

private:
    // The entry of one window, looked up by its number rather than found in the whole list.
    std::vector<WindowInfo> oneWindow(uint32_t number, bool onScreenOnly);

    SimDesktop::State& s_;
};

class SimScreens final : public Screens {
public:
    explicit SimScreens(SimDesktop::State& s) : s_(s) {}
    std::vector<ScreenRef> screens() const override;
    std::optional<Rect> primaryFrame() const override;
    ScreenRef mainScreen() const override;
    uint32_t mainDisplayID() const override;
    Point mouseLocation() const override;

private:
    SimDesktop::State& s_;
};

class SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(SimDesktop::State& s) : s_(s) {}
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> application(int32_t pid) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    int32_t ownPid() const override;
    bool activate(int32_t pid, bool ignoringOtherApps) override;
    bool hide(int32_t pid) override;
    bool unhide(int32_t pid) override;
    bool terminate(int32_t pid) override;
    void openApplication(const std::string& path, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<InstalledApplication> installedApplication(const std::string& path) const override;
    std::vector<InstalledApplication> installedApplications() const override;

private:
    SimDesktop::State& s_;
};

class SimUrlOpener final : public UrlOpener {
public:
    explicit SimUrlOpener(SimDesktop::State& s) : s_(s) {}
    bool open(const std::string& url) override;

private:
    SimDesktop::State& s_;
};

class SimEventTaps final : public EventTaps {
public:
    explicit SimEventTaps(SimDesktop::State& s) : s_(s) {}
    std::unique_ptr<EventTap> createTap(uint64_t eventMask, TapCallback callback) override;

private:
    SimDesktop::State& s_;
};

class SimAppEventMonitors final : public AppEventMonitors {
public:
    explicit SimAppEventMonitors(SimDesktop::State& s) : s_(s) {}
    uint64_t addLocalMonitor(uint64_t eventMask, LocalHandler handler) override;
    uint64_t addGlobalMonitor(uint64_t eventMask, GlobalHandler handler) override;
    void removeMonitor(uint64_t token) override;
    uint64_t currentModifierFlags() const override;
    std::optional<uint32_t> pressedMouseButtons() const override;

private:
    SimDesktop::State& s_;
};

class SimHotKeys final : public HotKeys {
public:
    explicit SimHotKeys(SimDesktop::State& s) : s_(s) {}
    uint64_t installHandler(Handler handler) override;
    void removeHandler(uint64_t token) override;
    OSStatus registerHotKey(uint32_t keyCode, uint32_t modifiers, EventHotKeyID id, HotKeyRef& ref) override;
    OSStatus unregisterHotKey(HotKeyRef ref) override;

private:
    SimDesktop::State& s_;
};

// The trackpads and the thread that delivers their contact frames.
class SimMultitouch final : public Multitouch {
public:
    explicit SimMultitouch(RunLoop& loop) : loop_(loop) {}
    ~SimMultitouch() override;
    bool load(std::string& error) override;
    bool canUnregister() const override;
    std::vector<MTDeviceRef> createDeviceList() override;
    void registerContactFrameCallback(MTDeviceRef device, ContactFrameCallback callback) override;
    void unregisterContactFrameCallback(MTDeviceRef device) override;
    int32_t start(MTDeviceRef device, int32_t mode) override;
    void stop(MTDeviceRef device) override;

    void setLoadMode(MultitouchLoadMode mode);
    MTDeviceRef addDevice();
    void send(MTDeviceRef device, const std::vector<Touch>& touches);
    void flush();
    SimDesktop::MultitouchCounts counts() const;
    void shutdown();

private:
    struct Device {
        std::shared_ptr<ContactFrameCallback> callback;
        bool started = false;
        int32_t frame = 0;
    };
    struct Frame {
        MTDeviceRef device;
        std::vector<uint8_t> bytes;
        int32_t count;
        double timestamp;
        int32_t frame;
    };
    void run();
    void waitForDelivery();

    RunLoop& loop_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::mutex deliveryMutex_;  // held while a callback runs, so unregistering waits for it
    std::map<MTDeviceRef, Device> devices_;
    std::deque<Frame> queue_;
    int inFlight_ = 0;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id workerId_;
    MultitouchLoadMode mode_ = MultitouchLoadMode::available;
    MTDeviceRef nextDevice_ = 0x1000;
    SimDesktop::MultitouchCounts counts_;
};

// ---------------------------------------------------------------------------------------------------

struct SimDesktop::State {
    State(SimDesktop& owner, RunLoop& loop, NotificationCenter* d, NotificationCenter* w, NotificationCenter* x);
    ~State();

    SimDesktop& owner;
    RunLoop& loop;
    LifetimeScope lifetime;  // ended first as the desktop goes: its posted work and observers do nothing then

    std::unique_ptr<NotificationCenter> ownedCenters[3];
    NotificationCenter* center = nullptr;
    NotificationCenter* wsCenter = nullptr;
    NotificationCenter* distCenter = nullptr;

    SimAccessibility ax{*this};
    SimWindowServer windowServer{*this};
    SimScreens screensImpl{*this};
    SimWorkspace workspace{*this};
    SimUrlOpener urlOpener{*this};
    MemoryClipboard clipboard;
    SimEventTaps taps{*this};
    SimAppEventMonitors monitors{*this};
    SimHotKeys hotKeys{*this};
    SimMultitouch multitouch;

    // Screens and pointer.
    std::vector<ScreenRef> screens;
    uint64_t nextScreenIdentity = 1;
    std::optional<uint32_t> pinnedMainDisplay;
    bool noMainScreen = false;
    Point pointer{400, 300};

    // Applications and windows.
    std::vector<std::unique_ptr<AppRec>> apps;             // running, workspace order
    std::unordered_map<int32_t, AppRec*> appsByPid;        // of apps
    std::unordered_map<uint64_t, AppRec*> appsByInstance;  // of apps
    std::map<uint32_t, WindowRec> windows;
    // Each application's windows front to back, kept in step with zorder as it changes: every change of the
    // order moves one window to the front or back of its own application, or keeps each application's
    // windows in their order (an activation).
    std::unordered_map<uint64_t, std::vector<uint32_t>> windowsByInstance;
    std::list<uint32_t> zorder;  // front to back
    // Where each window stands in zorder: a window, or an application's windows, come forward at the cost of
    // what moves, not of every window on the desktop.
    std::unordered_map<uint32_t, std::list<uint32_t>::iterator> zorderPlace;
    // Applications whose focused window may have changed since the last commit (all: every one).
    std::unordered_set<uint64_t> focusTouched;
    bool focusTouchedAll = true;
    std::optional<int32_t> activePid;
    std::optional<int32_t> lastActivePid;
    int32_t nextPid = 501;
    uint64_t nextInstance = 1;
    uint32_t nextWindowNumber = 100;
    int space = 1;
    int32_t ownPid = 900;
    std::optional<std::string> ownBundle;
    std::string ownName = "Quorvane";
    bool ownListed = false;
    uint32_t ownKeyWindow = 0;
    std::function<bool(const Event&)> ownWindowEventTest;
    std::map<int32_t, std::vector<WorkItemHandle>> pendingLaunches;
    std::map<std::string, std::pair<InstalledApplication, AppSpec>> installed;  // by path
    std::map<std::string, std::string> openErrors;
    std::vector<OpenRequest> openRequests;
    std::vector<std::string> openedUrls;
    bool urlOpenResult = true;

    // Accessibility.
    std::unordered_map<uint64_t, ElementRec> elements;
    std::map<int32_t, AXElement> phantomApps;  // application(pid) of pids that are not running
    uint64_t nextElement = kSystemWideId + 1;
    bool trusted = true;
    bool trustGrantedByUser = true;
    std::map<int32_t, ElementFaults> faultsByPid;
    std::map<uint32_t, ElementFaults> faultsByWindow;
    std::unordered_map<uint64_t, ElementFaults> faultsByElement;
    WindowNumberLookup lookup = WindowNumberLookup::available;
    bool valueCreationFails = false;
    AXError observerCreationError = ax::kSuccess;
    AXError addNotificationError = ax::kSuccess;
    double notificationDelay = 0;
    int axWriteDepth = 0;  // inside an accessibility write: the changes it makes are echoed (WriteEcho)
    double globalTimeout = kDefaultMessagingTimeout;
    std::vector<std::shared_ptr<ObserverState>> observers;
    AXCallCounts counts;
    // The record of writes and actions, bounded so that a long session does not grow without end: past
    // the capacity the older half goes.
    std::vector<AXLogEntry> log;
    size_t logCapacity = 100000;
    void recordAX(AXLogEntry entry) {
        if (log.size() >= logCapacity) log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() / 2 + 1));
        log.push_back(std::move(entry));
    }

    // Window list.
    bool windowListAvailable = true;
    std::function<void(std::vector<WindowInfo>&)> windowListFilter;
    std::vector<WindowInfo> systemWindows;
    std::vector<OwnSource> ownSources;
    uint64_t nextToken = 1;

    // Input.
    EventDispatch dispatch;
    int tapCreations = 0;
    uint64_t heldFlags = 0;
    std::vector<Delivery> deliveries;
    uint32_t captureWindow = 0;  // the window that got the button down receives drags and the up
    int32_t capturePid = 0;
    uint32_t ownCapture = 0;  // the program's window that took the press
    uint32_t ownHover = 0;    // the program's window the pointer last moved over
    // The pointer moved over `number` (0: none of the program's windows): the one it left hears of it.
    void moveOwnHover(uint32_t number);
    bool titleDrag = false;
    Point dragLast;
    // A press on a window's edge (or corner) resizes it as the window server does: the grabbed edges
    // follow the pointer, the others stay, the window's size limits hold.
    struct EdgeDrag {
        bool left = false, right = false, top = false, bottom = false;
        Rect startFrame;
        Point startPointer;
    };
    std::optional<EdgeDrag> edgeDrag;
    // The mouse buttons held now (mousebuttons bits), whatever the taps did with the events.
    uint32_t heldButtons = 0;
    // The window whose edge lies under the point, with the edges grabbed; the front-most window there.
    std::optional<std::pair<uint32_t, EdgeDrag>> edgeGripAt(Point p) const;
    bool hotKeySwallowUp = false;
    uint16_t hotKeyDownCode = 0;

    // Hot keys.
    std::set<std::pair<uint32_t, uint32_t>> systemHotKeys;
    std::map<HotKeyRef, RegisteredHotKey> hotKeyRegistry;
    HotKeyRef nextHotKeyRef = 1;
    HotKeyRegistrationMode hotKeyMode = HotKeyRegistrationMode::normal;
    bool hotKeyIDReadFails = false;
    int hotKeyRegisterCalls = 0;
    int hotKeyUnregisterCalls = 0;

    // --- helpers
    void post(double delay, std::function<void()> work);
    WorkItemHandle postHandle(double delay, std::function<void()> work);
    void postWorkspace(const char* name, int32_t pid);
    AppRec* app(int32_t pid);
    const AppRec* app(int32_t pid) const;
    AppRec* appByInstance(uint64_t instance);
    WindowRec* win(uint32_t number);
    const WindowRec* win(uint32_t number) const;
    ElementRec* element(AXElement e);
    AXElement newElement(ElementRec rec);
    bool onScreen(const WindowRec& w) const;
    uint32_t focusedWindow(const AppRec& a) const;  // its frontmost unminimized window, 0 = none
    // An application's windows front to back, as kept: no work per call.
    const std::vector<uint32_t>& windowsOfApp(uint64_t instance) const;
    // The window moved to the front of the order among its application's windows.
    void frontOfApp(uint32_t number);
    // Moves a window in zorder: to the front, to the back, or just before another one.
    void stackFront(uint32_t number) { zorder.splice(zorder.begin(), zorder, zorderPlace.at(number)); }
    void stackBack(uint32_t number) { zorder.splice(zorder.end(), zorder, zorderPlace.at(number)); }
    void stackBefore(uint32_t number, uint32_t other) {
        zorder.splice(zorderPlace.at(other), zorder, zorderPlace.at(number));
    }
    // The order changed (a raise, an activation, a window opened or closed).
    void zorderChanged(uint64_t instance = 0);
    // Something that decides an application's focused window changed (order, minimized, Space).
    void touchFocus(uint64_t instance) { focusTouched.insert(instance); }
    uint32_t windowAt(Point p, int32_t onlyPid = 0) const;
    // Whether a window of the program's own that takes the mouse lies in front at the point, in the window
    // list's order (floating ones in front, one ordered below a window right behind it).
    bool ownWindowInFrontAt(Point p) const;
    std::vector<Dock> docks() const;
    Rect screenFrameAX(const Screen& screen) const;
    Rect visibleFrameAX(const Screen& screen) const;
    ScreenSpace screenSpace() const;
    RunningApplication running(const AppRec& a) const;

    // Mutations; each ends with commit() where the caller is a public entry point.
    void commit();
    void fire(const AppRec& a, AXElement concerned, const char* notification, uint32_t windowNumber = 0);
    // Posts one observer delivery, late and repeated as the application's write echo says when the
    // change came from an accessibility write (sim_app_behaviour.cpp).
    void deliver(const AppRec& a, std::weak_ptr<ObserverState> observer, AXElement concerned, const std::string& name);
    int32_t createApp(const AppSpec& spec);
    uint32_t createWindow(AppRec& a, const WindowSpec& spec, uint32_t number);
    void destroyWindow(uint32_t number);
    void removeApp(int32_t pid);
    void bringToFront(uint32_t number);
    void raiseWithinApp(uint32_t number);
    // Brings the application to the front: all its windows, as the user's click on it does, or only its focused
    // window, as an activation with no options does.
    void activate(int32_t pid, bool allWindows = true);
    void activateNext(int32_t except);
    void setFrame(WindowRec& w, const Rect& frame, bool clamp);
    // Moves every window that lies on no display onto the main display's visible frame, at the place it had
    // on its display (`before`: the displays' frames before the change, accessibility coordinates).
    void gatherStrandedWindows(const std::vector<Rect>& before);
    void setMinimized(WindowRec& w, bool minimized);
    void setHidden(AppRec& a, bool hidden);
    void setFullScreen(uint32_t number, bool fullScreen, std::optional<Rect> exitFrame, double seconds);
    void buildMenu(AppRec& a, AXElement parent, const std::vector<MenuItemSpec>& items, bool bar,
                   std::vector<AXElement>& out);
    void invalidateSubtree(AXElement e);

    // Accessibility plumbing.
    AXError preflight(const ElementRec& rec, AXElement e);
    // The fault scopes covering an element, application first (unset entries are null).
    std::array<const ElementFaults*, 3> scopes(const ElementRec& rec, AXElement e) const;

    // Input plumbing.
    // The global monitors but where the event went to the program's own window.
    void runGlobalMonitors(const Event& event);
    void deliverMouse(Event& event);
    // The steps of a mouse event's delivery: to the program's own window under it or holding the press
    // (whether one took it), to the Dock (whether it took it), a press on an application's window (focus,
    // raise, and the edge or title bar it grabbed), and a drag of the grabbed edge or title bar.
    bool deliverToOwnWindow(Event& event);
    bool deliverToDock(Event& event);
    void pressWindow(uint32_t target, int32_t pid, const std::optional<EdgeDrag>& grip, const Event& event);
    void dragEdge(WindowRec& w, Point pointer);
    void dragTitle(WindowRec& w, Point pointer);
    void deliverKey(Event& event);
    void postHotKey(const RegisteredHotKey& key);
};

bool hasFaults(const ElementFaults& faults);
uint32_t carbonModifiers(uint64_t eventFlags);
const char* charactersForKeyCode(uint16_t keyCode);

}  // namespace qv::sim
