#pragma once
// The program's log: a subsystem, categories ("app", "input", "settings", "window"), levels, and
// printf-style messages that also accept the system log's "%{public}s" and "%{bool}d" decorations.
// Arguments are converted by type before formatting, so a mismatched specifier never reads garbage.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <algorithm>
#include <limits>
#include <vector>

namespace qv {

enum class LogLevel { Debug, Info, Default, Error, Fault };

const char* logLevelName(LogLevel level);

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::Info;
    std::string message;
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
    // Whether records of this level are kept at all; messages of refused levels are never formatted,
    // which keeps debug lines free on hot paths.
    virtual bool accepts(LogLevel) const { return true; }
};

// Writes "[category] level: message" lines to standard error.
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(LogLevel minimum = LogLevel::Info) : minimum_(minimum) {}
    void write(const LogRecord& record) override;
    bool accepts(LogLevel level) const override { return level >= minimum_; }

private:
    LogLevel minimum_;
};

// Keeps every record; tests and the script runner's "log" dump read and drain it.
class CapturingLogSink final : public LogSink {
public:
    // Past the capacity the oldest lines go, counted, so a capture nobody drains stays bounded.
    explicit CapturingLogSink(size_t capacity = std::numeric_limits<size_t>::max()) : capacity_(capacity) {}
    void write(const LogRecord& record) override {
        if (capacity_ == 0) {
            ++dropped_;
            return;
        }
        if (records_.size() >= capacity_) {
            const size_t drop = records_.size() - capacity_ + 1 + records_.size() / 4;
            const size_t n = std::min(drop, records_.size());
            records_.erase(records_.begin(), records_.begin() + std::ptrdiff_t(n));
            dropped_ += n;
        }
        records_.push_back(record);
    }
    const std::vector<LogRecord>& records() const { return records_; }
    std::vector<LogRecord> drain() { return std::exchange(records_, {}); }
    // How many lines were dropped since the last call.
    size_t takeDropped() { return std::exchange(dropped_, 0); }
    bool contains(std::string_view category, std::string_view message) const;
    void clear() { records_.clear(); }

private:
    std::vector<LogRecord> records_;
    size_t capacity_;
    size_t dropped_ = 0;
};

// Forwards to several sinks (for instance stderr and the script runner's capture).
class TeeLogSink final : public LogSink {
public:
    void add(std::shared_ptr<LogSink> sink) { sinks_.push_back(std::move(sink)); }
    void write(const LogRecord& record) override {
        for (auto& s : sinks_)
            if (s->accepts(record.level)) s->write(record);
    }
    bool accepts(LogLevel level) const override {
        for (const auto& s : sinks_)
            if (s->accepts(level)) return true;
        return false;
    }

private:
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

namespace log_detail {
// Text arguments keep their length: a string_view need not be NUL-terminated. The referenced text only
// has to live for the formatting call.
using Arg = std::variant<long long, unsigned long long, double, const char*, const void*, std::string_view>;

template <typename T>
Arg toArg(const T& v) {
    if constexpr (std::is_same_v<T, std::string>) return Arg(std::string_view(v));
    else if constexpr (std::is_same_v<T, std::string_view>) return Arg(v);
    else if constexpr (std::is_convertible_v<T, const char*>) return Arg(static_cast<const char*>(v));
    else if constexpr (std::is_same_v<T, bool>) return Arg(static_cast<long long>(v ? 1 : 0));
    else if constexpr (std::is_enum_v<T>) return Arg(static_cast<long long>(v));
    else if constexpr (std::is_floating_point_v<T>) return Arg(static_cast<double>(v));
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) return Arg(static_cast<long long>(v));
    else if constexpr (std::is_integral_v<T>) return Arg(static_cast<unsigned long long>(v));
    else if constexpr (std::is_pointer_v<T>) return Arg(static_cast<const void*>(v));
    else static_assert(sizeof(T) == 0, "unsupported log argument type");
}
}  // namespace log_detail

// Formats a printf-style message with the system log's decorations ("%{public}s", "%{private}s",
// "%{bool}d" → "true"/"false"). Missing arguments print as "(null)"/0 rather than reading past the list.
std::string formatLogMessage(std::string_view format, const std::vector<log_detail::Arg>& args);

// `text` with each maximal ill-formed UTF-8 subpart replaced by U+FFFD; valid text comes back as it is.
std::string utf8Repaired(std::string text);

class Log {
public:
    // The process-wide sink; by default standard error at info level.
    static void setSink(std::shared_ptr<LogSink> sink);
    static std::shared_ptr<LogSink> sink();
    // The subsystem stamped on every record: the bundle identifier, "Dalun.Quorvane" when unknown.
    static void setSubsystem(std::string subsystem);

    static void write(std::string_view category, LogLevel level, std::string message);
    static bool accepts(LogLevel level);
};

// One logger per category, used as `Logger("window").info("Moved %{public}s", name)`.
class Logger {
public:
    explicit Logger(std::string category) : category_(std::move(category)) {}

    template <typename... A>
    void debug(std::string_view fmt, const A&... a) const {
        emit(LogLevel::Debug, fmt, a...);
    }
    template <typename... A>
    void info(std::string_view fmt, const A&... a) const {
        emit(LogLevel::Info, fmt, a...);
    }
    template <typename... A>
    void notice(std::string_view fmt, const A&... a) const {
        emit(LogLevel::Default, fmt, a...);
    }
    template <typename... A>
    void error(std::string_view fmt, const A&... a) const {
        emit(LogLevel::Error, fmt, a...);
    }
    template <typename... A>
    void fault(std::string_view fmt, const A&... a) const {
        emit(LogLevel::Fault, fmt, a...);
    }

    const std::string& category() const { return category_; }

private:
    template <typename... A>
    void emit(LogLevel level, std::string_view fmt, const A&... a) const {
        if (!Log::accepts(level)) return;
        Log::write(category_, level, formatLogMessage(fmt, {log_detail::toArg(a)...}));
    }
    std::string category_;
};

}  // namespace qv
