/*
 * Reads files within strict limits and replaces them in one step. Reading opens first and then
 * judges the open descriptor, returning either the bytes or a reason for refusal. Replacing fills
 * a temporary beside the target, flushes it and renames it over the target. The two constants for
 * the temporary's name are shared by the writer and by the clean-up, which recognises leftovers by
 * that name alone, so both must change together.
 */
#include "platform/shared/files.h"

#include "platform/log.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// Closes the descriptor on each return path of the reader. Copying is forbidden because a second
// owner would close the same number again, perhaps after it had been reused for another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

FileContents readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    FileContents out;
    // Without O_NONBLOCK, opening a pipe for reading waits for a writer; with it the open returns at once
    // and the type check below refuses the pipe.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // ENOTDIR means that a parent in the path is not a folder, so nothing can exist there and
        // it counts as missing.
        out.error = errno == ENOENT || errno == ENOTDIR ? FileReadError::missing : FileReadError::unreadable;
        return out;
    }
    struct stat info {};
    // Asking the descriptor rather than the path means that the file checked is the file read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) {
        out.error = FileReadError::unreadable;
        return out;
    }
    if (!S_ISREG(info.st_mode)) {
        out.error = FileReadError::notRegular;
        return out;
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one. A file
    // of exactly maxBytes is accepted.
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        out.error = FileReadError::tooLarge;
        return out;
    }
    // The file may grow while it is read: one byte past the bound is enough to refuse it.
    out.bytes.reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) {
            out.bytes.clear();
            out.error = FileReadError::unreadable;
            return out;
        }
        if (n == 0) break;
        // With a bound of 10 and 8 bytes held, a chunk of 2 is taken and a chunk of 3 refuses the
        // file. The partial bytes are dropped, so an error comes with empty contents.
        if (out.bytes.size() + static_cast<size_t>(n) > maxBytes) {
            out.bytes.clear();
            out.bytes.shrink_to_fit();
            out.error = FileReadError::tooLarge;
            return out;
        }
        out.bytes.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

const char* describeFileReadError(FileReadError error) {
    switch (error) {
        case FileReadError::missing: return "no such file";
        case FileReadError::notRegular: return "not a regular file";
        case FileReadError::tooLarge: return "too large";
        case FileReadError::unreadable: return "unreadable";
    }
    // Reached only for a value outside the enumeration.
    return "unreadable";
}

std::optional<std::string> readFileFromOutside(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                               const char* category) {
    FileContents file = readRegularFile(path, maxBytes);
    if (file.ok()) return std::move(file.bytes);
    if (*file.error != FileReadError::missing)
        Logger(category).error("Skipped %{public}s: %{public}s", path.string(), describeFileReadError(*file.error));
    return std::nullopt;
}

namespace {
constexpr std::string_view kTemporaryInfix = ".tmp-";
constexpr size_t kTemporaryRandomLength = 6;  // mkstemp's XXXXXX
}  // namespace

// Returns a reference to one static table for the whole process, so a swapped call stays in force
// until it is put back.
DurableWriteCalls& durableWriteCalls() {
    static DurableWriteCalls calls{::fsync, ::rename};
    return calls;
}

bool replaceFileDurably(const std::filesystem::path& target, std::string_view bytes,
                        const std::function<void(const std::filesystem::path&)>& onTemporary) {
    // For "state.json" the pattern is "state.json.tmp-XXXXXX", and mkstemp writes the name it
    // chose over the X's in this string. The temporary shares the target's folder because rename
    // cannot cross file systems.
    std::string pattern = (target.parent_path() / (target.filename().string() + std::string(kTemporaryInfix) +
                                                   std::string(kTemporaryRandomLength, 'X')))
                              .string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    if (onTemporary) onTemporary(pattern);
    bool ok = true;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
        } else {
            // A write may take only part of the bytes, so the loop goes on from where it stopped.
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    ok = ok && durableWriteCalls().fsync(fd) == 0;
    // The close stands left of the && so that it runs even after a failed write or flush; the
    // other way round the descriptor would leak. A failed close also prevents the rename.
    ok = (::close(fd) == 0) && ok;
    std::error_code ec;
    ok = ok && durableWriteCalls().rename(pattern.c_str(), target.c_str()) == 0;
    // The error code overload keeps a failed removal from throwing; the result is false either
    // way.
    if (!ok) std::filesystem::remove(pattern, ec);
    return ok;
}

std::optional<std::filesystem::path> targetOfTemporary(const std::filesystem::path& candidate) {
    const std::string name = candidate.filename().string();
    const size_t suffix = kTemporaryInfix.size() + kTemporaryRandomLength;
    // The suffix is 5 + 6 = 11 characters, so "a.json.tmp-Ab12xZ" gives "a.json". A name of 11
    // characters or fewer is refused, as no target name would be left.
    if (name.size() <= suffix || name.compare(name.size() - suffix, kTemporaryInfix.size(), kTemporaryInfix) != 0)
        return std::nullopt;
    for (size_t i = name.size() - kTemporaryRandomLength; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return std::nullopt;
    return candidate.parent_path() / name.substr(0, name.size() - suffix);
}

std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> removed;
    std::error_code ec;
    // A bare file name has no parent, and an empty path cannot be listed. Candidates then start
    // with "./", which is why they are compared with folder / filename and not with target itself.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& candidate = it->path();
        // is_regular_file follows links, so a link to a regular file passes it and needs the
        // separate is_symlink test.
        std::error_code typeError;
        // Only files: a folder or link of that name is not one of ours.
        if (targetOfTemporary(candidate) != folder / target.filename() || !it->is_regular_file(typeError) ||
            it->is_symlink(typeError))
            continue;
        std::error_code removeError;
        // A file that is already gone or cannot be removed is left out of the result, and the scan
        // continues.
        if (std::filesystem::remove(candidate, removeError)) removed.push_back(candidate);
    }
    return removed;
}

}  // namespace qv
