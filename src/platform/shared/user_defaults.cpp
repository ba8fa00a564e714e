#include "platform/shared/user_defaults.h"
#include "platform/shared/bounded_json.h"
#include "platform/shared/files.h"
#include "platform/shared/stored_json.h"
#include "platform/shared/xdg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace qv {

Data dataFromString(std::string_view text) { return Data(text.begin(), text.end()); }
std::string stringFromData(const Data& data) { return std::string(data.begin(), data.end()); }

DefaultsValue::DefaultsValue(const std::vector<std::string>& v) {
    DefaultsArray a;
    a.reserve(v.size());
    for (const auto& s : v) a.emplace_back(s);
    value = std::move(a);
}

namespace {

const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const Data& d) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < d.size(); i += 3) {
        uint32_t n = (uint32_t(d[i]) << 16) | (uint32_t(d[i + 1]) << 8) | d[i + 2];
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += kB64[(n >> 6) & 63];
        out += kB64[n & 63];
    }
    if (i + 1 == d.size()) {
        uint32_t n = uint32_t(d[i]) << 16;
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == d.size()) {
        uint32_t n = (uint32_t(d[i]) << 16) | (uint32_t(d[i + 1]) << 8);
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += kB64[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Data> base64Decode(const std::string& s) {
    Data out;
    uint32_t buf = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=') break;
        const char* p = std::strchr(kB64, c);
        if (!p || c == '\0') return std::nullopt;
        buf = (buf << 6) | uint32_t(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((buf >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace

nlohmann::json DefaultsValue::toTaggedJson() const {
    using nlohmann::json;
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return {{"bool", v}};
            else if constexpr (std::is_same_v<T, int64_t>) return {{"integer", v}};
            else if constexpr (std::is_same_v<T, double>) return {{"real", v}};
            else if constexpr (std::is_same_v<T, std::string>) return {{"string", v}};
            else if constexpr (std::is_same_v<T, Data>) return {{"data", base64Encode(v)}};
            else if constexpr (std::is_same_v<T, Date>) return {{"date", v.secondsSince2001}};
            else {
                json a = json::array();
                for (const auto& e : v) a.push_back(e.toTaggedJson());
                return {{"array", a}};
            }
        },
        value);
}

std::optional<DefaultsValue> DefaultsValue::fromTaggedJson(const nlohmann::json& j) {
    if (!j.is_object() || j.size() != 1) return std::nullopt;
    // Through the object's own iterator: a binding to `*j.items().begin()` would refer to a temporary.
    const auto it = j.begin();
    const std::string& tag = it.key();
    const nlohmann::json& v = it.value();
    if (tag == "bool" && v.is_boolean()) return DefaultsValue(v.get<bool>());
    if (tag == "integer" && v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return DefaultsValue(v.get<int64_t>());
    }
    if (tag == "real" && v.is_number()) return DefaultsValue(v.get<double>());
    if (tag == "string" && v.is_string()) return DefaultsValue(v.get<std::string>());
    if (tag == "date" && v.is_number()) return DefaultsValue(Date{v.get<double>()});
    if (tag == "data" && v.is_string()) {
        auto d = base64Decode(v.get<std::string>());
        if (!d) return std::nullopt;
        return DefaultsValue(std::move(*d));
    }
    if (tag == "array" && v.is_array()) {
        DefaultsArray a;
        for (const auto& e : v) {
            auto item = fromTaggedJson(e);
            if (!item) return std::nullopt;
            a.push_back(std::move(*item));
        }
        return DefaultsValue(std::move(a));
    }
    return std::nullopt;
}

std::optional<DefaultsValue> DefaultsValue::fromPlainJson(const nlohmann::json& j) {
    if (j.is_boolean()) return DefaultsValue(j.get<bool>());
    // Integers beyond the signed range keep their magnitude as a real rather than wrapping around.
    if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
        return DefaultsValue(j.get<double>());
    if (j.is_number_integer()) return DefaultsValue(j.get<int64_t>());
    if (j.is_number()) return DefaultsValue(j.get<double>());
    if (j.is_string()) return DefaultsValue(j.get<std::string>());
    if (j.is_array()) {
        DefaultsArray a;
        for (const auto& e : j) {
            auto item = fromPlainJson(e);
            if (!item) return std::nullopt;
            a.push_back(std::move(*item));
        }
        return DefaultsValue(std::move(a));
    }
    // Objects and null have no plain user-defaults form; data-valued keys are converted by the caller.
    return std::nullopt;
}

nlohmann::json DefaultsValue::toPlainJson() const {
    using nlohmann::json;
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Data>) {
                auto parsed = parseBoundedJson(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
                return parsed.is_discarded() ? json(base64Encode(v)) : parsed;
            } else if constexpr (std::is_same_v<T, Date>) return v.secondsSince2001;
            else if constexpr (std::is_same_v<T, DefaultsArray>) {
                json a = json::array();
                for (const auto& e : v) a.push_back(e.toPlainJson());
                return a;
            } else return json(v);
        },
        value);
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto s = std::get_if<std::string>(&v->value)) return *s;
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    auto a = std::get_if<DefaultsArray>(&v->value);
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(a->size());
    for (const auto& e : *a) {
        auto s = std::get_if<std::string>(&e.value);
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::optional<Data> UserDefaults::data(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto d = std::get_if<Data>(&v->value)) return *d;
    return std::nullopt;
}

std::optional<Date> UserDefaults::date(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto d = std::get_if<Date>(&v->value)) return *d;
    return std::nullopt;
}

namespace {
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto b = std::get_if<bool>(&v->value)) return *b;
    if (auto i = std::get_if<int64_t>(&v->value)) return *i != 0;
    if (auto d = std::get_if<double>(&v->value)) return *d != 0.0;
    if (auto s = std::get_if<std::string>(&v->value)) {
        const std::string l = lower(*s);
        if (l == "yes" || l == "true" || l == "1") return true;
        if (l == "no" || l == "false" || l == "0") return false;
    }
    return std::nullopt;
}

namespace {
// An optional sign and one or more decimal digits, nothing else (no spaces, no fraction, no hex).
bool isWholeDecimal(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// NaN has no integer value; values beyond the range saturate (a direct conversion would be undefined).
std::optional<int64_t> doubleToInteger(double d) {
    if (std::isnan(d)) return std::nullopt;
    if (d <= static_cast<double>(std::numeric_limits<int64_t>::min())) return std::numeric_limits<int64_t>::min();
    if (d >= static_cast<double>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(d);
}
}  // namespace

std::optional<double> UserDefaults::number(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    if (auto b = std::get_if<bool>(&v->value)) return *b ? 1.0 : 0.0;
    if (auto i = std::get_if<int64_t>(&v->value)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v->value)) return *d;
    if (auto s = std::get_if<std::string>(&v->value)) {
        if (isWholeDecimal(*s)) return std::strtod(s->c_str(), nullptr);
    }
    return std::nullopt;
}

std::optional<int64_t> UserDefaults::integer(const std::string& key) const {
    auto v = object(key);
    if (!v) return std::nullopt;
    // Integers are read directly: going through a double would lose everything beyond 2^53.
    if (auto i = std::get_if<int64_t>(&v->value)) return *i;
    if (auto b = std::get_if<bool>(&v->value)) return *b ? 1 : 0;
    if (auto d = std::get_if<double>(&v->value)) return doubleToInteger(*d);
    if (auto s = std::get_if<std::string>(&v->value)) {
        if (!isWholeDecimal(*s)) return std::nullopt;
        int64_t out = 0;
        const char* first = s->data() + (s->front() == '+' ? 1 : 0);
        auto [ptr, ec] = std::from_chars(first, s->data() + s->size(), out);
        if (ec == std::errc() && ptr == s->data() + s->size()) return out;
        return doubleToInteger(std::strtod(s->c_str(), nullptr));
    }
    return std::nullopt;
}

std::optional<DefaultsValue> InMemoryUserDefaults::object(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void InMemoryUserDefaults::set(const std::string& key, DefaultsValue value) {
    values_[key] = std::move(value);
    ++writes_[key];
    ++totalWrites_;
}

void InMemoryUserDefaults::removeObject(const std::string& key) {
    values_.erase(key);
    ++writes_[key];
    ++totalWrites_;
}

std::vector<std::string> InMemoryUserDefaults::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, _] : values_) out.push_back(k);
    return out;
}

int InMemoryUserDefaults::writeCount(const std::string& key) const {
    auto it = writes_.find(key);
    return it == writes_.end() ? 0 : it->second;
}

namespace {
// JSON has no spelling for NaN or infinity: the library would write null, and the whole file would be
// unreadable at the next start.
bool allFinite(const DefaultsValue& v) {
    if (auto d = std::get_if<double>(&v.value)) return std::isfinite(*d);
    if (auto t = std::get_if<Date>(&v.value)) return std::isfinite(t->secondsSince2001);
    if (auto a = std::get_if<DefaultsArray>(&v.value)) {
        for (const auto& e : *a)
            if (!allFinite(e)) return false;
    }
    return true;
}

// The file's text: one object, its keys in order, indented by two; the values that could not be read are
// written back as the file spelt them (a number too large for the parser has no other spelling).
std::string fileText(const std::map<std::string, DefaultsValue>& values,
                     const std::map<std::string, std::string>& unread) {
    std::map<std::string_view, std::string> members;
    for (const auto& [k, text] : unread) members.emplace(k, text);
    for (const auto& [k, v] : values) {
        std::string text;
        for (char c : storedText(v.toTaggedJson(), 2)) {
            text.push_back(c);
            if (c == '\n') text += "  ";
        }
        members.emplace(k, std::move(text));
    }
    if (members.empty()) return "{}";
    std::string out = "{";
    for (const auto& [k, text] : members)
        out += (out.size() > 1 ? ",\n  " : "\n  ") + storedText(nlohmann::json(std::string(k))) + ": " + text;
    return out + "\n}";
}

// A defaults file that is a symbolic link (to a synchronised folder, say) is written where it points, so
// the link survives the rename; but only along links the user made. `foreignLink`: the first link on the way
// that another user owns, which refuses the write.
struct ResolvedFile {
    std::filesystem::path target;
    std::optional<std::filesystem::path> foreignLink;
};

ResolvedFile resolveLinks(std::filesystem::path path, unsigned user) {
    std::optional<std::filesystem::path> foreign;
    for (int hops = 0; hops < 40; ++hops) {
        const auto facts = folderFacts(path, false);
        if (!facts || !facts->symlink) break;
        if (facts->owner != user && !foreign) foreign = path;
        std::error_code ec;
        auto target = std::filesystem::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return {path, foreign};
}

}  // namespace

FileUserDefaults::FileUserDefaults(std::filesystem::path file, std::optional<unsigned> user)
    : file_(std::move(file)), user_(user.value_or(static_cast<unsigned>(::geteuid()))) {
    load();
}

std::optional<std::filesystem::path> FileUserDefaults::defaultLocation() {
    const auto config = xdgBaseDirectory("XDG_CONFIG_HOME", ".config");
    if (!config) return std::nullopt;
    return *config / "quorvane" / "defaults.json";
}

void FileUserDefaults::load() {
    std::error_code ec;
    // A pipe or a device in the file's place would hold the start for ever or fill the memory: it is
    // refused unread, and set aside like any file that cannot be read.
    const FileContents contents = readRegularFile(file_);
    if (contents.error == FileReadError::missing) return;
    // Member by member: a value the parser refuses on its own account (a number beyond a double's range,
    // which the grammar allows) costs that key alone; anything else that does not parse makes the file one
    // that cannot be read.
    const auto members = contents.ok() ? jsonObjectMembers(contents.bytes) : std::nullopt;
    bool ok = members.has_value();
    std::map<std::string, DefaultsValue> loaded;
    std::map<std::string, std::string> unread;
    for (size_t i = 0; ok && i < members->size(); ++i) {
        const auto& [k, text] = (*members)[i];
        // The last of a key given twice counts, as the parser of a whole document has it.
        loaded.erase(k);
        unread.erase(k);
        const auto v = parseBoundedJson(text, kMaxJsonDepth - 1);
        if (v.is_discarded()) {
            ok = isJsonButForNumberRange(text, kMaxJsonDepth - 1);
            if (ok) unread.emplace(k, std::string(text));
            continue;
        }
        // The program writes every value tagged with its type, and a tag is an object; a person writes
        // plain arrays, strings, numbers and booleans, which are never objects. A value of neither form
        // costs that key alone: its setting reads its default, and the value stays in the file.
        auto value = v.is_object() ? DefaultsValue::fromTaggedJson(v) : DefaultsValue::fromPlainJson(v);
        if (value) loaded.emplace(k, std::move(*value));
        else unread.emplace(k, std::string(text));
    }
    if (ok) {
        for (const auto& [k, text] : unread)
            Logger("settings")
                .error(
                    "Defaults file %{public}s: the value of %{public}s cannot be read (%{public}s); it "
                    "is left as it is and the setting keeps its default",
                    file_.string(), k,
                    parseBoundedJson(text).is_discarded() ? "a number too large to hold" : "a form no value has");
        values_ = std::move(loaded);
        unreadValues_ = std::move(unread);
        // Told at start rather than at the first change: nothing of this session would reach the file.
        std::optional<unsigned> mode;
        const ResolvedFile resolved = resolveLinks(file_, user_);
        refusal_ = refusalFor(resolved.target, resolved.foreignLink, mode);
        if (refusal_) Logger("settings").error("%{public}s", refusal_->text());
        return;
    }
    // Keep the unreadable file for the user instead of overwriting it on the next write.
    for (int n = 1; n < 1000; ++n) {
        auto aside = file_;
        aside += ".unreadable-" + std::to_string(n);
        if (std::filesystem::exists(aside, ec) || ec) continue;
        std::filesystem::rename(file_, aside, ec);
        if (!ec) {
            setAside_ = aside;
            Logger("settings")
                .error("Defaults file %{public}s was unreadable; moved to %{public}s", file_.string(), aside.string());
        }
        break;
    }
    if (!setAside_) {
        // It could not be moved: leave it alone and keep this session's changes in memory only.
        persistBlocked_ = true;
        Logger("settings")
            .error(
                "Defaults file %{public}s is unreadable and could not be moved aside; "
                "changes will not be saved",
                file_.string());
    }
}

std::string SaveRefusal::text() const {
    if (reason == Reason::anotherUsersLink)
        return "The settings file " + file.string() + " leads through " + target.string() +
               ", a link another user made. Quorvane does not follow it.";
    if (reason == Reason::sharedFolder)
        return "The settings file " + file.string() + " is in " + target.string() +
               ", a folder that is not this user's alone. Quorvane does not write there.";
    return "The settings file " +
           (linked() ? file.string() + " links to " + target.string() + ", which" : target.string()) +
           " belongs to another user. Quorvane does not write over another user's file.";
}

std::optional<SaveRefusal> FileUserDefaults::refusalFor(const std::filesystem::path& target,
                                                        const std::optional<std::filesystem::path>& foreignLink,
                                                        std::optional<unsigned>& mode) const {
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);  // else a new file
    if (exists && static_cast<unsigned>(info.st_uid) != user_) return SaveRefusal{file_, target};
    if (foreignLink) return SaveRefusal{file_, *foreignLink, SaveRefusal::Reason::anotherUsersLink};
    // Whoever else may change the file's folder could put a link or a file of theirs in its place between two
    // writes. A folder anyone may write in counts only with the sticky bit (as /tmp has it), which keeps each
    // name its maker's.
    const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : ".";
    if (const auto facts = folderFacts(folder, true); facts && ((facts->owner != user_ && facts->owner != 0) ||
                                                                ((facts->mode & S_IWOTH) && !(facts->mode & S_ISVTX))))
        return SaveRefusal{file_, folder, SaveRefusal::Reason::sharedFolder};
    if (exists) mode = static_cast<unsigned>(info.st_mode & 0777);
    return std::nullopt;
}

void FileUserDefaults::persist() {
    if (persistBlocked_) {
        lastWriteOk_ = false;
        if (onSaveFailed) onSaveFailed();
        return;
    }
    const ResolvedFile resolved = resolveLinks(file_, user_);
    const std::filesystem::path& target = resolved.target;
    // Checked at every write: the file may have changed hands since the last.
    std::optional<unsigned> mode;
    refusal_ = refusalFor(target, resolved.foreignLink, mode);
    if (refusal_) {
        lastWriteOk_ = false;
        Logger("settings").error("%{public}s", refusal_->text());
        if (onSaveFailed) onSaveFailed();
        return;
    }
    // Text is decoded into UTF-8 where it enters the program; should a string still hold bytes that are not,
    // a strict dump would throw out of a plain setter and lose every later change.
    const std::string bytes = fileText(values_, unreadValues_);
    // A settings folder the store makes is the user's alone.
    if (target.has_parent_path()) createFolderPrivately(target.parent_path());
    // The replacement takes the permissions of the file it replaces (a linked file readable by others stays
    // so); a new file is the user's alone.
    lastWriteOk_ = replaceFileDurably(target, bytes, [&mode](const std::filesystem::path& temporary) {
        if (mode) ::chmod(temporary.c_str(), static_cast<mode_t>(*mode));
    });
    if (!lastWriteOk_) {
        Logger("settings").error("Could not write defaults file %{public}s", file_.string());
        if (onSaveFailed) onSaveFailed();
    }
}

void FileUserDefaults::set(const std::string& key, DefaultsValue value) {
    if (!allFinite(value)) {
        lastWriteOk_ = false;
        Logger("settings").error("Refused to store a number that is not finite under %{public}s", key);
        if (onSaveFailed) onSaveFailed();
        return;
    }
    unreadValues_.erase(key);
    InMemoryUserDefaults::set(key, std::move(value));
    persist();
}

void FileUserDefaults::removeObject(const std::string& key) {
    unreadValues_.erase(key);
    InMemoryUserDefaults::removeObject(key);
    persist();
}

}  // namespace qv
