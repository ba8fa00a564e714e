#pragma once
// Crash reporting that never leaves the machine: while started, every captured event that passes the
// options' before-send filter becomes one JSON file in a local folder. The configured endpoint is only
// written into each report's metadata, so a report can later be matched with the service it was meant
// for; nothing is sent anywhere.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/services.h"

namespace qv {

class LocalCrashReporter final : public CrashReporter {
public:
    // `clock` gives seconds since 2001-01-01 (the report's timestamp); the system clock by default.
    explicit LocalCrashReporter(std::filesystem::path folder = defaultFolder(), std::function<double()> clock = {});
    ~LocalCrashReporter() override;
    LocalCrashReporter(const LocalCrashReporter&) = delete;
    LocalCrashReporter& operator=(const LocalCrashReporter&) = delete;

    // Starting again replaces the options. Starting installs the terminate handler (below).
    void start(const CrashReporterOptions& options) override;
    void close() override;
    bool isEnabled() const override { return started_; }
    // Stored at level "info"; ignored while not started.
    void captureMessage(const std::string& message) override;
    // The general form: `event` passes through the before-send filter first.
    void capture(CrashEvent event);

    // Makes an uncaught exception (std::terminate) leave a "fatal" report before the process ends, while
    // started. Installed by the first start; a reporter never started touches nothing global. Undone on
    // destruction.
    void installTerminateHandler();

    const std::filesystem::path& folder() const { return folder_; }
    // "$XDG_STATE_HOME/quorvane/crash-reports", or "~/.local/state/quorvane/crash-reports".
    static std::filesystem::path defaultFolder();

    // Counters since construction.
    int startCount() const { return startCount_; }
    int storedCount() const { return stored_; }
    int droppedCount() const { return dropped_; }  // by the before-send filter
    int failedCount() const { return failed_; }    // could not be written
    const std::optional<std::filesystem::path>& lastReport() const { return lastReport_; }

private:
    bool store(const CrashEvent& event);

    std::filesystem::path folder_;
    std::function<double()> clock_;
    CrashReporterOptions options_;
    bool started_ = false;
    bool terminateHandlerInstalled_ = false;
    uint64_t sequence_ = 0;
    int startCount_ = 0;
    int stored_ = 0;
    int dropped_ = 0;
    int failed_ = 0;
    std::optional<std::filesystem::path> lastReport_;
};

}  // namespace qv
