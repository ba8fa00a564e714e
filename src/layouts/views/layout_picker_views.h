#pragma once
// The Qt drawing of the layout picker's ring and preview and of the slot glyph. The ring and the preview
// are the picker's panels; the host paints them with these functions from the panels' own state, in the
// panel's coordinates (origin top left, points).

#include <QColor>
#include <QRectF>

#include "foundation/slot_glyph_content.h"
#include "layouts/layout_picker_panel.h"
#include "layouts/layout_preview_panel.h"
#include "platform/workspace.h"

class QPainter;

namespace qv {
class CustomLayoutStore;
}

namespace qv::layouts_views {

// The glyph of a display with its slots, fitted and centred in `canvas`, in the tint alone.
void paintSlotGlyph(QPainter& painter, const QRectF& canvas, const SlotGlyph::Content& content, const QColor& tint);

// An application's icon: its image scaled into `box`, or a rounded tile of its colour with its initial.
void paintAppIcon(QPainter& painter, const QRectF& box, const AppIcon& icon);

// The ring with its items; `store` names the custom layouts' slots.
void paintPickerRing(QPainter& painter, const LayoutPickerPanel& ring, const CustomLayoutStore& store);
// The preview's slots and icons over the panel's size.
void paintPickerPreview(QPainter& painter, const LayoutPreviewPanel& preview, const QSizeF& size);

}  // namespace qv::layouts_views

namespace qv {
class LayoutPickerManager;
}
namespace qv::qt {
class PanelPainters;
}

namespace qv::layouts_views {

// Has the desktop window paint the picker's panels with the functions above. The picker and the store
// must outlive the window's painting.
void installPickerViews(qt::PanelPainters& window, LayoutPickerManager& picker, const CustomLayoutStore& store);

}  // namespace qv::layouts_views
