/*
 * Loads the toolkit's translations for the effective language and loads them again after each
 * language change, until it is destroyed.
 */
#include "app/views/toolkit_language.h"

#include "settings/localization.h"

namespace qv::app {

ToolkitLanguage::ToolkitLanguage(LocalizationManager& languages, std::filesystem::path directory)
    : languages_(languages), translations_(std::move(directory)) {
    translations_.setLanguage(languages_.effectiveLanguageCode());
    observer_ = languages_.observation().addObserver([this](std::string_view property, ObservationPhase phase) {
        if (property == "language" && phase == ObservationPhase::didChange)
            translations_.setLanguage(languages_.effectiveLanguageCode());
    });
}

// The observer captures this object, so it must be removed before the members go.
ToolkitLanguage::~ToolkitLanguage() { languages_.observation().removeObserver(observer_); }

}  // namespace qv::app
