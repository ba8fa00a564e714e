/*
 * Works out which part of the desktop has to be painted again between two looks. Windows are
 * matched by number, and one that came, went, changed or moved in the order adds the area it
 * covers. A change in what the looks hold outside windows and menu bar title repaints everything.
 */
#include "platform/qt/desktop_look.h"

#include <map>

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
std::map<uint32_t, size_t> ranks(const std::vector<WindowLook>& windows, const std::map<uint32_t, const WindowLook*>& other) {
    std::map<uint32_t, size_t> out;
    // The size is read before the insertion, so ranks count from 0. With windows 1, 2, 3 before
    // and 2, 3 after, window 2 ranks 0 and window 3 ranks 1 in both looks, and neither is damaged.
    for (const WindowLook& w : windows)
        if (other.count(w.number)) out.emplace(w.number, out.size());
    return out;
}

// The pointers lead into the vector, which must outlive the map unchanged.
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
    for (const WindowLook& w : after.windows) {
        const auto it = old.find(w.number);
        if (it == old.end()) {
            out += area(w);
        } else if (!(*it->second == w) || oldRank.at(w.number) != newRank.at(w.number)) {
            // The old area uncovers what lay beneath, and the new one shows the window where it is
            // now. Both ranks exist here, since the window is in both looks.
            out += area(*it->second);
            out += area(w);
        }
    }
    return out.intersected(whole);
}

}  // namespace qv::qt
