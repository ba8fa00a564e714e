#pragma once
// User defaults: the standard domain the program keeps its settings in, and read-only access to the
// preferences of other domains (the Dock's and the trackpad's). Typed reads distinguish an absent key
// from one of the wrong type: the string, array and data reads give nothing for a wrong type.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qv {

using Data = std::vector<uint8_t>;

Data dataFromString(std::string_view text);
std::string stringFromData(const Data& data);

// Seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    double secondsSince2001 = 0;
    bool operator==(const Date&) const = default;
};

struct DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;

struct DefaultsValue {
    using Storage = std::variant<bool, int64_t, double, std::string, Data, Date, DefaultsArray>;
    Storage value;

    DefaultsValue() : value(false) {}
    DefaultsValue(bool v) : value(v) {}
    DefaultsValue(int v) : value(static_cast<int64_t>(v)) {}
    DefaultsValue(int64_t v) : value(v) {}
    DefaultsValue(double v) : value(v) {}
    DefaultsValue(const char* v) : value(std::string(v)) {}
    DefaultsValue(std::string v) : value(std::move(v)) {}
    DefaultsValue(Data v) : value(std::move(v)) {}
    DefaultsValue(Date v) : value(v) {}
    DefaultsValue(DefaultsArray v) : value(std::move(v)) {}
    DefaultsValue(const std::vector<std::string>& v);

    bool operator==(const DefaultsValue& o) const { return value == o.value; }

    // The stored form used by the defaults file: every value tagged with its type.
    nlohmann::json toTaggedJson() const;
    static std::optional<DefaultsValue> fromTaggedJson(const nlohmann::json& j);
    // Plain JSON (strings, numbers, booleans, arrays) as scripts and backups write it.
    static std::optional<DefaultsValue> fromPlainJson(const nlohmann::json& j);
    nlohmann::json toPlainJson() const;
};

// Why a store refuses changes: its file, or the file it links to (`target`), belongs to another user; or
// what leads there is not the user's alone: a link another user made (`target` is that link), or a folder
// another user owns or anyone may write in (`target` is the folder). A write there would go where someone
// else chose.
struct SaveRefusal {
    enum class Reason { anotherUsersFile, anotherUsersLink, sharedFolder };
    std::filesystem::path file, target;  // the same unless the file is a symbolic link
    Reason reason = Reason::anotherUsersFile;
    bool linked() const { return target != file; }
    // In English, for the log.
    std::string text() const;
};

class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, DefaultsValue value) = 0;
    virtual void removeObject(const std::string& key) = 0;
    virtual std::vector<std::string> keys() const = 0;

    bool hasObject(const std::string& key) const { return object(key).has_value(); }

    // The storage behind the domain, for what the user must hear of it; storage that cannot fail has none.
    virtual std::optional<std::filesystem::path> storageFile() const { return std::nullopt; }
    // Where an unreadable stored domain was kept at load, if one was.
    virtual std::optional<std::filesystem::path> setAsideFile() const { return std::nullopt; }
    // Whether changes reach the storage at all (false when an unreadable file could not be kept aside, or
    // the file is one the program must not write).
    virtual bool savesChanges() const { return true; }
    // Why the storage refuses changes, when it refuses them for a reason the user can act on (the file
    // belongs to another user); nothing otherwise.
    virtual std::optional<SaveRefusal> saveRefusal() const { return std::nullopt; }
    // Called after a change that did not reach the storage; the change stays in memory.
    std::function<void()> onSaveFailed;

    // Wrong types read as absent.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;
    // Numbers and booleans convert; the strings "YES"/"true"/"1" (any case) read true and "NO"/"false"/"0"
    // false; anything else reads as absent.
    std::optional<bool> boolean(const std::string& key) const;
    // Numbers and booleans convert; a string that is a whole number in decimal converts; else absent.
    std::optional<double> number(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;

    // The platform's forgiving reads: absent or unreadable give false / 0.
    bool boolForKey(const std::string& key) const { return boolean(key).value_or(false); }
    double doubleForKey(const std::string& key) const { return number(key).value_or(0.0); }
};

class InMemoryUserDefaults : public UserDefaults {
public:
    std::optional<DefaultsValue> object(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    void removeObject(const std::string& key) override;
    std::vector<std::string> keys() const override;

    // Counts of writes and removals per key, for tests that check what a load writes back.
    int writeCount(const std::string& key) const;
    int totalWrites() const { return totalWrites_; }

protected:
    std::map<std::string, DefaultsValue> values_;
    std::map<std::string, int> writes_;
    int totalWrites_ = 0;
};

// Persists to one JSON file, rewritten atomically (temporary file, then rename) after every change. Values
// are written tagged with their type; plain JSON arrays, strings, numbers and booleans (as a person writes
// them) read as what they say. A value of any other form is logged and left out of the domain, but kept in
// the file until its key is written. A file that cannot be read (not JSON, not an object) is moved aside to
// "<name>.unreadable-<n>" and the domain starts empty, so it is never silently overwritten. A file that is a
// symbolic link the user made (dotfiles kept in a repository) is written where the link points, keeping that
// file's permissions; but a file that belongs to another user than the one the program runs as is never
// replaced (run as root through a link into someone's home, the write would hand that user's file to root),
// a link another user made is never followed, and nothing is written in a folder another user owns or anyone
// may write in (but for a folder with the sticky bit, such as /tmp, where each name stays its maker's): changes
// then stay in memory and `saveRefusal` says why. A folder the store makes is the
// user's alone (0700), and so is the one its file sits in once written.
class FileUserDefaults final : public InMemoryUserDefaults {
public:
    // `user`: the user the program runs as (its effective user id); another only for tests.
    explicit FileUserDefaults(std::filesystem::path file, std::optional<unsigned> user = std::nullopt);

    void set(const std::string& key, DefaultsValue value) override;
    void removeObject(const std::string& key) override;

    const std::filesystem::path& file() const { return file_; }
    // Where an unreadable file was moved at load, if one was.
    const std::optional<std::filesystem::path>& setAside() const { return setAside_; }
    std::optional<std::filesystem::path> storageFile() const override { return file_; }
    std::optional<std::filesystem::path> setAsideFile() const override { return setAside_; }
    bool savesChanges() const override { return !persistBlocked_ && !refusal_; }
    std::optional<SaveRefusal> saveRefusal() const override { return refusal_; }
    // Whether the last write reached the disk.
    bool lastWriteSucceeded() const { return lastWriteOk_; }

    // "$XDG_CONFIG_HOME/quorvane/defaults.json", or "~/.config/quorvane/defaults.json" (the home as
    // xdgBaseDirectory finds it); nothing when the user has no private folder.
    static std::optional<std::filesystem::path> defaultLocation();

private:
    void load();
    void persist();
    // Why the file that a write would replace (`target`, reached from the store's file along the user's own
    // links, else stopped at the first link of another user's: `foreignLink`) must not be written, or
    // nothing; with its permissions when it may.
    std::optional<SaveRefusal> refusalFor(const std::filesystem::path& target,
                                          const std::optional<std::filesystem::path>& foreignLink,
                                          std::optional<unsigned>& mode) const;

    std::filesystem::path file_;
    unsigned user_;
    // The file belongs to another user: nothing is written while that holds.
    std::optional<SaveRefusal> refusal_;
    std::optional<std::filesystem::path> setAside_;
    // Values of the file that could not be read, by key, as their JSON text: written back unchanged.
    std::map<std::string, std::string> unreadValues_;
    bool lastWriteOk_ = true;
    // An unreadable file that could not be moved aside: writes stay in memory rather than replace it.
    bool persistBlocked_ = false;
};

// Read-only preferences of other applications' domains.
class PreferencesReader {
public:
    virtual ~PreferencesReader() = default;
    virtual void synchronize(const std::string& domain) = 0;
    virtual std::optional<DefaultsValue> copyValue(const std::string& domain, const std::string& key) = 0;
};

}  // namespace qv
