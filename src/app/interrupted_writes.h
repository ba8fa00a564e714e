#pragma once
// What writers killed mid-write leave behind: temporaries of the defaults file beside it, and the
// temporary of a backup export wherever the user chose to save it. They are removed at start, and only by
// the copy of the program that holds the single-instance lock: another running copy's temporaries may be
// in the middle of their write.

#include <filesystem>
#include <vector>

namespace qv {

class SingleInstanceLock;
class UserDefaults;

namespace app {

// Returns the files removed; nothing is touched unless `lock` was acquired.
std::vector<std::filesystem::path> removeInterruptedWrites(const SingleInstanceLock& lock,
                                                           const std::filesystem::path& defaultsFile,
                                                           UserDefaults& defaults);

}  // namespace app
}  // namespace qv
