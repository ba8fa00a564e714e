#pragma once
// The workspaces section: the stored workspaces, each restored with a click on its row, and the capture
// form that stores the current arrangement under a new name.

#include <memory>

#include "panel/panel_view.h"
#include "sections/section_services.h"

namespace qv::sections {

std::unique_ptr<panel::SectionBody> makeWorkspacesSection(const SectionServices& services);

}  // namespace qv::sections
