#pragma once
// What the X11 backend knows of each client, and the facts about a client a read takes in. Each fact is
// requested, decoded, copied into the model and marked stale by one entry of the table of client facts
// (x11_client_model.cpp). Private to src/platform/x11.

#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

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
    std::optional<Rect> frame;  // outer frame, root (accessibility) coordinates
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
    // A parent that is not itself a child of the root: its position is not followed, so the frame is read
    // again whenever it is needed.
    bool nested = false;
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
    bool unmapped = false;
    std::optional<Rect> heldFrame;
    bool reframed = false;     // in a frame of the next manager's since it was let go
    bool relisted = false;     // dropped from the client list since it was let go, and listed again
    int restoringWrites = 0;   // writes of the held frame sent to the next manager
};

// The facts about a client a batch reads, each a bit. Each is read, decoded, copied into the model and marked
// stale by one entry of the table of client facts (x11_client_model.cpp), where a new fact is added.
namespace fields {
inline constexpr unsigned kPid = 1 << 0;
inline constexpr unsigned kTitle = 1 << 1;
inline constexpr unsigned kClass = 1 << 2;
inline constexpr unsigned kFrame = 1 << 3;  // the client's geometry and its parent's
inline constexpr unsigned kState = 1 << 4;
inline constexpr unsigned kType = 1 << 5;
inline constexpr unsigned kDesktop = 1 << 6;
inline constexpr unsigned kExtents = 1 << 7;
inline constexpr unsigned kHints = 1 << 8;
inline constexpr unsigned kTransient = 1 << 9;
inline constexpr unsigned kFocusHints = 1 << 10;  // WM_HINTS and WM_PROTOCOLS
}  // namespace fields

}  // namespace qv::x11
