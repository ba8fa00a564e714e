/*
 * Runs a private Xvfb server with a window manager on it and drives the program under test against
 * that display in real time. XServer starts the two processes as Child objects and passes each
 * start, restart, replacement or crash of the manager through one check, handOver(), which trusts
 * a manager once it has framed a throwaway window. Probe is a second client with its own
 * connection: it reads what the server holds, asks the manager for changes and fakes input. World
 * wires the program to the display, with simulated services for the rest, and turns its
 * RealTimeLoop inside runUntil(). Waiting throughout is polling against a deadline on the steady
 * clock, and a Probe's answer can be ahead of what the program has read, which World::settle()
 * evens out.
 */
#include "x11/x11_world.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcbext.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/app_delegate.h"
#include "platform/product.h"
#include "test_folder.h"
#include "test_paths.h"

extern char** environ;

namespace qv::x11test {

// Seconds on the steady clock, whose zero means nothing by itself. Deadlines here are a sum of
// this and a span, so a change of the system's date neither shortens nor stretches a wait.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Owner of an xcb reply, which the library allocates with malloc and leaves to the caller to free.
// A null reply, as a failed request gives, is allowed: test it with the bool conversion before
// using the arrow. It is kept in one place and not copied, since two holders would free the same
// reply twice.
template <typename T>
struct Freed {
    T* p;
    explicit Freed(T* reply) : p(reply) {}
    ~Freed() { free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Asks the server until `check` holds; each try is one answer of the server, never a guess at timing.
bool pollServer(const std::function<bool()>& check, double seconds) {
    const double deadline = steadySeconds() + seconds;
    while (steadySeconds() < deadline) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the deadline: the last sleep, or a slow check, may have run past it
    // while the condition came true. It also means that a wait of 0 seconds still checks once.
    return check();
}

}  // namespace

bool waitForServer(const std::function<bool()>& check, double seconds) { return pollServer(check, seconds); }

// ------------------------------------------------------------------------------------------ run loop

RealTimeLoop::RealTimeLoop() : ScheduledRunLoop(0.001) {}
// Called from this destructor's body, while incoming_ and mutex_ still exist, so an async() that
// comes in as the work is being ended still has its queue and lock.
RealTimeLoop::~RealTimeLoop() { endWorkOffMain(); }

// The scale on which work is scheduled and found due; runDue() and World::runUntil() must compare
// with this and not with bare steadySeconds(). A steady reading of 52.5 gives 10052.5.
double RealTimeLoop::mediaTime() const { return 10000.0 + steadySeconds(); }

// Wall-clock time, with the system clock's 1970 epoch moved to 2001. It follows changes of the
// system's date, which is why scheduling goes by mediaTime() instead.
double RealTimeLoop::absoluteTime() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
           kSecondsFrom1970To2001;
}

// The one entry here guarded for other threads: it only queues the work, and runDue() runs it on
// the thread that turns the loop. Nothing wakes a poll already under way, so work queued meanwhile
// may wait for the 20 ms cap in World::runUntil().
void RealTimeLoop::async(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(work));
}

// Runs what is due and returns when the next entry is, on the mediaTime() scale, or nothing if
// none is scheduled. The limit of 10000 turns gives control back to the caller even when work
// keeps scheduling more work that is due at once.
std::optional<double> RealTimeLoop::runDue() {
    for (int guard = 0; guard < 10000; ++guard) {
        std::vector<std::function<void()>> incoming;
        {
            std::lock_guard lock(mutex_);
            // The lock is held just for the swap. The work itself runs unlocked further down, so
            // it may call async() without waiting on its own thread; what it adds is picked up on
            // the next turn of the loop.
            incoming.swap(incoming_);
        }
        for (auto& w : incoming) schedule(mediaTime(), std::move(w));
        auto entry = takeNextDue(mediaTime());
        if (!entry) break;
        // A cancelled entry has already been taken out of the schedule, so skipping it here is
        // what drops it.
        if (entry->item && entry->item->isCancelled()) continue;
        entry->work();
    }
    // Work may have come in from another thread after the last swap. Returning the present time
    // makes the caller's wait come out as zero, so that work runs on the next turn rather than
    // after nextDue().
    std::lock_guard lock(mutex_);
    if (!incoming_.empty()) return mediaTime();
    return nextDue();
}

// --------------------------------------------------------------------------------------------- children

Child::Child(std::vector<std::string> argv, const std::string& display, const std::vector<std::string>& environment) {
    // The pointers go into the strings of argv, which the constructor took by value and which live
    // until the spawn is done. Both lists handed to the spawn need the closing null pointer.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<std::string> added = environment;
    // The DISPLAY of whoever runs the tests is filtered out below in either case. With an empty
    // display the child therefore gets none, unless the given environment names one, and cannot
    // open a window on the developer's own desktop.
    if (!display.empty()) added.push_back("DISPLAY=" + display);
    // Compares names up to and including the '=': for an added "HOME=/x" the length is 5, so an
    // inherited "HOME=..." is dropped while "HOMEPAGE=..." stays. Each added entry has to have the
    // form NAME=value for this to work.
    const auto replaced = [&](const char* entry) {
        return std::any_of(added.begin(), added.end(), [&](const std::string& a) {
            const size_t name = a.find('=') + 1;
            return std::strncmp(entry, a.c_str(), name) == 0;
        });
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && !replaced(*e)) env.emplace_back(*e);
    env.insert(env.end(), added.begin(), added.end());
    // Taken only now that env is complete: a vector that grows moves its strings, and short ones
    // carry their characters inside them, so earlier pointers would be left dangling.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Made before the spawn because the child opens it without O_CREAT: the file has to exist by
    // then. If it could not be made, the error output goes to /dev/null and errorOutput() stays
    // empty.
    errorPath_ = errorFile();
    posix_spawn_file_actions_addopen(&actions, 2, errorPath_.empty() ? "/dev/null" : errorPath_.c_str(), O_WRONLY, 0);
    // posix_spawnp returns the error number instead of setting errno, and leaves the pid
    // unspecified when it fails. A pid_ of 0 is this class's mark for "no process", on which
    // stop(), succeeds() and describe() rely.
    if (const int error = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()); error != 0) {
        pid_ = 0;
        startError_ = error;
    }
    posix_spawn_file_actions_destroy(&actions);
}

// mkstemp both fills in the X's and creates the file, so two children cannot get the same one. The
// descriptor is closed at once, as the child opens the path itself. An empty result means that no
// file could be made. Whoever takes the path has to remove it; ~Child does so for its own.
std::string Child::errorFile() {
    char path[] = "/tmp/qv-child-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

// The process is ended first, so that nothing is still writing when its file is removed.
Child::~Child() {
    stop();
    if (!errorPath_.empty()) ::unlink(errorPath_.c_str());
}

// Reads the file from the start on each call, so the result is what has been written up to now.
// Without a file the stream fails to open and the result is empty.
std::string Child::errorOutput() const {
    std::ifstream in(errorPath_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Child::waitForErrorOutput(const std::string& text, double seconds) {
    // Woken by each write to the file, and by the process's end, which closes it.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Without inotify there is nothing to wait on, and the answer is false even if the text is
    // already there.
    if (watch < 0) return false;
    ::inotify_add_watch(watch, errorPath_.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
    const double deadline = steadySeconds() + seconds;
    bool found = false;
    // The watch was set before this first read. A write that falls between a read and the poll has
    // then left an event behind, and the poll returns at once instead of sleeping through it.
    while (!(found = errorOutput().find(text) != std::string::npos)) {
        // Zeroed because waitid with WNOHANG reports a process still running by leaving si_pid at
        // 0. When it has ended, the file is read once more: the text may have been written after
        // the loop's own read and before the end.
        siginfo_t ended{};
        // Left to be reaped by describe() or stop().
        if (pid_ <= 0 || ::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            // Ended: what it wrote is all there is.
            found = errorOutput().find(text) != std::string::npos;
            break;
        }
        const double left = deadline - steadySeconds();
        if (left <= 0) break;
        pollfd p{watch, POLLIN, 0};
        // The cast cuts off fractions of a millisecond, so 1 is added: 0.4 ms left gives a timeout
        // of 1 and not 0, which would make the loop spin until the deadline.
        if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) > 0) {
            char events[4096];
            // Empties the queue of the non-blocking descriptor, whatever the events say, since the
            // file is read again anyway. Events left behind would end the next poll immediately.
            while (::read(watch, events, sizeof events) > 0) {
            }
        }
    }
    ::close(watch);
    return found;
}

// Tells how the process stands, for failure messages. It has a side effect: a process found ended
// is reaped here and pid_ cleared, so the exit status is told once and a second call says "not
// running".
std::string Child::describe() {
    std::string state;
    int status = 0;
    if (startError_) {
        state = std::string("never started: ") + std::strerror(startError_);
    } else if (pid_ <= 0) {
        state = "not running";
    } else if (const pid_t ended = ::waitpid(pid_, &status, WNOHANG); ended == 0) {
        state = "still running";
    } else {
        pid_ = 0;
        state = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                  : "ended by signal " + std::to_string(WTERMSIG(status));
    }
    std::string output = errorOutput();
    constexpr size_t kTail = 2000;
    // Keeps the end of a long output, where the reason for a failure usually stands: of 2500 bytes
    // the first 500 are dropped.
    if (output.size() > kTail) output = "…" + output.substr(output.size() - kTail);
    return output.empty() ? state : state + "; its error output: " + output;
}

// Waits for the end without a deadline, so it suits short commands such as "jwm -restart" and not
// a process that stays. The process is reaped here and pid_ cleared, which leaves stop() nothing
// to signal.
bool Child::succeeds() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t ended = ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Asks with SIGTERM, allows 3 seconds and then kills; either way the process is reaped before this
// returns. Until then its pid cannot pass to another process, so the signals reach the right one.
// Clearing pid_ makes a second call, such as the destructor's after an explicit stop, do nothing.
void Child::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const double deadline = steadySeconds() + 3;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (steadySeconds() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = 0;
}

// --------------------------------------------------------------------------------------------- server

XServer::XServer(std::string& error, bool withWindowManager, Size size, WindowManager manager) {
    // Xvfb writes its display number to the pipe once it accepts connections.
    int fds[2];
    // A plain pipe, without close-on-exec: Xvfb inherits the write end under the same number, and
    // that number is what -displayfd is given below.
    if (::pipe(fds) != 0) {
        error = "pipe failed";
        return;
    }
    {
        const std::string screen = std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) + "x24";
        std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-nolisten",
                                         "unix",      "-ac",        "-noreset"};
        // -nolisten unix leaves the abstract socket, which xcb reaches for ":N". Without -noreset the server
        // starts over as its last client leaves, and refuses whoever connects meanwhile: a server without a
        // window manager has no other client to keep it up.
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        std::string errorPath = Child::errorFile();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errorPath.empty() ? "/dev/null" : errorPath.c_str(), O_WRONLY, 0);
        // Each side keeps just its own end. With the parent's copy of the write end closed too, a
        // server that dies before reporting brings end-of-file to the read below, and the failure
        // shows at once instead of at the deadline.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, args.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        xvfb_ = Child::adopt(pid, std::move(errorPath));
        if (!pid) {
            ::close(fds[0]);
            error = "cannot start Xvfb";
            return;
        }
    }
    std::string number;
    const double deadline = steadySeconds() + kLastGuardSeconds;
    while (steadySeconds() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // End-of-file or an error: the server is gone or has closed the pipe. What was read so far
        // still goes through the test for an empty number below.
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        // The number may arrive in pieces, so reading goes on until the newline that ends it.
        // "7\n" becomes display ":7".
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        error = "Xvfb did not report a display: " + xvfb_.describe();
        return;
    }
    display_ = ":" + number;
    // The constructor does not throw for a manager that fails to start; it leaves the reason in
    // `error`. The caller has to check that before it uses the display.
    if (withWindowManager) error = manageWith(manager);
}

// Sets up a fresh home folder for the managers, starts the first one and waits until it really
// manages windows. The result is empty on success and otherwise the reason. The files have to be
// in place before the start, and they stay for managers started later, which use the same home.
std::string XServer::manageWith(WindowManager manager) {
    manager_ = manager;
    home_ = std::make_unique<test::TestFolder>("window-manager");
    // The managers that read their configuration from their home folder, and write it back, get copies.
    const std::filesystem::path own = std::filesystem::path(QV_SOURCE_DIR) / "tests" / "x11";
    const std::filesystem::path home = home_->path();
    // A null `from` makes an empty file, which stands for "no settings" where a manager might
    // otherwise fall back on the system's. copy_file refuses to overwrite, so each target is to be
    // copied just once into the new folder.
    const auto copy = [&](const char* from, const std::filesystem::path& to) {
        std::filesystem::create_directories(to.parent_path());
        if (from) std::filesystem::copy_file(own / from, to);
        else std::ofstream(to.string());
    };
    copy("icewm-preferences", home / "icewm" / "preferences");
    copy(nullptr, home / "icewm" / "keys");
    copy(nullptr, home / "icewm" / "toolbar");
    copy("fluxbox-init", home / ".fluxbox" / "init");
    copy("fluxbox-keys", home / ".fluxbox" / "keys");
    copy("fluxbox-overlay", home / ".fluxbox" / "overlay");
    copy(nullptr, home / ".fluxbox" / "apps");
    copy(nullptr, home / ".fluxbox" / "menu");
    // Metacity and marco read their settings from the same key file, each from groups of its own.
    const std::filesystem::path keyfile = home / ".config" / "glib-2.0" / "settings" / "keyfile";
    copy("metacity-settings.ini", keyfile);
    // Appended, so it has to come after the copy above, which refuses an existing file. The line
    // break in front keeps the first group header of the second file off the last line of the
    // first.
    std::ofstream(keyfile, std::ios::app) << "\n" << std::ifstream(own / "marco-settings.ini").rdbuf();
    windowManager_ = startWindowManager(manager_, false);
    if (!windowManager_.pid()) return std::string("cannot start ") + windowManagerName(manager_);
    // With no change to make, handOver() is just the test that the manager frames a window.
    if (!handOver(nullptr))
        return std::string(windowManagerName(manager_)) +
               " did not start managing the display: " + windowManager_.describe();
    return {};
}

XServer::~XServer() {
    resumeWindowManager();  // a stopped manager would hold its end until killed
    windowManager_.stop();
    xvfb_.stop();
}

const char* windowManagerName(WindowManager manager) {
    switch (manager) {
        case WindowManager::openbox: return "openbox";
        case WindowManager::icewm: return "icewm";
        case WindowManager::fluxbox: return "fluxbox";
        case WindowManager::metacity: return "metacity";
        case WindowManager::jwm: return "jwm";
        case WindowManager::marco: return "marco";
        case WindowManager::kwin: return "kwin";
    }
    return "";
}

// Builds the command and environment for one manager. They share the home folder made by
// manageWith(), so a manager started later sees what was written there since. The variables
// replace inherited ones of the same name, which keeps the developer's own desktop settings out.
Child XServer::startWindowManager(WindowManager kind, bool replacing) const {
    const std::string own = std::string(QV_SOURCE_DIR) + "/tests/x11/";
    const std::string home = home_->path().string();
    // With the keyfile backend, GSettings reads glib-2.0/settings/keyfile below XDG_CONFIG_HOME,
    // which is where manageWith() put the joined settings of metacity and marco.
    std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                    "ICEWM_PRIVCFG=" + home + "/icewm", "GSETTINGS_BACKEND=keyfile"};
    std::vector<std::string> argv;
    switch (kind) {
        case WindowManager::openbox: argv = {"openbox", "--config-file", own + "openbox-rc.xml"}; break;
        case WindowManager::icewm: argv = {"icewm"}; break;
        case WindowManager::fluxbox: argv = {"fluxbox", "-rc", home + "/.fluxbox/init"}; break;
        case WindowManager::metacity: argv = {"metacity", "--sm-disable", "--no-composite"}; break;
        case WindowManager::jwm: argv = {"jwm", "-f", own + "jwm-rc.xml"}; break;
        case WindowManager::marco: argv = {"marco", "--sm-disable", "--no-composite"}; break;
        case WindowManager::kwin:
            argv = {"kwin_x11"};
            // No bus: it would start a session bus of its own, which outlives the server.
            env.insert(env.end(), {"DBUS_SESSION_BUS_ADDRESS=disabled:", "LIBGL_ALWAYS_SOFTWARE=1"});
            break;
    }
    // Asked for only by replaceWindowManager(), and there only between two managers that
    // replacesThroughSelection() names; fluxbox and jwm are never started with it.
    if (replacing) argv.emplace_back("--replace");
    return Child(argv, display_, env);
}

// Makes the atom if the server does not know it yet. Each call is a round trip, so loops that need
// one atom many times look it up beforehand. The result is 0 if no reply came.
xcb_atom_t serverAtom(xcb_connection_t* c, const char* name) {
    Freed<xcb_intern_atom_reply_t> a(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
    return a ? a->atom : 0;
}

// Makes the caller look like a compositing manager on screen 0 by owning its selection through a
// small window that is never mapped here. The ownership lasts as long as that window and the
// connection do. The last request is only queued, so the caller has to flush or sync.
xcb_window_t takeCompositingSelection(xcb_connection_t* c, xcb_window_t root) {
    const xcb_window_t manager = xcb_generate_id(c);
    xcb_create_window(c, 0, manager, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_set_selection_owner(c, manager, serverAtom(c, "_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    return manager;
}

// Sends to one window a message about another, which is how requests to a window manager work: it
// goes to the root and `about` names the client. The mask decides which clients receive it.
// Nothing is flushed here; Probe::askWindowManager() follows it with a sync().
void sendClientMessage(xcb_connection_t* c, xcb_window_t to, uint32_t mask, xcb_window_t about, xcb_atom_t type,
                       std::array<uint32_t, 5> data) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = about;
    m.type = type;
    std::copy(data.begin(), data.end(), m.data.data32);
    xcb_send_event(c, 0, to, mask, reinterpret_cast<const char*>(&m));
}

// Makes a panel that reserves screen edges but leaves it unmapped, so that a caller can add
// further properties first, as createDock() does. The strut is in the order left, right, top,
// bottom; the spans are a start and an end for each of those edges in the same order.
xcb_window_t createDockWindow(xcb_connection_t* c, const Rect& rect, std::array<uint32_t, 4> strut,
                              std::array<uint32_t, 8> spans, uint32_t eventMask, bool light) {
    const xcb_window_t w = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t values[] = {light ? screen->white_pixel : screen->black_pixel, eventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(rect.minX()),
                      static_cast<int16_t>(rect.minY()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Where it asks to be: a manager places a window that names no position of its own (openbox in the
    // middle of the screen, over the windows a test points at).
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, static_cast<int32_t>(rect.minX()), static_cast<int32_t>(rect.minY()));
    xcb_icccm_set_wm_normal_hints(c, w, &hints);
    const xcb_atom_t type = serverAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, serverAtom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    const uint32_t partial[12] = {strut[0], strut[1], strut[2], strut[3], spans[0], spans[1],
                                  spans[2], spans[3], spans[4], spans[5], spans[6], spans[7]};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, serverAtom(c, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                        partial);
    // The older form beside it, as a dock sets both: some managers read only this one.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, serverAtom(c, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut.data());
    return w;
}

namespace {

// Reads the list the manager keeps on the root. The length is in bytes, hence the division by 4; a
// root without the property gives length 0 and so false.
bool inClientList(Probe& probe, xcb_window_t w) {
    xcb_connection_t* c = probe.connection();
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, probe.root(), serverAtom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!r) return false;
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
    const auto* end = v + xcb_get_property_value_length(r.p) / 4;
    return std::find(v, end, w) != end;
}

// Whether a client still holds the root's substructure redirect: a window manager's connection, which the
// server lets go only once it has read that the client closed it.
bool rootRedirected(Probe& probe) {
    xcb_connection_t* c = probe.connection();
    Freed<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe.root()), nullptr));
    // A query that fails counts as still redirected: the callers then wait on rather than start a
    // manager too early.
    return !a || (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
}

// Managers that hand over through the WM_S0 selection when a new one starts with --replace.
bool replacesThroughSelection(WindowManager m) {
    return m == WindowManager::openbox || m == WindowManager::icewm || m == WindowManager::metacity ||
           m == WindowManager::marco || m == WindowManager::kwin;
}

}  // namespace

// Proves with a throwaway window that a manager manages the display. Without `change` it waits for
// the present manager to frame the window. With it, the window must be framed first, then `change`
// runs, and the window must be let go to the root and framed again. `change` may swap
// windowManager_ and manager_, as replacing and crashing do.
bool XServer::handOver(const std::function<bool()>& change) {
    // A manager may name itself on the root before it handles map requests (openbox reads them into its
    // queue while it starts and handles them only once something more arrives), so the display is handed
    // over only once the manager has framed a window: reparented it, given it WM_STATE and listed it.
    // Those are read from the notices of the manager's own writes after it reparented the window, not only
    // from the properties: a restarted manager finds its predecessor's WM_STATE and client list still in
    // place, and fluxbox reparents a window well before it writes them (once seen, 5 s). A window destroyed
    // in between stays in fluxbox's client list for good.
    Probe probe(display_);
    xcb_connection_t* c = probe.connection();
    const xcb_window_t w = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // On the root this brings the writes of the client list; on the window, its reparenting and
    // the writes of WM_STATE. Both are selected before the window is mapped, so no step of the
    // manager's goes unheard.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, probe.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, probe.root(), 0, 0, 64, 48, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const char title[] = "throwaway";
    xcb_icccm_set_wm_name(c, w, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    // WM_CLASS is two strings, instance and class, each ended by a NUL. sizeof counts the
    // literal's own closing NUL, which serves as the second.
    const char wmClass[] = "throwaway\0Throwaway";
    xcb_icccm_set_wm_class(c, w, sizeof wmClass, wmClass);
    xcb_map_window(c, w);
    probe.sync();
    const xcb_atom_t wmState = serverAtom(c, "WM_STATE");
    const xcb_atom_t clientList = serverAtom(c, "_NET_CLIENT_LIST");
    // What the manager's notices told since the window was last let go.
    struct Heard {
        bool letGo = false;     // back on the root
        bool reframed = false;  // in a frame again, after that
        bool state = false;     // WM_STATE written, after that
        bool listed = false;    // the client list written, after that
    } heard;
    // Each call has effects: it wakes the manager, empties the event queue into `heard` and only
    // then judges. It therefore has to run before `heard.letGo` is read, as it does in the wait
    // after a change.
    const auto framed = [&] {
        probe.nudgeWindowManager();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The top bit marks an event sent by another client; without it the type compares the
            // same either way.
            const uint8_t type = e->response_type & 0x7F;
            if (type == XCB_REPARENT_NOTIFY) {
                const bool toRoot = reinterpret_cast<xcb_reparent_notify_event_t*>(e)->parent == probe.root();
                // Each reparenting starts the account anew, so that writes count only after the
                // latest one. A restart goes from root ({letGo}) to frame ({letGo, reframed}),
                // then state and listed follow. A frame that comes without a return to the root
                // leaves letGo false, which later tells that the windows were never let go.
                heard = toRoot ? Heard{.letGo = true} : Heard{.letGo = heard.letGo, .reframed = true};
            } else if (type == XCB_PROPERTY_NOTIFY && heard.reframed) {
                const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->state == XCB_PROPERTY_NEW_VALUE && p->window == w && p->atom == wmState) heard.state = true;
                if (p->state == XCB_PROPERTY_NEW_VALUE && p->window == probe.root() && p->atom == clientList)
                    heard.listed = true;
            }
            free(e);
        }
        Freed<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        Freed<xcb_get_property_reply_t> s(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 2), nullptr));
        // Both kinds of evidence are needed: the notices show that the writes came after this
        // framing, and the queries that the window is still in a frame, with its state set and in
        // the list, at this moment.
        return heard.state && heard.listed && t && t->parent != probe.root() && s &&
               xcb_get_property_value_length(s.p) > 0 && inClientList(probe, w);
    };
    bool ok = pollServer(framed, kLastGuardSeconds);
    std::string failure = ok ? "" : "did not frame a window";
    if (ok && change) {
        // Forgets the first framing, whose flags would otherwise pass for that of the manager
        // after the change.
        heard = {};
        // A restart or a replacement lets every window go back to the root, and the manager after it frames
        // them again.
        if (!change()) ok = false, failure = "could not be restarted or replaced";
        else if (!pollMeanwhile([&] { return framed() && heard.letGo; }, kLastGuardSeconds))
            ok = false, failure = heard.letGo ? "did not frame a window again" : "never let the windows go";
    }
    if (!ok) {
        // Where the throwaway window is, for the message: a failure seen once left no other trace.
        Freed<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        char where[160];
        std::snprintf(where, sizeof where,
                      " (the throwaway window: %s 0x%x; heard: let go %d, framed %d, state %d, listed %d)",
                      !t                          ? "gone, was"
                      : t->parent == probe.root() ? "at the root,"
                                                  : "in a frame,",
                      t ? t->parent : w, heard.letGo, heard.reframed, heard.state, heard.listed);
        failure += where;
    }
    xcb_destroy_window(c, w);
    probe.sync();
    // The window must also leave the client list before a test goes on; otherwise a test that
    // reads the list could come upon a window that no longer exists.
    if (ok && !pollServer([&] { return !inClientList(probe, w); }, kLastGuardSeconds))
        ok = false, failure = "kept a destroyed window in its client list";
    // The caller's check only says that it failed; what went wrong goes with the test's output.
    if (!ok)
        std::fprintf(stderr, "the window manager %s %s; the manager: %s\n", windowManagerName(manager_),
                     failure.c_str(), windowManager_.describe().c_str());
    return ok;
}

// As pollServer(), but the pauses between tries are spent in meanwhile_, which a test sets through
// runMeanwhile() to keep the program running. The check and the program then take turns on one
// thread, about 10 ms at a time.
bool XServer::pollMeanwhile(const std::function<bool()>& check, double seconds) const {
    if (!meanwhile_) return pollServer(check, seconds);
    const double deadline = steadySeconds() + seconds;
    while (steadySeconds() < deadline) {
        if (check()) return true;
        meanwhile_(0.01);
    }
    return check();
}

namespace {

// Whether the process is stopped by a signal, as /proc has it.
bool processStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The line reads like "812 (a b) T 1 ...": the state letter stands two characters after the
    // last ')'. T is a stop by a signal and t one by a tracer. A process that is gone leaves the
    // line empty, and the answer is false.
    const size_t name = line.rfind(')');  // the command's name may hold spaces and parentheses
    return name != std::string::npos && name + 2 < line.size() && (line[name + 2] == 'T' || line[name + 2] == 't');
}

// Whether the server answers a request within `seconds`: it answers none while another client holds it
// grabbed. The reply, if late, is left to `cookie`'s owner.
bool answersWithin(xcb_connection_t* c, unsigned sequence, double seconds) {
    // The request must have been flushed before, or the wait is for an answer that nobody was
    // asked for. On true the reply has been taken and freed; on false it is still owed, and the
    // caller has to collect it.
    const double deadline = steadySeconds() + seconds;
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
            free(reply);
            free(error);
            return true;
        }
        const double left = deadline - steadySeconds();
        if (left <= 0 || xcb_connection_has_error(c)) return false;
        // Anything arriving on the socket ends this wait, events as well as the reply, so the loop
        // asks again each time. The timeout is at least 1 ms to keep it from spinning.
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, std::max(1, int(left * 1000)));
    }
}

}  // namespace

// On true the manager stays stopped until resumeWindowManager() is called. A try that meets a grab
// sets the manager running again, so after ten of those the answer is false with the manager at
// work.
bool XServer::pauseWindowManager() {
    const pid_t pid = windowManager_.pid();
    if (!pid) return false;
    // A manager stopped in the middle of a server grab (fluxbox grabs as it frames and lets go of windows)
    // holds every other client until it runs again: a test that then asks the server anything waits for
    // good. So the pause is made only where the server still answers with the manager stopped; otherwise
    // the manager runs on, lets the grab go, and is stopped again. Stopped, it can take no grab: a prompt
    // answer says there is none. One that comes late only costs a try.
    constexpr double kAnswerSeconds = 2.0;
    // Connected before the manager is stopped: while another client holds the server grabbed, even
    // a new connection would have to wait.
    Probe probe(display_);
    xcb_connection_t* c = probe.connection();
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (::kill(pid, SIGSTOP) != 0 || !pollServer([&] { return processStopped(pid); }, kLastGuardSeconds))
            return false;
        // Asked only once the process is seen to be stopped. SIGSTOP takes effect a little after
        // kill() returns, and an answer from that gap would say nothing about a grab taken just
        // before the stop.
        const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(c);
        xcb_flush(c);
        if (answersWithin(c, asked.sequence, kAnswerSeconds)) return true;
        ::kill(pid, SIGCONT);
        free(xcb_get_input_focus_reply(c, asked, nullptr));  // answered once the grab is let go
    }
    return false;
}

void XServer::resumeWindowManager() {
    // SIGCONT does nothing to a process that is not stopped, so this may be called at any time, as
    // the destructor does.
    if (windowManager_.pid()) ::kill(windowManager_.pid(), SIGCONT);
}

// Restarts the manager in place, each by its own signal or command, and waits in handOver() until
// it frames windows again. The process stays the same Child. Metacity, marco and kwin are instead
// replaced by a new process of their own kind, so their cases in the switch are there only to
// complete it.
bool XServer::restartWindowManager() {
    if (!windowManager_.pid()) return false;
    if (manager_ == WindowManager::metacity || manager_ == WindowManager::marco || manager_ == WindowManager::kwin)
        return replaceWindowManager(manager_);
    return handOver([&] {
        switch (manager_) {
            case WindowManager::openbox: return ::kill(windowManager_.pid(), SIGUSR1) == 0;
            case WindowManager::icewm: return ::kill(windowManager_.pid(), SIGHUP) == 0;
            // Fluxbox restarts from its signal handler, which may deadlock when the signal finds it busy.
            case WindowManager::fluxbox: return Child({"fluxbox-remote", "restart"}, display_).succeeds();
            case WindowManager::jwm: return Child({"jwm", "-restart"}, display_).succeeds();
            case WindowManager::metacity:
            case WindowManager::marco:
            case WindowManager::kwin: break;
        }
        return false;
    });
}

// Puts another manager, or another process of the same kind, in the place of the present one.
// `old` is declared outside the lambda so that the old process lives on while handOver() waits for
// the new one; it is stopped as this method returns.
bool XServer::replaceWindowManager(WindowManager next) {
    if (!windowManager_.pid()) return false;
    // The old manager ends on its own once it has handed over, or is ended here after.
    Child old;
    return handOver([&] {
        old = std::move(windowManager_);
        // Both sides have to know the selection. Openbox to icewm runs the new one with --replace
        // beside the old; openbox to fluxbox, or fluxbox to openbox, stops the old one first and
        // starts the next on a free root.
        const bool throughSelection = replacesThroughSelection(manager_) && replacesThroughSelection(next);
        if (!throughSelection) {
            old.stop();
            // A manager that starts before the server has read that the old one is gone finds the root
            // taken and ends at once.
            Probe probe(display_);
            if (!pollMeanwhile([&] { return !rootRedirected(probe); }, kLastGuardSeconds)) return false;
        }
        windowManager_ = startWindowManager(next, throughSelection);
        // Set inside the change, so that a failure reported afterwards by handOver() names the new
        // manager, and later restarts use the new one's way.
        manager_ = next;
        return windowManager_.pid() != 0;
    });
}

// Needs a server that was started with a window manager, since home_ is made with it. The change
// shows only when icewm next reads its preferences, so a restart or a start of icewm has to
// follow.
void XServer::showIcewmTaskBar() {
    // The last of a setting's lines is the one icewm keeps.
    std::ofstream(home_->path() / "icewm" / "preferences", std::ios::app) << "\nShowTaskBar=1\n";
}

bool XServer::crashWindowManager(std::optional<WindowManager> next) {
    if (!windowManager_.pid()) return false;
    // SIGKILL leaves the manager no chance to let its windows go. The server does it as the
    // connection closes, returning to the root the clients the manager had in its save-set, and
    // this is the return that handOver() waits to hear of.
    return handOver([&] {
        ::kill(windowManager_.pid(), SIGKILL);
        windowManager_ = Child();
        Probe probe(display_);
        if (!pollMeanwhile([&] { return !rootRedirected(probe); }, kLastGuardSeconds)) return false;
        // Without a `next`, the same kind of manager is started again. It starts without
        // --replace, since the wait above has made sure that the root is free.
        manager_ = next.value_or(manager_);
        windowManager_ = startWindowManager(manager_, false);
        return windowManager_.pid() != 0;
    });
}

// ---------------------------------------------------------------------------------------------- probe

Probe::Probe(const std::string& display) {
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for; a null test would not show it. Only the first screen's root is used.
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) throw std::runtime_error("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

// The server destroys what this connection made: windows and docks created by a Probe, its key
// grabs and the selections it owns last no longer than the Probe.
Probe::~Probe() { xcb_disconnect(c_); }

xcb_atom_t Probe::atom(const char* name) { return serverAtom(c_, name); }

// Sends a request the way the window manager conventions ask, to the root with the substructure
// mask. The sync() shows that the server has passed it on, not that the manager has acted, so
// callers poll for the result.
void Probe::askWindowManager(xcb_window_t w, const char* type, std::array<uint32_t, 5> data) {
    sendClientMessage(c_, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, w,
                      atom(type), data);
    sync();
}

// Writing the property, even with the same value, makes the server send a notice to clients that
// watch the root's properties. That wakes a manager which has requests waiting in its queue and
// would handle them only when something more arrives.
void Probe::nudgeWindowManager() {
    const uint32_t value = 1;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, atom("_QV_TEST_NUDGE"), XCB_ATOM_CARDINAL, 32, 1, &value);
    sync();
}

// The server handles a connection's requests in order, so the reply to this harmless question
// shows that those sent before it are done. It says nothing about whether other clients, the
// manager among them, have caught up.
void Probe::sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

// The managed windows from the bottom of the stack to the top, as the manager last wrote them. A
// window listed may have been destroyed since, so whoever asks about one must allow for an empty
// reply.
std::vector<xcb_window_t> Probe::clients() {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (!r) return {};
    const auto* v = static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
    return std::vector<xcb_window_t>(v, v + xcb_get_property_value_length(r.p) / 4);
}

std::optional<xcb_window_t> Probe::clientWithPid(pid_t pid) {
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    for (xcb_window_t w : clients()) {
        Freed<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (r && xcb_get_property_value_length(r.p) == 4 &&
            *static_cast<const uint32_t*>(xcb_get_property_value(r.p)) == static_cast<uint32_t>(pid))
            return w;
    }
    return std::nullopt;
}

// Looks for the text anywhere in instance and class together: "xterm -name smoke" has
// "smoke\0XTerm\0". A part of a name matches too and the lowest window in the stack wins, so
// windows used in one test need names that do not contain one another.
std::optional<xcb_window_t> Probe::clientWithClass(const std::string& wmClass) {
    for (xcb_window_t w : clients()) {
        Freed<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr));
        if (!r) continue;
        const std::string both(static_cast<const char*>(xcb_get_property_value(r.p)),
                               static_cast<size_t>(xcb_get_property_value_length(r.p)));
        if (both.find(wmClass) != std::string::npos) return w;
    }
    return std::nullopt;
}

// What the manager says is active, 0 if it names none. inputFocus() gives the server's own view,
// and the two can differ for a while as a manager moves the focus.
xcb_window_t Probe::activeWindow() {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.p) != 4) return 0;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.p));
}

// Besides a window this may be XCB_NONE or the value for "follows the pointer", so the result is
// not to be taken for a client without a check.
xcb_window_t Probe::inputFocus() {
    Freed<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return r ? r.p->focus : XCB_NONE;
}

// Sets the focus directly, past the window manager. Should the window become unviewable, the focus
// falls back to following the pointer.
void Probe::setInputFocus(xcb_window_t w) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    sync();
}

// The outer frame: the client's corner in root coordinates, however deep it is nested, widened by
// its border and by the extents the manager wrote, in the order left, right, top, bottom. A 300 x
// 200 client at (205, 224) with extents 5, 5, 24, 5 and no border gives (200, 200, 310 x 229).
std::optional<Rect> Probe::frame(xcb_window_t w) {
    Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr));
    Freed<xcb_translate_coordinates_reply_t> o(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr));
    Freed<xcb_get_property_reply_t> e(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, w, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!g || !o) return std::nullopt;
    // Extents not yet written, or taken away, count as zero, and the result is then just the
    // client with its border. Nothing comes back only if the window itself cannot be asked.
    uint32_t l = 0, r = 0, t = 0, b = 0;
    if (e && xcb_get_property_value_length(e.p) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(e.p));
        l = v[0], r = v[1], t = v[2], b = v[3];
    }
    const double bw = g->border_width;
    return Rect(o->dst_x - bw - l, o->dst_y - bw - t, g->width + 2 * bw + l + r, g->height + 2 * bw + t + b);
}

// Measures the window directly around the client instead of relying on the extents property. The
// position is relative to that window's own parent, so it is in root coordinates where the frame
// is a direct child of the root.
std::optional<Rect> Probe::frameWindow(xcb_window_t w) {
    Freed<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
    if (!t || t->parent == root_) return std::nullopt;
    Freed<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, t->parent), nullptr));
    if (!g) return std::nullopt;
    const double bw = g->border_width;
    return Rect(g->x, g->y, g->width + 2 * bw, g->height + 2 * bw);
}

void Probe::deleteProperty(xcb_window_t w, const char* property) {
    xcb_delete_property(c_, w, atom(property));
    sync();
}

void Probe::reparentToRoot(xcb_window_t w, Point at) {
    xcb_reparent_window(c_, w, root_, int16_t(std::lround(at.x)), int16_t(std::lround(at.y)));
    sync();
}

Rect Probe::workArea() {
    const uint32_t desktop = currentDesktop();
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 0, 4 * 32), nullptr));
    // The property holds four numbers for each desktop. Desktop 1 uses numbers 4 to 7, so at least
    // 32 bytes must be there. A list too short gives an empty Rect, which a polling caller simply
    // sees as not yet right.
    if (!r || xcb_get_property_value_length(r.p) < static_cast<int>(16 * (desktop + 1))) return Rect();
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.p)) + 4 * desktop;
    return Rect(v[0], v[1], v[2], v[3]);
}

uint32_t Probe::currentDesktop() {
    Freed<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.p) != 4) return 0;
    return *static_cast<const uint32_t*>(xcb_get_property_value(r.p));
}

void Probe::setCurrentDesktop(uint32_t desktop) {
    askWindowManager(root_, "_NET_CURRENT_DESKTOP", {desktop, XCB_CURRENT_TIME, 0, 0, 0});
}

xcb_window_t Probe::createDock(const Rect& rect, std::array<uint32_t, 4> strut, uint32_t desktop,
                               std::optional<std::array<uint32_t, 8>> spans) {
    // Each reserved edge spans the whole screen unless told.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    // The spans name the last pixel, not the size: on a 1280 x 800 screen they run from 0 to 799
    // for the left and right edges and from 0 to 1279 for the top and bottom.
    const uint32_t h = screen->height_in_pixels - 1u, w2 = screen->width_in_pixels - 1u;
    const xcb_window_t w =
        createDockWindow(c_, rect, strut, spans.value_or(std::array<uint32_t, 8>{0, h, 0, h, 0, w2, 0, w2}), 0);
    const char wmClass[] = "dock\0Dock";
    xcb_icccm_set_wm_class(c_, w, sizeof wmClass, wmClass);
    // Written before the window is mapped, like the class and the struts, so that the manager
    // finds the whole description when it takes the dock in.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
    xcb_map_window(c_, w);
    sync();
    return w;
}

// Splits the one screen of the server into the given monitors, in root pixels, replacing those of
// an earlier call. The names are "QV-" and the index, by which removeMonitor() finds them again. A
// `primary` beyond the list leaves none of them primary.
void Probe::setMonitors(const std::vector<Rect>& monitors, size_t primary) {
    Freed<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(c_, xcb_randr_get_screen_resources_current(c_, root_), nullptr));
    if (!res || xcb_randr_get_screen_resources_current_outputs_length(res.p) < 1)
        throw std::runtime_error("the server has no RandR output");
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(res.p)[0];
    // The monitors made before (the output's own one cannot be removed; a monitor that takes the output
    // replaces it).
    Freed<xcb_randr_get_monitors_reply_t> old(
        xcb_randr_get_monitors_reply(c_, xcb_randr_get_monitors(c_, root_, 0), nullptr));
    if (old)
        for (auto it = xcb_randr_get_monitors_monitors_iterator(old.p); it.rem; xcb_randr_monitor_info_next(&it))
            if (!it.data->automatic) xcb_randr_delete_monitor(c_, root_, it.data->name);
    for (size_t i = 0; i < monitors.size(); ++i) {
        // The output follows the fixed part directly, as the request carries it, so both can be
        // sent as one block.
        struct {
            xcb_randr_monitor_info_t info;
            xcb_randr_output_t outputs[1];
        } m{};
        m.info.name = atom(("QV-" + std::to_string(i)).c_str());
        m.info.primary = i == primary;
        m.info.automatic = 0;
        // There is one output to give, and the first monitor takes it; the others are made without
        // any.
        m.info.nOutput = i == 0 ? 1 : 0;
        m.info.x = static_cast<int16_t>(monitors[i].minX());
        m.info.y = static_cast<int16_t>(monitors[i].minY());
        m.info.width = static_cast<uint16_t>(monitors[i].width());
        m.info.height = static_cast<uint16_t>(monitors[i].height());
        m.info.width_in_millimeters = static_cast<uint32_t>(monitors[i].width() / 4);
        m.info.height_in_millimeters = static_cast<uint32_t>(monitors[i].height() / 4);
        m.outputs[0] = output;
        // Sent as built here: the library's own RRSetMonitor miscounts the request's length, and the server
        // then closes the connection.
        xcb_randr_set_monitor_request_t request{};
        request.window = root_;
        // xcb_send_request uses the two entries in front of the vector it is handed for itself.
        // The request therefore starts at parts[2], and the pointer passed is parts + 2.
        iovec parts[4];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        parts[3].iov_base = &m;
        // Counts only the outputs in use: 24 bytes of description and 4 for the output with the
        // first monitor, 24 alone with the others. The block must agree with nOutput.
        parts[3].iov_len = sizeof m.info + sizeof(xcb_randr_output_t) * m.info.nOutput;
        static const xcb_protocol_request_t kSetMonitor = {2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        xcb_send_request(c_, 0, parts + 2, &kSetMonitor);
    }
    sync();
    // The sync() before this has waited for the server to take in the requests, so a connection
    // closed over one of them shows here and not in some later, unrelated call.
    if (xcb_connection_has_error(c_)) throw std::runtime_error("the server closed the connection setting monitors");
}

void Probe::removeMonitor(size_t index) {
    // The checked form waits for the server's verdict. A plain request would bring the error later
    // as an event, where nobody connects it with this call.
    if (xcb_generic_error_t* e = xcb_request_check(
            c_, xcb_randr_delete_monitor_checked(c_, root_, atom(("QV-" + std::to_string(index)).c_str())))) {
        free(e);
        throw std::runtime_error("the server has no monitor QV-" + std::to_string(index));
    }
}

// Adds or removes up to two states in one message, as the two directions of maximizing need to
// change together. It asks the manager of a window already managed; a window's state before
// mapping is set through Kind instead.
void Probe::changeState(xcb_window_t w, bool add, const char* state, const char* second) {
    // The last field: a pager's request.
    askWindowManager(w, "_NET_WM_STATE", {add ? 1u : 0u, atom(state), second ? atom(second) : 0u, 2, 0});
}

namespace {

std::vector<std::string> atomNames(xcb_connection_t* c, const std::vector<xcb_atom_t>& atoms) {
    std::vector<std::string> names;
    for (xcb_atom_t a : atoms) {
        Freed<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr));
        // The name comes without a closing NUL, so its length has to be given. An atom the server
        // cannot name is left out, and the result may be shorter than the input.
        if (n) names.emplace_back(xcb_get_atom_name_name(n.p), static_cast<size_t>(xcb_get_atom_name_name_length(n.p)));
    }
    return names;
}

// Reads up to 64 values of a 32-bit property; T has to be a 4-byte type. A property that is absent
// has format 0 and one of another type comes without a value, so both give an empty list.
template <typename T>
std::vector<T> listProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    Freed<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 64), nullptr));
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const T*>(xcb_get_property_value(r.p));
    return std::vector<T>(v, v + xcb_get_property_value_length(r.p) / 4);
}

}  // namespace

std::vector<std::string> Probe::states(xcb_window_t w) {
    return atomNames(c_, listProperty<xcb_atom_t>(c_, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM));
}

std::vector<std::string> Probe::windowTypes(xcb_window_t w) {
    return atomNames(c_, listProperty<xcb_atom_t>(c_, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM));
}

std::optional<uint32_t> Probe::cardinal(xcb_window_t w, const char* property) {
    const auto values = listProperty<uint32_t>(c_, w, atom(property), XCB_ATOM_CARDINAL);
    if (values.empty()) return std::nullopt;
    return values.front();
}

std::vector<uint32_t> Probe::strut(xcb_window_t w) {
    return listProperty<uint32_t>(c_, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL);
}

// The mask holds the pressed pointer buttons beside the modifiers, so compare single bits rather
// than the whole value.
uint16_t Probe::modifierState() {
    Freed<xcb_query_pointer_reply_t> p(xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr));
    return p ? p->mask : 0;
}

// The step in which a window wants to be resized, such as a terminal's character cell. Without the
// hint, or with zeros in it, the answer is at least 1 each way, so a caller may divide by it.
Size Probe::resizeIncrements(xcb_window_t w) {
    xcb_size_hints_t hints{};
    if (!xcb_icccm_get_wm_normal_hints_reply(c_, xcb_icccm_get_wm_normal_hints(c_, w), &hints, nullptr)) return {1, 1};
    if (!(hints.flags & XCB_ICCCM_SIZE_HINT_P_RESIZE_INC)) return {1, 1};
    return {double(std::max(1, hints.width_inc)), double(std::max(1, hints.height_inc))};
}

xcb_window_t Probe::createWindow(const Rect& rect, const std::string& title, std::optional<Size> minSize,
                                 std::optional<Size> maxSize) {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(rect.minX()),
                      static_cast<int16_t>(rect.minY()), static_cast<uint16_t>(rect.width()),
                      static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    xcb_icccm_set_wm_name(c_, w, XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());
    const char wmClass[] = "probe\0Probe";
    xcb_icccm_set_wm_class(c_, w, sizeof wmClass, wmClass);
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, static_cast<int32_t>(rect.minX()), static_cast<int32_t>(rect.minY()));
    if (minSize)
        xcb_icccm_size_hints_set_min_size(&hints, static_cast<int32_t>(minSize->width),
                                          static_cast<int32_t>(minSize->height));
    if (maxSize)
        xcb_icccm_size_hints_set_max_size(&hints, static_cast<int32_t>(maxSize->width),
                                          static_cast<int32_t>(maxSize->height));
    // The hints have to be on the window before it is mapped, because the manager reads position
    // and size limits as it first frames it.
    xcb_icccm_set_wm_normal_hints(c_, w, &hints);
    xcb_map_window(c_, w);
    sync();
    return w;
}

xcb_window_t Probe::createWindow(const Rect& rect, const std::string& title, const Kind& kind) {
    const xcb_window_t w = xcb_generate_id(c_);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    // The values must stand in the order of their mask bits, background before override-redirect.
    // An input-only window may have no background, so its creation is handed the list from the
    // second value on.
    const uint32_t values[] = {screen->white_pixel, kind.overrideRedirect ? 1u : 0u};
    if (kind.inputOnly)
        xcb_create_window(c_, 0, w, root_, static_cast<int16_t>(rect.minX()), static_cast<int16_t>(rect.minY()),
                          static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values + 1);
    else
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, root_, static_cast<int16_t>(rect.minX()),
                          static_cast<int16_t>(rect.minY()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_icccm_set_wm_name(c_, w, XCB_ATOM_STRING, 8, static_cast<uint32_t>(title.size()), title.data());
    const char wmClass[] = "probe\0Probe";
    xcb_icccm_set_wm_class(c_, w, sizeof wmClass, wmClass);
    xcb_size_hints_t hints{};
    xcb_icccm_size_hints_set_position(&hints, 1, static_cast<int32_t>(rect.minX()), static_cast<int32_t>(rect.minY()));
    if (kind.gravity) xcb_icccm_size_hints_set_win_gravity(&hints, static_cast<xcb_gravity_t>(kind.gravity));
    xcb_icccm_set_wm_normal_hints(c_, w, &hints);
    if (kind.type) {
        const xcb_atom_t type = atom(kind.type);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    if (kind.transientFor) xcb_icccm_set_wm_transient_for(c_, w, kind.transientFor);
    // This and WM_TAKE_FOCUS below are the two halves of the focus conventions. With the input
    // hint off and no protocol a window never wants the focus; with the hint off and the protocol
    // set it is told and takes the focus itself.
    if (kind.declinesInput) {
        xcb_icccm_wm_hints_t wmHints{};
        xcb_icccm_wm_hints_set_input(&wmHints, 0);
        xcb_icccm_wm_hints_set_normal(&wmHints);
        xcb_icccm_set_wm_hints(c_, w, &wmHints);
    }
    if (kind.asksForFocus) {
        xcb_atom_t protocols[] = {atom("WM_TAKE_FOCUS")};
        xcb_icccm_set_wm_protocols(c_, w, atom("WM_PROTOCOLS"), 1, protocols);
    }
    // Written straight to the property, which is how a window names its starting state before it
    // is mapped. Once it is managed the property is the manager's, and changeState() is the way.
    if (kind.state) {
        const xcb_atom_t state = atom(kind.state);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &state);
    }
    // An input shape of no rectangles leaves the window visible while clicks go through it to what
    // lies below.
    if (kind.passesInput) xcb_shape_rectangles(c_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, 0, w, 0, 0, 0, nullptr);
    if (kind.shadow) {
        // Motif's hints: the decorations flag, and none of them.
        const uint32_t motif[5] = {1u << 1, 0, 0, 0, 0};
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32, 5,
                            motif);
        setShadow(w, *kind.shadow);
    }
    xcb_map_window(c_, w);
    sync();
    return w;
}

void Probe::activate(xcb_window_t w) {
    // A pager's request: honoured without focus-stealing checks.
    askWindowManager(w, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
}

void Probe::minimize(xcb_window_t w) {
    askWindowManager(w, "WM_CHANGE_STATE", {XCB_ICCCM_WM_STATE_ICONIC, 0, 0, 0, 0});
}

// Here the time comes first and the source (2, a pager) second; the request in activate() has them
// the other way round.
void Probe::close(xcb_window_t w) { askWindowManager(w, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2, 0, 0, 0}); }

void Probe::sendToDesktop(xcb_window_t w, uint32_t desktop) {
    askWindowManager(w, "_NET_WM_DESKTOP", {desktop, 2, 0, 0, 0});
}

// The first number is a set of flags: gravity 1, bits 8 and 9 for x and y, and source 2 from bit
// 12, together 8961. The bits for width and height are not set, so the zeros at the end leave the
// size alone. The coordinates go out unsigned, so the origin is not to be negative.
void Probe::moveWindow(xcb_window_t w, Point origin) {
    // North-west gravity (the frame's corner), x and y given, from a pager.
    askWindowManager(w, "_NET_MOVERESIZE_WINDOW",
                     {1u | (1u << 8) | (1u << 9) | (2u << 12), static_cast<uint32_t>(origin.x),
                      static_cast<uint32_t>(origin.y), 0, 0});
}

// The invisible margin a window draws around itself, as left, right, top, bottom. It may be called
// again on a mapped window to change the margin while it is shown.
void Probe::setShadow(xcb_window_t w, std::array<uint32_t, 4> shadow) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 32, 4,
                        shadow.data());
    sync();
}

void Probe::setTextProperty(xcb_window_t w, const char* name, const std::string& value) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom(name), atom("UTF8_STRING"), 8,
                        static_cast<uint32_t>(value.size()), value.data());
    sync();
}

// Takes the key on the root for exactly these modifiers, until the connection closes. The presses
// then wait in this Probe's queue for tookKeyPress() or keyPressTime().
void Probe::grabKey(uint8_t keycode, uint16_t modifiers) {
    xcb_grab_key(c_, 1, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    sync();
}

// Empties the queue without waiting, so a sync() has to come before it for a press just made to be
// there. Everything else is thrown away on the way: asking for one key loses a waiting press of
// another.
bool Probe::tookKeyPress(uint8_t keycode) {
    bool took = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t*>(e)->detail == keycode)
            took = true;
        free(e);
    }
    return took;
}

// The server's time of the latest such press, or nothing. It empties the queue as tookKeyPress()
// does, so one press can be asked about through just one of the two.
std::optional<uint32_t> Probe::keyPressTime(uint8_t keycode) {
    std::optional<uint32_t> time;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        const auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
        if ((e->response_type & 0x7f) == XCB_KEY_PRESS && k->detail == keycode) time = k->time;
        free(e);
    }
    return time;
}

// Fakes the key through XTEST, so it passes grabs and the focus like a real one. The server holds
// a pressed key down until the release is sent, and a modifier left down would change the input
// that follows.
void Probe::key(uint8_t keycode, bool press) {
    xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void Probe::button(uint8_t b, bool press) {
    xcb_test_fake_input(c_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, b, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

// Faked as motion of the device; the 0 for the detail makes x and y a position on the root rather
// than a distance.
void Probe::moveTo(int x, int y) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
}

// Puts the pointer there by request instead of by faked device input. With no source window the
// move is unconditional.
void Probe::warpTo(int x, int y) {
    xcb_warp_pointer(c_, XCB_NONE, root_, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    sync();
}

// ---------------------------------------------------------------------------------------------- world

World::World(const std::string& display, std::function<double(const Rect&)> displayScale) {
    std::string error;
    desktop_ = x11::X11Desktop::open(loop_, notifications_, error, display.c_str());
    if (!desktop_) throw std::runtime_error(error);
    if (displayScale) desktop_->setDisplayScale(std::move(displayScale));
    // A returning user: no tour over the windows under test.
    defaults_.set("hasCompletedOnboarding", true);
    defaults_.set(app::kLastLaunchedAppVersionKey, std::string(product::kVersion) + " (" + product::kBuild + ")");

    services_.runLoop = &loop_;
    services_.notifications = &notifications_;
    services_.distributedNotifications = &distributed_;
    // Has to come this early: ownPid() and the screens are read from services_ just below. The
    // simulated services assigned afterwards take precedence over anything set here.
    desktop_->install(services_);
    // The socket is watched as the program's host watches it: not while a drag rests between frames.
    desktop_->setSocketWatch([this](bool watched) {
        socketWatched_ = watched;
        if (!watched) ++socketRests_;
    });
    const int32_t ownPid = services_.workspace->ownPid();
    panels_ = std::make_unique<sim::SimPanelFactory>(ownPid, services_.screens);
    const auto screens = services_.screens->screens();
    // A display without screens still gets a status bar, placed as on one of 1280 x 800: at (1240,
    // 776), 24 by 24, which leaves 16 pixels to the right edge.
    const Rect primary = screens.empty() ? Rect(0, 0, 1280, 800) : screens.front()->frame;
    statusBar_ = std::make_unique<sim::SimStatusBar>(Rect(primary.maxX() - 40, primary.maxY() - 24, 24, 24), &loop_);
    application_ = std::make_unique<sim::SimApplication>(&notifications_);
    services_.defaults = &defaults_;
    services_.preferences = &preferences_;
    services_.loginItems = &loginItems_;
    services_.bundle = &bundle_;
    services_.languages = &languages_;
    services_.cursors = &cursors_;
    services_.panels = panels_.get();
    services_.statusBar = statusBar_.get();
    services_.appearance = &appearance_;
    services_.application = application_.get();
    services_.dialogs = &dialogs_;
    // The services are made known before the program is built, so that its constructor already
    // finds them. They are borrowed pointers into this World, whose members must therefore outlive
    // program_.
    installPlatform(services_);
    program_ = std::make_unique<app::Program>(services_, app::Program::Managers::own);
    // The program grabs the gestures' modifiers through the services' own-window routing, as it does
    // under `quorvane --x11`.
    program_->start();
    settle();
}

World::~World() {
    // The order matters: the program is ended and destroyed while its services are still
    // installed, and only then is the platform emptied, so that no pointer into this World stays
    // behind for the next one.
    if (program_) program_->terminate();
    program_.reset();
    installPlatform(PlatformServices{});
}

// Turns the program's loop until `done` holds or the time is up. `done` is asked after each turn's
// work and before the deadline is looked at, so it is tried at least once even with 0 seconds. A
// condition that is never true makes this a way to let the program run for a while.
bool World::runUntil(const std::function<bool()>& done, double seconds) {
    const double deadline = steadySeconds() + seconds;
    for (;;) {
        // While a drag rests between frames the program has the socket unwatched. Reading it here
        // anyway would hand the program events earlier than its real host does.
        if (socketWatched_) desktop_->dispatch();
        const std::optional<double> next = loop_.runDue();
        if (done()) {
            // The probe may have seen the server's answer before the program's connection read the events
            // that led to it; a check right after must not meet the program's older picture.
            settle();
            return true;
        }
        const double now = steadySeconds();
        if (now >= deadline) return false;
        // At most 20 ms, since `done` may look at things that wake nothing here, such as another
        // client's window or a property asked for through a Probe.
        double wait = std::min(0.02, deadline - now);
        // Shortened to when the next work is due: work 5 ms ahead gives a wait of 0.005, and work
        // already overdue gives 0 rather than a negative time, which poll would take for
        // "forever".
        if (next) wait = std::max(0.0, std::min(wait, *next - loop_.mediaTime()));
        // With the socket unwatched the poll is given no descriptor and is a plain sleep;
        // otherwise it would return at once for events that are deliberately left unread.
        pollfd p{desktop_->fileDescriptor(), POLLIN, 0};
        ::poll(&p, socketWatched_ ? 1 : 0, static_cast<int>(wait * 1000));
    }
}

// Brings the program level with the server: events first, then the work that is due, then the
// server again, for what that work has asked of it. Work scheduled for later is left alone, so
// this does not wait for animations or timers to finish.
void World::settle() {
    desktop_->sync();
    loop_.runDue();
    desktop_->sync();
}

}  // namespace qv::x11test
