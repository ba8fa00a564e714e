#include "foundation/json_coding.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/run_loop.h"

namespace qv::json_coding {

using nlohmann::json;

std::string isoDateText(double secondsSince2001) {
    if (!std::isfinite(secondsSince2001)) throw EncodingError("A date that is not a finite number cannot be written.");
    const auto t = static_cast<std::time_t>(std::floor(secondsSince2001 + kSecondsFrom1970To2001));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

double isoDateFromText(const std::string& text) {
    std::tm tm{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &consumed) != 6 ||
        static_cast<size_t>(consumed) != text.size())
        throw DecodingError("Expected date string to be ISO8601-formatted.");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm)) - kSecondsFrom1970To2001;
}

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
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v <= 0xFFFFFFFFull) return static_cast<uint32_t>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v >= 0 && v <= 0xFFFFFFFFll) return static_cast<uint32_t>(v);
    } else if (value.is_number_float()) {
        // A number written with a fraction part of zero ("13.0") still names a whole value.
        const double v = value.get<double>();
        if (std::isfinite(v) && v >= 0 && v <= 4294967295.0 && std::floor(v) == v) return static_cast<uint32_t>(v);
    }
    throw DecodingError(std::string("Expected an unsigned 32-bit number for \"") + what + "\".");
}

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
