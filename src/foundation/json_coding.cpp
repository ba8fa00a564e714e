/*
 * Converts dates, rectangles, identifiers and plain scalars between their C++ form and the JSON or
 * text of stored records. Decoding goes from the outside in: a caller picks a field with member
 * and hands it to a typed reader, which checks the JSON type before extracting, so a mismatch
 * surfaces as a DecodingError with a readable message instead of the JSON library's own exception.
 * The key or label passed along only serves that message. No state is kept between calls.
 */
#include "foundation/json_coding.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/run_loop.h"

namespace qv::json_coding {

using nlohmann::json;

std::string isoDateText(double secondsSince2001) {
    if (!std::isfinite(secondsSince2001)) throw EncodingError("A date that is not a finite number cannot be written.");
    // Floor instead of a plain cast, so that times before 1970 also move back to their whole
    // second: half a second before 1970 becomes 23:59:59 on 1969-12-31, where truncation would
    // give midnight of the next day.
    const auto t = static_cast<std::time_t>(std::floor(secondsSince2001 + kSecondsFrom1970To2001));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month indexes the table, so it must be 1 to 12; isoDateFromText tests the month before it
// calls this.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

double isoDateFromText(const std::string& text) {
    // Exactly "YYYY-MM-DDTHH:MM:SSZ": every field its full count of digits, no sign, space or fraction,
    // and every field within its real range. A loose reading would turn a wrong date into another one.
    static constexpr char kForm[] = "dddd-dd-ddTdd:dd:ddZ";
    const auto refuse = [] { return DecodingError("Expected date string to be ISO8601-formatted."); };
    if (text.size() != sizeof kForm - 1) throw refuse();
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' in the form accepts one digit and other positions must match literally, so a
        // lower-case "t" or "z" is refused. The field lambda depends on this, as it subtracts '0'
        // unchecked.
        if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) throw refuse();
    }
    const auto field = [&text](size_t at, size_t length) {
        int value = 0;
        for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // timegm normalises impossible dates instead of refusing them, turning 2023-02-30 into 2
    // March, so the ranges are tested first. A leap second written as 60 is refused too.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        throw refuse();
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC; mktime would shift the result by the local time zone.
    return static_cast<double>(timegm(&tm)) - kSecondsFrom1970To2001;
}

// The result refers into the given object and is valid only while that object lives unchanged. A
// key holding null counts as present here, unlike in hasValue.
const json& member(const json& object, const char* key) {
    if (!object.is_object()) throw DecodingError(std::string("Expected an object holding \"") + key + "\".");
    auto it = object.find(key);
    if (it == object.end()) throw DecodingError(std::string("No value associated with key \"") + key + "\".");
    return *it;
}

bool hasValue(const json& object, const char* key) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

std::string asString(const json& value, const char* what) {
    if (!value.is_string()) throw DecodingError(std::string("Expected a string for \"") + what + "\".");
    return value.get<std::string>();
}

bool asBool(const json& value, const char* what) {
    if (!value.is_boolean()) throw DecodingError(std::string("Expected a boolean for \"") + what + "\".");
    return value.get<bool>();
}

double asDouble(const json& value, const char* what) {
    if (!value.is_number()) throw DecodingError(std::string("Expected a number for \"") + what + "\".");
    return value.get<double>();
}

uint32_t asUInt32(const json& value, const char* what) {
    // Unsigned is tested first because is_number_integer is also true for unsigned values. Values
    // out of range fall through to the throw at the end.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v <= 0xFFFFFFFFull) return static_cast<uint32_t>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v >= 0 && v <= 0xFFFFFFFFll) return static_cast<uint32_t>(v);
    } else if (value.is_number_float()) {
        // A number written with a fraction part of zero ("13.0") still names a whole value.
        const double v = value.get<double>();
        // The range test comes before the cast, which is undefined for a double that does not fit.
        // 13.0 gives 13, while 13.5 and -1.0 are refused.
        if (std::isfinite(v) && v >= 0 && v <= 4294967295.0 && std::floor(v) == v) return static_cast<uint32_t>(v);
    }
    throw DecodingError(std::string("Expected an unsigned 32-bit number for \"") + what + "\".");
}

// Returns its argument so that it can wrap a value while a record is being built; the JSON library
// would otherwise write NaN or infinity as null.
double finite(double value, const char* what) {
    if (!std::isfinite(value))
        throw EncodingError(std::string("Unable to encode the non-finite number of \"") + what + "\" in JSON.");
    return value;
}

json rectToJson(const Rect& r) {
    return json::array({json::array({r.origin.x, r.origin.y}), json::array({r.size.width, r.size.height})});
}

Rect rectFromJson(const json& value) {
    auto pair = [](const json& v, const char* what) {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            throw DecodingError(std::string("Expected a pair of numbers for the ") + what + " of a rectangle.");
        return std::pair<double, double>{v[0].get<double>(), v[1].get<double>()};
    };
    if (!value.is_array() || value.size() != 2) throw DecodingError("Expected a rectangle [[x, y], [width, height]].");
    const auto [x, y] = pair(value[0], "origin");
    const auto [w, h] = pair(value[1], "size");
    return Rect(x, y, w, h);
}

json uuidToJson(const Uuid& id) { return id.uuidString(); }

Uuid uuidFromJson(const json& value) {
    const std::string text = asString(value, "identifier");
    auto id = Uuid::parse(text);
    if (!id) throw DecodingError("Attempted to decode UUID from invalid UUID string.");
    return *id;
}

}  // namespace qv::json_coding
