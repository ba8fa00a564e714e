/*
 * Holds the animated values behind a bar's traffic lights and pills, all stepped by one animator
 * that reports through onStep. setPills receives the full list of pills and creates, retargets or
 * drops values by identity, while the getters read whatever the values are at that moment.
 */
#include "tabgroups/tab_bar_motion.h"

#include <set>

namespace qv {

TabBarMotion::TabBarMotion(RunLoop& runLoop) : animator_(runLoop), lightsHover_(animator_, 0) {
    // onStep is read at each step, so it can be assigned after construction.
    animator_.onStep = [this] {
        if (onStep) onStep();
    };
}

TabBarMotion::~TabBarMotion() = default;

void TabBarMotion::setLightsHovered(bool hovered) {
    const double target = hovered ? 1 : 0;
    // Compared with the target, not the current value, so repeated calls during a fade don't
    // restart it.
    if (lightsHover_.target() != target) lightsHover_.animate(target, fade());
}

void TabBarMotion::setPills(const std::vector<PillTarget>& pills, Style style, const std::string& following) {
    std::set<std::string> listed;
    for (const PillTarget& t : pills) {
        listed.insert(t.identity);
        auto it = pills_.find(t.identity);
        if (it == pills_.end()) {
            Pill fresh{std::make_unique<AnimatedValue>(animator_, t.offset),
                       std::make_unique<AnimatedValue>(animator_, t.opacity)};
            pills_.emplace(t.identity, std::move(fresh));
            continue;
        }
        AnimatedValue& offset = *it->second.offset;
        AnimatedValue& opacity = *it->second.opacity;
        if (style == Style::immediate) {
            offset.set(t.offset);
            opacity.set(t.opacity);
            continue;
        }
        if (t.identity == following && !offset.isAnimating()) {
            offset.set(t.offset);
        } else if (offset.target() != t.offset) {
            offset.animate(t.offset, pillSpring());
        }
        if (opacity.target() != t.opacity) opacity.animate(t.opacity, fade());
    }
    // Runs after the loop, once the set of listed identities is complete.
    std::erase_if(pills_, [&](const auto& entry) { return !listed.count(entry.first); });
}

double TabBarMotion::pillOffset(const std::string& identity) const {
    const auto it = pills_.find(identity);
    // An unknown pill counts as resting: no shift here, full opacity below.
    return it == pills_.end() ? 0 : it->second.offset->value();
}

double TabBarMotion::pillOpacity(const std::string& identity) const {
    const auto it = pills_.find(identity);
    return it == pills_.end() ? 1 : it->second.opacity->value();
}

}  // namespace qv
