#pragma once
// A desktop the program manages, behind one interface: the simulated desktop and X11 each hand the
// program's services their run loop, notification centres and window-control facilities.

namespace qv {

struct PlatformServices;

class DesktopBackend {
public:
    virtual ~DesktopBackend() = default;
    // Sets the run loop, the three notification centres, accessibility, the window server, screens,
    // workspace, the URL opener, event taps, monitors, hot keys and multitouch: every one of them. A
    // facility the desktop lacks is an object that says so when asked (a trackpad that never loads, a link
    // that cannot be opened), never a null.
    virtual void install(PlatformServices& services) = 0;
};

}  // namespace qv
