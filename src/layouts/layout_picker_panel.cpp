/*
 * Places layout items on a circle, reports pointer input through onItemHovered, onItemClicked and
 * onCancelRequested, and animates the glass surface that grows under the selection. configureItems
 * fills items_, baseFrames_ and surfaceFrames_ in step, so one index fits all three; hover,
 * presses and accessibility read surfaceFrames_ and agree on where an item is. Pointer input
 * changes no state here: the owner answers with setHighlighted and setGrownIndex. The variant is
 * fixed at construction, while dark mode and reduced motion are asked for when needed.
 */
#include "layouts/layout_picker_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/node_hit_test.h"

namespace qv {

namespace {

constexpr double kCentre = LayoutPickerPanel::kPanelSize / 2;
constexpr int kGlassMajorVersion = 26;

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Origin and size are mixed separately: a width going from 58 to 64 is 61 at t = 0.5.
Rect lerp(const Rect& a, const Rect& b, double t) {
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return Rect(mix(a.origin.x, b.origin.x), mix(a.origin.y, b.origin.y), mix(a.size.width, b.size.width),
                mix(a.size.height, b.size.height));
}

}  // namespace

double targetAngle(PickerArrowDirection direction) {
    switch (direction) {
        case PickerArrowDirection::up: return 90;
        case PickerArrowDirection::down: return 270;
        case PickerArrowDirection::left: return 180;
        case PickerArrowDirection::right: return 0;
    }
    return 0;
}

LayoutPickerPanel::Variant LayoutPickerPanel::variantFor(const Appearance* appearance) {
    // With no Appearance the version and the transparency setting are unknown, so the ring is
    // classic. Version 26 with transparency reduced is classic too.
    if (!appearance) return Variant::classic;
    return appearance->osMajorVersion() >= kGlassMajorVersion && !appearance->reduceTransparency() ? Variant::glass
                                                                                                   : Variant::classic;
}

LayoutPickerPanel::LayoutPickerPanel(std::unique_ptr<Panel> window, RunLoop& runLoop, const Appearance* appearance,
                                     LayoutSlotsLookup slots)
    : window_(std::move(window)), appearance_(appearance), slots_(std::move(slots)), variant_(variantFor(appearance)),
      animator_(runLoop) {
    animator_.onStep = [this] { setNeedsDisplay(); };
    const bool glass = variant_ == Variant::glass;
    // The radii stay fixed with the variant. On glass, surfaces 58 wide centred on radius 98 span
    // 69 to 127, and the outer limit adds 8 to give 135.
    hoverInnerRadius_ = glass ? kGlassHoverInner : kClassicHoverInner;
    hoverOuterRadius_ = glass ? kGlassHoverOuter : kClassicHoverOuter;
    window_->setLevel(kLevel);
    window_->setIgnoresMouseEvents(false);
    // The host's panel shadow is rectangular; the classic ring draws the shadow of its round disc itself.
    window_->setHasShadow(false);
    window_->setFrame(Rect(0, 0, kPanelSize, kPanelSize), false);
    window_->onMouseMoved = [this](Point p) { pointerMoved(p); };
    window_->onMouseDown = [this](const PointerPress& press) { pointerDown(press.at); };
    window_->onMouseExited = [this] { pointerExited(); };
    window_->accessibleElements = [this] { return accessibleElements(); };
}

LayoutPickerPanel::~LayoutPickerPanel() {
    // These callbacks capture this object. window_ is the first member, hence destroyed last,
    // after items_ and animator_; a call during that time would reach destroyed members.
    window_->onMouseMoved = nullptr;
    window_->onMouseDown = nullptr;
    window_->onMouseExited = nullptr;
    window_->accessibleElements = nullptr;
}

double LayoutPickerPanel::itemAngle(int index, int count) {
    // Clockwise means falling angles. One added turn is enough while index < count: with nine
    // items the step is 40, so item 3 gets 90 - 120 = -30, which becomes 330. `count` must not be
    // 0.
    const double step = 360.0 / count;
    double angle = 90 - index * step;
    if (angle < 0) angle += 360;
    return angle;
}

// With y upwards, item 0 of four is centred at (160, 258) and item 1 at (258, 160).
Point LayoutPickerPanel::itemCenter(int index, int count) {
    const double radians = itemAngle(index, count) * std::numbers::pi / 180;
    return Point{kCentre + kRadius * std::cos(radians), kCentre + kRadius * std::sin(radians)};
}

void LayoutPickerPanel::configureItems(const std::vector<LayoutReference>& references, std::optional<int> selected,
                                       const std::vector<std::string>& names) {
    items_.clear();
    surfaceFrames_.clear();
    baseFrames_.clear();
    // The surfaces are rebuilt at base size, so the old index must be forgotten: setGrownIndex
    // below would skip an equal one and leave the selection small. Emptying growthFrom_ makes the
    // growth start from the new frames.
    grownIndex_.reset();
    growthFrom_.clear();
    growth_.set(1);
    const int n = static_cast<int>(references.size());
    const bool glass = variant_ == Variant::glass;
    for (int i = 0; i < n; ++i) {
        const Point p = itemCenter(i, n);
        Item item;
        item.ref = references[i];
        item.index = i;
        item.number = i + 1;
        item.name = static_cast<size_t>(i) < names.size() && !names[i].empty() ? names[i] : std::to_string(i + 1);
        item.frame = Rect(p.x - kItemSize / 2, p.y - kItemSize / 2, kItemSize, kItemSize);
        item.drawsHighlightBackground = !glass;
        item.isHighlighted = selected && *selected == i;
        item.badgeText = std::to_string(item.number);
        // The badge widens with its text but not below 14, and lies 1 inside the item's top and
        // right edges: in a frame ending at (180, 278), a badge 14 wide starts at (165, 263).
        const double badgeWidth =
            std::max(kBadgeMinimumWidth, textMetrics().advance(item.badgeText, kBadgeFont) + 2 * kBadgePadding);
        item.badge =
            Rect(item.frame.maxX() - badgeWidth - 1, item.frame.maxY() - 1 - kBadgeHeight, badgeWidth, kBadgeHeight);
        const Rect surface =
            glass ? Rect(p.x - kRingBandWidth / 2, p.y - kRingBandWidth / 2, kRingBandWidth, kRingBandWidth)
                  : item.frame;
        surfaceFrames_.push_back(surface);
        baseFrames_.push_back(surface);
        items_.push_back(std::move(item));
    }
    setGrownIndex(selected);
    setNeedsDisplay();
}

std::vector<AccessibleNode> LayoutPickerPanel::accessibleElements() const {
    std::vector<AccessibleNode> out;
    out.reserve(items_.size());
    // The press closures below keep this raw pointer, so a node must not be pressed after the
    // panel is destroyed.
    LayoutPickerPanel* self = const_cast<LayoutPickerPanel*>(this);
    const bool anyHighlighted =
        std::any_of(items_.begin(), items_.end(), [](const Item& item) { return item.isHighlighted; });
    for (size_t i = 0; i < items_.size(); ++i) {
        // This is the final frame, not the one drawn midway through a growth, so the press area
        // changes size at once.
        const Rect& s = i < surfaceFrames_.size() ? surfaceFrames_[i] : items_[i].frame;
        AccessibleNode node;
        node.role = "button";
        node.name = items_[i].name;
        node.frame = flippedWithin(s, kPanelSize);
        // The highlighted item is the one Return takes: the keyboard's place in the ring. Before one is (the
        // ring has just opened), the keyboard starts from the first, where Tab goes: a screen reader hears
        // where it is as the ring opens, as it hears a window's focused control, while nothing is chosen yet.
        node.focused = anyHighlighted ? items_[i].isHighlighted : i == 0;
        // That starting place is an element of its own: choosing the same entry (Tab, or the arrow towards it)
        // moves the focus to the entry chosen, and a reader, which says nothing of a focus that stays, says it.
        if (!anyHighlighted && i == 0) node.key = "start";
        // The pointer's clicks land here too (`pointerDown`): a press is what a click on the item does.
        node.press = [self, index = static_cast<int>(i)] {
            if (self->onItemClicked) self->onItemClicked(index);
        };
        out.push_back(std::move(node));
    }
    return out;
}

// Sets one flag only: other items keep theirs and no redraw is requested. Moving the highlight
// takes a call for the old item, one for the new, and then a redraw.
void LayoutPickerPanel::setHighlighted(int index, bool highlighted) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_[index].isHighlighted = highlighted;
}

void LayoutPickerPanel::setGrownIndex(std::optional<int> index) {
    if (variant_ == Variant::classic) return;
    // Repeating the current index must not restart a growth that is already running.
    if (index == grownIndex_) return;
    grownIndex_ = index;
    const bool reduceMotion = appearance_ && appearance_->reduceMotion();
    applySurfaceFrames(index, !reduceMotion);
}

void LayoutPickerPanel::applySurfaceFrames(std::optional<int> index, bool animated) {
    // The drawn frames must be taken before surfaceFrames_ is overwritten, as they are computed
    // from it. A change in mid-growth then continues from what is on screen: a surface drawn 61
    // wide shrinks from 61 to 58 without a jump.
    std::vector<Rect> from = animated ? drawnSurfaceFrames() : std::vector<Rect>{};
    for (size_t i = 0; i < baseFrames_.size(); ++i) {
        const bool grown = index && *index == static_cast<int>(i);
        surfaceFrames_[i] = grown ? baseFrames_[i].insetBy(-kGrowth, -kGrowth) : baseFrames_[i];
    }
    if (!animated) {
        growthFrom_.clear();
        growth_.set(1);
        setNeedsDisplay();
        return;
    }
    growthFrom_ = std::move(from);
    growth_.set(0);
    growth_.animate(1, Animation::easeOut(kGrowDuration));
    setNeedsDisplay();
}

std::vector<Rect> LayoutPickerPanel::drawnSurfaceFrames() const {
    // At rest the targets are what is drawn. The size check keeps the indexing of growthFrom_
    // below within bounds.
    if (!growth_.isAnimating() || growthFrom_.size() != surfaceFrames_.size()) return surfaceFrames_;
    const double eased = growth_.value();
    std::vector<Rect> out;
    out.reserve(surfaceFrames_.size());
    for (size_t i = 0; i < surfaceFrames_.size(); ++i) out.push_back(lerp(growthFrom_[i], surfaceFrames_[i], eased));
    return out;
}

void LayoutPickerPanel::pointerMoved(Point p) { updateHover(flippedWithin(p, kPanelSize)); }
void LayoutPickerPanel::pointerDown(Point p) {
    // The centre answers first (it lies among the items of the ring); elsewhere a press goes where a screen
    // reader's would: to the item listed under it, else it cancels.
    const Point up = flippedWithin(p, kPanelSize);
    // The centre's press area fills the whole hole of the hover band: on glass, a press 60 from
    // the centre reports a click with no index.
    if (distance(up, Point{kCentre, kCentre}) < hoverInnerRadius_) {
        if (onItemClicked) onItemClicked(std::nullopt);
        return;
    }
    const std::vector<AccessibleNode> nodes = accessibleElements();
    if (const AccessibleNode* hit = pressableNodeAt(nodes, p)) {
        const std::function<void()> press = hit->press;
        press();
        return;
    }
    if (onCancelRequested) onCancelRequested();
}
void LayoutPickerPanel::pointerExited() {
    if (onItemHovered) onItemHovered(std::nullopt);
}

void LayoutPickerPanel::updateHover(Point p) {
    if (!onItemHovered) return;
    const double d = distance(p, Point{kCentre, kCentre});
    if (d < hoverInnerRadius_ || d > hoverOuterRadius_) {
        onItemHovered(std::nullopt);
        return;
    }
    std::optional<int> nearest;
    double best = 0;
    for (size_t i = 0; i < surfaceFrames_.size(); ++i) {
        // The nearest centre wins, so gaps between items also hover one. On a tie the lower index
        // stays: with four items, (230, 230) is equally far from items 0 and 1 and gives 0. An
        // empty ring reports no item.
        const double di = distance(p, surfaceFrames_[i].center());
        if (!nearest || di < best) {
            nearest = static_cast<int>(i);
            best = di;
        }
    }
    onItemHovered(nearest);
}

void LayoutPickerPanel::setAppearance(AppearanceName appearance) {
    appearanceName_ = appearance;
    setNeedsDisplay();
}

bool LayoutPickerPanel::isDark() const {
    switch (appearanceName_) {
        case AppearanceName::aqua: return false;
        case AppearanceName::darkAqua: return true;
        case AppearanceName::system: return appearance_ && appearance_->systemIsDark();
    }
    return false;
}

void LayoutPickerPanel::setNeedsDisplay() {
    window_->redrawContent([this](DisplayList& out) { drawPickerRing(out, *this, slots_); });
}

}  // namespace qv
