#pragma once
// What the program asks of the window system for its own windows beyond what their toolkit asks itself. The
// host names its windows by their native handles (the window system's own numbers); the desktop whose window
// system it is answers. A host without one (the simulated desktop's, one drawing offscreen) has the null
// system: nothing is sent, and the callers take the toolkit's way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class SystemTrayWatch;

// A rectangle of device pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// A child window of one of the program's windows whose pixels the server takes from memory the program shares
// with it, on a connection of its own: a background picture the server repaints the window from without
// asking, painted from two buffers in turn without waiting for the server to read the last.
class SharedMemoryPane {
public:
    // How the parent's pixels are laid out: 32-bit words of red, green and blue in the host's order, without
    // alpha or with premultiplied alpha.
    enum class Words { opaque, premultiplied };
    // A buffer's pixels, rows of `stride` bytes.
    struct Pixels {
        uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        size_t stride = 0;
    };

    virtual ~SharedMemoryPane() = default;

    // Takes in what the server has sent without waiting for anything.
    virtual void collect() = 0;
    // An error came back: the window or its parent is gone, or the server refused.
    virtual bool broken() const = 0;
    // Takes `window` as the parent where its pixels are words this pane can paint: false (and no parent) where not.
    virtual bool adopt(uint32_t window) = 0;
    virtual uint32_t parent() const = 0;
    virtual Words words() const = 0;
    // Makes the window, off, at `at` on the parent; false when the server cannot map the memory, or when
    // the window would be larger than the server's screen (nothing is made then).
    virtual bool make(const PixelRect& at) = 0;
    // The window while it is made, else 0.
    virtual uint32_t window() const = 0;
    // The window's size, as made.
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The buffer to paint next (the one the server was given the longer time ago), once the server has read it.
    virtual Pixels nextBuffer() = 0;
    // Sends `parts` of that buffer to the window's picture; the other buffer is the next.
    virtual void send(const std::vector<PixelRect>& parts) = 0;
    // Shows `parts` of the picture anew on the window while it is on.
    virtual void redraw(const std::vector<PixelRect>& parts) = 0;
    // Puts the window on at `x`, `y` of the parent, showing the picture sent.
    virtual void map(int x, int y) = 0;
    virtual void unmap() = 0;
};

// Whether a compositing manager blends the windows with what lies below them (one owns the screen's
// compositing selection), as the toolkit's own events from the window system tell.
class CompositorWatch {
public:
    virtual ~CompositorWatch() = default;

    virtual bool composited() const = 0;
    // Whether the compositing manager blurs what lies behind a window where the window asks it to
    // (OwnWindowSystem::blurBehind), as it announces.
    virtual bool blursBehind() const { return false; }
    // Takes one of the toolkit's events as the toolkit names its kind and hands it over natively; true when
    // it told that a compositing manager took the screen or left it, or began or stopped blurring.
    virtual bool heard(std::string_view kind, const void* event) = 0;
};

// The keyboard's mapping as it stood at each key press. A tool that types a character the layout lacks (an
// on-screen keyboard, a typing tool) binds a spare key to it just before pressing it and unbinds it just
// after, faster than a toolkit that reads the mapping only as it hears of a change can follow: read later,
// the key types the next character bound to it, or nothing.
class KeyMappingHistory {
public:
    virtual ~KeyMappingHistory() = default;
    // Follows the presses and the mapping's changes while a field of the program takes typed text; costs
    // nothing otherwise.
    virtual void follow(bool on) = 0;
    // For the press of `keycode` (the window system's code) at `time` (the server's milliseconds), Shift held
    // or not: the text it typed by the mapping of that moment when the key's mapping changed since its last
    // press; empty when that mapping can no longer be known (the key types nothing rather than a character
    // never typed). Nothing for a key whose mapping stood still, or one never heard of: the toolkit's reading
    // holds.
    virtual std::optional<std::string> textAsPressed(uint32_t keycode, uint32_t time, bool shift) = 0;
};

class OwnWindowSystem {
public:
    virtual ~OwnWindowSystem() = default;

    // Whether the toolkit shows the program's windows on this system: their native handles are its windows.
    virtual bool showsToolkitWindows() const = 0;
    // Sends what the toolkit holds in its buffer now. It sends its requests as something next arrives from
    // the server, which may be a while (the last step of a fade, a keyboard grab's release).
    virtual void flush() = 0;
    // Task bars and pagers leave the window out: it is no task of the user's. The window manager reads a
    // window's states as it maps it and drops them when it withdraws it, so this goes before each map: each
    // show, and the toolkit's own map of a window leaving the minimized state.
    virtual void leaveOutOfTaskBars(uint32_t window) = 0;
    // The window manager is told the window lies at `frame` (device pixels of the whole screen) and is that
    // size and no other: its minimum and maximum are its size, with no increments and no base size. The
    // toolkit writes its own hints as it places or shows a window, and at a scale other than one those ask
    // for increments of the scale from a base below zero, which a manager may honour (fluxbox made the
    // program's windows 65534 pixels square): this goes after each time the toolkit places or shows it.
    virtual void keepSize(uint32_t window, const PixelRect& frame) = 0;
    // Asks the window manager for the window at `frame` (device pixels of the whole screen), as a client does:
    // also where the toolkit would skip it, believing the window there already (it may not have heard yet of
    // a move the manager made).
    virtual void askToPlace(uint32_t window, const PixelRect& frame) {
        (void)window;
        (void)frame;
    }
    // Names the window to the managers, pagers and tools that read its older name (WM_NAME), in the encoding
    // its type says whatever the C library's locale: the toolkit writes that name by the locale, which where it
    // is not UTF-8 types UTF-8 bytes as Latin-1, and its newer UTF-8 name itself. After each time the toolkit
    // names or makes the window. `title` is UTF-8.
    virtual void nameWindow(uint32_t window, std::string_view title) {
        (void)window;
        (void)title;
    }
    // Makes the window, not yet shown, a dock on every desktop: the window manager keeps other windows out of
    // the band it reserves. False where it cannot be one.
    virtual bool makeDock(uint32_t window) = 0;
    // Reserves a dock's band along the screen's top edge, down to `bottom`, from `left` to `right` (pixels of
    // the whole screen, both included): the work area leaves it out.
    virtual void reserveTopBand(uint32_t window, uint32_t bottom, uint32_t left, uint32_t right) = 0;
    // The bands the desktop's docks (its panels) reserve along the screen's edges, as rectangles of the whole
    // screen's pixels; none where there is no window system to ask. Asks the server.
    virtual std::vector<PixelRect> dockBands() = 0;
    // Asks the compositing manager to blur what lies behind `region` of the window (rectangles of the window's
    // device pixels; none: nowhere). Where it blurs nothing (CompositorWatch::blursBehind) the request stays
    // unread.
    virtual void blurBehind(uint32_t window, const std::vector<PixelRect>& region) {
        (void)window;
        (void)region;
    }
    // Starts watching for compositing managers; none where the toolkit's windows blend as they draw (no
    // window system to ask).
    virtual std::unique_ptr<CompositorWatch> watchCompositor() = 0;
    // Starts watching the screen's system tray (system_tray.h), calling `changed` as it says; none where there
    // is no window system to ask.
    virtual std::unique_ptr<SystemTrayWatch> watchSystemTray(std::function<void()> changed) = 0;
    // A new pane on the window system's server; none where it lacks what the pane needs.
    virtual std::unique_ptr<SharedMemoryPane> openSharedMemoryPane() = 0;
    // The history of the keyboard's mapping, on a connection of its own; none where there is no window
    // system to ask, or it cannot tell key presses.
    virtual std::unique_ptr<KeyMappingHistory> keyMappingHistory() { return nullptr; }
};

// The system the program's windows are on: the one installed (by the host's main, once its toolkit is up),
// else the null system. The installed one must outlive its installation.
OwnWindowSystem& ownWindowSystem();
void installOwnWindowSystem(OwnWindowSystem* system);

}  // namespace qv
