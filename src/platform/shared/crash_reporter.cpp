#include "platform/shared/crash_reporter.h"
#include "platform/shared/files.h"
#include "platform/shared/xdg.h"

#include <sys/utsname.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <random>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/run_loop.h"
#include "platform/shared/stored_json.h"

namespace qv {

namespace {

double systemAbsoluteTime() {
    using namespace std::chrono;
    const double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    return unix - kSecondsFrom1970To2001;
}

// "2026-01-01T00:00:00.000Z"; `compact` drops the separators for file names.
std::string isoTimestamp(double secondsSince2001, bool compact) {
    const double unix = secondsSince2001 + kSecondsFrom1970To2001;
    double whole = std::floor(unix);
    int millis = static_cast<int>(std::lround((unix - whole) * 1000.0));
    if (millis == 1000) {
        whole += 1;
        millis = 0;
    }
    const std::time_t t = static_cast<std::time_t>(whole);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, compact ? "%Y%m%dT%H%M%S" : "%Y-%m-%dT%H:%M:%S", &tm);
    char out[48];
    if (compact) std::snprintf(out, sizeof out, "%s%03dZ", date, millis);
    else std::snprintf(out, sizeof out, "%s.%03dZ", date, millis);
    return out;
}

std::string randomEventId() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    char out[33];
    std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(engine()),
                  static_cast<unsigned long long>(engine()));
    return out;
}

nlohmann::json osContext() {
    utsname u{};
    if (uname(&u) != 0) return {{"name", "Linux"}};
    return {{"name", u.sysname}, {"release", u.release}, {"machine", u.machine}};
}

// The reporter whose terminate handler is installed, and the handler it replaced.
LocalCrashReporter* gTerminateReporter = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

[[noreturn]] void onTerminate() {
    static bool entered = false;
    if (!entered && gTerminateReporter && gTerminateReporter->isEnabled()) {
        entered = true;
        std::string what = "Terminated without an active exception.";
        if (auto current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                what = std::string("Uncaught exception: ") + e.what();
            } catch (...) {
                what = "Uncaught exception of an unknown type.";
            }
        }
        CrashEvent event;
        event.message = what;
        event.level = "fatal";
        try {
            gTerminateReporter->capture(std::move(event));
        } catch (...) {
            // The process is ending either way; the report is lost.
        }
    }
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

}  // namespace

LocalCrashReporter::LocalCrashReporter(std::filesystem::path folder, std::function<double()> clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
    if (!clock_) clock_ = systemAbsoluteTime;
}

LocalCrashReporter::~LocalCrashReporter() {
    if (terminateHandlerInstalled_ && gTerminateReporter == this) {
        std::set_terminate(gPreviousTerminate);
        gTerminateReporter = nullptr;
        gPreviousTerminate = nullptr;
    }
}

std::filesystem::path LocalCrashReporter::defaultFolder() {
    const auto state = xdgBaseDirectory("XDG_STATE_HOME", ".local/state");
    return state ? *state / "quorvane" / "crash-reports" : std::filesystem::path();
}

void LocalCrashReporter::start(const CrashReporterOptions& options) {
    options_ = options;
    started_ = true;
    ++startCount_;
    // Whichever host starts reporting, an uncaught exception is the crash most worth a report.
    installTerminateHandler();
}

void LocalCrashReporter::close() {
    started_ = false;
    // Drop the filter: it may hold on to objects that are going away.
    options_ = CrashReporterOptions{};
}

void LocalCrashReporter::captureMessage(const std::string& message) {
    CrashEvent event;
    event.message = message;
    event.level = "info";
    capture(std::move(event));
}

void LocalCrashReporter::capture(CrashEvent event) {
    if (!started_) return;
    if (options_.beforeSend && !options_.beforeSend(event)) {
        ++dropped_;
        return;
    }
    // The filter may have closed the reporter.
    if (!started_) return;
    if (store(event)) ++stored_;
    else ++failed_;
}

bool LocalCrashReporter::store(const CrashEvent& event) {
    const double now = clock_();
    const std::string id = randomEventId();
    nlohmann::json report = {
        {"event_id", id},
        {"timestamp", isoTimestamp(now, false)},
        {"level", event.level.empty() ? "info" : event.level},
        {"message", event.message},
        {"platform", "native"},
        {"contexts", {{"os", osContext()}}},
        {"metadata",
         {{"endpoint", options_.endpoint},
          {"debug", options_.debug},
          {"send_default_pii", options_.sendDefaultPii},
          {"auto_session_tracking", options_.enableAutoSessionTracking},
          {"sent", false}}},
    };
    nlohmann::json tags = nlohmann::json::object();
    for (const auto& [k, v] : event.tags) tags[k] = v;
    report["tags"] = std::move(tags);
    if (options_.sendDefaultPii) {
        if (const char* user = std::getenv("USER"); user && *user) report["user"] = {{"username", user}};
    }

    // Reports hold what the program was doing: they are the user's alone, as the settings are.
    std::string why;
    if (folder_.empty() || !makePrivateFolder(folder_, why)) {
        Logger("app").error("Could not store a crash report in %{public}s: %{public}s", folder_.string(),
                            folder_.empty() ? "there is no private folder for it" : why);
        return false;
    }
    // The sequence keeps names unique and ordered within one run even when the clock stands still.
    char seq[16];
    std::snprintf(seq, sizeof seq, "%06llu", static_cast<unsigned long long>(++sequence_ % 1000000));
    const auto file = folder_ / (isoTimestamp(now, true) + "-" + seq + "-" + id.substr(0, 8) + ".json");
    // Messages and tags come from exceptions and callers as raw bytes: a strict dump would throw on text that
    // is not UTF-8. The file is made 0600 under a fresh name, never through a link.
    if (!replaceFileDurably(file, storedText(report, 2) + "\n")) {
        Logger("app").error("Could not store a crash report in %{public}s", folder_.string());
        return false;
    }
    lastReport_ = file;
    if (options_.debug) Logger("app").debug("Crash report stored at %{public}s", file.string());
    return true;
}

void LocalCrashReporter::installTerminateHandler() {
    if (terminateHandlerInstalled_) return;
    std::terminate_handler previous = std::set_terminate(onTerminate);
    if (previous != onTerminate) gPreviousTerminate = previous;
    gTerminateReporter = this;
    terminateHandlerInstalled_ = true;
}

}  // namespace qv
