#include "platform/shared/single_instance.h"
#include "platform/shared/xdg.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

SingleInstanceLock::SingleInstanceLock(std::filesystem::path file) : file_(std::move(file)) {
    // A folder it makes is the user's alone, and a link in the lock's place is not followed: another user
    // could otherwise have the program create a file where they chose.
    if (file_.has_parent_path()) createFolderPrivately(file_.parent_path());
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return;
    }
    // flock locks belong to the open file description, so a second open of the same file conflicts even
    // inside one process, and a lock is never inherited across exec (O_CLOEXEC).
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        outcome_ = Outcome::acquired;
        return;
    }
    const int err = errno;
    if (err == EWOULDBLOCK) {
        outcome_ = Outcome::heldElsewhere;
    } else {
        error_ = std::strerror(err);
    }
    ::close(fd_);
    fd_ = -1;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path SingleInstanceLock::lockFileFor(const std::filesystem::path& defaultsFile) {
    auto lock = defaultsFile;
    lock += ".lock";
    return lock;
}

}  // namespace qv
