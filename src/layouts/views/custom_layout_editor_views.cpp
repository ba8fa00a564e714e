#include "layouts/views/custom_layout_editor_views.h"

#include <limits>

#include <QAccessible>
#include <QWindow>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "platform/qt/accessible_tree.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/panel_painters.h"
#include "platform/qt/display_list_painter.h"
#include "platform/qt/panel_accessibility.h"
#include "platform/qt/text_field_widget.h"
#include "platform/qt/key_mapping.h"
#include "platform/qt/large_image.h"
#include "platform/qt/symbols.h"
#include "platform/qt/view_style.h"
#include "settings/localization.h"

namespace qv::layouts_views {

namespace {

// The editor keeps the dark look in either scheme.
QColor color(PaletteRole role) { return qt::paletteQColor(role, kDarkScheme); }
const QColor kAccent = color(PaletteRole::systemAccent);
const QColor kRed = color(PaletteRole::systemRed);
const QColor kYellow = color(PaletteRole::systemYellow);
const QColor kOrange = color(PaletteRole::systemOrange);
// The full-screen material under the canvas: the desktop shows through, darkened and flattened.
const QColor kMaterial = color(PaletteRole::editorBackdrop);

QColor white(double a) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(a)); }
QColor black(double a) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(a)); }
QColor withAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    const double clamped = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    path.addRoundedRect(r, clamped, clamped);
    return path;
}

// Canvas rectangles (origin bottom-left) in the painter's top-left space of a canvas `height` high.
struct Flip {
    double height;
    QRectF rect(const Rect& r) const {
        const Rect f = flippedWithin(r, height);
        return QRectF(f.minX(), f.minY(), f.width(), f.height());
    }
    QPointF point(Point p) const {
        const Point f = flippedWithin(p, height);
        return QPointF(f.x, f.y);
    }
};

std::string warningTip() {
    return localized("editor.smallSlotWarning",
                     "This slot is narrower or lower than a tenth of the screen; few windows fit it.");
}

// The warning icon's square of a slot, in canvas points.
Rect warningSquare(const Rect& slot) {
    const Rect r = slot.insetBy(SlotCanvas::kSlotInset, SlotCanvas::kSlotInset);
    const Rect s = r.isNull() ? slot : r;
    return Rect(s.maxX() - 20 - 6, s.maxY() - 20 - 6, 20, 20);
}

// A label on its dark pill (top-left painter space).
void drawPillText(QPainter& p, const QRectF& textBox, const QRectF& pill, const QString& text, const QFont& font,
                  double radius, const QColor& color) {
    p.fillPath(rounded(pill, radius), black(0.55));
    p.setFont(font);
    p.setPen(color);
    p.drawText(textBox, Qt::AlignCenter, text);
}

// What the canvas shows under its slots, the same for a size: the gradient, the grid and the rulers. What
// lies wholly outside `within` (the painter's top-left space), which the painter is clipped to, is left out.
void paintCanvasBackdrop(QPainter& p, const SlotCanvas& canvas, const QPaintDevice* device, const QRectF& within) {
    const Rect b = canvas.bounds();
    const Flip f{b.maxY()};
    const bool sized = b.width() > 0 && b.height() > 0;
    p.setRenderHint(QPainter::Antialiasing);

    // Background gradient, darker towards the bottom right.
    {
        QLinearGradient g(f.point({b.minX(), b.maxY()}), f.point({b.maxX(), b.minY()}));
        g.setColorAt(0, black(0.1));
        g.setColorAt(1, black(0.28));
        p.fillRect(f.rect(b), g);
    }
    if (sized) {
        // Grid: 99 fine lines each way, then every tenth, then the border. A line across that stays clear
        // of `within` (its width and smoothing are under two points) changes none of its pixels, and a line
        // down is drawn only as far as two points past it: the stroker's work grows with a line's length,
        // and the backdrop is drawn in many short bands.
        QPainterPath fine, coarse;
        const double downFrom = std::max(f.point({b.minX(), b.maxY()}).y(), within.top() - 2);
        const double downTo = std::min(f.point({b.minX(), b.minY()}).y(), within.bottom() + 2);
        for (int i = 1; i < 100; ++i) {
            const double x = b.minX() + b.width() * i / 100, y = b.minY() + b.height() * i / 100;
            QPainterPath& path = i % 10 == 0 ? coarse : fine;
            if (downFrom < downTo) {
                path.moveTo(QPointF(f.point({x, b.minY()}).x(), downTo));
                path.lineTo(QPointF(f.point({x, b.maxY()}).x(), downFrom));
            }
            const QPointF across = f.point({b.minX(), y});
            if (across.y() < within.top() - 2 || across.y() > within.bottom() + 2) continue;
            path.moveTo(across);
            path.lineTo(f.point({b.maxX(), y}));
        }
        p.strokePath(fine, QPen(white(0.035), 0.5));
        p.strokePath(coarse, QPen(white(0.12), 0.75));
        p.strokePath(
            [&] {
                QPainterPath r;
                r.addRect(f.rect(b));
                return r;
            }(),
            QPen(white(0.22), 1.0));

        // Rulers along the top and the left edge.
        QPainterPath ticks;
        for (int i = 0; i <= 10; ++i) {
            const double len = i % 5 == 0 ? 8 : 4;
            const double x = b.minX() + b.width() * i / 10;
            ticks.moveTo(f.point({x, b.maxY()}));
            ticks.lineTo(f.point({x, b.maxY() - len}));
            const double y = b.maxY() - b.height() * i / 10;
            ticks.moveTo(f.point({b.minX(), y}));
            ticks.lineTo(f.point({b.minX() + len, y}));
        }
        p.strokePath(ticks, QPen(white(0.55), 1.0));
        // The labels where the canvas laid them out, on their pills.
        const auto font = [device](const TextFont& t) { return qt::textFont(device, t.size, t.weight); };
        for (const SlotCanvas::Label& label : canvas.rulerLabels())
            if (f.rect(label.pill).adjusted(-1, -1, 1, 1).intersects(within))
                drawPillText(p, f.rect(label.box), f.rect(label.pill), QString::fromStdString(label.text),
                             font(SlotCanvas::kRulerFont), 4, white(0.85));
    }
}

// The material and the backdrop drawn once per size, scale and device pixels per widget pixel (`ratio`)
// into `cache`, at the device's pixels, in bands of device rows: the grid's hundreds of hairlines are one
// blend each, which Qt's raster engine would hand to its thread pool and wait for, band or no band, were
// more rows drawn at once.
void keepCanvasBackdrop(const SlotCanvas& canvas, const QPaintDevice* paintDevice, double scale, double ratio,
                        QSize pixels, QImage& cache, std::array<double, 6>& cacheKey) {
    const Rect b = canvas.bounds();
    const std::array<double, 6> key{b.minX(), b.minY(), b.width(), b.height(), scale, ratio};
    const QSize devicePixels(int(std::ceil(pixels.width() * ratio)), int(std::ceil(pixels.height() * ratio)));
    if (cache.size() == devicePixels && cacheKey == key) return;
    cacheKey = key;
    cache = qt::makeLargeImage(devicePixels, QImage::Format_ARGB32_Premultiplied);
    // The material is set, not blended, over each band: only where it leaves a part of a pixel (at a ratio
    // of a fraction) is there anything to clear first.
    if (QSizeF(devicePixels) != QSizeF(pixels) * ratio) cache.fill(Qt::transparent);
    cache.setDevicePixelRatio(ratio);
    {
        QPainter q(&cache);
        constexpr int kBand = 16;
        for (int y = 0; y < devicePixels.height(); y += kBand) {
            q.resetTransform();
            q.setClipRect(QRectF(0, y / ratio, devicePixels.width() / ratio, kBand / ratio));
            q.setCompositionMode(QPainter::CompositionMode_Source);
            q.fillRect(QRectF(0, 0, pixels.width(), pixels.height()), kMaterial);
            q.setCompositionMode(QPainter::CompositionMode_SourceOver);
            q.scale(scale, scale);
            paintCanvasBackdrop(
                q, canvas, paintDevice,
                QRectF(0, y / ratio / scale, devicePixels.width() / ratio / scale, kBand / ratio / scale));
        }
    }
    // Copied pixel for pixel, never scaled.
    cache.setDevicePixelRatio(1);
}

// The device's pixels per widget pixel of a painter that draws at the device's pixels through a scale and
// a move alone (the screen's ratio, or a rendering's scale into an image); none for any other.
std::optional<double> devicePixelRatioOf(const QPainter& p) {
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m11() != device.m22()) return std::nullopt;
    return device.m11();
}

// The device pixels that cover `widget` (widget pixels) at `ratio`, within `image`.
QRect devicePart(const QRect& widget, double ratio, const QImage& image) {
    return QRectF(QPointF(widget.topLeft()) * ratio, QSizeF(widget.size()) * ratio)
        .toAlignedRect()
        .intersected(image.rect());
}

// Copies the part of `image` (at the device's pixels, its origin on the widget's) under `repaint` onto the
// painter, one image pixel on each device pixel, blending over what is there.
void paintDevicePart(QPainter& p, double ratio, const QImage& image, const QRect& repaint) {
    const QRect part = devicePart(repaint, ratio, image);
    if (part.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // In the device's pixels: the painter's transform without its scale.
    p.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    p.drawImage(part.topLeft(), image, part);
    p.restore();
}

// The backdrop of the canvas under `repaint` (widget pixels) from the image kept for it; drawn directly
// where the painter is turned or sheared.
void paintCachedCanvasBackdrop(QPainter& p, const SlotCanvas& canvas, const QPaintDevice* paintDevice, double scale,
                               QSize pixels, const QRect& repaint, QImage& cache, std::array<double, 6>& cacheKey) {
    const std::optional<double> ratio = devicePixelRatioOf(p);
    if (!ratio) {
        p.fillRect(QRectF(0, 0, pixels.width(), pixels.height()), kMaterial);
        p.save();
        p.scale(scale, scale);
        paintCanvasBackdrop(p, canvas, paintDevice, QRectF(0, 0, pixels.width() / scale, pixels.height() / scale));
        p.restore();
        return;
    }
    keepCanvasBackdrop(canvas, paintDevice, scale, *ratio, pixels, cache, cacheKey);
    paintDevicePart(p, *ratio, cache, repaint.intersected(QRect(QPoint(0, 0), pixels)));
}

// Everything a slot draws (its shadow below, its glow, its handles), in the painter's top-left space.
QRectF slotReach(const Flip& f, const Rect& slot) { return f.rect(slot).adjusted(-11, -11, 11, 17); }

// A small drawing centred on `centre` (its shape given around the origin), from an image kept for its look:
// the badges, handles and warnings are round shapes whose every edge row would be a blend of its own.
void paintKeptAround(QPainter& p, QPointF centre, double reach, const qt::LayerKey& key,
                     const std::function<void(QPainter&)>& draw) {
    p.save();
    p.translate(centre);
    qt::paintCachedLayer(p, QRectF(-reach, -reach, reach * 2, reach * 2), key, draw);
    p.restore();
}

// A slot's shadow, body, border and glow.
void paintSlotBody(QPainter& p, const Rect& rect, const Flip& f, bool isSelected, bool flashing) {
    const Rect inset = rect.insetBy(SlotCanvas::kSlotInset, SlotCanvas::kSlotInset);
    const QRectF r = f.rect(inset.isNull() ? rect : inset);
    // Drop shadow, 4 down, blurred by stacking. Shapes this large come from cached parts, and what
    // cannot is drawn in bands: the raster engine would hand each to its thread pool otherwise.
    for (int k = 3; k >= 1; --k)
        qt::fillRoundedRect(p, r.translated(0, 4 + k).adjusted(-k * 2, -k * 2, k * 2, k * 2), 10 + k * 2, black(0.06));
    qt::fillRoundedRect(p, r.translated(0, 4), 10, black(0.22));
    // Body: the gradient within the rounded shape, and a light line along its top.
    QLinearGradient g(f.point({rect.minX(), rect.maxY()}), f.point({rect.maxX(), rect.minY()}));
    if (flashing) {
        g.setColorAt(0, withAlpha(kRed, 0.35));
        g.setColorAt(1, withAlpha(kRed, 0.18));
    } else if (isSelected) {
        g.setColorAt(0, withAlpha(kAccent, 0.32));
        g.setColorAt(1, withAlpha(kAccent, 0.16));
    } else {
        g.setColorAt(0, white(0.22));
        g.setColorAt(1, white(0.08));
    }
    const QPainterPath shape = rounded(r, 10);
    QPainterPath top;
    top.addRect(QRectF(r.left(), r.top(), r.width(), 2));
    qt::paintInDeviceBands(p, r, [&] { p.fillPath(shape, g); });
    p.fillPath(shape.intersected(top), white(0.1));
    // Border and glow: lines centred on the edge, that is inside a box half a line wider.
    const QPen border = flashing ? QPen(kRed, 2.8) : isSelected ? QPen(kAccent, 2.3) : QPen(white(0.55), 1.6);
    const double w = border.widthF();
    qt::strokeRoundedRect(p, r.adjusted(-w / 2, -w / 2, w / 2, w / 2), 10 + w / 2, w, border.color());
    if (isSelected && !flashing)
        qt::strokeRoundedRect(p, r.adjusted(-3.5, -3.5, 3.5, 3.5), 13.5, 1.0, withAlpha(kAccent, 0.35));
}

// The square a slot's number badge is drawn in, and the box of its warning's mark (top-left space).
QRectF badgeBox(const Flip& f, const SlotCanvas& canvas, size_t index) {
    const QPointF c = f.point(canvas.badgeCenter(index));
    return QRectF(c.x() - 14, c.y() - 14, 28, 28);
}
QRectF warningMarkBox(const Flip& f, const Rect& slot) { return f.rect(warningSquare(slot)).translated(0, 1); }
// What the slot being drawn reaches.
QRectF pendingReach(const Flip& f, const Rect& pending) { return f.rect(pending).adjusted(-3, -3, 3, 3); }

// The canvas's texts that nothing drawn after them reaches. Qt smooths a glyph's edge against the pixel it
// lands on, in linear light where that pixel is opaque: drawn onto the device after the rest of the canvas
// has been blended there as one picture, such a text looks as it does drawn in its turn.
struct TopTexts {
    bool info = false;
    std::vector<bool> badge, warning;  // a slot's number, its warning's mark
};

TopTexts textsOnTop(const SlotCanvas& canvas) {
    const Flip f{canvas.bounds().maxY()};
    const auto& slots = canvas.slots();
    const auto selected = canvas.validSelection();
    const auto pending = canvas.pendingRect();
    // Nothing of the slots from `first` on, nor of the slot being drawn, over `box` (its glyphs' smoothing
    // a pixel beyond).
    const auto clearFrom = [&](QRectF box, size_t first) {
        box.adjust(-1, -1, 1, 1);
        for (size_t j = first; j < slots.size(); ++j)
            if (slotReach(f, slots[j]).intersects(box)) return false;
        return !(pending && pendingReach(f, *pending).intersects(box));
    };
    TopTexts top;
    if (const auto info = canvas.infoLabel()) top.info = clearFrom(f.rect(info->box), 0);
    for (size_t i = 0; i < slots.size(); ++i) {
        const QRectF badge = badgeBox(f, canvas, i).adjusted(-1, -1, 1, 1);
        bool badgeOnTop = clearFrom(badge, i + 1);
        // The slot's own handles and warning come after its number: a handle's disc is 8 across its point.
        if (selected && *selected == i)
            for (const auto& [handle, point] : SlotCanvas::handlePoints(slots[i])) {
                const QPointF c = f.point(point);
                if (QRectF(c.x() - 9, c.y() - 9, 18, 18).intersects(badge)) badgeOnTop = false;
            }
        if (canvas.isWarned(slots[i]) && f.rect(warningSquare(slots[i])).adjusted(-3, -3, 3, 3).intersects(badge))
            badgeOnTop = false;
        top.badge.push_back(badgeOnTop);
        top.warning.push_back(canvas.isWarned(slots[i]) && clearFrom(warningMarkBox(f, slots[i]), i + 1));
    }
    return top;
}

// Which of the canvas's drawings paintCanvas draws: all of them, all but the texts on top, or those alone.
enum class CanvasPass { whole, underTopTexts, topTexts };

// The canvas over its backdrop: the info label, the slots with their badges, handles and warnings. Only
// what reaches into `repaint` (the painter's top-left space) is drawn.
void paintCanvas(QPainter& p, const SlotCanvas& canvas, const QPaintDevice* device, const QRectF& repaint,
                 CanvasPass pass = CanvasPass::whole) {
    const Rect b = canvas.bounds();
    const Flip f{b.maxY()};
    const bool sized = b.width() > 0 && b.height() > 0;
    const TopTexts top = pass == CanvasPass::whole ? TopTexts{} : textsOnTop(canvas);
    // Whether a text is drawn in this pass, and whether the rest is.
    const auto drawsText = [pass](bool onTop) {
        return pass == CanvasPass::whole || (pass == CanvasPass::topTexts) == onTop;
    };
    const bool drawsShapes = pass != CanvasPass::topTexts;
    p.setRenderHint(QPainter::Antialiasing);
    if (sized) {
        if (const auto info = canvas.infoLabel()) {
            if (drawsShapes) p.fillPath(rounded(f.rect(info->pill), 6), black(0.55));
            if (drawsText(top.info)) {
                p.setFont(qt::textFont(device, SlotCanvas::kInfoFont.size, SlotCanvas::kInfoFont.weight));
                p.setPen(Qt::white);
                p.drawText(f.rect(info->box), Qt::AlignCenter, QString::fromStdString(info->text));
            }
        }
    }

    // Slots in list order, later ones over earlier ones.
    const auto& slots = canvas.slots();
    const auto selected = canvas.validSelection();
    for (size_t i = 0; i < slots.size(); ++i) {
        const Rect& rect = slots[i];
        if (!slotReach(f, rect).intersects(repaint)) continue;
        const bool isSelected = selected && *selected == i;
        const bool flashing = canvas.collisionFlashIndices().count(static_cast<int64_t>(i)) > 0;
        const bool warned = canvas.isWarned(rect);
        const QPointF c = f.point(canvas.badgeCenter(i));
        if (drawsShapes) {
            // The slot's shadow, body, border and glow from one image kept for its size and look, drawn
            // around its top-left corner: a slot dragged is copied, not drawn again. What it copies is four
            // translucent shadows and a gradient over the slot's whole area.
            const QRectF whole = f.rect(rect);
            p.save();
            p.translate(whole.topLeft());
            qt::LayerKey look("editorSlot");
            look << whole.width() << whole.height() << isSelected << flashing;
            qt::paintCachedLayer(p, slotReach(f, rect).translated(-whole.topLeft()), look, [&](QPainter& q) {
                paintSlotBody(q, rect.offsetBy(-rect.minX(), -rect.minY()), Flip{rect.height()}, isSelected, flashing);
            });
            p.restore();
            // Number badge.
            paintKeptAround(p, c, 16, qt::LayerKey("editorBadge") << isSelected, [&](QPainter& q) {
                q.setPen(QPen(white(0.4), 1.0));
                q.setBrush(isSelected ? kAccent : black(0.65));
                q.drawEllipse(QRectF(-14, -14, 28, 28));
            });
        }
        // Its number is set on the device, smoothed against the colours it ends up on.
        if (drawsText(top.badge.empty() ? false : top.badge[i])) {
            p.setFont(qt::textFont(device, 14, 700));
            p.setPen(Qt::white);
            p.drawText(badgeBox(f, canvas, i), Qt::AlignCenter, QString::number(i + 1));
        }
        // Handles.
        if (isSelected && drawsShapes) {
            for (const auto& [handle, point] : SlotCanvas::handlePoints(rect)) {
                paintKeptAround(p, f.point(point), 10, qt::LayerKey("editorHandle"), [&](QPainter& q) {
                    const QRectF square(-6, -6, 12, 12);
                    q.setPen(Qt::NoPen);
                    q.setBrush(kAccent);
                    q.drawEllipse(square.adjusted(-2, -2, 2, 2));
                    q.setBrush(Qt::white);
                    q.setPen(QPen(kAccent, 1.5));
                    q.drawEllipse(square);
                });
            }
        }
        // Warning for slots too small to hold a window well.
        if (warned) {
            const QRectF square = f.rect(warningSquare(rect));
            if (drawsShapes)
                paintKeptAround(
                    p, square.center(), 13, qt::LayerKey("editorWarning") << square.size().width(), [&](QPainter& q) {
                        const QRectF s(-square.width() / 2, -square.height() / 2, square.width(), square.height());
                        q.setPen(Qt::NoPen);
                        q.setBrush(black(0.55));
                        q.drawEllipse(s.adjusted(-2, -2, 2, 2));
                        const QRectF t = s.adjusted(2, 2, -2, -2);
                        QPainterPath triangle;
                        triangle.moveTo(t.center().x(), t.top());
                        triangle.lineTo(t.right(), t.bottom() - 1);
                        triangle.lineTo(t.left(), t.bottom() - 1);
                        triangle.closeSubpath();
                        q.fillPath(triangle, kYellow);
                        q.strokePath(triangle, QPen(kOrange, 1.0));
                    });
            if (drawsText(top.warning.empty() ? false : top.warning[i])) {
                p.setFont(qt::textFont(device, 13, 900));
                p.setPen(Qt::black);
                p.drawText(warningMarkBox(f, rect), Qt::AlignCenter, QStringLiteral("!"));
            }
        }
    }

    // The slot being drawn.
    if (const auto pending = canvas.pendingRect(); pending && drawsShapes) {
        const Rect inset = pending->insetBy(SlotCanvas::kSlotInset, SlotCanvas::kSlotInset);
        const QRectF r = f.rect(inset.isNull() ? *pending : inset);
        const QPainterPath path = rounded(r, 10);
        p.fillPath(path, withAlpha(kAccent, 0.18));
        QPen dashed(kAccent, 2.25);
        dashed.setDashPattern({6 / 2.25, 4 / 2.25});
        p.strokePath(path, dashed);
    }
}

// An icon-only toolbar button: the symbol drawn in the label colour, dimmed when disabled.
class IconButton final : public QPushButton {
public:
    IconButton(const char* symbol, const QString& name, const QString& help, QWidget* parent)
        : QPushButton(parent), symbol_(symbol) {
        setAccessibleName(name);
        setToolTip(help);
        setScale(1.0);
        setFlat(true);
        // Tab reaches it in the editor's own order (CustomLayoutEditorView::tabFromToolbar); taking no focus of
        // its own, it is not given the keyboard as the window opens, which is the canvas's.
        setFocusPolicy(Qt::NoFocus);
    }

    void setScale(double scale) {
        scale_ = scale;
        setFixedSize(QSizeF(30 * scale, 26 * scale).toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) p.fillPath(rounded(QRectF(rect()), 6 * scale_), white(0.15));
        qt::drawSymbol(p, QRectF(rect()), symbol_, isEnabled() ? white(0.9) : white(0.3), 16 * scale_);
    }

private:
    const char* symbol_;
    double scale_ = 1.0;
};

// The toolbar's rounded frosted background with its thin border.
class ToolbarBackground final : public QWidget {
public:
    explicit ToolbarBackground(QWidget* parent) : QWidget(parent) { setAccessibleName(QStringLiteral("Toolbar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // From an image kept for its size: its rounded rim would otherwise be a blend of a hundred rows
        // and more at twice the points, which Qt hands to its thread pool.
        qt::paintCachedLayer(p, QRectF(rect()), qt::LayerKey("editorToolbar") << QRectF(rect()), [this](QPainter& q) {
            const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            q.fillPath(rounded(r, CustomLayoutEditorWindow::kToolbarCornerRadius), color(PaletteRole::editorToolbar));
            q.strokePath(rounded(r, CustomLayoutEditorWindow::kToolbarCornerRadius), QPen(white(0.18), 1.0));
        });
    }
};

Event keyEventFrom(const QKeyEvent& e) {
    Event event;
    event.type = EventType::keyDown;
    event.keyCode = qt::keyCodeForKeyEvent(e).value_or(0xFFFF);
    event.flags = qt::eventFlagsForModifiers(e.modifiers());
    event.charactersIgnoringModifiers = qt::charactersIgnoringModifiers(e, event.keyCode);
    return event;
}

// A toolbar button with a title: as wide as the editor's layout made it, its title set in the layout's font.
class TitledButton final : public QPushButton {
public:
    TitledButton(bool prominent, QWidget* parent) : QPushButton(parent), prominent_(prominent) {
        setFocusPolicy(Qt::NoFocus);  // as an icon button's
    }
    void setScale(double scale) {
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale_, scale_);
        const QRectF r(0, 0, width() / scale_, height() / scale_);
        // The shape from an image kept for its size and state; the title is set on the device.
        qt::paintCachedLayer(p, r, qt::LayerKey("editorButton") << r << prominent_ << isDown(), [&](QPainter& q) {
            const QPainterPath shape = rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 6);
            if (prominent_) {
                q.fillPath(shape, isDown() ? QColor(0, 110, 230) : kAccent);
            } else {
                q.fillPath(shape, white(isDown() ? 0.22 : 0.12));
                q.strokePath(shape, QPen(white(0.16), EditorLayout::kButtonBorder));
            }
        });
        const TextFont& font = prominent_ ? EditorLayout::kSaveButtonFont : EditorLayout::kButtonFont;
        p.setFont(qt::textFont(this, font.size, font.weight));
        p.setPen(isEnabled() ? Qt::white : white(0.3));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool prominent_;
    double scale_ = 1.0;
};

// Lines of text where a layout placed them (points, relative to the widget), in one font and colour. The
// label's own text is the whole text, which is what a screen reader reads.
class PlacedLines final : public QLabel {
public:
    explicit PlacedLines(QWidget* parent) : QLabel(parent) {}
    void setLines(std::vector<EditorText> lines, const TextFont& font, double scale) {
        lines_ = std::move(lines);
        font_ = font;
        scale_ = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.scale(scale_, scale_);
        p.setFont(qt::textFont(this, font_.size, font_.weight));
        p.setPen(color(PaletteRole::materialSecondaryLabel));
        for (const EditorText& line : lines_)
            p.drawText(QRectF(line.frame.minX(), line.frame.minY(), line.frame.width(), line.frame.height()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(line.text));
    }

private:
    std::vector<EditorText> lines_;
    TextFont font_;
    double scale_ = 1.0;
};

}  // namespace

// -------------------------------------------------------------------------------------- text field

void keepsWholeText(QLineEdit& field) {
    // A line field stops taking text at 32,767 characters unless told otherwise, and cuts a longer text
    // it is given without a word. A name is kept as the user typed or pasted it, however long.
    field.setMaxLength(std::numeric_limits<int>::max());
}

FocusingTextField::FocusingTextField(QWidget* parent) : QLineEdit(parent) { keepsWholeText(*this); }

void FocusingTextField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (didFocusOnce_) return;
    didFocusOnce_ = true;
    // After the window has settled; nothing when the field has left it meanwhile.
    QPointer<FocusingTextField> self = this;
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || !self->window()) return;
        self->setFocus(Qt::OtherFocusReason);
        self->selectAll();
    });
}

// ------------------------------------------------------------------------------------------ canvas

SlotCanvasView::SlotCanvasView(SlotCanvas& canvas, QWidget* parent) : QWidget(parent), canvas_(canvas) {
    // The slots, in slot order, are the canvas's controls: placed from canvas points (origin bottom-left)
    // into the view.
    accessibility_ = std::make_unique<qt::AccessibleNodeTree>(
        this, [this] { return canvasNodes(); }, QAccessible::Canvas,
        [this](const Rect& frame) {
            const double s = scale();
            return QRectF(frame.minX() * s, frame.minY() * s, frame.width() * s, frame.height() * s);
        });
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Slots"));
}

SlotCanvasView::~SlotCanvasView() = default;

// A slot as a screen reader meets it: named as its menu's header ("Slot N" in the interface language), its
// size and position as the value, pressed to select.
std::vector<AccessibleNode> SlotCanvasView::slotNodes() const {
    std::vector<AccessibleNode> nodes;
    const auto& slots = canvas_.slots();
    const std::optional<size_t> selected = canvas_.validSelection();
    const auto editor = editor_.lock();
    const bool toolbarHasKeyboard = editor && editor->toolbarHasKeyboard();
    for (size_t i = 0; i < slots.size(); ++i) {
        const Rect& r = slots[i];
        AccessibleNode n;
        n.role = "button";
        n.name = canvas_.slotName(static_cast<int64_t>(i));
        n.value = canvas_.infoText(r);
        n.selected = selected == i;
        // The selected slot has the keyboard while the name field does not (Tab moves it through the slots).
        n.focused = selected == i && !toolbarHasKeyboard;
        n.frame = flippedWithin(r, canvas_.bounds().maxY());
        n.key = "slot:" + n.name + "#" + std::to_string(slotSteps_);
        n.press = [&canvas = canvas_, i] { canvas.setSelectedIndex(static_cast<int64_t>(i)); };
        nodes.push_back(std::move(n));
    }
    return nodes;
}

// The slots, and over them the open slot menu, which has the keyboard while it is open: its highlighted item
// (the menu itself while none is) is the one told focused, heard as the arrows move, and the slot is heard
// taking the keyboard back as the menu closes. One tree for both, so a reader hears one place of the keyboard.
std::vector<AccessibleNode> SlotCanvasView::canvasNodes() {
    std::vector<AccessibleNode> nodes = slotNodes();
    const auto editor = editor_.lock();
    if (!editor || !editor->slotMenu().isOpen()) return nodes;
    for (AccessibleNode& n : nodes) n.focused = false;
    const size_t menu = nodes.size();
    editor->slotMenu().appendNodes(nodes, -1);
    if (menu == nodes.size()) return nodes;
    bool itemFocused = false;
    const QPointer<SlotCanvasView> self = this;
    for (size_t i = menu; i < nodes.size(); ++i) {
        itemFocused = itemFocused || nodes[i].focused;
        if (nodes[i].press)
            nodes[i].press = [press = nodes[i].press, self] {
                press();
                if (self) self->updateChanged();
            };
    }
    if (!itemFocused) nodes[menu].focused = true;
    return nodes;
}

double SlotCanvasView::scale() const {
    const double w = canvas_.bounds().width();
    return w > 0 && width() > 0 ? width() / w : 1.0;
}

Point SlotCanvasView::canvasPoint(QPointF widget) const {
    const double s = scale();
    return flippedWithin(Point{widget.x() / s, widget.y() / s}, canvas_.bounds().height());
}

void SlotCanvasView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const double s = scale();
    if (!paintComposite(p, event->region())) {
        // Rectangle by rectangle of what is repainted: clipped to one rectangle, the copy of the backdrop
        // and every fill stay plain ones (clipped to several, each would be blended span by span).
        for (const QRect& repaint : event->region()) {
            p.save();
            if (event->region().rectCount() > 1) p.setClipRect(repaint);
            paintCachedCanvasBackdrop(p, canvas_, this, s, size(), repaint, backdrop_, backdropKey_);
            p.scale(s, s);
            paintCanvas(p, canvas_, this,
                        QRectF(repaint.x() / s, repaint.y() / s, repaint.width() / s, repaint.height() / s));
            p.restore();
        }
    }
    p.scale(s, s);
    // The slot menu over everything of the canvas.
    if (auto editor = editor_.lock(); editor && editor->slotMenu().isOpen()) {
        DisplayList menu;
        editor->slotMenu().draw(menu, true, paletteColor(PaletteRole::systemAccent, kDarkScheme).toColor());
        qt::paintDisplayList(p, menu);
    }
}

bool SlotCanvasView::paintComposite(QPainter& p, const QRegion& region) {
    const std::optional<double> ratio = devicePixelRatioOf(p);
    if (!ratio || qt::layersPaintDirectly()) return false;
    const double s = scale();
    keepCanvasBackdrop(canvas_, this, s, *ratio, size(), backdrop_, backdropKey_);
    const auto area = [](const QRegion& r) {
        double sum = 0;
        for (const QRect& rect : r) sum += double(rect.width()) * rect.height();
        return sum;
    };
    // A large repaint (the window opening, growing or uncovered) blends the picture, made again first
    // where pieces changed. A small one of what changed (a slot dragged) draws its few pieces directly:
    // making the picture again there as well would cost one more pass over the same pixels; the picture
    // is made again when a large repaint needs it. A small one of what did not (a row of the slot menu)
    // blends the picture.
    const bool fresh = composite_.size() == backdrop_.size() && compositeKey_ == backdropKey_;
    std::vector<Piece> pieces = drawnPieces(false);
    QRegion stale = fresh ? changedArea(composed_, pieces, s * *ratio, composite_.rect()) : QRegion(backdrop_.rect());
    const double repainted = area(region) * *ratio * *ratio;
    if (repainted < area(QRegion(backdrop_.rect())) / 2 && area(stale) > repainted / 2) return false;
    if (!fresh) {
        composite_ = qt::makeLargeImage(backdrop_.size(), QImage::Format_ARGB32_Premultiplied);
        // The texts' point sizes are the widget's: the image has its resolution.
        composite_.setDotsPerMeterX(int(std::lround(logicalDpiX() / 0.0254)));
        composite_.setDotsPerMeterY(int(std::lround(logicalDpiY() / 0.0254)));
        compositeKey_ = backdropKey_;
    }
    composed_ = std::move(pieces);
    if (!stale.isEmpty()) {
        // Each stale rectangle as the widget would paint it: the backdrop copied, the pieces over it.
        const double k = s * *ratio;
        QPainter q(&composite_);
        for (const QRect& r : stale) {
            q.save();
            q.setClipRect(r);
            q.setCompositionMode(QPainter::CompositionMode_Source);
            q.drawImage(r.topLeft(), backdrop_, r);
            q.setCompositionMode(QPainter::CompositionMode_SourceOver);
            q.scale(k, k);
            paintCanvas(q, canvas_, this, QRectF(r.x() / k, r.y() / k, r.width() / k, r.height() / k),
                        CanvasPass::underTopTexts);
            q.restore();
        }
    }
    // Clipped to one rectangle at a time, the copy stays a plain one (clipped to several, it would be
    // blended span by span, and the spans handed to Qt's thread pool).
    for (const QRect& repaint : region) {
        p.save();
        if (region.rectCount() > 1) p.setClipRect(repaint);
        paintDevicePart(p, *ratio, composite_, repaint);
        p.restore();
    }
    // The texts on top, set on the device.
    const QRect bounds = region.boundingRect();
    p.save();
    p.scale(s, s);
    paintCanvas(p, canvas_, this, QRectF(bounds.x() / s, bounds.y() / s, bounds.width() / s, bounds.height() / s),
                CanvasPass::topTexts);
    p.restore();
    return true;
}

std::vector<SlotCanvasView::Piece> SlotCanvasView::drawnPieces(bool menu) const {
    std::vector<Piece> pieces;
    const Rect b = canvas_.bounds();
    const Flip f{b.maxY()};
    // A text that goes on top of the rest or under what came near it is a change of its piece.
    const TopTexts top = textsOnTop(canvas_);
    if (const auto info = canvas_.infoLabel())
        pieces.push_back({"info", f.rect(info->pill).adjusted(-1, -1, 1, 1),
                          (qt::LayerKey("info") << info->text << top.info).bytes()});
    const auto selected = canvas_.validSelection();
    for (size_t i = 0; i < canvas_.slots().size(); ++i) {
        const Rect& slot = canvas_.slots()[i];
        qt::LayerKey look("slot");
        look << QRectF(slot.minX(), slot.minY(), slot.width(), slot.height()) << (selected && *selected == i)
             << (canvas_.collisionFlashIndices().count(int64_t(i)) > 0) << canvas_.isWarned(slot) << bool(top.badge[i])
             << bool(top.warning[i]);
        pieces.push_back({"slot " + std::to_string(i), slotReach(f, slot), look.bytes()});
    }
    if (const auto pending = canvas_.pendingRect()) pieces.push_back({"pending", pendingReach(f, *pending), {}});
    auto editor = editor_.lock();
    if (!menu || !editor || !editor->slotMenu().isOpen()) return pieces;
    // The menu's levels lie in the panel's points, which are the canvas's from its top-left corner. A
    // level's shadow reaches two points beyond its frame; a row draws inside its own.
    const auto box = [](const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); };
    const std::vector<DrawnMenu::Level> levels = editor->slotMenu().levels();
    for (size_t l = 0; l < levels.size(); ++l) {
        pieces.push_back({"menu " + std::to_string(l), box(levels[l].frame).adjusted(-3, -3, 3, 3), {}});
        for (const DrawnMenu::Row& row : levels[l].rows) {
            std::string id = "menu row";
            for (const size_t index : row.path) id += " " + std::to_string(index);
            qt::LayerKey look("menuRow");
            look << row.title << row.highlighted << row.item->enabled << row.item->checked << row.item->separator
                 << !row.item->submenu.empty();
            pieces.push_back({std::move(id), box(row.frame), look.bytes()});
        }
    }
    return pieces;
}

QRegion SlotCanvasView::changedArea(const std::vector<Piece>& before, const std::vector<Piece>& after,
                                    double pixelsPerPoint, const QRect& bounds) {
    // Each piece that changed, from where it was to where it is now, as one rectangle: a slot dragged
    // is one clip rectangle, its label another, and every copy and fill under them stays a plain one.
    std::map<std::string, QRectF> changed;
    auto addChanged = [&changed](const std::vector<Piece>& from, const std::vector<Piece>& in) {
        for (const Piece& piece : from) {
            const auto same = std::find_if(in.begin(), in.end(), [&](const Piece& p) { return p.id == piece.id; });
            if (same == in.end() || !(*same == piece)) changed[piece.id] = changed[piece.id].united(piece.reach);
        }
    };
    addChanged(before, after);
    addChanged(after, before);
    QRegion area;
    const double k = pixelsPerPoint;
    for (const auto& [id, reach] : changed)
        area += QRectF(reach.x() * k, reach.y() * k, reach.width() * k, reach.height() * k)
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1)
                    .intersected(bounds);
    return area;
}

void SlotCanvasView::updateChanged() {
    std::vector<Piece> pieces = drawnPieces(true);
    const double s = scale();
    const std::array<double, 5> shape{canvas_.bounds().minX(), canvas_.bounds().minY(), canvas_.bounds().width(),
                                      canvas_.bounds().height(), s};
    // The size moves everything.
    lastDamage_ = shape != piecesShape_ ? QRegion(rect()) : changedArea(pieces_, pieces, s, rect());
    pieces_ = std::move(pieces);
    piecesShape_ = shape;
    if (!lastDamage_.isEmpty()) update(lastDamage_);
    // A slot the keyboard moved to is heard as the focus. While a new slot is being drawn the keyboard's place
    // is open: the press let the selected slot go, and the release selects the new slot (heard alone) or
    // leaves the keyboard on the canvas.
    if (canvas_.dragMode().kind == SlotCanvas::DragMode::Kind::drawing) return;
    noteChangesToTell();
    accessibility_->announceChanges();
}

void SlotCanvasView::noteChangesToTell() {
    const auto editor = editor_.lock();
    const EditorToolbar* toolbar = editor ? editor->toolbar() : nullptr;
    if (toolbar) {
        const std::string english =
            "N adds a slot · Arrows move the selected slot, Shift-arrows resize it · Tab goes "
            "through the slots";
        const std::string keys = toolbar->localize ? toolbar->localize("editor.keyboardHints", english) : english;
        const QString description = QString::fromStdString(toolbar->slotCountText() + ". " + keys);
        if (accessibleDescription() != description) setAccessibleDescription(description);
    }
    // A slot being moved or resized by the pointer is told where it ends, as the press lets go.
    if (canvas_.dragMode().kind != SlotCanvas::DragMode::Kind::none) return;
    slotSteps_ = canvas_.selectedSlotSteps();
    // The keyboard on the canvas itself, and the count changed under it (an undo, a redo): the canvas is told
    // again, with its count.
    const size_t count = canvas_.slots().size();
    if (!canvas_.validSelection() && countHeard_ && *countHeard_ != count && editor && !editor->toolbarHasKeyboard())
        accessibility_->keyboardArrivedUnheard();
    countHeard_ = count;
}

Point SlotCanvasView::panelPoint(QPointF widget) const {
    const double s = scale();
    return {widget.x() / s, widget.y() / s};
}

void SlotCanvasView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // While the slot menu is open the press is the menu's.
    // The menu asks the canvas to repaint what changed in it.
    if (auto editor = editor_.lock(); editor && editor->pressSlotMenu(panelPoint(event->position()))) return;
    // Pressing the canvas takes the keyboard back from the name field. A screen reader hears where the press
    // leaves it (the slot it selects or draws, else the canvas), not the window it passes through.
    if (QWidget* top = window(); top && top->focusWidget() != top) {
        qt::focusUnheard(*top, Qt::MouseFocusReason);
        if (top->hasFocus()) accessibility_->keyboardArrivedUnheard();
    }
    const Point p = canvasPoint(event->position());
    if (event->button() == Qt::RightButton) canvas_.rightMouseDown(p);
    else if (event->button() == Qt::LeftButton) canvas_.mouseDown(p);
}

void SlotCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (auto editor = editor_.lock(); editor && editor->moveOverSlotMenu(panelPoint(event->position()))) return;
    const Point p = canvasPoint(event->position());
    if (event->buttons() & Qt::LeftButton) canvas_.mouseDragged(p);
    else canvas_.mouseMoved(p);
}

void SlotCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) canvas_.mouseUp(canvasPoint(event->position()));
}

bool SlotCanvasView::event(QEvent* event) {
    // The keyboard back in the editor's window (an alert over it went): a screen reader hears the slot that
    // has it, after the window that took it back, which the toolkit tells first.
    if (event->type() == QEvent::WindowActivate) {
        const auto nodes = slotNodes();
        if (std::any_of(nodes.begin(), nodes.end(), [](const AccessibleNode& n) { return n.focused; })) {
            accessibility_->keyboardArrivedUnheard();
            QMetaObject::invokeMethod(
                this, [this] { accessibility_->announceChanges(); }, Qt::QueuedConnection);
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Point p = canvasPoint(help->pos());
        const auto& slots = canvas_.slots();
        for (const Rect& slot : slots) {
            if (!canvas_.isWarned(slot)) continue;
            if (warningSquare(slot).insetBy(-4, -4).contains(p)) {
                QToolTip::showText(help->globalPos(), QString::fromStdString(warningTip()), this);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// ------------------------------------------------------------------------------------------ editor

CustomLayoutEditorView::CustomLayoutEditorView(CustomLayoutEditorWindow& editor, QWidget* parent)
    : QWidget(parent), editor_(editor.weak_from_this()) {
    setAccessibleName(QString::fromStdString(editor.panel() ? editor.panel()->style().title : std::string()));
    SlotCanvas& canvasModel = *editor.canvas();
    canvas_ = new SlotCanvasView(canvasModel, this);
    QPointer<SlotCanvasView> canvasView = canvas_;
    canvasModel.onNeedsDisplay = [canvasView] {
        if (canvasView) canvasView->updateChanged();
    };
    canvas_->setEditor(editor_);

    toolbar_ = new ToolbarBackground(this);
    EditorToolbar& model_ = *editor.toolbar();
    // A plain field: the canvas, not the name, holds the keyboard when the editor opens.
    name_ = new qt::TextFieldWidget(toolbar_);
    name_->setAccessibleName(QStringLiteral("Layout name"));
    name_->setText(model_.name);
    name_->installEventFilter(this);
    count_ = new PlacedLines(toolbar_);
    undo_ = new IconButton("arrow.uturn.backward", QStringLiteral("Undo"), QString::fromStdString(model_.undoHelp()),
                           toolbar_);
    redo_ = new IconButton("arrow.uturn.forward", QStringLiteral("Redo"), QString::fromStdString(model_.redoHelp()),
                           toolbar_);
    clear_ = new TitledButton(false, toolbar_);
    cancel_ = new TitledButton(false, toolbar_);
    save_ = new TitledButton(true, toolbar_);
    // Each action goes back to the editor; the editor may close (and this view go) inside it.
    auto call = [this](std::function<void()> EditorToolbar::*member) {
        return [this, member] {
            EditorToolbar* model = toolbarModel();
            if (model && model->*member) (model->*member)();
        };
    };
    connect(undo_, &QPushButton::clicked, this, call(&EditorToolbar::onUndo));
    connect(redo_, &QPushButton::clicked, this, call(&EditorToolbar::onRedo));
    connect(clear_, &QPushButton::clicked, this, call(&EditorToolbar::onClear));
    connect(cancel_, &QPushButton::clicked, this, call(&EditorToolbar::onCancel));
    connect(save_, &QPushButton::clicked, this, call(&EditorToolbar::onSave));

    nameCoordinator_.onTextChanged = [this](const std::string& text) {
        if (EditorToolbar* model = toolbarModel()) model->setName(text);
    };
    name_->onTextChanged = [this](const std::string& text) { nameCoordinator_.textDidChange(text); };

    // The keyboard's order: the slots, then the name field and the toolbar's buttons that can act, then the
    // slots again.
    for (QWidget* control : std::initializer_list<QWidget*>{undo_, redo_, clear_, cancel_, save_})
        control->installEventFilter(this);
    QPointer<CustomLayoutEditorView> self = this;
    editor.onKeyboardLeavesCanvas = [self](int direction) {
        if (!self) return;
        if (direction > 0) self->name_->setFocus(Qt::TabFocusReason);
        else if (QWidget* last = self->lastToolbarControl()) last->setFocus(Qt::BacktabFocusReason);
    };

    hints_ = new PlacedLines(this);
    // The hints lie over the canvas: presses go through them to the slots below.
    hints_->setAttribute(Qt::WA_TransparentForMouseEvents);

    refreshToolbar();
}

CustomLayoutEditorView::~CustomLayoutEditorView() {
    auto editor = editor_.lock();
    if (SlotCanvas* model = editor ? editor->canvas() : nullptr) {
        model->onNeedsDisplay = nullptr;
    }
}

EditorToolbar* CustomLayoutEditorView::toolbarModel() const {
    auto editor = editor_.lock();
    return editor ? editor->toolbar() : nullptr;
}

void CustomLayoutEditorView::refreshToolbar() {
    const EditorToolbar* model = toolbarModel();
    if (!model) return;
    // Every title is read again, so a change of the interface language shows at once.
    undo_->setEnabled(model->canUndo());
    undo_->setToolTip(QString::fromStdString(model->undoHelp()));
    redo_->setEnabled(model->canRedo());
    redo_->setToolTip(QString::fromStdString(model->redoHelp()));
    clear_->setEnabled(model->canClear());
    place();
}

void CustomLayoutEditorView::place() {
    auto editor = editor_.lock();
    if (!editor) return;
    const SlotCanvas* model = editor->canvas();
    const double s = model && model->bounds().width() > 0 && width() > 0 ? width() / model->bounds().width() : 1.0;
    canvas_->setGeometry(rect());
    // Everything where the editor's layout put it, scaled to the view; a text's box is never rounded smaller.
    const EditorLayout l = editor->layout();
    const auto scaled = [s](const Rect& r, Point origin = {}) {
        return QRectF((r.minX() - origin.x) * s, (r.minY() - origin.y) * s, r.width() * s, r.height() * s)
            .toAlignedRect();
    };
    toolbar_->setGeometry(scaled(l.toolbar));
    const Point t = l.toolbar.origin;
    name_->setGeometry(scaled(l.name, t));
    if (s != appliedScale_) {
        appliedScale_ = s;
        name_->setLook(EditorLayout::kNameFont.size * s, s);
        // The fonts the texts are painted in at this scale, for what asks a widget for its font.
        const auto font = [s](QWidget* w, const TextFont& f) { w->setFont(qt::textFont(w, f.size * s, f.weight)); };
        font(count_, EditorLayout::kCountFont);
        font(hints_, EditorLayout::kHintFont);
        font(clear_, EditorLayout::kButtonFont);
        font(cancel_, EditorLayout::kButtonFont);
        font(save_, EditorLayout::kSaveButtonFont);
    }
    name_->setPlaceholder(l.placeholder.text);
    name_->setProperty(qt::kTruncatedProperty, l.placeholder.truncated);
    // A screen reader hears a text whole, however the toolbar shows it, and in the interface language like
    // every text it reads.
    const EditorToolbar* toolbar = toolbarModel();
    if (toolbar) {
        const std::pair<QWidget*, const char*> names[] = {
            {canvas_, "Slots"}, {toolbar_, "Toolbar"}, {name_, "Layout name"}, {undo_, "Undo"}, {redo_, "Redo"}};
        for (const auto& [widget, english] : names)
            widget->setAccessibleName(QString::fromStdString(toolbar->text(english)));
    }
    count_->setGeometry(scaled(l.count.frame, t));
    count_->setText(QString::fromStdString(l.count.text));
    count_->setAccessibleName(QString::fromStdString(toolbar ? toolbar->slotCountText() : l.count.text));
    static_cast<PlacedLines*>(count_)->setLines(
        {EditorText{l.count.text, Rect(0, 0, l.count.frame.width(), l.count.frame.height()), false}},
        EditorLayout::kCountFont, s);
    count_->setProperty(qt::kTruncatedProperty, l.count.truncated);
    undo_->setGeometry(scaled(l.undo, t));
    redo_->setGeometry(scaled(l.redo, t));
    for (QPushButton* b : {undo_, redo_}) static_cast<IconButton*>(b)->setScale(s);
    const std::tuple<QPushButton*, const EditorText*, std::string> buttons[] = {
        {clear_, &l.clear, toolbar ? toolbar->text("Clear All") : l.clear.text},
        {cancel_, &l.cancel, toolbar ? toolbar->text("Cancel") : l.cancel.text},
        {save_, &l.save, toolbar ? toolbar->saveTitle() : l.save.text}};
    for (const auto& [button, laid, title] : buttons) {
        button->setText(QString::fromStdString(laid->text));
        button->setAccessibleName(QString::fromStdString(title));
        button->setProperty(qt::kTruncatedProperty, laid->truncated);
        button->setGeometry(scaled(laid->frame, t));
        static_cast<TitledButton*>(button)->setScale(s);
    }
    // The hints in one block from the first line's corner.
    Rect block = l.hints.empty() ? Rect() : l.hints.front().frame;
    for (const EditorText& line : l.hints) block = block.unionWith(line.frame);
    std::vector<EditorText> lines = l.hints;
    for (EditorText& line : lines) line.frame = line.frame.offsetBy(-block.minX(), -block.minY());
    hints_->setText(QString::fromStdString(editor->hintText()));
    hints_->setGeometry(scaled(block));
    static_cast<PlacedLines*>(hints_)->setLines(std::move(lines), EditorLayout::kHintFont, s);
    hints_->raise();
}

void CustomLayoutEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CustomLayoutEditorView::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CustomLayoutEditorView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CustomLayoutEditorView::paintEvent(QPaintEvent*) {
    // The full-screen material is the canvas's, which covers the view: drawn with its grid in one image.
    if (canvas_ && canvas_->geometry() == rect()) return;
    QPainter p(this);
    p.fillRect(rect(), kMaterial);
}

std::vector<QWidget*> CustomLayoutEditorView::toolbarControls() const {
    std::vector<QWidget*> out;
    for (QWidget* w : std::initializer_list<QWidget*>{name_, undo_, redo_, clear_, cancel_, save_})
        if (w && w->isVisible() && w->isEnabled()) out.push_back(w);
    return out;
}

QWidget* CustomLayoutEditorView::lastToolbarControl() const {
    const std::vector<QWidget*> controls = toolbarControls();
    return controls.empty() ? nullptr : controls.back();
}

void CustomLayoutEditorView::tabFromToolbar(QWidget* from, bool back) {
    auto editor = editor_.lock();
    if (!editor) return;
    const Qt::FocusReason reason = back ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    const std::vector<QWidget*> controls = toolbarControls();
    const auto at = std::find(controls.begin(), controls.end(), from);
    if (at != controls.end()) {
        const auto next = back ? (at == controls.begin() ? controls.end() : at - 1) : at + 1;
        if (next != controls.end()) {
            (*next)->setFocus(reason);
            return;
        }
    }
    // Past the toolbar: the canvas, at its first slot (Shift-Tab: its last).
    SlotCanvas* canvas = editor->canvas();
    const auto slots = canvas ? static_cast<int64_t>(canvas->slots().size()) : 0;
    // The slot the keyboard comes to tells of itself: the window it passes through is not heard, nor the
    // canvas between the slot that was selected and this one.
    if (QWidget* top = window(); top && slots > 0) qt::focusUnheard(*top, reason);
    else if (top) top->setFocus(reason);
    if (slots > 0) canvas->setSelectedIndex(back ? slots - 1 : 0);
}

bool CustomLayoutEditorView::eventFilter(QObject* watched, QEvent* event) {
    auto editor = editor_.lock();
    const std::vector<QWidget*> controls{name_, undo_, redo_, clear_, cancel_, save_};
    const auto control = std::find(controls.begin(), controls.end(), watched);
    if (control == controls.end() || !editor) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        editor->setToolbarHasKeyboard(true);
        // The slot that had the keyboard has it no more: a screen reader hears the slot again when the
        // keyboard comes back to it.
        canvas_->updateChanged();
    }
    if (event->type() == QEvent::FocusOut) editor->setToolbarHasKeyboard(false);
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Return is the toolbar's default action in the field; Escape and the Command keys are the editor's
    // even while the field is being edited.
    if (watched == name_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (EditorToolbar* model = editor->toolbar(); model && model->onSave) model->onSave();
        return true;
    }
    if (editor->handleEditorKey(keyEventFrom(*key))) return true;
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && plain) {
        tabFromToolbar(*control, key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------------------ install

void installEditorViews(qt::PanelPainters&, CustomLayoutEditorWindow& editor) {
    auto view = std::make_shared<QPointer<CustomLayoutEditorView>>();
    editor.onOpened = [view](CustomLayoutEditorWindow& e) {
        auto* panel = dynamic_cast<qt::ContentWidgetPanel*>(e.panel());
        if (!panel || !e.canvas() || !e.toolbar()) return;
        auto* content = new CustomLayoutEditorView(e);
        *view = content;
        panel->setContentWidget(content);
        e.viewAttached();
    };
    editor.onToolbarRefresh = [view] {
        if (*view) (*view)->refreshToolbar();
    };
    editor.onClosing = [view](CustomLayoutEditorWindow& e) {
        if (auto* panel = dynamic_cast<qt::ContentWidgetPanel*>(e.panel())) panel->setContentWidget(nullptr);
        // The close may run inside one of the view's own handlers.
        if (*view) (*view)->deleteLater();
        *view = nullptr;
    };
}

}  // namespace qv::layouts_views
