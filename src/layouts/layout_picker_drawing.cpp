/*
 * Turns the state of the ring and of the preview into drawing commands appended to the caller's
 * list, reading the panels without changing them. Commands go in from back to front: the backdrop
 * first, then for each item its surface, glyph, highlight line and number badge. Frames held by
 * the panels pass through flippedWithin before use, because the panels keep them with y running
 * the other way. Colours are looked up for the light or dark scheme on every call, so no state is
 * kept between calls.
 */
#include "layouts/layout_picker_drawing.h"

#include <algorithm>

#include "layouts/layout_picker_panel.h"
#include "layouts/layout_preview_panel.h"
#include "layouts/slot_glyph.h"
#include "platform/kit/app_icon_drawing.h"
#include "platform/kit/display_commands.h"
#include "platform/kit/palette.h"

namespace qv {

namespace {

constexpr double kSize = LayoutPickerPanel::kPanelSize;
// The hairline round the frosted disc, the glass centre and the glass surfaces.
constexpr Color kBorder{0x33FFFFFF};
constexpr double kBorderWidth = 0.5;

Color color(PaletteRole role, bool dark) { return paletteColor(role, ColorScheme{dark, false}).toColor(); }

// The colour with its opacity multiplied by `alpha`.
Color scaledAlpha(Color c, double alpha) {
    // The clamp keeps the result within one byte; a larger value would lose its top bits in the
    // shift and come out too faint. An opaque colour scaled by 0.6 gives 0.6 * 255 = 153, or 0x99
    // in the top byte.
    const auto byte = static_cast<uint32_t>(std::lround(std::clamp(c.alpha() * alpha, 0.0, 1.0) * 255));
    return Color{(byte << 24) | (c.argb & 0x00FFFFFF)};
}

// A rounded rectangle filled, and stroked with a hairline centred on its edge, as a shape with a pen draws it.
void drawOutlined(DisplayList& out, const Rect& r, double radius, Color fill, Color pen, double width) {
    // A radius beyond half the shorter side is cut back to it, so a small rectangle becomes a pill
    // or a circle.
    const double clamped = std::min({radius, r.width() / 2, r.height() / 2});
    out.push_back(fillCommand(r, clamped, fill));
    // The stroke lies inside the rectangle it is given, so the rectangle grows by half the width
    // to centre the line on the edge: 0.25 per side for a width of 0.5. The radius grows equally
    // to keep the corners concentric.
    out.push_back(strokeCommand(r.insetBy(-width / 2, -width / 2), clamped + width / 2, pen, width));
}

// x and y are the top-left corner of the circle's bounding square, not its centre.
Rect circle(double x, double y, double diameter) { return Rect(x, y, diameter, diameter); }

// What the ring shows behind its items: the classic variant's frosted disc and its shadow, or the glass
// variant's centre, and the centre dot.
void drawBackdrop(DisplayList& out, bool glass, bool dark) {
    if (!glass) {
        const double d = LayoutPickerPanel::kFrostedDiscDiameter;
        const Rect disc = circle((kSize - d) / 2, (kSize - d) / 2, d);
        // Four faint black discs, largest first, build up a soft shadow that darkens towards the
        // disc. Each is shifted 2 down, so the one for i = 4 reaches 2 above the disc and 6 below
        // it.
        for (int i = 4; i >= 1; --i) {
            const Rect ring(disc.minX() - i, disc.minY() - i + 2, disc.width() + 2 * i, disc.height() + 2 * i);
            out.push_back(fillCommand(ring, ring.width() / 2, Color{0x0C000000}));
        }
        drawOutlined(out, disc, d / 2, color(PaletteRole::popoverMaterial, dark), kBorder, kBorderWidth);
    } else {
        // This circle and the dot below are both centred on (160, 160), as 149 + 11 and 156 + 4.
        // Unlike the frosted disc they do not follow kSize, so a change of panel size has to be
        // carried over here by hand.
        drawOutlined(out, circle(149, 149, 22), 11, color(PaletteRole::glassMaterial, dark), kBorder, kBorderWidth);
    }
    out.push_back(fillCommand(circle(156, 156, 8), 4, color(PaletteRole::materialTertiaryLabel, dark)));
}

void drawItem(DisplayList& out, const LayoutPickerPanel::Item& item, bool glass, bool dark,
              const LayoutSlotsLookup& slots) {
    const bool classic = !glass;
    const Color accent = color(PaletteRole::systemAccent, dark);
    const Rect b = flippedWithin(item.frame, kSize);
    if (classic && item.isHighlighted && item.drawsHighlightBackground)
        out.push_back(fillCommand(b, std::min({10.0, b.width() / 2, b.height() / 2}), scaledAlpha(accent, 0.3)));
    const Rect r = b.insetBy(6, 6);
    // Under glass, tint and opacity are the only highlight marks drawn here; the filled background
    // and the ring belong to the classic variant.
    const Color tint = item.isHighlighted ? (classic ? accent : color(PaletteRole::label, dark))
                                          : color(PaletteRole::materialSecondaryLabel, dark);
    // The widest glyph of fixed proportions that fits the box. With a ratio of 0.75 and a box of
    // 40 by 24, W = min(40, 32) = 32 and H = 24.
    const double W = std::min(r.width(), r.height() / SlotGlyph::kHeightPerWidth);
    const double H = SlotGlyph::kHeightPerWidth * W;
    if (item.ref.kind == LayoutReference::Kind::automatic) {
        out.push_back(symbolCommand(r, "sparkles", 0.697 * H, scaledAlpha(tint, 0.85)));
    } else {
        const Rect F(r.minX() + (r.width() - W) / 2, r.minY() + (r.height() - H) / 2, W, H);
        // Without a lookup the reference's own slots are used. A layout that yields none is drawn
        // as a glyph with an empty slot list.
        const auto shown = slots ? slots(item.ref) : item.ref.slots();
        SlotGlyph::draw(out, F, SlotGlyph::Content::layout(shown.value_or(std::vector<Rect>{})),
                        scaledAlpha(tint, item.isHighlighted ? 0.95 : 0.68));
    }
    // The highlight's ring: a line 1.5 wide centred a point inside the item.
    if (classic && item.isHighlighted)
        out.push_back(strokeCommand(b.insetBy(0.25, 0.25), 9.75, scaledAlpha(accent, 0.6), 1.5));
    // The number badge in the top-right corner, where the ring's layout put it.
    const Rect badge = flippedWithin(item.badge, kSize);
    // Pushed after the glyph and the highlight so that neither covers the number.
    out.push_back(fillCommand(badge, std::min({4.0, badge.width() / 2, badge.height() / 2}),
                              classic && item.isHighlighted ? scaledAlpha(accent, 0.85) : Color{0x8C000000}));
    out.push_back(textCommand(badge, item.badgeText, LayoutPickerPanel::kBadgeFont.size,
                              LayoutPickerPanel::kBadgeFont.weight, Color{0xFFFFFFFF}, DrawCommand::Alignment::center));
}

}  // namespace

void drawPickerRing(DisplayList& out, const LayoutPickerPanel& ring, const LayoutSlotsLookup& slots) {
    const bool glass = ring.variant() == LayoutPickerPanel::Variant::glass;
    const bool dark = ring.isDark();
    drawBackdrop(out, glass, dark);
    // Surfaces are matched to items by index; an item beyond the end of this list is drawn without
    // one.
    const std::vector<Rect> surfaces = ring.drawnSurfaceFrames();
    const auto& items = ring.items();
    for (size_t i = 0; i < items.size(); ++i) {
        // A glass surface: round at rest, a rounded square while it grows.
        if (glass && i < surfaces.size())
            drawOutlined(out, flippedWithin(surfaces[i], kSize), 29, color(PaletteRole::glassMaterial, dark), kBorder,
                         kBorderWidth);
        drawItem(out, items[i], glass, dark, slots);
    }
}

void drawPickerPreview(DisplayList& out, const LayoutPreviewPanel& preview, Size size) {
    const bool dark = preview.isDark();
    const Color secondary = color(PaletteRole::materialSecondaryLabel, dark);
    for (const LayoutPreviewPanel::Slot& slot : preview.slots()) {
        const Rect r = flippedWithin(slot.frame, size.height);
        // An empty slot is skipped together with its icon.
        if (r.width() <= 0 || r.height() <= 0) continue;
        if (preview.opaque()) {
            // Nothing blends: the outline alone, solid.
            out.push_back(strokeCommand(r, LayoutPreviewPanel::kSlotRadius, Color{secondary.argb | 0xFF000000},
                                        LayoutPreviewPanel::kBorderWidth));
        } else {
            const double faded = preview.slotAlpha();
            out.push_back(fillCommand(r, LayoutPreviewPanel::kSlotRadius,
                                      scaledAlpha(color(PaletteRole::popoverMaterial, dark), faded)));
            // Dividing by the colour's own opacity cancels it, so the border ends at borderAlpha
            // times slotAlpha. With 0.5 for the colour, 0.4 for the border and 0.5 for the slot:
            // 0.5 * (0.4 / 0.5) * 0.5 = 0.2. The palette colour must therefore not be fully
            // transparent.
            out.push_back(strokeCommand(r, LayoutPreviewPanel::kSlotRadius,
                                        scaledAlpha(secondary, preview.borderAlpha() / secondary.alpha() * faded),
                                        LayoutPreviewPanel::kBorderWidth));
        }
        if (slot.icon && slot.iconFrame)
            drawAppIcon(out, flippedWithin(*slot.iconFrame, size.height), *slot.icon, 1, true);
    }
}

}  // namespace qv
