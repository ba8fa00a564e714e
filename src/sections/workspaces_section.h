#pragma once
// The workspaces section: the stored workspaces, each restored with a click on its row, and the capture
// form that stores the current arrangement under a new name.

#include <memory>
#include <string>

#include "panel/panel_view.h"
#include "sections/section_services.h"
#include "workspaces/workspace_model.h"

namespace qv::sections {

// "3 apps", or "2 apps · 3 windows" when the counts differ.
std::string workspaceSummaryText(const workspaces::Workspace& workspace, const SectionServices& services);

std::unique_ptr<panel::SectionBody> makeWorkspacesSection(const SectionServices& services);

}  // namespace qv::sections
