#include "platform/sim/host/desktop_look.h"

#include <map>
#include <vector>

namespace qv::qt {

namespace {

QRegion area(const WindowLook& w) {
    QRegion out;
    if (w.drawn) out += w.painted;
    for (const QRect& panel : w.panelsBelow) out += panel;
    return out;
}

// Each window's place in the order among the windows both looks have: a window that appeared or went
// away moves nothing else, one raised above others moves itself and them.
std::map<uint32_t, size_t> ranks(const std::vector<WindowLook>& windows,
                                 const std::map<uint32_t, const WindowLook*>& other) {
    std::map<uint32_t, size_t> out;
    for (const WindowLook& w : windows)
        if (other.count(w.number)) out.emplace(w.number, out.size());
    return out;
}

std::map<uint32_t, const WindowLook*> byNumber(const std::vector<WindowLook>& windows) {
    std::map<uint32_t, const WindowLook*> out;
    for (const WindowLook& w : windows) out.emplace(w.number, &w);
    return out;
}

}  // namespace

QRegion damagedArea(const DesktopLook& before, const DesktopLook& after, const QRect& whole) {
    if (before.rest != after.rest) return QRegion(whole);
    const auto old = byNumber(before.windows);
    const auto now = byNumber(after.windows);
    const auto oldRank = ranks(before.windows, now);
    const auto newRank = ranks(after.windows, old);
    QRegion out;
    if (before.menuBarTitle != after.menuBarTitle)
        for (const QRect& bar : after.menuBars) out += bar;
    for (const WindowLook& w : before.windows)
        if (!now.count(w.number)) out += area(w);
    // Windows that look the same but moved in the order: only where two of them that swapped places
    // overlap does a pixel change (an application brought to the front raises all its windows, most of
    // them over nothing that changed). Pairs are compared up to a bound; past it each such window is
    // repainted whole.
    constexpr size_t kPairwiseLimit = 256;
    std::vector<const WindowLook*> reordered;
    for (const WindowLook& w : after.windows) {
        const auto it = old.find(w.number);
        if (it == old.end()) {
            out += area(w);
        } else if (!(*it->second == w)) {
            out += area(*it->second);
            out += area(w);
        } else if (oldRank.at(w.number) != newRank.at(w.number)) {
            reordered.push_back(&w);
        }
    }
    if (reordered.size() > kPairwiseLimit) {
        for (const WindowLook* w : reordered) out += area(*w);
        return out.intersected(whole);
    }
    for (const WindowLook* w : reordered) {
        const QRegion mine = area(*w);
        const size_t wasAt = oldRank.at(w->number), isAt = newRank.at(w->number);
        for (const WindowLook& v : after.windows) {
            if (v.number == w->number) continue;
            const auto was = oldRank.find(v.number);
            if (was == oldRank.end()) continue;  // appeared: repainted whole above
            if ((was->second < wasAt) == (newRank.at(v.number) < isAt)) continue;
            // Where they overlap, both where the other was and where it is (it may have changed too).
            out += mine.intersected(area(v) + area(*old.at(v.number)));
        }
    }
    return out.intersected(whole);
}

}  // namespace qv::qt
