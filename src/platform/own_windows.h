#pragma once
// How the window system treats the program's own windows, whichever host shows them (the desktop window
// on the simulated desktop, top-level windows on X11): which of the desktop's input is theirs, the
// program's local monitors ahead of them, a press that keeps its drags and release, stacking one of them
// below another program's window, and the modifier presses taken before the window under the pointer.
// Each host implements it and installs it with its services; the panels and the program reach it there,
// so no program's main wires any of it by hand.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/geometry.h"
#include "platform/input.h"

namespace qv {

class OwnWindowRouting {
public:
    virtual ~OwnWindowRouting() = default;

    // An event aimed at one of the program's windows (key downs and ups, modifier changes, mouse presses,
    // drags and releases, with `windowNumber` set) passes the program's local monitors, newest first;
    // true when they consumed it and the window must not see it.
    virtual bool deliverToOwnWindow(Event& event) = 0;
    // Which of the desktop's input belongs to the program's windows, as their host knows it: a key while one
    // of them holds the keyboard, a mouse event over one that takes the mouse, and the drags and release
    // of a press that began on one (captured by it). The global monitors, which watch other programs, never
    // see such input. Null: the host is gone.
    virtual void setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) = 0;
    // Stacks one of the program's windows (`own`) just below another program's window; with no other
    // window (0), above every window again.
    virtual void orderBelow(uint32_t own, uint32_t other) = 0;
    // Tells `uncover`, from now until the program's window `own` leaves the screen, where windows of other
    // programs lie over its frame that never take the keyboard (an on-screen keyboard's): their frames, in
    // the screen's device pixels (top-left origin), at once and again as they come, move and go (none: an
    // empty list). Never called where the window system has no such windows.
    virtual void watchWindowsWithoutKeyboardOver(uint32_t own, std::function<void(const std::vector<Rect>&)> uncover) {
        (void)own;
        (void)uncover;
    }
    // Tells `uncover`, while the program's window `own` lies below another program's window (orderBelow), where
    // the windows the window system stacks over that window lie: their frames in the screen's device pixels
    // (top-left origin), at once and again as they come, move, restack and go; an empty list while `own` lies
    // above every window. A compositing manager may draw windows it does not manage over every window it does,
    // whatever the server's order: `own` leaves those parts out, and shows under them as it is stacked. Never
    // called where the window system draws windows in the order it stacks them.
    virtual void watchWindowsOverOrderedBelow(uint32_t own, std::function<void(const std::vector<Rect>&)> uncover) {
        (void)own;
        (void)uncover;
    }
    // Tells `moved`, from once the window system has the program's window `own` on the screen until it takes
    // it off, where the window shows: the window's own rectangle (inside any frame a window manager puts
    // around it) in the screen's device pixels (top-left origin), as it first shows and again each time it
    // moves or changes size, whether the program asked for that or the window manager did it on its own (a
    // user dragging it, the manager's keys, a pager, a window kept on a monitor). Never called where the
    // program's windows show where the program puts them.
    // Tells `placeAgain`, over the same time, when a window manager may have moved the window for reasons of
    // its own rather than a user's, which leave the program's place for it as it was: as a manager that starts
    // or takes the display over from another frames it (where the last one left it, or where its own
    // placement puts it), and as the screens' work area changes (a manager moves windows by the change as a
    // band at an edge comes or goes). The program asks for its place again then.
    virtual void followShownFrame(uint32_t own, std::function<void(const Rect&)> moved,
                                  std::function<void()> placeAgain) {
        (void)own;
        (void)moved;
        (void)placeAgain;
    }
    // The modifier sets (event flags) whose presses the program takes before the window under the
    // pointer sees them: the move and resize gestures' and the picker's.
    virtual void setPointerGrabModifiers(std::vector<uint64_t> flagSets) = 0;

    // A rectangle of the program's coordinates (the displays' points, top-left origin, y down, as
    // accessibility counts them) in the screen's device pixels, in fractions of a pixel, and back. Where the
    // window system counts pixels and the program points (a scaled X11 desktop), the host of the program's
    // windows places them, and tells where they are, through these; elsewhere the numbers stay as they are.
    virtual Rect devicePixelsOf(const Rect& points) const { return points; }
    virtual Rect pointsOf(const Rect& devicePixels) const { return devicePixels; }
    // Each display's scale (device pixels per point) by its device pixels, as the host's toolkit scales its
    // own windows there; asked again whenever it is set anew (the toolkit's displays changed). Unset: 1.
    virtual void setDisplayScale(std::function<double(const Rect& devicePixels)> scaleOf) { (void)scaleOf; }
};

}  // namespace qv
