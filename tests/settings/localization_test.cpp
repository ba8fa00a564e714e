/*
 * Checks how a language choice is stored, turned into a string table and used to look up texts.
 * The fixture writes small JSON tables into its own folder, wraps the folder in a bundle, and
 * hands the bundle, in-memory defaults and a scripted list of system languages to a
 * LocalizationManager. Stored values that a new manager should find are set before it is created,
 * since creation reads the defaults and may also change them. Tests without the fixture cover the
 * free functions for plural rules, language matching and integer formatting, and load the real
 * tables from the source tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/shared/bundle.h"
#include "platform/shared/user_defaults.h"
#include "settings/localization.h"
#include "settings/settings_test_support.h"
#include "test_folder.h"
#include "test_paths.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// With these initial values, an empty global list and a preferred list of "en", a manager left on
// the system choice shows English. A test changes the lists when the system choice matters to it.
class FakeSystemLanguages final : public SystemLanguages {
public:
    std::vector<std::string> global;
    std::vector<std::string> preferred{"en"};
    std::vector<std::string> globalPreferredLanguages() const override { return global; }
    std::vector<std::string> preferredLanguages() const override { return preferred; }
};

class LocalizationTest : public ::testing::Test {
protected:
    // The "en" table is empty, so an English text in an expectation comes from the caller's own
    // argument and not from a table.
    void SetUp() override {
        fs::create_directories(root_ / "strings");
        write("en", "{}");
        write("de", R"({"shortcut.tabGoTo3": "Gehe zu Tab 3", "language.followSystem": "System folgen"})");
        write("pt-BR", R"({"layout.auto": "Automático"})");
        bundle_ = std::make_unique<DirectoryBundle>(root_, "com.quorvane.test", "1.0");
    }

    void write(const std::string& code, const std::string& text) {
        std::ofstream(root_ / "strings" / (code + ".json")) << text;
    }
    LocalizationManager make() { return LocalizationManager(defaults_, *bundle_, languages_); }

    // Must stay ahead of root_: members are initialised in declaration order, and root_ takes its
    // path from this folder.
    test::TestFolder own_{"strings"};
    fs::path root_ = own_.path();
    std::unique_ptr<DirectoryBundle> bundle_;
    InMemoryUserDefaults defaults_;
    FakeSystemLanguages languages_;
};

// Stored text must match a raw value exactly. "pt" is not widened to "pt-BR" and "DE" is not
// lowered to "de"; these, a number and an absent key give the system choice.
TEST_F(LocalizationTest, StoredChoiceDecidesTheLanguage) {
    struct Case {
        std::optional<DefaultsValue> stored;
        AppLanguage expected;
    };
    for (const Case& c :
         {Case{std::nullopt, AppLanguage::system}, Case{DefaultsValue("pt-BR"), AppLanguage::ptBR},
          Case{DefaultsValue("pt"), AppLanguage::system}, Case{DefaultsValue("zh-Hans"), AppLanguage::zhHans},
          Case{DefaultsValue("DE"), AppLanguage::system}, Case{DefaultsValue(3), AppLanguage::system}}) {
        InMemoryUserDefaults d;
        if (c.stored) d.set("appLanguage", *c.stored);
        LocalizationManager m(d, *bundle_, languages_);
        EXPECT_EQ(m.language(), c.expected) << (c.stored ? c.stored->toPlainJson().dump() : "absent");
    }
}

// Creating a manager rewrites "AppleLanguages" from the stored choice: with no "appLanguage" the
// leftover "fr" is removed, and with "ko" stored the entry becomes a list holding just "ko".
TEST_F(LocalizationTest, CreationBringsTheProgramsLanguageEntryInLine) {
    defaults_.set("AppleLanguages", std::vector<std::string>{"fr"});
    {
        auto m = make();
        EXPECT_FALSE(defaults_.hasObject("AppleLanguages"));
    }
    defaults_.set("appLanguage", "ko");
    auto m = make();
    EXPECT_EQ(defaults_.stringArray("AppleLanguages"), (std::vector<std::string>{"ko"}));
}

TEST_F(LocalizationTest, ChoosingALanguageStoresItAndReportsOnce) {
    auto m = make();
    int changes = 0;
    m.onLanguageChanged = [&] { ++changes; };
    testing::ObservationLog observed;
    observed.attach(m.observation());

    m.setLanguage(AppLanguage::de);
    EXPECT_EQ(defaults_.string("appLanguage"), "de");
    EXPECT_EQ(defaults_.stringArray("AppleLanguages"), (std::vector<std::string>{"de"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(observed.events, (std::vector<std::string>{"language:will", "language:did"}));

    // Choosing the current language again must leave no trace: the write count, the callback count
    // and the two recorded events stay where they were.
    const int writes = defaults_.totalWrites();
    m.setLanguage(AppLanguage::de);
    EXPECT_EQ(defaults_.totalWrites(), writes);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(observed.events.size(), 2u);

    // Returning to the system choice stores the word "system" under "appLanguage" but removes
    // "AppleLanguages", so no list from the earlier choice stays behind.
    m.setLanguage(AppLanguage::system);
    EXPECT_EQ(defaults_.string("appLanguage"), "system");
    EXPECT_FALSE(defaults_.hasObject("AppleLanguages"));
    EXPECT_EQ(changes, 2);
}

TEST_F(LocalizationTest, LookupTranslatesOrFallsBackToEnglish) {
    auto m = make();
    m.setLanguage(AppLanguage::de);
    EXPECT_EQ(m.localizedString("shortcut.tabGoTo3", "Go to Tab 3"), "Gehe zu Tab 3");
    EXPECT_EQ(m.localizedString("shortcut.tabGoTo4", "Go to Tab 4"), "Go to Tab 4");
    EXPECT_EQ(m.bundle().languageCode, "de");

    m.setLanguage(AppLanguage::ptBR);
    EXPECT_EQ(m.localizedString("layout.auto", "Auto"), "Automático");

    // A language without a table looks texts up in the main table, which gives the English defaults.
    m.setLanguage(AppLanguage::ja);
    EXPECT_TRUE(m.bundle().isMain());
    EXPECT_EQ(m.localizedString("layout.auto", "Auto"), "Auto");
}

// The function is taken once, while the system choice still gives English, and must consult the
// manager's current table when called. Fixing the table at the time of lookup() would keep the
// later call on English.
TEST_F(LocalizationTest, TheLookUpHandedToViewsFollowsTheChosenLanguage) {
    auto m = make();
    const auto text = m.lookup();
    EXPECT_EQ(text("shortcut.tabGoTo3", "Go to Tab 3"), "Go to Tab 3");
    m.setLanguage(AppLanguage::de);
    EXPECT_EQ(text("shortcut.tabGoTo3", "Go to Tab 3"), "Gehe zu Tab 3") << "a look-up taken earlier hears the change";
    EXPECT_EQ(text("shortcut.tabGoTo4", "Go to Tab 4"), "Go to Tab 4");
}

// A translation is used only if its placeholders fit the English text, since callers pass
// arguments for the English one. Without "%@", "updates.lastChecked" would lose its argument, and
// the extra "%lld" in "slot.header" would ask for one that is not passed.
TEST_F(LocalizationTest, TranslationWhosePlaceholdersDifferShowsEnglish) {
    write("tr", R"({
        "toast.windowsCount": "%lld/%lld pencere",
        "toast.windowsSkipped": "%@ pencere atlandı",
        "toast.restoredInstead": "%2$@ yerine %1$@",
        "updates.lastChecked": "Son denetim",
        "slot.header": "Alan %lld %lld",
        "editor.hints": "Oklar %1 kaydırır"
    })");
    auto m = make();
    m.setLanguage(AppLanguage::tr);
    struct Case {
        const char* key;
        const char* english;
        const char* shown;
    } cases[] = {
        {"toast.windowsCount", "%lld of %lld windows", "%lld/%lld pencere"},
        // Another conversion would read a number as a text.
        {"toast.windowsSkipped", "%lld windows skipped", "%lld windows skipped"},
        // Numbered placeholders may be reordered.
        {"toast.restoredInstead", "Restored \"%@\" (instead of \"%@\")", "%2$@ yerine %1$@"},
        {"updates.lastChecked", "Last checked %@", "Last checked %@"},
        {"slot.header", "Slot %lld", "Slot %lld"},
        // A percent sign that starts no conversion is plain text on either side.
        {"editor.hints", "Arrows nudge 1% · Esc", "Oklar %1 kaydırır"},
    };
    for (const auto& c : cases) EXPECT_EQ(m.localizedString(c.key, c.english), c.shown) << c.key;
    // The English fallback gives "Slot 3". The Turkish text with its second "%lld" would come out
    // as "Alan 3 0", because formatIntegers fills a missing argument with 0.
    EXPECT_EQ(formatIntegers(m.localizedString("slot.header", "Slot %lld"), {3}), "Slot 3");
}

struct CountedCase {
    AppLanguage language;
    long long count;
    const char* shown;
};

// Singular forms live under the plural's key plus "#one". When a language wants the singular but
// its entry is missing or has other placeholders, the English singular is shown, not the
// translated plural: Italian gives "%lld window skipped" for 1 and "%lld finestre saltate" for 5.
TEST_F(LocalizationTest, CountedTextsTakeEachLanguagesSingularOrPlural) {
    // The js delimiter is needed because "(eins)" puts a closing parenthesis right before a quote,
    // which would end a plain raw string early.
    write("de", R"js({"toast.windowsSkipped#one": "%lld Fenster übersprungen (eins)",
                    "toast.windowsSkipped": "%lld Fenster übersprungen"})js");
    write(
        "fr",
        R"js({"toast.windowsSkipped#one": "%lld fenêtre ignorée", "toast.windowsSkipped": "%lld fenêtres ignorées"})js");
    write(
        "pt-BR",
        R"js({"toast.windowsSkipped#one": "%lld janela ignorada", "toast.windowsSkipped": "%lld janelas ignoradas"})js");
    write(
        "tr",
        R"js({"toast.windowsSkipped#one": "%lld pencere atlandı (bir)", "toast.windowsSkipped": "%lld pencere atlandı"})js");
    // A singular form in a language that has none is never shown.
    write("ja",
          R"js({"toast.windowsSkipped#one": "単数 %lld", "toast.windowsSkipped": "%lld 個のウインドウをスキップ"})js");
    // Only the plural: counts that want the singular show the English one.
    write("it", R"js({"toast.windowsSkipped": "%lld finestre saltate"})js");
    // A singular form with another placeholder is not used.
    write(
        "es",
        R"js({"toast.windowsSkipped#one": "%@ ventana omitida", "toast.windowsSkipped": "%lld ventanas omitidas"})js");
    bundle_ = std::make_unique<DirectoryBundle>(root_, "com.quorvane.test", "1.0");
    auto m = make();
    const CountedCase cases[] = {
        {AppLanguage::en, 1, "%lld window skipped"},           {AppLanguage::en, 0, "%lld windows skipped"},
        {AppLanguage::en, 2, "%lld windows skipped"},          {AppLanguage::de, 1, "%lld Fenster übersprungen (eins)"},
        {AppLanguage::de, 0, "%lld Fenster übersprungen"},     {AppLanguage::de, 11, "%lld Fenster übersprungen"},
        {AppLanguage::fr, 0, "%lld fenêtre ignorée"},          {AppLanguage::fr, 1, "%lld fenêtre ignorée"},
        {AppLanguage::fr, 2, "%lld fenêtres ignorées"},        {AppLanguage::ptBR, 0, "%lld janela ignorada"},
        {AppLanguage::ptBR, 1, "%lld janela ignorada"},        {AppLanguage::ptBR, 2, "%lld janelas ignoradas"},
        {AppLanguage::tr, 1, "%lld pencere atlandı (bir)"},    {AppLanguage::tr, 3, "%lld pencere atlandı"},
        {AppLanguage::ja, 1, "%lld 個のウインドウをスキップ"}, {AppLanguage::ja, 0, "%lld 個のウインドウをスキップ"},
        {AppLanguage::it, 1, "%lld window skipped"},           {AppLanguage::it, 5, "%lld finestre saltate"},
        {AppLanguage::es, 1, "%lld window skipped"},           {AppLanguage::es, 4, "%lld ventanas omitidas"},
    };
    for (const auto& c : cases) {
        m.setLanguage(c.language);
        EXPECT_EQ(m.countedString("toast.windowsSkipped", c.count, "%lld window skipped", "%lld windows skipped"),
                  c.shown)
            << rawValue(c.language) << " " << c.count;
    }
}

TEST(CountedTexts, SingularRules) {
    // An unknown code such as "xx" follows the same rule as English. The rule compares the whole
    // count, so 21 is not singular although it ends in 1, and neither is -1.
    for (const char* code : {"en", "de", "es", "it", "tr", "xx"}) {
        EXPECT_TRUE(takesSingularForm(code, 1)) << code;
        EXPECT_FALSE(takesSingularForm(code, 0)) << code;
        EXPECT_FALSE(takesSingularForm(code, -1)) << code;
        EXPECT_FALSE(takesSingularForm(code, 21)) << code;
    }
    for (const char* code : {"fr", "pt-BR"}) {
        EXPECT_TRUE(takesSingularForm(code, 0)) << code;
        EXPECT_TRUE(takesSingularForm(code, 1)) << code;
        EXPECT_FALSE(takesSingularForm(code, 2)) << code;
    }
    for (const char* code : {"zh-Hans", "ja", "ko"}) {
        EXPECT_FALSE(hasSingularForm(code)) << code;
        EXPECT_FALSE(takesSingularForm(code, 1)) << code;
    }
}

TEST_F(LocalizationTest, UnreadableTableShowsEnglishAndIsLogged) {
    // Valid JSON, but a number stands where a text is expected, which makes the table unreadable.
    write("fr", R"({"layout.auto": 3})");
    testing::LogCapture log;
    auto m = make();
    m.setLanguage(AppLanguage::fr);
    EXPECT_EQ(m.localizedString("layout.auto", "Auto"), "Auto");
    EXPECT_EQ(log.count("settings", LogLevel::Error), 1u);
}

TEST_F(LocalizationTest, SystemChoiceFollowsTheGlobalPreferences) {
    languages_.global = {"de-DE", "en"};
    auto m = make();
    EXPECT_EQ(m.effectiveLanguageCode(), "de");
    EXPECT_EQ(m.localizedString("shortcut.tabGoTo3", "Go to Tab 3"), "Gehe zu Tab 3");
    // The program's own entry takes no part in the system choice.
    m.setLanguage(AppLanguage::ptBR);
    m.setLanguage(AppLanguage::system);
    EXPECT_EQ(m.effectiveLanguageCode(), "de");

    // The lists change under a living manager without a new setLanguage() call, so
    // effectiveLanguageCode() has to ask for them again. With the global list empty, the preferred
    // list decides, and "pt-PT" is matched to "pt-BR".
    languages_.global.clear();
    languages_.preferred = {"pt-PT"};
    EXPECT_EQ(m.effectiveLanguageCode(), "pt-BR");
}

TEST_F(LocalizationTest, BundleWithNoLocalizationButBaseResolvesToEnglish) {
    // SetUp's tables are removed after the bundle was built. The expected "en" therefore also
    // requires the localizations to be read from the folder later than at construction; a
    // remembered "de" would match the preference below.
    fs::remove_all(root_ / "strings");
    fs::create_directories(root_ / "strings");
    write("Base", "{}");
    languages_.global = {"de"};
    auto m = make();
    EXPECT_EQ(m.effectiveLanguageCode(), "en");
}

// Preferences are tried in order and may match loosely: "de_CH" loses its region, "pt-PT" settles
// for its sibling "pt-BR", and "zh-CN" leads to "zh-Hans". "zh-TW" does not, as it implies the
// traditional script, so the next preference, "en", wins. "Base" is not matched even when asked
// for by name.
TEST(PreferredLocalization, MatchesLikeThePlatform) {
    const std::vector<std::string> available = {"Base", "de", "en", "pt-BR", "zh-Hans"};
    struct Case {
        std::vector<std::string> preferences;
        std::optional<std::string> expected;
    };
    for (const Case& c : {Case{{"de"}, "de"}, Case{{"de-AT"}, "de"}, Case{{"de_CH"}, "de"}, Case{{"pt-PT"}, "pt-BR"},
                          Case{{"pt-br"}, "pt-BR"}, Case{{"zh-CN"}, "zh-Hans"}, Case{{"zh-Hans-HK"}, "zh-Hans"},
                          Case{{"zh-TW", "en"}, "en"}, Case{{"fr-CA", "de"}, "de"}, Case{{"ja"}, std::nullopt},
                          Case{{"Base"}, std::nullopt}, Case{{}, std::nullopt}}) {
        EXPECT_EQ(preferredLocalization(available, c.preferences), c.expected)
            << (c.preferences.empty() ? "(none)" : c.preferences.front());
    }
}

TEST(AppLanguages, RawValuesAndNames) {
    EXPECT_EQ(kAllAppLanguages.size(), 11u);
    EXPECT_EQ(kAllAppLanguages.front(), AppLanguage::system);
    // Raw values are both the text stored under "appLanguage" and the file names of the tables, so
    // changing one would cut off stored choices and its table.
    EXPECT_STREQ(rawValue(AppLanguage::ptBR), "pt-BR");
    EXPECT_STREQ(rawValue(AppLanguage::zhHans), "zh-Hans");
    EXPECT_EQ(appLanguageFromRaw("tr"), AppLanguage::tr);
    EXPECT_EQ(displayName(AppLanguage::ja), "日本語");
    EXPECT_EQ(displayName(AppLanguage::ptBR), "Português (Brasil)");
    EXPECT_EQ(displayName(AppLanguage::system), "Follow System");
}

// Reads the tables in the source tree, not the fixture's, so a missing or broken translation file
// fails here. The system choice is skipped because it names no language of its own.
TEST(AppLanguages, EveryLanguageShipsAReadableTable) {
    const fs::path strings = fs::path(QV_SOURCE_DIR) / "resources" / "strings";
    for (AppLanguage l : kAllAppLanguages) {
        if (l == AppLanguage::system) continue;
        const auto path = strings / (std::string(rawValue(l)) + ".json");
        EXPECT_TRUE(StringTable::load(path.string()).has_value()) << path;
    }
}

TEST(FormatIntegers, FillsPlaceholdersInOrder) {
    EXPECT_EQ(formatIntegers("%lld/%lld slots", {3, 9}), "3/9 slots");
    EXPECT_EQ(formatIntegers("Slot %lld", {2}), "Slot 2");
    EXPECT_EQ(formatIntegers("%2$lld of %1$lld", {9, 3}), "3 of 9");
    // "%%" yields one percent sign and uses up no argument, so 5 goes to the "%lld".
    EXPECT_EQ(formatIntegers("100%% %lld", {5}), "100% 5");
    EXPECT_EQ(formatIntegers("%lld and %lld", {1}), "1 and 0");
    // A position past the arguments, however many digits it has, reads as a missing argument.
    EXPECT_EQ(formatIntegers("%3$lld|%99999999999999999999999$lld|%1$lld", {7, 8}), "0|0|7");
}

}  // namespace
}  // namespace qv
