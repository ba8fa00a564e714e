/*
 * Plans new frames for windows whose display has gone, from the display lists before and after; it
 * only computes, and the caller writes the frames. Windows with nothing to move are left out of
 * the result.
 */
#include "platform/x11/x11_display_change.h"

#include <algorithm>

namespace qv::x11 {

std::vector<std::pair<uint32_t, Rect>> framesForDisplaysGone(const std::vector<DisplayPlace>& before,
                                                            const std::vector<DisplayPlace>& after,
                                                            const std::vector<std::pair<uint32_t, Rect>>& windows) {
    std::vector<std::pair<uint32_t, Rect>> out;
    // With no display left there is no target, and front() below needs one.
    if (after.empty()) return out;
    const auto stays = [&](uint64_t identity) {
        return std::any_of(after.begin(), after.end(), [&](const DisplayPlace& d) { return d.identity == identity; });
    };
    const Rect target = after.front().visible;
    for (const auto& [number, frame] : windows) {
        const DisplayPlace* home = nullptr;
        double most = 0;
        for (const DisplayPlace& d : before) {
            const Rect shared = d.frame.intersection(frame);
            const double area = shared.isNull() ? 0 : shared.width() * shared.height();
            if (area > most) {
                most = area;
                home = &d;
            }
        }
        // A window that overlapped no old display has no home and stays put.
        if (!home || stays(home->identity)) continue;
        const double width = std::min(frame.width(), target.width());
        const double height = std::min(frame.height(), target.height());
        // The offset from the old display's corner is kept, then clamped: 1780 across for a window
        // 600 wide on a target spanning 0 to 1920 becomes 1320. The width was cut first so that
        // the upper bound does not fall below the lower one.
        const double x = std::clamp(target.minX() + frame.minX() - home->frame.minX(), target.minX(), target.maxX() - width);
        const double y = std::clamp(target.minY() + frame.minY() - home->frame.minY(), target.minY(), target.maxY() - height);
        out.emplace_back(number, Rect(x, y, width, height));
    }
    return out;
}

}  // namespace qv::x11
