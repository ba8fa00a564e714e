#include "platform/qt/display_list_changes.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "platform/qt/display_list_painter.h"

namespace qv::qt {

namespace {

// Points around every command's reach: anti-aliased edges, shapes placed from parts rounded to whole device
// pixels, a clip rounded outward.
constexpr double kMargin = 2;
// A wrapping text runs down from its box's top as far as its lines need: as far as any panel reaches.
constexpr double kWrappedReach = 1e5;

bool finite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

// Around its box's middle, at least `width` by `height`.
QRectF atLeast(const QRectF& box, double width, double height) {
    QRectF out = box;
    if (out.width() < width) out.adjust(-(width - out.width()) / 2, 0, (width - out.width()) / 2, 0);
    if (out.height() < height) out.adjust(0, -(height - out.height()) / 2, 0, (height - out.height()) / 2);
    return out;
}

QRectF textBounds(const DrawCommand& c, const QRectF& box) {
    // An edited text is clipped to its box widened by its caret's pixel on either side.
    if (c.caret >= 0 || c.selectionEnd > c.selectionStart) return box.adjusted(-1, 0, 1, 0);
    // Otherwise each line is set in a line as tall as the font's spacing around the box's middle (more than a
    // fallback font's spacing allows for), and a glyph's ink may reach past its advance (an italic's overhang).
    const double overhang = c.fontSize / 4;
    QRectF out = atLeast(box, 0, c.fontSize * 3).adjusted(-overhang, 0, overhang, 0);
    if (c.wraps) out.setBottom(std::max(out.bottom(), box.top() + kWrappedReach));
    return out;
}

}  // namespace

QRectF paintedBounds(const DrawCommand& c) {
    if (!finite(c.rect)) return {};
    const Rect r = c.rect.standardized();
    const QRectF box(r.origin.x, r.origin.y, r.size.width, r.size.height);
    QRectF out;
    switch (c.kind) {
        case DrawCommand::Kind::fillRoundedRect:
        case DrawCommand::Kind::strokeRoundedRect:
        case DrawCommand::Kind::image: out = box; break;
        case DrawCommand::Kind::line: {
            // From its start to its end, with round caps as wide as the line.
            const double half = std::max(c.lineWidth, 1.0) / 2;
            out = box.adjusted(-half, -half, half, half);
            break;
        }
        case DrawCommand::Kind::shadow: {
            // Rings reaching the blur past the shape.
            const double blur = std::max(2.0, c.lineWidth);
            out = box.adjusted(-blur, -blur, blur, blur);
            break;
        }
        case DrawCommand::Kind::text: out = textBounds(c, box); break;
        case DrawCommand::Kind::symbol: {
            // A glyph of the symbol's size, or a drawn outline, centred in the box whatever the box's shape.
            const double side = std::max({box.width(), box.height(), c.fontSize});
            out = atLeast(box, side, side);
            break;
        }
    }
    out = out.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (c.clip) {
        const Rect clip = c.clip->rect.standardized();
        out &= QRectF(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height)
                   .adjusted(-kMargin, -kMargin, kMargin, kMargin);
    }
    return out;
}

bool paintsAlike(const DrawCommand& a, const DrawCommand& b) {
    return a.kind == b.kind && a.rect == b.rect && a.radius == b.radius && a.lineWidth == b.lineWidth &&
           a.color == b.color && a.secondColor == b.secondColor && a.dashed == b.dashed && a.text == b.text &&
           a.fontSize == b.fontSize && a.fontWeight == b.fontWeight && a.alignment == b.alignment &&
           a.italic == b.italic && a.wraps == b.wraps && a.caret == b.caret && a.selectionStart == b.selectionStart &&
           a.selectionEnd == b.selectionEnd && a.selectionColor == b.selectionColor && a.markedStart == b.markedStart &&
           a.markedEnd == b.markedEnd && a.maxLines == b.maxLines && a.minimumScale == b.minimumScale &&
           a.dash == b.dash && a.clip == b.clip;
}

std::vector<QRectF> changedAreas(const DisplayList& before, const DisplayList& after) {
    const size_t shorter = std::min(before.size(), after.size());
    size_t head = 0;
    while (head < shorter && paintsAlike(before[head], after[head])) ++head;
    size_t tail = 0;
    while (tail < shorter - head && paintsAlike(before[before.size() - 1 - tail], after[after.size() - 1 - tail]))
        ++tail;
    std::vector<QRectF> areas;
    const auto add = [&](const DrawCommand& c) {
        const QRectF b = paintedBounds(c);
        if (!b.isEmpty()) areas.push_back(b);
    };
    if (before.size() == after.size()) {
        // The same commands in number: each place compared on its own (a field's text and a button below it
        // are two places, not the rows between them).
        for (size_t i = head; i < before.size() - tail; ++i) {
            if (paintsAlike(before[i], after[i])) continue;
            add(before[i]);
            add(after[i]);
        }
        return areas;
    }
    for (size_t i = head; i < before.size() - tail; ++i) add(before[i]);
    for (size_t i = head; i < after.size() - tail; ++i) add(after[i]);
    return areas;
}

void paintDisplayListWithin(QPainter& p, const DisplayList& list, const QRegion& area) {
    // `area` counts the device's own units, which the painter's world and view transforms map onto. What maps
    // those onto pixels (a device's pixel ratio, a widget's place in its window, a painter shared by a widget
    // drawn into another device) is not the caller's and plays no part: a ratio guessed from the device could
    // be one the painter's transform never applied (a widget drawn into an image of another ratio).
    QTransform t = p.worldMatrixEnabled() ? p.worldTransform() : QTransform();
    if (p.viewTransformEnabled()) {
        const QRect window = p.window();
        const QRect viewport = p.viewport();
        if (window.width() != 0 && window.height() != 0) {
            const qreal sx = qreal(viewport.width()) / window.width();
            const qreal sy = qreal(viewport.height()) / window.height();
            t *= QTransform(sx, 0, 0, sy, viewport.x() - window.x() * sx, viewport.y() - window.y() * sy);
        }
    }
    const QRect reach = area.boundingRect();
    std::vector<size_t> reaching;
    reaching.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const QRectF bounds = paintedBounds(list[i]);
        if (bounds.isEmpty()) continue;
        const QRect mapped = t.mapRect(bounds).toAlignedRect();
        if (mapped.intersects(reach) && area.intersects(mapped)) reaching.push_back(i);
    }
    if (reaching.size() == list.size()) {
        paintDisplayList(p, list);
        return;
    }
    DisplayList some;
    some.reserve(reaching.size());
    for (size_t i : reaching) some.push_back(list[i]);
    paintDisplayList(p, some);
}

}  // namespace qv::qt
