#pragma once
// The hand-over of the clients from one window manager to the next: the windows a stopping manager lets go,
// the frames they hold meanwhile, and when the next manager has them back. Private to src/platform/x11.

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/geometry.h"
#include "platform/x11/x11_client_info.h"

namespace qv::x11 {

class X11Connection;
struct X11Display;

// A window manager that stops (restarts, or gives way to another) lets every window go: it unmaps each, takes
// its decorations off and reparents it to the root, and the next one frames it anew. None of that is anyone's
// move: while the window is unmapped its notices tell the observers nothing, and from the moment it leaves its
// frame it keeps the frame it had (its held frame) until a manager has framed it again, listed it and given it
// that frame back. The client model tells this part what the notices and reads say of each client, and asks
// it which windows are let go rather than closed and when a held frame is to be given back; the writing is
// the model's.
class X11HandOver {
public:
    X11HandOver(X11Connection& conn, X11Display& display);
    X11HandOver(const X11HandOver&) = delete;
    X11HandOver& operator=(const X11HandOver&) = delete;

    // --- what is known, without asking the server
    // A window the window manager let go of that still stands and is not withdrawn.
    bool isReleased(xcb_window_t w) const { return released_.count(w) > 0; }
    // The frame a window keeps between two managers, if it keeps one.
    std::optional<Rect> heldFrame(xcb_window_t w) const;
    bool holdsFrame(xcb_window_t w) const { return heldFrame(w).has_value(); }
    // Whether the last manager gave the window its held frame to the pixel, between its resize increments
    // too (xfwm4 and fluxbox give any size asked): the next one is asked for it, though it rounded the
    // window to its increments as it framed it.
    bool heldToThePixel(xcb_window_t w) const;

    // --- what the notices say, as each is read
    void trackMapNotify(xcb_window_t w);
    // The client's own UnmapNotify, or the synthetic one it sends the root as it withdraws the window.
    void trackUnmapNotify(xcb_window_t w, bool synthetic);
    void trackPropertyNotify(const ClientInfo& k, const xcb_property_notify_event_t* e);
    // A manager letting the window go or the next one framing it, as a notice or a read shows it first:
    // `parent` and `border` are where the window is now. Letting go (its border given back inside the
    // frame, or out of the frame) begins the hold of `told`, the frame it was last told to have.
    void noteHandOver(const ClientInfo& k, xcb_window_t parent, uint16_t border, std::optional<Rect> told,
                      bool toldToThePixel);

    // --- the client list
    // The clients that left the list (`missing`): those a stopping manager let go are kept as released (their
    // WM_STATE is read, in one batch); the rest, closed, are returned.
    std::vector<xcb_window_t> releasedOrGone(const std::vector<xcb_window_t>& missing);
    // The manager listed these windows: the released ones among them are its again.
    void noteListed(const std::vector<xcb_window_t>& list);
    // Puts the released windows the new list (`clients`) leaves out back where they were in the old one.
    void keepReleasedPlaces(const std::vector<xcb_window_t>& before, std::vector<xcb_window_t>& clients) const;
    // A released window's WM_STATE changed: whether its client has withdrawn it (reads the state).
    bool withdrawnAfterRelease(xcb_window_t w);
    // Stops holding a released window that is gone after all; whether it was released.
    bool forgetReleased(xcb_window_t w) { return released_.erase(w) > 0; }
    // A client the model no longer follows.
    void forget(xcb_window_t w);

    // --- giving the held frame back
    // Whether the next manager has framed and mapped a window that holds a frame, and listed it again if it
    // had been dropped from the list; until then the window is still being let go or taken in.
    bool takenBack(const ClientInfo& k) const;
    // The held frame, given up for the model to write, once the next manager has said what its decorations
    // take; until then nothing, and that manager is asked for them once (_NET_REQUEST_FRAME_EXTENTS).
    std::optional<Rect> releaseHeldFrame(const ClientInfo& k);
    // Whether the held frame may be written once more to the next manager, which counts this write.
    bool mayRestoreAgain(xcb_window_t w);
    // Holds the frame again, while a write of it is awaited.
    void hold(xcb_window_t w, const Rect& frame) { windows_[w].heldFrame = frame; }
    // Where the next manager put a window instead of its held frame; it keeps the window there.
    void notePlaced(xcb_window_t w, const Rect& frame) { windows_[w].placedFrame = frame; }
    std::optional<Rect> placedFrame(xcb_window_t w) const;
    // The program moved a window that holds a frame: it is given that frame back instead.
    void moveHeldFrame(xcb_window_t w, std::optional<Point> origin, std::optional<Size> size);

private:
    // What a hand-over holds of each window.
    struct HandOverRecord {
        // The program saw the window's own UnmapNotify (and no MapNotify since): a window unmapped when first
        // followed was not seen unmapping.
        bool unmapSeen = false;
        // Its client sent the root the synthetic UnmapNotify of a withdrawal (the only sign of one for a window
        // unmapped already), and no manager has mapped the window or written its state since: withdrawn,
        // whatever state a manager leaves on it (fluxbox leaves a minimized one iconic).
        bool withdrawalSent = false;
        // Its WM_STATE was deleted by a manager letting it go, not after its client withdrew it: while it was
        // mapped (one manager clears the state of the windows it lets go just before it unmaps them; a client
        // withdrawing its window unmaps it first), or while it was minimized, or unmapped since before the
        // program saw it, with no withdrawal sent. Such a window is let go, not closed, until a manager gives
        // it a state again.
        bool stateTakenByManager = false;
        std::optional<Rect> heldFrame;
        std::optional<Rect> placedFrame;  // where the last manager to take it over put it instead
        bool heldToThePixel = false;
        bool reframed = false;  // in a frame of the next manager's since it was let go
        // The next manager has written the window's extents since it framed the window (or, for one it does
        // not reparent, since the window was let go). Every manager writes them only once it has the window
        // in its frame; until then those on the window are the last manager's (a crashed one leaves them,
        // others write them as they let go), and a frame written with them is off by the difference in
        // decorations.
        bool extentsRenewed = false;
        bool extentsAsked = false;  // the next manager was asked for them (_NET_REQUEST_FRAME_EXTENTS)
        bool relisted = false;      // dropped from the client list since it was let go, and listed again
        int restoringWrites = 0;    // writes of the held frame sent to the next manager
    };

    const HandOverRecord* record(xcb_window_t w) const;

    X11Connection& conn_;
    xcb_connection_t* const c_;
    X11Display& display_;
    std::map<xcb_window_t, HandOverRecord> windows_;
    // Windows the window manager let go of that still stand and are not withdrawn: a manager restarting
    // (or replaced) releases every window and takes it back. They stay the program's windows meanwhile.
    std::set<xcb_window_t> released_;
};

}  // namespace qv::x11
