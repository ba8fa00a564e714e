#pragma once
// The shortcuts section: the single-window actions in ten groups, each a disclosure of action rows; one
// group open at a time, and opening, closing or switching a group ends any recording.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/slot_glyph_content.h"
#include "panel/panel_view.h"
#include "sections/section_services.h"

namespace qv::sections {

struct ShortcutGroup {
    std::string id;
    std::string title;  // localised now
    std::string icon;
    std::optional<SlotGlyph::Content> glyph;
    std::vector<ShortcutAction> actions;

    // The ten groups, titles looked up at the moment of the call.
    static std::vector<ShortcutGroup> all(const SectionServices& services);
};

// The fixed action lists of the tiling subgroups, as the shortcuts and tab groups sections list them.
const std::vector<ShortcutAction>& tilingSubgroupActions(TilingSubgroup group);

std::unique_ptr<panel::SectionBody> makeShortcutsSection(const SectionServices& services);

}  // namespace qv::sections
