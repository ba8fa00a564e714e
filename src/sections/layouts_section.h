#pragma once
// The layouts section: the favourites, all built-in layouts and the custom layouts as tiles in three-column
// grids, and the row that opens the custom-layout editor. A tile runs its layout, records its shortcut
// (an action's for built-in layouts and the automatic one, the record's hot key for a custom layout), and
// its menu edits, duplicates, deletes, favours and reorders layouts and clears the shortcut.

#include <memory>
#include <string>
#include <vector>

#include "layouts/layout_reference.h"
#include "panel/panel_view.h"
#include "sections/section_rows.h"
#include "sections/section_services.h"

namespace qv::sections {

// The layouts of the favourites group: the favourites in order, custom ones only while their record exists.
std::vector<LayoutReference> favoriteReferences(const SectionServices& services);
// The tile's context menu, built from the state now.
std::vector<MenuNode> layoutTileMenu(const SectionServices& services, const LayoutReference& reference,
                                     bool inFavorites);
// The action a built-in or the automatic layout is run and recorded by; none for a custom layout.
std::optional<ShortcutAction> layoutTileAction(const LayoutReference& reference);

// Whether the "All Layouts" and "Custom Layouts" groups are open; kept across openings of the section.
struct LayoutsDisclosure {
    bool allOpen = false;
    bool customOpen = false;
};

std::unique_ptr<panel::SectionBody> makeLayoutsSection(const SectionServices& services,
                                                       std::shared_ptr<LayoutsDisclosure> disclosure);

}  // namespace qv::sections
