/*
 * Fetches attributes of windows and turns each into a typed value or nothing. The direct reads
 * check twice, first the error code of the call and then the kind of the value, since a successful
 * call may still yield another type. The overloads on AXAttributeValues make no call: they pick
 * entries by index, so the indexes must follow the order in which the batch was requested.
 */
#include "workspaces/ax_reads.h"

#include <algorithm>
#include <cmath>

namespace qv::workspaces::ax_reads {

// An empty result covers both an application without windows and a failed read; the caller cannot
// tell them apart.
std::vector<AXElement> appWindows(Accessibility& ax, int32_t pid) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(ax.application(pid), ax::kWindows, value) != ax::kSuccess) return {};
    if (const auto* list = axValueAs<std::vector<AXElement>>(value)) return *list;
    return {};
}

std::optional<std::string> nonEmptyText(Accessibility& ax, AXElement element, const char* attribute) {
    std::optional<AXValue> value;
    if (ax.copyAttributeValue(element, attribute, value) != ax::kSuccess) return std::nullopt;
    const auto* text = axValueAs<std::string>(value);
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// Position and size come from two calls, so a window moving in between can give the old origin
// with the new size.
std::optional<Rect> frame(Accessibility& ax, AXElement window) {
    std::optional<AXValue> position, size;
    if (ax.copyAttributeValue(window, ax::kPosition, position) != ax::kSuccess) return std::nullopt;
    if (ax.copyAttributeValue(window, ax::kSize, size) != ax::kSuccess) return std::nullopt;
    const auto* p = axValueAs<Point>(position);
    const auto* s = axValueAs<Size>(size);
    if (!p || !s) return std::nullopt;
    return Rect(*p, *s);
}

std::optional<std::string> nonEmptyText(const AXAttributeValues& read, size_t at) {
    const auto* text = read.as<std::string>(at);
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

// An unreadable or empty subrole counts as not standard.
bool isStandardWindow(const AXAttributeValues& read, size_t subroleAt) {
    const auto subrole = nonEmptyText(read, subroleAt);
    return subrole && *subrole == ax::kSubroleStandardWindow;
}

bool isMinimized(const AXAttributeValues& read, size_t minimizedAt) {
    const bool* minimized = read.as<bool>(minimizedAt);
    return minimized && *minimized;
}

std::optional<Rect> frame(const AXAttributeValues& read, size_t positionAt, size_t sizeAt) {
    const auto* p = read.as<Point>(positionAt);
    const auto* s = read.as<Size>(sizeAt);
    if (!p || !s) return std::nullopt;
    return Rect(*p, *s);
}

// Each of the four values is compared on its own and the limit is inclusive: with a tolerance of
// 2, a width off by 2 matches and one off by 2.5 does not. Empty bounds match nothing.
bool matchesSomeBounds(const Rect& f, const std::vector<Rect>& bounds, double tolerance) {
    return std::any_of(bounds.begin(), bounds.end(), [&](const Rect& b) {
        return std::abs(b.origin.x - f.origin.x) <= tolerance && std::abs(b.origin.y - f.origin.y) <= tolerance &&
               std::abs(b.width() - f.width()) <= tolerance && std::abs(b.height() - f.height()) <= tolerance;
    });
}

}  // namespace qv::workspaces::ax_reads
