#pragma once
// The X11 suite's world: a private X server (Xvfb) managed by openbox without bindings of its own, real
// clients (xterm, xlogo, and windows of the test's own connection where a client must carry particular
// size hints), the program on the X11 platform layer, and a probe that asks the X server itself where
// windows are and drives the keyboard and pointer through XTest.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/geometry.h"
#include "platform/keyboard_layout.h"
#include "platform/notification_center.h"
#include "platform/shared/scheduled_run_loop.h"
#include "platform/services.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"
#include "platform/x11/x11_desktop.h"

namespace qv::test {
class TestFolder;
}

namespace qv::x11test {

// How long a wait for the server, the window manager or the program gives up after. The waits end on the
// event they wait for; this bound only stops a test that would otherwise hang, so it is far above what a
// busy machine ever needs (a sanitizer build beside a full build on two cores).
inline constexpr double kLastGuardSeconds = 60.0;

// Seconds on the steady clock, for the suites' own deadlines.
double steadySeconds();

// Asks the server until `check` holds or `seconds` pass; each try is one answer of the server.
bool waitForServer(const std::function<bool()>& check, double seconds);

// Real time, on the test's own thread: the program's queue runs whenever the world pumps.
class RealTimeLoop final : public ScheduledRunLoop {
public:
    RealTimeLoop();
    ~RealTimeLoop() override;
    double mediaTime() const override;
    double absoluteTime() const override;
    void async(std::function<void()> work) override;
    // Runs what is due now; the time of the next due entry, if any.
    std::optional<double> runDue();

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> incoming_;
};

// A spawned process, ended (and reaped) with the object.
class Child {
public:
    Child() = default;
    // `environment` ("NAME=value") adds to or replaces the test's own.
    explicit Child(std::vector<std::string> argv, const std::string& display = "",
                   const std::vector<std::string>& environment = {});
    // Takes over a process started elsewhere (its error output in the file at `errorPath`, if named).
    static Child adopt(pid_t pid, std::string errorPath = {}) {
        Child c;
        c.pid_ = pid;
        c.errorPath_ = std::move(errorPath);
        return c;
    }
    // A file for a process's error output, which the object that adopts the process removes.
    static std::string errorFile();
    ~Child();
    Child(Child&& o) noexcept : pid_(o.pid_), errorPath_(std::move(o.errorPath_)), startError_(o.startError_) {
        o.pid_ = 0;
        o.errorPath_.clear();
    }
    Child& operator=(Child&& o) noexcept {
        if (this != &o) {
            stop();
            pid_ = o.pid_;
            o.pid_ = 0;
            errorPath_.swap(o.errorPath_);
            startError_ = o.startError_;
        }
        return *this;
    }
    pid_t pid() const { return pid_; }
    void stop();
    // Waits for a short-lived command to end; whether it ended with status 0.
    bool succeeds();
    // For a failure's message: whether the process still runs or how it ended, and the last of what it
    // wrote to its error output.
    std::string describe();
    // All it has written to its error output so far.
    std::string errorOutput() const;
    // Waits until its error output holds `text`; false once it has ended without, or after `seconds`.
    bool waitForErrorOutput(const std::string& text, double seconds);

private:
    pid_t pid_ = 0;
    std::string errorPath_;  // its error output, kept until the object ends
    int startError_ = 0;
};

// The EWMH window managers the suite can run under. Each runs with a configuration of the suite's own
// (tests/x11/: openbox-rc.xml, icewm-preferences, fluxbox-init, fluxbox-keys and fluxbox-overlay,
// metacity-settings.ini, jwm-rc.xml, marco-settings.ini) and a home folder of its own, binds no key and, where
// the manager lets it, no modified press of its own, so that Control-Alt-arrows, Alt-drags and the like reach
// the program; each keeps two desktops. Marco, MATE's manager, and KWin, KDE's, run only where a test names
// them. KWin composites (in software, without a bus) and runs with its own defaults: it draws the windows it
// does not frame over every window it frames, whatever the server's order.
enum class WindowManager { openbox, icewm, fluxbox, metacity, jwm, marco, kwin };
inline constexpr WindowManager kWindowManagers[] = {
    WindowManager::openbox, WindowManager::icewm, WindowManager::fluxbox, WindowManager::metacity, WindowManager::jwm};
const char* windowManagerName(WindowManager manager);

// An atom of a connection, interned.
xcb_atom_t serverAtom(xcb_connection_t* c, const char* name);

// Plays a compositing manager's start: a window of `c`'s own takes the screen's compositing selection (the
// caller syncs). The window, which the caller may destroy to play the manager's end.
xcb_window_t takeCompositingSelection(xcb_connection_t* c, xcb_window_t root);

// Sends a client message (format 32) about the window `about` to the window `to`, for those who select
// `mask` on it.
void sendClientMessage(xcb_connection_t* c, xcb_window_t to, uint32_t mask, xcb_window_t about, xcb_atom_t type,
                       std::array<uint32_t, 5> data);

// A dock window of a connection, unmapped: placed where it asks, reserving `strut` (left, right, top,
// bottom from the screen's edges) along the start and end of each edge in `spans`, as a desktop's panel
// does, with both forms of the strut. `eventMask`: what its owner hears of it.
xcb_window_t createDockWindow(xcb_connection_t* c, const Rect& rect, std::array<uint32_t, 4> strut,
                              std::array<uint32_t, 8> spans, uint32_t eventMask, bool light = false);

// Xvfb with a window manager (openbox unless told) on a free display.
class XServer {
public:
    // Empty `error` on success. Without a window manager the display has no EWMH support at all. The
    // screen is one output of `size`. With one, the server is handed over once the manager has framed a
    // window (a throwaway one of the harness), so a window a test maps is managed.
    explicit XServer(std::string& error, bool withWindowManager = true, Size size = Size{1280, 800},
                     WindowManager manager = WindowManager::openbox);
    ~XServer();
    const std::string& display() const { return display_; }
    // Starts a window manager on a server made without one, as the constructor does; the reason it could
    // not, or empty.
    std::string manageWith(WindowManager manager);
    WindowManager windowManager() const { return manager_; }
    // Restarts the window manager as its own restart command does (openbox: SIGUSR1; icewm: SIGHUP;
    // `fluxbox-remote restart`; `jwm -restart`; metacity and marco have none and are replaced by a new one): it
    // lets every window go and manages them again. Returns once the manager has let a throwaway window go
    // and framed it again.
    bool restartWindowManager();
    // Hands the display to a new manager of kind `next` (the same kind too): started with --replace where
    // the old and the new one both take part in that (openbox, icewm, metacity), else once the old one has
    // ended. Returns once the old one has let a throwaway window go and the new one has framed it.
    bool replaceWindowManager(WindowManager next);
    // Each icewm started from now on shows its task bar along the bottom, with its system tray, as icewm does
    // unless told otherwise: the suite's keeps none.
    void showIcewmTaskBar();
    // Kills the window manager, as a crash ends it: the server gives its windows back to the root where they
    // stand, without the borders it took off them. Then starts a new manager: `next`, or one of the same kind.
    bool crashWindowManager(std::optional<WindowManager> next = std::nullopt);
    // Stops the window manager where it stands, as a manager kept busy is, until resumed (or the server ends).
    // Returns once it is stopped holding no grab of the server, which would hold every other client too.
    bool pauseWindowManager();
    void resumeWindowManager();
    // What goes on while a manager restarts, is replaced or crashes and another starts, given so many seconds
    // at a time (the program, pumped as a desktop runs it meanwhile); by default nothing does, and the
    // program takes the whole hand-over in once the test pumps it next.
    void runMeanwhile(std::function<void(double seconds)> run) { meanwhile_ = std::move(run); }

private:
    Child startWindowManager(WindowManager kind, bool replacing) const;
    // Frames a throwaway window; with `change`, runs it and waits until the manager (the old one) has let
    // the window go and a manager (the new one) has framed it again. Then lets the window go.
    bool handOver(const std::function<bool()>& change);
    // Asks the server until `check` holds or `seconds` pass, running what goes on meanwhile between tries.
    bool pollMeanwhile(const std::function<bool()>& check, double seconds) const;

    std::unique_ptr<test::TestFolder> home_;  // the managers' home folder, their configurations in it
    std::string display_;
    WindowManager manager_ = WindowManager::openbox;
    Child xvfb_;
    Child windowManager_;
    std::function<void(double)> meanwhile_;
};

// The test's own connection: the server's answers and XTest input.
class Probe {
public:
    explicit Probe(const std::string& display);
    ~Probe();
    xcb_connection_t* connection() const { return c_; }
    xcb_window_t root() const { return root_; }

    // The managed clients, bottom to top.
    std::vector<xcb_window_t> clients();
    std::optional<xcb_window_t> clientWithPid(pid_t pid);
    std::optional<xcb_window_t> clientWithClass(const std::string& wmClass);
    xcb_window_t activeWindow();
    // The window with the keyboard focus (none, or the root for PointerRoot, as the server says), and the
    // focus put on a window as a client or a window manager does.
    xcb_window_t inputFocus();
    void setInputFocus(xcb_window_t w);
    // The outer frame (decorations included) in root coordinates.
    std::optional<Rect> frame(xcb_window_t w);
    // The window the manager reparented a client into, border included, in root coordinates.
    std::optional<Rect> frameWindow(xcb_window_t w);
    // Removes a property of a window, as a manager that never sets it leaves it ("_NET_FRAME_EXTENTS").
    void deleteProperty(xcb_window_t w, const char* property);
    // Takes a client out of its manager's frame onto the root at `at`, as a manager lets a window go.
    void reparentToRoot(xcb_window_t w, Point at);
    // The work area of the current desktop.
    Rect workArea();
    uint32_t currentDesktop();
    // Switches desktops as a pager would.
    void setCurrentDesktop(uint32_t desktop);
    // A dock of this connection along an edge of the screen that reserves `strut` (left, right, top,
    // bottom, as _NET_WM_STRUT_PARTIAL counts them from the screen's edges) on `desktop` (all of them by
    // default), mapped. Each band spans its whole edge, or the start and end of each (left, right, top,
    // bottom) as given in `spans`.
    xcb_window_t createDock(const Rect& rect, std::array<uint32_t, 4> strut, uint32_t desktop = 0xFFFFFFFF,
                            std::optional<std::array<uint32_t, 8>> spans = std::nullopt);
    // Replaces the displays with RandR monitors: the first takes the server's one output, the others are
    // parts of the screen of their own; `primary` is the index of the primary one.
    void setMonitors(const std::vector<Rect>& monitors, size_t primary);
    // Removes the monitor of that index among those `setMonitors` made, as a display unplugged: the others
    // stay as they are.
    void removeMonitor(size_t index);
    // Asks the window manager to add or remove a _NET_WM_STATE of a window ("_NET_WM_STATE_FULLSCREEN").
    void changeState(xcb_window_t w, bool add, const char* state, const char* second = nullptr);
    std::vector<std::string> states(xcb_window_t w);
    // The window's _NET_WM_WINDOW_TYPE atoms' names.
    std::vector<std::string> windowTypes(xcb_window_t w);
    // A 32-bit cardinal property of a window, if it has it.
    std::optional<uint32_t> cardinal(xcb_window_t w, const char* property);
    // The window's _NET_WM_STRUT_PARTIAL (empty without one).
    std::vector<uint32_t> strut(xcb_window_t w);
    // The state XTest input has now: Num Lock and Caps Lock among it.
    uint16_t modifierState();
    // The client's resize increments from its size hints (1×1 without).
    Size resizeIncrements(xcb_window_t w);
    // A top-level window of this connection with minimum and maximum sizes, mapped; the window manager
    // manages it like any client's. It names no process (this one is the program's own), so the program
    // takes the connection for its application.
    xcb_window_t createWindow(const Rect& rect, const std::string& title, std::optional<Size> minSize,
                              std::optional<Size> maxSize);
    // How a window of this connection differs from an ordinary one, set before it maps.
    struct Kind {
        const char* type = nullptr;  // "_NET_WM_WINDOW_TYPE_UTILITY"
        xcb_window_t transientFor = 0;
        bool declinesInput = false;     // WM_HINTS input false
        bool asksForFocus = false;      // WM_TAKE_FOCUS among WM_PROTOCOLS, as a toolkit lists it for every window
        const char* state = nullptr;    // _NET_WM_STATE as it maps ("_NET_WM_STATE_SKIP_TASKBAR")
        bool overrideRedirect = false;  // no window manager frames it
        bool inputOnly = false;         // takes input and shows nothing (an InputOnly window)
        bool passesInput = false;       // shows, but its input shape is empty: every press goes through
        uint32_t gravity = 0;           // win_gravity in its size hints (XCB_GRAVITY_CENTER), if any
        // Draws its own title bar and a shadow inside its window this wide (left, right, top, bottom), as
        // a toolkit's client-side decorations do: _GTK_FRAME_EXTENTS, and no decorations of the manager's.
        std::optional<std::array<uint32_t, 4>> shadow = std::nullopt;
    };
    xcb_window_t createWindow(const Rect& rect, const std::string& title, const Kind& kind);
    void activate(xcb_window_t w);
    // Minimizes a window as its client would (WM_CHANGE_STATE, iconic); `activate` brings it back.
    void minimize(xcb_window_t w);
    // Asks the window manager to close a window, as a task bar or pager does (_NET_CLOSE_WINDOW).
    void close(xcb_window_t w);
    // Puts a window on another desktop as a pager would.
    void sendToDesktop(xcb_window_t w, uint32_t desktop);
    // Moves a window's outer frame as a pager would, without the program.
    void moveWindow(xcb_window_t w, Point origin);
    // Sets a window's _GTK_FRAME_EXTENTS, as a client drawing its own shadow does when it grows or drops it.
    void setShadow(xcb_window_t w, std::array<uint32_t, 4> shadow);
    // Sets a UTF8_STRING property of a window as its toolkit would (GTK's application id).
    void setTextProperty(xcb_window_t w, const char* name, const std::string& value);

    // Takes a key with modifiers on the root for this connection, as a desktop's settings daemon keeps its
    // shortcuts: the key then comes here, not to the focused window.
    void grabKey(uint8_t keycode, uint16_t modifiers);
    // Whether a press of the key has come to this connection through its grab since the last call.
    bool tookKeyPress(uint8_t keycode);
    // The server's time of the last press of the key that came through its grab since the last call.
    std::optional<uint32_t> keyPressTime(uint8_t keycode);

    // XTest input; each returns once the server has handled it.
    void key(uint8_t keycode, bool press);
    void button(uint8_t button, bool press);
    void moveTo(int x, int y);
    // Warps the pointer as another client may (a pointer-keys tool, a manager that warps to the focus): the
    // server reports no motion of a device for it.
    void warpTo(int x, int y);

    // Sends the window manager an event it listens to. Openbox may read a request while it starts and
    // handle it only once something more arrives; this is that something.
    void nudgeWindowManager();

    // A round trip: everything asked before has been done.
    void sync();

private:
    xcb_atom_t atom(const char* name);
    // A request to the window manager about a window (the root for the desktop), as a pager sends it.
    void askWindowManager(xcb_window_t w, const char* type, std::array<uint32_t, 5> data);
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
};

// The program on the X11 platform, with recording stand-ins for the services a test does not look at.
class World {
public:
    // `displayScale`: each monitor's scale by its device pixels, as the toolkit of the program's own windows
    // tells the desktop (none: every monitor at 1).
    explicit World(const std::string& display, std::function<double(const Rect&)> displayScale = {});
    ~World();

    x11::X11Desktop& desktop() { return *desktop_; }
    app::Program& program() { return *program_; }
    sim::SimPanelFactory& panels() { return *panels_; }
    const PlatformServices& services() const { return services_; }

    // Pumps the X connection and the run loop until `done` holds or the deadline passes; whether it held.
    // When it holds, the program has also seen everything the server did up to then (settle), so a
    // condition read from the probe's answers is one the program's own view has caught up with.
    bool runUntil(const std::function<bool()>& done, double seconds = kLastGuardSeconds);
    // The program has seen everything the server did so far, and its queue has run what is due.
    void settle();
    // Whether the desktop wants its socket watched now, and how often it asked for a rest so far.
    bool socketWatched() const { return socketWatched_; }
    int socketRests() const { return socketRests_; }

private:
    RealTimeLoop loop_;
    NotificationCenter notifications_;
    NotificationCenter distributed_;
    bool socketWatched_ = true;  // as the desktop asks (X11Desktop::setSocketWatch)
    int socketRests_ = 0;
    std::unique_ptr<x11::X11Desktop> desktop_;
    InMemoryUserDefaults defaults_;
    sim::SimLoginItems loginItems_;
    sim::SimPreferencesReader preferences_;
    std::unique_ptr<sim::SimPanelFactory> panels_;
    std::unique_ptr<sim::SimStatusBar> statusBar_;
    sim::SimAppearance appearance_;
    std::unique_ptr<sim::SimApplication> application_;
    sim::SimBundle bundle_;
    sim::SimSystemLanguages languages_;
    sim::SimCursors cursors_;
    sim::SimDialogs dialogs_;
    PlatformServices services_;
    std::unique_ptr<app::Program> program_;
};

// X key codes of the keys the tests press (evdev + 8).
namespace xkey {
inline constexpr uint8_t kControl = 37, kAlt = 64, kLeft = 113, kReturn = 36, kBackSpace = 22;
inline constexpr uint8_t kNumLock = 77, kCapsLock = 66, kRight = 114, kUp = 111, kDown = 116, kSuper = 133;
inline constexpr uint8_t kW = 25;
}  // namespace xkey

}  // namespace qv::x11test
