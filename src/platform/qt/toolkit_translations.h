#pragma once
// The toolkit's own translations: the texts Qt draws itself (its file panels' labels, columns and
// buttons, a text field's context menu) in one language, from the machine's translations folder (on
// Debian and Ubuntu the qt6-translations-l10n package). A language the machine has no file for leaves
// those texts in English; nothing fails.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class QTranslator;

namespace qv::qt {

class KeyNameTranslator;

class ToolkitTranslations {
public:
    // The folder the toolkit was built to read its translations from.
    static std::filesystem::path systemDirectory();

    explicit ToolkitTranslations(std::filesystem::path directory = systemDirectory());
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

    // Installs the translation for `languageCode` ("de", "pt-BR", "zh-Hans") in place of the one before
    // ("en" and "" install none); true when one is installed. The application's widgets hear of the
    // change as a language change and name their controls anew.
    bool setLanguage(std::string_view languageCode);
    bool installed() const { return translator_ != nullptr; }
    const std::string& language() const { return language_; }

private:
    void remove();

    std::filesystem::path directory_;
    std::string language_;
    std::unique_ptr<QTranslator> translator_;
    std::unique_ptr<KeyNameTranslator> keyNames_;  // the key names the toolkit's file leaves untranslated
};

}  // namespace qv::qt
