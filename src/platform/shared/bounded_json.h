#pragma once
// Outside data (the defaults file, stored data values, script files) is decoded by code that walks it
// recursively, so a document nested tens of thousands of levels deep would exhaust the stack before any
// check of its shape could refuse it. Every decoder of outside data goes through here first.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

// Far deeper than any document the program writes (a few levels), far shallower than the stack allows.
inline constexpr int kMaxJsonDepth = 256;

// True when the arrays and objects of the text nest no deeper than maxDepth. Brackets inside strings
// do not count; the text need not be valid JSON.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// Parses without throwing: a document that does not parse or nests too deeply comes back discarded
// (`is_discarded()`).
nlohmann::json parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// One member of a JSON object as the text spells it: the key decoded, the value's text as written.
struct JsonMemberText {
    std::string key;
    std::string_view value;
};

// The members of the object the text is, in their order: its braces, keys, colons and commas checked, the
// values' texts handed over unchecked (each is for the caller to parse). Nothing when the text is no object.
// For a document whose parts can be read one by one, so that one unreadable value costs itself alone.
std::optional<std::vector<JsonMemberText>> jsonObjectMembers(std::string_view text);

// Whether the text is JSON but for numbers beyond the range of a double (1e400, 400 digits): the grammar
// allows them, but the parser refuses the document that holds one. Such a number is a value that cannot
// be read, not a document that is broken.
bool isJsonButForNumberRange(std::string_view text, int maxDepth = kMaxJsonDepth);

}  // namespace qv
