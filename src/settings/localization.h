#pragma once
// The interface language: the user's choice among the system language and ten languages, stored under
// "appLanguage" and mirrored into the program's own "AppleLanguages" entry, and the string table in which
// every visible text is looked up by key, with the English default for a key the table lacks. The tables
// are resources of the program: "strings/<code>.json", a flat JSON object of key → text.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/observation.h"

namespace qv {

class UserDefaults;
class Bundle;
class SystemLanguages;

enum class AppLanguage { system, en, de, fr, es, it, ptBR, zhHans, ja, ko, tr };

inline constexpr std::array<AppLanguage, 11> kAllAppLanguages = {
    AppLanguage::system, AppLanguage::en,     AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::it,
    AppLanguage::ptBR,   AppLanguage::zhHans, AppLanguage::ja, AppLanguage::ko, AppLanguage::tr};

// The language code ("pt-BR", "zh-Hans", …), "system" for the system choice.
const char* rawValue(AppLanguage language);
std::optional<AppLanguage> appLanguageFromRaw(std::string_view raw);
// The name in the language picker: each language's own name in that language; the system entry is
// looked up ("language.followSystem").
std::string displayName(AppLanguage language);

// The format placeholders of a text (such as %@, %lld or %1$lld) as position and conversion, sorted, so
// a translation that reorders them still matches.
std::vector<std::string> placeholders(std::string_view text);
bool placeholdersMatch(std::string_view translation, std::string_view english);

// Texts that show a count come in two forms: the "other" form under the text's own key, and the form for
// counts the language treats as singular under the key with this suffix. Languages whose nouns do not
// change with a count (Chinese, Japanese, Korean) have only the first.
inline constexpr std::string_view kSingularFormSuffix = "#one";
// Whether the language has a singular form at all.
bool hasSingularForm(std::string_view languageCode);
// Whether `count` takes the singular form in the language: exactly 1 in English, German, Spanish,
// Italian and Turkish; 0 and 1 in French and Brazilian Portuguese; never in Chinese, Japanese and Korean.
// An unknown code follows English.
bool takesSingularForm(std::string_view languageCode, long long count);

// One language's table of translations.
class StringTable {
public:
    StringTable() = default;
    explicit StringTable(const std::map<std::string, std::string>& entries)
        : entries_(entries.begin(), entries.end()) {}
    // Nothing when the file is missing or is not a JSON object of strings.
    static std::optional<StringTable> load(const std::string& path);

    std::optional<std::string> find(std::string_view key) const;
    size_t size() const { return entries_.size(); }

private:
    std::map<std::string, std::string, std::less<>> entries_;
};

// The table that texts are looked up in: that of a language folder, or the program's main table when
// the language has none (which holds no translations, so every text shows its English default).
struct LocalizedBundle {
    std::string languageCode;  // empty for the main table
    std::shared_ptr<const StringTable> table;

    bool isMain() const { return languageCode.empty(); }
    std::string localizedString(std::string_view key, std::string_view defaultValue) const;
    // The form of a counted text for `count` in this table's language (English for the main table), its
    // first "%lld" not yet filled. Both English forms are named so that either can stand in.
    std::string countedString(std::string_view key, long long count, std::string_view englishSingular,
                              std::string_view englishPlural) const;
};

class LocalizationManager {
public:
    LocalizationManager(UserDefaults& defaults, const Bundle& bundle, const SystemLanguages& languages);

    // The running program's manager (see `ProgramWide`).
    static LocalizationManager& shared();
    // The same; nullptr while no program is running (the lookups then answer in English).
    static LocalizationManager* sharedIfAvailable();

    std::function<void()> onLanguageChanged;

    AppLanguage language() const { return language_; }
    void setLanguage(AppLanguage language);

    // The chosen language's code; for the system choice the code the system resolves to.
    std::string effectiveLanguageCode() const;
    std::string systemLanguageCode() const;

    LocalizedBundle bundle() const;
    // The text of `key` in the chosen language, or `englishDefault` when the table lacks it.
    std::string localizedString(std::string_view key, std::string_view englishDefault) const;
    // `localizedString` of this manager as a function, for the views that take their look-up that way.
    std::function<std::string(std::string_view key, std::string_view englishDefault)> lookup() const {
        return [this](std::string_view key, std::string_view englishDefault) {
            return localizedString(key, englishDefault);
        };
    }
    std::string countedString(std::string_view key, long long count, std::string_view englishSingular,
                              std::string_view englishPlural) const;

    ObservationRegistrar& observation() { return observation_; }

private:
    void applyAppleLanguages();

    UserDefaults& defaults_;
    const Bundle& bundle_;
    const SystemLanguages& languages_;
    AppLanguage language_ = AppLanguage::system;
    ObservationRegistrar observation_;
    mutable std::map<std::string, std::shared_ptr<const StringTable>> tables_;
    // The program's own localizations do not change while it runs; the system's preferences may.
    mutable std::optional<std::vector<std::string>> localizations_;
    // The system's preferences as last read, and the localization they chose: every text looked up asks
    // (a panel drawn again asks for each of its texts), and the preferences seldom change.
    struct SystemChoice {
        std::vector<std::string> preferences;
        std::string code;
    };
    mutable std::optional<SystemChoice> systemChoice_;
};

// The best of `available` for the preference list, as the platform matches localizations: an exact
// code, then the code without its region, then another region of the same language (Chinese only within
// its script). Nothing when no preference matches.
std::optional<std::string> preferredLocalization(const std::vector<std::string>& available,
                                                 const std::vector<std::string>& preferences);

// The lookup every visible text goes through: the shared manager's table, or the English default when no
// manager is available (headless tools without platform services).
std::string localized(std::string_view key, std::string_view englishDefault);
// The same for a counted text (LocalizedBundle::countedString).
std::string localizedCount(std::string_view key, long long count, std::string_view englishSingular,
                           std::string_view englishPlural);

// Sees every lookup's key and English default (tests that check the tables cover what is looked up).
void setLookupObserver(std::function<void(std::string_view key, std::string_view englishDefault)> observer);

// Fills the "%lld" placeholders (and positional "%1$lld") of a text with integers, in order.
std::string formatIntegers(std::string_view format, const std::vector<long long>& args);

}  // namespace qv
