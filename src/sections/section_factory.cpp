/*
 * Supplies the settings sections with their texts and picks the builder for the section being
 * opened. Both text methods follow one rule: a set localization answers by key, otherwise the
 * caller's English strings are used. The section builders get the same services_, so a body reads
 * its texts and state through the object that SettingsSections holds.
 */
#include "sections/section_factory.h"

#include "sections/excluded_apps_section.h"
#include "sections/general_section.h"
#include "sections/gestures_section.h"
#include "sections/layouts_section.h"
#include "sections/shortcuts_section.h"
#include "sections/snapping_section.h"
#include "sections/tab_groups_section.h"
#include "sections/workspaces_section.h"
#include "settings/localization.h"

namespace qv::sections {

std::string SectionServices::text(std::string_view key, std::string_view english) const {
    if (localization) return localization->localizedString(key, english);
    return std::string(english);
}

// The count is used twice: first to choose the wording, then as the one integer filled into the
// chosen format.
std::string SectionServices::countedText(std::string_view key, long long count, std::string_view englishSingular,
                                         std::string_view englishPlural) const {
    const std::string format = localization
                                   ? localization->countedString(key, count, englishSingular, englishPlural)
                                   : LocalizedBundle{}.countedString(key, count, englishSingular, englishPlural);
    return formatIntegers(format, {count});
}

// The result can be null, without a run loop or for a section with no case, so callers must check
// it.
std::unique_ptr<panel::SectionBody> SettingsSections::makeBody(panel::PopoverSection section) {
    if (!services_.runLoop) return nullptr;
    switch (section) {
        case panel::PopoverSection::shortcuts: return makeShortcutsSection(services_);
        case panel::PopoverSection::settings: return makeGeneralSection(services_);
        case panel::PopoverSection::snapping: return makeSnappingSection(services_);
        case panel::PopoverSection::gestures: return makeGesturesSection(services_);
        // This state is owned here and shared with the body, so the open groups outlast it.
        case panel::PopoverSection::layouts: return makeLayoutsSection(services_, layoutsDisclosure_);
        case panel::PopoverSection::excludedApps: return makeExcludedAppsSection(services_);
        case panel::PopoverSection::tabGroups: return makeTabGroupsSection(services_);
        case panel::PopoverSection::workspaces: return makeWorkspacesSection(services_);
        default: return nullptr;
    }
}

}  // namespace qv::sections
