/*
 * Appends one application icon to a display list as a back-to-front run of commands: an optional
 * shadow, then either the image or a coloured tile with the initial on top. The image path wins
 * over the tile, and the caller's opacity scales the alpha of each command, so the icon fades as
 * one.
 */
#include "platform/kit/app_icon_drawing.h"

#include <algorithm>

namespace qv {

void drawAppIcon(DisplayList& out, const Rect& box, const AppIcon& icon, double opacity, bool shadowed) {
    if (shadowed) {
        DrawCommand shadow;
        shadow.kind = DrawCommand::Kind::fillRoundedRect;
        // Sticks out one unit at the left and right and three below, but not above, so the shadow
        // appears to fall downwards.
        shadow.rect = Rect(box.minX() - 1, box.minY(), box.width() + 2, box.height() + 3);
        shadow.radius = box.width() * 0.25;
        shadow.color = Color::rgba(0, 0, 0, 50 / 255.0 * opacity);
        out.push_back(std::move(shadow));
    }
    if (icon.imagePath) {
        DrawCommand c;
        c.kind = DrawCommand::Kind::image;
        c.rect = box;
        c.text = *icon.imagePath;
        c.color = Color::rgba(1, 1, 1, opacity);
        out.push_back(std::move(c));
        return;
    }
    const double red = ((icon.color >> 16) & 0xFF) / 255.0, green = ((icon.color >> 8) & 0xFF) / 255.0,
                 blue = (icon.color & 0xFF) / 255.0;
    DrawCommand tile;
    tile.kind = DrawCommand::Kind::fillRoundedRect;
    tile.rect = box;
    tile.radius = box.width() * 0.225;
    tile.color = Color::rgba(red, green, blue, opacity);
    out.push_back(std::move(tile));
    // White on dark tiles, near-black on light ones (by the tile's lightness).
    const double lightness = (std::max({red, green, blue}) + std::min({red, green, blue})) / 2;
    // Lightness is the mean of the strongest and weakest channel: 0xE0E0E0 gives 0.88 and dark
    // ink, 0xFFCC00 gives 0.5 and white.
    const double ink = lightness > 0.7 ? 0.12 : 1.0;
    DrawCommand initial;
    initial.kind = DrawCommand::Kind::text;
    initial.rect = box;
    initial.text = icon.initial;
    initial.fontSize = box.height() * 0.52;
    initial.fontWeight = 700;
    initial.color = Color::rgba(ink, ink, ink, opacity);
    initial.alignment = DrawCommand::Alignment::center;
    out.push_back(std::move(initial));
}

}  // namespace qv
