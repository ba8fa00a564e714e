#pragma once
// A time bound for work that may block for ever or never end (a read of a pipe with no writer, of a
// device without end): the work runs in a child process, and the test waits for it until a deadline. A
// child that has not ended by then is killed and the check fails, instead of the suite hanging or the
// machine's memory filling up. Work that ends in time can then be repeated in the test itself to check
// what it did. The limit is a last guard against a hang, not a measure of speed: give it far more than a busy
// machine needs (a minute), since the work either ends soon or never.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::testing {

inline ::testing::AssertionResult endsWithin(std::chrono::milliseconds limit, const std::function<void()>& work) {
    int ended[2];
    if (::pipe(ended) != 0) return ::testing::AssertionFailure() << "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "no child process";
    if (child == 0) {
        // The child holds the pipe's writing end until it exits, however it exits.
        ::close(ended[0]);
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(ended[1]);
    pollfd fd{ended[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int ready = 0;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ready = ::poll(&fd, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready >= 0 || errno != EINTR) break;
    }
    ::close(ended[0]);
    if (ready <= 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return ::testing::AssertionFailure() << "still running after " << limit.count() << " ms";
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "ended abnormally (status " << status << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace qv::testing
