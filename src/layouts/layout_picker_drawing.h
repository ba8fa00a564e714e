#pragma once
// The layout picker's ring and preview as display lists: what the hosts paint of them, drawn from the frames
// the ring and the preview hold (the items, their surfaces and badges, the slots and their icons), which their
// nodes list and the pointer hit-tests. Lists are in the panels' own coordinates: origin top left, y down,
// points.

#include <functional>
#include <optional>
#include <vector>

#include "layouts/layout_reference.h"
#include "platform/panels.h"

namespace qv {

class LayoutPickerPanel;
class LayoutPreviewPanel;

// The slots of a layout an item shows; nothing for the automatic layout and a custom layout that is gone.
using LayoutSlotsLookup = std::function<std::optional<std::vector<Rect>>(const LayoutReference&)>;

// The classic ring's frosted disc with its shadow, or the glass ring's centre and each item's surface; each
// item's glyph, highlight and number badge; the centre dot.
void drawPickerRing(DisplayList& out, const LayoutPickerPanel& ring, const LayoutSlotsLookup& slots);
// The preview's slots over the panel's `size` and the icons of the applications that would land in them.
void drawPickerPreview(DisplayList& out, const LayoutPreviewPanel& preview, Size size);

}  // namespace qv
