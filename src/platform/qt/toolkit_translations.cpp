#include "platform/qt/toolkit_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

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

}  // namespace

std::filesystem::path ToolkitTranslations::systemDirectory() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
}

ToolkitTranslations::ToolkitTranslations(std::filesystem::path directory) : directory_(std::move(directory)) {}

ToolkitTranslations::~ToolkitTranslations() { remove(); }

void ToolkitTranslations::remove() {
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
        return true;
    }
    return false;
}

}  // namespace qv::qt
