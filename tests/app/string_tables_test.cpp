#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/tab_bar_types.h"
#include "onboarding/onboarding_step.h"
#include "settings/localization.h"
#include "settings/settings_enums.h"
#include "settings/shortcut_action.h"
#include "tabgroups/tab_group.h"
#include "workspaces/workspace_model.h"
#include "test_paths.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

const std::vector<std::string> kTranslations = {"de", "fr", "es", "it", "pt-BR", "zh-Hans", "ja", "ko", "tr"};

Table readTable(const std::string& code) {
    std::ifstream in(fs::path(QV_SOURCE_DIR) / "resources" / "strings" / (code + ".json"));
    EXPECT_TRUE(in) << code;
    Table out;
    const auto json = nlohmann::json::parse(in);
    for (const auto& [key, value] : json.items()) out[key] = value.get<std::string>();
    return out;
}

// The keys the program builds at run time from the values of its enumerations.
Table enumeratedLookups() {
    Table seen;
    setLookupObserver([&](std::string_view key, std::string_view english) { seen[std::string(key)] = english; });
    for (auto a : allShortcutActions()) localizedName(a);
    for (auto g : kAllTilingSubgroups) localizedName(g);
    for (auto k : kAllModifierKeys) localizedName(k);
    for (auto m : kAllAppearanceModes) localizedName(m);
    for (auto m : kAllTrackpadTriggerModes) localizedName(m);
    for (auto b : kAllOtherWindowsBehaviors) localizedName(b);
    for (auto g : kAllMouseGestures) localizedName(g);
    for (auto m : workspaces::kAllWorkspaceRestoreModes) workspaces::displayName(m);
    for (auto m : workspaces::kAllWorkspaceHoverPreviewModes) workspaces::displayName(m);
    for (auto m : workspaces::kAllAdaptationModes) workspaces::displayName(m);
    for (auto p : kAllTabBarPositions) displayName(p);
    for (auto b : kAllTabYellowButtonBehaviors) displayName(b);
    for (auto p : kAllTabDisbandPlacements) displayName(p);
    for (auto s : kAllOnboardingSteps) {
        title(s);
        subtitle(s, true);
        subtitle(s, false);
    }
    displayName(AppLanguage::system);
    setLookupObserver({});
    return seen;
}

// The lookups written out in the sources. A key and an English default, both literals, go in `found`, and
// so does a text after the kit's context (which looks it up with the text as the key) and a key alone that
// is no dotted name (the text is its own key); a lookup that names only a dotted key (its English default
// kept in a table of the view) goes in `keysOnly`. `scripts/strings.py` scans the same way.
struct SourceLookups {
    Table found;
    std::set<std::string> keysOnly;
};

// Each match of `pattern` in `source`, as std::sregex_iterator gives them (left to right, none overlapping),
// trying only the places where one of `starts` begins: every match begins with one of them, and std::regex
// trying every position of every file takes a minute of a sanitizer build's suite.
template <typename Found>
void forEachMatch(const std::string& source, const std::regex& pattern, std::initializer_list<std::string_view> starts,
                  Found found) {
    std::vector<size_t> at;
    for (const std::string_view start : starts)
        for (size_t p = source.find(start); p != std::string::npos; p = source.find(start, p + 1)) at.push_back(p);
    std::sort(at.begin(), at.end());
    size_t matchedUpTo = 0;
    for (const size_t p : at) {
        if (p < matchedUpTo) continue;
        std::smatch m;
        auto flags = std::regex_constants::match_continuous;
        if (p > 0) flags |= std::regex_constants::match_prev_avail;  // so that \b sees the character before
        if (!std::regex_search(source.begin() + static_cast<std::ptrdiff_t>(p), source.end(), m, pattern, flags))
            continue;
        found(m);
        matchedUpTo = p + static_cast<size_t>(std::max<std::ptrdiff_t>(m.length(0), 1));
    }
}

SourceLookups scanSources() {
    static const std::regex literal(R"re("(?:[^"\\\n]|\\.)*")re");
    static const std::regex dotted(R"re([A-Za-z_]\w*(\.\w+)+)re");
    static const std::regex call(
        R"re(\b(?:text|localized|localize|localizedString)\s*\(\s*([A-Za-z_][\w.>\-]*\s*,\s*)?((?:"(?:[^"\\\n]|\\.)*"\s*)+)(?:,\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+))?\s*[,)])re");
    auto unquote = [](const std::string& run) {
        std::string out;
        for (std::sregex_iterator it(run.begin(), run.end(), literal), end; it != end; ++it) {
            const std::string body = it->str().substr(1, it->str().size() - 2);
            for (size_t i = 0; i < body.size(); ++i) {
                if (body[i] != '\\' || i + 1 == body.size()) {
                    out += body[i];
                    continue;
                }
                const char e = body[++i];
                if (e == 'n') out += '\n';
                else if (e == 'u' && i + 4 < body.size() + 1) {
                    const auto cp = static_cast<char32_t>(std::stoul(body.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                } else out += e;
            }
        }
        return out;
    };
    // Counted texts: a key, the count, then the singular and plural English forms.
    static const std::regex counted(
        R"re(\b(?:countedText|localizedCount|countedString)\s*\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+),[^",;]+,\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+),\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)\))re");
    SourceLookups out;
    Table& found = out.found;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(QV_SOURCE_DIR) / "src")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        forEachMatch(source, call, {"text", "localize"}, [&](const std::smatch& m) {
            const std::string key = unquote(m[2].str());
            if (m[3].matched) found[key] = unquote(m[3].str());
            else if (m[1].matched || !std::regex_match(key, dotted)) found[key] = key;
            else out.keysOnly.insert(key);
        });
        forEachMatch(source, counted, {"counted", "localizedCount"}, [&](const std::smatch& m) {
            const std::string key = unquote(m[1].str());
            found[key + std::string(kSingularFormSuffix)] = unquote(m[2].str());
            found[key] = unquote(m[3].str());
        });
    }
    return out;
}

const SourceLookups& sourceLookups() {
    static const SourceLookups scanned = scanSources();
    return scanned;
}

TEST(StringTables, EnglishTableHoldsEveryLookupWithItsDefault) {
    const Table english = readTable("en");
    const SourceLookups& sources = sourceLookups();
    Table looked = sources.found;
    ASSERT_GT(looked.size(), 50u) << "the source scan found too little to be looking at the right files";
    for (const auto& [key, text] : enumeratedLookups()) looked[key] = text;
    for (const std::string& key : sources.keysOnly)
        EXPECT_TRUE(english.count(key)) << "en.json lacks \"" << key << "\", looked up by its key alone";
    for (const auto& [key, text] : looked) {
        auto it = english.find(key);
        if (it == english.end()) {
            ADD_FAILURE() << "en.json lacks \"" << key << "\" (run scripts/strings.py harvest)";
            continue;
        }
        EXPECT_EQ(it->second, text) << key;
    }
}

// Each way the code looks a text up is one the scan sees: a key and its default, a key alone, a text alone,
// after the context a section passes, and a counted text.
TEST(StringTables, TheScanSeesEveryFormOfLookup) {
    const SourceLookups& sources = sourceLookups();
    const std::pair<const char*, const char*> withDefault[] = {
        {"No excluded apps", "No excluded apps"},                              // through a section's services
        {"Fallback workspaces (in order)", "Fallback workspaces (in order)"},  // after the kit's context
        {"workspace.windowCount", "%lld windows"},                             // counted
        {"Save Changes", "Save Changes"},                                      // the text alone, as its own key
        {"Save Layout", "Save Layout"},
    };
    for (const auto& [key, english] : withDefault) {
        const auto it = sources.found.find(key);
        ASSERT_NE(it, sources.found.end()) << key;
        EXPECT_EQ(it->second, english) << key;
    }
    for (const char* key : {"tilefall.close", "tilefall.gameOver", "tilefall.playAgain"})
        EXPECT_TRUE(sources.keysOnly.count(key)) << key;
}

TEST(StringTables, EveryLanguageTranslatesEveryKeyWithTheSamePlaceholders) {
    const Table english = readTable("en");
    ASSERT_FALSE(english.empty());
    auto singularForm = [](const std::string& key) {
        const std::string_view suffix = kSingularFormSuffix;
        return key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const auto& code : kTranslations) {
        const Table table = readTable(code);
        // A language whose nouns do not change with a count has no singular forms to give.
        const bool singulars = hasSingularForm(code);
        for (const auto& [key, text] : english) {
            if (singularForm(key) && !singulars) continue;
            auto it = table.find(key);
            if (it == table.end()) {
                ADD_FAILURE() << code << ".json lacks \"" << key << "\"";
                continue;
            }
            EXPECT_EQ(placeholders(it->second), placeholders(text)) << code << ": " << key;
            if (!text.empty()) {
                EXPECT_FALSE(it->second.empty()) << code << ": " << key;
            }
        }
        for (const auto& [key, text] : table) {
            EXPECT_TRUE(english.count(key)) << code << ".json holds \"" << key << "\", which nothing looks up";
            EXPECT_FALSE(singularForm(key) && !singulars)
                << code << ".json holds \"" << key << "\", which it never shows";
        }
    }
}

}  // namespace
}  // namespace qv
