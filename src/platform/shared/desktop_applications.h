#pragma once
// The applications a freedesktop session has installed: .desktop files in the XDG application folders, read
// through the bounded file reader, their icons in the icon theme, and the launches that wait for their first
// window. It asks the display nothing: a backend tells it what its windows say of themselves.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/shared/icon_theme.h"
#include "platform/lifetime.h"
#include "platform/run_loop.h"
#include "platform/workspace.h"

namespace qv {

struct DesktopEntry {
    std::string path;
    std::string id;    // file name without ".desktop"
    std::string name;  // in the locale it was read for
    std::string exec;
    std::string icon;
    std::string wmClass;
    std::string program;  // the file name of the program Exec runs ("env" and its settings passed over)

    // The application's identity among running, installed, excluded and stored applications: the window
    // class it declares, else its file's name.
    const std::string& identifier() const { return wmClass.empty() ? id : wmClass; }
};

// Reads a .desktop file's [Desktop Entry] group, its name in `locale` ("de_DE", see
// desktop_entry::localizedValue); nothing when it is not an application to show.
std::optional<DesktopEntry> parseDesktopEntry(const std::string& path, const std::string& text,
                                              const std::string& locale = {});

// What the folder watch asks of the system, each call as Linux answers it; an empty one is the system's own.
// Tests stand in for them to run out of watches in one process (a small limit) and to meet folders as a user
// without privileges does while they run as root.
struct FolderWatchCalls {
    std::function<int(int descriptor, const std::string& path, uint32_t mask)> addWatch;  // inotify_add_watch
    std::function<int(int descriptor, int watch)> removeWatch;                            // inotify_rm_watch
    // Whether this user may list the folder's entries (access with R_OK | X_OK).
    std::function<bool(const std::string& path)> mayList;
};

class DesktopApplications {
public:
    explicit DesktopApplications(RunLoop& loop, FolderWatchCalls calls = {});
    ~DesktopApplications();
    DesktopApplications(const DesktopApplications&) = delete;
    DesktopApplications& operator=(const DesktopApplications&) = delete;

    // What a window says of the application it belongs to (under X: its WM_CLASS, _GTK_APPLICATION_ID and
    // _KDE_NET_WM_DESKTOP_FILE).
    struct ClientIdentity {
        int32_t pid = 0;
        std::string className;
        std::string instanceName;
        std::string applicationId;  // the toolkit's application id: its entry's file name
        std::string desktopFile;    // the same, perhaps with ".desktop" or a folder
    };

    // The installed applications, read again only when one of their folders changed or the language did.
    // The first read starts watching the folders (through the run loop, on Linux's inotify), so that a
    // change is heard when it happens, a change of a folder's permissions included. A folder that cannot be
    // watched (the user's watches used up) is said once in the log; each read then tries to watch it again
    // and, until that succeeds, compares its entries' own change times (an entry edited in place leaves its
    // folder's untouched). A file that is no entry to read (a pipe, too large, unreadable) is logged once,
    // and again only when it changes.
    const std::vector<DesktopEntry>& entries();
    // Runs once the folders read so far changed: an entry added, edited, renamed or removed, a folder made
    // or taken away. The next read of entries() sees the change.
    std::function<void()> onChanged;
    // The entry of a client: named by its application id or desktop file, else the one whose
    // StartupWMClass is its class (or instance), else the one whose file name or Exec's program is.
    const DesktopEntry* entryFor(const ClientIdentity& client);
    // The entry an application identifier (DesktopEntry::identifier, or a window class) stands for.
    const DesktopEntry* entryForIdentifier(const std::string& identifier);
    // The language of the applications' names: an interface language code ("de", "pt-BR").
    void setLanguage(const std::string& languageCode);
    // The image file of a .desktop file's icon, looked up in the icon theme.
    std::optional<std::string> iconFile(const std::string& icon);
    // The icon theme looked in first; hicolor until told.
    void setIconTheme(std::string theme);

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
        std::string path;  // the entry's
        int32_t pid = 0;
        Workspace::OpenCompletion completion;
        double deadline = 0;
    };

    // What one inotify watch stands for: an application folder, and/or the nearest existing folder above
    // application folders not there yet (or not readable), which awaits the child on their path.
    struct WatchedFolder {
        std::string applications;  // the application folder watched, empty for none
        std::set<std::string> awaited;
    };
    void watchFolders();
    void rewatchFolders();
    // Watches an application folder, or the nearest folder above it that awaits it; false (said once in
    // the log) when neither can be watched.
    bool watchApplicationFolder(const std::filesystem::path& dir);
    void noteUnwatched(std::set<std::string> unwatched);
    void readFolderChanges();
    const std::vector<DesktopEntry>& readEntries();
    bool mayList(const std::string& folder) const;
    // The identities and change times of the unwatched folders and of their entries.
    std::vector<std::string> unwatchedStamp() const;
    std::optional<std::string> readEntryFile(const std::filesystem::path& file);

    RunLoop& loop_;
    FolderWatchCalls calls_;
    int changes_ = -1;  // the inotify descriptor, non-blocking
    std::unique_ptr<ReadableWatch> changesWatch_;
    std::map<int, WatchedFolder> watched_;  // by watch descriptor
    // The application folders no watch hears (with the reason logged), and those already said in the log.
    std::set<std::string> unwatched_;
    std::set<std::string> unwatchedLogged_;
    std::map<std::string, bool> listable_;  // each application folder's readability at the last read
    // The files skipped, each with why and its identity and change times when it was logged; those
    // skipped at the read under way.
    std::map<std::string, std::string> skipped_;
    std::set<std::string> skippedSeen_;
    bool watchTried_ = false;
    std::optional<std::vector<DesktopEntry>> desktopEntries_;
    std::vector<std::string> desktopEntriesStamp_;  // unwatchedStamp() at the last read
    // The folders were looked at in this turn of the main queue: an action that names every running
    // application asks once, not once per window.
    bool desktopEntriesChecked_ = false;
    std::string locale_;  // the names' (desktop_entry::localeOfLanguage)
    std::string iconTheme_ = "hicolor";
    std::optional<IconThemeLookup> iconLookup_;
    std::vector<PendingLaunch> launches_;
    LifetimeScope lifetime_;
};

}  // namespace qv
