/*
 * Paints the layout picker's ring and the preview of a layout's slots with Qt. installPickerViews
 * registers one callback per panel; each asks the picker manager for its panel at paint time and
 * hands it to paintPickerRing or paintPickerPreview. Those turn the model's bottom-left rectangles
 * into Qt's top-left ones, then draw from cached layers or directly. Since a cached layer is
 * reused while its key is equal, whatever a layer's painting code reads has to be in its key.
 */
#include "layouts/views/layout_picker_views.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "layouts/custom_layout_store.h"
#include "layouts/layout_picker_manager.h"
#include "platform/kit/app_icon_drawing.h"
#include "platform/qt/cached_layer.h"
#include "platform/qt/panel_painters.h"
#include "platform/qt/display_list_painter.h"
#include "layouts/slot_glyph.h"
#include "platform/qt/symbols.h"
#include "platform/qt/view_style.h"

namespace qv::layouts_views {

namespace {

// The palette's colours the picker uses, for light and dark.
QColor color(PaletteRole role, bool dark) { return qt::paletteQColor(role, ColorScheme{dark, false}); }
QColor accent(bool dark) { return color(PaletteRole::systemAccent, dark); }
QColor label(bool dark) { return color(PaletteRole::label, dark); }
QColor secondaryLabel(bool dark) { return color(PaletteRole::materialSecondaryLabel, dark); }
QColor tertiaryLabel(bool dark) { return color(PaletteRole::materialTertiaryLabel, dark); }
// The popover material's frosted fill.
QColor popoverFill(bool dark) { return color(PaletteRole::popoverMaterial, dark); }
QColor glassFill(bool dark) { return color(PaletteRole::glassMaterial, dark); }

// Multiplies the colour's own alpha instead of replacing it, so a translucent palette colour stays
// proportionally translucent: alpha 0.5 scaled by 0.3 gives 0.15.
QColor scaledAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

// A rectangle of a bottom-left-origin space of height `height`, in Qt's top-left space.
QRectF flipped(const Rect& r, double height) {
    // In a space 100 high, a rectangle from y 10 to y 30 comes out with its top at 70 and the same
    // height of 20.
    const Rect f = flippedWithin(r, height);
    return QRectF(f.minX(), f.minY(), f.width(), f.height());
}

void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& color) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // Half the shorter side is the largest radius that fits, so a radius of 10 on a box 12 high
    // becomes 6.
    const double clamped = std::min({radius, r.width() / 2, r.height() / 2});
    QPainterPath path;
    path.addRoundedRect(r, clamped, clamped);
    p.fillPath(path, color);
}

// The glyph's outline and slots inside the frame `F` (top-left coordinates).
void paintGlyphInFrame(QPainter& p, const QRectF& F, const SlotGlyph::Content& content, const QColor& color) {
    DisplayList list;
    // The tint's alpha travels inside the packed colour, so callers fade a glyph through its
    // colour and not through the painter's opacity.
    SlotGlyph::draw(list, Rect(F.x(), F.y(), F.width(), F.height()), content, Color{color.rgba()});
    qt::paintDisplayList(p, list);
}

// Paints one ring item without its number; `b` is the item's frame, already flipped. It runs
// inside a cached layer, so any new input read here must also join the key built in
// paintPickerRing, or a stale image will be shown.
void paintItem(QPainter& p, const LayoutPickerPanel::Item& item, const QRectF& b, bool glass, bool dark,
               const CustomLayoutStore& store) {
    const bool classic = !glass;
    if (classic && item.isHighlighted && item.drawsHighlightBackground)
        fillRoundedRect(p, b, 10, scaledAlpha(accent(dark), 0.3));
    const QRectF r = b.adjusted(6, 6, -6, -6);
    const QColor tint = item.isHighlighted ? (classic ? accent(dark) : label(dark)) : secondaryLabel(dark);
    // The widest glyph that fits both ways at the fixed ratio. If the ratio were 0.5, a 40 by 10
    // box would allow min(40, 20) = 20 wide and 10 high.
    const double W = std::min(r.width(), r.height() / SlotGlyph::kHeightPerWidth);
    const double H = SlotGlyph::kHeightPerWidth * W;
    if (item.ref.kind == LayoutReference::Kind::automatic) {
        qt::drawSymbol(p, r, "sparkles", scaledAlpha(tint, 0.85), 0.697 * H);
    } else {
        const QRectF F(r.x() + (r.width() - W) / 2, r.y() + (r.height() - H) / 2, W, H);
        const auto slots = item.ref.slots(store);
        // A layout that yields no slots is passed on as an empty list, so the item keeps its place
        // in the ring instead of being skipped.
        paintGlyphInFrame(p, F, SlotGlyph::Content::layout(slots.value_or(std::vector<Rect>{})),
                          scaledAlpha(tint, item.isHighlighted ? 0.95 : 0.68));
    }
    if (classic && item.isHighlighted) {
        // The pen is centred on its path: inset by 1 and reaching 0.75 outwards, the ring ends a
        // quarter point inside the item's frame.
        p.setPen(QPen(scaledAlpha(accent(dark), 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 9, 9);
    }
    // The number badge in the top-right corner, where the ring's layout put it; its number is drawn apart.
    const QRectF badge = flipped(item.badge, LayoutPickerPanel::kPanelSize);
    fillRoundedRect(p, badge, 4,
                    classic && item.isHighlighted ? scaledAlpha(accent(dark), 0.85) : QColor(0, 0, 0, 140));
}

// The badge's number, over what is under it on the device: set there, its glyphs are smoothed against the
// colours they end up on, as they would not be on a kept image's translucent badge.
void paintBadgeNumber(QPainter& p, const LayoutPickerPanel::Item& item) {
    const QRectF badge = flipped(item.badge, LayoutPickerPanel::kPanelSize);
    p.setFont(qt::textFont(p.device(), LayoutPickerPanel::kBadgeFont.size, LayoutPickerPanel::kBadgeFont.weight));
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, QString::fromStdString(item.badgeText));
}

}  // namespace

void paintSlotGlyph(QPainter& painter, const QRectF& canvas, const SlotGlyph::Content& content, const QColor& tint) {
    // The outline frame is worked out from the size alone, so the canvas's origin is added back
    // below.
    const Rect F = SlotGlyph::outlineFrame(Size{canvas.width(), canvas.height()});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintGlyphInFrame(painter, QRectF(canvas.x() + F.minX(), canvas.y() + F.minY(), F.width(), F.height()), content,
                      tint);
    painter.restore();
}

void paintAppIcon(QPainter& painter, const QRectF& box, const AppIcon& icon) {
    DisplayList list;
    drawAppIcon(list, Rect(box.x(), box.y(), box.width(), box.height()), icon, 1, true);
    qt::paintDisplayList(painter, list);
}

namespace {

// What the ring shows behind its items, the same in every frame of a look: the classic variant's frosted
// disc and its shadow, or the glass variant's centre, and the centre dot.
void paintRingBackdrop(QPainter& p, bool glass, bool dark) {
    const double size = LayoutPickerPanel::kPanelSize;
    const QPen border(QColor(255, 255, 255, 51), 0.5);
    if (!glass) {
        const double d = LayoutPickerPanel::kFrostedDiscDiameter;
        const QRectF disc((size - d) / 2, (size - d) / 2, d, d);
        p.setPen(Qt::NoPen);
        // Four stacked ellipses make a soft shadow, largest first. Each is shifted down by 2, so
        // the largest reaches 2 above the disc, 4 to the sides and 6 below. Their alphas build up
        // where they overlap, from about 5% at the outer rim to about 17% under all four.
        for (int i = 4; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 12));
            p.drawEllipse(disc.adjusted(-i, -i + 2, i, i + 2));
        }
        p.setPen(border);
        p.setBrush(popoverFill(dark));
        p.drawEllipse(disc);
    } else {
        p.setPen(border);
        p.setBrush(glassFill(dark));
        // This circle and the dot below share the centre (160, 160), written as plain numbers and
        // not derived from `size`; a change of the panel size has to move them too.
        p.drawEllipse(QRectF(149, 149, 22, 22));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(tertiaryLabel(dark));
    p.drawEllipse(QRectF(156, 156, 8, 8));
}

// The half-point border straddles the surface's edge and reaches a quarter point beyond it, which
// is why the caller's layer is a point larger on each side.
void paintGlassSurface(QPainter& p, const QRectF& surface, bool dark) {
    p.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
    p.setBrush(glassFill(dark));
    p.drawRoundedRect(surface, 29, 29);
}

}  // namespace

void paintPickerRing(QPainter& p, const LayoutPickerPanel& ring, const CustomLayoutStore& store) {
    const double size = LayoutPickerPanel::kPanelSize;
    const bool glass = ring.variant() == LayoutPickerPanel::Variant::glass;
    const bool dark = ring.isDark();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Each part from its own image: the backdrop never changes, an item only with its highlight or its
    // layout, a glass surface while it grows.
    qt::paintCachedLayer(p, QRectF(0, 0, size, size), qt::LayerKey("pickerRingBackdrop") << glass << dark,
                         [&](QPainter& q) { paintRingBackdrop(q, glass, dark); });
    const std::vector<Rect> surfaces = ring.drawnSurfaceFrames();
    const auto& items = ring.items();
    for (size_t i = 0; i < items.size(); ++i) {
        const LayoutPickerPanel::Item& item = items[i];
        // Surfaces pair with items by index, and the list may be shorter than the items; an item
        // beyond its end is drawn without a surface. The surface comes first so that it lies under
        // its item.
        if (glass && i < surfaces.size()) {
            const QRectF surface = flipped(surfaces[i], size);
            qt::paintCachedLayer(p, surface.adjusted(-1, -1, 1, 1),
                                 qt::LayerKey("pickerGlassSurface") << surface << dark,
                                 [&](QPainter& q) { paintGlassSurface(q, surface, dark); });
        }
        const QRectF frame = flipped(item.frame, size);
        const QRectF badge = flipped(item.badge, size);
        qt::LayerKey key("pickerItem");
        // The badge's text is left out because paintBadgeNumber draws it outside the layer.
        key << glass << dark << frame << badge << item.isHighlighted << item.drawsHighlightBackground
            << int(item.ref.kind);
        // Slots enter the key by their coordinates, so editing a stored layout gives a new key and
        // a new image. An automatic item shows a symbol and has no slots to add.
        if (item.ref.kind != LayoutReference::Kind::automatic)
            for (const Rect& slot : item.ref.slots(store).value_or(std::vector<Rect>{}))
                key << QRectF(slot.minX(), slot.minY(), slot.width(), slot.height());
        // The layer covers frame and badge together, so a badge that sticks out of the frame isn't
        // cut off.
        qt::paintCachedLayer(p, frame.united(badge).adjusted(-2, -2, 2, 2), key,
                             [&](QPainter& q) { paintItem(q, item, frame, glass, dark, store); });
        // Must follow the item's layer, whose badge background would otherwise cover the number.
        paintBadgeNumber(p, item);
    }
    p.restore();
}

// `size` is the panel's content size; its height is what the slots and icons are flipped within.
void paintPickerPreview(QPainter& p, const LayoutPreviewPanel& preview, const QSizeF& size) {
    const bool dark = preview.isDark();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Dividing by the label colour's own alpha cancels the multiplication in scaledAlpha, so the
    // border ends up at exactly borderAlpha: with a label at 0.5 and a border of 0.3, 0.3 / 0.5 =
    // 0.6, and 0.6 * 0.5 = 0.3. The label colour's alpha must be above zero.
    const QColor border = scaledAlpha(secondaryLabel(dark), preview.borderAlpha() / secondaryLabel(dark).alphaF());
    for (const LayoutPreviewPanel::Slot& slot : preview.slots()) {
        const QRectF r = flipped(slot.frame, size.height());
        // An empty slot is passed over whole, its icon included.
        if (r.width() <= 0 || r.height() <= 0) continue;
        if (preview.opaque()) {
            // Nothing blends: the outline alone, solid.
            QColor solid = secondaryLabel(dark);
            solid.setAlphaF(1);
            qt::strokeRoundedRect(p, r, LayoutPreviewPanel::kSlotRadius, LayoutPreviewPanel::kBorderWidth, solid);
        } else {
            p.save();
            // Multiplies into the opacity the painter already has, so a fade set by the caller
            // still counts: 0.5 with a slot alpha of 0.8 gives 0.4. The restore below ends it
            // before the icon, which doesn't take on the slot's alpha.
            p.setOpacity(p.opacity() * preview.slotAlpha());
            // Slots as large as half a display: from cached parts.
            qt::fillRoundedRect(p, r, LayoutPreviewPanel::kSlotRadius, popoverFill(dark));
            qt::strokeRoundedRect(p, r, LayoutPreviewPanel::kSlotRadius, LayoutPreviewPanel::kBorderWidth, border);
            p.restore();
        }
        if (slot.icon && slot.iconFrame) {
            const QRectF box = flipped(*slot.iconFrame, size.height());
            const AppIcon& icon = *slot.icon;
            qt::LayerKey key("appIcon");
            // The path's presence is added beside its text, so that no path and an empty path give
            // different keys.
            key << box << int64_t(icon.color) << icon.initial << icon.imagePath.value_or(std::string())
                << icon.imagePath.has_value();
            // The icon and its shadow, which reaches a point and a half beyond it.
            qt::paintCachedLayer(p, box.adjusted(-2, -2, 2, 4), key, [&](QPainter& q) { paintAppIcon(q, box, icon); });
        }
    }
    p.restore();
}

// The callbacks keep plain pointers to the picker and the store, so both must outlive the window's
// use of these painters. The panels themselves are looked up at each paint, and a null one draws
// nothing, so panels may come and go without registering again.
void installPickerViews(qt::PanelPainters& window, LayoutPickerManager& picker, const CustomLayoutStore& store) {
    LayoutPickerManager* manager = &picker;
    const CustomLayoutStore* layouts = &store;
    window.setPanelPainter(LayoutPickerPanel::kIdentifier, [manager, layouts](QPainter& p, const Panel&) {
        if (const LayoutPickerPanel* ring = manager->pickerPanel()) paintPickerRing(p, *ring, *layouts);
    });
    window.setPanelPainter(LayoutPreviewPanel::kIdentifier, [manager](QPainter& p, const Panel& panel) {
        const Size size = panel.contentSize();
        if (const LayoutPreviewPanel* preview = manager->previewPanel())
            paintPickerPreview(p, *preview, QSizeF(size.width, size.height));
    });
}

}  // namespace qv::layouts_views
