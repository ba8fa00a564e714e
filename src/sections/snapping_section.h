#pragma once
// The snapping and tiling section: the move and resize trigger, snapping, resize coupling, tiling by
// dragging with its adaptive variant, size cycling, and the window gaps with their two sliders.

#include <memory>
#include <string>

#include "panel/panel_view.h"
#include "sections/section_services.h"

namespace qv::sections {

// "8·8pt": the inner and the outer gap cut toward zero.
std::string gapSummary(double inner, double outer);
// Tiling by dragging switched off takes adaptive tiling with it; switched on, it leaves it as it is.
void setTileByDragging(AppSettings& settings, bool on);

std::unique_ptr<panel::SectionBody> makeSnappingSection(const SectionServices& services);

}  // namespace qv::sections
