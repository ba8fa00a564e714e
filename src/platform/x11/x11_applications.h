#pragma once
// The X11 backend's applications: the installed ones (.desktop files in the XDG application folders, read
// through the bounded file reader), their icons in the icon theme, and the launches that wait for their
// first window. Private to src/platform/x11.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/lifetime.h"
#include "platform/workspace.h"
#include "platform/x11/icon_theme.h"

namespace qv {
class RunLoop;
}

namespace qv::x11 {

struct DesktopEntry {
    std::string path;
    std::string id;  // file name without ".desktop"
    std::string name;
    std::string exec;
    std::string icon;
    std::string wmClass;
};

// Reads a .desktop file's [Desktop Entry] group; nothing when it is not an application to show.
std::optional<DesktopEntry> parseDesktopEntry(const std::string& path, const std::string& text);
// The command line of an Exec value with its field codes removed.
std::string execCommand(const std::string& exec);

class X11Applications {
public:
    explicit X11Applications(RunLoop& loop) : loop_(loop) {}
    X11Applications(const X11Applications&) = delete;
    X11Applications& operator=(const X11Applications&) = delete;

    // The installed applications, read again only when one of their folders changed.
    const std::vector<DesktopEntry>& entries();
    // The entry of a client's WM_CLASS (class or instance): by its StartupWMClass, else by its file's name.
    const DesktopEntry* entryForClass(const std::string& wmClass, const std::string& instance);
    // The image file of a .desktop file's icon, looked up in the icon theme.
    std::optional<std::string> iconFile(const std::string& icon);
    // The icon theme looked in first; hicolor until told.
    void setIconTheme(std::string theme);

    // A client as a launch recognises its first window.
    struct ClientIdentity {
        int32_t pid = 0;
        std::string className;
        std::string instanceName;
    };
    // Waits for the first window of a process started for `entry`, then completes; fails after a while.
    void awaitLaunch(int32_t pid, const DesktopEntry& entry, Workspace::OpenCompletion completion);
    bool awaitsLaunches() const { return !launches_.empty(); }
    // Completes the launches whose window is among `clients` (front to back), and fails those out of time.
    void completeLaunches(const std::vector<ClientIdentity>& clients,
                          const std::function<RunningApplication(int32_t pid)>& runningApp);
    // Asks for the clients when a launch's time is up.
    std::function<void()> onLaunchTimeout;

private:
    struct PendingLaunch {
        std::string wmClass;
        int32_t pid = 0;
        Workspace::OpenCompletion completion;
        double deadline = 0;
    };

    RunLoop& loop_;
    std::optional<std::vector<DesktopEntry>> desktopEntries_;
    std::vector<std::string> desktopEntriesStamp_;  // the application folders' identities and change times
    // The folders were looked at in this turn of the main queue: an action that names every running
    // application asks once, not once per window.
    bool desktopEntriesChecked_ = false;
    std::string iconTheme_ = "hicolor";
    std::optional<IconThemeLookup> iconLookup_;
    std::vector<PendingLaunch> launches_;
    LifetimeScope lifetime_;
};

}  // namespace qv::x11
