#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kit/text_metrics.h"

namespace qv {
namespace {

// A font of fixed advances, so that the breaking and eliding rules can be checked by hand: 1 em for the
// characters of three UTF-8 bytes (kana, ideographs, the ellipsis), half an em for the rest.
class EmMeasurer final : public TextMeasurer {
public:
    explicit EmMeasurer(size_t* calls) : calls_(calls) {}
    double advance(std::string_view text, const TextFont& font) override {
        ++*calls_;
        double em = 0;
        for (size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            em += length == 3 ? 1.0 : 0.5;
            i += length;
        }
        return em * font.size;
    }
    double lineHeight(std::string_view, const TextFont& font) override { return font.size * 1.25; }

private:
    size_t* calls_;
};

struct Fixture {
    size_t calls = 0;
    TextMetrics metrics{std::make_unique<EmMeasurer>(&calls)};
};

const TextFont kTen{10, 400, false};

TEST(TextMetricsTest, BreaksWhereTheLanguageAllowsAndEveryLineFits) {
    struct Case {
        const char* name;
        std::string text;
        double width;
        std::vector<std::string> lines;
        const char* language = "";
    };
    const std::vector<Case> cases = {
        {"fits whole", "Open Settings", 200, {"Open Settings"}},
        // 5 pt a letter: "Einstellungen" is 65 pt, "Einstellungen öffnen" 100 pt.
        {"at the space", "Einstellungen öffnen", 80, {"Einstellungen", "öffnen"}},
        {"greedy, spaces dropped at the break", "aa bb cc dd", 30, {"aa bb", "cc dd"}},
        {"a line break always breaks", "one\ntwo", 200, {"one", "two"}},
        {"an empty line stays", "one\n\ntwo", 200, {"one", "", "two"}},
        // 10 pt a character, no spaces: between characters, never before the closing full stop.
        {"between ideographs", "設定を開いてください。", 40, {"設定を開", "いてくだ", "さい。"}},
        {"a word wider than the box", "abcdefghij", 30, {"abcdef", "ghij"}},
        // Kana: the common rules break between any two, so a word is cut where the width runs out…
        {"inside a katakana word", "スペース ハードドロップ", 80, {"スペース ハード", "ドロップ"}},
        // …Japanese's own between phrases ("スペース" 40 pt, the space 5, "ハードドロップ" 70).
        {"Japanese between phrases", "スペース ハードドロップ", 80, {"スペース", "ハードドロップ"}, "ja"},
        {"Japanese, a phrase after its particle", "ソフトドロップで落とす", 90, {"ソフトドロップで", "落とす"}, "ja"},
        {"Japanese, a phrase wider than the box", "ハードドロップ", 40, {"ハードド", "ロップ"}, "ja"},
        {"another language's own rules", "Einstellungen öffnen", 80, {"Einstellungen", "öffnen"}, "pt-BR"},
    };
    for (const Case& c : cases) {
        Fixture f;
        const auto lines = f.metrics.breakLines(c.text, kTen, c.width, c.language);
        EXPECT_EQ(lines, c.lines) << c.name;
        for (const auto& line : lines) EXPECT_LE(f.metrics.advance(line, kTen), c.width) << c.name << ": " << line;
    }
    // The answers are kept per language: the same text at the same width asked in another language is
    // broken by that language's rules.
    Fixture f;
    EXPECT_EQ(f.metrics.breakLines("スペース ハードドロップ", kTen, 80),
              (std::vector<std::string>{"スペース ハード", "ドロップ"}));
    EXPECT_EQ(f.metrics.breakLines("スペース ハードドロップ", kTen, 80, "ja"),
              (std::vector<std::string>{"スペース", "ハードドロップ"}));
}

TEST(TextMetricsTest, ElidesOnlyWhatDoesNotFitAndSaysSo) {
    struct Case {
        std::string text;
        double width;
        std::string shown;
        bool truncated;
    };
    const std::vector<Case> cases = {
        {"Close", 25, "Close", false},
        {"Close", 24.9, "Cl\u2026", true},        // 10 pt of letters and a 10 pt ellipsis
        {"Add fallback", 30, "Add\u2026", true},  // the space before the ellipsis goes
        {"設定を開く", 30, "設定\u2026", true},
        {"Close", 5, "\u2026", true},  // nothing of the text fits: the ellipsis alone
    };
    for (const Case& c : cases) {
        Fixture f;
        const ElidedText e = f.metrics.elide(c.text, kTen, c.width);
        EXPECT_EQ(e.text, c.shown) << c.text << " in " << c.width;
        EXPECT_EQ(e.truncated, c.truncated) << c.text;
        EXPECT_DOUBLE_EQ(e.width, f.metrics.advance(e.text, kTen));
    }
}

TEST(TextMetricsTest, AnAnswerGivenOnceAsksTheHostNothing) {
    Fixture f;
    const double first = f.metrics.advance("Workspaces", kTen);
    const auto lines = f.metrics.breakLines("Fallback workspaces (in order)", kTen, 60);
    const auto elided = f.metrics.elide("Fallback workspaces (in order)", kTen, 60);
    const size_t asked = f.calls;
    EXPECT_EQ(f.metrics.measurements(), asked);
    EXPECT_EQ(f.metrics.advance("Workspaces", kTen), first);
    EXPECT_EQ(f.metrics.breakLines("Fallback workspaces (in order)", kTen, 60), lines);
    EXPECT_EQ(f.metrics.elide("Fallback workspaces (in order)", kTen, 60).text, elided.text);
    EXPECT_EQ(f.calls, asked);
    // Another size or weight is another question; another width reuses the pieces already measured.
    f.metrics.advance("Workspaces", TextFont{11, 400, false});
    f.metrics.advance("Workspaces", TextFont{10, 600, false});
    EXPECT_EQ(f.calls, asked + 2);
    EXPECT_EQ(f.metrics.breakLines("Fallback workspaces (in order)", kTen, 61), lines);
    EXPECT_EQ(f.calls, asked + 2);
}

TEST(TextMetricsTest, AskingWithoutAnInstalledServiceThrows) {
    // The program's own service (this test program installs one) is put aside for the test and back after.
    const std::shared_ptr<TextMetrics> program = installTextMetrics(nullptr);
    ASSERT_FALSE(hasTextMetrics());
    EXPECT_THROW(textMetrics(), std::logic_error);
    size_t calls = 0;
    const auto own = std::make_shared<TextMetrics>(std::make_unique<EmMeasurer>(&calls));
    EXPECT_EQ(installTextMetrics(own), nullptr);
    EXPECT_EQ(textMetrics().advance("ab", kTen), 10);
    EXPECT_EQ(installTextMetrics(nullptr), own) << "installing gives back the one before";
    EXPECT_FALSE(hasTextMetrics());
    installTextMetrics(program);
}

TEST(TextMetricsTest, UpperCaseFollowsTheLanguage) {
    struct Case {
        const char* text;
        const char* language;
        const char* upper;
    };
    const Case cases[] = {
        {"Nächster", "de", "NÄCHSTER"},
        {"Halten", "de", "HALTEN"},
        {"Straße", "de", "STRASSE"},
        {"Sonraki", "tr", "SONRAKİ"},
        {"Sonraki", "en", "SONRAKI"},
        {"Próximo", "pt-BR", "PRÓXIMO"},
        {"次へ", "ja", "次へ"},
        {"Next", "", "NEXT"},
        {"Favoriler", "tr", "FAVORİLER"},
        {"Üçte birler", "tr", "ÜÇTE BİRLER"},
        {"Hälften & Viertel", "de", "HÄLFTEN & VIERTEL"},
        // Greek drops its accents in capitals, and a word's final sigma is the one capital sigma.
        {"Μισά και τέταρτα", "el", "ΜΙΣΑ ΚΑΙ ΤΕΤΑΡΤΑ"},
        {"Επόμενος", "el", "ΕΠΟΜΕΝΟΣ"},
        {"Επόμενος", "", "ΕΠΌΜΕΝΟΣ"},
    };
    for (const Case& c : cases) EXPECT_EQ(upperCased(c.text, c.language), c.upper) << c.text << " in " << c.language;
}

}  // namespace
}  // namespace qv
