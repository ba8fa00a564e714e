#pragma once
// The layout picker's ring: a borderless floating 320 × 320 pt panel with up to nine layout items on a
// circle around a centre dot. It turns pointer movement and clicks into hover and click reports; the
// picker (LayoutPickerManager) owns it and decides what they mean.
//
// Two looks: the glass variant (each item on a round glass surface that grows when selected) where the
// system offers glass and transparency is not reduced, the classic variant (a frosted disc behind the
// items, which draw their own highlight) otherwise. This class holds the ring's state and geometry and draws
// its display list from them (layout_picker_drawing.h). Geometry is in the panel's own coordinates with the origin at the bottom left and y
// upwards; pointer input arrives with the origin at the top left and is flipped here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layouts/layout_picker_drawing.h"
#include "layouts/layout_reference.h"
#include "platform/kit/animation.h"
#include "platform/geometry.h"
#include "platform/panels.h"
#include "platform/run_loop.h"
#include "platform/services.h"
#include "platform/kit/text_metrics.h"

namespace qv {

enum class PickerArrowDirection { up, down, left, right };

// The direction's angle in degrees, counter-clockwise from the positive x axis with y upwards.
double targetAngle(PickerArrowDirection direction);

class LayoutPickerPanel {
public:
    enum class Variant { glass, classic };
    // Glass needs a system that has it (26 and later) and transparency that is not reduced.
    static Variant variantFor(const Appearance* appearance);

    static constexpr double kRadius = 98;
    static constexpr double kItemSize = 40;
    static constexpr double kPanelSize = 320;
    static constexpr double kRingBandWidth = 58;
    static constexpr double kFrostedDiscDiameter = 272.5685424949238;  // 2 × 98 + 40 × √2 + 20
    static constexpr double kGlassHoverInner = 69;
    static constexpr double kGlassHoverOuter = 135;
    static constexpr double kClassicHoverInner = 30;
    static constexpr double kClassicHoverOuter = 144.2842712474619;  // half the disc plus 8
    static constexpr double kGrowth = 3;
    static constexpr double kGrowDuration = 0.22;
    static constexpr int kLevel = 3;  // floating
    static constexpr const char* kIdentifier = "layoutPicker";

    struct Item {
        LayoutReference ref;
        int index = 0;
        int number = 0;    // index + 1, the number shown
        std::string name;  // what a screen reader calls it: the layout's name
        bool isHighlighted = false;
        bool drawsHighlightBackground = true;
        Rect frame;  // the 40 × 40 item, panel coordinates
        // The number badge in the item's top-right corner, as wide as its number needs (panel coordinates).
        std::string badgeText;
        Rect badge;
    };
    static constexpr TextFont kBadgeFont{9, 600, false};
    static constexpr double kBadgeHeight = 14, kBadgeMinimumWidth = 14, kBadgePadding = 3;

    // `window` is the platform panel the ring lives in; the panel is set up here. `slots` gives the slots an
    // item's glyph shows (none: the built-in layouts' alone).
    LayoutPickerPanel(std::unique_ptr<Panel> window, RunLoop& runLoop, const Appearance* appearance,
                      LayoutSlotsLookup slots = {});
    ~LayoutPickerPanel();
    LayoutPickerPanel(const LayoutPickerPanel&) = delete;
    LayoutPickerPanel& operator=(const LayoutPickerPanel&) = delete;

    std::function<void(std::optional<int>)> onItemHovered;
    std::function<void(std::optional<int>)> onItemClicked;
    std::function<void()> onCancelRequested;
    // Wired by the picker for its keyboard; the panel never raises these itself.
    std::function<void()> onConfirmRequested;
    std::function<void(PickerArrowDirection)> onArrowNavigation;
    std::function<void(bool forward)> onTabNavigation;

    Variant variant() const { return variant_; }

    // Replaces every item, placed clockwise from the top, with at most `selected` highlighted; `names` are
    // the items' accessible names in the same order (an item without one is called by its number).
    void configureItems(const std::vector<LayoutReference>& references, std::optional<int> selected,
                        const std::vector<std::string>& names = {});
    void setHighlighted(int index, bool highlighted);
    // Grows the selected item's surface and shrinks the others (glass only; animated unless motion is
    // reduced).
    void setGrownIndex(std::optional<int> index);

    // Pointer input, in the panel's coordinates with the origin at the top left.
    void pointerMoved(Point topLeftPoint);
    void pointerExited();
    void pointerDown(Point topLeftPoint);
    // The same, in the ring's own coordinates (y upwards).
    void updateHover(Point p);

    const std::vector<Item>& items() const { return items_; }
    // The ring's controls for screen readers and scripts: one button per item, over its surface (panel
    // coordinates, top-left origin); pressing one is a click on it.
    std::vector<AccessibleNode> accessibleElements() const;
    // Per item, the frame that is hit-tested and grown: its glass surface (58 × 58) or, classic, the item.
    const std::vector<Rect>& surfaceFrames() const { return surfaceFrames_; }
    const std::vector<Rect>& baseFrames() const { return baseFrames_; }
    std::optional<int> grownIndex() const { return grownIndex_; }
    // The surface frames as drawn at this moment of a running growth animation.
    std::vector<Rect> drawnSurfaceFrames() const;
    bool isAnimating() const { return growth_.isAnimating(); }

    // The centre of item i of n, panel coordinates, and its angle in degrees (90 at the top, clockwise).
    static double itemAngle(int index, int count);
    static Point itemCenter(int index, int count);

    Panel& window() { return *window_; }
    const Panel& window() const { return *window_; }
    AppearanceName appearance() const { return appearanceName_; }
    void setAppearance(AppearanceName appearance);
    // Whether the ring draws in dark colours now.
    bool isDark() const;
    // Draws the ring's display list again.
    void setNeedsDisplay();

private:
    void applySurfaceFrames(std::optional<int> index, bool animated);

    std::unique_ptr<Panel> window_;
    const Appearance* appearance_;
    LayoutSlotsLookup slots_;
    Variant variant_;
    double hoverInnerRadius_;
    double hoverOuterRadius_;
    std::vector<Item> items_;
    std::vector<Rect> surfaceFrames_;
    std::vector<Rect> baseFrames_;
    std::optional<int> grownIndex_;
    // The growth runs from the surfaces as drawn when it started (0) to `surfaceFrames_` (1).
    std::vector<Rect> growthFrom_;
    Animator animator_;
    AnimatedValue growth_{animator_, 1};
    AppearanceName appearanceName_ = AppearanceName::system;
};

}  // namespace qv
