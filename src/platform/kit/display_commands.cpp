/*
 * Builds single display-list commands and returns them by value, leaving it to the caller to
 * append them or adjust further fields first. Each palette overload fades its colour, converts it
 * and forwards to the plain-colour overload, so a kind of command is filled in at one place.
 */
#include "platform/kit/display_commands.h"

#include <utility>

namespace qv {

namespace {

// Sets what fill, stroke and shadow share; the other fields keep the defaults of DrawCommand.
DrawCommand rounded(DrawCommand::Kind kind, const Rect& rect, double radius, Color color) {
    DrawCommand c;
    c.kind = kind;
    c.rect = rect;
    c.radius = radius;
    c.color = color;
    return c;
}

}  // namespace

DrawCommand fillCommand(const Rect& rect, double radius, Color color) {
    return rounded(DrawCommand::Kind::fillRoundedRect, rect, radius, color);
}

DrawCommand fillCommand(const Rect& rect, double radius, const PaletteColor& color, double opacity) {
    return fillCommand(rect, radius, color.faded(opacity).toColor());
}

DrawCommand strokeCommand(const Rect& rect, double radius, Color color, double lineWidth) {
    DrawCommand c = rounded(DrawCommand::Kind::strokeRoundedRect, rect, radius, color);
    c.lineWidth = lineWidth;
    return c;
}

DrawCommand shadowCommand(const Rect& rect, double radius, double blur, Color color) {
    DrawCommand c = rounded(DrawCommand::Kind::shadow, rect, radius, color);
    // The blur travels in lineWidth, so changing that field on a shadow changes its softness, not
    // an outline.
    c.lineWidth = blur;
    return c;
}

DrawCommand textCommand(const Rect& box, std::string text, double size, int weight, Color color,
                        DrawCommand::Alignment alignment) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::text;
    c.rect = box;
    c.text = std::move(text);
    c.fontSize = size;
    c.fontWeight = weight;
    c.color = color;
    c.alignment = alignment;
    return c;
}

DrawCommand textCommand(const Rect& box, std::string text, double size, int weight, const PaletteColor& color,
                        double opacity) {
    // Passes no alignment, so palette-coloured text is leading unless the caller changes the
    // returned command.
    return textCommand(box, std::move(text), size, weight, color.faded(opacity).toColor());
}

DrawCommand symbolCommand(const Rect& box, std::string name, double size, Color color) {
    DrawCommand c;
    c.kind = DrawCommand::Kind::symbol;
    c.rect = box;
    // A symbol reuses the text fields: its name goes in text and its size in fontSize.
    c.text = std::move(name);
    c.fontSize = size;
    c.color = color;
    return c;
}

DrawCommand symbolCommand(const Rect& box, std::string name, double size, const PaletteColor& color, double opacity) {
    return symbolCommand(box, std::move(name), size, color.faded(opacity).toColor());
}

}  // namespace qv
