#pragma once
// What a slot glyph shows: one slot (the target of a tiling action) or a whole layout, as unit
// rectangles in the top-left-origin unit square. The drawing of the glyph lives with its view.

#include <vector>

#include "platform/geometry.h"

namespace qv::SlotGlyph {

struct Content {
    enum class Kind { slot, layout };

    Kind kind = Kind::slot;
    std::vector<Rect> rects;  // exactly one for `slot`; the layout's slots in slot order for `layout`

    static Content slot(const Rect& r) { return Content{Kind::slot, {r}}; }
    static Content layout(std::vector<Rect> slots) { return Content{Kind::layout, std::move(slots)}; }

    friend bool operator==(const Content&, const Content&) = default;
};

}  // namespace qv::SlotGlyph
