/*
 * Splits a tab group's outer frame into a bar strip and the content frame its windows get, and
 * looks up members and display names. The static frame functions are pure: they take a rectangle,
 * a side and a thickness, and the member overloads feed them the group's own state, with the
 * thickness in screen units. Y grows downwards here, so the top bar sits at minY.
 */
#include "tabgroups/tab_group.h"

#include <algorithm>

#include "settings/localization.h"

namespace qv {

const char* caseName(TabDetachReason reason) {
    switch (reason) {
        case TabDetachReason::manualMove: return "manualMove";
        case TabDetachReason::userAction: return "userAction";
        case TabDetachReason::minimize: return "minimize";
        case TabDetachReason::fullscreen: return "fullscreen";
        case TabDetachReason::closed: return "closed";
        case TabDetachReason::spaceChange: return "spaceChange";
        case TabDetachReason::settingsChanged: return "settingsChanged";
    }
    // Reached only by a value outside the enumerators, since the switch handles each of them.
    return "userAction";
}

std::string displayName(TabBarPosition position) {
    // Indexed by the enumerator's number, so the order here must follow the enum's declaration,
    // and a new case needs its entry or the lookup reads past the end.
    static constexpr std::string_view names[] = {"Top", "Bottom", "Left", "Right"};
    return localized(std::string("tabBarPosition.") + rawValue(position), names[static_cast<int>(position)]);
}

std::string displayName(TabYellowButtonBehavior behavior) {
    static constexpr std::string_view names[] = {"Minimize & Disband", "Restore Together", "Restore One by One"};
    return localized(std::string("tabbar.yellowBehavior.") + rawValue(behavior), names[static_cast<int>(behavior)]);
}

std::string displayName(TabDisbandPlacement placement) {
    static constexpr std::string_view names[] = {"Leave in Place", "Cascade", "Restore Positions"};
    return localized(std::string("tabbar.disbandPlacement.") + rawValue(placement), names[static_cast<int>(placement)]);
}

TabMemberRef TabGroup::activeMember() const {
    // Also covers a group without members, where even index 0 is out of range.
    if (activeIndex_ < 0 || activeIndex_ >= memberCount()) return nullptr;
    return members_[static_cast<size_t>(activeIndex_)];
}

int TabGroup::indexOf(const WindowIdentifier& id) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i]->id() == id) return static_cast<int>(i);
    return -1;
}

// The limit is the content edge that touches the bar: with a top bar 28 thick on a frame starting
// at y 100, it is the top edge at 128.
TabBarLimit TabGroup::tabBarLimit() const {
    const Rect c = contentFrame();
    switch (barPosition_) {
        case TabBarPosition::top: return {ResizeEdge::top, c.minY()};
        case TabBarPosition::bottom: return {ResizeEdge::bottom, c.maxY()};
        case TabBarPosition::left: return {ResizeEdge::left, c.minX()};
        case TabBarPosition::right: return {ResizeEdge::right, c.maxX()};
    }
    return {ResizeEdge::top, c.minY()};
}

Rect TabGroup::barFrame(const Rect& outer, TabBarPosition position, double t) {
    const Rect o = outer.standardized();
    switch (position) {
        case TabBarPosition::top: return Rect(o.minX(), o.minY(), o.width(), t);
        case TabBarPosition::bottom: return Rect(o.minX(), o.maxY() - t, o.width(), t);
        case TabBarPosition::left: return Rect(o.minX(), o.minY(), t, o.height());
        case TabBarPosition::right: return Rect(o.maxX() - t, o.minY(), t, o.height());
    }
    return o;
}

namespace {
// A negative or undefined depth becomes 0.
double nonNegative(double v) { return v > 0 ? v : 0; }
}  // namespace

// A top or left bar shifts the origin by the full t even when the depth is clamped: an outer
// height of 20 with t 28 gives height 0 at minY + 28.
Rect TabGroup::contentFrame(const Rect& outer, TabBarPosition position, double t) {
    const Rect o = outer.standardized();
    switch (position) {
        case TabBarPosition::top: return Rect(o.minX(), o.minY() + t, o.width(), nonNegative(o.height() - t));
        case TabBarPosition::bottom: return Rect(o.minX(), o.minY(), o.width(), nonNegative(o.height() - t));
        case TabBarPosition::left: return Rect(o.minX() + t, o.minY(), nonNegative(o.width() - t), o.height());
        case TabBarPosition::right: return Rect(o.minX(), o.minY(), nonNegative(o.width() - t), o.height());
    }
    return o;
}

// Content at y 28, 572 high, with a top bar of 28 gives back y 0 and height 600. After a clamp the
// original is lost: an outer height of 20 comes back as 28.
Rect TabGroup::outerFrame(const Rect& window, TabBarPosition position, double t) {
    const Rect c = window.standardized();
    switch (position) {
        case TabBarPosition::top: return Rect(c.minX(), c.minY() - t, c.width(), c.height() + t);
        case TabBarPosition::bottom: return Rect(c.minX(), c.minY(), c.width(), c.height() + t);
        case TabBarPosition::left: return Rect(c.minX() - t, c.minY(), c.width() + t, c.height());
        case TabBarPosition::right: return Rect(c.minX(), c.minY(), c.width() + t, c.height());
    }
    return c;
}

}  // namespace qv
