/*
 * Puts a layout's slots in clockwise order and converts layouts to and from JSON. Reading passes
 * each stored rectangle through usableStoredSlot before it joins the layout, while writing checks
 * that the numbers are finite and changes none of them. The overloads that take a date coder do
 * the work; the shorter ones hand them the reference-date functions.
 */
#include "layouts/custom_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <nlohmann/json.hpp>

#include "foundation/app_log.h"
#include "foundation/json_coding.h"

namespace qv {

std::vector<int> CustomLayout::slotOrder() const {
    const int n = static_cast<int>(slots.size());
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    if (n < 3) return order;
    double sumX = 0, sumY = 0;
    for (const Rect& r : slots) {
        sumX += r.midX();
        sumY += r.midY();
    }
    // Each slot's centre weighs the same here, whatever the slot's area.
    const double cx = sumX / n, cy = sumY / n;
    std::vector<double> angle(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const Rect& r = slots[static_cast<size_t>(i)];
        // The difference is formed before it is negated: a centre exactly level with the mean gets −0, so a
        // slot level on the left lands at −π and comes last.
        const double dy = r.midY() - cy;
        // Negating dy turns the downward y axis up, so falling angles run left, top, right,
        // bottom. Four equal quadrants stored row by row get 135, 45, -135 and -45 degrees, which
        // gives the order 0, 1, 3, 2.
        angle[static_cast<size_t>(i)] = std::atan2(-dy, r.midX() - cx);
    }
    // Stable, so slots with equal angles, such as two with the same centre, keep their stored
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return angle[static_cast<size_t>(a)] > angle[static_cast<size_t>(b)]; });
    return order;
}

std::optional<Rect> usableStoredSlot(const Rect& slot) {
    const Rect r = slot;
    // Has to come before the clamping: std::clamp would let a NaN through and turn an infinity
    // into an ordinary edge value.
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height))
        return std::nullopt;
    constexpr double m = kMinimumStoredSlotExtent;
    // The origin is held first, to at most 0.99, so that the room left beside it is never below
    // the minimum extent and the clamps of the size get valid bounds. An x of -0.2 with width 0.5
    // becomes 0 with width 0.5: the width is kept, not the right edge.
    const double x = std::clamp(r.origin.x, 0.0, 1.0 - m);
    const double y = std::clamp(r.origin.y, 0.0, 1.0 - m);
    const double w = std::clamp(r.size.width, m, 1.0 - x);
    const double h = std::clamp(r.size.height, m, 1.0 - y);
    return Rect(x, y, w, h);
}

nlohmann::json referenceDateToJson(const Date& date) { return json_coding::finite(date.secondsSince2001, "date"); }

Date referenceDateFromJson(const nlohmann::json& value) { return Date{json_coding::asDouble(value, "date")}; }

nlohmann::json customLayoutToJson(const CustomLayout& layout, const DateEncoder& encodeDate) {
    using nlohmann::json;
    json slots = json::array();
    for (const Rect& r : layout.slots) {
        // Called for the check alone; the returned values are not used.
        json_coding::finite(r.origin.x, "slots");
        json_coding::finite(r.origin.y, "slots");
        json_coding::finite(r.size.width, "slots");
        json_coding::finite(r.size.height, "slots");
        slots.push_back(json_coding::rectToJson(r));
    }
    json j = {{"id", layout.id.uuidString()},
              {"name", layout.name},
              {"slots", std::move(slots)},
              {"isFavorite", layout.isFavorite},
              {"createdAt", encodeDate(layout.createdAt)},
              {"updatedAt", encodeDate(layout.updatedAt)}};
    if (layout.hotkey) j["hotkey"] = *layout.hotkey;
    return j;
}

nlohmann::json customLayoutToJson(const CustomLayout& layout) {
    return customLayoutToJson(layout, referenceDateToJson);
}

CustomLayout customLayoutFromJson(const nlohmann::json& value, const DateDecoder& decodeDate) {
    using namespace json_coding;
    CustomLayout layout;
    layout.id = uuidFromJson(member(value, "id"));
    layout.name = asString(member(value, "name"), "name");
    const auto& slots = member(value, "slots");
    if (!slots.is_array()) throw DecodingError("Expected an array for \"slots\".");
    size_t adjusted = 0, dropped = 0;
    for (const auto& s : slots) {
        const Rect stored = rectFromJson(s);
        const auto usable = usableStoredSlot(stored);
        if (!usable) {
            // Later slots move up an index, and a layout that loses every slot is still returned,
            // with an empty list.
            ++dropped;
            continue;
        }
        if (*usable != stored) ++adjusted;
        layout.slots.push_back(*usable);
    }
    layout.isFavorite = asBool(member(value, "isFavorite"), "isFavorite");
    if (hasValue(value, "hotkey")) layout.hotkey = value.at("hotkey").get<KeyCombo>();
    layout.createdAt = decodeDate(member(value, "createdAt"));
    layout.updatedAt = decodeDate(member(value, "updatedAt"));
    // Reached only once the whole record has decoded, so one that throws on a later key logs
    // nothing here.
    if (adjusted > 0 || dropped > 0)
        AppLog::window().error("Custom layout '%s': %ld stored slots held to the screen, %ld unusable ones dropped.",
                               layout.name, static_cast<long>(adjusted), static_cast<long>(dropped));
    return layout;
}

CustomLayout customLayoutFromJson(const nlohmann::json& value) {
    return customLayoutFromJson(value, referenceDateFromJson);
}

}  // namespace qv
