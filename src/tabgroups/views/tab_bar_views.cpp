/*
 * Paints a tab bar and the ghost of a dragged pill from state the view and the overlay manager
 * already hold, without changing any of it. installTabBarViews registers one painter for each
 * panel kind; at paint time each finds its bar or ghost and hands it to paintTabBar or
 * paintDragGhost. A bar is built from back to front: material, traffic lights, pills, disband
 * glyph, drop highlight. Helpers leave pens and fonts changed on the painter, so the functions
 * that call them wrap their work in save and restore.
 */
#include "tabgroups/views/tab_bar_views.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "layouts/views/layout_picker_views.h"
#include "platform/qt/panel_painters.h"
#include "platform/qt/symbols.h"
#include "platform/qt/view_style.h"
#include "platform/kit/palette.h"

namespace qv::tabgroups_views {

namespace {

QRectF toQt(const Rect& r) { return QRectF(r.minX(), r.minY(), r.width(), r.height()); }

QColor color(PaletteRole role, bool dark) { return qt::paletteQColor(role, ColorScheme{dark, false}); }

// Replaces the alpha instead of scaling it, so a palette colour that is already translucent ends
// at exactly the given value.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// Between two colours, components and alpha alike, as a colour animation passes.
QColor blend(const QColor& from, const QColor& to, double t) {
    // t is not clamped here; paintTabBar limits it to 0 to 1 first. A component going from 0.2 to
    // 0.6 is 0.3 at t = 0.25.
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    QColor c;
    c.setRgbF(static_cast<float>(mix(from.redF(), to.redF())), static_cast<float>(mix(from.greenF(), to.greenF())),
              static_cast<float>(mix(from.blueF(), to.blueF())), static_cast<float>(mix(from.alphaF(), to.alphaF())));
    return c;
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    // Holding the radius to half the shorter side keeps opposite corners from overlapping: a
    // radius of 8 on a 40 by 10 box becomes 5.
    const double clamped = std::min({radius, r.width() / 2, r.height() / 2});
    path.addRoundedRect(r, clamped, clamped);
    return path;
}

// The title-bar material behind a bar: a frosted, nearly opaque fill where the desktop blurs what shows
// through it, else opaque.
QColor barMaterial(bool dark, bool blurred) {
    const QColor material = color(PaletteRole::barMaterial, dark);
    return blurred ? material : withAlpha(material, 1.0);
}
// The heads-up material behind a ghost.
QColor hudMaterial(bool dark) { return color(PaletteRole::hudMaterial, dark); }

// A missing bundle ID, an empty lookup function and an application the lookup does not know all
// end in the same generic window symbol. The function is tested first because calling an empty
// std::function throws.
void paintIcon(QPainter& p, const QRectF& box, const std::optional<std::string>& bundleID, bool dark,
               const IconLookup& icons) {
    std::optional<AppIcon> icon;
    if (bundleID && icons) icon = icons(*bundleID);
    if (icon) layouts_views::paintAppIcon(p, box, *icon);
    else qt::drawSymbol(p, box, "macwindow", color(PaletteRole::secondaryLabel, dark), box.height());
}

// A text as its layout fitted it to its box (the layout elides it through the text service).
void paintText(QPainter& p, const QRectF& box, const std::string& text, const TextFont& font, const QColor& color) {
    if (box.width() <= 0) return;
    p.setFont(qt::textFont(p.device(), font.size, font.weight));
    p.setPen(color);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(text));
}

// The index must lie below both the item count and the pill count, since both are read unchecked
// here; paintTabBar bounds its loop by the smaller of the two.
void paintPill(QPainter& p, const TabBarView& view, int i, bool dark, const IconLookup& icons) {
    const TabBarMetrics m = view.metrics();
    const TabBarItem& item = view.content().items[static_cast<size_t>(i)];
    const bool active = view.pillIsActive(i);
    const bool hovered = view.hoveredPill() == i;
    const Rect slot = view.layout().pills[static_cast<size_t>(i)];
    const Rect frame = view.shownPillFrame(i);
    // The parts are drawn at the resting slot and the painter is shifted instead, so one offset
    // carries them all. A slot at x = 100 shown at x = 130 gives dx = 30.
    const double dx = frame.minX() - slot.minX(), dy = frame.minY() - slot.minY();
    p.save();
    // Multiplied into the opacity already in force: a pill at 0.5 under a painter at 0.8 is drawn
    // at 0.4.
    p.setOpacity(p.opacity() * view.shownPillOpacity(i));
    p.translate(dx, dy);
    const QRectF r = toQt(slot);
    const QColor accent = color(PaletteRole::systemAccent, dark);
    // Being active wins over being hovered, so the active pill gets no hover tint.
    if (active) {
        p.fillPath(rounded(r, TabBarView::kPillCornerRadius), withAlpha(accent, 0.18));
        p.setPen(QPen(withAlpha(accent, 0.45), 1));
        p.drawPath(rounded(r, TabBarView::kPillCornerRadius));
    } else if (hovered) {
        p.fillPath(rounded(r, TabBarView::kPillCornerRadius), withAlpha(color(PaletteRole::label, dark), 0.06));
    }
    paintIcon(p, toQt(view.pillIconRect(i)), item.bundleID, dark, icons);
    // The titles need their own bound check, because the caller limits the index by items and
    // pills only.
    const auto title = view.pillTitleRect(i);
    if (title && static_cast<size_t>(i) < view.layout().titles.size())
        paintText(p, toQt(*title), view.layout().titles[static_cast<size_t>(i)].text, view.titleFont(active),
                  color(active ? PaletteRole::label : PaletteRole::secondaryLabel, dark));
    // A rectangle alone does not show the button; the view must also say that it is visible now.
    if (const auto close = view.pillCloseButtonRect(i); close && view.closeButtonShown(i))
        qt::drawSymbol(p, toQt(*close), "xmark", color(PaletteRole::secondaryLabel, dark), m.closeGlyphSize());
    p.restore();
}

}  // namespace

void paintTabBar(QPainter& p, const TabBarView& view, bool dark, const IconLookup& icons, bool blurred) {
    const TabBarView::Layout& layout = view.layout();
    const QRectF bounds(0, 0, layout.size.width, layout.size.height);
    // Returns before save, so an empty layout leaves the painter untouched.
    if (bounds.isEmpty()) return;
    const TabBarMetrics m = view.metrics();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = rounded(bounds, TabBarView::kCornerRadius);
    // Up to the setClipping(false) below, whatever is drawn is cut at the rounded outline,
    // including a pill dragged past the bar's edge.
    p.setClipPath(outline);
    p.fillPath(outline, barMaterial(dark, blurred));
    p.fillPath(outline, withAlpha(color(PaletteRole::label, dark), 0.04));

    // Traffic lights: their own colours and glyphs only while the pointer is over them, fading in and out.
    const double lit = std::clamp(view.lightsHoverProgress(), 0.0, 1.0);
    const double d = m.trafficLightDiameter();
    // One index picks the circle, its colour and its glyph, so the three arrays must keep the same
    // order.
    for (size_t i = 0; i < 3; ++i) {
        const QRectF circle = toQt(layout.lights[i]);
        const QColor fill =
            blend(color(PaletteRole::tertiaryLabel, dark), qt::toQColor(TabBarView::kLightColors[i]), lit);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 31), 0.5));
        // A stroke is centred on its path, so a 0.5 wide rim inset by 0.25 stays just inside the
        // filled circle.
        p.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
        // The glyph size follows the diameter but stops at 5: a diameter of 12 gives round(6.6) =
        // 7, while 8 gives round(4.4) = 4, raised to 5.
        if (lit > 0)
            qt::drawSymbol(p, circle, TabBarView::kLightGlyphs[i], withAlpha(QColor(0, 0, 0), 0.55 * lit),
                           std::max(std::round(d * 0.55), 5.0));
    }

    // The pills, the dragged one last so that it passes over its neighbours.
    const int n = static_cast<int>(std::min(view.content().items.size(), layout.pills.size()));
    const std::optional<int> dragged = view.strip().draggingIndex();
    // An empty optional is unequal to every int, so with no drag this loop paints all the pills.
    for (int i = 0; i < n; ++i)
        if (i != dragged) paintPill(p, view, i, dark, icons);
    // The bound check skips a dragged index that has no pill in the current layout.
    if (dragged && *dragged < n) paintPill(p, view, *dragged, dark, icons);

    qt::drawSymbol(p, toQt(layout.disband), TabBarView::kDisbandGlyph, color(PaletteRole::secondaryLabel, dark),
                   m.barIconSize(view.content().position));

    p.setClipping(false);
    if (view.content().isDropTarget) {
        const double w = TabBarView::kDropHighlightWidth;
        p.setPen(QPen(color(PaletteRole::systemAccent, dark), w));
        p.setBrush(Qt::NoBrush);
        // Path and radius both shrink by half the stroke width, so the outer edge of the stroke
        // follows the bar's outline. With a width of 2 the path moves in by 1 and its radius drops
        // by 1.
        p.drawPath(rounded(bounds.adjusted(w / 2, w / 2, -w / 2, -w / 2), TabBarView::kCornerRadius - w / 2));
    }
    p.restore();
}

void paintDragGhost(QPainter& p, const TabDragGhost& ghost, bool dark, const IconLookup& icons) {
    const QRectF bounds(0, 0, TabBarOverlayManager::kGhostWidth, TabBarOverlayManager::kGhostHeight);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(rounded(bounds, 8), hudMaterial(dark));
    paintIcon(p, toQt(ghost.icon), ghost.bundleID, dark, icons);
    // The title has one fixed font, whether or not the dragged pill was the active one.
    paintText(p, toQt(ghost.titleBox), ghost.shownTitle.text, TabDragGhost::kTitleFont,
              color(PaletteRole::label, dark));
    p.restore();
}

void installTabBarViews(qt::PanelPainters& window, TabBarOverlayManager& bars, const Workspace& workspace,
                        std::function<bool()> dark) {
    // The painters outlive this call, so they capture plain pointers by value and not the
    // reference parameters.
    TabBarOverlayManager* manager = &bars;
    const Workspace* ws = &workspace;
    IconLookup icons = [ws](const std::string& bundleID) -> std::optional<AppIcon> {
        const auto running = ws->applications(bundleID);
        // With several running instances the first one supplies the icon. An installed copy is
        // consulted only when none runs, and if that fails too the empty result makes paintIcon
        // draw its symbol.
        if (!running.empty()) return running.front().icon();
        if (const auto location = ws->urlForApplication(bundleID))
            if (const auto installed = ws->installedApplication(*location))
                return AppIcon{installed->iconColor, installed->name.empty() ? "" : installed->name.substr(0, 1),
                               std::nullopt};
        return std::nullopt;
    };
    window.setPanelPainter(TabBarOverlayManager::kBarIdentifier,
                           [manager, icons, dark](QPainter& p, const Panel& panel) {
                               // The view is looked up at each paint, so a panel without a view
                               // paints nothing. An empty `dark` function counts as light.
                               if (const TabBarView* view = manager->viewForPanel(panel.windowNumber()))
                                   paintTabBar(p, *view, dark && dark(), icons, panel.backdropBlurred());
                           });
    window.setPanelPainter(TabBarOverlayManager::kGhostIdentifier, [manager, icons, dark](QPainter& p, const Panel&) {
        if (const auto& ghost = manager->ghost()) paintDragGhost(p, *ghost, dark && dark(), icons);
    });
}

}  // namespace qv::tabgroups_views
