/*
 * Turns a laid-out tab bar into display commands, back to front, and does the same for the small
 * ghost that follows a pill's drag. Nothing is measured here: the rectangles come from the view's
 * layout, and a moving pill is its resting slot plus the shift the view reports at this moment.
 * The commands are emitted one by one instead of as a group, so the helpers fold a pill's opacity
 * into the alpha of each colour. The order in which commands are appended is the painting order,
 * and the bar's clip is stamped on afterwards.
 */
#include "tabgroups/tab_bar_drawing.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/app_icon_drawing.h"
#include "platform/kit/display_commands.h"
#include "platform/kit/palette.h"
#include "tabgroups/tab_bar_overlay_manager.h"

namespace qv {

namespace {

Color color(PaletteRole role, bool dark) { return paletteColor(role, ColorScheme{dark, false}).toColor(); }

// Clamped before rounding, because the byte is shifted into the top of the colour word and a
// larger value would lose bits there. An alpha of 0.18 gives 45.9 and so 46.
uint32_t alphaByte(double alpha) { return static_cast<uint32_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)); }

// Replaces the colour's own alpha instead of multiplying it, so a translucent palette colour
// forgets its translucency here. Use faded() where that has to survive.
Color withAlpha(Color c, double alpha) { return Color{(alphaByte(alpha) << 24) | (c.argb & 0x00FFFFFF)}; }

// Faded by `opacity`, as a group drawn at that opacity shows it.
Color faded(Color c, double opacity) { return withAlpha(c, c.alpha() * opacity); }

// Between two colours, components and alpha alike, as a colour animation passes.
Color blend(Color from, Color to, double t) {
    // Reads one byte of the ARGB word as a fraction of 1. Halfway between 0x33 (0.2) and 0xCC
    // (0.8) the mix is 0.5. Nothing is clamped, so t outside 0 to 1 would run past either colour.
    const auto channel = [](Color c, int shift) { return ((c.argb >> shift) & 0xFF) / 255.0; };
    const auto mix = [&](int shift) { return channel(from, shift) + (channel(to, shift) - channel(from, shift)) * t; };
    return Color::rgba(mix(16), mix(8), mix(0), mix(24));
}

// A rounded rectangle's corners no rounder than its shorter side allows.
double cornerRadius(const Rect& r, double radius) { return std::min({radius, r.width() / 2, r.height() / 2}); }

// Shifts the origin and keeps the size.
Rect moved(const Rect& r, double dx, double dy) { return Rect(r.minX() + dx, r.minY() + dy, r.width(), r.height()); }

// A stroke centred on the rounded rectangle's edge, half of it outside (a stroke command lies inside its box).
DrawCommand centredStroke(const Rect& r, double radius, Color c, double width) {
    // The box grows by half the stroke on each side: a 100 by 20 pill with a 1-point stroke gives
    // a 101 by 21 box. The radius grows by the same half, which keeps the stroke's corners
    // concentric with the fill's.
    return strokeCommand(r.insetBy(-width / 2, -width / 2), cornerRadius(r, radius) + width / 2, c, width);
}

void drawIcon(DisplayList& out, const Rect& box, const std::optional<std::string>& bundleID, bool dark,
              const AppIconLookup& icons, double opacity) {
    // A missing bundle ID, an empty lookup function and an application the lookup doesn't know all
    // end in the generic window symbol.
    std::optional<AppIcon> icon;
    if (bundleID && icons) icon = icons(*bundleID);
    if (icon) drawAppIcon(out, box, *icon, opacity, true);
    else
        out.push_back(
            symbolCommand(box, "macwindow", box.height(), faded(color(PaletteRole::secondaryLabel, dark), opacity)));
}

// The index has to be valid for both the content's items and the layout's pills, as it is used
// unchecked on both; drawTabBar bounds it by the shorter list.
void drawPill(DisplayList& out, const TabBarView& view, int i, bool dark, const AppIconLookup& icons) {
    const TabBarMetrics m = view.metrics();
    const TabBarItem& item = view.content().items[static_cast<size_t>(i)];
    const bool active = view.pillIsActive(i);
    const bool hovered = view.hoveredPill() == i;
    const Rect slot = view.layout().pills[static_cast<size_t>(i)];
    const Rect frame = view.shownPillFrame(i);
    // How far the pill is shown from its slot. The icon, title and close button rectangles are
    // given for the pill at rest, so each is moved by this same amount to travel with the
    // background.
    const double dx = frame.minX() - slot.minX(), dy = frame.minY() - slot.minY();
    const double opacity = view.shownPillOpacity(i);
    const Rect r = moved(slot, dx, dy);
    const Color accent = color(PaletteRole::systemAccent, dark);
    const double radius = cornerRadius(r, TabBarView::kPillCornerRadius);
    // Being active wins over being hovered, so the pointer over the active pill doesn't change its
    // fill.
    if (active) {
        out.push_back(fillCommand(r, radius, withAlpha(accent, 0.18 * opacity)));
        out.push_back(centredStroke(r, radius, withAlpha(accent, 0.45 * opacity), 1));
    } else if (hovered) {
        out.push_back(fillCommand(r, radius, withAlpha(color(PaletteRole::label, dark), 0.06 * opacity)));
    }
    drawIcon(out, moved(view.pillIconRect(i), dx, dy), item.bundleID, dark, icons, opacity);
    const auto title = view.pillTitleRect(i);
    // The layout's list of shortened titles is checked separately, since it may hold fewer entries
    // than there are pills.
    if (title && title->width() > 0 && static_cast<size_t>(i) < view.layout().titles.size()) {
        const TextFont font = view.titleFont(active);
        DrawCommand text = textCommand(
            moved(*title, dx, dy), view.layout().titles[static_cast<size_t>(i)].text, font.size, font.weight,
            faded(color(active ? PaletteRole::label : PaletteRole::secondaryLabel, dark), opacity));
        text.italic = font.italic;
        out.push_back(std::move(text));
    }
    if (const auto close = view.pillCloseButtonRect(i); close && view.closeButtonShown(i))
        out.push_back(symbolCommand(moved(*close, dx, dy), "xmark", m.closeGlyphSize(),
                                    faded(color(PaletteRole::secondaryLabel, dark), opacity)));
}

// Traffic lights: their own colours and glyphs only while the pointer is over them, fading in and out.
void drawLights(DisplayList& out, const TabBarView& view, bool dark) {
    // Kept within 0 to 1 because blend() extrapolates beyond it.
    const double lit = std::clamp(view.lightsHoverProgress(), 0.0, 1.0);
    const double d = view.metrics().trafficLightDiameter();
    for (size_t i = 0; i < 3; ++i) {
        const Rect circle = view.layout().lights[i];
        const double radius = std::min(circle.width(), circle.height()) / 2;
        out.push_back(fillCommand(circle, radius,
                                  blend(color(PaletteRole::tertiaryLabel, dark), TabBarView::kLightColors[i], lit)));
        out.push_back(strokeCommand(circle, radius, Color{0x1F000000}, 0.5));
        // Glyphs are left out altogether at rest. Their size is 0.55 of the diameter, rounded,
        // with a floor of 5: a diameter of 12 gives 6.6 and so 7, one of 9 gives 4.95 and so 5.
        if (lit > 0)
            out.push_back(symbolCommand(circle, TabBarView::kLightGlyphs[i], std::max(std::round(d * 0.55), 5.0),
                                        Color::rgba(0, 0, 0, 0.55 * lit)));
    }
}

}  // namespace

void drawTabBar(DisplayList& out, const TabBarView& view, const TabBarLook& look, const AppIconLookup& icons) {
    const TabBarView::Layout& layout = view.layout();
    const Rect bounds(0, 0, layout.size.width, layout.size.height);
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    const bool dark = look.dark;
    // Remembers where this call's commands start, so that the clip below is not put on commands
    // the list already held.
    const size_t first = out.size();
    const double radius = cornerRadius(bounds, TabBarView::kCornerRadius);
    // The title-bar material: frosted and nearly opaque where the desktop blurs what shows through it.
    const Color material = color(PaletteRole::barMaterial, dark);
    out.push_back(fillCommand(bounds, radius, look.blurred ? material : withAlpha(material, 1.0)));
    out.push_back(fillCommand(bounds, radius, withAlpha(color(PaletteRole::label, dark), 0.04)));
    drawLights(out, view, dark);
    // Items and pill frames may differ in number; the smaller count keeps each index valid in
    // both.
    const int n = static_cast<int>(std::min(view.content().items.size(), layout.pills.size()));
    const std::optional<int> dragged = view.strip().draggingIndex();
    // With no drag the optional is empty and unequal to any index, so the loop draws all the
    // pills.
    for (int i = 0; i < n; ++i)
        if (i != dragged) drawPill(out, view, i, dark, icons);
    // The drag state can name an index beyond the pills after the bar has lost tabs; nothing extra
    // is drawn then.
    if (dragged && *dragged < n) drawPill(out, view, *dragged, dark, icons);
    out.push_back(symbolCommand(layout.disband, TabBarView::kDisbandGlyph,
                                view.metrics().barIconSize(view.content().position),
                                color(PaletteRole::secondaryLabel, dark)));
    // Everything so far stays inside the bar's rounded outline, a pill dragged past its end too.
    for (size_t i = first; i < out.size(); ++i) out[i].clip = DrawCommand::Clip{bounds, TabBarView::kCornerRadius};
    // Appended after the clipping loop, so the highlight carries no clip and lies over the rest of
    // the bar.
    if (view.content().isDropTarget)
        out.push_back(
            strokeCommand(bounds, radius, color(PaletteRole::systemAccent, dark), TabBarView::kDropHighlightWidth));
}

void drawDragGhost(DisplayList& out, const TabDragGhost& ghost, bool dark, const AppIconLookup& icons) {
    const Rect bounds(0, 0, TabBarOverlayManager::kGhostWidth, TabBarOverlayManager::kGhostHeight);
    out.push_back(fillCommand(bounds, 8, color(PaletteRole::hudMaterial, dark)));
    drawIcon(out, ghost.icon, ghost.bundleID, dark, icons, 1);
    // A ghost too narrow to leave room for a title shows its icon alone.
    if (ghost.titleBox.width() > 0)
        out.push_back(textCommand(ghost.titleBox, ghost.shownTitle.text, TabDragGhost::kTitleFont.size,
                                  TabDragGhost::kTitleFont.weight, color(PaletteRole::label, dark)));
}

}  // namespace qv
