#pragma once
// The picker's preview: a click-through panel over the visible frame of the picker's screen that shows
// where each window would go under the selected layout, one frosted slot per slot of the layout and the
// icon of the application that would land in it. Just below the ring. This class holds the slots and
// icons it shows and draws its display list from them (layout_picker_drawing.h). Rectangles are in the panel's coordinates with the origin at the
// bottom left, y upwards.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layouts/layout_manager.h"
#include "platform/panels.h"
#include "platform/screens.h"
#include "platform/services.h"

namespace qv {

class LayoutPreviewPanel {
public:
    static constexpr double kSlotInset = 6;
    static constexpr double kSlotRadius = 16;
    static constexpr double kBorderWidth = 3;
    static constexpr double kIconFraction = 0.4;
    static constexpr double kIconMaximum = 48;
    static constexpr int kLevel = 2;  // just below the ring
    static constexpr const char* kIdentifier = "layoutPreview";

    struct Slot {
        Rect frame;
        std::optional<AppIcon> icon;
        std::optional<Rect> iconFrame;
        std::string name;  // the application that would land there, for screen readers
    };

    LayoutPreviewPanel(std::unique_ptr<Panel> window, const Appearance* appearance);
    ~LayoutPreviewPanel();
    LayoutPreviewPanel(const LayoutPreviewPanel&) = delete;
    LayoutPreviewPanel& operator=(const LayoutPreviewPanel&) = delete;

    // Covers the screen's visible frame and shows one slot per assignment (frames in accessibility
    // coordinates); `names` name the slots in the same order.
    void layoutSlots(const std::vector<LayoutManager::LayoutSlotAssignment>& assignments, const Screen& screen,
                     const ScreenSpace& space, const std::vector<std::string>& names = {});

    const std::vector<Slot>& slots() const { return slots_; }
    // One image per slot, named by its application, in panel coordinates with the origin at the top left.
    std::vector<AccessibleNode> accessibleElements() const;
    // Dark: border and slots at 0.6; light: border 0.7, slots 0.5.
    double borderAlpha() const { return isDark() ? 0.6 : 0.7; }
    double slotAlpha() const { return isDark() ? 0.6 : 0.5; }

    // Where nothing composites the screen: only what can be drawn opaquely, each slot's outline and its icon.
    bool opaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }

    Panel& window() { return *window_; }
    const Panel& window() const { return *window_; }
    void setAppearance(AppearanceName appearance);
    bool isDark() const;
    void setNeedsDisplay();

private:
    std::unique_ptr<Panel> window_;
    const Appearance* appearance_;
    AppearanceName appearanceName_ = AppearanceName::system;
    std::vector<Slot> slots_;
    bool opaque_ = false;
};

}  // namespace qv
