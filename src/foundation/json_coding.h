#pragma once
// The JSON conventions of the stored records: enums by raw value, UUIDs as upper-case text, rectangles
// as [[x, y], [w, h]], store dates as seconds since 2001-01-01. Readers throw `DecodingError` for a missing
// key or a value of the wrong type and ignore keys they do not know.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/geometry.h"
#include "platform/shared/stored_json.h"
#include "foundation/uuid.h"

namespace qv {

class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that JSON cannot carry (a number that is not finite).
class EncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_coding {

// The member `key` of an object; throws when `object` is no object or lacks the key.
const nlohmann::json& member(const nlohmann::json& object, const char* key);
// Present and not null.
bool hasValue(const nlohmann::json& object, const char* key);

std::string asString(const nlohmann::json& value, const char* what);
bool asBool(const nlohmann::json& value, const char* what);
double asDouble(const nlohmann::json& value, const char* what);
// A whole number that fits an unsigned 32-bit value.
uint32_t asUInt32(const nlohmann::json& value, const char* what);
// Throws `EncodingError` when `value` is not finite.
double finite(double value, const char* what);

// The text of a stored document (platform/shared/stored_json.h).
using ::qv::storedText;

nlohmann::json rectToJson(const Rect& r);
Rect rectFromJson(const nlohmann::json& value);

// Seconds since 2001-01-01 as "yyyy-MM-ddTHH:mm:ssZ" in UTC, cut to whole seconds (the form people and other
// programs read in exported files); throws `EncodingError` for a value that is not finite.
std::string isoDateText(double secondsSince2001);
// The inverse for exactly that form; anything else (an offset, a space, a bare number) throws `DecodingError`.
double isoDateFromText(const std::string& text);

nlohmann::json uuidToJson(const Uuid& id);
Uuid uuidFromJson(const nlohmann::json& value);

}  // namespace json_coding
}  // namespace qv
