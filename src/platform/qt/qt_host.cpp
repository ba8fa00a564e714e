/*
 * Gathers the services built around one main widget and lends them to the program's service table
 * as bare pointers, so the host must outlive their use.
 */
#include "platform/qt/qt_host.h"

#include "platform/environment.h"

namespace qv::qt {

QtHost::QtHost(QWidget* main, NotificationCenter& notifications)
    : cursors_(main), dialogs_(main), application_(main, &notifications) {
    // Asked at each call, so a later appearance change is picked up.
    dialogs_.colorScheme = [this] {
        return ColorScheme{appearance_.effectiveIsDark(), appearance_.increasedContrast()};
    };
}

QtHost::~QtHost() = default;

void QtHost::install(PlatformServices& services) {
    services.panels = &panels();
    services.statusBar = &statusBar();
    services.ownWindows = &ownWindows();
    services.appearance = &appearance_;
    services.application = &application_;
    services.dialogs = &dialogs_;
    services.cursors = &cursors_;
    services.clipboard = &clipboard_;
    // A null convention leaves the table's existing one in place.
    if (const KeyConvention* keys = keyConvention()) services.keyConvention = keys;
}

}  // namespace qv::qt
