#pragma once
// Files the program reads and replaces. Reading: a named pipe in a file's place would hold the read until
// some writer came, and a device such as /dev/zero never ends, so only a regular file (links followed) no
// larger than a bound is read, and opening it never waits. Replacing: the bytes go to a temporary file
// beside the target, which a rename then puts in its place; a writer killed in between leaves that
// temporary behind, named so that the next start can tell it from anything else in the folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Far above anything the program writes (a defaults file or a backup of thousands of workspaces is a few
// megabytes), far below what would exhaust the memory.
inline constexpr std::uintmax_t kMaxReadFileBytes = 64ull * 1024 * 1024;

enum class FileReadError {
    missing,     // nothing at the path, or a link to nothing
    notRegular,  // a folder, pipe, socket or device
    tooLarge,    // more bytes than the bound
    unreadable,  // no permission, or the read failed
};

struct FileContents {
    std::string bytes;
    std::optional<FileReadError> error;
    bool ok() const { return !error; }
};

FileContents readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMaxReadFileBytes);

// Why a read was refused, for a log line: "no such file", "not a regular file", "too large", "unreadable".
const char* describeFileReadError(FileReadError error);

// A file other programs or the user put in place (a desktop entry, an icon theme's index, the autostart
// entry), read as readRegularFile reads: a missing one is nothing, and anything else refused is nothing
// with one error line in the log's `category` naming the file and why.
std::optional<std::string> readFileFromOutside(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                               const char* category);

// Writes the whole of `bytes` to a fresh temporary file beside `target` ("<name>.tmp-" and six random
// characters), flushed to the disk, then renames it over `target`. Two writers never share a temporary,
// and a crash never leaves a half-written target. `onTemporary` hears the temporary's path before anything
// is written to it. False, with no temporary left, when any step fails.
bool replaceFileDurably(const std::filesystem::path& target, std::string_view bytes,
                        const std::function<void(const std::filesystem::path&)>& onTemporary = {});

// The calls replaceFileDurably makes to put the bytes on the disk and the file in its place. A test swaps
// them to see the order they come in (the bytes must be on the disk before the rename makes them the
// file: otherwise a power cut may leave an empty file where the old one was).
struct DurableWriteCalls {
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};
DurableWriteCalls& durableWriteCalls();

// The file that `candidate` would have replaced, when it is named as replaceFileDurably names its
// temporaries; nothing otherwise.
std::optional<std::filesystem::path> targetOfTemporary(const std::filesystem::path& candidate);

// Removes the temporaries of `target` that writers killed mid-write left beside it, and returns them. Only
// for a process that knows no other writer of `target` runs: another's temporary may be mid-write.
std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& target);

}  // namespace qv
