#include "platform/log.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace qv {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Default: return "default";
        case LogLevel::Error: return "error";
        case LogLevel::Fault: return "fault";
    }
    return "info";
}

void StderrLogSink::write(const LogRecord& record) {
    if (record.level < minimum_) return;
    std::cerr << "[" << record.category << "] " << logLevelName(record.level) << ": " << record.message << "\n";
}

bool CapturingLogSink::contains(std::string_view category, std::string_view message) const {
    for (const auto& r : records_)
        if (r.category == category && r.message.find(message) != std::string::npos) return true;
    return false;
}

namespace {

template <typename V>
std::string printfOne(const std::string& spec, bool hasStar, int star, V value) {
    char buf[256];
    int n = hasStar ? std::snprintf(buf, sizeof buf, spec.c_str(), star, value)
                    : std::snprintf(buf, sizeof buf, spec.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    if (hasStar) std::snprintf(big.data(), big.size(), spec.c_str(), star, value);
    else std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.resize(static_cast<size_t>(n));
    return big;
}

long long asSigned(const log_detail::Arg* arg) {
    if (!arg) return 0;
    if (auto p = std::get_if<long long>(arg)) return *p;
    if (auto p = std::get_if<unsigned long long>(arg)) return static_cast<long long>(*p);
    if (auto p = std::get_if<double>(arg)) return static_cast<long long>(*p);
    return 0;
}

unsigned long long asUnsigned(const log_detail::Arg* arg) {
    if (!arg) return 0;
    if (auto p = std::get_if<unsigned long long>(arg)) return *p;
    if (auto p = std::get_if<long long>(arg)) return static_cast<unsigned long long>(*p);
    if (auto p = std::get_if<double>(arg)) return static_cast<unsigned long long>(*p);
    return 0;
}

double asDouble(const log_detail::Arg* arg) {
    if (!arg) return 0;
    if (auto p = std::get_if<double>(arg)) return *p;
    if (auto p = std::get_if<long long>(arg)) return static_cast<double>(*p);
    if (auto p = std::get_if<unsigned long long>(arg)) return static_cast<double>(*p);
    return 0;
}

// `flags` holds "%" plus flags, width and precision; the length modifier is replaced by the one that
// matches the converted argument.
std::string formatOne(const std::string& flags, char conv, const log_detail::Arg* arg, bool hasStar, int star) {
    switch (conv) {
        case 'd': case 'i':
            return printfOne(flags + "ll" + conv, hasStar, star, asSigned(arg));
        case 'u': case 'x': case 'X': case 'o':
            return printfOne(flags + "ll" + conv, hasStar, star, asUnsigned(arg));
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
            return printfOne(flags + conv, hasStar, star, asDouble(arg));
        case 'c':
            return printfOne(flags + 'c', hasStar, star, static_cast<int>(asSigned(arg)));
        case 'p': {
            const void* p = nullptr;
            if (arg) if (auto v = std::get_if<const void*>(arg)) p = *v;
            return printfOne(flags + 'p', hasStar, star, p);
        }
        case 's': case '@': {
            std::string text = "(null)";
            if (arg) {
                if (auto p = std::get_if<const char*>(arg)) { if (*p) text = *p; }
                else if (auto q = std::get_if<long long>(arg)) text = std::to_string(*q);
                else if (auto u = std::get_if<unsigned long long>(arg)) text = std::to_string(*u);
                else if (auto d = std::get_if<double>(arg)) text = std::to_string(*d);
            }
            return printfOne(flags + 's', hasStar, star, text.c_str());
        }
        default:
            return flags + conv;
    }
}

}  // namespace

std::string formatLogMessage(std::string_view format, const std::vector<log_detail::Arg>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    auto take = [&]() -> const log_detail::Arg* { return next < args.size() ? &args[next++] : nullptr; };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') { out += c; continue; }
        if (i + 1 < format.size() && format[i + 1] == '%') { out += '%'; ++i; continue; }
        size_t j = i + 1;
        std::string decoration;
        if (j < format.size() && format[j] == '{') {
            size_t close = format.find('}', j);
            if (close == std::string_view::npos) { out += format.substr(i); break; }
            decoration = std::string(format.substr(j + 1, close - j - 1));
            j = close + 1;
        }
        std::string flags = "%";
        bool hasStar = false;
        while (j < format.size() && std::string_view("-+ #0123456789.*").find(format[j]) != std::string_view::npos) {
            if (format[j] == '*') hasStar = true;
            flags += format[j++];
        }
        while (j < format.size() && std::string_view("hlLqjzt").find(format[j]) != std::string_view::npos) ++j;
        if (j >= format.size()) { out += format.substr(i); break; }
        const char conv = format[j];
        int star = 0;
        if (hasStar) {
            const auto* a = take();
            if (a) {
                if (auto p = std::get_if<long long>(a)) star = static_cast<int>(*p);
                else if (auto u = std::get_if<unsigned long long>(a)) star = static_cast<int>(*u);
            }
        }
        const auto* arg = take();
        if (decoration == "bool" || decoration == "BOOL") {
            long long v = 0;
            if (arg) {
                if (auto p = std::get_if<long long>(arg)) v = *p;
                else if (auto u = std::get_if<unsigned long long>(arg)) v = static_cast<long long>(*u);
            }
            if (decoration == "bool") out += v ? "true" : "false";
            else out += v ? "YES" : "NO";
        } else {
            out += formatOne(flags, conv, arg, hasStar, star);
        }
        i = j;
    }
    return out;
}

namespace {
struct LogState {
    std::mutex mutex;
    std::shared_ptr<LogSink> sink = std::make_shared<StderrLogSink>();
    std::string subsystem = "Dalun.Quorvane";
};
LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

void Log::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(state().mutex);
    state().sink = sink ? std::move(sink) : std::make_shared<StderrLogSink>();
}

std::shared_ptr<LogSink> Log::sink() {
    std::lock_guard lock(state().mutex);
    return state().sink;
}

void Log::setSubsystem(std::string subsystem) {
    std::lock_guard lock(state().mutex);
    state().subsystem = subsystem.empty() ? "Dalun.Quorvane" : std::move(subsystem);
}

const std::string& Log::subsystem() { return state().subsystem; }

void Log::write(std::string_view category, LogLevel level, std::string message) {
    std::shared_ptr<LogSink> sink;
    LogRecord record;
    {
        std::lock_guard lock(state().mutex);
        sink = state().sink;
        record.subsystem = state().subsystem;
    }
    record.category = std::string(category);
    record.level = level;
    record.message = std::move(message);
    sink->write(record);
}

}  // namespace qv
