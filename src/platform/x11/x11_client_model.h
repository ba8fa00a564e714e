#pragma once
// The model of the window manager's clients: the class that keeps what is known of each (x11_client_info.h)
// current (x11_client_model.cpp) and writes their frames (x11_client_writes.cpp). Each fact is requested,
// decoded, copied into the model and marked stale by one entry of the table of client facts
// (x11_client_model.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/geometry.h"
#include "platform/lifetime.h"
#include "platform/x11/x11_client_info.h"
#include "platform/x11/x11_hand_over.h"
#include "platform/x11/x11_write_ledger.h"

namespace qv::x11 {

class X11Connection;
struct X11Display;

// What the model tells of a client as it learns it, in X's words.
enum class ClientNotice {
    kListed,        // came into _NET_CLIENT_LIST
    kGone,          // left it, or was destroyed or withdrawn after a manager let it go
    kFrameMoved,    // its frame's corner moved since the last notice
    kFrameResized,  // its frame's size changed since the last notice
    kIconified,     // _NET_WM_STATE_HIDDEN came
    kDeiconified,   // _NET_WM_STATE_HIDDEN went
    kNameChanged,   // _NET_WM_NAME or WM_NAME
    kActivated,     // became _NET_ACTIVE_WINDOW
};

// What the model tells of a process as its clients come and go, in X's words.
enum class ProcessNotice {
    kFirstListed,  // the first client naming it came into _NET_CLIENT_LIST
    kLastGone,     // the last client naming it left it
    kActivated,    // it owns the new _NET_ACTIVE_WINDOW
};

// Who hears the model's notices, each of a client by its window and the process it names (that of a client
// gone, as it was).
class ClientNoticeListener {
public:
    virtual void clientNotice(xcb_window_t w, int32_t pid, ClientNotice notice) = 0;
    virtual void processNotice(int32_t pid, ProcessNotice notice) = 0;

protected:
    ~ClientNoticeListener() = default;
};

// A frame to ask for on the way from `from` to `to` (a window's outer frames, its own shadow included, in root
// coordinates), or none where `to` can be asked at once. A manager that keeps windows inside the work area
// (openbox) lets a window that moves run past it, but pulls an edge back in where the opposite edge stays
// put and this one grows past the work area of a monitor the window is on (`rooms`): a window drawing its
// own shadow, maximized from the left half, keeps its left edge (the shadow past the screen's edge) and grows
// its right one past the screen by the shadow, and would be pushed in by it. A pixel aside first, the window
// moves at both edges on each step, and comes where it was asked.
std::optional<Rect> frameOnTheWay(const Rect& from, const Rect& to, const std::vector<Rect>& rooms);

// Whether a window drawing its own shadow (left, right, top, bottom) stands at the frame asked for, as a
// window within its resize increments does: a manager that keeps such a shadow inside the work area (marco,
// on a maximize or a tile) settles the window inside the frame asked by up to the shadow on each side. Each
// edge lies inside, never outside, so a move is never taken for it.
bool withinShadow(const Rect& actual, const Rect& asked, const std::array<uint32_t, 4>& shadow);

// What became of a frame write.
enum class FrameWrite {
    kSent,          // one _NET_MOVERESIZE_WINDOW went out
    kAlreadyThere,  // the window has that frame, or is as close as its resize increments let it come
    kHeld,          // between two window managers: the frame it is given back once the next one has it
    kNoWindow,      // no client, or one with no frame (gone meanwhile)
};

// The clients the window manager manages, front to back, and what is known of each: read once as a client
// appears, then kept from the notices the server sends anyway, so that a read costs nothing. It tells its
// listener what changed, of its clients and of their processes, and sends the frame writes, each awaited by
// the next read or write of its window.
class X11ClientModel {
public:
    X11ClientModel(X11Connection& conn, X11Display& display, ClientNoticeListener& listener);
    // What the model hears of each client window; a part that selects more of a client keeps these.
    static constexpr uint32_t kClientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    X11ClientModel(const X11ClientModel&) = delete;
    X11ClientModel& operator=(const X11ClientModel&) = delete;

    // --- what is known, without asking the server
    // The client list, front to back; windows a stopping window manager let go keep their places in it.
    const std::vector<xcb_window_t>& clients() const { return clients_; }
    // What is known of a client; none for a window that is none.
    std::optional<ClientView> client(xcb_window_t w) const;
    bool isClient(xcb_window_t w) const { return known_.count(w) > 0; }
    int32_t pidOf(xcb_window_t w) const;
    // The application's clients, front to back.
    std::vector<xcb_window_t> windowsOf(int32_t pid) const;
    // Whether an application has a client in the list.
    bool isRunning(int32_t pid) const { return runningPids_.count(pid) > 0; }
    xcb_window_t activeWindow() const { return activeWindow_; }
    std::optional<int32_t> activePid() const { return activePid_; }
    // A window the window manager let go of that still stands and is not withdrawn.
    bool isReleased(xcb_window_t w) const { return handOver_.isReleased(w); }
    // Between two window managers: let go, or holding its frame until the next one gives it back.
    bool betweenManagers(xcb_window_t w) const { return handOver_.holdsFrame(w) || handOver_.isReleased(w); }
    // Still where the manager that took the window over put it, refusing the frame the window held.
    bool placedOnHandOver(xcb_window_t w) const;
    // The rehome of a display that went away wrote the window's frame: it stands where the system put it
    // until the manager shows it elsewhere.
    void notePlacedFromDisplayGone(xcb_window_t w);
    bool placedFromDisplayGone(xcb_window_t w) const;
    // The windows the clients sit in (the manager's frames), the root aside.
    std::set<xcb_window_t> parentsOfClients() const;
    // A window of the program's own, which its host places: a hand-over holds no frame of it to give back,
    // since where the last manager had it may be where that manager moved it on its own (icewm moves every
    // window by the change of the work area as a dock's band goes). Its host asks for its place again.
    void placedByProgram(xcb_window_t w) { placedByProgram_.insert(w); }
    // A client's frame has several notions here, each the answer to its own question:
    //  - the server's frame (ClientView::frame()): where the window is on the screen, as the server's last
    //    notice put it; what lies under a point is asked of it;
    //  - the frame in flight (the ledger's): a write the manager has not answered yet;
    //  - the frame asked for (ClientInfo::requestedFrame): the last one the program wrote, which the window
    //    may meet only within its resize increments (a terminal holds itself to whole character cells);
    //  - the frame held (the hand-over's): between two managers, the one the window is given back;
    //  - the frame told (private): what the listener last heard, so that a notice says what changed since.
    // Where the program has a window (its position and size, the window list's bounds, the frame a write
    // starts from) is the one frame that ranks them: held,
    // else in flight, else asked for while the window stands within its increments of it, else the
    // server's. None for a client the model does not know or whose window is gone.
    std::optional<Rect> programFrame(xcb_window_t w) const;
    // The frame the program's readers were last told of: where a window of a display that went away was
    // before the window manager, hearing of the display first, moved it on its own.
    std::optional<Rect> toldFrame(xcb_window_t w) const {
        const auto it = frames_.find(w);
        return it == frames_.end() ? std::nullopt : std::optional<Rect>(it->second);
    }

    // --- keeping it current
    // Takes what an event says about a client's geometry or properties into the model, as the event is
    // read off the connection; then what it answers of the frame writes.
    void track(const xcb_generic_event_t* event);
    void confirmWrites(const xcb_generic_event_t* event);
    // Acts on an event in its turn of the dispatch: tells the listener what it changed of a client, and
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
    // `anySize`: sent even where the window's resize increments would round it to the frame it has.
    FrameWrite writeFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size, bool anySize = false);
    void activateWindow(xcb_window_t w);
    void iconify(xcb_window_t w);
    // Brings a window forward without giving it the focus.
    void raise(xcb_window_t w);
    // Asks each window to close, as its close button would.
    void closeWindows(const std::vector<xcb_window_t>& windows);
    void setFullScreen(xcb_window_t w, bool fullScreen);
    // The work areas of the monitors, in root coordinates, as the screens model last read them: what a frame
    // write steers around (frameOnTheWay).
    void setRooms(std::function<std::vector<Rect>()> rooms) { rooms_ = std::move(rooms); }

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
    // What each event tells the listener, in its turn of the dispatch (`handle`).
    void handlePropertyNotify(const xcb_property_notify_event_t* e);
    void handleMapNotify(const xcb_map_notify_event_t* e);
    void handleConfigureNotify(const xcb_configure_notify_event_t* e);
    void handleReparentNotify(const xcb_reparent_notify_event_t* e);
    // Tells the listener and the workspace which clients and applications came and went, and what is active.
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
    // What each client's outermost window lies just over in the server's order.
    void noteStacking(const xcb_query_tree_reply_t* tree);
    // A child of the root was configured: where it now lies over another, a client's frame restacked.
    void followRestack(const xcb_configure_notify_event_t& e);
    void forgetClient(xcb_window_t w);
    // Follows, or stops following, the frame around a nested client's parent for that client.
    void followNestFrame(const ClientInfo& k);
    void unfollowNestFrame(const ClientInfo& k);
    // A window the manager released is gone after all: destroyed, or withdrawn by its client.
    void forgetReleased(xcb_window_t w);
    // Tells the listener of a client whose frame moved or changed size since it was last told.
    void notifyFrameChange(xcb_window_t w);
    // Tells the hand-over of a window a manager may be letting go or framing (X11HandOver::noteHandOver), with
    // the frame it was last told to have.
    void noteHandOver(const ClientInfo& k, xcb_window_t parent, uint16_t border);
    // A window let go by a window manager and framed by the next: it is given back the frame it held,
    // and once it has it (or will not take it) the hold ends.
    void restoreHeldFrame(xcb_window_t w);
    void tell(xcb_window_t w, ClientNotice notice);
    void tell(int32_t pid, ProcessNotice notice);
    // programFrame's ranking over `base`, a frame the server had: the hand-over keeps the one over the frame
    // the listener was last told, as the window was last reported before the manager let it go.
    Rect rankedFrame(xcb_window_t w, const Rect& base) const;
    // Takes the window out of the window manager's maximized and full-screen states, which hold its frame;
    // whether it was in one.
    bool leaveHeldStates(xcb_window_t w, const ClientInfo& state);

    X11Connection& conn_;
    xcb_connection_t* const c_;
    X11Display& display_;
    ClientNoticeListener& listener_;

    std::vector<xcb_window_t> clients_;
    std::map<xcb_window_t, ClientInfo> known_;
    std::map<xcb_window_t, xcb_window_t> clientOfParent_;  // the frames whose notices are followed
    // The frames around nested parents, likewise: one frame may hold several clients (icewm's tabs).
    std::multimap<xcb_window_t, xcb_window_t> clientsOfNestFrame_;
    xcb_window_t activeWindow_ = 0;
    std::set<int32_t> runningPids_;
    std::optional<int32_t> activePid_;
    X11HandOver handOver_;  // the windows a stopping manager let go, and the frames they hold
    // Outer frames the listener was last told of, for the moved and resized notices.
    std::map<xcb_window_t, Rect> frames_;
    // The frames the rehome of a display that went away expects its writes to give.
    std::map<xcb_window_t, Rect> placedFromDisplayGone_;
    std::set<xcb_window_t> placedByProgram_;  // until destroyed
    // The sibling each client's outermost window lies just over, as the server's order was last read: a
    // move leaves it, a raise or a lower changes it. Only the window restacked hears of it, so each read
    // of the order renews every entry: a neighbour lowered under it changes what it lies over unheard.
    std::map<xcb_window_t, xcb_window_t> stackedOver_;
    X11WriteLedger ledger_;  // the frame writes not yet answered
    std::function<std::vector<Rect>()> rooms_;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
