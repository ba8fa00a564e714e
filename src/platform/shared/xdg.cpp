/*
 * Decides where a user's own files may live and makes the folders for them. A base directory comes
 * straight from its variable when that is absolute; otherwise the environment and password
 * database are read into one struct of candidates, and the choice is made from that struct alone.
 * Making folders is a separate step: one function leaves a standing folder alone, the other checks
 * its owner and narrows it.
 */
#include "platform/shared/xdg.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace qv {

// Any failure of the call gives nothing, not just a missing path. A dangling link has facts under
// lstat but none under stat.
std::optional<FolderFacts> folderFacts(const std::filesystem::path& path, bool followLinks) {
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return std::nullopt;
    FolderFacts facts;
    facts.directory = S_ISDIR(info.st_mode);
    facts.symlink = S_ISLNK(info.st_mode);
    facts.owner = static_cast<unsigned>(info.st_uid);
    facts.mode = static_cast<unsigned>(info.st_mode & 07777);
    return facts;
}

std::optional<std::filesystem::path> choosePrivatePlace(const PrivatePlaceCandidates& c) {
    // An empty HOME counts as unset; any other value wins before the facts of the other two places
    // are looked at.
    if (!c.home.empty()) return c.home;
    const auto owned = [&c](const std::optional<FolderFacts>& f) { return f && f->directory && f->owner == c.user; };
    if (!c.passwordHome.empty() && c.passwordHome.front() == '/' && owned(c.passwordHomeFacts)) return c.passwordHome;
    if (runtimeFolderIsPrivate(c)) return c.runtimeDirectory;
    return std::nullopt;
}

bool runtimeFolderIsPrivate(const PrivatePlaceCandidates& c) {
    const auto& f = c.runtimeFacts;
    // The mask picks the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    return !c.runtimeDirectory.empty() && c.runtimeDirectory.front() == '/' && f && f->directory && !f->symlink &&
           f->owner == c.user && (f->mode & 077) == 0;
}

PrivatePlaceCandidates privatePlaceCandidates() {
    PrivatePlaceCandidates c;
    c.user = static_cast<unsigned>(::geteuid());
    if (const char* home = std::getenv("HOME")) c.home = home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    // ERANGE means the entry did not fit. From 16384 bytes the buffer doubles at most six times,
    // to 1 MiB, and then the lookup gives up with `found` null.
    while (::getpwuid_r(static_cast<uid_t>(c.user), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir) {
        // The entry's strings point into `buffer`, so the path is copied out before that goes.
        c.passwordHome = found->pw_dir;
        // A home may be reached through a link (/home on another disk): what counts is the folder it leads to.
        c.passwordHomeFacts = folderFacts(c.passwordHome, true);
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        c.runtimeDirectory = runtime;
        c.runtimeFacts = folderFacts(c.runtimeDirectory, false);
    }
    return c;
}

std::optional<std::filesystem::path> xdgBaseDirectory(const char* variable, const std::filesystem::path& homeRelative) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    if (const auto place = choosePrivatePlace(privatePlaceCandidates())) return *place / homeRelative;
    static std::atomic<bool> said{false};
    // The exchange hands back the old value, so a single caller logs even when several threads get
    // here together.
    if (!said.exchange(true))
        Logger("app").error(
            "HOME is unset, and neither the password database's home nor XDG_RUNTIME_DIR is a folder of this "
            "user's own: the settings, the crash reports and the login item are kept nowhere on disk, and only "
            "the system's applications and icons are read");
    return std::nullopt;
}

void createFolderPrivately(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::exists(folder, ec)) return;
    // Missing parents get the default mode under the umask; 0700 is for the last folder alone.
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
}

bool makePrivateFolder(const std::filesystem::path& folder, std::string& why) {
    std::error_code ec;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
    // EEXIST also covers a file or a link of that name, which the open below turns down.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    // Judged and narrowed through one descriptor of the folder itself: a link put in its place is never
    // followed, and nothing can be swapped in between the look and the change.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) why = std::strerror(errno);
    else if (info.st_uid != ::geteuid()) {
        // Checked before the mode is changed, since a privileged process could otherwise alter
        // another user's folder.
        why = "the folder belongs to another user";
        ok = false;
    } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace qv
