/*
 * Works out new frames for windows whose display has disappeared. Each window is matched to the
 * earlier display that held most of it; if that display's identity is absent afterwards, the
 * window's offset there is carried to the first remaining display and fitted in. Nothing is moved
 * here: the caller receives the list and applies it.
 */
#include "platform/shared/display_removal.h"

#include <algorithm>

namespace qv {

Rect gatheredFrame(const Rect& visible, Point offset, Size size) {
    const double width = std::min(size.width, visible.width());
    const double height = std::min(size.height, visible.height());
    // Capping the size first keeps the upper bound from falling below the lower one, which
    // std::clamp requires. With a visible part from x 0 to 1000, a window 300 wide at offset 900
    // lands at 700.
    const double x = std::clamp(visible.minX() + offset.x, visible.minX(), visible.maxX() - width);
    const double y = std::clamp(visible.minY() + offset.y, visible.minY(), visible.maxY() - height);
    return Rect(x, y, width, height);
}

std::vector<std::pair<uint32_t, Rect>> framesForDisplaysGone(const std::vector<DisplayPlace>& before,
                                                             const std::vector<DisplayPlace>& after,
                                                             const std::vector<std::pair<uint32_t, Rect>>& windows) {
    std::vector<std::pair<uint32_t, Rect>> out;
    if (after.empty()) return out;
    const auto stays = [&](uint64_t identity) {
        return std::any_of(after.begin(), after.end(), [&](const DisplayPlace& d) { return d.identity == identity; });
    };
    const Rect target = after.front().visible;
    for (const auto& [number, frame] : windows) {
        // Unlike the simulated desktop, which moves a window only when no display shows it any more, the
        // display that held most of it decides: a manager may have pushed it part-way onto another already.
        const DisplayPlace* home = nullptr;
        double most = 0;
        for (const DisplayPlace& d : before) {
            const Rect shared = d.frame.intersection(frame);
            const double area = shared.isNull() ? 0 : shared.width() * shared.height();
            // Starting from 0 with a strict comparison leaves home null for a window that
            // overlapped no earlier display, so it is left alone.
            if (area > most) {
                most = area;
                home = &d;
            }
        }
        if (!home || stays(home->identity)) continue;
        const Point offset{frame.minX() - home->frame.minX(), frame.minY() - home->frame.minY()};
        out.emplace_back(number, gatheredFrame(target, offset, Size{frame.width(), frame.height()}));
    }
    return out;
}

}  // namespace qv
