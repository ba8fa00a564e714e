#pragma once
// The four window edges, shared by resize sessions, coupled windows and tab-bar limits.

#include <optional>
#include <string_view>

#include "platform/geometry.h"

namespace qv {

enum class ResizeEdge { left, right, top, bottom };

inline constexpr const char* rawValue(ResizeEdge e) {
    switch (e) {
        case ResizeEdge::left: return "left";
        case ResizeEdge::right: return "right";
        case ResizeEdge::top: return "top";
        case ResizeEdge::bottom: return "bottom";
    }
    return "left";
}

inline std::optional<ResizeEdge> resizeEdgeFromRaw(std::string_view raw) {
    if (raw == "left") return ResizeEdge::left;
    if (raw == "right") return ResizeEdge::right;
    if (raw == "top") return ResizeEdge::top;
    if (raw == "bottom") return ResizeEdge::bottom;
    return std::nullopt;
}

}  // namespace qv
