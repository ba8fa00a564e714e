/*
 * Turns slot assignments into the frames, icons and names of a click-through preview. layoutSlots
 * first fits the panel to the screen's visible frame, then takes each slot from accessibility
 * coordinates to screen units, to panel units and finally to points, and asks for a redraw.
 * Drawing and accessibleElements both work from the resulting slots_, the latter flipping the
 * frames to a top-left origin.
 */
#include "layouts/layout_preview_panel.h"

#include <algorithm>

#include "layouts/layout_picker_drawing.h"

namespace qv {

LayoutPreviewPanel::LayoutPreviewPanel(std::unique_ptr<Panel> window, const Appearance* appearance)
    : window_(std::move(window)), appearance_(appearance) {
    window_->setLevel(kLevel);
    window_->setIgnoresMouseEvents(true);
    window_->setHasShadow(false);
    window_->accessibleElements = [this] { return accessibleElements(); };
}

// The callback reads slots_, which is destroyed before window_.
LayoutPreviewPanel::~LayoutPreviewPanel() { window_->accessibleElements = nullptr; }

std::vector<AccessibleNode> LayoutPreviewPanel::accessibleElements() const {
    const double height = window_->contentSize().height;
    std::vector<AccessibleNode> out;
    out.reserve(slots_.size());
    for (const Slot& slot : slots_) {
        AccessibleNode node;
        node.role = "image";
        node.name = slot.name;
        node.frame = flippedWithin(slot.frame, height);
        out.push_back(std::move(node));
    }
    return out;
}

void LayoutPreviewPanel::layoutSlots(const std::vector<LayoutManager::LayoutSlotAssignment>& assignments,
                                     const Screen& screen, const ScreenSpace& space,
                                     const std::vector<std::string>& names) {
    const Rect V = screen.visibleFrame.standardized();
    // The frame is set before contentScale is read, so the scale is that of the panel in its new
    // place.
    window_->setFrame(V, true);
    // The slots lie where the windows would, in the screen's units; the panel draws them in its points.
    const double scale = window_->contentScale();
    const auto points = [scale](const Rect& r) {
        return Rect(r.minX() / scale, r.minY() / scale, r.width() / scale, r.height() / scale);
    };
    slots_.clear();
    slots_.reserve(assignments.size());
    for (const auto& assignment : assignments) {
        const Rect& S = assignment.slotFrame;
        const Rect onScreen = space.toScreen(AXRect(S)).rect;
        // Makes the slot relative to the panel: with the visible frame starting at y = 40, a slot
        // at y = 540 lies at 500.
        const Rect panelRect(onScreen.minX() - V.minX(), onScreen.minY() - V.minY(), onScreen.width(),
                             onScreen.height());
        Slot slot;
        // The slot is appended last, so the size of slots_ is the current index. A missing name
        // stays empty.
        if (slots_.size() < names.size()) slot.name = names[slots_.size()];
        slot.frame = points(panelRect.insetBy(kSlotInset, kSlotInset));
        // When the inset leaves no rectangle, an empty one at the slot's middle keeps the slot
        // count equal to the assignments and gives the icon a side of 0.
        if (slot.frame.isNull()) slot.frame = points(Rect(panelRect.midX(), panelRect.midY(), 0, 0));
        if (assignment.appIcon) {
            const Rect& R = slot.frame;
            // A shorter side of 100 gives an icon of 40; from 120 upwards the limit of 48 holds.
            const double side = std::min(std::min(R.height(), R.width()) * kIconFraction, kIconMaximum);
            slot.icon = assignment.appIcon;
            slot.iconFrame = Rect(R.midX() - side / 2, R.midY() - side / 2, side, side);
        }
        slots_.push_back(std::move(slot));
    }
    setNeedsDisplay();
}

void LayoutPreviewPanel::setAppearance(AppearanceName appearance) {
    appearanceName_ = appearance;
    setNeedsDisplay();
}

bool LayoutPreviewPanel::isDark() const {
    switch (appearanceName_) {
        case AppearanceName::aqua: return false;
        case AppearanceName::darkAqua: return true;
        case AppearanceName::system: return appearance_ && appearance_->systemIsDark();
    }
    return false;
}

void LayoutPreviewPanel::setNeedsDisplay() {
    window_->redrawContent([this](DisplayList& out) { drawPickerPreview(out, *this, window_->contentSize()); });
}

}  // namespace qv
