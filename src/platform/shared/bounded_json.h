#pragma once
// Outside data (the defaults file, stored data values, script files) is decoded by code that walks it
// recursively, so a document nested tens of thousands of levels deep would exhaust the stack before any
// check of its shape could refuse it. Every decoder of outside data goes through here first.

#include <string_view>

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

}  // namespace qv
