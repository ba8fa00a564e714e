#pragma once
// The workspaces section: the stored workspaces, one row each (restored by a click, renamed by a double
// click on the name, with a settings pane and an apps pane), and the capture form that stores the current
// arrangement under a new name.

#include <memory>
#include <string>

#include "panel/panel_view.h"
#include "sections/section_services.h"
#include "sections/workspace_row_items.h"
#include "workspaces/workspace_model.h"

namespace qv::sections {

std::unique_ptr<panel::SectionBody> makeWorkspacesSection(const SectionServices& services);

}  // namespace qv::sections
