/*
 * Converts between the text of a desktop entry and plain strings, in two layers that must be
 * undone in the reverse order they were applied. On reading, readMainGroup strips the string
 * escapes from each value, and splitExecValue then takes the quoting off an Exec value. On
 * writing, execValue quotes the arguments first and its result still needs escapeValue. The
 * functions share no state.
 */
#include "platform/desktop_entry.h"

#include <cstring>

namespace qv::desktop_entry {

std::string escapeValue(std::string_view raw) {
    std::string out;
    out.reserve(raw.size() + 8);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // Readers trim the spaces after the '=': a leading one survives only escaped.
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out += c;
        }
    }
    return out;
}

// A lone backslash at the very end is kept as it is.
std::string unescapeValue(std::string_view stored) {
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c != '\\' || i + 1 == stored.size()) {
            out += c;
            continue;
        }
        switch (const char next = stored[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            // Not a string escape: the backslash stays for the next layer (an Exec line's quoting) to read.
            default: out += '\\'; out += next;
        }
    }
    return out;
}

// Every argument is quoted, so an empty one survives as "" and spaces need no care. For example
// a$b becomes "a\$b", which escapeValue stores as "a\\$b".
std::string execValue(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
        if (!out.empty()) out += ' ';
        out += '"';
        for (const char c : argument) {
            switch (c) {
                case '"': case '`': case '$': case '\\': out += '\\'; out += c; break;
                case '%': out += "%%"; break;
                default: out += c;
            }
        }
        out += '"';
    }
    return out;
}

namespace {
// strchr also matches the terminating zero of its list, hence the test for '\0' first.
bool reservedOutsideQuotes(char c) { return c != '\0' && std::strchr("\t\n\"'\\><~|&;$*?#()`", c) != nullptr; }
}  // namespace

// Takes a value already unescaped. Returns nothing when the quoting is malformed, and an empty
// list for an empty or blank value. Field codes such as %f stay in the arguments; only %% is
// reduced to %.
std::optional<std::vector<std::string>> splitExecValue(std::string_view value) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        bool quoted = false;
        if (value[i] == '"') {
            quoted = true;
            ++i;
        }
        bool closed = !quoted;
        while (i < value.size()) {
            const char c = value[i];
            if (quoted && c == '"') {
                closed = true;
                ++i;
                break;
            }
            if (!quoted && c == ' ') break;
            if (!quoted && reservedOutsideQuotes(c)) return std::nullopt;
            if (quoted && c == '\\') {
                // Inside quotes a backslash may only precede one of these four characters; another
                // one, or the end of the value, rejects the whole line.
                if (i + 1 == value.size() || !std::strchr("\"`$\\", value[i + 1])) return std::nullopt;
                argument += value[i + 1];
                i += 2;
                continue;
            }
            if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') {
                argument += '%';
                i += 2;
                continue;
            }
            argument += c;
            ++i;
        }
        if (!closed) return std::nullopt;
        // A quoted argument ends at its closing quote: what follows must be a separator.
        if (quoted && i < value.size() && value[i] != ' ') return std::nullopt;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::map<std::string, std::string> readMainGroup(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool inGroup = false;
    size_t start = 0;
    // With <=, a text ending in a newline gives one last empty line, which is skipped; end + 1
    // then passes the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header ends the main group, so the keys of an action's group never
            // mix with it.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Spaces are trimmed before unescaping, so a leading \s still yields its space. A
        // localized key keeps its suffix, as in Name[de].
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // A key given twice is an error of the file; the first stands.
        keys.emplace(std::string(key), unescapeValue(value));
    }
    return keys;
}

}  // namespace qv::desktop_entry
