// The installed applications (.desktop files in the XDG application folders), their icons, and the
// launches waiting for a first window.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/desktop_applications.h"
#include "platform/desktop_entry.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/text_encoding.h"
#include "platform/xdg.h"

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
    dirs.push_back(xdgBaseDirectory("XDG_DATA_HOME", ".local/share") / "applications");
    const char* env = std::getenv("XDG_DATA_DIRS");
    std::string list = env && *env ? env : "/usr/local/share:/usr/share";
    std::stringstream in(list);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty() && dir.front() == '/') dirs.push_back(std::filesystem::path(dir) / "applications");
    return dirs;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(const std::string& path, const std::string& text, const std::string& locale) {
    // The values come unescaped ("\\s" a space), as every reader of the format must take them; the Exec
    // line's own quoting applies after that.
    const std::map<std::string, std::string> keys = desktop_entry::readMainGroup(text);
    const auto value = [&keys](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    if (value("Type") != "Application" || value("NoDisplay") == "true" || value("Hidden") == "true") return std::nullopt;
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

std::string execCommand(const std::string& exec) {
    std::string out;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '%' && i + 1 < exec.size()) {
            if (exec[i + 1] == '%') out += '%';
            ++i;  // field codes (%f, %U, %i…) take no value when nothing is opened
            continue;
        }
        out += exec[i];
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::optional<std::string> DesktopApplications::iconFile(const std::string& icon) {
    if (icon.empty()) return std::nullopt;
    if (!iconLookup_) iconLookup_.emplace(IconThemeLookup::forSession(iconTheme_));
    // The size the program's largest icons (the layout picker's, the settings' lists) show at on a dense display.
    return iconLookup_->find(icon, 64);
}

const std::vector<DesktopEntry>& DesktopApplications::entries() {
    if (desktopEntries_ && desktopEntriesChecked_) return *desktopEntries_;
    desktopEntriesChecked_ = true;
    lifetime_.post(loop_, [this] { desktopEntriesChecked_ = false; });
    // An application installed or removed changes its folder: the entries are read again then, and only then.
    const std::vector<std::filesystem::path> dirs = applicationDirectories();
    std::vector<std::string> stamp;
    for (const auto& dir : dirs) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0) {
            stamp.emplace_back();
            continue;
        }
        stamp.push_back(dir.string() + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                        std::to_string(st.st_mtim.tv_nsec));
    }
    if (desktopEntries_ && stamp == desktopEntriesStamp_) return *desktopEntries_;
    desktopEntriesStamp_ = std::move(stamp);
    desktopEntries_.emplace();
    std::set<std::string> seen;  // an earlier folder's file hides a later one of the same id
    for (const auto& dir : dirs) {
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(dir, ec)) {
            if (f.path().extension() != ".desktop") continue;
            // Its path and name are the application's identity in stored workspaces: a file name that is
            // not UTF-8 could be neither stored nor found again.
            if (!isValidUtf8(f.path().string())) continue;
            const std::string id = f.path().stem().string();
            if (!seen.insert(id).second) continue;
            // Anyone may put a pipe or a device here: only a regular file is read, never waited on.
            const std::optional<std::string> text = readFileFromOutside(f.path(), kMaxDesktopEntryBytes, "app");
            if (!text) continue;
            // Entries are UTF-8 by their format; a broken one keeps what it has with U+FFFD for the rest.
            if (auto e = parseDesktopEntry(f.path().string(), validUtf8(*text), locale_))
                desktopEntries_->push_back(std::move(*e));
        }
    }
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
            lifetime_.post(loop_, [completion] { completion(std::nullopt, std::string("The application did not open a window.")); });
        } else {
            still.push_back(std::move(l));
        }
    }
    launches_ = std::move(still);
}

}  // namespace qv
