#pragma once
// The model of the window manager's clients: what the X11 backend knows of each, the facts about a client a
// read takes in, and the class that keeps them current (x11_client_model.cpp) and writes their frames
// (x11_client_writes.cpp). Each fact is requested, decoded, copied into the model and marked stale by one
// entry of the table of client facts (x11_client_model.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/x11/x11_write_ledger.h"

namespace qv {
class NotificationCenter;
class RunLoop;
}  // namespace qv

namespace qv::x11 {

// What is known about a client: read once when it appears, then kept current from the events it and its
// frame send (ConfigureNotify on both, PropertyNotify on the client), so that reading it costs no round
// trip. A property that changed is marked stale and read again, with every other stale one, when next
// needed.
struct ClientInfo {
    xcb_window_t window = 0;
    int32_t pid = 0;
    std::string title;
    std::string instanceName;  // WM_CLASS instance
    std::string className;     // WM_CLASS class
    std::string applicationId;  // _GTK_APPLICATION_ID
    std::string desktopFile;    // _KDE_NET_WM_DESKTOP_FILE
    // The window's frame in root (accessibility) coordinates: the manager's frame around the client, less the
    // shadow a client draws inside its own window (`margins`).
    std::optional<Rect> frame;
    bool hidden = false;
    bool fullScreen = false;
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    bool skipTaskbar = false;
    std::vector<xcb_atom_t> types;
    uint32_t desktop = 0xFFFFFFFF;

    // --- geometry, from which `frame` is computed
    // The window the client sits in: the window manager's frame (a child of the root), or the root for a
    // client it does not reparent.
    xcb_window_t parent = 0;
    // The parent's top-left corner (outside its border) in root coordinates, its border width and its size
    // inside the border.
    Point parentOrigin;
    double parentBorder = 0;
    Size parentSize;
    // The client's corner (outside its border) inside its parent, its size and border width.
    Point offset;
    Size clientSize;
    double border = 0;
    // _NET_FRAME_EXTENTS: left, right, top, bottom; whether the manager set them. Where it never does, the
    // frame it reparented the client into is the outer frame.
    std::array<uint32_t, 4> extents{};
    bool extentsSet = false;
    // _GTK_FRAME_EXTENTS: left, right, top, bottom. A client that draws its own title bar and shadow keeps the
    // shadow inside its window, invisible, and says how wide it is: the window is what lies inside it.
    std::array<uint32_t, 4> margins{};
    // The extents last read while the window was neither maximized nor full screen: a manager that draws a
    // held window without some of its decorations gives them back as it leaves that state.
    std::optional<std::array<uint32_t, 4>> extentsUnheld;
    // A parent that is not itself a child of the root. Where the parent's parent is (icewm's frame around
    // the window it puts the client in), that frame is followed from its notices as a parent is: its corner
    // and border in root coordinates, and where the parent's inside lies in the frame's inside. Deeper
    // still, nothing follows the parent's place, and the frame is read again whenever it is needed.
    bool nested = false;
    xcb_window_t nestFrame = 0;
    Point nestFrameOrigin;
    double nestFrameBorder = 0;
    Point nestInside;
    uint32_t nestSequence = 0;
    // The child of the root whose place among its siblings is the client's in the stacking: the client
    // itself where it is not reparented, its parent, or, for a nested parent, the parent's parent (which
    // may be deeper still: then the client has no place of its own there).
    xcb_window_t stackedWindow = 0;
    // The sequence numbers of the requests that last read the client's geometry and its parent's: a notice
    // the server sent before it answered them is older than what they read.
    uint32_t geometrySequence = 0;
    uint32_t parentSequence = 0;

    // --- properties kept whole for what the program needs of them
    std::vector<xcb_atom_t> states;             // _NET_WM_STATE
    std::optional<xcb_size_hints_t> normalHints;  // WM_NORMAL_HINTS
    xcb_window_t transientFor = 0;               // WM_TRANSIENT_FOR
    // Whether the window takes the keyboard focus: WM_HINTS input, or WM_TAKE_FOCUS among its protocols.
    bool takesFocus = true;

    unsigned stale = 0;  // fields:: bits whose value changed since it was read
    bool hiddenNotified = false;  // what the observers were last told of minimizing

    // The frame the program last asked the window to take, which the window may have met only as closely
    // as its resize increments allow.
    std::optional<Rect> requestedFrame;

    // A window manager that stops (restarts, or gives way to another) lets every window go: it unmaps
    // each, takes its decorations off and reparents it to the root, and the next one frames it anew. None
    // of that is anyone's move: while the window is unmapped its notices tell the observers nothing, and
    // from the moment it leaves its frame it keeps the frame it had (`heldFrame`) until a manager has
    // framed it again, listed it and given it that frame back.
    //
    // Whether the window itself is unmapped: read as it is first followed, then from its own notices.
    bool unmapped = false;
    // The program saw the window's own UnmapNotify (and no MapNotify since): a window unmapped when first
    // followed was not seen unmapping.
    bool unmapSeen = false;
    // Its client sent the root the synthetic UnmapNotify of a withdrawal (the only sign of one for a window
    // unmapped already), and no manager has mapped the window or written its state since: withdrawn, whatever
    // state a manager leaves on it (fluxbox leaves a minimized one iconic).
    bool withdrawalSent = false;
    // Its WM_STATE was deleted by a manager letting it go, not after its client withdrew it: while it was
    // mapped (one manager clears the state of the windows it lets go just before it unmaps them; a client
    // withdrawing its window unmaps it first), or while it was minimized, or unmapped since before the program
    // saw it, with no withdrawal sent. Such a window is let go, not closed, until a manager gives it a state
    // again.
    bool stateTakenByManager = false;
    std::optional<Rect> heldFrame;
    bool reframed = false;     // in a frame of the next manager's since it was let go
    // The next manager has written the window's extents since it framed the window (or, for one it does not
    // reparent, since the window was let go). Every manager writes them only once it has the window in its
    // frame; until then those on the window are the last manager's (a crashed one leaves them, others write
    // them as they let go), and a frame written with them is off by the difference in decorations.
    bool extentsRenewed = false;
    bool extentsAsked = false;  // the next manager was asked for them (_NET_REQUEST_FRAME_EXTENTS)
    bool relisted = false;     // dropped from the client list since it was let go, and listed again
    int restoringWrites = 0;   // writes of the held frame sent to the next manager
};

// The facts about a client a batch reads, each a bit. Each is read, decoded, copied into the model and marked
// stale by one entry of the table of client facts (x11_client_model.cpp), where a new fact is added.
namespace fields {
inline constexpr unsigned kPid = 1 << 0;
inline constexpr unsigned kTitle = 1 << 1;
inline constexpr unsigned kClass = 1 << 2;  // WM_CLASS and the application's names for its desktop entry
inline constexpr unsigned kFrame = 1 << 3;  // the client's geometry and its parent's
inline constexpr unsigned kState = 1 << 4;
inline constexpr unsigned kType = 1 << 5;
inline constexpr unsigned kDesktop = 1 << 6;
inline constexpr unsigned kFrameExtents = 1 << 7;  // _NET_FRAME_EXTENTS
inline constexpr unsigned kMargins = 1 << 12;       // _GTK_FRAME_EXTENTS
inline constexpr unsigned kExtents = kFrameExtents | kMargins;  // all that lies between the frame and the client
inline constexpr unsigned kHints = 1 << 8;
inline constexpr unsigned kTransient = 1 << 9;
inline constexpr unsigned kFocusHints = 1 << 10;  // WM_HINTS and WM_PROTOCOLS
inline constexpr unsigned kMapState = 1 << 11;    // whether the window itself is mapped, as it is first followed
}  // namespace fields

class X11Connection;
class X11Observers;
struct X11Display;

// The clients the window manager manages, front to back, and what is known of each: read once as a client
// appears, then kept from the notices the server sends anyway, so that a read costs nothing. It tells the
// accessibility observers and the workspace's observers what changed, and sends the frame writes, each
// awaited by the next read or write of its window.
class X11ClientModel {
public:
    // A client that names no process (no _NET_WM_PID) is an application per X connection, under an
    // identity above every real process id.
    static constexpr int32_t kConnectionPidBase = 0x40000000;

    X11ClientModel(RunLoop& loop, X11Connection& conn, X11Display& display, X11Observers& observers,
                   NotificationCenter& workspaceCenter);
    X11ClientModel(const X11ClientModel&) = delete;
    X11ClientModel& operator=(const X11ClientModel&) = delete;

    // --- what is known, without asking the server
    // The client list, front to back; windows a stopping window manager let go keep their places in it.
    const std::vector<xcb_window_t>& clients() const { return clients_; }
    // What is known of a client; null for a window that is none.
    const ClientInfo* info(xcb_window_t w) const;
    bool isClient(xcb_window_t w) const { return known_.count(w) > 0; }
    int32_t pidOf(xcb_window_t w) const;
    // The application's clients, front to back.
    std::vector<xcb_window_t> windowsOf(int32_t pid) const;
    // Whether an application has a client in the list.
    bool isRunning(int32_t pid) const { return runningPids_.count(pid) > 0; }
    xcb_window_t activeWindow() const { return activeWindow_; }
    std::optional<int32_t> activePid() const { return activePid_; }
    // A window the window manager let go of that still stands and is not withdrawn.
    bool isReleased(xcb_window_t w) const { return released_.count(w) > 0; }
    // The outer frame the observers were last told a client has.
    std::optional<Rect> toldFrame(xcb_window_t w) const;
    // The windows the clients sit in (the manager's frames), the root aside.
    std::set<xcb_window_t> parentsOfClients() const;
    // The frame the program is told a window has: the one it asked for while the window stands within
    // its resize increments of it (a terminal holds itself to whole character cells), else the real one.
    Rect reportedFrame(xcb_window_t w, const Rect& actual) const;

    // --- keeping it current
    // Takes what an event says about a client's geometry or properties into the model, as the event is
    // read off the connection; then what it answers of the frame writes.
    void track(const xcb_generic_event_t* event);
    void confirmWrites(const xcb_generic_event_t* event);
    // Acts on an event in its turn of the dispatch: tells the observers what it changed of a client, and
    // forgets the clients it says are gone.
    void handle(const xcb_generic_event_t* event);
    // Reads the client list and the active window, following the clients that came and forgetting those
    // that went; whether a dock came or went (the room on its monitor changed).
    bool refreshClients(bool notify);
    // Gives the windows a window manager let go the frames they held, once the next one has them.
    void restoreHeldFrames();
    // Reads again, in one batch, the stale fields among `which` of these clients (all of them when empty).
    void fetchStale(const std::vector<xcb_window_t>& windows, unsigned which);
    void fetchStale(xcb_window_t w, unsigned which) { fetchStale(std::vector<xcb_window_t>{w}, which); }

    // --- asking the window manager (x11_client_writes.cpp)
    // Writes a client's frame, position and size in one request (what is not given stays as the window
    // has it); the next read or write of the window awaits the manager's answer.
    AXError writeFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size);
    void activateWindow(xcb_window_t w);
    void iconify(xcb_window_t w);
    // Brings a window forward without giving it the focus.
    void raise(xcb_window_t w);
    // Asks each window to close, as its close button would.
    void closeWindows(const std::vector<xcb_window_t>& windows);
    void setFullScreen(xcb_window_t w, bool fullScreen);

private:
    // What each event says of a client's geometry or properties, taken in as it is read (`track`).
    void trackConfigureNotify(const xcb_configure_notify_event_t* e);
    void trackClientConfigure(ClientInfo& k, const xcb_configure_notify_event_t* e);
    void trackGravityNotify(const xcb_gravity_notify_event_t* e);
    void trackReparentNotify(const xcb_reparent_notify_event_t* e);
    void trackMapNotify(const xcb_map_notify_event_t* e);
    void trackUnmapNotify(const xcb_unmap_notify_event_t* e);
    void trackDestroyNotify(const xcb_destroy_notify_event_t* e);
    void trackPropertyNotify(const xcb_property_notify_event_t* e);
    // What each event tells the observers, in its turn of the dispatch (`handle`).
    void handlePropertyNotify(const xcb_property_notify_event_t* e);
    void handleMapNotify(const xcb_map_notify_event_t* e);
    void handleConfigureNotify(const xcb_configure_notify_event_t* e);
    void handleReparentNotify(const xcb_reparent_notify_event_t* e);
    // The clients that left the list (`missing`): those a stopping manager let go are kept as released;
    // the rest, closed, are returned.
    std::vector<xcb_window_t> releasedOrGone(const std::vector<xcb_window_t>& missing);
    // Puts the released windows the new list leaves out back where they were in the old one (`before`).
    void keepReleasedPlaces(const std::vector<xcb_window_t>& before);
    // Tells the observers and the workspace which clients and applications came and went, and what is active.
    void notifyListChange(const std::vector<xcb_window_t>& gone, const std::vector<xcb_window_t>& fresh,
                          const std::set<int32_t>& pids, std::optional<int32_t> previousActivePid,
                          xcb_window_t previousActive);
    // Reads `which` of each window in one batch, then the parents found in a second, and the frames around
    // nested parents (icewm's) in a third, and takes them into the model.
    void readInto(const std::vector<xcb_window_t>& windows, unsigned which);
    // The second batch: each read client's parent, followed from its notices from then on.
    void readParents(std::vector<ClientInfo>& read);
    // The third: the frames around nested parents.
    void readNestFrames(std::vector<ClientInfo>& read);
    // Starts following new clients: selects their notices, then reads everything about them at once.
    void followClients(const std::vector<xcb_window_t>& fresh);
    // Puts the clients of a list (front to back) in the order the server stacks the windows they are
    // framed in (`tree`: the root's children, bottom to top); a client without a place there keeps its own.
    void orderAsStacked(std::vector<xcb_window_t>& frontToBack, const xcb_query_tree_reply_t* tree) const;
    // A child of the root was configured: where it now lies over another, a client's frame restacked.
    void followRestack(const xcb_configure_notify_event_t& e);
    void forgetClient(xcb_window_t w);
    // Follows, or stops following, the frame around a nested client's parent for that client.
    void followNestFrame(const ClientInfo& k);
    void unfollowNestFrame(const ClientInfo& k);
    // A window the manager released is gone after all: destroyed, or withdrawn by its client.
    void forgetReleased(xcb_window_t w);
    // Tells the observers of a client whose frame moved or changed size since they were last told.
    void notifyFrameChange(xcb_window_t w);
    // A manager letting the window go or the next one framing it, as a notice or a read shows it first:
    // `parent` and `border` are where the window is now. Letting go (its border given back inside the
    // frame, or out of the frame) begins the hold of the frame it was last told to have.
    void noteHandOver(ClientInfo& k, xcb_window_t parent, uint16_t border);
    // A window let go by a window manager and framed by the next: it is given back the frame it held,
    // and once it has it (or will not take it) the hold ends.
    void restoreHeldFrame(xcb_window_t w);
    void notifyObservers(xcb_window_t w, const char* notification);
    void notifyApp(int32_t pid, uint64_t elementId, const char* notification);
    void postWorkspaceNotification(const char* name, int32_t pid);
    // Takes the window out of the window manager's maximized and full-screen states, which hold its frame;
    // whether it was in one.
    bool leaveHeldStates(xcb_window_t w, const ClientInfo& state);

    RunLoop& loop_;
    X11Connection& conn_;
    xcb_connection_t* const c_;
    X11Display& display_;
    X11Observers& observers_;
    NotificationCenter& workspaceCenter_;

    std::vector<xcb_window_t> clients_;
    std::map<xcb_window_t, ClientInfo> known_;
    std::map<xcb_window_t, xcb_window_t> clientOfParent_;  // the frames whose notices are followed
    // The frames around nested parents, likewise: one frame may hold several clients (icewm's tabs).
    std::multimap<xcb_window_t, xcb_window_t> clientsOfNestFrame_;
    xcb_window_t activeWindow_ = 0;
    std::set<int32_t> runningPids_;
    std::optional<int32_t> activePid_;
    // Windows the window manager let go of that still stand and are not withdrawn: a manager restarting
    // (or replaced) releases every window and takes it back. They stay the program's windows meanwhile.
    std::set<xcb_window_t> released_;
    // Outer frames the observers were last told of, for the moved/resized notifications.
    std::map<xcb_window_t, Rect> frames_;
    // The sibling each client's outermost window lay just over, from the root's notices: a move leaves
    // it, a raise or a lower changes it.
    std::map<xcb_window_t, xcb_window_t> stackedOver_;
    X11WriteLedger ledger_;  // the frame writes not yet answered
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
