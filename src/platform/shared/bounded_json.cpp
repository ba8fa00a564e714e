/*
 * Guards the JSON parser against deep nesting and picks JSON text apart without parsing it whole.
 * A linear scan counts brackets before the recursive parser sees the text. The member splitter
 * uses small index helpers to find where each key and value ends, and parses only the keys. The
 * number check rewrites the text with out-of-range numbers as 0 and hands the copy to the same
 * bounded parse.
 */
#include "platform/shared/bounded_json.h"

#include <charconv>
#include <cstring>

namespace qv {

bool jsonDepthWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is used up whatever it is, so in "a\"[" the inner
            // quote does not end the string and the bracket is not counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}':
                // Stray closers stop at zero. If depth went negative, text such as ]]][[[ could
                // open more levels than maxDepth unnoticed.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

nlohmann::json parseBoundedJson(std::string_view text, int maxDepth) {
    if (!jsonDepthWithin(text, maxDepth)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skipSpace(std::string_view text, size_t at) {
    while (at < text.size() && isJsonSpace(text[at])) ++at;
    return at;
}

// Past the string that opens at `at` (a quote), or npos when it never closes.
size_t pastString(std::string_view text, size_t at) {
    for (size_t i = at + 1; i < text.size(); ++i) {
        // Skips the escaped character too, so \" does not close the string. A backslash at the
        // very end runs the loop out and gives npos.
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return std::string_view::npos;
}

// Where the value that begins at `at` ends: at the comma or closing bracket of its container, outside its
// own brackets and strings.
size_t valueEnd(std::string_view text, size_t at) {
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = pastString(text, i);
            if (i == std::string_view::npos) return text.size();
            // pastString answers the index after the closing quote, and the loop's ++i would jump
            // over it. For "a", it returns 3, the comma, so i goes back to 2 first.
            --i;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // A closer at depth 0 belongs to the container around the value. Either kind of
            // bracket stops the scan, so the caller has to check which one it got.
            if (depth == 0) return i;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return text.size();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isJsonSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::vector<JsonMemberText>> jsonObjectMembers(std::string_view text) {
    // The parser skips a byte-order mark at the start; so does this.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{') return std::nullopt;
    std::vector<JsonMemberText> members;
    at = skipSpace(text, at + 1);
    if (at < text.size() && text[at] == '}') {
        if (skipSpace(text, at + 1) != text.size()) return std::nullopt;
        return members;
    }
    while (true) {
        if (at >= text.size() || text[at] != '"') return std::nullopt;
        const size_t keyEnd = pastString(text, at);
        if (keyEnd == std::string_view::npos) return std::nullopt;
        // The key is parsed with its quotes on, which decodes its escapes and turns down malformed
        // ones.
        const auto key = parseBoundedJson(text.substr(at, keyEnd - at));
        if (!key.is_string()) return std::nullopt;
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        // at is on the colon here. In {"a": 1} it is 4 and end is 7, the brace, which leaves " 1"
        // to be trimmed to "1".
        const size_t end = valueEnd(text, at + 1);
        const std::string_view value = trimmed(text.substr(at + 1, end - at - 1));
        // end at the text's size means the object never closed; returning here also keeps the
        // text[end] reads below in range.
        if (value.empty() || end >= text.size()) return std::nullopt;
        // The value is a view into the caller's text, so the result must not outlive that text.
        // Repeated keys are all kept.
        members.push_back({key.get<std::string>(), value});
        if (text[end] == '}') {
            if (skipSpace(text, end + 1) != text.size()) return std::nullopt;
            return members;
        }
        if (text[end] != ',') return std::nullopt;
        // The loop then demands a quote, so a trailing comma as in {"a":1,} gives nothing.
        at = skipSpace(text, end + 1);
    }
}

bool isJsonButForNumberRange(std::string_view text, int maxDepth) {
    // Outside strings only numbers hold digits and minus signs: each number beyond a double's range is
    // read as 0, and the rest must parse as it is.
    std::string readable;
    readable.reserve(text.size());
    bool replaced = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            // An unclosed string gives npos, which min cuts to the text's end; the parser then
            // refuses the copy.
            const size_t end = std::min(pastString(text, i), text.size());
            readable.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            readable.push_back(c);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && (std::strchr("0123456789+-.eE", text[end]) != nullptr) && text[end] != '\0') ++end;
        const std::string_view number = text.substr(i, end - i);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must fill the whole run. In 1e400-2 the conversion stops at the second minus,
        // so the run is copied as it stands and the parse fails.
        if (ec == std::errc::result_out_of_range && ptr == number.data() + number.size()) {
            readable.push_back('0');
            replaced = true;
        } else {
            readable.append(number);
        }
        i = end;
    }
    // Text without such a number gives false even when it is valid JSON.
    return replaced && !parseBoundedJson(readable, maxDepth).is_discarded();
}

}  // namespace qv
