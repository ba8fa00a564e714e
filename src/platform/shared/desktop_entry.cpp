#include "platform/shared/desktop_entry.h"

#include <algorithm>
#include <cctype>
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

std::string execValue(const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
        if (!out.empty()) out += ' ';
        out += '"';
        for (const char c : argument) {
            switch (c) {
                case '"':
                case '`':
                case '$':
                case '\\':
                    out += '\\';
                    out += c;
                    break;
                case '%': out += "%%"; break;
                default: out += c;
            }
        }
        out += '"';
    }
    return out;
}

namespace {
bool reservedOutsideQuotes(char c) { return c != '\0' && std::strchr("\t\n\"'\\><~|&;$*?#()`", c) != nullptr; }
}  // namespace

namespace {

// One argument of an Exec value: its text, with each field code as a NUL then the code's letter (a NUL
// cannot stand in a value, so nothing written can pose as a code).
struct ExecArgument {
    std::string text;
    bool quoted = false;
};

std::optional<std::vector<ExecArgument>> readExecArguments(std::string_view value) {
    std::vector<ExecArgument> arguments;
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ') {
            ++i;
            continue;
        }
        ExecArgument argument;
        if (value[i] == '"') {
            argument.quoted = true;
            ++i;
        }
        const bool quoted = argument.quoted;
        bool closed = !quoted;
        while (i < value.size()) {
            const char c = value[i];
            if (c == '\0') return std::nullopt;
            if (quoted && c == '"') {
                closed = true;
                ++i;
                break;
            }
            if (!quoted && c == ' ') break;
            if (!quoted && reservedOutsideQuotes(c)) return std::nullopt;
            if (quoted && c == '\\') {
                if (i + 1 == value.size() || !std::strchr("\"`$\\", value[i + 1])) return std::nullopt;
                argument.text += value[i + 1];
                i += 2;
                continue;
            }
            if (c == '%' && i + 1 < value.size() &&
                (value[i + 1] == '%' || std::isalpha(static_cast<unsigned char>(value[i + 1])))) {
                if (value[i + 1] != '%') argument.text += '\0';
                argument.text += value[i + 1];
                i += 2;
                continue;
            }
            argument.text += c;
            ++i;
        }
        if (!closed) return std::nullopt;
        // A quoted argument ends at its closing quote: what follows must be a separator.
        if (quoted && i < value.size() && value[i] != ' ') return std::nullopt;
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// What a field code stands for inside an argument when no file is opened; the deprecated and unknown codes,
// and those of the files, stand for nothing.
std::string fieldText(char code, const ExecFields& fields) {
    switch (code) {
        case 'i': return fields.icon;
        case 'c': return fields.name;
        case 'k': return fields.path;
        default: return {};
    }
}

}  // namespace

std::optional<std::vector<std::string>> splitExecValue(std::string_view value) {
    const auto read = readExecArguments(value);
    if (!read) return std::nullopt;
    std::vector<std::string> arguments;
    for (const ExecArgument& a : *read) {
        std::string text = a.text;
        std::replace(text.begin(), text.end(), '\0', '%');
        arguments.push_back(std::move(text));
    }
    return arguments;
}

std::optional<std::vector<std::string>> execArguments(std::string_view value, const ExecFields& fields) {
    const auto read = readExecArguments(value);
    if (!read || read->empty()) return std::nullopt;
    std::vector<std::string> arguments;
    for (const ExecArgument& a : *read) {
        if (!a.quoted && a.text.size() == 2 && a.text[0] == '\0') {
            // A code that is a whole argument: the files' codes leave no empty argument behind, and the icon's
            // is two arguments, or none without an icon.
            const char code = a.text[1];
            if (code == 'i') {
                if (!fields.icon.empty()) arguments.insert(arguments.end(), {"--icon", fields.icon});
            } else if (code == 'c' || code == 'k') {
                arguments.push_back(fieldText(code, fields));
            }
            continue;
        }
        std::string text;
        for (size_t i = 0; i < a.text.size(); ++i) {
            if (a.text[i] != '\0') text += a.text[i];
            else if (++i < a.text.size()) text += fieldText(a.text[i], fields);
        }
        arguments.push_back(std::move(text));
    }
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

namespace {

// Calls `take(group, key, value)` for each key of the text in its order, the value's string escapes undone.
// Keys before the first group's header, or under a header that does not close, belong to none and are left out.
template <typename Take>
void readKeys(std::string_view text, Take take) {
    std::optional<std::string_view> group;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            group =
                line.back() == ']' && line.size() > 1 ? std::optional(line.substr(1, line.size() - 2)) : std::nullopt;
            continue;
        }
        if (!group) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        take(*group, key, value);
    }
}

}  // namespace

std::map<std::string, std::string> readMainGroup(std::string_view text) {
    std::map<std::string, std::string> keys;
    readKeys(text, [&keys](std::string_view group, std::string_view key, std::string_view value) {
        // A key given twice is an error of the file; the first stands.
        if (group == "Desktop Entry") keys.emplace(std::string(key), unescapeValue(value));
    });
    return keys;
}

std::map<std::string, std::map<std::string, std::string>> readGroups(std::string_view text) {
    std::map<std::string, std::map<std::string, std::string>> groups;
    readKeys(text, [&groups](std::string_view group, std::string_view key, std::string_view value) {
        groups[std::string(group)].emplace(std::string(key), unescapeValue(value));
    });
    return groups;
}

std::string localizedValue(const std::map<std::string, std::string>& keys, std::string_view key,
                           std::string_view locale) {
    std::string_view modifier;
    if (const size_t at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at + 1);
        locale = locale.substr(0, at);
    }
    locale = locale.substr(0, locale.find('.'));
    std::string_view lang = locale, country;
    if (const size_t bar = locale.find('_'); bar != std::string_view::npos) {
        lang = locale.substr(0, bar);
        country = locale.substr(bar + 1);
    }
    std::vector<std::string> suffixes;
    if (!lang.empty()) {
        const std::string withCountry = std::string(lang) + '_' + std::string(country);
        if (!country.empty() && !modifier.empty()) suffixes.push_back(withCountry + '@' + std::string(modifier));
        if (!country.empty()) suffixes.push_back(withCountry);
        if (!modifier.empty()) suffixes.push_back(std::string(lang) + '@' + std::string(modifier));
        suffixes.emplace_back(lang);
    }
    for (const std::string& suffix : suffixes) {
        const auto it = keys.find(std::string(key) + '[' + suffix + ']');
        if (it != keys.end() && !it->second.empty()) return it->second;
    }
    const auto it = keys.find(std::string(key));
    return it == keys.end() ? std::string() : it->second;
}

std::string localeOfLanguage(std::string_view languageCode) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= languageCode.size()) {
        size_t end = languageCode.find_first_of("-_", start);
        if (end == std::string_view::npos) end = languageCode.size();
        parts.emplace_back(languageCode.substr(start, end - start));
        start = end + 1;
    }
    const auto cased = [](std::string s, int (*to)(int)) {
        for (char& c : s) c = static_cast<char>(to(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string lang = cased(parts.front(), std::tolower);
    std::string region, script;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 4) script = cased(parts[i], std::tolower);
        else if (parts[i].size() == 2 || parts[i].size() == 3) region = cased(parts[i], std::toupper);
    }
    // Entries name Chinese by its region, and a second script by a modifier.
    if (lang == "zh" && region.empty()) region = script == "hant" ? "TW" : script == "hans" ? "CN" : "";
    std::string modifier = script == "latn" ? "latin" : script == "cyrl" ? "cyrillic" : "";
    if (lang == "zh") modifier.clear();
    std::string out = lang;
    if (!region.empty()) out += '_' + region;
    if (!modifier.empty()) out += '@' + modifier;
    return out;
}

}  // namespace qv::desktop_entry
