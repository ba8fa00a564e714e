#pragma once
// The program runs once per user, as it does on the real platform: two copies would both rewrite the
// same defaults file. The lock is an advisory lock on a file beside the defaults, held for the life of
// the process; the kernel drops it when the process ends, however it ends, so a crash leaves no stale
// lock behind.

#include <filesystem>
#include <string>

namespace qv {

class SingleInstanceLock {
public:
    enum class Outcome { acquired, heldElsewhere, failed };

    // Tries to take the lock on `file` (created, with its folder, when missing). Never blocks.
    explicit SingleInstanceLock(std::filesystem::path file);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    Outcome outcome() const { return outcome_; }
    bool acquired() const { return outcome_ == Outcome::acquired; }
    // Why the lock could not be taken or checked (outcome failed).
    const std::string& error() const { return error_; }
    const std::filesystem::path& file() const { return file_; }

    // The lock that guards the defaults file at `defaultsFile`.
    static std::filesystem::path lockFileFor(const std::filesystem::path& defaultsFile);

private:
    std::filesystem::path file_;
    int fd_ = -1;
    Outcome outcome_ = Outcome::failed;
    std::string error_;
};

}  // namespace qv
