#include "platform/qt/toolkit_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>

namespace qv::qt {

namespace {

// The toolkit's files for a language, most particular first, by the toolkit's naming: "pt-BR" is
// qtbase_pt_BR.qm, else qtbase_pt.qm; its Chinese files are named by region.
QStringList fileNames(std::string_view code) {
    QString name = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())).replace('-', '_');
    if (name == QLatin1String("zh_Hans")) name = QStringLiteral("zh_CN");
    if (name == QLatin1String("zh_Hant")) name = QStringLiteral("zh_TW");
    QStringList names{QStringLiteral("qtbase_") + name + QStringLiteral(".qm")};
    if (name.contains('_')) names << QStringLiteral("qtbase_") + name.section('_', 0, 0) + QStringLiteral(".qm");
    return names;
}

bool isEnglish(std::string_view code) { return code.empty() || code == "en" || code.starts_with("en-"); }

// Key names the toolkit's translation of a language leaves in English, in the words its other key names
// take there ("Rücktaste", "Pos1", "Bild aufwärts"): a combination then reads in one language.
struct KeyName {
    const char* language;
    const char* english;  // the toolkit's key name
    const char* name;
};
constexpr KeyName kKeyNames[] = {
    {"de", "Return", "Eingabe"},
    {"de", "Enter", "Eingabe"},
};

}  // namespace

// Consulted before the toolkit's file (the one installed last answers first); silent on everything else.
class KeyNameTranslator final : public QTranslator {
public:
    explicit KeyNameTranslator(QString language) : language_(std::move(language)) {}
    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override {
        (void)disambiguation;
        (void)n;
        if (!context || !sourceText || qstrcmp(context, "QShortcut") != 0) return {};
        for (const KeyName& k : kKeyNames)
            if (language_ == QLatin1String(k.language) && qstrcmp(sourceText, k.english) == 0)
                return QString::fromUtf8(k.name);
        return {};
    }
    bool isEmpty() const override { return false; }
    static bool has(const QString& language) {
        return std::ranges::any_of(kKeyNames, [&](const KeyName& k) { return language == QLatin1String(k.language); });
    }

private:
    QString language_;
};

std::filesystem::path ToolkitTranslations::systemDirectory() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

ToolkitTranslations::ToolkitTranslations(std::filesystem::path directory) : directory_(std::move(directory)) {}

ToolkitTranslations::~ToolkitTranslations() { remove(); }

void ToolkitTranslations::remove() {
    if (keyNames_) QCoreApplication::removeTranslator(keyNames_.get());
    keyNames_.reset();
    if (!translator_) return;
    QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
}

bool ToolkitTranslations::setLanguage(std::string_view languageCode) {
    if (languageCode == language_) return installed();
    language_ = std::string(languageCode);
    remove();
    if (isEnglish(languageCode)) return false;
    const QDir directory(QString::fromStdString(directory_.string()));
    for (const QString& name : fileNames(languageCode)) {
        const QString path = directory.filePath(name);
        if (!QFileInfo::exists(path)) continue;
        auto translator = std::make_unique<QTranslator>();
        // A file that does not read as translations is skipped, as a missing one is.
        if (!translator->load(path) || !QCoreApplication::installTranslator(translator.get())) continue;
        translator_ = std::move(translator);
        // Only over the toolkit's own words: without them every key name stays English, Return with them.
        const QString language =
            QString::fromUtf8(languageCode.data(), static_cast<qsizetype>(languageCode.size())).section('-', 0, 0);
        if (KeyNameTranslator::has(language)) {
            keyNames_ = std::make_unique<KeyNameTranslator>(language);
            QCoreApplication::installTranslator(keyNames_.get());
        }
        return true;
    }
    return false;
}

}  // namespace qv::qt
