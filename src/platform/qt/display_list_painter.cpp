#include "platform/qt/display_list_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/qt/symbols.h"

namespace qv::qt {

QColor toQColor(Color color) {
    return QColor::fromRgba(color.argb);
}

bool hasGradient(const DrawCommand& command) {
    return command.secondColor != command.color && command.secondColor != Color{};
}

namespace {

QRectF toQRect(const Rect& r) {
    const Rect s = r.standardized();
    return QRectF(s.origin.x, s.origin.y, s.size.width, s.size.height);
}

// Fills run their gradient top to bottom; lines run theirs from start to end.
QBrush fillBrush(const DrawCommand& c, const QRectF& rect) {
    if (!hasGradient(c)) return QBrush(toQColor(c.color));
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, toQColor(c.color));
    g.setColorAt(1, toQColor(c.secondColor));
    return QBrush(g);
}

void paintShadow(QPainter& p, const DrawCommand& c) {
    // A soft shadow as stacked translucent rings around the shape; lineWidth is the blur distance.
    const QRectF rect = toQRect(c.rect);
    const double blur = std::max(2.0, c.lineWidth);
    const int steps = std::clamp(static_cast<int>(blur), 2, 12);
    QColor color = toQColor(c.color);
    const double alpha = color.alphaF();
    p.setPen(Qt::NoPen);
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        color.setAlphaF(alpha / steps * 1.5 * (1.0 - static_cast<double>(i - 1) / steps));
        p.setBrush(color);
        const QRectF r = rect.adjusted(-grow, -grow, grow, grow);
        p.drawRoundedRect(r, c.radius + grow, c.radius + grow);
    }
}

void paintText(QPainter& p, const DrawCommand& c) {
    const QRectF rect = toQRect(c.rect);
    const QFont font = textFont(p.device(), c.fontSize, c.fontWeight);
    p.setFont(font);
    p.setPen(toQColor(c.color));
    const QFontMetricsF metrics(font, p.device());
    const QString text = metrics.elidedText(QString::fromStdString(c.text), Qt::ElideRight, rect.width());
    const Qt::Alignment horizontal = c.alignment == DrawCommand::Alignment::center     ? Qt::AlignHCenter
                                     : c.alignment == DrawCommand::Alignment::trailing ? Qt::AlignRight
                                                                                       : Qt::AlignLeft;
    p.drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

}  // namespace

void paintDisplayList(QPainter& p, const DisplayList& list) {
    for (const DrawCommand& c : list) {
        p.save();
        switch (c.kind) {
            case DrawCommand::Kind::fillRoundedRect: {
                const QRectF rect = toQRect(c.rect);
                p.setPen(Qt::NoPen);
                p.setBrush(fillBrush(c, rect));
                p.drawRoundedRect(rect, c.radius, c.radius);
                break;
            }
            case DrawCommand::Kind::strokeRoundedRect: {
                // The stroke lies inside the rectangle, as a layer border does.
                const QRectF rect = toQRect(c.rect).adjusted(c.lineWidth / 2, c.lineWidth / 2, -c.lineWidth / 2,
                                                             -c.lineWidth / 2);
                QPen pen(fillBrush(c, rect), c.lineWidth);
                if (c.dashed) pen.setDashPattern({6.0 / std::max(c.lineWidth, 0.1), 4.0 / std::max(c.lineWidth, 0.1)});
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                const double r = std::max(0.0, c.radius - c.lineWidth / 2);
                p.drawRoundedRect(rect, r, r);
                break;
            }
            case DrawCommand::Kind::line: {
                const QPointF a(c.rect.origin.x, c.rect.origin.y);
                const QPointF b(c.rect.origin.x + c.rect.size.width, c.rect.origin.y + c.rect.size.height);
                QBrush brush(toQColor(c.color));
                if (hasGradient(c)) {
                    QLinearGradient g(a, b);
                    g.setColorAt(0, toQColor(c.color));
                    g.setColorAt(1, toQColor(c.secondColor));
                    brush = QBrush(g);
                }
                QPen pen(brush, c.lineWidth, Qt::SolidLine, Qt::RoundCap);
                if (c.dashed) pen.setDashPattern({6.0 / std::max(c.lineWidth, 0.1), 4.0 / std::max(c.lineWidth, 0.1)});
                p.setPen(pen);
                p.drawLine(a, b);
                break;
            }
            case DrawCommand::Kind::text:
                paintText(p, c);
                break;
            case DrawCommand::Kind::symbol:
                drawSymbol(p, toQRect(c.rect), c.text, toQColor(c.color), c.fontSize);
                break;
            case DrawCommand::Kind::shadow:
                paintShadow(p, c);
                break;
        }
        p.restore();
    }
}

}  // namespace qv::qt
