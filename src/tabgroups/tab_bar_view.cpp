/*
 * Keeps the content and geometry of one tab bar and turns pointer input into calls of the handlers
 * in actions_. New content or a new size goes through relayout(), which computes the rectangles in
 * the bar's own coordinates; nodes() builds from them the one list that serves accessibility,
 * presses and hover. For a pill drag, strip_ holds where the pills belong and motion_ what is
 * shown on the way there. A press runs through mouseDown, mouseDragged and mouseUp, which share
 * press_ and pressIndex_. Construction lays nothing out: that waits for the first setSize() or
 * update().
 */
#include "tabgroups/tab_bar_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/node_hit_test.h"
#include "settings/localization.h"

namespace qv {

// The strip is built from the member content_, because the parameter has already been moved from.
// This needs content_ to be declared before strip_ in the class, as members are initialized in
// declaration order.
TabBarView::TabBarView(TabBarContent content, TabBarActions actions, RunLoop& runLoop)
    : content_(std::move(content)), actions_(std::move(actions)), motion_(runLoop),
      strip_(content_.position, static_cast<int>(content_.items.size()), TabBarMetrics(content_.barThickness)) {
    // onNeedsDisplay is looked up at each step, so it may be set or replaced after construction.
    motion_.onStep = [this] {
        if (onNeedsDisplay) onNeedsDisplay();
    };
    syncPills(TabBarMotion::Style::immediate);
}

// The order counts: the strip must know the new number of pills before relayout() reports frames
// to it, and the pill targets are read from the strip last. The hovered pill is kept by identity,
// so hover stays with its window when the order of the items changes.
void TabBarView::update(TabBarContent content) {
    content_ = std::move(content);
    strip_.setItems(content_.position, static_cast<int>(content_.items.size()), metrics());
    if (hoveredPill_ && !hoveredPill()) hoveredPill_.reset();  // its window left the group
    relayout();
    syncPills(TabBarMotion::Style::animated);
}

// Hands motion_ one target per pill, with the offset and opacity the strip wants for it. Targets
// are keyed by identity and not by index, so a pill that changes its place is still the same pill
// to the animation. With following set, the pill being dragged is named as well.
void TabBarView::syncPills(TabBarMotion::Style style, bool following) {
    std::vector<TabBarMotion::PillTarget> targets;
    targets.reserve(content_.items.size());
    for (int i = 0; i < static_cast<int>(content_.items.size()); ++i)
        targets.push_back(
            {content_.items[static_cast<size_t>(i)].identity(), strip_.pillOffset(i), strip_.pillOpacity(i)});
    std::string dragged;
    // The dragged index is checked against the present items, since an update may have shortened
    // the list during a drag; then no pill is named as dragged.
    if (const auto d = strip_.draggingIndex(); following && d && *d < static_cast<int>(content_.items.size()))
        dragged = content_.items[static_cast<size_t>(*d)].identity();
    motion_.setPills(targets, style, dragged);
}

void TabBarView::setSize(Size size) {
    layout_.size = size;
    relayout();
}

// Used for the fitted title, the pill's accessible name and the bar's name, so that an untitled
// window reads the same in all three.
std::string TabBarView::displayTitle(const std::string& title) {
    return title.empty() ? localized("Untitled", "Untitled") : title;
}

// ------------------------------------------------------------------------------------------ layout

void TabBarView::relayout() {
    // Computes every rectangle from the size, the metrics and the number of items. Drag offsets
    // are left out: these are the resting slots, and displayedPillFrame() and shownPillFrame() add
    // the offsets later.
    const TabBarMetrics m = metrics();
    const double W = layout_.size.width, H = layout_.size.height;
    const bool row = horizontal();
    const int n = static_cast<int>(content_.items.size());
    const double d = m.trafficLightDiameter();
    const double side = m.barButtonSide(content_.position);
    // A pill is as tall as its content needs, never below the bar's pill height.
    const double contentHeight =
        std::max({m.appIconSide(), row ? m.closeButtonSide() : 0.0, row ? std::ceil(m.titleFontSize() * 1.2) : 0.0});
    const double pillHeight = std::max(m.pillHeight(), contentHeight + 2 * m.pillVerticalPadding());
    layout_.pills.assign(static_cast<size_t>(n), Rect());

    if (row) {
        // x is the running edge along the bar: past the lights it becomes the start of the first
        // pill. The upright layout below does the same with y.
        double x = kOuterPadding + kLightsLeading;
        for (int i = 0; i < 3; ++i) {
            layout_.lights[static_cast<size_t>(i)] = Rect(x + i * (d + kLightSpacing), (H - d) / 2, d, d);
        }
        // One rectangle around all three lights, gaps included, so that hover does not flicker
        // between them. With a diameter of 12 and a spacing of 8 the lights start 20 apart and the
        // area is 3 * 12 + 2 * 8 = 52 long.
        layout_.lightsArea = Rect(x, (H - d) / 2, 3 * d + 2 * kLightSpacing, d);
        x = layout_.lightsArea.maxX() + kLightsTrailing;
        // Placed from the far end and before the pills, whose room is measured up to its near
        // edge.
        layout_.disband = Rect(W - kOuterPadding - kDisbandTrailing - side, (H - side) / 2, side, side);
        // The pills share the room up to the disband button, each within its width limits.
        const double room = std::max(0.0, layout_.disband.minX() - x);
        double width = kPillMaxWidth;
        // Without pills there is nothing to divide by, hence the check. Three pills in a room of
        // 500 with a spacing of 4 get (500 - 8) / 3 = 164 each, if that lies within the limits.
        // The limits come last, so the lower one holds even when the room is too short.
        if (n > 0) width = std::clamp((room - PillStripDrag::kSpacing * (n - 1)) / n, kPillMinWidth, kPillMaxWidth);
        for (int i = 0; i < n; ++i)
            layout_.pills[static_cast<size_t>(i)] =
                Rect(x + i * (width + PillStripDrag::kSpacing), (H - pillHeight) / 2, width, pillHeight);
    } else {
        double y = kOuterPadding + kLightsLeading;
        for (int i = 0; i < 3; ++i) {
            layout_.lights[static_cast<size_t>(i)] = Rect((W - d) / 2, y + i * (d + kLightSpacing), d, d);
        }
        layout_.lightsArea = Rect((W - d) / 2, y, d, 3 * d + 2 * kLightSpacing);
        y = layout_.lightsArea.maxY() + kLightsTrailing;
        layout_.disband = Rect((W - side) / 2, H - kOuterPadding - kDisbandTrailing - side, side, side);
        // Icon-only pills: exactly the pill height wide, at least a square.
        const double width = m.pillHeight();
        // Unlike in a row, the pills are not fitted to the room left: each keeps its full height.
        for (int i = 0; i < n; ++i)
            layout_.pills[static_cast<size_t>(i)] =
                Rect((W - width) / 2, y + i * (pillHeight + PillStripDrag::kSpacing), width, pillHeight);
    }

    // A pill's row: the icon, the title taking what is left, the close button, 6 apart inside the padding.
    layout_.icons.assign(static_cast<size_t>(n), Rect());
    // Title boxes and close buttons stay empty in an upright bar. nodes() relies on this to list
    // no close button there.
    layout_.titleBoxes.assign(static_cast<size_t>(n), std::nullopt);
    layout_.closeButtons.assign(static_cast<size_t>(n), std::nullopt);
    const double iconSide = m.appIconSide(), closeSide = m.closeButtonSide();
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const Rect& pill = layout_.pills[i];
        if (!row) {
            layout_.icons[i] = Rect(pill.midX() - iconSide / 2, pill.midY() - iconSide / 2, iconSide, iconSide);
            continue;
        }
        layout_.icons[i] = Rect(pill.minX() + kPillTitledPadding, pill.midY() - iconSide / 2, iconSide, iconSide);
        const Rect close(pill.maxX() - kPillTitledPadding - closeSide, pill.midY() - closeSide / 2, closeSide,
                         closeSide);
        layout_.closeButtons[i] = close;
        const double x = layout_.icons[i].maxX() + kPillContentSpacing;
        // The title gets what lies between icon and close button, never less than zero. In a pill
        // from 0 to 100 with a padding of 8, an icon of 16, a close button of 14 and gaps of 6,
        // the icon ends at 24, the title starts at 30 and the button at 78, which leaves 78 - 6 -
        // 30 = 42.
        layout_.titleBoxes[i] =
            Rect(x, pill.minY(), std::max(0.0, close.minX() - kPillContentSpacing - x), pill.height());
    }

    // The titles fitted to their boxes here, once per change, so that the bar's elements know which are cut.
    layout_.titles.assign(row && W > 0 ? static_cast<size_t>(n) : 0, ElidedText{});
    // The list is empty for an upright bar or one without width, so pillTitleRect() has a value
    // whenever this loop runs. The active pill is fitted in its heavier font, so a change of the
    // active tab can change which titles are cut.
    for (int i = 0; i < static_cast<int>(layout_.titles.size()); ++i)
        layout_.titles[static_cast<size_t>(i)] =
            textMetrics().elide(displayTitle(content_.items[static_cast<size_t>(i)].title), titleFont(pillIsActive(i)),
                                pillTitleRect(i)->width());

    std::map<int, Rect> frames;
    for (int i = 0; i < n; ++i) frames[i] = layout_.pills[static_cast<size_t>(i)];
    // Only changed frames are reported, and they are stored before the call, so that a relayout
    // set off by the report finds them equal and does not report again. A bar without pills
    // reports nothing.
    if (frames != reportedFrames_ && n > 0) {
        reportedFrames_ = frames;
        strip_.framesReported(frames, *this);
    }
}

Rect TabBarView::pillIconRect(int index) const { return layout_.icons.at(static_cast<size_t>(index)); }

// Empty in an upright bar. The index must be that of a laid-out pill: at() throws for any other,
// here and in the accessors around it.
std::optional<Rect> TabBarView::pillCloseButtonRect(int index) const {
    return layout_.closeButtons.at(static_cast<size_t>(index));
}

std::optional<Rect> TabBarView::pillTitleRect(int index) const {
    return layout_.titleBoxes.at(static_cast<size_t>(index));
}

TextFont TabBarView::titleFont(bool active) const {
    return TextFont{metrics().titleFontSize(), active ? 600 : 400, false};
}

// An empty hoveredPill() compares unequal to every index, so with no hover only the active pill
// shows its button.
bool TabBarView::closeButtonShown(int index) const {
    return horizontal() && (pillIsActive(index) || hoveredPill() == index);
}

// The slot moved by the strip's offset, which is where the pill belongs at this moment of a drag.
// nodes() uses it, so clicks go by this place and not by the animated one.
Rect TabBarView::displayedPillFrame(int index) const {
    const Rect& slot = layout_.pills.at(static_cast<size_t>(index));
    const double offset = strip_.pillOffset(index);
    return horizontal() ? slot.offsetBy(offset, 0) : slot.offsetBy(0, offset);
}

// The slot moved by the animated offset, which may still be on its way to the place
// displayedPillFrame() gives.
Rect TabBarView::shownPillFrame(int index) const {
    const Rect& slot = layout_.pills.at(static_cast<size_t>(index));
    const double offset = motion_.pillOffset(content_.items.at(static_cast<size_t>(index)).identity());
    return horizontal() ? slot.offsetBy(offset, 0) : slot.offsetBy(0, offset);
}

double TabBarView::shownPillOpacity(int index) const {
    return motion_.pillOpacity(content_.items.at(static_cast<size_t>(index)).identity());
}

// The hit points into list, and targets is filled in step with it, so the distance from the start
// of the list is also the index of the target. A point that hits nothing gives the default Target,
// the same one the bar's own node carries.
TabBarView::Target TabBarView::pressTargetAt(Point local) const {
    std::vector<Target> targets;
    const std::vector<AccessibleNode> list = nodes(&targets);
    if (const AccessibleNode* hit = pressableNodeAt(list, local))
        return targets[static_cast<size_t>(hit - list.data())];
    return Target{};
}

// The close button counts as its pill. Otherwise moving from the pill onto its button would end
// the hover and hide the button under the pointer.
std::optional<int> TabBarView::pillUnder(Point local) const {
    std::vector<Target> targets;
    const std::vector<AccessibleNode> list = nodes(&targets);
    const AccessibleNode* front = frontNodeAt(list, local);
    if (!front) return std::nullopt;
    const Target& t = targets[static_cast<size_t>(front - list.data())];
    if (t.kind == PressTarget::pill || t.kind == PressTarget::closeButton) return t.index;
    return std::nullopt;
}

// ------------------------------------------------------------------------------------------- input

void TabBarView::mouseDown(Point local, Point global) {
    press_ = PressTarget::none;
    pillDragging_ = false;
    // Kept so that a pill's drag distance is measured from where the press began.
    pressLocal_ = local;
    const Target target = pressTargetAt(local);
    press_ = target.kind;
    pressIndex_ = target.index;
    // The begin call goes out on the press itself, before it is known whether this is a click or a
    // drag; mouseUp() sends the matching end in both cases.
    if (press_ == PressTarget::background) {
        backgroundDragging_ = true;
        backgroundDidDrag_ = false;
        downGlobal_ = global;
        if (actions_.onBackgroundDragBegin) actions_.onBackgroundDragBegin();
    }
}

void TabBarView::mouseDragged(Point local, Point global) {
    if (press_ == PressTarget::pill) {
        const Point translation{local.x - pressLocal_.x, local.y - pressLocal_.y};
        // Once the threshold is reached the press stays a drag, even if the pointer comes back to
        // its start, and the release no longer selects the tab.
        if (!pillDragging_ && std::hypot(translation.x, translation.y) >= PillStripDrag::kDragThreshold)
            pillDragging_ = true;
        if (pillDragging_) {
            strip_.dragChanged(pressIndex_, translation, global, *this);
            // Only a reordering pill follows the pointer; for the other verdicts it goes back to its place.
            syncPills(TabBarMotion::Style::animated, strip_.disposition().kind() == PillDragDisposition::Kind::reorder);
        }
        return;
    }
    // A press on a light, on the disband button or on a close button ignores movement: only the
    // place of release decides.
    if (press_ != PressTarget::background || !backgroundDragging_) return;
    const double dx = global.x - downGlobal_.x, dy = global.y - downGlobal_.y;
    // Measured in screen coordinates, so the distance stays right even if the bar itself moves
    // along. Squares are compared to avoid a root: with a slop of 3, a move by (3, 0) gives 9 and
    // is still a click, while (3, 1) gives 10 and is a drag.
    if (!backgroundDidDrag_ && dx * dx + dy * dy > kClickSlop * kClickSlop) backgroundDidDrag_ = true;
    if (actions_.onBackgroundDrag) actions_.onBackgroundDrag(global);
}

void TabBarView::mouseUp(Point local, Point global) {
    // The press is cleared before any handler runs, so a handler that comes back into the view
    // finds no press under way, and a second release does nothing.
    const PressTarget target = std::exchange(press_, PressTarget::none);
    const int index = pressIndex_;
    // A button acts when it is released over itself.
    const auto releasedOverItself = [&] { return pressTargetAt(local) == Target{target, index}; };
    switch (target) {
        case PressTarget::none: return;
        case PressTarget::light:
            if (!releasedOverItself()) return;
            if (index == 0 && actions_.onCloseAll) actions_.onCloseAll();
            if (index == 1 && actions_.onMinimizeAll) actions_.onMinimizeAll();
            if (index == 2 && actions_.onToggleMaximize) actions_.onToggleMaximize();
            return;
        case PressTarget::disband:
            if (releasedOverItself() && actions_.onDisband) actions_.onDisband();
            return;
        case PressTarget::closeButton:
            // Kind and index must both match: pressing the close button of one pill and releasing
            // over that of another closes neither.
            if (releasedOverItself() && actions_.onClose) actions_.onClose(index);
            return;
        case PressTarget::pill:
            // Unlike the buttons, a pill does not check where it is released: short of the drag
            // threshold, the press selects the tab.
            if (std::exchange(pillDragging_, false)) {
                (void)strip_.dragEnded(index, global, *this);
            } else if (actions_.onSelect) {
                actions_.onSelect(index);
            }
            return;
        case PressTarget::background:
            if (!backgroundDragging_) return;
            backgroundDragging_ = false;
            // The end comes before the click, so the click handler runs with the background drag
            // already finished.
            if (actions_.onBackgroundDragEnd) actions_.onBackgroundDragEnd();
            if (!backgroundDidDrag_ && actions_.onBackgroundClick) actions_.onBackgroundClick();
            return;
    }
}

// Acts on the press, without waiting for the release, and works in upright bars too, where pills
// have no close button. The result tells whether a pill was hit, even if no close handler is set.
bool TabBarView::middleMouseDown(Point local) {
    const auto pill = pillUnder(local);
    if (!pill) return false;
    if (actions_.onClose) actions_.onClose(*pill);
    return true;
}

void TabBarView::mouseMoved(Point local) {
    lightsHovered_ = layout_.lightsArea.contains(local);
    motion_.setLightsHovered(lightsHovered_);
    std::optional<std::string> hovered;
    if (const auto pill = pillUnder(local)) hovered = content_.items[static_cast<size_t>(*pill)].identity();
    setHoveredPill(std::move(hovered));
}

// The pill's hover look and its close button change with no animation to repaint them: ask for the paint
// here, and only when the hovered pill really changes, so that a pointer moving over one pill costs nothing.
void TabBarView::setHoveredPill(std::optional<std::string> identity) {
    if (identity == hoveredPill_) return;
    hoveredPill_ = std::move(identity);
    if (onNeedsDisplay) onNeedsDisplay();
}

// Finds the present index of the hovered identity. Empty means no hover or a pill that is gone,
// which update() uses to drop a stale hover.
std::optional<int> TabBarView::hoveredPill() const {
    if (!hoveredPill_) return std::nullopt;
    for (int i = 0; i < static_cast<int>(content_.items.size()); ++i)
        if (content_.items[static_cast<size_t>(i)].identity() == *hoveredPill_) return i;
    return std::nullopt;
}

void TabBarView::mouseExited() {
    lightsHovered_ = false;
    motion_.setLightsHovered(false);
    setHoveredPill(std::nullopt);
}

// ----------------------------------------------------------------------------------- pill strip owner

void TabBarView::pillDragBegan(int index) {
    if (actions_.onPillDragBegin) actions_.onPillDragBegin(index);
}

PillDragDisposition TabBarView::pillDragMoved(int index, Point global) {
    // Without a handler each move counts as reordering within this bar.
    return actions_.onPillDragUpdate ? actions_.onPillDragUpdate(index, global) : PillDragDisposition::reorder();
}

bool TabBarView::pillDragCommitted(int index, Point global) {
    return actions_.onPillDragCommit ? actions_.onPillDragCommit(index, global) : false;
}

void TabBarView::pillDragReset(PillResetStyle style) {
    syncPills(style == PillResetStyle::immediate ? TabBarMotion::Style::immediate : TabBarMotion::Style::animated);
}

void TabBarView::pillMoved(int from, int to) {
    if (actions_.onMove) actions_.onMove(from, to);
}

void TabBarView::pillFramesChanged(const std::map<int, Rect>& frames) {
    if (actions_.onPillFramesChanged) actions_.onPillFramesChanged(frames);
}

// ----------------------------------------------------------------------------------- accessibility

std::string TabBarView::accessibleName() const {
    // The title of the active tab replaces the placeholder: with "Notes" active, the default text
    // gives "Tab bar of Notes". An active index out of range puts in an empty title, and a
    // translation without the placeholder is used as it stands.
    std::string name = localized("tabbar.accessibleName", "Tab bar of %@");
    const int active = content_.activeIndex;
    const std::string shown = active >= 0 && active < static_cast<int>(content_.items.size())
                                  ? displayTitle(content_.items[static_cast<size_t>(active)].title)
                                  : std::string();
    if (const size_t at = name.find("%@"); at != std::string::npos) name.replace(at, 2, shown);
    return name;
}

std::vector<AccessibleNode> TabBarView::accessibleElements() const { return nodes(nullptr); }

// Lists the bar first, then the three lights, the pills with their close buttons, and the disband
// button. In a row with two pills these are 0 for the bar, 1 to 3, pill 4 with button 5, pill 6
// with button 7, and 8. The fixed places of the lights are used below. The press handlers hold a
// pointer to the view, so they must not be called after it is gone.
std::vector<AccessibleNode> TabBarView::nodes(std::vector<Target>* targets) const {
    std::vector<AccessibleNode> nodes;
    const auto add = [&](AccessibleNode node, Target target) {
        nodes.push_back(std::move(node));
        // Every node goes through add, which keeps targets at the same length and order as nodes;
        // pressTargetAt() and pillUnder() depend on that.
        if (targets) targets->push_back(target);
    };
    AccessibleNode bar;
    bar.role = "tabGroup";
    bar.name = accessibleName();
    bar.frame = Rect(0, 0, layout_.size.width, layout_.size.height);
    add(std::move(bar), Target{});

    // Each button's tooltip is its name: the bar's buttons show a glyph only.
    auto button = [&](std::string name, std::string key, const Rect& frame, std::function<void()> press, int parent,
                      Target target) {
        AccessibleNode node;
        node.role = "button";
        node.key = std::move(key);
        // Copied before the name is moved away on the next line; the other way round the tooltip
        // would be lost.
        node.help = name;
        node.name = std::move(name);
        node.frame = frame;
        node.parent = parent;
        node.press = std::move(press);
        add(std::move(node), target);
    };
    // The handlers are read when pressed: an update between listing and pressing counts.
    button(localized("Close all windows in this group", "Close all windows in this group"), "light:close",
           layout_.lights[0],
           [this] {
               if (actions_.onCloseAll) actions_.onCloseAll();
           },
           0, {PressTarget::light, 0});
    button(localized("Minimize all windows in this group", "Minimize all windows in this group"), "light:minimize",
           layout_.lights[1],
           [this] {
               if (actions_.onMinimizeAll) actions_.onMinimizeAll();
           },
           0, {PressTarget::light, 1});
    button(localized("Maximize or restore this group", "Maximize or restore this group"), "light:maximize",
           layout_.lights[2],
           [this] {
               if (actions_.onToggleMaximize) actions_.onToggleMaximize();
           },
           0, {PressTarget::light, 2});
    // Only the circles take clicks, not the corners of their squares.
    for (size_t i = 1; i <= 3; ++i) nodes[i].pointerArea = AccessibleNode::PointerArea::inscribedEllipse;

    // The second bound matters before the first layout, when there are items but no pill
    // rectangles yet.
    for (int i = 0; i < static_cast<int>(content_.items.size()) && i < static_cast<int>(layout_.pills.size()); ++i) {
        const std::string key = "pill:" + content_.items[static_cast<size_t>(i)].identity();
        AccessibleNode pill;
        pill.role = "tab";
        pill.key = key;
        pill.name = displayTitle(content_.items[static_cast<size_t>(i)].title);
        // The shown tab is the selected one of its bar; checked too, as scripts read it.
        pill.checked = pillIsActive(i);
        pill.selected = pill.checked;
        if (static_cast<size_t>(i) < layout_.titles.size())
            pill.truncated = layout_.titles[static_cast<size_t>(i)].truncated;
        // Where the drag puts it, which is where it takes clicks; its parts move with it.
        const Rect displayed = displayedPillFrame(i);
        pill.frame = displayed;
        pill.parent = 0;
        pill.press = [this, i] {
            if (actions_.onSelect) actions_.onSelect(i);
        };
        add(std::move(pill), Target{PressTarget::pill, i});
        if (const auto close = pillCloseButtonRect(i)) {
            const Rect& slot = layout_.pills[static_cast<size_t>(i)];
            // The button shifts by as much as its pill: a pill dragged from 100 to 130 takes it 30
            // along. The parent is the last node at the time of the call, which is the pill just
            // added.
            button(
                localized("Close tab", "Close tab"), key + ":close",
                close->offsetBy(displayed.minX() - slot.minX(), displayed.minY() - slot.minY()),
                [this, i] {
                    if (actions_.onClose) actions_.onClose(i);
                },
                static_cast<int>(nodes.size()) - 1, Target{PressTarget::closeButton, i});
            // A hidden close button lets the pointer through to its pill: no tooltip either.
            if (!closeButtonShown(i)) {
                // The node stays in the list with its press handler, so the tab can still be
                // closed through accessibility while the button is hidden.
                nodes.back().help.clear();
                nodes.back().pointerArea = AccessibleNode::PointerArea::none;
            }
        }
    }
    // Belongs to no pill, hence the index -1, which is the same at press and release.
    button(localized("Disband tab group", "Disband tab group"), "disband", layout_.disband,
           [this] {
               if (actions_.onDisband) actions_.onDisband();
           },
           0, {PressTarget::disband, -1});
    return nodes;
}

}  // namespace qv
