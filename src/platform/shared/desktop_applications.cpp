// The installed applications (.desktop files in the XDG application folders), their icons, and the
// launches waiting for a first window.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/shared/desktop_applications.h"
#include "platform/shared/desktop_entry.h"
#include "platform/shared/files.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/shared/text_encoding.h"
#include "platform/shared/xdg.h"

namespace qv {

namespace {

// How long a launched application has to show its first window.
constexpr double kLaunchTimeout = 20.0;
// Entries with every translation of their names run to tens of kilobytes.
constexpr std::uintmax_t kMaxDesktopEntryBytes = 1024 * 1024;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::filesystem::path> applicationDirectories() {
    std::vector<std::filesystem::path> dirs;
    if (const auto data = xdgBaseDirectory("XDG_DATA_HOME", ".local/share")) dirs.push_back(*data / "applications");
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string list = env && *env ? env : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir.front() == '/') dirs.push_back(std::filesystem::path(dir) / "applications");
    return dirs;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(const std::string& path, const std::string& text,
                                              const std::string& locale) {
    // The values come unescaped ("\\s" a space), as every reader of the format must take them; the Exec
    // line's own quoting applies after that.
    const std::map<std::string, std::string> keys = desktop_entry::readMainGroup(text);
    const auto value = [&keys](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    if (value("Type") != "Application" || value("NoDisplay") == "true" || value("Hidden") == "true")
        return std::nullopt;
    DesktopEntry e;
    e.path = path;
    e.id = std::filesystem::path(path).stem().string();
    e.name = desktop_entry::localizedValue(keys, "Name", locale);
    e.exec = value("Exec");
    e.icon = value("Icon");
    e.wmClass = value("StartupWMClass");
    if (e.exec.empty()) return std::nullopt;
    if (const auto arguments = desktop_entry::splitExecValue(e.exec)) {
        auto program = arguments->begin();
        if (program != arguments->end() && std::filesystem::path(*program).filename() == "env") {
            ++program;
            while (program != arguments->end() && program->find('=') != std::string::npos) ++program;
        }
        if (program != arguments->end()) e.program = std::filesystem::path(*program).filename().string();
    }
    return e;
}

std::optional<std::string> DesktopApplications::iconFile(const std::string& icon) {
    if (icon.empty()) return std::nullopt;
    if (!iconLookup_) iconLookup_.emplace(IconThemeLookup::forSession(iconTheme_));
    // The size the program's largest icons (the layout picker's, the settings' lists) show at on a dense display.
    return iconLookup_->find(icon, 64);
}

DesktopApplications::DesktopApplications(RunLoop& loop, FolderWatchCalls calls)
    : loop_(loop), calls_(std::move(calls)) {
    if (!calls_.addWatch)
        calls_.addWatch = [](int fd, const std::string& path, uint32_t mask) {
            return ::inotify_add_watch(fd, path.c_str(), mask);
        };
    if (!calls_.removeWatch) calls_.removeWatch = [](int fd, int wd) { return ::inotify_rm_watch(fd, wd); };
    if (!calls_.mayList)
        calls_.mayList = [](const std::string& path) { return ::access(path.c_str(), R_OK | X_OK) == 0; };
}

DesktopApplications::~DesktopApplications() {
    changesWatch_.reset();  // before the descriptor it watches is closed
    if (changes_ >= 0) ::close(changes_);
}

namespace {

// What changes an application folder's list of entries, an entry's or the folder's permissions, and the
// folder itself going or moving.
constexpr uint32_t kApplicationFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                              IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A folder above one not there yet or not readable: the next folder on the way made, its permissions
// changed, or this one going.
constexpr uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

void DesktopApplications::watchFolders() {
    watchTried_ = true;
    changes_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (changes_ < 0) {
        Logger("app").error("The application folders are not watched (%{public}s): they are looked at on each read",
                            std::string(std::strerror(errno)));
        return;
    }
    changesWatch_ = loop_.watchReadable(changes_, [this] { readFolderChanges(); });
    if (!changesWatch_) {
        ::close(changes_);
        changes_ = -1;
        return;
    }
    rewatchFolders();
}

void DesktopApplications::rewatchFolders() {
    for (const auto& [wd, folder] : watched_) calls_.removeWatch(changes_, wd);
    watched_.clear();
    std::set<std::string> unwatched;
    for (const std::filesystem::path& dir : applicationDirectories())
        if (!watchApplicationFolder(dir)) unwatched.insert(dir.string());
    noteUnwatched(std::move(unwatched));
}

bool DesktopApplications::watchApplicationFolder(const std::filesystem::path& dir) {
    const int wd = calls_.addWatch(changes_, dir.string(), kApplicationFolderEvents | IN_MASK_ADD);
    if (wd >= 0) {
        watched_[wd].applications = dir.string();
        return true;
    }
    int error = errno;
    // Not there yet (no one installed an application for the user so far), or not readable by this user:
    // the nearest folder above it that can be watched waits for the next one on the way to be made or to
    // have its permissions changed.
    std::filesystem::path child = dir;
    while ((error == ENOENT || error == ENOTDIR || error == EACCES) && child.has_parent_path() &&
           child.parent_path() != child) {
        const std::filesystem::path parent = child.parent_path();
        const int up = calls_.addWatch(changes_, parent.string(), kAncestorEvents | IN_MASK_ADD);
        if (up >= 0) {
            watched_[up].awaited.insert(child.filename().string());
            return true;
        }
        error = errno;
        child = parent;
    }
    if (unwatchedLogged_.insert(dir.string()).second)
        Logger("app").error(
            "The application folder %{public}s is not watched (%{public}s): it is read afresh on each "
            "look until a watch can be added",
            dir.string(), std::string(std::strerror(error)));
    return false;
}

void DesktopApplications::noteUnwatched(std::set<std::string> unwatched) {
    for (auto it = unwatchedLogged_.begin(); it != unwatchedLogged_.end();) {
        if (unwatched.count(*it)) {
            ++it;
            continue;
        }
        Logger("app").info("The application folder %{public}s is watched again", *it);
        it = unwatchedLogged_.erase(it);
    }
    unwatched_ = std::move(unwatched);
}

void DesktopApplications::readFolderChanges() {
    bool changed = false;
    bool foldersChanged = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(changes_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const std::string name = event.len ? std::string(buffer + at + sizeof(inotify_event)) : std::string();
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                changed = foldersChanged = true;
                continue;
            }
            const auto it = watched_.find(event.wd);
            if (it == watched_.end()) continue;  // a watch given up when the folders were watched anew
            const WatchedFolder& folder = it->second;
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                changed = foldersChanged = true;
                continue;
            }
            if (folder.awaited.count(name) && (event.mask & (IN_CREATE | IN_MOVED_TO | IN_ATTRIB))) {
                changed = foldersChanged = true;
                continue;
            }
            if (folder.applications.empty()) continue;
            if (name.empty() && (event.mask & IN_ATTRIB)) {
                // The folder's own permissions: its entries are listed again when this user's right to list
                // them came or went. (The watch itself outlives a chmod 000.)
                const auto listed = listable_.find(folder.applications);
                if (listed == listable_.end() || listed->second != mayList(folder.applications)) changed = true;
                continue;
            }
            if (!(event.mask & IN_ISDIR) && name.ends_with(".desktop")) changed = true;
        }
    }
    if (foldersChanged) rewatchFolders();
    if (!changed) return;
    desktopEntries_.reset();
    if (onChanged) onChanged();
}

bool DesktopApplications::mayList(const std::string& folder) const { return calls_.mayList(folder); }

std::vector<std::string> DesktopApplications::unwatchedStamp() const {
    const auto identity = [](const struct stat& st) {
        return std::to_string(st.st_ino) + ':' + std::to_string(st.st_mode) + ':' + std::to_string(st.st_size) + ':' +
               std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
               std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
    };
    std::vector<std::string> stamp;
    for (const std::filesystem::path& dir : applicationDirectories()) {
        const std::string folder = dir.string();
        if (changesWatch_ && !unwatched_.count(folder)) continue;
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            stamp.push_back(folder + ": none");
            continue;
        }
        const bool listable = mayList(folder);
        stamp.push_back(folder + ':' + identity(st) + (listable ? ":listable" : ":closed"));
        if (!listable) continue;
        // An entry edited in place changes its own times, not its folder's.
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
            if (f.path().extension() != ".desktop") continue;
            struct stat fs {};
            files.push_back(f.path().filename().string() + ':' +
                            (::stat(f.path().c_str(), &fs) == 0 ? identity(fs) : std::string("gone")));
        }
        std::sort(files.begin(), files.end());
        stamp.insert(stamp.end(), files.begin(), files.end());
    }
    return stamp;
}

const std::vector<DesktopEntry>& DesktopApplications::entries() {
    // Watched before the first read, so that no change after it goes unheard.
    if (!watchTried_) watchFolders();
    if (changesWatch_ && unwatched_.empty()) {
        if (desktopEntries_) return *desktopEntries_;
        return readEntries();
    }
    if (desktopEntries_ && desktopEntriesChecked_) return *desktopEntries_;
    desktopEntriesChecked_ = true;
    lifetime_.post(loop_, [this] { desktopEntriesChecked_ = false; });
    if (changesWatch_) {
        // Watches freed since: from now on the folder's changes are heard, and this read takes in what
        // changed before.
        std::set<std::string> still;
        for (const std::string& folder : unwatched_)
            if (!watchApplicationFolder(folder)) still.insert(folder);
        const bool nowWatched = still.size() < unwatched_.size();
        noteUnwatched(std::move(still));
        if (nowWatched) desktopEntries_.reset();
        if (unwatched_.empty()) {
            desktopEntriesStamp_.clear();
            return readEntries();
        }
    }
    // An application installed, removed or edited changes its folder's or its own times: the entries are
    // read again then, and only then.
    std::vector<std::string> stamp = unwatchedStamp();
    if (desktopEntries_ && stamp == desktopEntriesStamp_) return *desktopEntries_;
    desktopEntriesStamp_ = std::move(stamp);
    return readEntries();
}

std::optional<std::string> DesktopApplications::readEntryFile(const std::filesystem::path& file) {
    FileContents contents = readRegularFile(file, kMaxDesktopEntryBytes);
    const std::string path = file.string();
    if (contents.ok()) return std::move(contents.bytes);
    if (*contents.error == FileReadError::missing) return std::nullopt;
    // Said once, and again when the file changes: a pipe left in the folder is read past at every look.
    struct stat st {};
    const std::string stamp =
        std::string(describeFileReadError(*contents.error)) + ':' +
        (::stat(file.c_str(), &st) == 0
             ? std::to_string(st.st_ino) + ':' + std::to_string(st.st_mode) + ':' + std::to_string(st.st_size) + ':' +
                   std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ':' +
                   std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec)
             : std::string());
    const auto [it, fresh] = skipped_.try_emplace(path, stamp);
    if (fresh || it->second != stamp) {
        it->second = stamp;
        Logger("app").error("Skipped %{public}s: %{public}s", path, describeFileReadError(*contents.error));
    }
    skippedSeen_.insert(path);
    return std::nullopt;
}

const std::vector<DesktopEntry>& DesktopApplications::readEntries() {
    const std::vector<std::filesystem::path> dirs = applicationDirectories();
    desktopEntries_.emplace();
    listable_.clear();
    skippedSeen_.clear();
    std::set<std::string> seen;  // an earlier folder's file hides a later one of the same id
    for (const auto& dir : dirs) {
        const bool listable = mayList(dir.string());
        listable_[dir.string()] = listable;
        if (!listable) continue;
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
            if (f.path().extension() != ".desktop") continue;
            // Its path and name are the application's identity in stored workspaces: a file name that is
            // not UTF-8 could be neither stored nor found again.
            if (!isValidUtf8(f.path().string())) continue;
            const std::string id = f.path().stem().string();
            if (!seen.insert(id).second) continue;
            // Anyone may put a pipe or a device here: only a regular file is read, never waited on.
            const std::optional<std::string> text = readEntryFile(f.path());
            if (!text) continue;
            // Entries are UTF-8 by their format; a broken one keeps what it has with U+FFFD for the rest.
            if (auto e = parseDesktopEntry(f.path().string(), validUtf8(*text), locale_))
                desktopEntries_->push_back(std::move(*e));
        }
    }
    // A file skipped before and gone, or readable now, is said again should it turn bad once more.
    std::erase_if(skipped_, [this](const auto& entry) { return !skippedSeen_.count(entry.first); });
    return *desktopEntries_;
}

const DesktopEntry* DesktopApplications::entryFor(const ClientIdentity& client) {
    const auto byFileName = [this](std::string name) -> const DesktopEntry* {
        if (name.empty()) return nullptr;
        for (const DesktopEntry& e : entries())
            if (e.id == name) return &e;
        return nullptr;
    };
    // The application's own word for its entry: GTK's application id, KDE's desktop file.
    if (const DesktopEntry* e = byFileName(client.applicationId)) return e;
    std::string desktopFile = client.desktopFile;
    if (desktopFile.find('/') != std::string::npos || desktopFile.ends_with(".desktop"))
        desktopFile = std::filesystem::path(desktopFile).filename().string();
    if (desktopFile.ends_with(".desktop")) desktopFile.resize(desktopFile.size() - 8);
    if (const DesktopEntry* e = byFileName(desktopFile)) return e;

    if (client.className.empty() && client.instanceName.empty()) return nullptr;
    const std::string cls = lower(client.className), inst = lower(client.instanceName);
    const auto isClass = [&](const std::string& name) {
        const std::string l = lower(name);
        return !l.empty() && (l == cls || l == inst);
    };
    for (const DesktopEntry& e : entries())
        if (isClass(e.wmClass)) return &e;
    for (const DesktopEntry& e : entries()) {
        if (isClass(e.id)) return &e;
        const size_t dot = e.id.rfind('.');  // reverse-domain ids: "org.example.Editor"
        if (dot != std::string::npos && isClass(e.id.substr(dot + 1))) return &e;
    }
    for (const DesktopEntry& e : entries())
        if (isClass(e.program)) return &e;
    return nullptr;
}

const DesktopEntry* DesktopApplications::entryForIdentifier(const std::string& identifier) {
    if (identifier.empty()) return nullptr;
    for (const DesktopEntry& e : entries())
        if (e.identifier() == identifier) return &e;
    return entryFor({0, identifier, identifier, {}, {}});
}

void DesktopApplications::setLanguage(const std::string& languageCode) {
    std::string locale = desktop_entry::localeOfLanguage(languageCode);
    if (locale == locale_) return;
    locale_ = std::move(locale);
    desktopEntries_.reset();  // read again with the names of the new locale
}

void DesktopApplications::setIconTheme(std::string theme) {
    iconTheme_ = std::move(theme);
    iconLookup_.reset();
}

void DesktopApplications::awaitLaunch(int32_t pid, const DesktopEntry& entry, Workspace::OpenCompletion completion) {
    PendingLaunch launch;
    launch.pid = pid;
    launch.path = entry.path;
    launch.completion = std::move(completion);
    launch.deadline = loop_.mediaTime() + kLaunchTimeout;
    launches_.push_back(std::move(launch));
    lifetime_.postAfter(loop_, kLaunchTimeout + 0.1, [this] {
        if (onLaunchTimeout) onLaunchTimeout();
    });
}

void DesktopApplications::completeLaunches(const std::vector<ClientIdentity>& clients,
                                           const std::function<RunningApplication(int32_t pid)>& runningApp) {
    if (launches_.empty()) return;
    const double now = loop_.mediaTime();
    std::vector<PendingLaunch> still;
    for (PendingLaunch& l : launches_) {
        std::optional<int32_t> found;
        for (const ClientIdentity& info : clients) {
            const DesktopEntry* entry = l.pid && info.pid == l.pid ? nullptr : entryFor(info);
            if ((l.pid && info.pid == l.pid) || (entry && entry->path == l.path)) {
                found = info.pid;
                break;
            }
        }
        if (found) {
            auto completion = std::move(l.completion);
            const RunningApplication app = runningApp(*found);
            lifetime_.post(loop_, [completion, app] { completion(app, std::nullopt); });
        } else if (now > l.deadline) {
            auto completion = std::move(l.completion);
            lifetime_.post(loop_, [completion] {
                completion(std::nullopt, std::string("The application did not open a window."));
            });
        } else {
            still.push_back(std::move(l));
        }
    }
    launches_ = std::move(still);
}

}  // namespace qv
