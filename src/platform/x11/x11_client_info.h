#pragma once
// What the X11 backend knows of each client of the window manager, in records: where it lies (its geometry and
// its parent's), what its properties say, and the facts a read takes in, each a bit. The client model keeps
// them current (x11_client_model.cpp); what a window manager's hand-over holds of a window is the hand-over's
// (x11_hand_over.h). Private to src/platform/x11.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace qv::x11 {

// Where a client lies: its own geometry, the window it sits in, and what lies between the frame and the client.
struct ClientGeometry {
    // The window's frame in root (accessibility) coordinates: the manager's frame around the client, less the
    // shadow a client draws inside its own window (`shadow()`). Computed from the rest.
    std::optional<Rect> frame;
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
    // Whether it says so at all (a tiled window's shadow is none wide): such a window asks for no decorations,
    // and a manager may never say what its frame takes of it.
    bool drawsOwnFrame = false;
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

    // Nested deeper than a followed frame: its place is read again whenever it is needed.
    bool unfollowed() const { return nested && !nestFrame; }
    // The shadow the frame is measured inside: `margins` where they leave some of the client window showing.
    // A shadow is never larger than its window; one that would leave nothing says nothing the window can be
    // found by, and is taken as none, or every frame written from it would be off by its width.
    std::array<uint32_t, 4> shadow() const {
        const auto fits = [](uint64_t a, uint64_t b, double length) { return double(a + b) < length; };
        if (fits(margins[0], margins[1], clientSize.width) && fits(margins[2], margins[3], clientSize.height))
            return margins;
        return {};
    }
};

// _NET_WM_DESKTOP of a window on every desktop (a panel, a sticky window).
inline constexpr uint32_t kEveryDesktop = 0xFFFFFFFF;

// Whether a window shows on the desktop `current`: not hidden, and on that desktop or on every one.
constexpr bool showsOnDesktop(bool hidden, uint32_t desktop, uint32_t current) {
    return !hidden && (desktop == kEveryDesktop || desktop == current);
}

// A client that names no process (no _NET_WM_PID) is an application per X connection, under an identity
// above every real process id.
inline constexpr int32_t kConnectionPidBase = 0x40000000;

// What the client's properties say, kept whole for what the program needs of them.
struct ClientProperties {
    int32_t pid = 0;
    std::string title;
    std::string instanceName;          // WM_CLASS instance
    std::string className;             // WM_CLASS class
    std::string applicationId;         // _GTK_APPLICATION_ID
    std::string desktopFile;           // _KDE_NET_WM_DESKTOP_FILE
    std::vector<xcb_atom_t> types;     // _NET_WM_WINDOW_TYPE
    bool dock = false;                 // _NET_WM_WINDOW_TYPE_DOCK among the types
    bool desktopWindow = false;        // _NET_WM_WINDOW_TYPE_DESKTOP among the types
    uint32_t desktop = kEveryDesktop;  // _NET_WM_DESKTOP
    // _NET_WM_STATE, and what the program needs of it.
    std::vector<xcb_atom_t> states;
    bool hidden = false;
    bool shaded = false;  // rolled up into its title bar
    bool fullScreen = false;
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    bool skipTaskbar = false;
    std::optional<xcb_size_hints_t> normalHints;  // WM_NORMAL_HINTS
    xcb_window_t transientFor = 0;                // WM_TRANSIENT_FOR
    bool declinesInput = false;                   // WM_HINTS input false
    bool asksForFocus = false;                    // WM_TAKE_FOCUS among WM_PROTOCOLS
};

// What is known about a client: read once when it appears, then kept current from the events it and its
// frame send (ConfigureNotify on both, PropertyNotify on the client), so that reading it costs no round
// trip. A property that changed is marked stale and read again, with every other stale one, when next
// needed.
struct ClientInfo {
    xcb_window_t window = 0;
    ClientGeometry geometry;
    ClientProperties properties;
    // Whether the window itself is unmapped: read as it is first followed, then from its own notices.
    bool unmapped = false;

    unsigned stale = 0;           // fields:: bits whose value changed since it was read
    bool hiddenNotified = false;  // what the listener was last told of iconifying

    // The frame the program last asked the window to take, which the window may have met only as closely
    // as its resize increments allow.
    std::optional<Rect> requestedFrame;
};

// What the model's readers see of a client: what it is and where it shows, never how the model keeps that
// current (what is stale, what its listener was told, the writes asked, the sequence numbers of reads).
// A view reads the model's own entry, so it shows what the model knows at each read. It stays valid while
// the model keeps the client: until the model next reads the client list or handles an event (either may
// forget the client) — within one call of a reader, not across a dispatch or a round trip that may
// dispatch. Hold the window's id, and ask the model again, past that.
// Its frame is the server's (see X11ClientModel::programFrame for where the program has the window).
class ClientView {
public:
    explicit ClientView(const ClientInfo& info) : info_(&info) {}
    xcb_window_t window() const { return info_->window; }
    const ClientProperties& properties() const { return info_->properties; }
    // Whether the client window itself is unmapped (withdrawn, or iconified by a manager that unmaps it).
    bool unmapped() const { return info_->unmapped; }
    // A panel, a task bar or another dock: it keeps room along an edge (x11_struts.h) and is no application's
    // window.
    bool isDock() const { return info_->properties.dock; }
    // The desktop's own background window (icons, a clock drawn on the desktop): it lies under every window
    // and is no application's.
    bool isDesktopWindow() const { return info_->properties.desktopWindow; }
    // Whether the window ever takes the keyboard focus: it accepts input in its hints, or asks to be given
    // the focus (WM_TAKE_FOCUS). A toolkit lists WM_TAKE_FOCUS for every window it makes, so an on-screen
    // keyboard declines input and lists it all the same; one that declines input and keeps out of the task
    // bar, or is a dock, is no window anyone types into, and its keys type into the window that has the focus.
    bool takesKeyboard() const {
        const ClientProperties& p = info_->properties;
        return !p.declinesInput || (p.asksForFocus && !p.skipTaskbar && !p.dock);
    }
    // Whether it shows on the desktop `current` (see showsOnDesktop).
    bool showsOn(uint32_t current) const {
        return showsOnDesktop(info_->properties.hidden, info_->properties.desktop, current);
    }
    // Whether the window itself shows on the desktop `current`, rather than only its title bar: a window rolled
    // up (shaded) is left out as a minimized one is, whatever the manager says of it (metacity and marco call it
    // hidden too; openbox, icewm, fluxbox and jwm only shaded), or a tile would meet the body no one sees.
    bool showsWindowOn(uint32_t current) const { return showsOn(current) && !info_->properties.shaded; }
    // The server's frame in root coordinates, as its last notice put it: what is on the screen now; none
    // for a window that is gone.
    const std::optional<Rect>& frame() const { return info_->geometry.frame; }
    // The client window's own size, inside its border: its size hints are in these terms.
    Size clientSize() const { return info_->geometry.clientSize; }
    // The client window itself, inside its border, in root coordinates, as the server's last notices put it:
    // where what the client draws shows, whatever frame lies around it. None for a window that is gone, whose
    // place the model does not follow (nested deeper than it follows) or has to read again.
    std::optional<Rect> clientRect() const;
    // The child of the root whose place among its siblings is the client's in the stacking; none where the
    // client is nested deeper than the model follows, whose place only the server can say.
    xcb_window_t stackedWindow() const {
        return info_->geometry.unfollowed() ? XCB_NONE : info_->geometry.stackedWindow;
    }

private:
    const ClientInfo* info_;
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
inline constexpr unsigned kFrameExtents = 1 << 7;               // _NET_FRAME_EXTENTS
inline constexpr unsigned kMargins = 1 << 12;                   // _GTK_FRAME_EXTENTS
inline constexpr unsigned kExtents = kFrameExtents | kMargins;  // all that lies between the frame and the client
inline constexpr unsigned kHints = 1 << 8;
inline constexpr unsigned kTransient = 1 << 9;
inline constexpr unsigned kFocusHints = 1 << 10;  // WM_HINTS and WM_PROTOCOLS
// What ClientView::takesKeyboard reads.
inline constexpr unsigned kKeyboardHints = kFocusHints | kState | kType;
inline constexpr unsigned kMapState = 1 << 11;  // whether the window itself is mapped, as it is first followed
}  // namespace fields

inline std::optional<Rect> ClientView::clientRect() const {
    const ClientGeometry& g = info_->geometry;
    if (!g.frame || g.unfollowed() || (info_->stale & fields::kFrame)) return std::nullopt;
    return Rect(g.parentOrigin.x + g.parentBorder + g.offset.x + g.border,
                g.parentOrigin.y + g.parentBorder + g.offset.y + g.border, g.clientSize.width, g.clientSize.height);
}

}  // namespace qv::x11
