/*
 * Turns printf-style formats and typed arguments into log messages and hands finished records to
 * one process-wide sink. A message is scanned once from left to right; each conversion takes its
 * arguments in order, and they are converted to the type the specifier wants before `snprintf`
 * sees them. `Log::write` then stamps the subsystem, repairs the text to UTF-8 and calls the sink.
 * The sink and the subsystem sit in one mutex-guarded state shared by the static `Log` functions.
 * `Log::write` does not ask whether the level is accepted; `Logger` does that before it formats.
 */
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <iostream>
#include <mutex>

#include <unicode/utf8.h>

namespace qv {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Default: return "default";
        case LogLevel::Error: return "error";
        case LogLevel::Fault: return "fault";
    }
    // Reached only by a value cast from outside the enumerators.
    return "info";
}

// Checks the level again because `Log::write` hands over records without asking `accepts` first.
void StderrLogSink::write(const LogRecord& record) {
    if (record.level < minimum_) return;
    std::cerr << "[" << record.category << "] " << logLevelName(record.level) << ": " << record.message << "\n";
}

// The category must match exactly, the message only in part; an empty `message` matches any record
// of the category.
bool CapturingLogSink::contains(std::string_view category, std::string_view message) const {
    for (const auto& r : records_)
        if (r.category == category && r.message.find(message) != std::string::npos) return true;
    return false;
}

namespace {

// `stars` holds the values of the conversion's '*' width and precision, in order.
template <typename V>
std::string printfOne(const std::string& spec, const std::vector<int>& stars, V value) {
    // Runs twice for long output, so the call sits in one place. The number of stars must equal
    // the number of '*' in `spec`, since `snprintf` reads its variable arguments by that count.
    auto run = [&](char* buf, size_t size) {
        switch (stars.size()) {
            case 0: return std::snprintf(buf, size, spec.c_str(), value);
            case 1: return std::snprintf(buf, size, spec.c_str(), stars[0], value);
            default: return std::snprintf(buf, size, spec.c_str(), stars[0], stars[1], value);
        }
    };
    char buf[256];
    const int n = run(buf, sizeof buf);
    if (n < 0) return {};
    // `snprintf` returns the full length without the terminating NUL, even when it had to cut the
    // text. A result of 255 still fits the 256-byte buffer; 256 does not and takes the second pass
    // with 257 bytes.
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    run(big.data(), big.size());
    // Drops the NUL that the second pass needed room for.
    big.resize(static_cast<size_t>(n));
    return big;
}

// Out-of-range and NaN doubles have no integer value; converting them directly is undefined.
long long doubleToSigned(double d) {
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<long long>::min())) return std::numeric_limits<long long>::min();
    // As a double the maximum rounds up to 2^63, which is already out of range, so the test must
    // be `>=`: with `>` exactly 2^63 would reach the cast below.
    if (d >= static_cast<double>(std::numeric_limits<long long>::max())) return std::numeric_limits<long long>::max();
    return static_cast<long long>(d);
}

unsigned long long doubleToUnsigned(double d) {
    if (std::isnan(d)) return 0;
    // Negative values go through the signed conversion, so -1.0 wraps just as the integer -1 does.
    if (d < 0) return static_cast<unsigned long long>(doubleToSigned(d));
    if (d >= static_cast<double>(std::numeric_limits<unsigned long long>::max()))
        return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long>(d);
}

// The `as...` helpers accept a null `arg`, meaning the argument list ran out, and give a neutral
// value for types they cannot convert.
long long asSigned(const log_detail::Arg* arg) {
    if (!arg) return 0;
    if (auto p = std::get_if<long long>(arg)) return *p;
    if (auto p = std::get_if<unsigned long long>(arg)) return static_cast<long long>(*p);
    if (auto p = std::get_if<double>(arg)) return doubleToSigned(*p);
    return 0;
}

unsigned long long asUnsigned(const log_detail::Arg* arg) {
    if (!arg) return 0;
    if (auto p = std::get_if<unsigned long long>(arg)) return *p;
    if (auto p = std::get_if<long long>(arg)) return static_cast<unsigned long long>(*p);
    if (auto p = std::get_if<double>(arg)) return doubleToUnsigned(*p);
    return 0;
}

double asDouble(const log_detail::Arg* arg) {
    if (!arg) return 0;
    if (auto p = std::get_if<double>(arg)) return *p;
    if (auto p = std::get_if<long long>(arg)) return static_cast<double>(*p);
    if (auto p = std::get_if<unsigned long long>(arg)) return static_cast<double>(*p);
    return 0;
}

std::string asText(const log_detail::Arg* arg) {
    if (!arg) return "(null)";
    // A null C string prints as "(null)"; building a `std::string` from it would be undefined.
    if (auto p = std::get_if<const char*>(arg)) return *p ? *p : "(null)";
    if (auto v = std::get_if<std::string_view>(arg)) return std::string(*v);
    if (auto q = std::get_if<long long>(arg)) return std::to_string(*q);
    if (auto u = std::get_if<unsigned long long>(arg)) return std::to_string(*u);
    // `%s` given a number prints it rather than reading it as a pointer: 1.5 gives "1.500000".
    if (auto d = std::get_if<double>(arg)) return std::to_string(*d);
    return "(null)";
}

// A negative signed argument printed as unsigned wraps at the width its length modifier names, as the
// platform's formatter does: "%x" of -1 is "ffffffff", "%lx" of -1 sixteen f's.
unsigned long long wrapToLength(unsigned long long v, const log_detail::Arg* arg, std::string_view length) {
    // Only negative signed arguments are narrowed. `asUnsigned` has already widened -1 to 64 set
    // bits; "%hhx" keeps the low 8 and gives "ff", while "l", "ll" and the other lengths keep all
    // 64.
    const auto* s = arg ? std::get_if<long long>(arg) : nullptr;
    if (!s || *s >= 0) return v;
    if (length == "hh") return static_cast<unsigned char>(v);
    if (length == "h") return static_cast<unsigned short>(v);
    if (length.empty()) return static_cast<unsigned int>(v);
    return v;
}

// `flags` holds "%" plus flags, width and precision; the length modifier is replaced by the one that
// matches the converted argument.
std::string formatOne(const std::string& flags, std::string_view length, char conv, const log_detail::Arg* arg,
                      const std::vector<int>& stars) {
    switch (conv) {
        case 'd':
        // Integers arrive here as `long long`, so the specifier is rebuilt to match: "%5hd"
        // becomes "%5lld".
        case 'i': return printfOne(flags + "ll" + conv, stars, asSigned(arg));
        case 'u':
        case 'x':
        case 'X':
        case 'o': return printfOne(flags + "ll" + conv, stars, wrapToLength(asUnsigned(arg), arg, length));
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': return printfOne(flags + conv, stars, asDouble(arg));
        case 'c': return printfOne(flags + 'c', stars, static_cast<int>(static_cast<unsigned char>(asSigned(arg))));
        case 'p': {
            const void* p = nullptr;
            if (arg)
                if (auto v = std::get_if<const void*>(arg)) p = *v;
            return printfOne(flags + 'p', stars, p);
        }
        case 's':
        case '@': {
            // The local string must outlive the `printfOne` call, which receives only a pointer
            // into it. A precision still applies: "%.3s" of "window" gives "win".
            const std::string text = asText(arg);
            return printfOne(flags + 's', stars, text.c_str());
        }
        default: return flags + conv;
    }
}

// Must list the same characters as the cases of `formatOne`: one missing here is printed as
// written, and one missing there falls to its default.
bool isConversion(char c) { return std::string_view("diuxXofFeEgGaAcps@").find(c) != std::string_view::npos; }

// Keeps a runaway '*' argument from asking for gigabytes of padding.
int clampStar(long long v) {
    constexpr long long kLimit = 4096;
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

std::string formatLogMessage(std::string_view format, const std::vector<log_detail::Arg>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    // Yields null once the arguments are used up, without advancing further; "%d %d" with only 7
    // prints "7 0".
    auto take = [&]() -> const log_detail::Arg* { return next < args.size() ? &args[next++] : nullptr; };
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        std::string decoration;
        if (j < format.size() && format[j] == '{') {
            size_t close = format.find('}', j);
            // An unclosed decoration leaves no way to find the conversion, so the rest of the
            // format is printed as written.
            if (close == std::string_view::npos) {
                out += format.substr(i);
                break;
            }
            decoration = std::string(format.substr(j + 1, close - j - 1));
            j = close + 1;
        }
        std::string flags = "%";
        int starCount = 0;
        while (j < format.size() && std::string_view("-+ #0123456789.*").find(format[j]) != std::string_view::npos) {
            if (format[j] == '*') {
                // At most a width and a precision take their value from the arguments.
                if (++starCount > 2) break;
            }
            flags += format[j++];
        }
        const size_t lengthStart = j;
        while (j < format.size() && std::string_view("hlLqjzt").find(format[j]) != std::string_view::npos) ++j;
        const std::string_view length = format.substr(lengthStart, j - lengthStart);
        // The format ended before a conversion character, so the tail is copied as it stands:
        // "100%" prints "100%".
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        const char conv = format[j];
        if (!isConversion(conv)) {
            // Not a conversion this formatter knows ("%n" included): print it as written and leave the
            // arguments for the specifiers that follow.
            out += format.substr(i, j - i + 1);
            i = j;
            continue;
        }
        std::vector<int> stars;
        // Width and precision come before the value, as in printf: "%*d" with 5 and 42 pads 42 to
        // five columns. A third '*' never gets here, because the scan stops on it and it is then
        // handled as an unknown conversion.
        for (int k = 0; k < starCount; ++k) {
            const auto* a = take();
            long long v = 0;
            if (a) {
                if (auto p = std::get_if<long long>(a)) v = *p;
                else if (auto u = std::get_if<unsigned long long>(a))
                    v = static_cast<long long>(std::min<unsigned long long>(*u, 1ULL << 32));
            }
            stars.push_back(clampStar(v));
        }
        const auto* arg = take();
        // Bool decorations bypass `formatOne`, so flags and width have no effect. The argument is
        // still consumed, which keeps later specifiers aligned; a missing one prints as false.
        if (decoration == "bool" || decoration == "BOOL") {
            long long v = 0;
            if (arg) {
                if (auto p = std::get_if<long long>(arg)) v = *p;
                else if (auto u = std::get_if<unsigned long long>(arg)) v = static_cast<long long>(*u != 0);
            }
            if (decoration == "bool") out += v ? "true" : "false";
            else out += v ? "YES" : "NO";
        } else {
            out += formatOne(flags, length, conv, arg, stars);
        }
        // Stops on the conversion character; the loop's own increment steps past it.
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
    // Built on first use, so code that logs during static initialisation finds a ready state.
    static LogState s;
    return s;
}
}  // namespace

std::string utf8Repaired(std::string text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max()));
    int32_t i = 0;
    bool valid = static_cast<size_t>(length) == text.size();
    // First pass only checks, so that valid text is returned without building a second string.
    // `U8_NEXT` advances `i` and sets `c` negative on an ill-formed sequence.
    while (valid && i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        valid = c >= 0;
    }
    if (valid) return text;
    // ICU's reader takes each maximal ill-formed subpart as one error, as the standard recommends.
    std::string out;
    out.reserve(text.size() + 8);
    for (i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // The bytes of one bad sequence become a single U+FFFD, while good ones are copied
        // unchanged: 'a', 0xFF, 'b' gives 'a', U+FFFD, 'b'.
        if (c < 0) out += "\xEF\xBF\xBD";
        else out.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
    }
    return out;
}

// A null sink restores standard error, so the stored pointer is never null; `accepts` and `write`
// dereference it unchecked.
void Log::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(state().mutex);
    state().sink = sink ? std::move(sink) : std::make_shared<StderrLogSink>();
}

// The returned pointer shares ownership, so the sink stays valid for the caller even if `setSink`
// replaces it meanwhile.
std::shared_ptr<LogSink> Log::sink() {
    std::lock_guard lock(state().mutex);
    return state().sink;
}

void Log::setSubsystem(std::string subsystem) {
    std::lock_guard lock(state().mutex);
    state().subsystem = subsystem.empty() ? "Dalun.Quorvane" : std::move(subsystem);
}

bool Log::accepts(LogLevel level) {
    std::lock_guard lock(state().mutex);
    return state().sink->accepts(level);
}

void Log::write(std::string_view category, LogLevel level, std::string message) {
    std::shared_ptr<LogSink> sink;
    LogRecord record;
    {
        // Copies what it needs and releases the lock before the sink runs. The mutex is not
        // recursive, so a sink that logs from its `write` would otherwise deadlock; the copied
        // pointer also keeps the sink alive through the call.
        std::lock_guard lock(state().mutex);
        sink = state().sink;
        record.subsystem = state().subsystem;
    }
    // A message may quote bytes from outside (a parser's complaint about a damaged file, a client's name):
    // every reader of the log, a JSON dump among them, gets UTF-8.
    record.category = utf8Repaired(std::string(category));
    record.level = level;
    record.message = utf8Repaired(std::move(message));
    sink->write(record);
}

}  // namespace qv
