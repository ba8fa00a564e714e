#pragma once
// The base of both hosts of the program's own windows (the simulated desktop's window in platform/sim/host,
// the top-level windows of a real desktop in platform/x11/host): the toolkit's services that go with them,
// and their one way of setting them on the program's services.

#include "platform/qt/qt_services.h"

class QWidget;

namespace qv {
class KeyConvention;
class NotificationCenter;
class OwnWindowRouting;
class PanelFactory;
class StatusBar;
struct PlatformServices;
}  // namespace qv

namespace qv::qt {

// Where the program's own windows show, and the toolkit's services that go with them: the appearance,
// the cursors, alerts and file panels, the clipboard and the program's application object. Each host
// supplies the panels, the status item, where alerts appear, which window takes the keyboard, and the
// routing of the desktop's input to the program's windows.
class QtHost {
public:
    virtual ~QtHost();
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    virtual PanelFactory& panels() = 0;
    virtual StatusBar& statusBar() = 0;
    virtual OwnWindowRouting& ownWindows() = 0;
    QtDialogs& dialogs() { return dialogs_; }
    // How a real desktop's keys are written, which the host knows; none where the desktop is simulated
    // and keeps its own.
    virtual const KeyConvention* keyConvention() const { return nullptr; }
    // Sets the host's services: the panels, the status bar, the own-window routing, the appearance, the
    // application, the dialogs, the cursors and the clipboard (the toolkit's, the system's own), and the
    // desktop's key convention where the host has one.
    void install(PlatformServices& services);

protected:
    // `main`: the window the cursors, dialogs and application belong to; none where the program's windows
    // are top-level windows. Key-window changes are posted on `notifications`.
    QtHost(QWidget* main, NotificationCenter& notifications);

    QtAppearance appearance_;
    QtCursors cursors_;
    QtDialogs dialogs_;
    QtClipboard clipboard_;
    QtApplication application_;
};

}  // namespace qv::qt
