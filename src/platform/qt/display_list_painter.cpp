#include "platform/qt/display_list_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "platform/qt/symbols.h"
#include "platform/text_metrics.h"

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

}  // namespace

void paintShadowRings(QPainter& p, const QRectF& rect, const DrawCommand& c) {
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

void paintShadowRings(QPainter& p, const DrawCommand& c) {
    p.save();
    paintShadowRings(p, toQRect(c.rect), c);
    p.restore();
}

namespace {

// Each ring is a translucent fill as large as the shape, so a panel's shadow drawn directly costs a dozen
// full-size blends a frame, and a panel that grows while it opens changes size every frame. The rings
// are the same along a straight side, so they are drawn once into a small nine-part image per radius,
// blur, colour and device scale, whose middle parts stretch to any size.
struct ShadowTemplate {
    QImage image;
    double margin = 0;  // points from the image's edge to where the sides run straight
    double middle = 0;  // points of straight side in the image
};

const ShadowTemplate& shadowTemplate(const DrawCommand& c, double deviceScale) {
    static std::map<std::tuple<int64_t, int64_t, uint32_t, int64_t>, ShadowTemplate> templates;
    const auto key = std::make_tuple(std::llround(c.radius * 16), std::llround(c.lineWidth * 16), c.color.argb,
                                     std::llround(deviceScale * 1000));
    if (const auto it = templates.find(key); it != templates.end()) return it->second;
    if (templates.size() >= 64) templates.clear();
    ShadowTemplate t;
    const double blur = std::max(2.0, c.lineWidth);
    t.margin = blur + std::max(0.0, c.radius);
    t.middle = 2;
    const double side = 2 * t.margin + t.middle;
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * deviceScale)));
    t.image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    t.image.fill(Qt::transparent);
    QPainter q(&t.image);
    q.setRenderHint(QPainter::Antialiasing);
    q.scale(pixels / side, pixels / side);
    paintShadowRings(q, QRectF(blur, blur, side - 2 * blur, side - 2 * blur), c);
    q.end();
    return templates.emplace(key, std::move(t)).first->second;
}

void paintShadow(QPainter& p, const DrawCommand& c) {
    const QRectF rect = toQRect(c.rect);
    const double blur = std::max(2.0, c.lineWidth);
    const double radius = std::max(0.0, c.radius);
    // A shape smaller than its corners has no straight side to stretch: draw its rings.
    if (rect.width() < 2 * radius + 2 || rect.height() < 2 * radius + 2) {
        paintShadowRings(p, rect, c);
        return;
    }
    const QTransform& world = p.worldTransform();
    const double deviceScale = p.device()->devicePixelRatioF() * std::hypot(world.m11(), world.m12());
    const ShadowTemplate& t = shadowTemplate(c, deviceScale);
    const double m = t.margin, side = 2 * m + t.middle;
    const double k = t.image.width() / side;  // image pixels per point
    const QRectF outer = rect.adjusted(-blur, -blur, blur, blur);
    // Columns and rows of the nine parts, in the target (points) and in the image (pixels).
    const double tx[4] = {outer.left(), outer.left() + m, outer.right() - m, outer.right()};
    const double ty[4] = {outer.top(), outer.top() + m, outer.bottom() - m, outer.bottom()};
    const double sx[4] = {0, m * k, (m + t.middle) * k, side * k};
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF target(tx[col], ty[row], tx[col + 1] - tx[col], ty[row + 1] - ty[row]);
            // The stretched parts take the middle of their pixel strip, clear of the curved parts' edges.
            QRectF source(sx[col], sx[row], sx[col + 1] - sx[col], sx[row + 1] - sx[row]);
            if (col == 1) source.adjust(source.width() / 2 - 0.5, 0, -(source.width() / 2 - 0.5), 0);
            if (row == 1) source.adjust(0, source.height() / 2 - 0.5, 0, -(source.height() / 2 - 0.5));
            if (target.width() > 0 && target.height() > 0) p.drawImage(target, t.image, source);
        }
    p.restore();
}

// The UTF-16 length of the first `characters` code points of a UTF-8 text.
int utf16Prefix(const std::string& text, int characters) {
    size_t bytes = 0;
    int seen = 0;
    for (; bytes < text.size(); ++bytes) {
        if ((static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) continue;
        if (seen == characters) break;
        ++seen;
    }
    return static_cast<int>(QString::fromStdString(text.substr(0, bytes)).size());
}

void paintEditedText(QPainter& p, const DrawCommand& c, const QFont& font) {
    const QRectF rect = toQRect(c.rect);
    const QFontMetricsF metrics(font, p.device());
    const QString text = QString::fromStdString(c.text);
    auto xOf = [&](int characters) { return metrics.horizontalAdvance(text.left(utf16Prefix(c.text, characters))); };
    const double caretX = c.caret >= 0 ? xOf(c.caret) : 0;
    const double shift = std::max(0.0, caretX + 1 - rect.width());
    const double lineHeight = metrics.ascent() + metrics.descent();
    const double top = rect.center().y() - lineHeight / 2;
    p.setClipRect(rect.adjusted(-1, 0, 1, 0), Qt::IntersectClip);
    if (c.selectionEnd > c.selectionStart) {
        const double from = xOf(c.selectionStart), to = xOf(c.selectionEnd);
        p.fillRect(QRectF(rect.x() - shift + from, top, to - from, lineHeight), toQColor(c.selectionColor));
    }
    p.setPen(toQColor(c.color));
    p.drawText(QPointF(rect.x() - shift, top + metrics.ascent()), text);
    if (c.markedEnd > c.markedStart) {
        // Text an input method is still composing: underlined, as the platform marks it.
        const double from = xOf(c.markedStart), to = xOf(c.markedEnd);
        const double underline = std::max(1.0, metrics.lineWidth());
        p.fillRect(QRectF(rect.x() - shift + from, top + metrics.ascent() + metrics.underlinePos() - underline / 2, to - from, underline),
                   toQColor(c.color));
    }
    if (c.caret >= 0) p.fillRect(QRectF(rect.x() - shift + caretX, top, 1, lineHeight), toQColor(c.color));
}

}  // namespace

std::optional<QRectF> editedTextCaretRect(const DrawCommand& c, const QPaintDevice* device) {
    if (c.kind != DrawCommand::Kind::text || c.caret < 0) return std::nullopt;
    QFont font = textFont(device, c.fontSize, c.fontWeight);
    font.setItalic(c.italic);
    const QRectF rect = toQRect(c.rect);
    const QFontMetricsF metrics(font, device);
    const QString text = QString::fromStdString(c.text);
    const double caretX = metrics.horizontalAdvance(text.left(utf16Prefix(c.text, c.caret)));
    const double shift = std::max(0.0, caretX + 1 - rect.width());
    const double lineHeight = metrics.ascent() + metrics.descent();
    return QRectF(rect.x() - shift + caretX, rect.center().y() - lineHeight / 2, 1, lineHeight);
}

namespace {

// The lines of `text` broken at the places the language allows (word boundaries, or between ideographs),
// each no wider than `width`; nothing when a single unbreakable piece is wider than that.
std::optional<QStringList> wrapped(const QString& text, const QFont& font, const QPaintDevice* device, double width,
                                   int maxLines) {
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font, device);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength()).trimmed();
        if (metrics.horizontalAdvance(piece) > width) {
            layout.endLayout();
            return std::nullopt;
        }
        lines.push_back(piece);
        if (static_cast<int>(lines.size()) > maxLines) break;
    }
    layout.endLayout();
    if (static_cast<int>(lines.size()) > maxLines) return std::nullopt;
    return lines;
}

QFont scaledFont(const QPaintDevice* device, const DrawCommand& c, double scale) {
    QFont font = textFont(device, c.fontSize * scale, c.fontWeight);
    font.setItalic(c.italic);
    return font;
}

// As many lines as the box is tall enough for, at least one and at most the command's limit.
int lineLimit(const DrawCommand& c, double lineSpacing) {
    if (c.wraps) return 1 << 16;  // a wrapping text takes every line it needs
    const double height = c.rect.standardized().height();
    const int fitting = lineSpacing > 0 ? static_cast<int>(std::floor((height + 0.5) / lineSpacing)) : 1;
    return std::clamp(fitting, 1, std::max(1, c.maxLines));
}

void paintText(QPainter& p, const DrawCommand& c) {
    const QRectF rect = toQRect(c.rect);
    if (c.caret >= 0 || c.selectionEnd > c.selectionStart) {
        QFont font = textFont(p.device(), c.fontSize, c.fontWeight);
        font.setItalic(c.italic);
        p.setFont(font);
        paintEditedText(p, c, font);
        return;
    }
    const FittedText fitted = fitText(p.device(), c);
    p.setFont(fitted.font);
    p.setPen(toQColor(c.color));
    const Qt::Alignment horizontal = c.alignment == DrawCommand::Alignment::center     ? Qt::AlignHCenter
                                     : c.alignment == DrawCommand::Alignment::trailing ? Qt::AlignRight
                                                                                       : Qt::AlignLeft;
    if (fitted.lines.size() == 1 && !c.wraps) {
        p.drawText(rect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, fitted.lines.front());
        return;
    }
    // The block of lines sits in the middle of the box, as a single line does; a wrapping text runs from
    // the box's top.
    double top = c.wraps ? rect.top()
                         : rect.center().y() - fitted.lineSpacing * static_cast<double>(fitted.lines.size()) / 2;
    for (const QString& line : fitted.lines) {
        p.drawText(QRectF(rect.left(), top, rect.width(), fitted.lineSpacing),
                   horizontal | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += fitted.lineSpacing;
    }
}

// Images are read once per file; an image that cannot be read draws nothing.
void paintImage(QPainter& p, const DrawCommand& c) {
    static QHash<QString, QImage> cache;
    const QString path = QString::fromStdString(c.text);
    auto it = cache.find(path);
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear();
        it = cache.insert(path, QImage(path));
    }
    const QImage& image = *it;
    if (image.isNull()) return;
    const QRectF box = toQRect(c.rect);
    const QSizeF size = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(p.opacity() * c.color.alpha());
    p.drawImage(target, image);
}

}  // namespace

FittedText fitText(const QPaintDevice* device, const DrawCommand& c) {
    const QString text = QString::fromStdString(c.text);
    const double width = std::max(0.0, c.rect.standardized().width());
    {
        // Most texts fit on one line as they are; they need no line breaking.
        const QFont font = scaledFont(device, c, 1.0);
        const QFontMetricsF metrics(font, device);
        if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width)
            return FittedText{font, QStringList{text}, metrics.lineSpacing(), false};
    }
    // From the full size down to the smallest allowed, in small steps; the first size at which the whole
    // text fits wins.
    const double minimum = std::clamp(c.minimumScale, 0.1, 1.0);
    for (double scale = 1.0;; scale = std::max(minimum, scale - 0.025)) {
        const QFont font = scaledFont(device, c, scale);
        const double spacing = QFontMetricsF(font, device).lineSpacing();
        if (const auto lines = wrapped(text, font, device, width, lineLimit(c, spacing)))
            return FittedText{font, lines->isEmpty() ? QStringList{QString()} : *lines, spacing, false};
        if (scale <= minimum) break;
    }
    // Nothing fits: the smallest size, the lines that fit, and the rest of the text cut on the last line.
    FittedText out;
    out.font = scaledFont(device, c, minimum);
    const QFontMetricsF metrics(out.font, device);
    out.lineSpacing = metrics.lineSpacing();
    out.cut = true;
    const int limit = lineLimit(c, out.lineSpacing);
    QTextLayout layout(text, out.font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (static_cast<int>(out.lines.size()) + 1 == limit) {
            // Elided as every layout elides: by the text service.
            const TextFont font{c.fontSize * minimum, c.fontWeight, c.italic};
            out.lines.push_back(QString::fromStdString(
                textMetrics().elide(text.mid(line.textStart()).simplified().toStdString(), font, width).text));
            break;
        }
        out.lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (out.lines.isEmpty()) out.lines.push_back(QString());
    return out;
}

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
            case DrawCommand::Kind::image:
                paintImage(p, c);
                break;
        }
        p.restore();
    }
}

}  // namespace qv::qt
