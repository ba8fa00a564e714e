#pragma once
// The bodies of the settings panel's sections, built anew each time a section opens.

#include <memory>

#include "panel/panel_view.h"
#include "panel/popover_root.h"
#include "sections/layouts_section.h"
#include "sections/section_services.h"

namespace qv::sections {

class SettingsSections {
public:
    explicit SettingsSections(SectionServices services) : services_(std::move(services)) {}
    SettingsSections(const SettingsSections&) = delete;
    SettingsSections& operator=(const SettingsSections&) = delete;

    // None for a section this folder does not build (the workspaces).
    std::unique_ptr<panel::SectionBody> makeBody(panel::PopoverSection section);

    SectionServices& services() { return services_; }

private:
    SectionServices services_;
    std::shared_ptr<LayoutsDisclosure> layoutsDisclosure_ = std::make_shared<LayoutsDisclosure>();
};

}  // namespace qv::sections
