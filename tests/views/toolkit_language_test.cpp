// The toolkit's own translations follow the interface language: installed for German where the machine
// has its file, none for a language without one (the toolkit's texts then stay English), and switched on
// a live change of language.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/views/toolkit_language.h"
#include "platform/sim/sim_services.h"
#include "platform/shared/user_defaults.h"
#include "qt_test_support.h"
#include "settings/localization.h"

namespace qv::test {
namespace {

struct Message {
    std::string context, source;
    std::u16string translation;
};

// A translations file as the toolkit's compiler writes it: the magic number, the hash table (each
// source text's hash and its message's offset, sorted by hash) and the messages (translation in UTF-16
// big-endian, source text, context).
void writeTranslations(const std::filesystem::path& file, const std::vector<Message>& messages) {
    std::string hashes, bodies;
    const auto u32 = [](std::string& out, uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    const auto hash = [](const std::string& text) {
        uint32_t h = 0;
        for (unsigned char c : text) {
            h = (h << 4) + c;
            const uint32_t g = h & 0xF0000000u;
            if (g != 0) h ^= g >> 24;
            h &= ~g;
        }
        return h ? h : 1u;
    };
    std::vector<std::pair<uint32_t, uint32_t>> table;
    for (const Message& m : messages) {
        table.emplace_back(hash(m.source), static_cast<uint32_t>(bodies.size()));
        bodies.push_back(3);  // the translation
        u32(bodies, static_cast<uint32_t>(m.translation.size() * 2));
        for (char16_t c : m.translation) {
            bodies.push_back(static_cast<char>(c >> 8));
            bodies.push_back(static_cast<char>(c & 0xFF));
        }
        bodies.push_back(6);  // the source text
        u32(bodies, static_cast<uint32_t>(m.source.size()));
        bodies += m.source;
        bodies.push_back(7);  // the context
        u32(bodies, static_cast<uint32_t>(m.context.size()));
        bodies += m.context;
        bodies.push_back(1);  // the end
    }
    std::sort(table.begin(), table.end());
    for (const auto& [h, offset] : table) {
        u32(hashes, h);
        u32(hashes, offset);
    }
    std::string out = {'\x3c', '\xb8', '\x64', '\x18', '\xca', '\xef', '\x9c', '\x95',
                       '\xcd', '\x21', '\x1c', '\xbf', '\x60', '\xa1', '\xbd', '\xdd'};
    out.push_back(0x42);
    u32(out, static_cast<uint32_t>(hashes.size()));
    out += hashes;
    out.push_back(0x69);
    u32(out, static_cast<uint32_t>(bodies.size()));
    out += bodies;
    std::ofstream(file, std::ios::binary) << out;
}

QString lookInLabel() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    return dialog.labelText(QFileDialog::LookIn);
}

TEST(ToolkitLanguage, TheToolkitSpeaksTheInterfaceLanguageWhereTheMachineHasItsTranslations) {
    qtApp();
    const TestFolder folder("toolkit-translations");
    writeTranslations(folder.path() / "qtbase_de.qm",
                      {{"QFileDialog", "Look in:", u"Suchen in:"}, {"QPlatformTheme", "Cancel", u"Abbrechen"}});
    InMemoryUserDefaults defaults;
    sim::SimBundle bundle;
    sim::SimSystemLanguages system({"en"}, {"en"});
    LocalizationManager languages(defaults, bundle, system);
    languages.setLanguage(AppLanguage::de);

    const QString english = lookInLabel();
    {
        const app::ToolkitLanguage toolkit(languages, folder.path());
        EXPECT_TRUE(toolkit.translations().installed()) << "German from the start";
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
        EXPECT_EQ(lookInLabel(), "Suchen in:") << "a file panel made now";

        languages.setLanguage(AppLanguage::ja);  // no file for it: English, and nothing fails
        EXPECT_FALSE(toolkit.translations().installed());
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
        EXPECT_EQ(lookInLabel(), english);

        languages.setLanguage(AppLanguage::de);
        EXPECT_EQ(lookInLabel(), "Suchen in:") << "back on a live change";
        languages.setLanguage(AppLanguage::en);
        EXPECT_FALSE(toolkit.translations().installed());
        languages.setLanguage(AppLanguage::de);
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel") << "taken out with its owner";
}

// "pt-BR" reads the toolkit's Brazilian file, or its Portuguese one when only that is there; a file that
// is not translations counts as none.
TEST(ToolkitTranslations, ARegionalLanguageFallsBackToItsLanguageAndABrokenFileIsNone) {
    qtApp();
    const TestFolder folder("toolkit-translations");
    writeTranslations(folder.path() / "qtbase_pt.qm", {{"QPlatformTheme", "Cancel", u"Cancelar"}});
    std::ofstream(folder.path() / "qtbase_fr.qm") << "not translations";
    qt::ToolkitTranslations translations(folder.path());
    EXPECT_TRUE(translations.setLanguage("pt-BR"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    EXPECT_FALSE(translations.setLanguage("fr"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

}  // namespace
}  // namespace qv::test
