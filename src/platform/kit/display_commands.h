#pragma once
// The commands of a display list, made in one place for every view that draws itself (the settings panel
// and its sections, the menus, the game, the overlays): a rounded fill or stroke, a shadow, a text, a
// symbol. Colours come as they are, or as a palette colour with the opacity the view fades it by.

#include <string>

#include "platform/kit/palette.h"
#include "platform/panels.h"

namespace qv {

// A rounded rectangle filled, or stroked inside its edge with a line `lineWidth` wide.
DrawCommand fillCommand(const Rect& rect, double radius, Color color);
DrawCommand fillCommand(const Rect& rect, double radius, const PaletteColor& color, double opacity);
DrawCommand strokeCommand(const Rect& rect, double radius, Color color, double lineWidth = 1);
// A soft shadow of a rounded rectangle, blurred by `blur`.
DrawCommand shadowCommand(const Rect& rect, double radius, double blur, Color color);
// A text in its box, on one line unless the command says more.
DrawCommand textCommand(const Rect& box, std::string text, double size, int weight, Color color,
                        DrawCommand::Alignment alignment = DrawCommand::Alignment::leading);
DrawCommand textCommand(const Rect& box, std::string text, double size, int weight, const PaletteColor& color,
                        double opacity);
// A symbol (by its platform name) centred in its box.
DrawCommand symbolCommand(const Rect& box, std::string name, double size, Color color);
DrawCommand symbolCommand(const Rect& box, std::string name, double size, const PaletteColor& color, double opacity);

}  // namespace qv
