#pragma once
// Keeps the toolkit's own translations (its file panels, a text field's context menu) in the program's
// interface language: the language at start, and each one chosen while the program runs.

#include <cstdint>
#include <filesystem>

#include "platform/qt/toolkit_translations.h"

namespace qv {
class LocalizationManager;
}

namespace qv::app {

class ToolkitLanguage {
public:
    // Reads the toolkit's translations from `directory` (the toolkit's own folder unless told). `languages`
    // must outlive this object.
    explicit ToolkitLanguage(LocalizationManager& languages,
                             std::filesystem::path directory = qt::ToolkitTranslations::systemDirectory());
    ~ToolkitLanguage();
    ToolkitLanguage(const ToolkitLanguage&) = delete;
    ToolkitLanguage& operator=(const ToolkitLanguage&) = delete;

    const qt::ToolkitTranslations& translations() const { return translations_; }

private:
    LocalizationManager& languages_;
    qt::ToolkitTranslations translations_;
    uint64_t observer_ = 0;
};

}  // namespace qv::app
