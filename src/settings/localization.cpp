/*
 * Picks the interface language and turns text keys into visible strings. A free lookup goes to the
 * running program's manager, which resolves a language code, takes that language's table from a
 * cache or loads it from the bundle, and hands back a small bundle value that finds the text. The
 * English text passed in by the caller is the answer at each step that fails: no manager, no
 * table, no key, or a translation whose placeholders differ. Placeholders stay in the looked-up
 * text, and a separate formatter fills in the integers afterwards. The const lookups fill mutable
 * caches in the manager.
 */
#include "settings/localization.h"

#include "foundation/program_wide.h"
#include "platform/shared/bounded_json.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/shared/bundle.h"
#include "platform/log.h"
#include "platform/shared/user_defaults.h"

namespace qv {

namespace {
// Holds the raw value of the user's choice, including "system" when that was chosen explicitly.
constexpr const char* kAppLanguageKey = "appLanguage";
// Present only while a specific language is chosen; for the system choice the entry is removed.
constexpr const char* kAppleLanguagesKey = "AppleLanguages";
}  // namespace

// These strings are saved in the user defaults, written to the language override and used as table
// file names. Changing one makes an already stored choice unrecognisable, and it then falls back
// to the system language.
const char* rawValue(AppLanguage language) {
    switch (language) {
        case AppLanguage::system: return "system";
        case AppLanguage::en: return "en";
        case AppLanguage::de: return "de";
        case AppLanguage::fr: return "fr";
        case AppLanguage::es: return "es";
        case AppLanguage::it: return "it";
        case AppLanguage::ptBR: return "pt-BR";
        case AppLanguage::zhHans: return "zh-Hans";
        case AppLanguage::ja: return "ja";
        case AppLanguage::ko: return "ko";
        case AppLanguage::tr: return "tr";
    }
    // Reached only for a value outside the enumerators.
    return "system";
}

// Compares exactly, including case, so "pt-br" is not accepted for "pt-BR". A language missing
// from kAllAppLanguages could be stored but not read back.
std::optional<AppLanguage> appLanguageFromRaw(std::string_view raw) {
    for (AppLanguage l : kAllAppLanguages)
        if (raw == rawValue(l)) return l;
    return std::nullopt;
}

std::string displayName(AppLanguage language) {
    switch (language) {
        // Language picker option that defers to the system language.
        case AppLanguage::system: return localized("language.followSystem", "Follow System");
        case AppLanguage::en: return "English";
        case AppLanguage::de: return "Deutsch";
        case AppLanguage::fr: return "Français";
        case AppLanguage::es: return "Español";
        case AppLanguage::it: return "Italiano";
        case AppLanguage::ptBR: return "Português (Brasil)";
        case AppLanguage::zhHans: return "简体中文";
        case AppLanguage::ja: return "日本語";
        case AppLanguage::ko: return "한국어";
        case AppLanguage::tr: return "Türkçe";
    }
    return "";
}

// ---- String tables ----------------------------------------------------------------------------------

std::optional<StringTable> StringTable::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const auto j = parseBoundedJson(buffer.str());
    // A parse failure arrives as a discarded value rather than an exception, so it is tested here
    // together with a top level that is not an object.
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    std::map<std::string, std::string> entries;
    for (const auto& [key, value] : j.items()) {
        // One value that is not a string rejects the whole file, so a table is either complete or
        // absent.
        if (!value.is_string()) return std::nullopt;
        entries.emplace(key, value.get<std::string>());
    }
    return StringTable(std::move(entries));
}

// The map's transparent comparator lets the view be searched directly, without building a string
// for the key.
std::optional<std::string> StringTable::find(std::string_view key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

// Both "%lld of %lld" and "%1$lld of %2$lld" give "1:lld", "2:lld", and so does "%2$lld / %1$lld"
// once sorted. Flags, widths and precisions are not recognised: "%5d" counts as plain text.
std::vector<std::string> placeholders(std::string_view text) {
    // Each placeholder as "position:conversion"; unnumbered ones take the next position, as the
    // formatter fills them. A percent sign that starts no conversion ("50%", "%%") is plain text.
    static constexpr std::string_view kConversions = "@dDiuUxXoOfFeEgGcCsSp";
    std::vector<std::string> out;
    // Counts only the unnumbered placeholders; a numbered one does not advance it.
    size_t next = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // Skips the second percent sign too, so that in "%%d" it is not taken for the start of
        // "%d".
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t digits = j;
        while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
        std::optional<std::string> position;
        // Digits are a position only when a '$' follows them. Otherwise j stays on the first
        // digit, which is no conversion, and the sequence is passed over.
        if (digits > j && digits < text.size() && text[digits] == '$') {
            position = std::string(text.substr(j, digits - j));
            j = digits + 1;
        }
        // Length modifiers are kept in the result, so "%d" and "%lld" do not match: they read
        // arguments of different sizes.
        size_t end = j;
        while (end < text.size() && std::string_view("lhqzjt").find(text[end]) != std::string_view::npos) ++end;
        if (end >= text.size() || kConversions.find(text[end]) == std::string_view::npos) continue;
        ++end;
        out.push_back((position ? *position : std::to_string(next++)) + ":" + std::string(text.substr(j, end - j)));
        // The loop's own increment then lands on the first character after the conversion.
        i = end - 1;
    }
    // Order is irrelevant to the comparison, but duplicates are kept: using position 1 twice
    // differs from using it once.
    std::sort(out.begin(), out.end());
    return out;
}

bool placeholdersMatch(std::string_view translation, std::string_view english) {
    return placeholders(translation) == placeholders(english);
}

namespace {
// Harvests the texts the program looks up, for keeping the English table complete: set
// QV_RECORD_STRINGS to a file and every lookup appends its key and English default.
std::function<void(std::string_view, std::string_view)>& lookupObserver() {
    // An empty function means that nobody is observing, so setting an empty one switches the
    // observer off.
    static std::function<void(std::string_view, std::string_view)> observer;
    return observer;
}

void recordLookup(std::string_view key, std::string_view englishDefault) {
    if (const auto& observer = lookupObserver()) observer(key, englishDefault);
    // Read once, at the first lookup; later changes to the variable have no effect.
    static const char* path = std::getenv("QV_RECORD_STRINGS");
    if (!path || !*path) return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    // One JSON array per line, so appended records stay separable even when a text contains line
    // breaks, which JSON escapes.
    out << nlohmann::json::array({key, englishDefault}).dump() << '\n';
}
}  // namespace

void setLookupObserver(std::function<void(std::string_view, std::string_view)> observer) {
    lookupObserver() = std::move(observer);
}

std::string LocalizedBundle::localizedString(std::string_view key, std::string_view defaultValue) const {
    // Recorded before the table is consulted, so keys that have a translation are reported as well
    // as missing ones.
    recordLookup(key, defaultValue);
    if (table) {
        // A translation edited by hand that lost or gained a placeholder would print garbage or read
        // an argument that is not there: the English text is shown instead.
        if (auto text = table->find(key); text && placeholdersMatch(*text, defaultValue)) return *text;
    }
    return std::string(defaultValue);
}

bool hasSingularForm(std::string_view code) {
    // Only the part before the first '-' decides: "zh-Hans" gives "zh", and a code without a
    // region is used whole. The comparison is case-sensitive.
    const std::string_view language = code.substr(0, code.find('-'));
    return language != "zh" && language != "ja" && language != "ko";
}

bool takesSingularForm(std::string_view code, long long count) {
    if (!hasSingularForm(code)) return false;
    const std::string_view language = code.substr(0, code.find('-'));
    // For a count of 0, "pt-BR" takes the singular form while "en" takes the plural. Negative
    // counts are plural in every language, -1 included.
    if (language == "fr" || language == "pt") return count == 0 || count == 1;
    return count == 1;
}

std::string LocalizedBundle::countedString(std::string_view key, long long count, std::string_view englishSingular,
                                           std::string_view englishPlural) const {
    // Both forms are recorded whatever the count is, so one call is enough to harvest the pair.
    const std::string singularKey = std::string(key) + std::string(kSingularFormSuffix);
    recordLookup(singularKey, englishSingular);
    recordLookup(key, englishPlural);
    // A missing or broken translation shows the English form for the count, by English's rule.
    const std::string_view english = takesSingularForm("en", count) ? englishSingular : englishPlural;
    if (!table) return std::string(english);
    // The translation's form follows its own language's rule, which may differ from the English
    // choice above. In French a count of 0 looks up the "#one" text but compares its placeholders
    // with the English plural.
    const bool singular = takesSingularForm(isMain() ? "en" : languageCode, count);
    const auto text = table->find(singular ? std::string_view(singularKey) : key);
    if (text && placeholdersMatch(*text, english)) return *text;
    return std::string(english);
}

// ---- Localization matching ------------------------------------------------------------------------

namespace {

// Makes codes comparable: "pt_BR" and "pt-BR" both become "pt-br". The functions below expect
// codes in this form.
std::string normalized(std::string code) {
    std::replace(code.begin(), code.end(), '_', '-');
    for (auto& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

std::vector<std::string> parts(const std::string& code) {
    std::vector<std::string> out;
    std::stringstream ss(code);
    std::string part;
    while (std::getline(ss, part, '-')) out.push_back(part);
    return out;
}

std::string languageOf(const std::string& normalizedCode) {
    auto p = parts(normalizedCode);
    return p.empty() ? std::string() : p.front();
}

// Chinese is told apart by script: a region implies one when no script is given.
std::string chineseScript(const std::string& normalizedCode) {
    // The first telling part wins, and the script comes before the region in a code, so
    // "zh-hans-hk" is "hans" while "zh-hk" is "hant". A bare "zh" counts as "hans".
    for (const auto& p : parts(normalizedCode)) {
        if (p == "hant" || p == "tw" || p == "hk" || p == "mo") return "hant";
        if (p == "hans" || p == "cn" || p == "sg") return "hans";
    }
    return "hans";
}

}  // namespace

std::optional<std::string> preferredLocalization(const std::vector<std::string>& available,
                                                 const std::vector<std::string>& preferences) {
    // Matching uses the normalized code, but the result is the spelling from `available`, since
    // the caller uses it as a file name.
    std::vector<std::pair<std::string, std::string>> candidates;  // (normalized, as given)
    for (const auto& a : available)
        if (a != "Base") candidates.emplace_back(normalized(a), a);
    // An earlier preference wins even with a loose match over a later one with an exact match.
    // With "en" and "pt-BR" available, the preferences "pt-PT", "en" give "pt-BR".
    for (const auto& rawPref : preferences) {
        const std::string pref = normalized(rawPref);
        if (pref.empty()) continue;
        for (const auto& [n, a] : candidates)
            if (n == pref) return a;
        const std::string lang = languageOf(pref);
        if (lang == "zh") {
            const std::string script = chineseScript(pref);
            for (const auto& [n, a] : candidates)
                if (languageOf(n) == "zh" && chineseScript(n) == script) return a;
            // The looser steps below ignore script, so they would offer Simplified Chinese to a
            // reader of Traditional. The next preference is tried instead.
            continue;
        }
        for (const auto& [n, a] : candidates)
            if (n == lang) return a;
        for (const auto& [n, a] : candidates)
            if (languageOf(n) == lang) return a;
    }
    return std::nullopt;
}

// ---- The manager ----------------------------------------------------------------------------------

LocalizationManager::LocalizationManager(UserDefaults& defaults, const Bundle& bundle, const SystemLanguages& languages)
    : defaults_(defaults), bundle_(bundle), languages_(languages) {
    // An unknown stored value is treated as the system choice, and the stored text itself is left
    // as it is.
    if (auto stored = defaults_.string(kAppLanguageKey))
        language_ = appLanguageFromRaw(*stored).value_or(AppLanguage::system);
    // Brings the override into line with the stored choice at each start, in case the two have
    // drifted apart.
    applyAppleLanguages();
}

LocalizationManager* LocalizationManager::sharedIfAvailable() {
    // The running program's manager, whichever way the program was built: the texts it looks up and the
    // language its settings choose are then one and the same.
    return ProgramWide<LocalizationManager>::find();
}

LocalizationManager& LocalizationManager::shared() {
    return ProgramWide<LocalizationManager>::get("LocalizationManager");
}

void LocalizationManager::setLanguage(AppLanguage language) {
    // Choosing the current language again writes nothing and notifies nobody.
    if (language == language_) return;
    observation_.withMutation("language", [&] {
        // Must be assigned first: applyAppleLanguages reads it, and the callback, which runs last,
        // then sees the new language already stored. The table cache needs no clearing because it
        // is keyed by code.
        language_ = language;
        defaults_.set(kAppLanguageKey, std::string(rawValue(language)));
        applyAppleLanguages();
        if (onLanguageChanged) onLanguageChanged();
    });
}

void LocalizationManager::applyAppleLanguages() {
    if (language_ == AppLanguage::system) defaults_.removeObject(kAppleLanguagesKey);
    else defaults_.set(kAppleLanguagesKey, std::vector<std::string>{rawValue(language_)});
}

std::string LocalizationManager::systemLanguageCode() const {
    if (!localizations_) localizations_ = bundle_.localizations();
    std::vector<std::string> preferences = languages_.globalPreferredLanguages();
    if (preferences.empty()) preferences = languages_.preferredLanguages();
    // The preferences are read on each call, but the matching is repeated only when the list
    // differs from the remembered one. English stands in when nothing matches.
    if (!systemChoice_ || systemChoice_->preferences != preferences) {
        std::string code = preferredLocalization(*localizations_, preferences).value_or("en");
        // Moves the list away, so the code has to be computed before this line.
        systemChoice_ = SystemChoice{std::move(preferences), std::move(code)};
    }
    return systemChoice_->code;
}

std::string LocalizationManager::effectiveLanguageCode() const {
    if (language_ == AppLanguage::system) return systemLanguageCode();
    return rawValue(language_);
}

LocalizedBundle LocalizationManager::bundle() const {
    const std::string code = effectiveLanguageCode();
    // A null entry is cached too, so a missing or unreadable table is tried, and its error logged,
    // only once per code. A file added later is not noticed by this manager.
    auto cached = tables_.find(code);
    if (cached == tables_.end()) {
        const auto path = bundle_.resourcesDirectory() / "strings" / (code + ".json");
        std::shared_ptr<const StringTable> table;
        std::error_code ec;
        // With the error code this overload does not throw; a path that cannot be examined counts
        // as missing.
        if (std::filesystem::exists(path, ec)) {
            if (auto loaded = StringTable::load(path.string()))
                table = std::make_shared<const StringTable>(std::move(*loaded));
            else
                Logger("settings")
                    .error("String table %{public}s is unreadable; showing English texts.", path.string());
        }
        cached = tables_.emplace(code, std::move(table)).first;
    }
    // The empty code marks the main table, so counted texts follow the English rule and not that
    // of the language whose table is absent.
    if (!cached->second) return LocalizedBundle{"", nullptr};
    return LocalizedBundle{code, cached->second};
}

std::string LocalizationManager::localizedString(std::string_view key, std::string_view englishDefault) const {
    // The bundle is resolved anew for each lookup, so texts follow a language change without any
    // reset.
    return bundle().localizedString(key, englishDefault);
}

std::string LocalizationManager::countedString(std::string_view key, long long count, std::string_view englishSingular,
                                               std::string_view englishPlural) const {
    return bundle().countedString(key, count, englishSingular, englishPlural);
}

std::string localizedCount(std::string_view key, long long count, std::string_view englishSingular,
                           std::string_view englishPlural) {
    if (auto* manager = LocalizationManager::sharedIfAvailable())
        return manager->countedString(key, count, englishSingular, englishPlural);
    // A default bundle has no table, so it yields the English form for the count and also records
    // the lookup.
    return LocalizedBundle{}.countedString(key, count, englishSingular, englishPlural);
}

std::string localized(std::string_view key, std::string_view englishDefault) {
    if (auto* manager = LocalizationManager::sharedIfAvailable()) return manager->localizedString(key, englishDefault);
    // Recorded here because the bundle, which otherwise does it, is bypassed.
    recordLookup(key, englishDefault);
    return std::string(englishDefault);
}

// With the arguments 3 and 10, "%lld of %lld" gives "3 of 10" and "%2$lld of %1$lld" gives "10 of
// 3". Other conversions such as "%@" are copied unchanged, and "%%" becomes a single percent sign.
std::string formatIntegers(std::string_view format, const std::vector<long long>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        if (format[i] == '%') {
            size_t j = i + 1;
            std::optional<size_t> position;
            size_t digits = j;
            while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
            if (digits > j && digits < format.size() && format[digits] == '$') {
                // Translations are edited by hand: a position too long to be an argument is one that
                // is not there, rather than an overflow.
                size_t value = 0;
                // Stops as soon as the value exceeds the argument count: with two arguments,
                // "%999$lld" ends at 9, which is already out of range.
                for (size_t k = j; k < digits && value <= args.size(); ++k)
                    value = value * 10 + static_cast<size_t>(format[k] - '0');
                position = value;
                j = digits + 1;
            }
            if (format.substr(j, 3) == "lld") {
                // Positions start at 1 and indexes at 0. Position 0 is mapped past the end, since
                // subtracting 1 would wrap around; indexes past the end print "0".
                const size_t argIndex = position ? (*position == 0 ? args.size() : *position - 1) : next++;
                out += argIndex < args.size() ? std::to_string(args[argIndex]) : std::string("0");
                i = j + 3;
                continue;
            }
        }
        // A percent sign that starts no integer placeholder also ends up here and is copied as
        // text, and scanning resumes right after it.
        out += format[i++];
    }
    return out;
}

}  // namespace qv
