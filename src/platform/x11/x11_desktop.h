#pragma once
// The real desktop: the platform interfaces over an X11 session with an EWMH window manager. The window
// manager's clients are the applications' windows (their outer frames, decorations included, are the
// accessibility position and size), RandR outputs and the work area are the screens, XInput 2 raw events
// and passive grabs the event tap, key grabs the hot keys, and .desktop files the installed applications.
//
// Everything runs on the main thread. The connection's file descriptor is watched by the host, which calls
// dispatch() when it is readable; replies that arrive with events queued behind them post a dispatch of
// their own, so no event waits for the next byte on the socket.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_backend.h"
#include "platform/desktop_color_scheme.h"
#include "platform/geometry.h"
#include "platform/input.h"
#include "platform/notification_center.h"
#include "platform/own_windows.h"
#include "platform/workspace.h"

namespace qv {
class RunLoop;
class Screens;
struct PlatformServices;
}  // namespace qv

namespace qv::x11 {

struct X11State;

// How long X11Desktop::open waits for a window manager that has not yet named itself; `waiting` is told
// once when the wait begins.
struct ManagerWait {
    double seconds = 0;
    std::function<void()> waiting;
};

class X11Desktop final : public DesktopBackend, public DesktopConnection, public OwnWindowRouting {
public:
    // Opens the display named by `display` (nullptr: $DISPLAY). Nullptr with a one-line reason when there
    // is no display, or when no EWMH window manager manages it by the end of `managerWait`.
    static std::unique_ptr<X11Desktop> open(RunLoop& runLoop, NotificationCenter& center, std::string& error,
                                            const char* display = nullptr, const ManagerWait& managerWait = {});
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // install() sets the run loop, the centres (no other program posts to the distributed one here),
    // accessibility, window server, screens, workspace, event taps, monitors, hot keys, the own-window
    // routing, and the facilities X11 lacks: multitouch, which never loads, and a URL opener that opens
    // nothing.
    const Screens& screens() const;

    int fileDescriptor() const override;
    // Handles every event the server has sent.
    void dispatch() override;
    // Told when the socket is to be watched for dispatch() and when not: during a drag reading pauses
    // between frames (X11Connection::pauseReading). Unset, the socket is always watched.
    void setSocketWatch(std::function<void(bool watched)> watch) override;
    // Waits for the server to answer a request, then handles every event it sent before the answer: all
    // the server did for any client before now has been seen.
    void sync();
    // How many requests the program has sent the server so far (those of this call and of sync() left
    // out), to tell what an action costs: every request that waits for a reply is a round trip.
    uint64_t requestCount();
    // How many requests of the kinds an action is held to the program has sent so far: pointer queries,
    // frame writes, and reads of clients' size hints (WM_NORMAL_HINTS).
    struct RequestKinds {
        uint64_t pointerQueries = 0;
        uint64_t frameWrites = 0;
        uint64_t sizeHintReads = 0;
    };
    RequestKinds requestKinds() const;

    // The program's own windows (OwnWindowRouting, installed as the services' `ownWindows`). The pointer
    // grab takes the left and right presses with those modifiers while an enabled tap exists.
    void setPointerGrabModifiers(std::vector<uint64_t> flagSets) override;

    // The program's own windows are the host's (Qt's): it hands their input in here, and says which input is
    // theirs. `deliverToOwnWindow` takes an event aimed at one of them (key downs and ups, modifier changes,
    // mouse presses and releases, with `windowNumber` set) and runs the program's local monitors, newest
    // first, after the hot keys; whether the event was consumed, when it must not reach the window. Events
    // that `isOwnWindowEvent` claims reach the taps but not the global monitors, which watch other programs.
    bool deliverToOwnWindow(Event& event) override;
    void setOwnWindowEventTest(std::function<bool(const Event&)> isOwnWindowEvent) override;
    // Stacks one of the program's windows (`own`) just below another program's window, as the platform's
    // ordering request for the program's own windows asks; with no other window (0), above every window.
    void orderBelow(uint32_t own, uint32_t other) override;
    void watchWindowsWithoutKeyboardOver(uint32_t own, std::function<void(const std::vector<Rect>&)> uncover) override;
    void watchWindowsOverOrderedBelow(uint32_t own, std::function<void(const std::vector<Rect>&)> uncover) override;
    void followShownFrame(uint32_t own, std::function<void(const Rect&)> moved,
                          std::function<void()> placeAgain) override;
    // Everything the desktop tells the program counts the displays' points (each display's device pixels over
    // its scale); the server, and the host's windows, count device pixels.
    Rect devicePixelsOf(const Rect& points) const override;
    Rect pointsOf(const Rect& devicePixels) const override;
    // Reads the displays again at the scales given, and tells the program if that changed them.
    void setDisplayScale(std::function<double(const Rect& devicePixels)> scaleOf) override;

    // Told when a hot key cannot be registered because another program holds the shortcut; the text names
    // it ("Ctrl+Alt+Left").
    std::function<void(const std::string& shortcut)> onHotKeyTaken;

    // Whether the desktop's theme is dark, as its settings daemon names the theme (XSETTINGS' Net/ThemeName);
    // told as the daemon changes it, or another takes its place.
    DesktopColorScheme& themeColorScheme();
    // The centre system-wide changes are posted on (the appearance's, the keyboard layout's).
    NotificationCenter& distributedNotifications() { return distributed_; }

    // The icon theme the applications' icons are looked up in first (the desktop's, as the toolkit reads
    // it); hicolor until told.
    void setIconTheme(std::string theme);

protected:
    DesktopFacilities facilities() override;
    void installOwn(PlatformServices& services) override;

private:
    explicit X11Desktop(std::unique_ptr<X11State> state);
    std::unique_ptr<X11State> s_;
    NotificationCenter distributed_;
    UnavailableUrlOpener urlOpener_;
};

}  // namespace qv::x11
