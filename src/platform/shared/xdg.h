#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// What lstat (or stat, for a home reached through a link) says of a folder that might hold the user's files.
struct FolderFacts {
    bool directory = false;
    bool symlink = false;  // the name itself is a symbolic link
    unsigned owner = 0;
    unsigned mode = 0;  // the permission bits
};
// The facts of `path`; nothing when there is nothing there. `followLinks` as stat does, else as lstat.
std::optional<FolderFacts> folderFacts(const std::filesystem::path& path, bool followLinks);

// The places a user's own files could go when HOME does not say, with what the system says of each.
struct PrivatePlaceCandidates {
    unsigned user = 0;         // the effective user id
    std::string home;          // $HOME
    std::string passwordHome;  // the user's home in the password database
    std::optional<FolderFacts> passwordHomeFacts;
    std::string runtimeDirectory;             // $XDG_RUNTIME_DIR
    std::optional<FolderFacts> runtimeFacts;  // as lstat gives them
};

// The folder the user's own files live under: $HOME; else the password database's home when it is a folder
// the user owns; else $XDG_RUNTIME_DIR when it is a folder (not a link) the user owns and no one else may
// enter. Never a shared folder such as the temporary one: whoever made a folder there first would choose
// what the program reads, and a link planted there would redirect what it writes. Nothing when none fits.
std::optional<std::filesystem::path> choosePrivatePlace(const PrivatePlaceCandidates& candidates);

// The candidates as this process finds them.
PrivatePlaceCandidates privatePlaceCandidates();

// Whether $XDG_RUNTIME_DIR, as `candidates` found it, is an absolute path to a folder (not a link) the user owns
// and no one else may enter.
bool runtimeFolderIsPrivate(const PrivatePlaceCandidates& candidates);

// An XDG base directory: the variable's value when it is an absolute path (relative values are invalid
// and ignored), else "<private place>/<homeRelative>". Nothing when there is no private place, which the
// log says once.
std::optional<std::filesystem::path> xdgBaseDirectory(const char* variable, const std::filesystem::path& homeRelative);

// Creates `folder` (and what is missing above it) when it is missing, the folder itself 0700; one that stands
// is left as it is (it may be /tmp, or a link to a repository of dotfiles).
void createFolderPrivately(const std::filesystem::path& folder);
// A folder of the program's own for the user's files alone: made 0700, and an existing one narrowed to 0700.
// False, with the reason in `why`, when it is a link, no folder, or another user's: nothing may then be
// written there.
bool makePrivateFolder(const std::filesystem::path& folder, std::string& why);

}  // namespace qv
