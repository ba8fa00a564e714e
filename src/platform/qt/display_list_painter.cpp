#include "platform/qt/display_list_painter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/qt/qt_text_metrics.h"
#include "platform/qt/symbols.h"
#include "platform/kit/text_metrics.h"

namespace qv::qt {

QColor toQColor(Color color) { return QColor::fromRgba(color.argb); }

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

// A fill or a stroke of `c` (its colours) in the box `outer`.
// A dashed command's pattern, given in points, in the pen's units (its width). The dashes end flat, so a
// dash is drawn exactly as long as the command says and the gaps stay as wide.
void applyDash(QPen& pen, const DrawCommand& c) {
    if (!c.isDashed()) return;
    const double unit = std::max(c.lineWidth, 0.1);
    pen.setDashPattern({c.dash[0] / unit, c.dash[1] / unit});
    pen.setDashOffset(0);
    pen.setCapStyle(Qt::FlatCap);
}

void paintRoundedRectShape(QPainter& p, const DrawCommand& c, const QRectF& outer) {
    if (c.kind == DrawCommand::Kind::fillRoundedRect) {
        p.setPen(Qt::NoPen);
        p.setBrush(fillBrush(c, outer));
        p.drawRoundedRect(outer, c.radius, c.radius);
        return;
    }
    // The stroke lies inside the rectangle, as a layer border does.
    const QRectF rect = outer.adjusted(c.lineWidth / 2, c.lineWidth / 2, -c.lineWidth / 2, -c.lineWidth / 2);
    QPen pen(fillBrush(c, rect), c.lineWidth);
    applyDash(pen, c);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = std::max(0.0, c.radius - c.lineWidth / 2);
    p.drawRoundedRect(rect, r, r);
}

// The world transform under which the painter draws in the device's own pixels. Not simply the inverse of
// the device's pixel ratio: a widget rendered into an image of another ratio paints at the image's scale,
// and a widget's painter may be moved to the widget's place in its window.
QTransform devicePixels(const QPainter& p) { return (p.worldTransform().inverted() * p.deviceTransform()).inverted(); }

// Qt's raster engine hands every blend of more than about a hundred spans (a translucent fill some hundred
// device rows tall, the rim of an anti-aliased rounded rectangle a few dozen rows tall) to its global thread
// pool in pieces and waits for them, even when the pool has one thread: two thread switches per blend, some
// hundreds a frame for a panel of rows, each slower the busier the machine is. A shadow's dozen rings are a
// dozen such fills. Copies and plain stretches of an image never go there. So a large rounded shape is drawn
// from an image of its parts at device resolution: its corners and one straight row and column between
// them, which stretch along the sides. The coverage of a pixel depends only on where the edges cross it, so
// the image is made for the fraction of a device pixel at which the shape starts and ends on each axis, and
// copied to whole pixels; an axis too short to stretch is kept whole. The image itself is drawn a few rows
// at a time for the same reason.
struct PartAxis {
    int start = 0;      // first device pixel the shape touches
    int count = 0;      // device pixels it touches
    int64_t lead = 0;   // steps of the first pixel before the shape's edge
    int64_t trail = 0;  // steps of the last pixel beyond the far edge
    int head = 0;       // when stretched: pixels of the curved start, then one straight pixel, then `tail`
    int tail = 0;
    bool stretched = false;
    int imageLength() const { return stretched ? head + 1 + tail : count; }
    // (device offset, device length, image offset, image length) of each piece along this axis.
    std::vector<std::array<int, 4>> pieces() const {
        if (!stretched) return {{start, count, 0, count}};
        return {{start, head, 0, head},
                {start + head, count - head - tail, head, 1},
                {start + count - tail, tail, head + 1, tail}};
    }
};

// An axis of the device pixels from `from` to `to`, with edge positions in 1/`steps` of a pixel and sides
// that may curve up to `reach` pixels in from either end.
PartAxis partAxis(double from, double to, double reach, int64_t steps) {
    PartAxis a;
    const int64_t first = std::llround(from * double(steps)), last = std::llround(to * double(steps));
    a.start = static_cast<int>(std::floor(double(first) / double(steps)));
    const int end = static_cast<int>(std::ceil(double(last) / double(steps)));
    a.count = end - a.start;
    a.lead = first - int64_t(a.start) * steps;
    a.trail = int64_t(end) * steps - last;
    a.head = static_cast<int>(std::ceil(double(a.lead) / double(steps) + reach));
    a.tail = static_cast<int>(std::ceil(double(a.trail) / double(steps) + reach));
    a.stretched = a.count >= a.head + a.tail + 2;
    return a;
}

// Draws with `draw` (which paints the shape filling the box it is given, in points) the shape whose box is
// `outer` and whose sides run straight from `reach` points in from each corner, from cached parts. `shape`
// tells shapes apart that the box does not (kind, colour, radius, line width). False when the painter's
// transform is more than a scale and a move, or the shape is too small to be worth it: then draw it directly.
bool paintFromParts(QPainter& p, const QRectF& outer, double reach, int64_t steps, const std::array<int64_t, 5>& shape,
                    const std::function<void(QPainter&, const QRectF&)>& draw) {
    constexpr int kFewRows = 12;  // too few rows for a blend to reach the pool
    // An image longer than this along a side is not worth keeping. The picker's disc at twice the scale (550
    // pixels) is kept: drawn directly, its blends reach the pool and cost it six times as long.
    constexpr int kLargestPart = 1024;
    constexpr qsizetype kKeptBytes = 32 << 20;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || std::abs(device.m11() - device.m22()) > 1e-9)
        return false;
    const double scale = device.m11();
    const QRectF box = device.mapRect(outer);
    if (box.height() < kFewRows || box.width() <= 0) return false;
    const PartAxis across = partAxis(box.left(), box.right(), reach * scale + 1, steps);
    const PartAxis down = partAxis(box.top(), box.bottom(), reach * scale + 1, steps);
    if (across.imageLength() > kLargestPart || down.imageLength() > kLargestPart) return false;
    const bool antialiased = p.testRenderHint(QPainter::Antialiasing);

    using Key = std::array<int64_t, 13>;
    static std::map<Key, QImage> images;
    static qsizetype keptBytes = 0;
    auto extent = [](const PartAxis& a) { return a.stretched ? -1 : int64_t(a.count); };
    const Key key{shape[0],    shape[1],    shape[2],     shape[3],       shape[4],  std::llround(scale * 4096),
                  antialiased, across.lead, across.trail, extent(across), down.lead, down.trail,
                  extent(down)};
    auto it = images.find(key);
    if (it == images.end()) {
        QImage image(across.imageLength(), down.imageLength(), QImage::Format_ARGB32_Premultiplied);
        if (images.size() >= 256 || keptBytes + image.sizeInBytes() > kKeptBytes) {
            images.clear();
            keptBytes = 0;
        }
        keptBytes += image.sizeInBytes();
        image.fill(Qt::transparent);
        QPainter q(&image);
        q.setRenderHint(QPainter::Antialiasing, antialiased);
        constexpr int kBand = 8;
        for (int y = 0; y < image.height(); y += kBand) {
            q.resetTransform();  // the band in the image's pixels
            q.setClipRect(QRect(0, y, image.width(), kBand));
            q.setTransform(
                QTransform::fromTranslate(double(across.lead) / double(steps), double(down.lead) / double(steps))
                    .scale(scale, scale));
            const double width = image.width() - double(across.lead + across.trail) / double(steps);
            const double height = image.height() - double(down.lead + down.trail) / double(steps);
            draw(q, QRectF(0, 0, width / scale, height / scale));
        }
        q.end();
        it = images.emplace(key, std::move(image)).first;
    }
    const QImage& image = it->second;
    p.save();
    // In whole device pixels: the parts are copied and stretched, never resampled.
    p.setWorldTransform(devicePixels(p));
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const auto rows = down.pieces(), columns = across.pieces();
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < columns.size(); ++k) {
            const auto &row = rows[r], &column = columns[k];
            if (row[1] <= 0 || column[1] <= 0) continue;
            if (r == 1 && k == 1) {
                // The middle is one colour: a plain fill blends it fastest, in bands too short for the pool.
                const QColor middle = image.pixelColor(column[2], row[2]);
                if (middle.alpha() == 0) continue;
                constexpr int kFillBand = 64;
                for (int y = row[0]; y < row[0] + row[1]; y += kFillBand)
                    p.fillRect(QRect(column[0], y, column[1], std::min(kFillBand, row[0] + row[1] - y)), middle);
                continue;
            }
            p.drawImage(QRectF(column[0], row[0], column[1], row[1]), image,
                        QRectF(column[2], row[2], column[3], row[3]));
        }
    p.restore();
    return true;
}

void paintShadow(QPainter& p, const DrawCommand& c) {
    const QRectF rect = toQRect(c.rect);
    const double blur = std::max(2.0, c.lineWidth);
    const double radius = std::max(0.0, c.radius);
    // A soft edge needs no exact phase: a quarter of a pixel keeps the images few while a panel grows.
    const bool drawn = paintFromParts(
        p, rect.adjusted(-blur, -blur, blur, blur), blur + radius, 4,
        {int64_t(c.kind), int64_t(c.color.argb), std::llround(radius * 64), std::llround(blur * 64), 0},
        [&](QPainter& q, const QRectF& outer) { paintShadowRings(q, outer.adjusted(blur, blur, -blur, -blur), c); });
    if (!drawn) paintShadowRings(p, rect, c);
}

bool paintRoundedRectFromParts(QPainter& p, const DrawCommand& c) {
    if (c.isDashed() || hasGradient(c)) return false;
    const bool fill = c.kind == DrawCommand::Kind::fillRoundedRect;
    // A line no wider than a device pixel takes Qt's cosmetic stroker, which is quick and places its pixels
    // by the whole segment, not by the edges alone.
    if (!fill && c.lineWidth * std::sqrt(std::abs(p.deviceTransform().determinant())) <= 1) return false;
    // A square stroke's bevelled corner reaches in as far as the line is wide.
    const double reach = fill ? std::max(0.0, c.radius) : std::max({0.0, c.radius, c.lineWidth});
    // Crisp edges: as exactly as the rasteriser places them (64ths of a pixel).
    return paintFromParts(
        p, toQRect(c.rect), reach, 64,
        {int64_t(c.kind), int64_t(c.color.argb), std::llround(c.radius * 64), std::llround(c.lineWidth * 64), 0},
        [&](QPainter& q, const QRectF& outer) { paintRoundedRectShape(q, c, outer); });
}

}  // namespace

void paintRoundedRect(QPainter& p, const DrawCommand& c) { paintRoundedRectShape(p, c, toQRect(c.rect)); }

namespace {

// A hairline (too thin for parts) is drawn in bands of device rows few enough that no blend reaches the
// thread pool: each band costs Qt's quick stroker the outline again, which is less. A gradient or a dash
// would cost its stroker more per band than the pool costs: those are drawn whole.
void paintRoundedRectInBands(QPainter& p, const DrawCommand& c) {
    if (c.isDashed() || hasGradient(c) || c.kind != DrawCommand::Kind::strokeRoundedRect) {
        paintRoundedRect(p, c);
        return;
    }
    paintInDeviceBands(p, toQRect(c.rect), [&] { paintRoundedRect(p, c); });
}

}  // namespace

void paintInDeviceBands(QPainter& p, const QRectF& area, const std::function<void()>& draw) {
    constexpr int kBand = 16;
    const QTransform device = p.deviceTransform();
    const QRect box = device.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (box.height() <= kBand || device.type() > QTransform::TxScale) {
        draw();
        return;
    }
    const QTransform world = p.worldTransform();
    const QTransform pixels = devicePixels(p);
    // Only the bands the painter's clip lets through: drawn inside a band of its own (an image made band by
    // band), the others would each be drawn to no pixel.
    int first = box.top(), last = box.bottom();
    if (p.hasClipping()) {
        const QRect clip = device.mapRect(p.clipBoundingRect()).toAlignedRect();
        first = box.top() + std::max(0, (clip.top() - box.top()) / kBand) * kBand;
        last = std::min(last, clip.bottom());
    }
    for (int y = first; y <= last; y += kBand) {
        p.save();
        p.setWorldTransform(pixels);
        p.setClipRect(QRect(box.left(), y, box.width(), kBand), Qt::IntersectClip);
        p.setWorldTransform(world);
        draw();
        p.restore();
    }
}

namespace {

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
    // The text as the field's caret was measured, laid out once; text an input method is still composing is
    // underlined, as the platform marks it, in a layout of its own.
    std::optional<QTextLayout> composing;
    if (c.markedEnd > c.markedStart) {
        composing.emplace(text, font, p.device());
        QTextLayout::FormatRange marked;
        marked.start = utf16Prefix(c.text, c.markedStart);
        marked.length = utf16Prefix(c.text, c.markedEnd) - marked.start;
        marked.format.setFontUnderline(true);
        composing->setFormats({marked});
        layOutOneLine(*composing);
    }
    const QTextLayout& layout = composing ? *composing : oneLineLayout(text, font, p.device());
    const QTextLine line = layout.lineAt(0);
    // Caret and selection where the line sets them: a right-to-left run shows its caret mirrored.
    const double caretX = c.caret >= 0 && line.isValid() ? line.cursorToX(utf16Prefix(c.text, c.caret)) : 0;
    const double shift = std::max(0.0, caretX + 1 - rect.width());
    const double lineHeight = metrics.ascent() + metrics.descent();
    const double top = rect.center().y() - lineHeight / 2;
    p.setClipRect(rect.adjusted(-1, 0, 1, 0), Qt::IntersectClip);
    QList<QTextLayout::FormatRange> selections;
    if (c.selectionEnd > c.selectionStart) {
        QTextLayout::FormatRange selected;
        selected.start = utf16Prefix(c.text, c.selectionStart);
        selected.length = utf16Prefix(c.text, c.selectionEnd) - selected.start;
        selected.format.setBackground(toQColor(c.selectionColor));
        selected.format.setForeground(toQColor(c.color));
        selections.push_back(selected);
    }
    p.setPen(toQColor(c.color));
    // The line's own ascent may be a fallback font's; the text keeps the baseline of the program's face.
    const double lineAscent = line.isValid() ? line.ascent() : metrics.ascent();
    layout.draw(&p, QPointF(rect.x() - shift, top + metrics.ascent() - lineAscent), selections);
    if (c.caret >= 0) p.fillRect(QRectF(rect.x() - shift + caretX, top, 1, lineHeight), toQColor(c.color));
}

}  // namespace

std::optional<QRectF> editedTextCaretRect(const DrawCommand& c, const QPaintDevice* device) {
    if (c.kind != DrawCommand::Kind::text || c.caret < 0) return std::nullopt;
    QFont font = textFont(device, c.fontSize, c.fontWeight);
    font.setItalic(c.italic);
    const QRectF rect = toQRect(c.rect);
    const QFontMetricsF metrics(font, device);
    const QTextLine line = oneLineLayout(QString::fromStdString(c.text), font, device).lineAt(0);
    const double caretX = line.isValid() ? line.cursorToX(utf16Prefix(c.text, c.caret)) : 0;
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
    double top =
        c.wraps ? rect.top() : rect.center().y() - fitted.lineSpacing * static_cast<double>(fitted.lines.size()) / 2;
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
        if (!text.contains(QLatin1Char('\n')) && oneLineAdvance(text, font, device) <= width)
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

namespace {

void clipTo(QPainter& p, const DrawCommand::Clip& clip) {
    const QRectF r = toQRect(clip.rect);
    const double radius = std::min({clip.radius, r.width() / 2, r.height() / 2});
    QPainterPath outline;
    outline.addRoundedRect(r, radius, radius);
    p.setClipPath(outline, Qt::IntersectClip);
}

}  // namespace

void paintDisplayList(QPainter& p, const DisplayList& list) {
    for (const DrawCommand& c : list) {
        p.save();
        if (c.clip) clipTo(p, *c.clip);
        switch (c.kind) {
            case DrawCommand::Kind::fillRoundedRect:
            case DrawCommand::Kind::strokeRoundedRect:
                if (!paintRoundedRectFromParts(p, c)) paintRoundedRectInBands(p, c);
                break;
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
                applyDash(pen, c);
                p.setPen(pen);
                p.drawLine(a, b);
                break;
            }
            case DrawCommand::Kind::text: paintText(p, c); break;
            case DrawCommand::Kind::symbol:
                drawSymbol(p, toQRect(c.rect), c.text, toQColor(c.color), c.fontSize);
                break;
            case DrawCommand::Kind::shadow: paintShadow(p, c); break;
            case DrawCommand::Kind::image: paintImage(p, c); break;
        }
        p.restore();
    }
}

}  // namespace qv::qt
