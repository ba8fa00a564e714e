/*
 * Turns slot rectangles given as fractions of a display into a small picture of that display. A
 * caller fits the outline into its canvas with outlineFrame and hands that frame to draw, which
 * strokes the bezel and fills what slotRects returns. Lengths such as radii, insets and gutters
 * scale with the frame's width, so the picture keeps its look at any size. No state is kept
 * between calls.
 */
#include "layouts/slot_glyph.h"

#include <algorithm>

namespace qv::SlotGlyph {

namespace {

// The interior edges among `values` (ascending after sorting), near ones merged into the first.
std::vector<double> interiorEdges(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> kept;
    for (const double v : values) {
        if (!(v > kEdgeMerge && v < 1 - kEdgeMerge)) continue;
        // Compared with the last kept edge, not the previous value: of 0.5, 0.5004 and 0.5008 the
        // first and last stay.
        if (!kept.empty() && !(v - kept.back() > kEdgeMerge)) continue;
        kept.push_back(v);
    }
    return kept;
}

double countBelow(const std::vector<double>& edges, double limit) {
    return static_cast<double>(std::count_if(edges.begin(), edges.end(), [&](double e) { return e < limit; }));
}

}  // namespace

Rect outlineFrame(const Size& canvas) {
    const double w = std::min(kWidthPerHeight * canvas.height, canvas.width);
    // Height follows the width already limited, so a 100 by 100 canvas gives 100 by 78.914.
    const double h = kHeightPerWidth * w;
    return Rect((canvas.width - w) * 0.5, (canvas.height - h) * 0.5, w, h);
}

std::vector<Rect> slotRects(const Rect& F, const Content& content) {
    const double fw = F.size.width;
    const double inset = kSlotAreaInset * fw;
    const Rect A(F.origin.x + inset, F.origin.y + inset, F.size.width - 2 * inset, F.size.height - 2 * inset);
    if (!(A.size.width > 0) || !(A.size.height > 0)) return {};
    const auto scaled = [&](const Rect& r) {
        return Rect(A.origin.x + A.size.width * r.minX(), A.origin.y + A.size.height * r.minY(),
                    A.size.width * r.width(), A.size.height * r.height());
    };
    // A single tile is scaled straight into the area, with no gutters taken out.
    if (content.kind == Content::Kind::slot) {
        if (content.rects.empty()) return {};
        return {scaled(content.rects.front())};
    }
    const std::vector<Rect>& rects = content.rects;
    if (rects.empty()) return {};
    const double gap = kGap * fw;
    std::vector<double> xs, ys;
    for (const Rect& r : rects) {
        xs.push_back(r.minX());
        xs.push_back(r.maxX());
        ys.push_back(r.minY());
        ys.push_back(r.maxY());
    }
    const std::vector<double> xEdges = interiorEdges(std::move(xs)), yEdges = interiorEdges(std::move(ys));
    const double aw = A.size.width - static_cast<double>(xEdges.size()) * gap;
    const double ah = A.size.height - static_cast<double>(yEdges.size()) * gap;
    std::vector<Rect> out;
    out.reserve(rects.size());
    for (const Rect& r : rects) {
        // Counts the gutters before each side. With halves meeting at 0.5, the left slot gets 0
        // and 0, the right 1 and 1, so one gap parts them; a full-width slot gets 0 and 1 and
        // spans it.
        const double a = countBelow(xEdges, r.minX() + kEdgeMerge), b = countBelow(xEdges, r.maxX() - kEdgeMerge);
        const double c = countBelow(yEdges, r.minY() + kEdgeMerge), d = countBelow(yEdges, r.maxY() - kEdgeMerge);
        const double x0 = a * gap + r.minX() * aw, x1 = b * gap + r.maxX() * aw;
        const double y0 = c * gap + r.minY() * ah, y1 = d * gap + r.maxY() * ah;
        // A slot squeezed below nothing becomes zero-sized but keeps its place, so results still
        // match the content's order; draw skips it.
        out.push_back(Rect(A.origin.x + x0, A.origin.y + y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)));
    }
    return out;
}

void draw(DisplayList& out, const Rect& frame, const Content& content, Color color) {
    if (!(frame.width() > 0)) return;
    // A stroke lies inside its rectangle: the bezel's outer edge is the outline's.
    DrawCommand ring;
    ring.kind = DrawCommand::Kind::strokeRoundedRect;
    ring.rect = frame;
    ring.radius = frame.width() * kOuterRadius;
    ring.lineWidth = frame.width() * kBezelInset;
    ring.color = color;
    out.push_back(ring);
    for (const Rect& r : slotRects(frame, content)) {
        if (!(r.width() > 0) || !(r.height() > 0)) continue;
        DrawCommand slot;
        slot.kind = DrawCommand::Kind::fillRoundedRect;
        slot.rect = r;
        slot.radius = frame.width() * kSlotRadius;
        slot.color = color;
        out.push_back(std::move(slot));
    }
}

}  // namespace qv::SlotGlyph
